/*
 * Tests the live capture worker against the simulated instrument, over TCP and over a
 * pseudo-terminal. run_live installs an observer that runs each time the worker publishes the
 * shared record, under its lock. The observer logs each new status and the simulator's latest
 * frame for each new sweep, and lets a Script act as the user at chosen points. Once
 * run_live_capture returns, the final record and the logs are copied out under the lock. Tests
 * then check the sent commands, saved files and statuses, run a table of faults and early stops,
 * and call the sweep check and take functions directly.
 */
#include "workers/live.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "workers/history_sweeps.hpp"
#include "workers/sim_fixture.hpp"

using namespace vorlix::workers;
using namespace vorlix::workers::test;
using vorlix::instrument::Sample;
using vorlix::instrument::ScanRequest;
namespace sim = vorlix::sim;

namespace {

// The first three values match the SCANRAW line below: 240 to 800 MHz in hertz and 451 points.
const ScanRequest LIVE_REQUEST{240'000'000, 800'000'000, 451, 1};
// Subtracted from raw levels by decode_frame; it is the same offset the set-up sends as "zero
// 174".
constexpr double ULTRA_OFFSET = 174;

// Plays the user's part from inside the record's lock, so each request lands
// at a known point of the capture however fast the worker sweeps. It runs on
// whichever thread holds the lock; its own state is only touched there.
struct Script {
    std::vector<std::string> statuses;        // every distinct status, in order
    std::vector<std::vector<Sample>> frames;  // the simulator's frame of each accepted sweep
    // The last sweep_count handled, so a frame is logged once per new count even when the observer
    // fires several times at that count.
    std::uint64_t seen_sweeps = 0;
    std::function<void(LiveShared&, std::uint64_t sweeps)> on_sweep = [](auto&, auto) {};
    std::function<void(LiveShared&)> on_running = [](auto&) {};
    // Changing this moves on_running to another status, as stop_during_setup does with
    // "Configuring scan".
    std::string running_status = "Live capture running";  // the status that fires on_running
    // Makes on_running fire at most once, even if the status comes back.
    bool running_seen = false;
};

struct LiveRun {
    LiveShared final;
    std::vector<std::string> statuses;
    std::vector<std::vector<Sample>> frames;
};

// The script is moved into a shared_ptr so the observer lambda and the final copy below use one
// Script. `server` is captured by reference, so it must outlive run_live_capture.
LiveRun run_live(const sim::Server& server, vorlix::config::Config config, Script script) {
    auto shared = make_live_shared();
    auto state = std::make_shared<Script>(std::move(script));
    shared->set_observer([state, &server](LiveShared& r) {
        // Skipping Ready keeps the record's state before the worker's reset out of the status log.
        if (r.phase == ScanPhase::Ready) return;  // the worker's first look, before its reset
        push_changed(state->statuses, r.status);
        if (!state->running_seen && r.status == state->running_status) {
            state->running_seen = true;
            state->on_running(r);
        }
        // Reading the simulator's latest frame when the count rises gives an independent copy of
        // each accepted sweep, which the saved files are compared against.
        if (r.sweep_count != state->seen_sweeps) {
            state->seen_sweeps = r.sweep_count;
            state->frames.push_back(decode_frame(server.last_frame(), LIVE_REQUEST, ULTRA_OFFSET));
            state->on_sweep(r, r.sweep_count);
            // on_sweep may have changed the status (a save or stop request); pushing again logs
            // that change after the sweep's own status.
            push_changed(state->statuses, r.status);
        }
    });
    // Blocks until the capture ends, whether by a stop, a failure or an invalid configuration.
    run_live_capture(std::move(config), shared, LIVE_REQUEST);
    LiveRun run;
    // The Script's state is only touched under the lock, so it is read under the lock here too.
    shared->with_lock([&](LiveShared& r) {
        run.final = r;
        run.statuses = state->statuses;
        run.frames = state->frames;
    });
    return run;
}

// What the user interface does on "s", on a trace key and on "q".
void ask_save(LiveShared& r) {
    // Takes a snapshot of the trace shown in the current mode. The file is checked against the
    // sweeps accepted up to the request, not any later ones.
    r.pending_save = trace_points(r, r.trace_mode);
    r.status = "Save requested for the visible buffer";
}
void choose_trace(LiveShared& r, TraceMode mode) {
    r.trace_mode = mode;
    // Raises the generation just as an accepted sweep does (see RejectionStopsTheCaptureAtOnce);
    // saturating keeps it from wrapping.
    r.generation = saturating_increment(r.generation);
}
void ask_stop(LiveShared& r) {
    // The worker ends after the sweep in progress and then saves, as the "Stopping" and "Saved ...
    // and stopped" statuses show.
    r.stop_requested = true;
    r.status = "Stopping after the current sweep";
}

// Expected mean trace. `sweeps` must not be empty, and every sweep needs the same point count.
// Frequencies come from the last sweep and each level is the mean across sweeps.
std::vector<Sample> mean_of(const std::vector<std::vector<Sample>>& sweeps) {
    std::vector<Sample> out = sweeps.back();
    for (std::size_t i = 0; i < out.size(); ++i) {
        // -0.0 is the exact identity for addition, so a single sweep's level, even -0.0, comes out
        // unchanged. Starting from 0.0 would turn -0.0 into +0.0.
        double sum = -0.0;
        for (const auto& s : sweeps) sum += s[i].level_dbm;
        out[i].level_dbm = sum / double(sweeps.size());
    }
    return out;
}

// Expected max-hold trace: each point keeps the highest level any sweep had there; frequencies
// come from the last sweep.
std::vector<Sample> max_of(const std::vector<std::vector<Sample>>& sweeps) {
    std::vector<Sample> out = sweeps.back();
    for (std::size_t i = 0; i < out.size(); ++i)
        for (const auto& s : sweeps) out[i].level_dbm = std::max(out[i].level_dbm, s[i].level_dbm);
    return out;
}

const std::string SCANRAW = "scanraw 240000000 800000000 451";

// SETUP_COMMANDS (18 lines), then `sweeps` scanraw lines, then "resume" unless told not to. For
// example, setup_then(2) has 21 entries ending in two SCANRAW lines and "resume".
std::vector<std::string> setup_then(std::size_t sweeps, bool resume = true) {
    std::vector<std::string> out = SETUP_COMMANDS;
    out.insert(out.end(), sweeps, SCANRAW);
    if (resume) out.push_back("resume");
    return out;
}

class LiveOverLink : public testing::TestWithParam<Link> {};

}  // namespace

