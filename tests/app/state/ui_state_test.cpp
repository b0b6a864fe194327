/*
 * Checks how UiState is built from a port list, a configuration and a configuration path, and how
 * the free functions act on it. move_selection and move_column move within lists, editors and
 * columns according to the screen. build_menu_widgets fills the two list widgets and the about
 * line. selected_port, selected_baudrate and position_of read the choices back. Each test starts
 * from a fresh UiState built on base_config, and on the port screen move_column needs
 * build_menu_widgets to have run first, since it reports a missing widget as an error.
 */
#include "app/state/ui_state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/build_info.hpp"
#include "app/services/ports.hpp"
#include "app/state/menu_lists.hpp"

namespace vorlix::app {
namespace {

using Names = std::vector<std::string>;

// Wraps each name in a PortEntry in the given order, so the indexes in the expectations are
// positions in Names.
PortList ports_named(const Names& names) {
    PortList list;
    for (const auto& n : names) list.push_back(PortEntry{n});
    return list;
}

// Configures COM9 and prefers COM7 over COM3; the selection cases are built around these three
// names, and tests needing other values overwrite fields of the returned copy.
config::Config base_config() {
    config::Config c;
    c.port = "COM9";
    c.serial.preferred_ports = {"COM7", "COM3"};
    return c;
}

// The expected index follows a fixed order: the configured port first, then each preferred port in
// preference order, then index 0, and no selection for an empty list. In the second case COM3 sits
// at index 1, but COM7, preferred first, wins at index 2. Matching is byte for byte, so com9 does
// not count as COM9.
TEST(UiStateNew, InitialPortSelection) {
    struct Case {
        const char* name;
        Names ports;
        std::string configured;
        std::optional<std::size_t> expected;
    } cases[] = {
        {"configured port wins", {"COM1", "COM3", "COM9", "COM7"}, "COM9", 2},
        {"preference order, not list order", {"COM1", "COM3", "COM7"}, "COM9", 2},
        {"later preference when earlier is absent", {"COM1", "COM3"}, "COM9", 1},
        {"first port otherwise", {"COM1", "COM2"}, "COM9", 0},
        {"exact bytes only", {"com9", "COM1"}, "COM9", 0},
        {"empty list", {}, "COM9", std::nullopt},
    };
    for (const auto& c : cases) {
        config::Config cfg = base_config();
        cfg.port = c.configured;
        UiState s(ports_named(c.ports), cfg, "config.toml");
        EXPECT_EQ(s.port_list.selected, c.expected) << c.name;
        // port_names must keep every name in list order, the empty list included.
        EXPECT_EQ(s.port_names, c.ports) << c.name;
    }
}

// With 115200 listed twice, the selection is index 1, the first match; a baudrate absent from the
// list leaves no selection rather than falling back to index 0. The rest checks the start state:
// port screen, first column, no widgets, plot or scan yet, and acquisition and live workers
// present and Ready.
TEST(UiStateNew, BaudSelectionAndDefaults) {
    config::Config cfg = base_config();
    cfg.serial.baudrates = {9600, 115200, 115200};
    cfg.baudrate = 115200;
    UiState found({}, cfg, "x.toml");
    EXPECT_EQ(found.baud_list.selected, std::optional<std::size_t>(1));
    EXPECT_EQ(found.baudrates, cfg.serial.baudrates);

    cfg.baudrate = 4800;
    UiState missing({}, cfg, "x.toml");
    EXPECT_EQ(missing.baud_list.selected, std::nullopt);

    EXPECT_EQ(missing.screen, Screen::PortSelection);
    EXPECT_EQ(missing.column, 0);
    EXPECT_TRUE(missing.instrument_run);
    EXPECT_FALSE(missing.quit || missing.live_mode || missing.stop_requested || missing.show_peak);
    EXPECT_FALSE(missing.port_list_widget || missing.baud_list_widget || missing.progress_gauge);
    EXPECT_FALSE(missing.plot || missing.last_scan);
    EXPECT_EQ(missing.config, cfg);
    EXPECT_EQ(missing.config_path, "x.toml");
    // ASSERT rather than EXPECT, so the phase reads below only run when both handles are set.
    ASSERT_TRUE(missing.acquisition && missing.live);
    EXPECT_EQ(workers::acquisition_phase(missing.acquisition), workers::ScanPhase::Ready);
    EXPECT_EQ(workers::live_phase(missing.live), workers::ScanPhase::Ready);
}

// Each editor clamps the configured value into its own bounds. In the second case start and stop
// of 6000 drop to the 5400 maximum, points 5 rises to the 101 minimum and repeat 0 rises to 1. In
// the third, stop 3 rises to 10, points 2000000 falls to 1000001 and repeat 5000 falls to 1000.
TEST(UiStateNew, EditorsClampTheConfiguredValues) {
    struct Case {
        std::uint64_t start, stop, points, repeat;
        std::uint64_t e_start, e_stop, e_points, e_repeat;
    } cases[] = {
        {240, 800, 10001, 1, 240, 800, 10001, 1},
        {6000, 6000, 5, 0, 5400, 5400, 101, 1},
        {0, 3, 2000000, 5000, 0, 10, 1000001, 1000},
    };
    for (const auto& c : cases) {
        config::Config cfg = base_config();
        cfg.start_frequency = c.start;
        cfg.stop_frequency = c.stop;
        cfg.points = c.points;
        cfg.repeat = c.repeat;
        UiState s({}, cfg, "c");
        EXPECT_EQ(s.start.value(), c.e_start);
        EXPECT_EQ(s.stop.value(), c.e_stop);
        EXPECT_EQ(s.points.value(), c.e_points);
        EXPECT_EQ(s.repeat.value(), c.e_repeat);
        // The configuration itself keeps what was loaded.
        EXPECT_EQ(s.config.start_frequency, c.start);
    }
    UiState s({}, base_config(), "c");
    const NumberInput* editors[] = {&s.start, &s.stop, &s.points, &s.repeat};
    // Each row holds step, min and max, for start, stop, points and repeat in the order of
    // editors.
    const std::uint64_t bounds[][3] = {{10, 0, 5400}, {10, 10, 5400}, {100, 101, 1000001}, {1, 1, 1000}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(editors[i]->step(), bounds[i][0]) << i;
        EXPECT_EQ(editors[i]->min(), bounds[i][1]) << i;
        EXPECT_EQ(editors[i]->max(), bounds[i][2]) << i;
        // A fresh editor has no typed text pending and is not marked invalid.
        EXPECT_FALSE(editors[i]->typing() || editors[i]->invalid()) << i;
    }
}

// Down raises the index and Up lowers it, held within the list. No selection counts as index 0, so
// Down gives 1 and Up gives 0. An index past the end, 7 or SIZE_MAX, lands on the last index 2
// without wrapping, and an empty list keeps no selection.
TEST(UiStateLists, MovementStopsAtBothEnds) {
    struct Case {
        std::size_t length;
        std::optional<std::size_t> from;
        StepDirection direction;
        std::optional<std::size_t> to;
    } cases[] = {
        {3, 0, StepDirection::Down, 1},
        {3, 2, StepDirection::Down, 2},
        {3, 0, StepDirection::Up, 0},
        {3, 2, StepDirection::Up, 1},
        {3, std::nullopt, StepDirection::Down, 1},
        {3, std::nullopt, StepDirection::Up, 0},
        {0, std::nullopt, StepDirection::Down, std::nullopt},
        {3, 7, StepDirection::Up, 2},
        {3, SIZE_MAX, StepDirection::Down, 2},
    };
    // Column 0 drives the port list and column 1 the baud list, so every case runs against both.
    for (std::uint8_t column : std::initializer_list<std::uint8_t>{0, 1}) {
        for (const auto& c : cases) {
            config::Config cfg = base_config();
            // The baud list gets as many entries as the port list; UiState takes the repeated 9600
            // values as they are.
            cfg.serial.baudrates.assign(c.length, 9600);
            UiState s(ports_named(Names(c.length, "P")), cfg, "c");
            s.column = column;
            ListState& list = column == 0 ? s.port_list : s.baud_list;
            list.selected = c.from;
            // The offset starts at 5 so that the empty-list check below shows it reset to 0.
            list.offset = 5;
            move_selection(s, c.direction);
            EXPECT_EQ(list.selected, c.to) << c.length << " col " << int(column);
            if (c.length == 0) {
                EXPECT_EQ(list.offset, 0u);
            }
        }
    }
}

// On the parameters screen column 1 is the stop editor: Up adds its step of 10 and leaves start at
// 240. On the plot screen the same call changes neither the editors nor the port selection.
TEST(UiStateLists, ParametersStepTheCurrentEditorOnly) {
    UiState s(ports_named({"COM1"}), base_config(), "c");
    s.screen = Screen::Parameters;
    s.column = 1;
    move_selection(s, StepDirection::Up);
    EXPECT_EQ(s.stop.value(), 810u);
    EXPECT_EQ(s.start.value(), 240u);

    s.screen = Screen::Plot;
    move_selection(s, StepDirection::Up);
    EXPECT_EQ(s.stop.value(), 810u);
    EXPECT_EQ(s.port_list.selected, std::optional<std::size_t>(0));
}

// Columns stop at 0 and at each screen's last column, 1 on the port screen and 3 on the parameters
// screen, while on the plot screen the column does not move. build_menu_widgets runs first because
// on the port screen move_column updates the widgets: the active flag follows the column and the
// titles stay.
TEST(UiStateColumns, MovementAndListRebuild) {
    struct Case {
        Screen screen;
        std::uint8_t from;
        ColumnDirection direction;
        std::uint8_t to;
    } cases[] = {
        {Screen::PortSelection, 0, ColumnDirection::Right, 1},
        {Screen::PortSelection, 1, ColumnDirection::Right, 1},
        {Screen::PortSelection, 1, ColumnDirection::Left, 0},
        {Screen::Parameters, 0, ColumnDirection::Left, 0},
        {Screen::Parameters, 2, ColumnDirection::Right, 3},
        {Screen::Parameters, 3, ColumnDirection::Right, 3},
        {Screen::Parameters, 3, ColumnDirection::Left, 2},
        {Screen::Plot, 2, ColumnDirection::Right, 2},
    };
    for (const auto& c : cases) {
        UiState s(ports_named({"COM1"}), base_config(), "c");
        ASSERT_TRUE(build_menu_widgets(s).has_value());
        s.screen = c.screen;
        s.column = c.from;
        ASSERT_TRUE(move_column(s, c.direction).has_value());
        EXPECT_EQ(s.column, c.to);
        if (c.screen == Screen::PortSelection) {
            EXPECT_EQ(s.port_list_widget->active, c.to == 0);
            EXPECT_EQ(s.baud_list_widget->active, c.to == 1);
            EXPECT_EQ(s.port_list_widget->title, "COM Ports");
            EXPECT_EQ(s.baud_list_widget->title, "Baudrate");
        }
    }
}

// When either list widget is missing, move_column returns UninitializedItemList and also clears
// the other widget, so build_menu_widgets must run again before the next move. The two cases
// expect different line values in the error: 495 with the port widget gone and 503 with the baud
// widget gone.
TEST(UiStateColumns, MissingWidgetIsReportedAndTheOtherDropped) {
    UiState s(ports_named({"COM1"}), base_config(), "c");
    ASSERT_TRUE(build_menu_widgets(s).has_value());
    s.port_list_widget.reset();
    auto r = move_column(s, ColumnDirection::Right);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), UiError(UiError::UninitializedItemList{"Port List", 495, "src/ui/view"}));
    EXPECT_FALSE(s.baud_list_widget.has_value());

