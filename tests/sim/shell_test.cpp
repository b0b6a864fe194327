// Byte-exact behaviour of one simulated shell session, driven without I/O.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sim/session.hpp"

namespace vorlix::sim {
namespace {

using test::body;
using test::Session;
using test::with_model;

// Each case builds a fresh Session, so the greeting holds only the bytes that connecting wrote.
// Stale bytes come first, byte for byte. The banner, only when asked for, follows them: it starts
// with CRLF and ends in the prompt. For example, stale "\x01x}ch> " with the banner gives those
// six bytes and then "\r\ntinySA Shell\r\nch> ".
TEST(SimShell, GreetsWithStaleBytesAndTheBannerOnlyWhenAsked) {
    struct Case {
        bool banner;
        std::string stale, greeting;
    };
    const std::vector<Case> cases{
        {false, "", ""},
        {true, "", "\r\ntinySA Shell\r\nch> "},
        {false, "ch> ch> ", "ch> ch> "},
        {true, "\x01x}ch> ", "\x01x}ch> \r\ntinySA Shell\r\nch> "},
    };
    for (const auto& c : cases) {
        Options o;
        o.stale = c.stale;
        Session s(o, c.banner);
        EXPECT_EQ(s.greeting, c.greeting) << c.banner << " " << c.stale;
    }
}

TEST(SimShell, EditsAndEchoesLinesAsTheInstrument) {
    struct Case {
        std::string input, output;
        std::vector<std::string> logged;
    };
    // The cases expect the editor to keep at most 47 bytes, echoing nothing for bytes past that.
    // In the backspace case the 47th 'y' is erased and 'z' takes its place.
    const std::string long_line(47, 'y');
    // An unknown command is answered with its first word and '?'. A line with no word gets a bare
    // "?". Every line ended by CR is logged, including a whitespace-only line and lines refused
    // for having more than four arguments, even after a known command. Input with no CR only
    // echoes and logs nothing. An empty line is not logged.
    const std::vector<Case> cases{
        {"abc\r", "abc\r\nabc?\r\nch> ", {"abc"}},
        // Control bytes are dropped without echo; DEL and BS erase one byte.
        {"a\tb\nc\x7f\x01\r", "abc\b \b\r\nab?\r\nch> ", {"ab"}},
        {"ab\b\bcd\r", "ab\b \b\b \bcd\r\ncd?\r\nch> ", {"cd"}},
        {"\x7f\r", "\r\n?\r\nch> ", {}},
        // Bytes from 0x80 up are echoed and kept like any other.
        {"\xc3\xa9x\r", "\xc3\xa9x\r\n\xc3\xa9x?\r\nch> ", {"\xc3\xa9x"}},
        {"\r", "\r\n?\r\nch> ", {}},
        {"\r\n", "\r\n?\r\nch> ", {}},
        {std::string(60, 'y') + "\r", long_line + "\r\n" + long_line + "?\r\nch> ", {long_line}},
        {std::string(60, 'y') + "\bz\r",
         long_line + "\b \bz\r\n" + long_line.substr(1) + "z?\r\nch> ",
         {long_line.substr(1) + "z"}},
        {"ab", "ab", {}},
        {"foo bar\r", "foo bar\r\nfoo?\r\nch> ", {"foo bar"}},
        {"  \r", "  \r\n?\r\nch> ", {"  "}},
        {"a 1 2 3 4\r", "a 1 2 3 4\r\na?\r\nch> ", {"a 1 2 3 4"}},
        {"a 1 2 3 4 5\r", "a 1 2 3 4 5\r\ntoo many arguments, max 4\r\nch> ", {"a 1 2 3 4 5"}},
        {"sweep 1 2 3 4 5\r", "sweep 1 2 3 4 5\r\ntoo many arguments, max 4\r\nch> ", {"sweep 1 2 3 4 5"}},
    };
    for (const auto& c : cases) {
        Session s;
        EXPECT_EQ(s.type(c.input), c.output) << c.input;
        // The ledger's fields are read only while its mutex is held.
        std::lock_guard lock(s.ledger.mutex);
        EXPECT_EQ(s.ledger.commands, c.logged) << c.input;
    }
}

// Lowercases ASCII letters only and leaves every other byte as it is, so the comparisons below do
// not depend on the locale.
std::string lower(std::string text) {
    for (char& ch : text)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return text;
}

// The revision line "HW Version:" appears in the version reply only for Ultra models.
// omit_revision drops that line and the model code from info's first line, so no marker family may
// then be found.
TEST(SimShell, IdentifiesAsEachModel) {
    struct Case {
        Model model;
        bool omit;
        std::string version;  // reply body
        std::string info_first;
        const char* revision;  // marker family expected, or nullptr
    };
    const std::vector<Case> cases{
        {Model::Basic, false, "tinySA_v1.4-240-gf5d5bed\r\n", "tinySA v0.3ZS304", nullptr},
        {Model::UltraZS405, false, "tinySA4_v1.4-240-gf5d5bed\r\nHW Version:V0.4.5.1 \r\n",
         "tinySA ULTRA ZS405", "zs405"},
        {Model::UltraZS405, true, "tinySA4_v1.4-240-gf5d5bed\r\n", "tinySA ULTRA", nullptr},
        {Model::UltraZS406, false, "tinySA4_v1.4-240-gf5d5bed\r\nHW Version:V0.4.6 \r\n",
         "tinySA ULTRA+ ZS406", "zs406"},
        {Model::UltraZS407, false, "tinySA4_v1.4-240-gf5d5bed\r\nHW Version:V0.5.4 max2871 \r\n",
         "tinySA ULTRA+ ZS407", "zs407"},
    };
    // Each marker family lists needles in lowercase. A family counts as found when any of its
    // needles occurs in the lowercased version and info text. ZS407 accepts two hardware versions.
    const std::vector<std::pair<std::string, std::vector<std::string>>> markers{
        {"zs405", {"zs405", "hw version:v0.4.5.1"}},
        {"zs406", {"zs406", "hw version:v0.4.6"}},
        {"zs407", {"zs407", "hw version:v0.5.3", "hw version:v0.5.4"}},
    };
    for (const auto& c : cases) {
        Session s(with_model(c.model, c.omit));
        const std::string version = body("version", s.run("version"));
        const std::string info = body("info", s.run("info"));
        EXPECT_EQ(version, c.version);
        EXPECT_TRUE(info.starts_with(c.info_first + "\r\n")) << info;
        // Info must have exactly eleven line breaks, whatever the model.
        EXPECT_EQ(std::count(info.begin(), info.end(), '\n'), 11) << info;
        EXPECT_NE(info.find("\r\nBuild Time: "), std::string::npos) << info;
        // The newline keeps a needle from matching across the end of version and the start of
        // info.
        const std::string all = lower(version + "\n" + info);
        const bool ultra = c.model != Model::Basic;
        EXPECT_EQ(all.find("tinysa ultra") != std::string::npos, ultra) << all;
        EXPECT_EQ(lower(version).starts_with("tinysa4_v"), ultra);
        EXPECT_EQ(lower(version).starts_with("tinysa_v"), !ultra);
        for (const auto& [name, needles] : markers) {
            const bool found = std::any_of(needles.begin(), needles.end(), [&](const std::string& n) {
                return all.find(n) != std::string::npos;
            });
            // A null revision short-circuits, so for Basic or an omitted revision no family may be
            // found. Otherwise exactly the expected family is found.
            EXPECT_EQ(found, c.revision && name == c.revision) << name << " in " << all;
        }
    }
}

// Whole words as a listing reader would cut them: runs of letters, digits, '_'.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    // The appended space ends the last word, so no flush is needed after the loop.
    for (char ch : text + " ") {
        // The cast keeps bytes from 0x80 up from reaching isalnum as negative values, which would
        // be undefined.
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') {
            word += ch;
        } else if (!word.empty()) {
            // std::exchange moves the finished word out and leaves word empty for the next one.
            words.push_back(std::exchange(word, {}));
        }
    }
    return words;
}

