/*
 * Builds the fixed reply texts of the simulated instrument, its frequency limits and its power-up
 * settings. Most functions branch on whether the model is Basic or one of the Ultra variants, and
 * on a few Options fields. Version or info text given in Options replaces the built-in lines,
 * omit_revision drops the hardware revision, and the help-omit fault removes words from the help
 * reply. diagnostic_lines answers the fixed-output commands by name and reports whether it knew
 * the name.
 */
#include "sim/replies.hpp"

#include <algorithm>
#include <sstream>

namespace vorlix::sim {

// Every model except Basic counts as an Ultra, so all three Ultra variants share each reply that
// only tests this.
bool is_ultra(Model model) { return model != Model::Basic; }

namespace {

// getline drops each '\n' but keeps a '\r', and a last line without '\n' still counts. "a\nb\n"
// gives two lines, and an empty text gives none.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

const char* BASIC_VERSION = "tinySA_v1.4-240-gf5d5bed";
const char* ULTRA_VERSION = "tinySA4_v1.4-240-gf5d5bed";

// The revision shows in two places: the hardware version line and, on newer
// firmware, the product line of info.
const char* hardware_line(Model model) {
    // Any model not listed, UltraZS405 included, gets the default line. The trailing blank is part
    // of the reply text.
    switch (model) {
        case Model::UltraZS406: return "HW Version:V0.4.6 ";
        case Model::UltraZS407: return "HW Version:V0.5.4 max2871 ";
        default: return "HW Version:V0.4.5.1 ";
    }
}

const char* product_line(const Options& options) {
    // Board name and revision come glued together.
    if (options.model == Model::Basic) return "tinySA v0.3ZS304";
    // Checked after the Basic case, so omit_revision never changes a Basic's product line.
    if (options.omit_revision) return "tinySA ULTRA";
    switch (options.model) {
        case Model::UltraZS406: return "tinySA ULTRA+ ZS406";
        case Model::UltraZS407: return "tinySA ULTRA+ ZS407";
        default: return "tinySA ULTRA ZS405";
    }
}

}  // namespace

std::vector<std::string> version_lines(const Options& options) {
    // A configured text wins over both the model and omit_revision, with one reply line per line
    // of text.
    if (options.version_text) return split_lines(*options.version_text);
    if (!is_ultra(options.model)) return {BASIC_VERSION};
    if (options.omit_revision) return {ULTRA_VERSION};
    // An Ultra that shows its revision answers with two lines: the version, then the hardware
    // line.
    return {ULTRA_VERSION, hardware_line(options.model)};
}

std::vector<std::string> info_lines(const Options& options) {
    // As with version, a configured info text replaces every built-in line.
    if (options.info_text) return split_lines(*options.info_text);
    const bool ultra = is_ultra(options.model);
    return {
        product_line(options),
        "Copyright (C) 2019-2024",
        "Licensed under GPL.",
        "See: https://www.gnu.org/licenses/gpl-3.0.html",
        std::string("Version: ") + (ultra ? ULTRA_VERSION : BASIC_VERSION),
        "Build Time: Mar 11 2024 - 09:41:07",
        "Kernel: 4.0.0",
        "Compiler: GCC 7.2.1 20170904 (release)",
        ultra ? "Architecture: ARMv7E-M Core Variant: Cortex-M4F"
              : "Architecture: ARMv6-M Core Variant: Cortex-M0",
        "Port Info: Advanced kernel mode",
        ultra ? "Platform: STM32F303xC Analog & DSP"
              : "Platform: STM32F072xB Entry Level Medium Density devices",
    };
}

std::vector<std::string> help_lines(const Options& options) {
    // An Ultra lists the commands that change settings first and the rest on
    // a line of their own; a Basic lists them all on one line.
    const bool ultra = is_ultra(options.model);
    std::vector<std::string> settings{"freq", "pause", "resume", "repeat",
                                      "zero", "sweep", "mode",   "leveloffset"};
    // Only an Ultra lists "ultra", and it goes at the end of its settings line.
    if (ultra) settings.push_back("ultra");
    std::vector<std::string> other{"version", "reset", "scan",      "scanraw", "marker", "status",
                                   "vbat",    "abort", "usart_cfg", "info",    "help",   "threads"};
    // Removes each word named in help-omit. A name absent from the list changes nothing.
    auto drop = [&](std::vector<std::string>& list) {
        std::erase_if(list, [&](const std::string& w) {
            return std::find(options.faults.help_omit.begin(), options.faults.help_omit.end(), w) !=
                   options.faults.help_omit.end();
        });
    };
    auto join = [](const char* head, const std::vector<std::string>& list) {
        std::string line = head;
        for (const auto& w : list) line += " " + w;
        return line;
    };
    if (!ultra) {
        // The Basic order is "version" and "reset", then all eight settings, then the remaining
        // ten other commands.
        std::vector<std::string> all{other[0], other[1]};
        all.insert(all.end(), settings.begin(), settings.end());
        all.insert(all.end(), other.begin() + 2, other.end());
        drop(all);
        return {join("commands:", all)};
    }
    drop(settings);
    drop(other);
    // An Ultra always answers with two lines. If help-omit empties one of them, that line reads
    // only its heading.
    return {join("commands:", settings), join("Other commands:", other)};
}

// For any other name this returns false and leaves `lines` untouched. For a known name the vector
// is replaced, not appended to.
bool diagnostic_lines(const std::string& name, Model model, std::vector<std::string>& lines) {
    if (name == "vbat") {
        lines = {is_ultra(model) ? "4128 mV" : "4072 mV"};
    } else if (name == "leveloffset") {
        lines = {"leveloffset low 0.0", "leveloffset high 0.0", "leveloffset switch 0.0",
                 "leveloffset receive 0.0"};
    } else if (name == "usart_cfg") {
        lines = {"Serial: 115200 baud"};
    } else if (name == "threads") {
        lines = {"stklimit|   stack|   addr|refs|prio|    state|       name",
                 "20000200|2000026C|200005C0|   1| 128|  CURRENT|       main",
                 "20000C3C|20000CC4|20000CF8|   1|   1|    READY|       idle"};
    } else if (name == "marker") {
        lines = {"1 1 433920000 -2.80e+01"};
    } else if (name == "status") {
        lines = {"Resumed"};
    } else {
        return false;
    }
    return true;
}

// A Basic returns its top in any mode. Only a ZS406 in ultra mode reaches 5.4 GHz; every other
// Ultra, ZS407 included, stops at 800 MHz.
std::uint64_t ceiling_hz(Model model, bool ultra_mode) {
    switch (model) {
        case Model::Basic: return 960'000'000;
        case Model::UltraZS406: return ultra_mode ? 5'400'000'000ULL : 900'000'000;
        default: return 800'000'000;
    }
}

std::pair<std::uint64_t, std::uint64_t> mode_limits(Model model, const InstrumentState& state) {
    // A Basic's band depends on the mode text. A mode starting with "high" gives 240 to 960 MHz;
    // anything else, including the power-up "low input", gives 0 to 350 MHz.
    if (model == Model::Basic)
        return state.mode.starts_with("high")
                   ? std::pair<std::uint64_t, std::uint64_t>{240'000'000, 960'000'000}
                   : std::pair<std::uint64_t, std::uint64_t>{0, 350'000'000};
    // Ultras always start at 0 Hz, and ultra_mode can only raise the top.
    return {0, ceiling_hz(model, state.ultra_mode)};
}

std::uint32_t native_sweep_points(Model model) { return is_ultra(model) ? 450 : 290; }

std::uint32_t native_zero_offset(Model model) { return is_ultra(model) ? 174 : 128; }

// An Ultra powers up sweeping 0 to 800 MHz over 450 points with zero offset 174. A Basic sweeps 0
// to 350 MHz over 290 points with offset 128.
InstrumentState power_up_state(Model model) {
    InstrumentState s;
    s.zero_offset = native_zero_offset(model);
    s.sweep_start_hz = 0;
    s.sweep_stop_hz = is_ultra(model) ? 800'000'000 : 350'000'000;
    s.sweep_points = native_sweep_points(model);
    s.mode = "low input";
    return s;
}

}  // namespace vorlix::sim