    ASSERT_TRUE(build_menu_widgets(s).has_value());
    s.baud_list_widget.reset();
    r = move_column(s, ColumnDirection::Left);
    ASSERT_FALSE(r.has_value());
    ASSERT_NE(r.error().get_if<UiError::UninitializedItemList>(), nullptr);
    EXPECT_EQ(r.error().get_if<UiError::UninitializedItemList>()->line, 503u);
    EXPECT_FALSE(s.port_list_widget.has_value());

    // Off the port screen the widgets are not looked at.
    s.screen = Screen::Parameters;
    // Both widgets are gone at this point, yet the call succeeds.
    EXPECT_TRUE(move_column(s, ColumnDirection::Right).has_value());
}

// Port items are the names as given and baud items the rates in decimal, and the port widget
// starts active because the column is 0. The about line must begin with the version prefix ending
// in a hyphen and carry at least one more character.
TEST(UiStateMenus, StartUpBuildsTheListsAndAboutLine) {
    config::Config cfg = base_config();
    cfg.serial.baudrates = {9600, 115200};
    UiState s(ports_named({"COM1", "COM3"}), cfg, "c");
    ASSERT_TRUE(build_menu_widgets(s).has_value());
    EXPECT_EQ(s.port_list_widget->items, (Names{"COM1", "COM3"}));
    EXPECT_EQ(s.baud_list_widget->items, (Names{"9600", "115200"}));
    EXPECT_TRUE(s.port_list_widget->active);
    const std::string version = "Vorlix version " VORLIX_VERSION "-";
    EXPECT_EQ(s.about_line.rfind(version, 0), 0u);
    EXPECT_GT(s.about_line.size(), version.size());
}