// Matches whole words only, so "scan" is not found inside "scanraw". This is what lets the fault
// case check that scan stays listed.
bool lists(const std::string& text, const std::string& word) {
    const auto w = words_of(text);
    return std::find(w.begin(), w.end(), word) != w.end();
}

// Basic lists on one line, starting "version reset freq". Ultra models start with "freq" and add a
// second "Other commands:" line, which makes two line breaks.
TEST(SimShell, HelpListsTheCommandsOfEachFamily) {
    const std::vector<std::string> always{"repeat", "zero",      "pause",   "mode",   "sweep", "scanraw",
                                          "resume", "scan",      "version", "info",   "help",  "leveloffset",
                                          "vbat",   "usart_cfg", "threads", "marker", "abort"};
    for (Model model : {Model::Basic, Model::UltraZS405, Model::UltraZS406, Model::UltraZS407}) {
        Session s(with_model(model));
        const std::string help = body("help", s.run("help"));
        const bool ultra = model != Model::Basic;
        EXPECT_TRUE(help.starts_with(ultra ? "commands: freq " : "commands: version reset freq ")) << help;
        EXPECT_TRUE(help.ends_with(" threads\r\n")) << help;
        EXPECT_EQ(help.find("\r\nOther commands: ") != std::string::npos, ultra) << help;
        EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), ultra ? 2 : 1) << help;
        for (const auto& w : always) EXPECT_TRUE(lists(help, w)) << w << " in " << help;
        EXPECT_EQ(lists(help, "ultra"), ultra);
        // Every listed command is one the shell answers.
        for (const auto& w : words_of(help)) {
            if (w == "commands" || w == "Other") continue;
            EXPECT_NE(body(w, s.run(w)), w + "?\r\n") << w;
        }
    }
    Options o = with_model(Model::UltraZS406);
    // The help_omit fault removes the named words from the listing only. The check on "scan" shows
    // that removal works by whole word.
    o.faults.help_omit = {"scanraw", "ultra"};
    Session s(o);
    const std::string help = body("help", s.run("help"));
    EXPECT_FALSE(lists(help, "scanraw"));
    EXPECT_FALSE(lists(help, "ultra"));
    EXPECT_TRUE(lists(help, "scan"));
}

