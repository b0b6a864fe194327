// The parameter menu's confirmation, the worker starts, and the Live
// screen's own keys (stop, save, trace), with recorded worker starts.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/loop/keys_dispatch.hpp"
#include "config/serialize.hpp"
#include "event_loop_fixture.hpp"
#include "workers/traces.hpp"

namespace vorlix::app {
namespace {

using test::make_state;
using test::RecordingLauncher;
using tui::KeyCode;
using tui::KeyEvent;

// Rebuilds the editor through NumberInput::make with its own step, min and max, so only the value
// changes and the limits stay as the menu built them.
void set_value(NumberInput& editor, std::uint64_t value) {
    editor = NumberInput::make(value, editor.step(), editor.min(), editor.max());
}

// Reads the file as raw bytes so it can be compared exactly with the serialized text; a file that
// does not exist reads as an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets its own scratch directory, a default configuration and a recorder, so recorded
// starts never carry over from another test.
class ConfirmTest : public ::testing::Test {
protected:
    std::filesystem::path config_file() const { return dir.path() / "config.toml"; }
    // The state as the entry builds it, writing back to the scratch config file, and already on
    // the parameter menu.
    UiState parameters_state() {
        UiState s = make_state(config, config_file().string());
        s.screen = Screen::Parameters;
        return s;
    }
    // One launcher serves every key in the list; it only records each start in `recorder.started`,
    // so nothing is launched.
    void press(UiState& s, std::vector<KeyEvent> keys) {
        const WorkerLauncher launch = recorder.launcher();
        for (const KeyEvent& k : keys) handle_key(s, k, launch);
    }

    test::ScratchDir dir;
    config::Config config;
    RecordingLauncher recorder;
};

TEST_F(ConfirmTest, EnterWritesTheMenuValuesBackAndStartsOneWorker) {
    // The same confirmation is checked for a single scan and for a live capture.
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "single scan");
        // The file and the records are cleared on each pass, so what is read back below can only
        // come from this Enter.
        std::filesystem::remove(config_file());
        recorder.started.clear();
        UiState s = parameters_state();
        s.live_mode = live;
        s.column = 3;  // Enter confirms from any column
        set_value(s.start, 100);
        set_value(s.stop, 350);
        set_value(s.points, 501);
        set_value(s.repeat, 3);
        // With the default port list, index 1 is "/dev/ttyUSB0"; baud index 0 is the rate expected
        // below as 19200.
        s.baud_list.selected = 0;
        s.port_list.selected = 1;
        // A copy taken before Enter, to show that confirming builds its own configuration and
        // leaves the loaded one as it was.
        const config::Config loaded = s.config;

        press(s, {KeyEvent::key(KeyCode::Enter)});

        // Menu values are in MHz; the request carries Hz, so start 100 becomes 100'000'000 and
        // stop 350 becomes 350'000'000.
        config::Config expected = config.clone();
        expected.port = "/dev/ttyUSB0";
        expected.baudrate = 19200;
        expected.start_frequency = 100;
        expected.stop_frequency = 350;
        expected.points = 501;
        expected.repeat = 3;
        ASSERT_EQ(recorder.started.size(), 1u);
        EXPECT_EQ(recorder.started[0].live, live);
        EXPECT_EQ(recorder.started[0].config, expected);
        EXPECT_EQ(recorder.started[0].request, (instrument::ScanRequest{100'000'000, 350'000'000, 501, 3}));
        // The written-back file must be exactly the serialization of the configuration the worker
        // was started with.
        EXPECT_EQ(read_file(config_file()), config::serialize_config(expected).value());
        EXPECT_EQ(s.config, loaded) << "the loaded configuration must stay as it was";
        // A live start goes to the Live screen and keeps no last_scan; only a single scan stores
        // one, for a later repeat.
        if (live) {
            EXPECT_EQ(s.screen, Screen::Live);
            EXPECT_FALSE(s.last_scan.has_value());
            EXPECT_EQ(s.live->with_lock([](workers::LiveShared& r) { return r.status; }),
                      "Opening live connection");
            EXPECT_EQ(workers::live_phase(s.live), workers::ScanPhase::Running);
        } else {
            // A single scan stores its request and configuration as last_scan, and gets a progress
            // gauge, before the worker reports anything.
            EXPECT_EQ(s.screen, Screen::Acquiring);
            ASSERT_TRUE(s.last_scan.has_value());
            EXPECT_EQ(s.last_scan->first, recorder.started[0].request);
            EXPECT_EQ(s.last_scan->second, expected);
            EXPECT_EQ(workers::acquisition_status_text(s.acquisition), "Opening connection");
            EXPECT_EQ(workers::acquisition_phase(s.acquisition), workers::ScanPhase::Running);
            EXPECT_TRUE(s.progress_gauge.has_value());
        }
    }
}

// Each case breaks one check. `prefix` is for the I/O error, whose text continues with a message
// from the system.
struct FailureCase {
    const char* name;
    void (*arrange)(UiState&);
    std::string error;  // whole text, or the start of it when `prefix`
    bool prefix;
};