// Save at sweep 2, switch to max hold at sweep 3, stop at sweep 4. The final save must then be the
// max over all four frames, including the two taken before the switch.
TEST_P(LiveOverLink, SavesOnRequestSwitchesTraceAndStops) {
    TempDir out;
    auto server = start_sim(GetParam(), {});
    ASSERT_TRUE(server);
    Script script;
    script.on_sweep = [](LiveShared& r, std::uint64_t sweeps) {
        if (sweeps == 2) ask_save(r);
        if (sweeps == 3) choose_trace(r, TraceMode::MaxHold);
        if (sweeps == 4) ask_stop(r);
    };
    LiveRun run = run_live(*server, sim_config(*server, GetParam(), out.path(), LIVE_REQUEST), script);

    ASSERT_EQ(run.final.phase, ScanPhase::Complete) << run.final.error.value_or("");
    EXPECT_FALSE(run.final.error.has_value());
    EXPECT_EQ(run.final.sweep_count, 4u);
    // Exactly four scanraw commands: the stop asked at sweep 4 sends no further scan.
    EXPECT_EQ(commands_past_sync(*server), setup_then(4));
    ASSERT_EQ(run.frames.size(), 4u);

    const auto files = files_in(out.path());
    // One file from the mid-capture save and one from the save made at the stop.
    ASSERT_EQ(files.size(), 2u);
    // Names share one pattern; the final save sorts after the first.
    const std::string mid = files[0].string(), last = files[1].string();
    // Asked at sweep 2 under the default mean trace, so the first file averages frames 0 and 1
    // only.
    EXPECT_EQ(read_file(mid), csv_text(mean_of({run.frames[0], run.frames[1]})));
    EXPECT_EQ(read_file(last), csv_text(max_of(run.frames)));

    // Switching the trace sets no status of its own. The save request's status is followed by its
    // result before sweep 3 is logged.
    const std::vector<std::string> expected = {
        "Opening live connection",
        "Identifying instrument",
        "Configuring scan",
        "Live capture running",
        "Live capture \u2014 1 sweeps",
        "Live capture \u2014 2 sweeps",
        "Save requested for the visible buffer",
        "Saved " + mid + "; live capture continues",
        "Live capture \u2014 3 sweeps",
        "Live capture \u2014 4 sweeps",
        "Stopping after the current sweep",
        "Saved " + last + " and stopped live capture",
    };
    EXPECT_EQ(run.statuses, expected);
    EXPECT_TRUE(
        run.final.info.starts_with("Detected tinySA Ultra family ZS405 (native raw offset 174 dB)\n"));
}

