// Key handling per screen, driven by key events as the terminal layer
// delivers them; no worker is started (the launcher records the starts).

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/loop/keys_dispatch.hpp"
#include "event_loop_fixture.hpp"
#include "tui/keys.hpp"

namespace vorlix::app {
namespace {

using test::make_state;
using test::RecordingLauncher;
using tui::KeyCode;
using tui::KeyEvent;
using tui::KeyKind;

// The cast through unsigned char keeps a byte above 127 from becoming a negative code point.
KeyEvent ch(char c) { return KeyEvent::character(static_cast<unsigned char>(c)); }
KeyEvent key(KeyCode code) { return KeyEvent::key(code); }
// Takes the event by value, so the caller's copy keeps its kind.
KeyEvent with_kind(KeyEvent k, KeyKind kind) {
    k.kind = kind;
    return k;
}

class KeysTest : public ::testing::Test {
protected:
    // The default port list from make_state, writing to the scratch config file.
    UiState state() { return make_state(config, (dir.path() / "config.toml").string()); }
    void press(UiState& s, const std::vector<KeyEvent>& keys) {
        const WorkerLauncher launch = recorder.launcher();
        for (const KeyEvent& k : keys) handle_key(s, k, launch);
    }

    test::ScratchDir dir;
    config::Config config;
    RecordingLauncher recorder;
};

// The expected port and baud indexes, the active column (0 ports, 1 rates), the screen, and
// whether the program quits.
struct PortCase {
    const char* name;
    std::vector<KeyEvent> keys;
    std::size_t port;
    std::size_t baud;
    std::uint8_t column;
    Screen screen;
    bool quit;
};

// Right then Down moves the rate from index 3 to 4, and Up moves it to 2. Enter from either column
// opens Parameters at column 0. Only lowercase q quits, and Release and Repeat events are ignored,
// a repeated Down included.
TEST_F(KeysTest, PortSelectionKeys) {
    // Ports /dev/ttyACM0 (preferred, selected) and /dev/ttyUSB0; 115200 is
    // the fourth configured rate.
    const std::vector<PortCase> cases = {
        {"down", {key(KeyCode::Down)}, 1, 3, 0, Screen::PortSelection, false},
        {"j stops at the end", {ch('j'), ch('j'), ch('j')}, 1, 3, 0, Screen::PortSelection, false},
        {"up k", {key(KeyCode::Down), ch('k')}, 0, 3, 0, Screen::PortSelection, false},
        {"right then down moves the rates",
         {key(KeyCode::Right), key(KeyCode::Down)},
         0,
         4,
         1,
         Screen::PortSelection,
         false},
        {"l then up", {ch('l'), key(KeyCode::Up)}, 0, 2, 1, Screen::PortSelection, false},
        {"back left", {ch('l'), ch('h'), ch('j')}, 1, 3, 0, Screen::PortSelection, false},
        {"enter", {key(KeyCode::Right), key(KeyCode::Enter)}, 0, 3, 0, Screen::Parameters, false},
        {"esc", {key(KeyCode::Esc)}, 0, 3, 0, Screen::PortSelection, true},
        {"q", {ch('q')}, 0, 3, 0, Screen::PortSelection, true},
        {"Q is not q", {ch('Q')}, 0, 3, 0, Screen::PortSelection, false},
        {"release and repeat do nothing",
         {with_kind(ch('q'), KeyKind::Release), with_kind(key(KeyCode::Down), KeyKind::Repeat),
          with_kind(key(KeyCode::Enter), KeyKind::Release)},
         0,
         3,
         0,
         Screen::PortSelection,
         false},
    };
    // Each case starts from a fresh state, with the selections made by the entry.
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.name);
        UiState s = state();
        press(s, c.keys);
        EXPECT_EQ(s.port_list.selected, c.port);
        EXPECT_EQ(s.baud_list.selected, c.baud);
        EXPECT_EQ(s.column, c.column);
        EXPECT_EQ(s.screen, c.screen);
        EXPECT_EQ(s.quit, c.quit);
    }
}