// A failed check starts no worker, writes no file and ends on Finished with a Failed phase and the
// case's error text, without quitting.
TEST_F(ConfirmTest, AFailedCheckStartsNothingAndEndsOnFinished) {
    const std::vector<FailureCase> cases = {
        {"no port", [](UiState& s) { s.port_list.selected.reset(); },
         "no serial port is selected; connect the instrument and restart", false},
        {"no baud rate", [](UiState& s) { s.baud_list.selected = 99; }, "selected menu item is unavailable",
         false},
        {"start above stop",
         [](UiState& s) {
             set_value(s.start, 900);
             set_value(s.stop, 800);
         },
         "invalid configuration: frequencies must be ordered in 0\u20135400 MHz, with stop at least 10 MHz",
         false},
        {"loaded configuration that fails a rule", [](UiState& s) { s.config.ui.chart_min_dbm = 5.0; },
         "invalid configuration: UI chart bounds must be finite and increasing", false},
        {"write-back into a missing directory",
         [](UiState& s) { s.config_path = "/nonexistent-vorlix-dir/config.toml"; },
         "configuration I/O: ", true},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(config_file());
        UiState s = parameters_state();
        c.arrange(s);
        press(s, {KeyEvent::key(KeyCode::Enter)});
        // The recorder is never cleared in this loop, so a start in any case would also make every
        // later case fail here.
        EXPECT_TRUE(recorder.started.empty());
        EXPECT_EQ(s.screen, Screen::Finished);
        EXPECT_FALSE(s.quit);
        // In the I/O case the configured path points elsewhere, so this only shows that the
        // scratch file was not written.
        EXPECT_FALSE(std::filesystem::exists(config_file()));
        EXPECT_EQ(workers::acquisition_phase(s.acquisition), workers::ScanPhase::Failed);
        const std::string error = workers::acquisition_error_text(s.acquisition).value_or("<none>");
        if (c.prefix) {
            // If the error is shorter than the expected prefix, substr returns all of it and the
            // comparison fails.
            EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

// Column 1 is stop. A typed 0 is rejected on Enter: no start, still on Parameters, the value stays
// at its default 800 and the typed "0" stays in the editor.
TEST_F(ConfirmTest, EnterOnAnInvalidTypedStopNeitherConfirmsNorChangesTheValue) {
    UiState s = parameters_state();
    s.column = 1;
    press(s, {KeyEvent::character(U'0'), KeyEvent::key(KeyCode::Enter)});
    EXPECT_TRUE(recorder.started.empty());
    EXPECT_EQ(s.screen, Screen::Parameters);
    EXPECT_EQ(s.stop.value(), 800u);
    EXPECT_TRUE(s.stop.invalid());
    EXPECT_EQ(s.stop.edit(), "0");
}

// With the "threadsafe" death test style the child re-runs the test binary, so the cleanup hook
// set inside the statement only exists in that child.
TEST_F(ConfirmTest, AWorkerThreadThatCannotStartStopsTheProgramAfterTheCleanup) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A launcher whose two start functions both fail with EAGAIN, as a failed thread creation
    // would.
    const WorkerLauncher refused{[](config::Config, workers::AcquisitionHandle,
                                    instrument::ScanRequest) -> std::expected<void, base::IoError> {
                                     return std::unexpected(base::IoError::from_errno(EAGAIN));
                                 },
                                 [](config::Config, workers::LiveHandle,
                                    instrument::ScanRequest) -> std::expected<void, base::IoError> {
                                     return std::unexpected(base::IoError::from_errno(EAGAIN));
                                 }};
    for (bool live : {false, true}) {
        UiState s = parameters_state();
        s.live_mode = live;
        // The cleanup output must come before the spawn failure message in the child's stderr,
        // which shows the terminal is restored first.
        EXPECT_DEATH(
            {
                set_spawn_failure_cleanup([] { std::fputs("terminal restored\n", stderr); });
                handle_key(s, KeyEvent::key(KeyCode::Enter), refused);
            },
            "terminal restored\nfailed to spawn thread");
    }
}

// A live record holding sweeps as the worker would have folded them in.
void feed_sweeps(UiState& s, const std::vector<workers::Sweep>& sweeps) {
    // All the sweeps are folded in under a single lock.
    s.live->with_lock([&](workers::LiveShared& r) {
        for (const workers::Sweep& sweep : sweeps) workers::apply_sweep(r, sweep);
    });
}

// Starts a live capture through the normal path with a 3-point request and the recording launcher,
// so the live record is set up but no worker runs.
class LiveKeysTest : public ConfirmTest {
protected:
    UiState live_state() {
        UiState s = make_state(config, config_file().string());
        s.live_mode = true;
        start_live_capture(s, instrument::ScanRequest{1'000'000, 3'000'000, 3, 1}, config.clone(),
                           recorder.launcher());
        return s;
    }
};

// Both sweeps share one grid, so they can be averaged point by point.
const workers::Sweep SWEEP_A = {{1, -10}, {2, -20}, {3, -30}};
const workers::Sweep SWEEP_B = {{1, -30}, {2, -40}, {3, -50}};

// An "s" before any sweep only arms a save on the first sweep. Later presses store the trace
// visible at that moment, and each one replaces the last.
TEST_F(LiveKeysTest, SaveTakesTheTraceVisibleWhenPressed) {
    UiState s = live_state();
    press(s, {KeyEvent::character(U's')});
    s.live->with_lock([](workers::LiveShared& r) {
        EXPECT_TRUE(r.save_on_first_sweep);
        EXPECT_FALSE(r.pending_save.has_value());
        EXPECT_EQ(r.status, SAVE_WAITING);
    });

    feed_sweeps(s, {SWEEP_A});
    press(s, {KeyEvent::character(U's')});
    feed_sweeps(s, {SWEEP_B});
    press(s, {KeyEvent::character(U's')});
    // Only the second request is pending: the average of both sweeps.
    const workers::Sweep expected = {{1, -20}, {2, -30}, {3, -40}};
    s.live->with_lock([&](workers::LiveShared& r) {
        ASSERT_TRUE(r.pending_save.has_value());
        EXPECT_EQ(*r.pending_save, expected);
        EXPECT_EQ(r.status, SAVE_REQUESTED);
    });
}

// Keys 1 to 6 select a mode. The generation advances only when the selection changes, so pressing
// 3 twice bumps it once. Keys 7 and 0 are out of range and change nothing.
TEST_F(LiveKeysTest, TraceKeysBumpTheGenerationOnlyOnAChange) {
    struct Case {
        char32_t key;
        workers::TraceMode mode;
        std::uint64_t bump;
    };
    const std::vector<Case> cases = {
        {U'3', workers::TraceMode::MaxHold, 1},  {U'3', workers::TraceMode::MaxHold, 0},
        {U'6', workers::TraceMode::MinDecay, 1}, {U'1', workers::TraceMode::Average4, 1},
        {U'7', workers::TraceMode::Average4, 0}, {U'0', workers::TraceMode::Average4, 0},
    };
    UiState s = live_state();
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.key));
        // Read anew for each case, so every bump is measured against the state left by the
        // previous key.
        const auto before = s.live->with_lock([](workers::LiveShared& r) { return r.generation; });
        press(s, {KeyEvent::character(c.key)});
        s.live->with_lock([&](workers::LiveShared& r) {
            EXPECT_EQ(r.trace_mode, c.mode);
            EXPECT_EQ(r.generation, before + c.bump);
        });
    }
}

