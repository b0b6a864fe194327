// Each injectable fault, byte for byte, so a test of the program can predict
// the exact error it must report.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/session.hpp"
#include "sim/spectrum.hpp"

namespace vorlix::sim {
namespace {

using test::Session;

// The request asks for 2 points, so a clean frame holds two 3-byte records.
const std::string frame_line = "scanraw 240000000 800000000 2";

// The two records a fault-free instrument sends for the sweep with this index.
std::string clean_records(std::uint64_t sweep_index) {
    // A fresh fault-free session runs the request sweep_index + 1 times and keeps the last reply.
    // The index matters because successive sweeps of one session differ.
    Session s;
    std::string out;
    for (std::uint64_t i = 0; i <= sweep_index; ++i) out = s.run(frame_line);
    // The slice skips the echoed line, "\r\n" and "{" (size + 3) and keeps 6 bytes, which are the
    // two records.
    return out.substr(frame_line.size() + 3, 6);
}

// The default model's full reply: echo, version text, hardware line and prompt. Later cases use it
// to show that the shell still answers normally.
const std::string version_reply = "version\r\ntinySA4_v1.4-240-gf5d5bed\r\nHW Version:V0.4.5.1 \r\nch> ";

struct Case {
    const char* name;
    // Sets faults on the options before the Session is built from them.
    std::function<void(Faults&)> fault;
    std::vector<std::string> before;  // lines whose output is not examined
    std::string line;
    // A function rather than a string, so that clean_records runs only when the case is checked.
    std::function<std::string()> expected;
    std::string after_line;      // then this line ...
    std::string after_expected;  // ... must give this
    bool closed = false;
};

TEST(SimFaults, EachFaultChangesExactlyTheRepliesItNames) {
    const std::string echo = frame_line + "\r\n";
    // Each case sets one fault, runs the `before` lines unchecked, checks the reply to `line`, and
    // then, if after_line is not empty, checks one more reply. For example, "sweep$" rejects only
    // a bare "sweep", while "sweep start 100000" still gets a normal reply.
    const std::vector<Case> cases{
        {"blank version once",
         [](Faults& f) { f.blank_command = "version"; },
         {},
         "version",
         [] { return std::string("\r\nch> "); },
         "version",
         version_reply},
        {"blank info twice",
         [](Faults& f) {
             // The unchecked "info" in `before` uses up the first blank reply, so the checked
             // "info" is the second. The "version" after it shows that blanking then stops.
             f.blank_command = "info";
             f.blank_times = 2;
         },
         {"info"},
         "info",
         [] { return std::string("\r\nch> "); },
         "version",
         version_reply},
        {"rejected sweep stop",
         [](Faults& f) { f.reject_command = "sweep stop"; },
         {},
         "sweep stop 100000000",
         [] { return std::string("sweep stop 100000000\r\nusage: sweep\r\nch> "); },
         "sweep",
         "sweep\r\n0 800000000 450\r\nch> "},
        {"rejected bare sweep only",
         [](Faults& f) { f.reject_command = "sweep$"; },
         {},
         "sweep start 100000",
         [] { return std::string("sweep start 100000\r\nch> "); },
         "sweep",
         "sweep\r\nusage: sweep\r\nch> "},
        {"rejected resume with usage",
         [](Faults& f) {
             // With reject_reply set, its text stands between the echo and the prompt. The
             // following "pause" shows that other commands keep their normal replies.
             f.reject_command = "resume";
             f.reject_reply = "usage: resume";
         },
         {},
         "resume",
         [] { return std::string("resume\r\nusage: resume\r\nch> "); },
         "pause",
         "pause\r\nch> "},
        {"missing closing brace",
         [](Faults& f) { f.missing_end = true; },
         {},
         frame_line,
         [&] { return echo + "{" + clean_records(0) + "ch> "; },
         "",
         ""},
        {"one record short",
         [](Faults& f) { f.record_delta = -1; },
         {},
         frame_line,
         [&] { return echo + "{" + clean_records(0).substr(0, 3) + "}ch> "; },
         "",
         ""},
        {"one record extra",
         [](Faults& f) { f.record_delta = 1; },
         {},
         frame_line,
         [&] {
             // The extra record is a noise-floor level at zero offset 174. Its 16-bit raw value
             // goes out low byte first, after the 'x' marker.
             const std::uint16_t raw = encode_level(NOISE_FLOOR_DBM, 174);
             return echo + "{" + clean_records(0) + "x" + char(raw & 0xff) + char(raw >> 8) + "}ch> ";
         },
         "",
         ""},
        {"garbage before the frame",
         [](Faults& f) { f.garbage_before_frame = "junk\r\n}>"; },
         {},
         frame_line,
         [&] { return echo + "junk\r\n}>{" + clean_records(0) + "}ch> "; },
         "",
         ""},
        {"aborted sweep",
         [](Faults& f) { f.abort_after_records = 1; },
         {},
         frame_line,
         [&] { return echo + "{" + clean_records(0).substr(0, 3) + "}"; },
         "version",
         version_reply},
        {"frame fault from the second sweep",
         [](Faults& f) {
             // from_sweep = 1 leaves sweep 0 (the one run in `before`) intact, so only the second
             // frame lacks its "}" and the expected records are those of sweep 1.
             f.missing_end = true;
             f.frame_faults_from_sweep = 1;
         },
         {frame_line},
         frame_line,
         [&] { return echo + "{" + clean_records(1) + "ch> "; },
         "",
         ""},
        {"stall after zero",
         [](Faults& f) { f.stall_command = "zero"; },
         {},
         "zero",
         [] { return std::string("zero"); },
         "version",
         ""},
        {"disconnect inside the frame",
         [](Faults& f) {
             // The expected reply runs 8 bytes past the typed characters' echo: "\r\n{" plus 5
             // record bytes, which cuts the second record short. The unchecked "version" is not
             // cut, so the count only starts with a scanraw line.
             f.disconnect_after_bytes = 8;
             f.disconnect_command = "scanraw";
         },
         {"version"},
         frame_line,
         [&] { return frame_line + "\r\n{" + clean_records(0).substr(0, 5); },
         "version",
         ""},
    };
    for (const auto& c : cases) {
        Options o;
        // The fault must be in the options before the Session is constructed.
        c.fault(o.faults);
        Session s(o);
        for (const auto& line : c.before) s.run(line);
        EXPECT_EQ(s.run(c.line), c.expected()) << c.name;
        // An empty after_line means the case checks only one reply.
        if (!c.after_line.empty()) {
            EXPECT_EQ(s.run(c.after_line), c.after_expected) << c.name;
        }
        // Only the disconnect case leaves the session closed. The stall and abort cases keep it
        // open.
        EXPECT_EQ(s.closed, std::string(c.name).starts_with("disconnect")) << c.name;
    }
}

// type() returns just the echo of typed characters, with no line end sent. The echo is held back
// while the typed text could still become the blanked command.
TEST(SimFaults, BlankReplyWithholdsOnlyTheEchoOfLinesThatMayGetIt) {
    struct EchoCase {
        std::string command, typed, echoed;
    };
    // For "version": "vers" could still grow into it and "version 1" is that command with an
    // argument, so neither is echoed, while "versionx" is a different word. For "sweep$": "sweep"
    // could be bare, but "sweep " no longer can.
    const std::vector<EchoCase> cases{
        {"version", "inf", "inf"},           {"version", "vers", ""}, {"version", "version 1", ""},
        {"version", "versionx", "versionx"}, {"sweep$", "sweep", ""}, {"sweep$", "sweep ", "sweep "},
    };
    for (const auto& c : cases) {
        Options o;
        o.faults.blank_command = c.command;
        Session s(o);
        EXPECT_EQ(s.type(c.typed), c.echoed) << c.command << " / " << c.typed;
    }
}

TEST(SimFaults, FrameFaultsAreVisibleInTheLastFrame) {
    Options o;
    o.faults.missing_end = true;
    o.faults.garbage_before_frame = "??";
    Session s(o);
    s.run(frame_line);
    const auto& frame = s.ledger.last_frame;
    // The ledger keeps the frame as sent: garbage first, then "{" and the records, with no closing
    // brace.
    EXPECT_EQ(std::string(frame.begin(), frame.end()), "??{" + clean_records(0));
}

// At 20 µs per point the 10001-point frame is timed. The fault ends it after 500 records, with a
// "}" and no prompt.
TEST(SimFaults, AKeyOnTheInstrumentEndsATimedFrameAfterKPoints) {
    Options o;
    o.point_time = std::chrono::microseconds(20);
    o.faults.abort_after_records = 500;
    Session s(o);
    const std::string line = "scanraw 240000000 800000000 10001";
    const std::string out = s.run(line);
    // Size: echoed line, "\r\n", "{", 500 records of 3 bytes, "}".
    ASSERT_EQ(out.size(), line.size() + 2 + 1 + 3 * 500 + 1);
    EXPECT_TRUE(out.starts_with(line + "\r\n{x"));
    EXPECT_TRUE(out.ends_with("}"));
    EXPECT_EQ(s.run("version"), version_reply);
    // The ledger counters are read under its mutex.
    std::lock_guard lock(s.ledger.mutex);
    // Ending the frame by this fault does not count as an aborted measurement, but the sweep still
    // counts as served.
    EXPECT_EQ(s.ledger.aborted, 0u);
    EXPECT_EQ(s.ledger.sweeps, 1u);
}

TEST(SimFaults, DisconnectCountsFromTheGreeting) {
    Options o;
    o.faults.disconnect_after_bytes = 32;
    Session s(o, true);
    // The greeting is 20 bytes, so 12 of the 32 remain.
    EXPECT_EQ(s.greeting, "\r\ntinySA Shell\r\nch> ");  // 20 of the 32 bytes
    EXPECT_FALSE(s.closed);
    // The 12 bytes are "version" (7), "\r\n" (2) and "tin" (3), after which the session closes.
    EXPECT_EQ(s.run("version"), "version\r\ntin");
    EXPECT_TRUE(s.closed);
    // Once closed, the session returns nothing.
    EXPECT_EQ(s.run("version"), "");
}

// Reads every help line indented by two spaces as one fault entry. The test checks that the
// entries are exactly the expected names in order and that each one, filled in with a sample
// value, parses.
TEST(SimFaults, HelpDocumentsExactlyTheFaultsThatParse) {
    const std::vector<std::string> names{
        "blank",     "blank-times", "reject",           "reject-reply",      "zero-readback", "zero-missing",
        "help-omit", "missing-end", "record-delta",     "garbage",           "abort",         "from-sweep",
        "stall",     "disconnect",  "disconnect-after", "sweep-stop-offset",
    };
    const std::vector<std::pair<std::string, std::string>> samples{
        {"CMD", "zero"}, {"N", "3"}, {"TEXT", "x"}, {"WORD", "x"}};
    std::vector<std::string> documented;
    std::istringstream help(fault_help());
    for (std::string line; std::getline(help, line);) {
        if (!line.starts_with("  ")) continue;
        // The entry runs from column 2 to the next space, for example "blank=CMD" or
        // "missing-end".
        const std::string entry = line.substr(2, line.find(' ', 2) - 2);
        const auto eq = entry.find('=');
        documented.push_back(entry.substr(0, eq));
        std::string spec = entry.substr(0, eq);
        // An entry with "=" names a value kind. The kind must be one of the samples, and its
        // sample value completes the spec, for example "blank=zero".
        if (eq != std::string::npos) {
            const auto kind = std::find_if(samples.begin(), samples.end(),
                                           [&](const auto& s) { return s.first == entry.substr(eq + 1); });
            ASSERT_NE(kind, samples.end()) << line;
            spec += "=" + kind->second;
        }
        Faults f;
        std::string error;
        EXPECT_TRUE(apply_fault(spec, f, error)) << spec << ": " << error;
    }
    // Order matters: the help must list the faults in exactly this sequence.
    EXPECT_EQ(documented, names);
}

TEST(SimFaults, ParsesFaultNames) {
    struct NameCase {
        std::string spec;
        bool ok;
        std::function<bool(const Faults&)> check;
    };
    const std::vector<NameCase> cases{
        {"blank=version", true,
         [](const Faults& f) { return f.blank_command == "version" && f.blank_times == 1; }},
        {"blank-times=2", true, [](const Faults& f) { return f.blank_times == 2; }},
        {"reject=sweep stop", true, [](const Faults& f) { return f.reject_command == "sweep stop"; }},
        {"reject-reply=usage: x", true, [](const Faults& f) { return f.reject_reply == "usage: x"; }},
        {"zero-readback=128", true, [](const Faults& f) { return f.zero_readback == 128u; }},
        {"zero-missing", true, [](const Faults& f) { return f.zero_readback_missing; }},
        {"help-omit=resume", true,
         [](const Faults& f) { return f.help_omit == std::vector<std::string>{"resume"}; }},
        {"from-sweep=3", true, [](const Faults& f) { return f.frame_faults_from_sweep == 3; }},
        {"missing-end", true, [](const Faults& f) { return f.missing_end; }},
        {"record-delta=-2", true, [](const Faults& f) { return f.record_delta == -2; }},
        {"record-delta=+1", true, [](const Faults& f) { return f.record_delta == 1; }},
        {"garbage=9", true,
         [](const Faults& f) {
             // garbage=N makes N bytes containing no "{", so the garbage cannot open the frame
             // early.
             return f.garbage_before_frame.size() == 9 &&
                    f.garbage_before_frame.find('{') == std::string::npos;
         }},
        {"abort=5", true, [](const Faults& f) { return f.abort_after_records == 5u; }},
        {"stall=zero", true, [](const Faults& f) { return f.stall_command == "zero"; }},
        {"disconnect=100", true, [](const Faults& f) { return f.disconnect_after_bytes == 100u; }},
        {"disconnect-after=scanraw", true, [](const Faults& f) { return f.disconnect_command == "scanraw"; }},
        {"sweep-stop-offset=-1", true, [](const Faults& f) { return f.sweep_stop_offset == -1; }},
        {"missing-end=1", false, nullptr},
        {"zero-readback=x", false, nullptr},
        {"blank=", false, nullptr},
        {"disconnect", false, nullptr},
        {"explode", false, nullptr},
    };
    for (const auto& c : cases) {
        Faults f;
        std::string error;
        EXPECT_EQ(apply_fault(c.spec, f, error), c.ok) << c.spec;
        if (c.ok) {
            EXPECT_TRUE(c.check(f)) << c.spec;
        } else {
            // Every refused spec must explain itself. The failures cover a value on a flag fault,
            // a non-number, an empty value, a missing value and an unknown name.
            EXPECT_FALSE(error.empty()) << c.spec;
        }
    }
}

}  // namespace
}  // namespace vorlix::sim
