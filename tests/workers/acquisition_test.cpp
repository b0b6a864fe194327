/*
 * Tests of a single acquisition run against a simulated instrument reached over TCP or a pty. Each
 * test starts the simulator, builds a config that points at it, and runs run_acquisition to its
 * end through run_scan. It then checks four things: the states the observer saw, the final shared
 * record, the exact commands the simulator received, and the files left in the output directory.
 * LogCapture swaps the global log sink for the length of a test, so log records can be matched as
 * "target level text" strings. Failure cases are table-driven: each one changes simulator faults
 * or the config and request, then expects a stop at a named stage with a given error.
 */
#include "workers/acquisition.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/log.hpp"
#include "workers/setup.hpp"
#include "workers/sim_fixture.hpp"

using namespace vorlix::workers;
using namespace vorlix::workers::test;
using vorlix::instrument::ScanRequest;
namespace sim = vorlix::sim;

namespace {

// One observed state; the defaulted equality lets whole vectors be compared with EXPECT_EQ.
struct Seen {
    std::string status;
    std::uint64_t progress;
    ScanPhase phase;
    bool operator==(const Seen&) const = default;
};

// Lets gtest print a mismatching Seen readably, with the phase shown by name rather than its
// number.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << s.status << ", " << s.progress << ", " << scan_phase_name(s.phase) << "}";
}

// While alive, this replaces the process-wide log sink, so only one should exist at a time. Each
// record is stored as target, integer level and text joined by spaces, e.g. "vorlix::scan 1
// <error>". The sink captures `this`, and the destructor installs an empty sink, so no record
// reaches a destroyed object.
class LogCapture {
public:
    LogCapture() {
        vorlix::base::set_log_sink([this](const vorlix::base::Record& r) {
            std::lock_guard lock(mutex_);
            records_.push_back(std::string(r.target) + " " + std::to_string(int(r.level)) + " " +
                               std::string(r.text));
        });
    }
    ~LogCapture() { vorlix::base::set_log_sink({}); }
    std::vector<std::string> records() const {
        std::lock_guard lock(mutex_);
        return records_;
    }

private:
    // Mutable so the const records() can lock. The sink may run on whichever thread logs while the
    // test thread reads.
    mutable std::mutex mutex_;
    std::vector<std::string> records_;
};

// The observed states, plus a copy of the shared record taken after the run returned.
struct ScanRun {
    std::vector<Seen> states;
    AcquisitionShared final;
};

// Runs one acquisition synchronously and returns what was seen along the way and at the end.
ScanRun run_scan(vorlix::config::Config config, const ScanRequest& request) {
    auto shared = make_acquisition_shared();
    // Only ever touched under the record's lock, by whichever thread holds it.
    auto states = std::make_shared<std::vector<Seen>>();
    // The lambda holds its own shared_ptr to the vector, so the vector lives as long as the
    // observer stored in the record.
    shared->set_observer([states](AcquisitionShared& r) {
        push_changed(*states, Seen{r.status, r.progress, r.phase});
    });
    // Returns only once the run has ended, so the record read next holds its final phase.
    run_acquisition(std::move(config), shared, request);
    ScanRun run;
    // Both copies are taken under one lock, which orders them after every write the observer made
    // under that lock.
    shared->with_lock([&](AcquisitionShared& r) {
        run.states = *states;
        run.final = r;
    });
    return run;
}

// 240 MHz to 800 MHz over 2001 points, swept once; SCANRAW and the expected scanraw commands spell
// the same values.
const ScanRequest DEFAULT_REQUEST{240'000'000, 800'000'000, 2001, 1};

// Each test in this suite runs once over TCP and once over a pty.
class SingleScanOverLink : public testing::TestWithParam<Link> {};

}  // namespace

