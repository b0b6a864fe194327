/*
 * Renders each screen of the app through render_ui into an in-memory buffer and compares what was
 * drawn, symbols and styles alike, with an expected frame or with chosen rows. Every test starts
 * from the state menu_state builds and changes just enough of it to reach a screen, a column or an
 * editor state. Several tests rely on draw taking the state by reference, because rendering writes
 * scroll offsets and gauge ratios back into it, and these are checked afterwards. The last two
 * tests check the error returned when a widget or the plot is absent, and that every screen
 * renders without error at degenerate sizes.
 */
#include "app/screens/render.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/screens/screen_fixture.hpp"
#include "app/screens/screens.hpp"

namespace vorlix::app {
namespace {

using namespace test;
using tui::Buffer;
using tui::Rect;
using tui::testing_support::buffer_with_lines;
using tui::testing_support::buffers_equal;

// At 40 columns the framed content is 26 wide, with 7 columns of margin on each side, so each list
// gets 13 columns. The about box has one text row, so it shows only the words that fit there, and
// the centred help line is clipped at both ends.
TEST(PortSelectionScreen, ListsAboutAndHelp) {
    UiState s = menu_state();
    Buffer expected = buffer_with_lines({
        "                                        ",
        "       ┌────────────────────────┐       ",
        "       │Vorlix version          │       ",
        "       └────────────────────────┘       ",
        "                                        ",
        "       ┌COM Ports──┐┌Baudrate───┐       ",
        "       │COM1       ││9600       │       ",
        "       │COM3       ││115200     │       ",
        "       │           ││230400     │       ",
        "       │           ││           │       ",
        "       │           ││           │       ",
        "       │           ││           │       ",
        "       │           ││           │       ",
        "       │           ││           │       ",
        "       └───────────┘└───────────┘       ",
        "       ove, ←→ to select, and ↲ t       ",
    });
    // Column 0, the port list, is the active one by default, so the baud list is drawn grey.
    expected.set_style(Rect{7, 5, 13, 10}, ACTIVE);
    expected.set_style(Rect{20, 5, 13, 10}, GREY);
    // Row 5 is the lists' top border and row 6 their first item, so the highlight on row 7 covers
    // each list's second entry, inside the borders for 11 cells.
    expected.set_style(Rect{8, 7, 11, 1}, SELECTED);   // COM3: a preferred port
    expected.set_style(Rect{21, 7, 11, 1}, SELECTED);  // 115200: the configured rate
    EXPECT_TRUE(buffers_equal(draw(s, 40, 16), expected));
}

// With no ports the left list draws no highlight at all, while column 1 moves the active style to
// the baud list. At 64 columns each list is 25 wide, and the about and help lines fit whole.
TEST(PortSelectionScreen, EmptyPortListAndSwappedColumn) {
    UiState s = menu_state({});
    s.column = 1;
    // Building the lists must still succeed when there is no port to list.
    ASSERT_TRUE(build_menu_lists(s).has_value());
    Buffer expected = buffer_with_lines({
        "                                                                ",
        "       ┌────────────────────────────────────────────────┐       ",
        "       │Vorlix version 0.1.5-abc1234                    │       ",
        "       └────────────────────────────────────────────────┘       ",
        "                                                                ",
        "       ┌COM Ports──────────────┐┌Baudrate───────────────┐       ",
        "       │                       ││9600                   │       ",
        "       │                       ││115200                 │       ",
        "       │                       ││230400                 │       ",
        "       │                       ││                       │       ",
        "       │                       ││                       │       ",
        "       │                       ││                       │       ",
        "       │                       ││                       │       ",
        "       │                       ││                       │       ",
        "       └───────────────────────┘└───────────────────────┘       ",
        "        Use ↓↑ to move, ←→ to select, and ↲ to continue.        ",
    });
    expected.set_style(Rect{7, 5, 25, 10}, GREY);
    expected.set_style(Rect{32, 5, 25, 10}, ACTIVE);
    // Row 7 is again the second baud entry, the one selected by default.
    expected.set_style(Rect{33, 7, 23, 1}, SELECTED);
    EXPECT_TRUE(buffers_equal(draw(s, 64, 16), expected));
}

// Twelve ports in a list 10 rows high leave 8 visible rows, rows 6 to 13. Selecting the last one,
// index 11, makes rendering scroll until it sits on the bottom row, which gives an offset of 11 -
// 8 + 1 = 4 and puts P4 on the first visible row.
TEST(PortSelectionScreen, SelectionScrollsIntoView) {
    PortList many;
    for (int i = 0; i < 12; ++i) many.push_back(PortEntry{"P" + std::to_string(i)});
    UiState s = menu_state(many);
    s.port_list.selected = 11;
    const Rows rows = symbols(draw(s, 40, 16));
    // substr counts bytes: 7 spaces, the 3-byte UTF-8 border character and the three characters of
    // P4 and a space make 13.
    EXPECT_EQ(rows[6].substr(0, 13), "       │P4 ");
    // The offset is written back into the state while rendering, which is why draw takes the state
    // by reference.
    EXPECT_EQ(s.port_list.offset, 4u);
}

// Four editors 18 columns wide take 72 of the 86 columns, leaving 7 on each side. After its typed
// value is refused, the stop editor stays in typing mode: it shows the typed text with a cursor
// and the allowed range, clipped by its width, and the help switches to the typing keys.
TEST(ParametersScreen, EditorsAndHelpWhileTyping) {
    UiState s = menu_state();
    s.screen = Screen::Parameters;
    s.column = 1;
    s.stop.push_digit('0');
    s.stop.apply_typed_value();  // 0 is below the stop editor's 10
    Buffer expected = buffer_with_lines({
        "                                                                                      ",
        "       ┌──────────────────────────────────────────────────────────────────────┐       ",
        "       │Vorlix version 0.1.5-abc1234                                          │       ",
        "       └──────────────────────────────────────────────────────────────────────┘       ",
        "                                                                                      ",
        "       ┌Start Frequency─┐┌Stop Frequency──┐┌Points──────────┐┌Repeat──────────┐       ",
        "       │240             ││0_ (enter 10–540││10001           ││1               │       ",
        "       └────────────────┘└────────────────┘└────────────────┘└────────────────┘       ",
        "                                                                                      ",
        "               Type MHz; Backspace deletes, ↲ applies, and Esc cancels.               ",
    });
    expected.set_style(Rect{7, 5, 18, 3}, GREY);
    // Only the editor in column 1 is active; the other three are grey.
    expected.set_style(Rect{25, 5, 18, 3}, ACTIVE);
    expected.set_style(Rect{43, 5, 18, 3}, GREY);
    expected.set_style(Rect{61, 5, 18, 3}, GREY);
    EXPECT_TRUE(buffers_equal(draw(s, 86, 10), expected));
}

// The help depends on the screen, the column and whether the current editor is in typing mode.
// Columns 0 and 1 take MHz and column 2 a point count, while column 3 has no typed case here and
// shows the general help.
TEST(ParametersScreen, HelpTextFollowsTheEditor) {
    struct Case {
        std::uint8_t column;
        const char* typed;  // digits typed into the current editor, or null
        const char* help;
    } cases[] = {
        {0, nullptr, "Use ↓↑ to change, ←→ to select, digits to type MHz/points, and ↲ to continue."},
        {0, "", "Type MHz; Backspace deletes, ↲ applies, and Esc cancels."},
        {1, "5", "Type MHz; Backspace deletes, ↲ applies, and Esc cancels."},
        {2, "5", "Type the point count; Backspace deletes, ↲ applies, and Esc cancels."},
        {2, nullptr, "Use ↓↑ to change, ←→ to select, digits to type MHz/points, and ↲ to continue."},
        {3, nullptr, "Use ↓↑ to change, ←→ to select, digits to type MHz/points, and ↲ to continue."},
    };
    for (const auto& c : cases) {
        UiState s = menu_state();
        s.screen = Screen::Parameters;
        s.column = c.column;
        if (c.typed) {
            // current_editor gives the editor of the current column, so the digits go to the
            // editor the case names.
            NumberInput* input = s.current_editor();
            // A typed digit taken back leaves typing on with no text.
            input->push_digit('0');
            input->pop_char();
            // An empty typed string leaves typing on with no text, and that alone is enough to
            // select the typing help.
            for (char ch : std::string_view(c.typed)) input->push_digit(ch);
        }
        EXPECT_EQ(menu_help_text(screens::menu_frame_inputs(s)), c.help) << int(c.column);
    }
    // A fresh state is on the port selection screen, whose help mentions no typing.
    UiState s = menu_state();
    EXPECT_EQ(menu_help_text(screens::menu_frame_inputs(s)),
              "Use ↓↑ to move, ←→ to select, and ↲ to continue.");
}

// The Info box wraps each line of the shared info text at word boundaries within its 18 inner
// columns, and each newline in the text starts a new row. The status line comes from the same
// shared record.
TEST(AcquiringScreen, StatusGaugeAndInfo) {
    UiState s = menu_state();
    s.screen = Screen::Acquiring;
    s.progress_gauge = ProgressGauge{};
    workers::reset_acquisition_shared(s.acquisition);
    // Writes go through with_lock into the shared record that the Acquiring screen reads when it
    // is drawn.
    s.acquisition->with_lock([](auto& r) {
        r.status = "Acquiring samples";
        r.info = "Detected tinySA Basic (native raw offset 128 dB)\ntinySA_v1.3\nHW Version:V0.3.1";
    });
    Buffer expected = buffer_with_lines({
        "       ┌Operation─────────┐       ",
        "       │Acquiring samples │       ",
        "       └──────────────────┘       ",
        "       Progress: ──────────       ",
        "       ┌TinySA Info───────┐       ",
        "       │Detected tinySA   │       ",
        "       │Basic (native raw │       ",
        "       │offset 128 dB)    │       ",
        "       │tinySA_v1.3       │       ",
        "       │HW Version:V0.3.1 │       ",
        "       │                  │       ",
        "       │                  │       ",
        "       │                  │       ",
        "       └──────────────────┘       ",
        "                                  ",
        "                                  ",
    });
    expected.set_style(Rect{7, 0, 20, 3}, WHITE);
    expected.set_style(Rect{7, 4, 20, 10}, WHITE);

    // The gauge's ten bar cells after "Progress: ": filled in blue (reversed
    // where there are no colours), the rest red.
    struct Case {
        std::uint64_t progress;
        std::uint16_t filled;
    } cases[] = {{0, 0}, {50, 5}, {100, 10}};
    for (const auto& c : cases) {
        s.acquisition->with_lock([&](auto& r) { r.progress = c.progress; });
        Buffer want = expected;
        // The bar starts at column 17: the 7-column margin plus the 10 characters of the label.
        want.set_style(Rect{17, 3, c.filled, 1}, Style().fg(Color::Blue).mono(tui::Modifier::Reversed));
        want.set_style(
            Rect{static_cast<std::uint16_t>(17 + c.filled), 3, static_cast<std::uint16_t>(10 - c.filled), 1},
            Style().fg(Color::Red));
        EXPECT_TRUE(buffers_equal(draw(s, 34, 16), want)) << c.progress;
        // Drawing copies the shared progress into the gauge widget held in the state.
        EXPECT_DOUBLE_EQ(s.progress_gauge->ratio, static_cast<double>(c.progress) / 100.0);
    }
}

// A recorded failure shows its text in red in the top box, cut to the one row that box has. The
// lower status box shows it in full, wrapped at words beneath the last status and the last
// message.
TEST(FinishedScreen, ErrorTextWrapsAndDefaultsWhenMissing) {
    UiState s = menu_state();
    s.screen = Screen::Finished;
    workers::reset_acquisition_shared(s.acquisition);
    workers::record_scan_failure_text(
        s.acquisition, "serial connection: the port COM3 could not be opened because it is busy");
    Buffer expected = buffer_with_lines({
        "                                        ",
        "       ┌Status──────────────────┐       ",
        "       │serial connection: the  │       ",
        "       └────────────────────────┘       ",
        "                                        ",
        "       ┌Status──────────────────┐       ",
        "       │Last status: Failed     │       ",
        "       │Last message: Opening   │       ",
        "       │connection              │       ",
        "       │serial connection: the  │       ",
        "       │port COM3 could not be  │       ",
        "       │opened because it is    │       ",
        "       │busy                    │       ",
        "       │                        │       ",
        "       └────────────────────────┘       ",
        "                                        ",
        "          Press ↲ or q to exit          ",
    });
    expected.set_style(Rect{7, 1, 26, 3}, Style().fg(Color::Red));
    EXPECT_TRUE(buffers_equal(draw(s, 40, 17), expected));

    // Without a recorded failure the top box falls back to a default message, still in red. 50
    // columns give the 34 inner columns that message needs to fit on one row, and the status reads
    // Ready with an empty message.
    UiState clean = menu_state();
    clean.screen = Screen::Finished;
    const Buffer b = draw(clean, 50, 17);
    const Rows rows = symbols(b);
    EXPECT_EQ(rows[2], "       │An unspecified error occurred     │       ");
    // Cell (8, 2) is the first character inside the top box.
    EXPECT_EQ(b.cell(8, 2).fg, Color::Red);
    EXPECT_EQ(rows[6], "       │Last status: Ready                │       ");
    EXPECT_EQ(rows[7], "       │Last message:                     │       ");
    EXPECT_EQ(rows[8], "       │                                  │       ");
}

// Removing a widget that the current screen draws makes render_ui return that error instead of
// drawing. Each item-list error carries the list's name plus the number and path given in its
// case.
TEST(Screens, MissingWidgetsAndPlot) {
    struct Case {
        Screen screen;
        void (*strip)(UiState&);
        UiError error;
    } cases[] = {
        {Screen::PortSelection, [](UiState& s) { s.port_list_widget.reset(); },
         UiError::UninitializedItemList{"Port", 230, "src/ui/view"}},
        {Screen::PortSelection, [](UiState& s) { s.baud_list_widget.reset(); },
         UiError::UninitializedItemList{"Baud", 235, "src/ui/view"}},
        {Screen::Acquiring, [](UiState& s) { s.progress_gauge.reset(); },
         UiError::UninitializedItemList{"Progress", 280, "src/ui/view"}},
        {Screen::Plot, [](UiState& s) { s.plot.reset(); }, UiError::NoReturnData{}},
    };
    for (const auto& c : cases) {
        UiState s = menu_state();
        s.screen = c.screen;
        c.strip(s);
        // A plain empty buffer is used here, because draw would report the expected error as a
        // test failure.
        Buffer b = Buffer::empty(Rect{0, 0, 40, 20});
        auto r = render_ui(s, b);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error(), c.error);
    }
}

// The sizes include a zero area, a single cell, a short and wide strip, a narrow and tall one, and
// an area whose origin is not at 0, 0. Every screen must render successfully, not only without
// crashing.
TEST(Screens, TinyTerminalsDoNotCrash) {
    const Screen all[] = {Screen::PortSelection, Screen::Parameters, Screen::Plot,
                          Screen::Acquiring,     Screen::Live,       Screen::Finished};
    const Rect sizes[] = {{0, 0, 0, 0},   {0, 0, 1, 1},   {0, 0, 3, 2}, {0, 0, 14, 4},
                          {0, 0, 15, 30}, {0, 0, 200, 3}, {3, 2, 9, 9}};
    for (Screen screen : all) {
        for (const Rect& size : sizes) {
            UiState s = menu_state();
            s.screen = screen;
            // The gauge, a plot over the ramp samples and the peak marker are set up so that each
            // screen has what it draws, leaving only the size under test.
            s.progress_gauge = ProgressGauge{};
            s.plot.emplace("p", ramp());
            s.show_peak = true;
            Buffer b = Buffer::empty(size);
            EXPECT_TRUE(render_ui(s, b).has_value());
        }
    }
}

}  // namespace
}  // namespace vorlix::app