// Names each instance after its link so failures show which transport broke.
INSTANTIATE_TEST_SUITE_P(Links, LiveOverLink, testing::Values(Link::Tcp, Link::Pty),
                         [](const auto& param_info) {
                             return param_info.param == Link::Tcp ? "Tcp" : "Pty";
                         });

// A save asked before any sweep exists is served by the first sweep. That file holds frame 0 alone
// and the final file holds the mean of both frames.
TEST(LiveCapture, SaveAskedBeforeTheFirstSweepIsServedByIt) {
    TempDir out;
    auto server = start_sim(Link::Tcp, {});
    ASSERT_TRUE(server);
    Script script;
    script.on_running = [](LiveShared& r) { r.save_on_first_sweep = true; };
    script.on_sweep = [](LiveShared& r, std::uint64_t sweeps) {
        if (sweeps == 1) {
            // The flag is still set while the observer sees sweep 1; it is cleared by the time
            // sweep 2 arrives.
            EXPECT_TRUE(r.save_on_first_sweep);
        }
        if (sweeps == 2) {
            EXPECT_FALSE(r.save_on_first_sweep);
            ask_stop(r);
        }
    };
    LiveRun run = run_live(*server, sim_config(*server, Link::Tcp, out.path(), LIVE_REQUEST), script);
    ASSERT_EQ(run.final.phase, ScanPhase::Complete) << run.final.error.value_or("");
    const auto files = files_in(out.path());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(read_file(files[0]), csv_text(run.frames[0]));
    EXPECT_EQ(read_file(files[1]), csv_text(mean_of(run.frames)));
    EXPECT_TRUE(contains(run.statuses, "Saved " + files[0].string() + "; live capture continues"));
}