// An empty reply means the line is echoed and the prompt follows at once. repeat with a zero, too
// large, non-numeric or missing argument is answered with nothing. "mode high input" is accepted
// on Basic but refused on Ultra. ultra is unknown on Basic.
TEST(SimShell, SetupCommandsAnswerOnlyWhereTheInstrumentDoes) {
    struct Case {
        Model model;
        std::string line, reply;
    };
    const std::vector<Case> cases{
        {Model::Basic, "repeat 5", ""},
        {Model::UltraZS405, "repeat 0", ""},
        {Model::UltraZS405, "repeat 10001", ""},
        {Model::UltraZS405, "repeat x", ""},
        {Model::UltraZS405, "repeat", ""},
        {Model::UltraZS405, "abort", ""},
        {Model::Basic, "mode high output", ""},
        {Model::Basic, "mode middle input", "usage: mode low|high input|output\r\n"},
        {Model::Basic, "pause", ""},
        {Model::UltraZS405, "resume", ""},
        {Model::Basic, "zero 128", ""},
        {Model::Basic, "mode low input", ""},
        {Model::Basic, "mode high input", ""},
        {Model::UltraZS405, "mode low input", ""},
        {Model::UltraZS405, "mode high input", "usage: mode [low] input|output\r\n"},
        {Model::UltraZS406, "ultra on", ""},
        {Model::Basic, "ultra on", "ultra?\r\n"},
        {Model::UltraZS406, "sweep start 100000", ""},
        {Model::UltraZS406, "sweep stop 900000000", ""},
        {Model::UltraZS406, "sweep stop x",
         "usage: sweep {start(Hz)} [stop(Hz)] [points]\r\n"
         "\tsweep {start|stop|center|span} {freq(Hz)}\r\n"},
    };
    for (const auto& c : cases) {
        Session s(with_model(c.model));
        EXPECT_EQ(s.run(c.line), c.line + "\r\n" + c.reply + "ch> ");
    }
}

TEST(SimShell, ZeroReportsTheOffsetInForce) {
    struct Case {
        Model model;
        std::function<void(Faults&)> fault;
        std::vector<std::string> before;
        std::string reply;
    };
    // A fault setter that leaves every fault at its default.
    auto none = [](Faults&) {};
    const std::vector<Case> cases{
        {Model::Basic, none, {}, "usage: zero {level}\r\n128dBm\r\n"},
        {Model::UltraZS405, none, {}, "usage: zero {level}\r\n174dBm\r\n"},
        {Model::UltraZS405, none, {"zero 150"}, "usage: zero {level}\r\n150dBm\r\n"},
        {Model::UltraZS405, none, {"zero 70000"}, "usage: zero {level}\r\n174dBm\r\n"},
        {Model::UltraZS405,
         [](Faults& f) { f.zero_readback = 128; },
         {"zero 174"},
         "usage: zero {level}\r\n128dBm\r\n"},
        {Model::UltraZS405, [](Faults& f) { f.zero_readback_missing = true; }, {}, "usage: zero {level}\r\n"},
    };
    for (const auto& c : cases) {
        Options o = with_model(c.model);
        // Faults are set before the Session is built, because the Options are moved into the
        // Instrument when it is constructed.
        c.fault(o.faults);
        Session s(o);
        for (const auto& line : c.before) s.run(line);
        // zero with no argument prints its usage and then the offset in force: 128 on Basic and
        // 174 on Ultra by default. An out-of-range value such as 70000 leaves 174 in place.
        // zero_readback reports a different value, and zero_readback_missing drops the value line.
        EXPECT_EQ(body("zero", s.run("zero")), c.reply);
    }
}