// Ctrl+Q goes through the terminal layer's own translation rather than a built event, so the test
// covers what a real keyboard delivers.
TEST_F(KeysTest, CtrlQActsAsQOnEveryScreen) {
    // The terminal layer reports Ctrl+Q as the control character 0x11.
    const auto event = tui::translate_read(0x11);
    ASSERT_TRUE(event.has_value());
    const KeyEvent ctrl_q = std::get<KeyEvent>(*event);
    for (Screen screen : {Screen::PortSelection, Screen::Parameters, Screen::Plot, Screen::Acquiring,
                          Screen::Live, Screen::Finished}) {
        SCOPED_TRACE(static_cast<int>(screen));
        UiState s = state();
        s.screen = screen;
        // The Plot screen needs a plot for its keys to act on.
        if (screen == Screen::Plot) s.plot.emplace("t", std::vector<Sample>{{1, -5}, {2, -6}});
        press(s, {ctrl_q});
        // On Live "q" only asks the capture to stop; the worker's end quits.
        const bool live = screen == Screen::Live;
        // Live is the one screen where Ctrl+Q asks the capture to stop, in both the UI state and
        // the record, instead of quitting.
        EXPECT_EQ(s.quit, !live);
        EXPECT_EQ(s.stop_requested, live);
        EXPECT_EQ(s.live->with_lock([](workers::LiveShared& r) { return r.stop_requested; }), live);
    }
}

// Ports and baud rate for the state, whether to drop the port list widget, the keys to press, and
// the error that must follow.
struct MenuFailureCase {
    const char* name;
    std::vector<std::string> ports;
    std::uint32_t baudrate;
    bool drop_widgets;
    std::vector<KeyEvent> keys;
    std::string error;
};

// A baud rate missing from the list leaves no rate selected. A dropped port list widget fails on
// the first key that needs it. Each failure ends on Finished with a Failed phase instead of
// quitting.
TEST_F(KeysTest, MenuFailuresEndOnFinishedWithTheirText) {
    const std::vector<MenuFailureCase> cases = {
        {"no ports",
         {},
         115200,
         false,
         {key(KeyCode::Enter)},
         "no serial port is selected; connect the instrument and restart"},
        {"no baud rate selected",
         {"/dev/ttyACM0"},
         1234,
         false,
         {key(KeyCode::Enter)},
         "selected menu item is unavailable"},
        {"lost list widget",
         {"/dev/ttyACM0"},
         115200,
         true,
         {key(KeyCode::Right)},
         "widget Port List is not initialized (src/ui/view:495)"},
    };
    for (const MenuFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's configuration is changed in place, so every case must set its own rate.
        config.baudrate = c.baudrate;
        UiState s = make_state(config, (dir.path() / "config.toml").string(), c.ports);
        if (c.drop_widgets) s.port_list_widget.reset();
        press(s, c.keys);
        EXPECT_EQ(s.screen, Screen::Finished);
        EXPECT_FALSE(s.quit);
        EXPECT_EQ(workers::acquisition_error_text(s.acquisition), c.error);
        EXPECT_EQ(workers::acquisition_phase(s.acquisition), workers::ScanPhase::Failed);
    }
}

// The expected editor values, the typed text of the final column's editor (none when not typing),
// its invalid flag, that column, and whether the program quits.
struct ParamCase {
    const char* name;
    std::uint8_t column;
    std::vector<KeyEvent> keys;
    std::uint64_t start, stop, points, repeat;
    std::optional<std::string> edit;  // of the editor of the final column
    bool invalid;
    std::uint8_t final_column;
    bool quit;
};