namespace {

// One row of FailuresAndEarlyStops. Designated initializers must follow this member order. phase
// and sweeps have no default, so every row sets them.
struct LiveFault {
    std::string name;
    // Changes the simulator's options before it starts; the default leaves them alone.
    std::function<void(sim::Options&)> fault = [](sim::Options&) {};
    // Changes the configuration after sim_config, given the scratch output folder.
    std::function<void(vorlix::config::Config&, const fs::path& out)> tweak = [](auto&, auto&) {};
    Script script = {};
    ScanPhase phase;
    std::string error;  // "" when none; with `prefix_only`, how it starts
    bool prefix_only = false;
    // Passed to fmt as a format string whose "{}" becomes the saved file's path.
    std::string status;  // with `saved`, the status names the one file saved
    std::uint64_t sweeps;
    // Expected output of commands_past_sync.
    std::vector<std::string> commands;
    std::size_t files = 0;  // entries left in the output folder
    bool saved = false;     // the visible trace was saved when the capture ended
};

// A script that asks for a stop once `n` sweeps are in.
Script stop_after(std::uint64_t n) {
    Script s;
    s.on_sweep = [n](LiveShared& r, std::uint64_t sweeps) {
        if (sweeps == n) ask_stop(r);
    };
    return s;
}

// A stop while the instrument is still being set up.
Script stop_during_setup() {
    Script s;
    s.running_status = "Configuring scan";
    s.on_running = [](LiveShared& r) { ask_stop(r); };
    return s;
}

// Asks for a save before the first sweep, so that sweep's save runs while the capture continues.
Script save_first_sweep() {
    Script s;
    s.on_running = [](LiveShared& r) { r.save_on_first_sweep = true; };
    return s;
}

// Writes a regular file and points the output directory below it, so creating the directory fails
// with "Not a directory". The file itself stays, which is why those rows expect one entry.
void unwritable(vorlix::config::Config& c, const fs::path& out) {
    std::ofstream(out / "file") << "x";
    c.output.directory = (out / "file" / "scans").string();
}

std::vector<LiveFault> live_faults() {
    return {
        {.name = "stop during the set-up",
         .script = stop_during_setup(),
         .phase = ScanPhase::Complete,
         .error = "",
         .status = "Live capture stopped before the first complete sweep",
         .sweeps = 0,
         .commands = setup_then(0)},
        {.name = "frame error on the second sweep keeps the first",
         .fault =
             [](auto& o) {
                 // The closing-brace fault applies from sweep index 1, so the first sweep is
                 // accepted and saved and the second fails.
                 o.faults.missing_end = true;
                 // With a count of one accepted sweep, the mean checked below is that single
                 // frame.
                 o.faults.frame_faults_from_sweep = 1;
             },
         .script = stop_after(5),
         .phase = ScanPhase::Failed,
         .error = "raw scan is missing its closing brace",
         .status = "Saved {} and stopped live capture",
         .sweeps = 1,
         .commands = setup_then(2),
         .files = 1,
         .saved = true},
        {.name = "frame error and resume rejected",
         .fault =
             [](auto& o) {
                 // With no start sweep given, the very first frame fails; the rejected resume is
                 // then appended to the error.
                 o.faults.missing_end = true;
                 o.faults.reject_command = "resume";
             },
         .script = stop_after(5),
         .phase = ScanPhase::Failed,
         .error = "raw scan is missing its closing brace; additionally, resume failed: device rejected "
                  "\"resume\": ",
         .prefix_only = true,
         .status = "Live capture running",
         .sweeps = 0,
         .commands = setup_then(1)},
        {.name = "resume rejected after a clean stop still saves",
         .fault = [](auto& o) { o.faults.reject_command = "resume"; },
         .script = stop_after(2),
         .phase = ScanPhase::Failed,
         .error = "device rejected \"resume\": ",
         .prefix_only = true,
         .status = "Saved {} and stopped live capture",
         .sweeps = 2,
         .commands = setup_then(2),
         .files = 1,
         .saved = true},
        {.name = "failed save during the capture",
         .tweak = unwritable,
         .script = save_first_sweep(),
         .phase = ScanPhase::Failed,
         .error = "live capture: Not a directory (os error 20)",
         .status = "Stopping after the current sweep",
         .sweeps = 1,
         .commands = setup_then(1),
         .files = 1},
        {.name = "failed save during the capture and resume rejected keeps both faults",
         .fault = [](auto& o) { o.faults.reject_command = "resume"; },
         .tweak = unwritable,
         .script = save_first_sweep(),
         .phase = ScanPhase::Failed,
         .error = "live capture: Not a directory (os error 20); additionally, resume failed: device rejected "
                  "\"resume\": ",
         .prefix_only = true,
         .status = "Stopping after the current sweep",
         .sweeps = 1,
         .commands = setup_then(1),
         .files = 1},
        {.name = "failed final save",
         .tweak = unwritable,
         .script = stop_after(1),
         .phase = ScanPhase::Failed,
         .error = "I/O: Not a directory (os error 20)",
         .status = "Stopping after the current sweep",
         .sweeps = 1,
         .commands = setup_then(1),
         .files = 1},
        {.name = "set-up failure sends no resume",
         .fault = [](auto& o) { o.faults.zero_readback = 128; },
         .phase = ScanPhase::Failed,
         .error = "raw-level offset readback is 128 dB after requesting 174 dB",
         .status = "Configuring scan",
         .sweeps = 0,
         .commands = {SETUP_COMMANDS.begin(), SETUP_COMMANDS.begin() + 11}},
        {.name = "rejected sweep set-up still resumes",
         .fault = [](auto& o) { o.faults.reject_command = "pause"; },
         .phase = ScanPhase::Failed,
         .error = "device rejected \"pause\": ",
         .prefix_only = true,
         .status = "Configuring scan",
         .sweeps = 0,
         .commands = {"version", "info", "help", "leveloffset", "vbat", "usart_cfg", "threads", "marker",
                      "repeat 1", "zero 174", "zero", "pause", "resume"}},
        {.name = "invalid configuration",
         .tweak = [](auto& c, auto&) { c.serial.max_response_bytes = 10; },
         .phase = ScanPhase::Failed,
         .error = "invalid configuration: serial.max_response_bytes must be in 256..=16777216",
         .status = "Opening live connection",
         .sweeps = 0,
         .commands = {}},
    };
}

}  // namespace