// The readback is "start stop points". ZS406 reaches 5.4 GHz only with ultra on, and turning ultra
// off pulls stop back to 900 MHz. ZS405 stops at 800 MHz even with ultra on. Basic low input stops
// at 350 MHz, and high input clamps to 240–960 MHz. Points beyond the model's most, 290 or 450,
// are cut to that most. sweep_stop_offset shifts the reported stop, so -1 gives 5399999999.
TEST(SimShell, SweepReadsBackWithinTheModelsCeiling) {
    struct Case {
        Model model;
        std::int64_t stop_offset;
        std::vector<std::string> lines;
        std::string reply;
    };
    const std::vector<Case> cases{
        {Model::UltraZS406,
         0,
         {"ultra on", "sweep start 100000", "sweep stop 5400000000"},
         "100000 5400000000 450"},
        {Model::UltraZS406, 0, {"sweep start 100000", "sweep stop 5400000000"}, "100000 900000000 450"},
        {Model::UltraZS406, 0, {"ultra on", "sweep stop 5400000000", "ultra off"}, "0 900000000 450"},
        {Model::UltraZS405, 0, {"ultra on", "sweep stop 5400000000"}, "0 800000000 450"},
        {Model::UltraZS407, 0, {"sweep 240000000 800000000 101"}, "240000000 800000000 101"},
        {Model::Basic, 0, {"sweep stop 2000000000"}, "0 350000000 290"},
        {Model::Basic, 0, {"mode high input", "sweep start 100000000"}, "240000000 960000000 290"},
        {Model::Basic, 0, {"mode high input", "sweep 0 2000000000 290"}, "240000000 960000000 290"},
        {Model::Basic, 0, {"sweep 0 300000000 291"}, "0 300000000 290"},
        {Model::UltraZS405, 0, {"sweep 0 300000000 451"}, "0 300000000 450"},
        {Model::UltraZS406,
         -1,
         {"ultra on", "sweep start 100000", "sweep stop 5400000000"},
         "100000 5399999999 450"},
    };
    for (const auto& c : cases) {
        Options o = with_model(c.model);
        o.faults.sweep_stop_offset = c.stop_offset;
        Session s(o);
        for (const auto& line : c.lines) s.run(line);
        EXPECT_EQ(body("sweep", s.run("sweep")), c.reply + "\r\n");
    }
}

TEST(SimShell, TextScanPrintsOneLinePerPoint) {
    Session s;
    const std::string reply =
        body("scan 240000000 800000000 290 101", s.run("scan 240000000 800000000 290 101"));
    // ASSERT stops the test before the loop, so find never runs past the last line.
    ASSERT_EQ(std::count(reply.begin(), reply.end(), '\n'), 290);
    // The step uses integer division: 560000000 / 290 = 1931034. The last line, i = 289, is
    // therefore 240000000 + 558068826 = 798068826, below the stop.
    const std::uint64_t step = 560'000'000 / 290;
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < 290; ++i) {
        const std::size_t end = reply.find("\r\n", pos);
        const std::string line = reply.substr(pos, end - pos);
        EXPECT_TRUE(line.starts_with(std::to_string(240'000'000 + i * step) + " -")) << line;
        // Skips the CRLF to the start of the next line.
        pos = end + 2;
    }
    // A start above the stop and a zero point count each get their own message. A single argument
    // gets the usage.
    EXPECT_EQ(body("scan 5 1 3", s.run("scan 5 1 3")), "frequency range is invalid\r\n");
    EXPECT_EQ(body("scan 1 5 0", s.run("scan 1 5 0")), "scan point count is invalid\r\n");
    EXPECT_EQ(body("scan 1", s.run("scan 1")), "usage: scan {start(Hz)} {stop(Hz)} [points] [outmask]\r\n");
}