// Checks a successful run end to end: the stages, the instrument description, the commands sent,
// the decoded samples and the one CSV file saved.
TEST_P(SingleScanOverLink, WholeScanReportsEveryStageAndSavesTheFrame) {
    TempDir out;
    auto server = start_sim(GetParam(), sim::Options{});
    ASSERT_TRUE(server);
    ScanRun run = run_scan(sim_config(*server, GetParam(), out.path(), DEFAULT_REQUEST), DEFAULT_REQUEST);

    // On failure the stored error is printed, which usually names the stage that went wrong.
    ASSERT_EQ(run.final.phase, ScanPhase::Complete) << run.final.error.value_or("");
    ASSERT_TRUE(run.final.saved_path.has_value());
    const std::string saved = *run.final.saved_path;
    // Each stage first appears at the previous progress, then its progress rises under the same
    // status. For example, "Identifying instrument" is seen at 0 and again at 5.
    const std::vector<Seen> expected = {
        {"Opening connection", 0, ScanPhase::Running},     {"Identifying instrument", 0, ScanPhase::Running},
        {"Identifying instrument", 5, ScanPhase::Running}, {"Configuring scan", 5, ScanPhase::Running},
        {"Configuring scan", 20, ScanPhase::Running},      {"Acquiring samples", 20, ScanPhase::Running},
        {"Acquiring samples", 95, ScanPhase::Running},     {"Acquisition complete", 95, ScanPhase::Running},
        {"Acquisition complete", 99, ScanPhase::Running},  {"Writing CSV", 99, ScanPhase::Running},
        {"Saved " + saved, 100, ScanPhase::Complete},
    };
    // The frame is taken as it arrives, at most 4096 bytes at a time: one or
    // more rising percentages between 20 and 95, however the pieces came.
    std::vector<Seen> stages;
    // Progress values reported while the frame streams in, kept apart because their number depends
    // on how the bytes were split.
    std::vector<std::uint64_t> partial;
    for (const Seen& seen : run.states) {
        // Strict bounds: the states at exactly 20 and 95 belong to the fixed stage list, so with
        // chunk updates at, say, 41, 68 and 90, only those three land here.
        const bool inside = seen.status == "Acquiring samples" && seen.progress > 20 && seen.progress < 95;
        if (inside) {
            partial.push_back(seen.progress);
        } else {
            stages.push_back(seen);
        }
    }
    EXPECT_EQ(stages, expected);
    EXPECT_FALSE(partial.empty());
    // is_sorted accepts equal neighbours, so this checks the values never fall, not that each one
    // rises.
    EXPECT_TRUE(std::is_sorted(partial.begin(), partial.end()));
    // With default options the simulator identifies as a ZS405, whose native raw offset is 174 dB.
    EXPECT_TRUE(run.final.info.starts_with("Detected tinySA Ultra family ZS405 (native raw offset 174 dB)\n"))
        << run.final.info;
    EXPECT_FALSE(run.final.error.has_value());

    // Everything after the start's shell sync: the setup sequence, one scanraw for
    // DEFAULT_REQUEST, then resume.
    std::vector<std::string> commands = SETUP_COMMANDS;
    commands.push_back("scanraw 240000000 800000000 2001");
    commands.push_back("resume");
    EXPECT_EQ(commands_past_sync(*server), commands);
    const auto sent = server->commands();
    // Two more than the commands above: the abort and the sync marker sent before them.
    ASSERT_EQ(sent.size(), commands.size() + 2);
    EXPECT_EQ(sent[0], "abort");  // the start's shell sync goes first
    EXPECT_TRUE(sent[1].starts_with(vorlix::instrument::SYNC_MARKER_PREFIX)) << sent[1];

    // Decoding the simulator's own last frame with offset 174 gives the reference that both the
    // stored samples and the CSV must match.
    const auto decoded = decode_frame(server->last_frame(), DEFAULT_REQUEST, 174);
    EXPECT_EQ(run.final.samples, decoded);
    EXPECT_EQ(fs::path(saved).parent_path(), out.path());
    EXPECT_EQ(read_file(saved), csv_text(decoded));
    // Exactly one file, so no leftover or temporary files remain beside the saved one.
    EXPECT_EQ(files_in(out.path()).size(), 1u);
}

// The name generator gives readable test names, such as
// Links/SingleScanOverLink.WholeScan...Frame/Tcp.
INSTANTIATE_TEST_SUITE_P(Links, SingleScanOverLink, testing::Values(Link::Tcp, Link::Pty),
                         [](const auto& param_info) {
                             return param_info.param == Link::Tcp ? "Tcp" : "Pty";
                         });