// Start and stop step by 10 and points by 100, so Down on points gives 10001 - 100 = 9901 and k k
// j on start gives 240 + 10 + 10 - 10 = 250. The column stays between 0 and 3. Repeat takes no
// typed digits, and while typing, q and the arrows are ignored and Esc only cancels the typing.
TEST_F(KeysTest, ParameterKeys) {
    // Defaults: start 240, stop 800 (step 10), points 10001 (step 100), repeat 1.
    const std::vector<ParamCase> cases = {
        {"up steps start", 0, {key(KeyCode::Up)}, 250, 800, 10001, 1, {}, false, 0, false},
        {"k j", 0, {ch('k'), ch('k'), ch('j')}, 250, 800, 10001, 1, {}, false, 0, false},
        {"down on points", 2, {key(KeyCode::Down)}, 240, 800, 9901, 1, {}, false, 2, false},
        {"up on repeat", 3, {ch('k')}, 240, 800, 10001, 2, {}, false, 3, false},
        {"a digit on repeat does nothing", 3, {ch('5')}, 240, 800, 10001, 1, {}, false, 3, false},
        {"a digit starts typing", 2, {ch('5')}, 240, 800, 10001, 1, "5", false, 2, false},
        {"backspace",
         0,
         {ch('1'), ch('2'), key(KeyCode::Backspace)},
         240,
         800,
         10001,
         1,
         "1",
         false,
         0,
         false},
        {"q while typing is ignored", 0, {ch('1'), ch('q')}, 240, 800, 10001, 1, "1", false, 0, false},
        {"arrows while typing are ignored",
         0,
         {ch('1'), key(KeyCode::Right), key(KeyCode::Up)},
         240,
         800,
         10001,
         1,
         "1",
         false,
         0,
         false},
        {"esc cancels typing, not the menu",
         0,
         {ch('1'), key(KeyCode::Esc)},
         240,
         800,
         10001,
         1,
         {},
         false,
         0,
         false},
        {"enter applies",
         0,
         {ch('1'), ch('2'), ch('0'), key(KeyCode::Enter)},
         120,
         800,
         10001,
         1,
         {},
         false,
         0,
         false},
        {"zero on stop is invalid and keeps typing",
         1,
         {ch('0'), key(KeyCode::Enter)},
         240,
         800,
         10001,
         1,
         "0",
         true,
         1,
         false},
        {"right stops at repeat",
         0,
         {key(KeyCode::Right), ch('l'), ch('l'), ch('l'), ch('l')},
         240,
         800,
         10001,
         1,
         {},
         false,
         3,
         false},
        {"left stops at start",
         2,
         {ch('h'), key(KeyCode::Left), ch('h')},
         240,
         800,
         10001,
         1,
         {},
         false,
         0,
         false},
        {"esc quits", 1, {key(KeyCode::Esc)}, 240, 800, 10001, 1, {}, false, 1, true},
        {"q quits", 3, {ch('q')}, 240, 800, 10001, 1, {}, false, 3, true},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.name);
        UiState s = state();
        s.screen = Screen::Parameters;
        s.column = c.column;
        press(s, c.keys);
        EXPECT_EQ(s.start.value(), c.start);
        EXPECT_EQ(s.stop.value(), c.stop);
        EXPECT_EQ(s.points.value(), c.points);
        EXPECT_EQ(s.repeat.value(), c.repeat);
        EXPECT_EQ(s.column, c.final_column);
        // Every column from 0 to 3 has an editor, so the typing state below can always be read.
        ASSERT_NE(s.current_editor(), nullptr);
        EXPECT_EQ(s.current_editor()->edit(), c.edit);
        EXPECT_EQ(s.current_editor()->invalid(), c.invalid);
        EXPECT_EQ(s.quit, c.quit);
        EXPECT_EQ(s.screen, Screen::Parameters);
        // No key on the parameter menu in these cases may confirm it.
        EXPECT_TRUE(recorder.started.empty());
    }
}

// Four points spanning 100 to 102, the full view before any zoom.
std::vector<Sample> four_samples() { return {{100, -50}, {100.5, -40}, {101, -40}, {102, -60}}; }

// Whether the plot came from an instrument run or the viewer, whether a scan is stored to repeat,
// the zoom-in binding, and what must follow: screen, quit, marker, plot kept with its view, and
// starts.
struct PlotCase {
    const char* name;
    bool instrument_run;
    bool has_last_scan;
    std::vector<std::string> zoom_in;  // the binding list for zoom in
    std::vector<KeyEvent> keys;
    Screen screen;
    bool quit;
    bool show_peak;
    bool plot_kept;
    double view_min, view_max;  // when the plot is kept
    std::size_t workers_started;
};