// The first leaving key asks for a stop after the sweep in progress; a
// second one abandons that sweep (the worker is woken from its link); the
// program ends only once the worker has reported the end.
TEST_F(LiveKeysTest, ALeavingKeyRequestsAStopAndASecondAbandonsTheSweep) {
    for (KeyEvent leave :
         {KeyEvent::key(KeyCode::Enter), KeyEvent::key(KeyCode::Esc), KeyEvent::character(U'q')}) {
        SCOPED_TRACE(tui::describe(leave));
        UiState s = live_state();
        // The interrupt is taken before any key, so its later state shows whether the second press
        // fired it.
        const auto interrupt = s.live->with_lock([](workers::LiveShared& r) { return r.interrupt; });
        ASSERT_TRUE(interrupt);
        // The first press sets stop_requested both in the UI state and in the record, but leaves
        // the interrupt alone.
        press(s, {leave});
        EXPECT_TRUE(s.stop_requested);
        EXPECT_FALSE(s.quit);
        EXPECT_FALSE(interrupt->triggered());
        s.live->with_lock([](workers::LiveShared& r) {
            EXPECT_TRUE(r.stop_requested);
            EXPECT_EQ(r.status, "Stopping after the current sweep");
        });
        // The second press fires the interrupt but still neither quits nor leaves Live; only the
        // worker's end does that.
        press(s, {leave});
        EXPECT_FALSE(s.quit);
        EXPECT_EQ(s.screen, Screen::Live);
        EXPECT_TRUE(interrupt->triggered());
        s.live->with_lock(
            [](workers::LiveShared& r) { EXPECT_EQ(r.status, "Abandoning the sweep in progress"); });
    }
}

// With the data spanning 100 to 102, "+" narrows the view to 100.5 to 101.5 and Right then moves
// it by 0.25, a quarter of the 1.0 width, to 100.75 to 101.75.
TEST_F(LiveKeysTest, OtherKeysGoToThePlot) {
    UiState s = live_state();
    s.plot.emplace("live", std::vector<Sample>{{100, -50}, {100.5, -40}, {101, -40}, {102, -60}});
    press(s, {KeyEvent::character(U'+'), KeyEvent::character(U'm'), KeyEvent::key(KeyCode::Right)});
    EXPECT_TRUE(s.show_peak);
    EXPECT_DOUBLE_EQ(s.plot->viewport.view_min, 100.75);
    EXPECT_DOUBLE_EQ(s.plot->viewport.view_max, 101.75);
}

}  // namespace
}  // namespace vorlix::app