// The version reply comes back blank once; the run retries identification a single time at
// progress 5 and then carries on normally.
TEST(SingleScan, RetriesABlankIdentificationOnce) {
    TempDir out;
    sim::Options options;
    options.faults.blank_command = "version";
    options.faults.blank_times = 1;
    auto server = start_sim(Link::Tcp, options);
    ASSERT_TRUE(server);
    LogCapture logs;
    ScanRun run = run_scan(sim_config(*server, Link::Tcp, out.path(), DEFAULT_REQUEST), DEFAULT_REQUEST);
    ASSERT_EQ(run.final.phase, ScanPhase::Complete) << run.final.error.value_or("");
    // The retry shows up as its own status between identification and configuration, without a
    // progress change.
    ASSERT_GE(run.states.size(), 4u);
    EXPECT_EQ(run.states[2], (Seen{"Identifying instrument", 5, ScanPhase::Running}));
    EXPECT_EQ(run.states[3], (Seen{"Retrying instrument identification", 5, ScanPhase::Running}));
    EXPECT_EQ(run.states[4], (Seen{"Configuring scan", 5, ScanPhase::Running}));
    const auto commands = commands_past_sync(*server);
    ASSERT_GE(commands.size(), 5u);
    // The version/info pair is sent twice, once for the first attempt and once for the retry,
    // before help.
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 5),
              (std::vector<std::string>{"version", "info", "version", "info", "help"}));
    const auto records = logs.records();
    // The retry is logged under the acquisition target at level 2, with the cause appended after
    // the colon.
    EXPECT_TRUE(contains(records,
                         "vorlix::acquisition 2 instrument identification failed; retrying "
                         "once: the instrument returned an empty version or info reply"));
    // Each diagnostic reply goes to the debug log under its command's name.
    for (std::string_view diagnostic : {"leveloffset: ", "vbat: ", "usart_cfg: ", "threads: ", "marker: "}) {
        // Diagnostic replies are logged at level 4, each prefixed with its command name and a
        // colon.
        EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const std::string& r) {
            return r.starts_with("vorlix::acquisition 4 " + std::string(diagnostic));
        })) << diagnostic;
    }
    // A successful run logs nothing under the vorlix::scan target; failed runs put their error
    // there, as FailuresStopAtTheirStage checks.
    EXPECT_FALSE(std::any_of(records.begin(), records.end(),
                             [](const std::string& r) { return r.starts_with("vorlix::scan"); }));
}