// Zoom halves the 2-wide view about its centre 101, giving 100.5 to 101.5. Outside an instrument
// run, r and n do nothing and a binding on n zooms. In a run, fixed n wins over a binding, and a
// binding on m wins over the marker key.
TEST_F(KeysTest, PlotKeys) {
    const std::vector<std::string> plus = {"+", "="};
    const std::vector<PlotCase> cases = {
        {"viewer r and n are plot keys",
         false,
         false,
         plus,
         {ch('r'), ch('n')},
         Screen::Plot,
         false,
         false,
         true,
         100,
         102,
         0},
        {"n edits a new scan", true, true, plus, {ch('n')}, Screen::Parameters, false, false, false, 0, 0, 0},
        {"r without a stored scan",
         true,
         false,
         plus,
         {ch('r')},
         Screen::Plot,
         false,
         false,
         true,
         100,
         102,
         0},
        {"r repeats the stored scan",
         true,
         true,
         plus,
         {ch('r')},
         Screen::Acquiring,
         false,
         false,
         false,
         0,
         0,
         1},
        {"zoom", false, false, plus, {ch('+')}, Screen::Plot, false, false, true, 100.5, 101.5, 0},
        {"m toggles the marker", true, false, plus, {ch('m')}, Screen::Plot, false, true, true, 100, 102, 0},
        {"m twice", true, false, plus, {ch('m'), ch('m')}, Screen::Plot, false, false, true, 100, 102, 0},
        {"a binding on m takes it",
         false,
         false,
         {"m"},
         {ch('m')},
         Screen::Plot,
         false,
         false,
         true,
         100.5,
         101.5,
         0},
        {"fixed n before a binding on n",
         true,
         true,
         {"n"},
         {ch('n')},
         Screen::Parameters,
         false,
         false,
         false,
         0,
         0,
         0},
        {"a binding on n in the viewer",
         false,
         false,
         {"n"},
         {ch('n')},
         Screen::Plot,
         false,
         false,
         true,
         100.5,
         101.5,
         0},
        {"enter quits",
         false,
         false,
         plus,
         {key(KeyCode::Enter)},
         Screen::Plot,
         true,
         false,
         true,
         100,
         102,
         0},
        {"esc quits", true, true, plus, {key(KeyCode::Esc)}, Screen::Plot, true, false, true, 100, 102, 0},
    };
    for (const PlotCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Set on the fixture's configuration before the state is built, so the state's
        // configuration carries the binding; every case sets its own.
        config.ui.bindings.zoom_in = c.zoom_in;
        UiState s = state();
        s.screen = Screen::Plot;
        s.column = 2;
        s.instrument_run = c.instrument_run;
        s.plot.emplace("scan.csv", four_samples());
        // A stored scan whose config also has 11 points, so a repeat can be checked against the
        // exact request and configuration.
        const instrument::ScanRequest stored{100'000'000, 200'000'000, 11, 2};
        config::Config stored_config = config.clone();
        stored_config.points = 11;
        if (c.has_last_scan) s.last_scan.emplace(stored, stored_config);
        press(s, c.keys);
        EXPECT_EQ(s.screen, c.screen);
        EXPECT_EQ(s.quit, c.quit);
        EXPECT_EQ(s.show_peak, c.show_peak);
        // Going to Parameters or Acquiring drops the plot; staying on Plot keeps it with the
        // expected view.
        ASSERT_EQ(s.plot.has_value(), c.plot_kept);
        if (c.plot_kept) {
            EXPECT_DOUBLE_EQ(s.plot->viewport.view_min, c.view_min);
            EXPECT_DOUBLE_EQ(s.plot->viewport.view_max, c.view_max);
        }
        // A new scan starts editing at column 0, though the test left column 2 selected.
        if (c.screen == Screen::Parameters) {
            EXPECT_EQ(s.column, 0);
        }
        ASSERT_EQ(recorder.started.size(), c.workers_started);
        if (c.workers_started == 1) {
            EXPECT_FALSE(recorder.started[0].live);
            EXPECT_EQ(recorder.started[0].request, stored);
            EXPECT_EQ(recorder.started[0].config, stored_config);
            EXPECT_EQ(workers::acquisition_status_text(s.acquisition), "Opening connection");
            EXPECT_TRUE(s.progress_gauge.has_value());
        }
        // Cleared here so the next case counts its own starts from zero.
        recorder.started.clear();
    }
}

// A screen, one key, and whether that key quits.
struct QuitCase {
    Screen screen;
    KeyEvent key;
    bool quit;
};

// Acquiring quits only on Esc or q, and Finished only on Enter, Esc or q; other keys leave both
// untouched.
TEST_F(KeysTest, AcquiringAndFinishedLeaveOnlyByTheirKeys) {
    const std::vector<QuitCase> cases = {
        {Screen::Acquiring, key(KeyCode::Esc), true},
        {Screen::Acquiring, ch('q'), true},
        {Screen::Acquiring, key(KeyCode::Enter), false},
        {Screen::Acquiring, key(KeyCode::Down), false},
        {Screen::Acquiring, ch('l'), false},
        {Screen::Finished, key(KeyCode::Enter), true},
        {Screen::Finished, key(KeyCode::Esc), true},
        {Screen::Finished, ch('q'), true},
        {Screen::Finished, ch('r'), false},
        {Screen::Finished, key(KeyCode::Left), false},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(tui::describe(c.key));
        UiState s = state();
        // Resetting the record gives it an interrupt, which is taken before the key so its state
        // can be checked afterwards.
        workers::reset_acquisition_shared(s.acquisition);
        const auto interrupt =
            s.acquisition->with_lock([](workers::AcquisitionShared& r) { return r.interrupt; });
        s.screen = c.screen;
        press(s, {c.key});
        EXPECT_EQ(s.quit, c.quit);
        // Quitting sets the flag without changing the screen.
        EXPECT_EQ(s.screen, c.screen);
        // Leaving a running scan wakes its worker to tell the instrument to stop.
        EXPECT_EQ(interrupt->triggered(), c.quit && c.screen == Screen::Acquiring);
    }
}

}  // namespace
}  // namespace vorlix::app
