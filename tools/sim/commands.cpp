/*
 * Simulates the instrument's text commands. run_text_command picks a handler by the first word and
 * passes a Context of the split words, the fixed Options (model, seed, faults) and the mutable
 * InstrumentState. Handlers either change the state and return no lines, or return usage and error
 * lines as the reply. parse_text_scan and parse_scanraw check scan arguments against the state and
 * return a request or an error text. text_scan_lines stores the scanned range and renders its
 * levels. line_matches and line_may_match test typed lines against command patterns, where a
 * trailing '$' requires the whole line.
 */
#include "sim/commands.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "sim/replies.hpp"
#include "sim/spectrum.hpp"

namespace vorlix::sim {

// Without '$', the command must be followed by the end of the line or a space; "sweep" matches
// "sweep start 1" but not "sweeps".
bool line_matches(std::string_view line, std::string_view command) {
    if (command.ends_with('$')) return line == command.substr(0, command.size() - 1);
    if (command.empty() || !line.starts_with(command)) return false;
    return line.size() == command.size() || line[command.size()] == ' ';
}

// True while `typed` could still grow into a match, as "swe" for "sweep". For a pattern without
// '$', a line that already matches, with arguments, also counts.
bool line_may_match(std::string_view typed, std::string_view command) {
    if (command.empty()) return false;
    const bool whole = command.ends_with('$');
    const std::string_view name = whole ? command.substr(0, command.size() - 1) : command;
    if (name.starts_with(typed)) return true;
    return !whole && line_matches(typed, name);
}

// Only spaces separate words, so tabs stay inside a word. An empty or all-space line gives no
// words.
std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        if (j > i) words.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// The first character must be a digit, so signs and leading spaces fail. Trailing text such as
// "12a", or overflow past 64 bits, also gives nullopt.
std::optional<std::uint64_t> parse_unsigned(std::string_view word) {
    std::uint64_t value = 0;
    if (word.empty() || word[0] < '0' || word[0] > '9') return std::nullopt;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

namespace {

using Lines = std::vector<std::string>;

// Holds references valid only for one run_text_command call. argc excludes the command word, and
// arg does no bounds check, so each handler tests argc first.
struct Context {
    const std::vector<std::string>& words;
    const Options& options;
    InstrumentState& state;

    std::size_t argc() const { return words.size() - 1; }
    const std::string& arg(std::size_t i) const { return words[i + 1]; }
};

// One argument up to 65535 sets the offset silently. Anything else replies with usage and then the
// offset: "zero" after "zero 174" gives "usage: zero {level}" and "174dBm". The faults can hide
// the readback or replace its value.
Lines zero(Context& c) {
    if (c.argc() == 1) {
        if (auto level = parse_unsigned(c.arg(0)); level && *level <= 65535) {
            c.state.zero_offset = static_cast<std::uint32_t>(*level);
            return {};
        }
    }
    Lines lines{"usage: zero {level}"};
    if (c.options.faults.zero_readback_missing) return lines;
    const std::uint32_t shown = c.options.faults.zero_readback.value_or(c.state.zero_offset);
    lines.push_back(std::to_string(shown) + "dBm");
    return lines;
}

// Silent whatever it is given: a count outside 1..10000 is ignored, no
// count at all means 1.
Lines repeat(Context& c) {
    if (c.argc() == 0) {
        c.state.repeat = 1;
    } else if (auto n = parse_unsigned(c.arg(0)); n && *n >= 1 && *n <= MAX_REPEAT) {
        c.state.repeat = static_cast<std::uint32_t>(*n);
    }
    return {};
}

// Clamps into the frequency limits of the current model and mode.
std::uint64_t clamp_to_ceiling(const Context& c, std::uint64_t hz) {
    const auto [low, high] = mode_limits(c.options.model, c.state);
    return std::clamp(hz, low, high);
}

Lines sweep_usage() {
    return {"usage: sweep {start(Hz)} [stop(Hz)] [points]", "\tsweep {start|stop|center|span} {freq(Hz)}"};
}

Lines sweep(Context& c) {
    auto& s = c.state;
    if (c.argc() == 0) {
        // The stop is shown with the fault's offset added, and floored at 0 if the sum is
        // negative.
        const std::int64_t shown =
            static_cast<std::int64_t>(s.sweep_stop_hz) + c.options.faults.sweep_stop_offset;
        const std::uint64_t stop = shown < 0 ? 0 : static_cast<std::uint64_t>(shown);
        return {std::to_string(s.sweep_start_hz) + " " + std::to_string(stop) + " " +
                std::to_string(s.sweep_points)};
    }
    // Two arguments with a non-numeric first word select the named form; two numbers take the
    // numeric path below.
    if (c.argc() == 2 && !parse_unsigned(c.arg(0))) {
        auto hz = parse_unsigned(c.arg(1));
        if (!hz) return sweep_usage();
        const std::string& which = c.arg(0);
        if (which == "start") {
            s.sweep_start_hz = clamp_to_ceiling(c, *hz);
        } else if (which == "stop") {
            s.sweep_stop_hz = clamp_to_ceiling(c, *hz);
        } else if (which == "center" || which == "span") {
            // "span" keeps the current centre and "center" keeps the current half-width. With
            // start 100 and stop 300, "span 100" gives 150 to 250.
            const std::uint64_t center = which == "center" ? *hz : (s.sweep_start_hz + s.sweep_stop_hz) / 2;
            const std::uint64_t half = which == "span" ? *hz / 2 : (s.sweep_stop_hz - s.sweep_start_hz) / 2;
            // The subtraction is guarded so the start stops at 0 instead of wrapping.
            s.sweep_start_hz = center > half ? center - half : 0;
            s.sweep_stop_hz = clamp_to_ceiling(c, center + half);
        } else {
            return sweep_usage();
        }
        return {};
    }
    // One to three numbers: start, optional stop, optional point count. Any non-number returns
    // usage before state changes.
    if (c.argc() >= 1 && c.argc() <= 3) {
        std::optional<std::uint64_t> v[3];
        for (std::size_t i = 0; i < c.argc(); ++i) {
            v[i] = parse_unsigned(c.arg(i));
            if (!v[i]) return sweep_usage();
        }
        s.sweep_start_hz = clamp_to_ceiling(c, *v[0]);
        if (v[1]) s.sweep_stop_hz = clamp_to_ceiling(c, *v[1]);
        if (v[2]) {
            const std::uint32_t most = native_sweep_points(c.options.model);
            // By this point start and stop are already stored, so only the point count is left
            // unchanged.
            if (*v[2] < 1 || *v[2] > most) return {"sweep points exceeds range " + std::to_string(most)};
            s.sweep_points = static_cast<std::uint32_t>(*v[2]);
        }
        return {};
    }
    return sweep_usage();
}

// A change of input mode puts the measurement settings back to the mode's
// defaults; the zero offset is configuration and stays.
void enter_mode(Context& c, std::string mode) {
    // Choosing the current mode again resets nothing, so repeat and range stay.
    if (mode == c.state.mode) return;
    c.state.mode = std::move(mode);
    c.state.repeat = 1;
    const auto [low, high] = mode_limits(c.options.model, c.state);
    c.state.sweep_start_hz = low;
    c.state.sweep_stop_hz = high;
}

// The Ultra takes "input" or "output", with or without "low", and stores either form as "low ...";
// other models require low or high.
Lines mode(Context& c) {
    const bool ultra = is_ultra(c.options.model);
    auto io = [](const std::string& w) { return w == "input" || w == "output"; };
    if (ultra) {
        // The Ultra has one input path; "low" is accepted for compatibility.
        if (c.argc() == 1 && io(c.arg(0))) {
            enter_mode(c, "low " + c.arg(0));
            return {};
        }
        if (c.argc() == 2 && c.arg(0) == "low" && io(c.arg(1))) {
            enter_mode(c, "low " + c.arg(1));
            return {};
        }
        return {"usage: mode [low] input|output"};
    }
    if (c.argc() == 2 && (c.arg(0) == "low" || c.arg(0) == "high") && io(c.arg(1))) {
        enter_mode(c, c.arg(0) + " " + c.arg(1));
        return {};
    }
    return {"usage: mode low|high input|output"};
}

// Dispatched only for Ultra models. The stop, then the start, are clamped to the limits of the new
// setting.
Lines ultra(Context& c) {
    if (c.argc() == 1 && (c.arg(0) == "on" || c.arg(0) == "off")) {
        c.state.ultra_mode = c.arg(0) == "on";
        c.state.sweep_stop_hz = clamp_to_ceiling(c, c.state.sweep_stop_hz);
        c.state.sweep_start_hz = clamp_to_ceiling(c, c.state.sweep_start_hz);
        return {};
    }
    return {"usage: ultra off|on"};
}

// printf "%e" gives six decimals with an exponent, e.g. -50 becomes "-5.000000e+01".
std::string format_level(double dbm) {
    char text[32];
    std::snprintf(text, sizeof text, "%e", dbm);
    return text;
}

}  // namespace

// Two to four numeric arguments. The point count defaults to the instrument's sweep points and the
// mask to 0. A stop equal to the start is accepted.
std::variant<TextScanRequest, std::string> parse_text_scan(const std::vector<std::string>& words,
                                                           const InstrumentState& state) {
    const std::string usage = "usage: scan {start(Hz)} {stop(Hz)} [points] [outmask]";
    const std::size_t argc = words.size() - 1;
    if (argc < 2 || argc > 4) return usage;
    std::uint64_t v[4] = {0, 0, state.sweep_points, 0};
    for (std::size_t i = 0; i < argc; ++i) {
        auto n = parse_unsigned(words[i + 1]);
        if (!n) return usage;
        v[i] = *n;
    }
    if (v[1] < v[0]) return std::string("frequency range is invalid");
    if (v[2] < 1 || v[2] > MAX_POINTS) return std::string("scan point count is invalid");
    return TextScanRequest{v[0], v[1], v[2], v[3]};
}

// The range and point count are stored before rendering, so even a mask that prints nothing
// changes the sweep state.
std::vector<std::string> text_scan_lines(const TextScanRequest& r, const Options& options,
                                         InstrumentState& state, std::uint64_t text_scan_index) {
    state.sweep_start_hz = r.start_hz;
    state.sweep_stop_hz = r.stop_hz;
    state.sweep_points = static_cast<std::uint32_t>(r.points);
    // Text scans draw their noise from a range of indices apart from scanraw's.
    const auto levels =
        sweep_levels(options.seed, (1ULL << 63) | text_scan_index, r.start_hz, r.stop_hz, r.points);
    const std::uint64_t step = point_step_hz(r.start_hz, r.stop_hz, r.points);
    Lines lines;
    // Bit 1 adds the frequency; bits 2 and 4 each add the same level. Each line keeps a trailing
    // space.
    if ((r.mask & 7) == 0) return lines;
    for (std::uint64_t i = 0; i < r.points; ++i) {
        std::string line;
        if (r.mask & 1) line += std::to_string(r.start_hz + i * step) + " ";
        if (r.mask & 2) line += format_level(levels[i]) + " ";
        if (r.mask & 4) line += format_level(levels[i]) + " ";
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

// Checks only that the argument is a number; no state changes.
Lines freq(Context& c) {
    if (c.argc() == 1 && parse_unsigned(c.arg(0))) return {};
    return {"usage: freq {frequency(Hz)}"};
}

}  // namespace

// Two or three arguments after the name; with no point count, the current sweep points are used.
std::variant<ScanrawRequest, std::string> parse_scanraw(const std::vector<std::string>& words,
                                                        const InstrumentState& state) {
    const std::string usage = "usage: scanraw {start(Hz)} {stop(Hz)} [points]";
    if (words.size() < 3 || words.size() > 4) return usage;
    auto start = parse_unsigned(words[1]);
    auto stop = parse_unsigned(words[2]);
    auto points =
        words.size() == 4 ? parse_unsigned(words[3]) : std::optional<std::uint64_t>(state.sweep_points);
    if (!start || !stop || !points) return usage;
    if (*stop < *start) return std::string("frequency range is invalid");
    if (*points < 1 || *points > MAX_POINTS) return std::string("scan point count is invalid");
    return ScanrawRequest{*start, *stop, *points};
}

// `words` must not be empty, since the name is read with front().
std::vector<std::string> run_text_command(const std::vector<std::string>& words, const Options& options,
                                          InstrumentState& state) {
    Context c{words, options, state};
    const std::string& name = words.front();
    if (name == "version") return version_lines(options);
    if (name == "info") return info_lines(options);
    if (name == "help") return help_lines(options);
    if (name == "zero") return zero(c);
    if (name == "repeat") return repeat(c);
    if (name == "sweep") return sweep(c);
    if (name == "mode") return mode(c);
    if (name == "freq") return freq(c);
    // On other models "ultra" falls through and gets the unknown-command reply "ultra?".
    if (name == "ultra" && is_ultra(options.model)) return ultra(c);
    if (name == "pause" || name == "resume") {
        state.paused = name == "pause";
        return {};
    }
    if (name == "reset") {
        // The instrument restarts: everything but what a test set up stays.
        state = power_up_state(options.model);
        return {};
    }
    Lines lines;
    // Diagnostics fill `lines` when they know the name; any other name is echoed back with "?".
    if (diagnostic_lines(name, options.model, lines)) return lines;
    return {name + "?"};
}

}  // namespace vorlix::sim