namespace {

// One failure scenario. Its defaults do nothing, so a case sets only the hooks it needs: fault
// edits simulator options before start, and tweak edits config and request after sim_config.
struct FaultCase {
    std::string name;
    std::function<void(sim::Options&)> fault = [](sim::Options&) {};
    std::function<void(vorlix::config::Config&, ScanRequest&)> tweak = [](auto&, auto&) {};
    std::string error;  // the stored text; with `prefix_only`, how it starts
    bool prefix_only = false;
    std::string status;  // the last stage reached
    // Progress held when the run stopped; every case sets it.
    std::uint64_t progress;
    std::vector<std::string> commands;  // exactly the commands received, in order
};

// The leading part of SETUP_COMMANDS, up to and including the first entry exactly equal to `last`,
// or all of it when none is. Exact equality means "zero 174" does not end setup_upto("zero").
std::vector<std::string> setup_upto(std::string_view last) {
    std::vector<std::string> out;
    for (const auto& c : SETUP_COMMANDS) {
        out.push_back(c);
        if (c == last) break;
    }
    return out;
}

// Both lists are taken by value, so the caller's lists are left as they were.
std::vector<std::string> with(std::vector<std::string> list, std::vector<std::string> more) {
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

const std::string SCANRAW = "scanraw 240000000 800000000 2001";

// Cases rejected before the link opens send no commands and stay at progress 0. A rejected sweep
// stop still sends resume, and so does a frame without its closing brace. A stalled frame fails at
// progress 20 with no resume, because the link is silent.
std::vector<FaultCase> fault_cases() {
    return {
        {.name = "invalid configuration",
         .tweak = [](auto& c, auto&) { c.serial.timeout_ms = 0; },
         .error = "invalid configuration: serial.timeout_ms must be in 1..=600000",
         .status = "Opening connection",
         .progress = 0,
         .commands = {}},
        {.name = "invalid request",
         .tweak = [](auto&, auto& r) { r.points = 1; },
         .error = "invalid scan request: points must be 2..=1000001 and repeat 1..=1000",
         .status = "Opening connection",
         .progress = 0,
         .commands = {}},
        {.name = "identification blank twice",
         .fault =
             [](auto& o) {
                 // Blank on both attempts, so the retry fails too: four commands, and the run ends
                 // at the retry status.
                 o.faults.blank_command = "info";
                 o.faults.blank_times = 2;
             },
         .error = "the instrument returned an empty version or info reply",
         .status = "Retrying instrument identification",
         .progress = 5,
         .commands = {"version", "info", "version", "info"}},
        {.name = "link lost on info is not retried",
         .fault =
             [](auto& o) {
                 // The link drops before any byte of the info reply; a lost link is not retried,
                 // so the run ends at identification.
                 o.faults.disconnect_command = "info";
                 o.faults.disconnect_after_bytes = 0;
             },
         .error = "serial transport: failed to fill whole buffer",
         .status = "Identifying instrument",
         .progress = 5,
         .commands = {"version", "info"}},
        {.name = "configured model differs",
         .tweak = [](auto& c, auto&) { c.scan.device_model = vorlix::config::DeviceModel::Basic; },
         .error = "configured model tinySA Basic does not match detected tinySA Ultra family",
         .status = "Identifying instrument",
         .progress = 5,
         .commands = {"version", "info"}},
        {.name = "range above the model's ceiling",
         .tweak =
             [](auto& c, auto& r) {
                 // Both the request and the config stop frequency are raised, so the check after
                 // identification sees the same range from both.
                 r.stop_hz = 900'000'000;
                 c.stop_frequency = 900;
             },
         .error =
             "invalid scan request: extended acquisition currently requires an explicitly detected ZS406",
         .status = "Identifying instrument",
         .progress = 5,
         .commands = {"version", "info"}},
        {.name = "help lacks resume",
         .fault = [](auto& o) { o.faults.help_omit = {"resume"}; },
         .error = "tinySA Ultra family firmware does not advertise required command \"resume\"",
         .status = "Identifying instrument",
         .progress = 5,
         .commands = {"version", "info", "help"}},
        {.name = "zero read back differs",
         .fault = [](auto& o) { o.faults.zero_readback = 128; },
         .error = "raw-level offset readback is 128 dB after requesting 174 dB",
         .status = "Configuring scan",
         .progress = 5,
         .commands = setup_upto("zero")},
        {.name = "sweep stop rejected",
         .fault = [](auto& o) { o.faults.reject_command = "sweep stop"; },
         .error = "device rejected \"sweep stop 800000000\": ",
         .prefix_only = true,
         .status = "Configuring scan",
         .progress = 20,
         .commands = with(setup_upto("sweep stop 800000000"), {"resume"})},
        {.name = "frame without closing brace",
         .fault = [](auto& o) { o.faults.missing_end = true; },
         .error = "raw scan is missing its closing brace",
         .status = "Acquiring samples",
         .progress = 95,
         .commands = with(SETUP_COMMANDS, {SCANRAW, "resume"})},
        {.name = "frame error and resume rejected",
         .fault =
             [](auto& o) {
                 // Two faults together: the frame error comes first, and the resume failure is
                 // appended after "; additionally, resume failed: ".
                 o.faults.missing_end = true;
                 o.faults.reject_command = "resume";
             },
         .error = "raw scan is missing its closing brace; additionally, resume failed: device rejected "
                  "\"resume\": ",
         .prefix_only = true,
         .status = "Acquiring samples",
         .progress = 95,
         .commands = with(SETUP_COMMANDS, {SCANRAW, "resume"})},
        {.name = "resume rejected after a good frame",
         .fault = [](auto& o) { o.faults.reject_command = "resume"; },
         .error = "device rejected \"resume\": ",
         .prefix_only = true,
         .status = "Acquiring samples",
         .progress = 95,
         .commands = with(SETUP_COMMANDS, {SCANRAW, "resume"})},
        {.name = "instrument falls silent during the frame",
         .fault = [](auto& o) { o.faults.stall_command = "scanraw"; },
         .tweak = [](auto& c, auto&) { c.connection.tcp_timeout_ms = vorlix::test::SILENCE_TIMEOUT_MS; },
         .error = "serial transport: ",
         .prefix_only = true,
         .status = "Acquiring samples",
         .progress = 20,
         .commands = with(SETUP_COMMANDS, {SCANRAW})},
    };
}

}  // namespace

// Each case gets a fresh simulator and output directory. SCOPED_TRACE tags any failure with the
// case name, and the tweak runs after sim_config so it overrides the generated settings.
TEST(SingleScan, FailuresStopAtTheirStage) {
    for (const FaultCase& c : fault_cases()) {
        SCOPED_TRACE(c.name);
        TempDir out;
        auto server = start_sim_with(Link::Tcp, c.fault);
        ASSERT_TRUE(server);
        ScanRequest request = DEFAULT_REQUEST;
        auto config = sim_config(*server, Link::Tcp, out.path(), request);
        c.tweak(config, request);
        LogCapture logs;
        ScanRun run = run_scan(config, request);

        EXPECT_EQ(run.final.phase, ScanPhase::Failed);
        const std::string error = run.final.error.value_or("<none>");
        // With prefix_only, only the start of the error is compared, since the device's rejection
        // text follows it.
        EXPECT_TRUE(error_matches(error, c.error, c.prefix_only));
        EXPECT_EQ(run.final.status, c.status);
        EXPECT_EQ(run.final.progress, c.progress);
        EXPECT_FALSE(run.final.samples.has_value());
        EXPECT_FALSE(run.final.saved_path.has_value());
        EXPECT_EQ(commands_past_sync(*server), c.commands);
        // A configuration or request refused before the link opens sends
        // nothing, not even the shell sync.
        if (c.status == "Opening connection") {
            EXPECT_TRUE(server->commands().empty());
        }
        EXPECT_TRUE(files_in(out.path()).empty());
        // The last log record is the failure itself, under vorlix::scan at level 1, carrying the
        // same text as the stored error.
        EXPECT_EQ(logs.records().back(), "vorlix::scan 1 " + error);
    }
}

// The frame times out after the short silence timeout, then resume meets the same silence; the
// stored error keeps both failures.
TEST(SingleScan, TimedOutFrameThenSilentResumeKeepsBothErrors) {
    TempDir out;
    sim::Options options;
    options.faults.stall_command = "scanraw";
    auto server = start_sim(Link::Tcp, options);
    ASSERT_TRUE(server);
    auto config = sim_config(*server, Link::Tcp, out.path(), DEFAULT_REQUEST);
    config.connection.tcp_timeout_ms = vorlix::test::SILENCE_TIMEOUT_MS;
    ScanRun run = run_scan(config, DEFAULT_REQUEST);
    const std::string error = run.final.error.value_or("");
    EXPECT_NE(error.find("; additionally, resume failed: serial transport: "), std::string::npos) << error;
}

// The first server exists only to get a port, and it is destroyed at the end of the block so that
// port is closed. The second gives sim_config something to describe, and its address is then
// replaced.
TEST(SingleScan, ConnectionRefused) {
    TempDir out;
    std::uint16_t closed_port;
    {
        auto server = sim::Server::start_tcp({});
        ASSERT_TRUE(server);
        closed_port = server->port();
    }
    auto server = sim::Server::start_tcp({});
    auto config = sim_config(*server, Link::Tcp, out.path(), DEFAULT_REQUEST);
    config.connection.tcp_address = "127.0.0.1:" + std::to_string(closed_port);
    ScanRun run = run_scan(config, DEFAULT_REQUEST);
    EXPECT_EQ(run.final.error, "TCP connection: Connection refused (os error 111)");
    EXPECT_EQ(run.final.status, "Opening connection");
}

// A regular file named "file" is created, so the output directory below it cannot be made and the
// CSV write fails at 99. Resume was already sent, and no samples are kept.
TEST(SingleScan, FailedCsvWriteKeepsNoSamples) {
    TempDir out;
    auto server = start_sim(Link::Tcp, {});
    ASSERT_TRUE(server);
    std::ofstream(out.path() / "file") << "x";
    auto config = sim_config(*server, Link::Tcp, out.path() / "file" / "scans", DEFAULT_REQUEST);
    ScanRun run = run_scan(config, DEFAULT_REQUEST);
    EXPECT_EQ(run.final.phase, ScanPhase::Failed);
    EXPECT_EQ(run.final.error, "I/O: Not a directory (os error 20)");
    EXPECT_EQ(run.final.status, "Writing CSV");
    EXPECT_EQ(run.final.progress, 99u);
    EXPECT_FALSE(run.final.samples.has_value());
    EXPECT_EQ(server->commands().back(), "resume");
}

// The description is a first line naming family, revision if known, and native offset, followed by
// the version and info replies copied verbatim. The third case shows replies without line breaks
// simply run together, as "VI".
TEST(InstrumentDescription, FamilyRevisionNativeOffsetThenRawReplies) {
    using vorlix::instrument::DeviceIdentity;
    using vorlix::instrument::HardwareRevision;
    // A mode command, a native raw offset in dB and a flag; only the offset appears in the
    // description.
    const vorlix::instrument::ScanProfile basic{"mode low input", 128, false};
    const vorlix::instrument::ScanProfile ultra{"mode low input", 174, false};
    const struct {
        DeviceIdentity identity;
        vorlix::instrument::ScanProfile profile;
        std::string text;
    } cases[] = {
        {{" version\r\ntinySA4_v1.4\r\nHW Version:V0.4.6.1\r\n", " info\r\nZS406\r\n", true,
          HardwareRevision::ZS406},
         ultra,
         "Detected tinySA Ultra family ZS406 (native raw offset 174 dB)\n"
         " version\r\ntinySA4_v1.4\r\nHW Version:V0.4.6.1\r\n info\r\nZS406\r\n"},
        {{"tinySA_v1.4\n", "tinySA v0.3\n", false, std::nullopt},
         basic,
         "Detected tinySA Basic (native raw offset 128 dB)\ntinySA_v1.4\ntinySA v0.3\n"},
        {{"V", "I", true, std::nullopt},
         ultra,
         "Detected tinySA Ultra family (native raw offset 174 dB)\nVI"},
    };
    for (const auto& c : cases) EXPECT_EQ(instrument_description(c.identity, c.profile), c.text);
}

// The setup adapts to what the instrument reports. With auto zero off and an offset of 100, the
// zero command and the decoding both use 100, while the description still shows the Basic's native
// 128 dB. Help without vbat drops just that diagnostic from the command list.
TEST(SingleScan, SetUpFollowsTheInstrument) {
    const std::string SCANRAW_CMD = "scanraw 240000000 800000000 2001";
    const struct {
        std::string name;
        std::function<void(sim::Options&)> instrument;
        std::function<void(vorlix::config::Config&)> tweak = [](auto&) {};
        std::string first_line;     // of the instrument description
        std::string version_reply;  // a line of the version reply, shown before the info reply
        std::string zero_command;
        double decode_offset;
        std::vector<std::string> commands = {};  // when given, exactly the commands received
    } cases[] = {
        {.name = "ZS406",
         .instrument = [](auto& o) { o.model = sim::Model::UltraZS406; },
         .first_line = "Detected tinySA Ultra family ZS406 (native raw offset 174 dB)",
         .version_reply = "HW Version:V0.4.6 ",
         .zero_command = "zero 174",
         .decode_offset = 174},
        {.name = "Basic with a configured offset shows its native one",
         .instrument = [](auto& o) { o.model = sim::Model::Basic; },
         .tweak =
             [](auto& c) {
                 c.scan.auto_zero_offset = false;
                 c.scan.zero_offset = 100;
             },
         .first_line = "Detected tinySA Basic (native raw offset 128 dB)",
         .version_reply = "tinySA_v1.4-240-gf5d5bed",
         .zero_command = "zero 100",
         .decode_offset = 100},
        {.name = "help without vbat skips only that diagnostic",
         .instrument = [](auto& o) { o.faults.help_omit = {"vbat"}; },
         .first_line = "Detected tinySA Ultra family ZS405 (native raw offset 174 dB)",
         .version_reply = "HW Version:V0.4.5.1 ",
         .zero_command = "zero 174",
         .decode_offset = 174,
         .commands = with(setup_upto("leveloffset"),
                          {"usart_cfg", "threads", "marker", "repeat 1", "zero 174", "zero", "pause",
                           "mode low input", "repeat 1", "sweep start 240000000", "sweep stop 800000000",
                           "sweep", "scan 240000000 800000000 290 101", SCANRAW_CMD, "resume"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir out;
        auto server = start_sim_with(Link::Tcp, c.instrument);
        ASSERT_TRUE(server);
        auto config = sim_config(*server, Link::Tcp, out.path(), DEFAULT_REQUEST);
        c.tweak(config);
        ScanRun run = run_scan(config, DEFAULT_REQUEST);
        ASSERT_EQ(run.final.phase, ScanPhase::Complete) << run.final.error.value_or("");

        ASSERT_TRUE(run.final.info.starts_with(c.first_line + "\n")) << run.final.info;
        const std::string replies = run.final.info.substr(c.first_line.size() + 1);
        const auto version_at = replies.find(c.version_reply);
        const auto info_at = replies.find("Copyright (C) 2019-2024");
        EXPECT_TRUE(version_at != std::string::npos && info_at != std::string::npos && version_at < info_at)
            << replies;
        EXPECT_TRUE(contains(server->commands(), c.zero_command));
        EXPECT_EQ(run.final.samples, decode_frame(server->last_frame(), DEFAULT_REQUEST, c.decode_offset));
        // Only cases that list commands check the whole sequence; the rest check just the zero
        // command and the samples.
        if (!c.commands.empty()) {
            EXPECT_EQ(commands_past_sync(*server), c.commands);
        }
    }
}