// With COM9 and COM7 absent, COM3 at index 1 is chosen from the preferences. Index 2 of a two-port
// list and 99 of the baud list read as errors, not as clamped selections.
TEST(UiStateMenus, SelectionReads) {
    UiState s(ports_named({"COM1", "COM3"}), base_config(), "c");
    EXPECT_EQ(selected_port(s), std::string("COM3"));
    EXPECT_EQ(selected_baudrate(s), 115200u);

    s.port_list.selected = 2;
    s.baud_list.selected = 99;
    EXPECT_EQ(selected_port(s).error(), UiError::NoPortSelected{});
    EXPECT_EQ(selected_baudrate(s).error(), UiError::MenuSelection{});

    UiState empty({}, base_config(), "c");
    EXPECT_EQ(selected_port(empty).error().display(),
              "no serial port is selected; connect the instrument and restart");
}

// For a repeated name the first match wins, comparison is case-sensitive, and an empty list finds
// nothing, even for an empty name.
TEST(UiStateMenus, PositionOf) {
    const Names names{"a", "b", "a"};
    EXPECT_EQ(position_of(names, "a"), std::optional<std::size_t>(0));
    EXPECT_EQ(position_of(names, "b"), std::optional<std::size_t>(1));
    EXPECT_EQ(position_of(names, "A"), std::nullopt);
    EXPECT_EQ(position_of({}, ""), std::nullopt);
}

}  // namespace
}  // namespace vorlix::app