// A count far over the most, such as 9999, is refused with the model's most. A count just over it,
// such as 291, is cut without a message.
TEST(SimShell, SweepPointsOutOfRangeAreRefusedByName) {
    for (Model model : {Model::Basic, Model::UltraZS405}) {
        Session s(with_model(model));
        const std::string most = model == Model::Basic ? "290" : "450";
        EXPECT_EQ(body("sweep 0 1000 9999", s.run("sweep 0 1000 9999")),
                  "sweep points exceeds range " + most + "\r\n");
    }
}

// On Basic, a switch between low and high input resets repeat to 1 and the range to the new mode's
// default. Reselecting the current mode changes nothing. On Ultra, "mode input" means low input,
// and high input is refused without a change. Going from output to input also resets repeat, and
// on ZS406 with ultra on the reset range reaches 5.4 GHz. repeat accepts 10000 and ignores 0,
// 10001 and "z". A bare repeat resets it to 1.
TEST(SimShell, AChangeOfInputModeResetsRepeatAndRangeButKeepsTheZeroOffset) {
    struct Case {
        Model model;
        std::vector<std::string> lines;
        std::uint32_t repeat;
        std::string sweep;
        std::string mode;
    };
    const std::vector<Case> cases{
        {Model::Basic,
         {"zero 150", "repeat 10", "mode high input"},
         1,
         "240000000 960000000 290",
         "high input"},
        {Model::Basic, {"mode high input", "repeat 10"}, 10, "240000000 960000000 290", "high input"},
        {Model::Basic,
         {"sweep stop 300000000", "repeat 10", "mode low input"},
         10,
         "0 300000000 290",
         "low input"},
        {Model::Basic,
         {"mode high input", "repeat 7", "sweep stop 500000000", "mode high input"},
         7,
         "240000000 500000000 290",
         "high input"},
        {Model::Basic, {"mode high input", "repeat 7", "mode low input"}, 1, "0 350000000 290", "low input"},
        {Model::UltraZS405,
         {"repeat 10", "sweep stop 100000000", "mode low input"},
         10,
         "0 100000000 450",
         "low input"},
        {Model::UltraZS405, {"repeat 10", "mode input"}, 10, "0 800000000 450", "low input"},
        {Model::UltraZS405, {"repeat 10", "mode high input"}, 10, "0 800000000 450", "low input"},
        {Model::UltraZS405,
         {"mode low output", "repeat 3", "mode low input"},
         1,
         "0 800000000 450",
         "low input"},
        {Model::UltraZS406,
         {"ultra on", "mode low output", "repeat 3", "mode low input"},
         1,
         "0 5400000000 450",
         "low input"},
        {Model::Basic, {"repeat 10000"}, 10000, "0 350000000 290", "low input"},
        {Model::Basic,
         {"repeat 10", "repeat 0", "repeat 10001", "repeat z"},
         10,
         "0 350000000 290",
         "low input"},
        {Model::Basic, {"repeat 10", "repeat"}, 1, "0 350000000 290", "low input"},
    };
    for (const auto& c : cases) {
        Session s(with_model(c.model));
        // Every setup line is expected to answer with nothing, except high input on an Ultra
        // model.
        for (const auto& line : c.lines)
            EXPECT_EQ(s.run(line), line + "\r\n" +
                                       (line == "mode high input" && c.model != Model::Basic
                                            ? "usage: mode [low] input|output\r\n"
                                            : "") +
                                       "ch> ")
                << line;
        EXPECT_EQ(body("sweep", s.run("sweep")), c.sweep + "\r\n") << c.lines.back();
        std::lock_guard lock(s.ledger.mutex);
        EXPECT_EQ(s.ledger.state.repeat, c.repeat) << c.lines.back();
        EXPECT_EQ(s.ledger.state.mode, c.mode) << c.lines.back();
        // Only the first case sets a zero offset, with "zero 150". Every other case expects the
        // model's default of 128 or 174 to survive the mode changes.
        const bool zeroed = c.lines.front() == "zero 150";
        EXPECT_EQ(s.ledger.state.zero_offset, zeroed ? 150u : (c.model == Model::Basic ? 128u : 174u));
    }
}

}  // namespace
}  // namespace vorlix::sim