// Each row gets its own simulator and output folder, so no state passes between rows.
TEST(LiveCapture, FailuresAndEarlyStops) {
    for (const LiveFault& c : live_faults()) {
        SCOPED_TRACE(c.name);
        TempDir out;
        auto server = start_sim_with(Link::Tcp, c.fault);
        ASSERT_TRUE(server);
        auto config = sim_config(*server, Link::Tcp, out.path(), LIVE_REQUEST);
        // Applied after sim_config so a row can override its output directory or limits.
        c.tweak(config, out.path());
        LiveRun run = run_live(*server, config, c.script);

        EXPECT_EQ(run.final.phase, c.phase);
        const std::string error = run.final.error.value_or("");
        // Rows whose error ends in device text that is not fixed here compare only the leading
        // part.
        EXPECT_TRUE(error_matches(error, c.error, c.prefix_only));
        EXPECT_EQ(run.final.sweep_count, c.sweeps);
        EXPECT_EQ(commands_past_sync(*server), c.commands);
        const auto files = files_in(out.path());
        EXPECT_EQ(files.size(), c.files);
        // On a save, the final status names the one file, saved_path matches it, and the file
        // holds the mean of the frames logged, the default trace.
        if (c.saved) {
            ASSERT_EQ(files.size(), 1u);
            EXPECT_EQ(run.final.status, fmt::format(fmt::runtime(c.status), files[0].string()));
            EXPECT_EQ(run.final.saved_path, files[0].string());
            EXPECT_EQ(read_file(files[0]), csv_text(mean_of(run.frames)));
        } else {
            EXPECT_EQ(run.final.status, c.status);
            EXPECT_FALSE(run.final.saved_path.has_value());
        }
    }
}

// check_live_sweep against an empty or a three-point history. Emptiness and non-finite values are
// checked even on the first sweep; point count and frequencies only against history. Extreme
// finite levels, including denormals, pass.
TEST(LiveSweepCheck, RejectsWhatCannotJoinTheHistory) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    SweepHistory stored;
    stored.push_back({{240.0, -50}, {240.5, -51}, {241.0, -52}});
    const struct {
        std::string name;
        Sweep sweep;
        bool with_history;
        std::optional<std::string> message;
    } cases[] = {
        {"empty first sweep", {}, false, "a live sweep cannot be empty"},
        {"first sweep is never compared", {{1, 2}}, false, std::nullopt},
        {"frequency NaN", {{240, -1}, {nan, -1}}, false, "live sweep contains a non-finite value at point 1"},
        {"level infinite", {{240, -inf}}, true, "live sweep contains a non-finite value at point 0"},
        {"more points",
         {{240, 1}, {240.5, 1}, {241, 1}, {241.5, 1}},
         true,
         "live sweep has 4 points; expected 3"},
        {"frequency moved",
         {{240, 1}, {240.5, 1}, {241.000001, 1}},
         true,
         "live sweep frequency changed at point 2: expected 241 MHz, got 241.000001 MHz"},
        {"same grid", {{240, 0}, {240.5, 0}, {241, 0}}, true, std::nullopt},
        {"level NaN",
         {{240, 1}, {240.5, nan}, {241, 1}},
         true,
         "live sweep contains a non-finite value at point 1"},
        {"extreme finite levels",
         {{240, std::numeric_limits<double>::max()},
          {240.5, std::numeric_limits<double>::lowest()},
          {241, std::numeric_limits<double>::denorm_min()}},
         true,
         std::nullopt},
    };
    // with_history picks the stored three-point sweep or an empty history.
    for (const auto& c : cases) {
        EXPECT_EQ(check_live_sweep(c.sweep, c.with_history ? stored : SweepHistory{}), c.message) << c.name;
    }
    // A zero of either sign is the same frequency, on either side.
    SweepHistory at_zero;
    // Both zeros are stored, so each sign is tested on both sides.
    at_zero.push_back({{0.0, -50}, {-0.0, -51}});
    // Frequencies compare by value, so -0.0 matches 0.0 in either order.
    EXPECT_EQ(check_live_sweep({{-0.0, -1}, {0.0, -1}}, at_zero), std::nullopt);
    // The expected value prints with its sign, as "-0".
    EXPECT_EQ(check_live_sweep({{-0.0, -1}, {1.0, -1}}, at_zero),
              "live sweep frequency changed at point 1: expected -0 MHz, got 1 MHz");
}

namespace {

// A sweep of `points` points on one fixed grid from 240 MHz.
Sweep grid(std::size_t points) {
    // Points 1.24 MHz apart; 451 points end at 240 + 450 × 1.24 = 798 MHz. Levels repeat every 7
    // points, from -70 to -76.
    Sweep s;
    for (std::size_t i = 0; i < points; ++i) s.push_back({240.0 + double(i) * 1.24, -70.0 - double(i % 7)});
    return s;
}

}  // namespace

// The phase turns Failed only once the capture has ended and saved what it
// showed; until then the rejection waits as the error.
TEST(LiveSweepTake, RejectionStopsTheCaptureAtOnce) {
    const struct {
        std::string name;
        bool after_first;  // a 451-point sweep was taken before
        Sweep sweep;
        std::optional<std::string> rejection;
    } cases[] = {
        {"first sweep is folded in", false, grid(451), std::nullopt},
        {"matching sweep is folded in", true, grid(451), std::nullopt},
        {"452 points after 451", true, grid(452), "live sweep has 452 points; expected 451"},
        {"empty first sweep", false, {}, "a live sweep cannot be empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto shared = make_live_shared();
        // The reset comes before any take, as it does in the worker.
        reset_live_shared(shared);
        if (c.after_first) {
            // A first 451-point sweep, so the 452-point case is compared against it.
            ASSERT_EQ(take_live_sweep(shared, grid(451)), std::nullopt);
        }
        // Taken under the lock so the checks after the take compare against a consistent snapshot.
        const auto [sweeps_before, generation_before] =
            shared->with_lock([](LiveShared& r) { return std::pair(r.sweep_count, r.generation); });

        // The rejection text is both returned and stored as the record's error.
        EXPECT_EQ(take_live_sweep(shared, c.sweep), c.rejection);
        shared->with_lock([&](LiveShared& r) {
            // A rejected sweep leaves count, generation and history as they were and asks for a
            // stop; the phase stays Running.
            if (c.rejection) {
                EXPECT_EQ(r.phase, ScanPhase::Running);
                EXPECT_EQ(r.error, c.rejection);
                EXPECT_TRUE(r.stop_requested);
                EXPECT_EQ(r.status, "Stopping after the current sweep");
                EXPECT_EQ(r.sweep_count, sweeps_before);
                EXPECT_EQ(r.generation, generation_before);
                EXPECT_EQ(r.history.size(), sweeps_before);
            } else {
                EXPECT_EQ(r.phase, ScanPhase::Running);
                EXPECT_FALSE(r.error.has_value() || r.stop_requested);
                EXPECT_EQ(r.sweep_count, sweeps_before + 1);
                EXPECT_EQ(r.generation, generation_before + 1);
                EXPECT_EQ(newest_entry(r.history), c.sweep);
                EXPECT_EQ(r.status, "Live capture \u2014 " + std::to_string(sweeps_before + 1) + " sweeps");
            }
        });
    }
}
