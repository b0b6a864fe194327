/*
 * These tests check how the chart screens draw: the plot screen's header, axes, labels, colours
 * and help line; the live screen's header, waiting box and chart; and the peak marker box. Frames
 * are drawn at fixed sizes and compared as rows of cell symbols, with colours checked cell by cell
 * as `(x, y)`. One table-driven test applies each kind of change between frames drawn through a
 * terminal. It uses the backend's flush count and a mark of the plot's memo to show which frames
 * and which computations are redone, then compares the screen with a frame drawn from an empty
 * memo.
 */
#include "app/screens/render.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/screens/peak_marker.hpp"
#include "app/screens/screen_fixture.hpp"
#include "tui/test_backend.hpp"
#include "tui/terminal.hpp"
#include "workers/traces.hpp"

namespace vorlix::app {
namespace {

using namespace test;
using tui::Buffer;
using tui::Rect;
using tui::testing_support::buffer_with_lines;
using tui::testing_support::buffers_equal;

// Zoomed and with `instrument_run` false, so the header reports 5 points with a clipped visible
// range and the help leaves out the repeat and new-scan keys. Data dots are yellow, the axes and
// labels gray, and the header box white.
TEST(PlotScreen, HeaderChartAndHelp) {
    UiState s = menu_state();
    s.screen = Screen::Plot;
    s.instrument_run = false;
    s.plot.emplace("scan.csv", ramp());
    s.plot->viewport.zoom_to(1.0);
    const Buffer b = draw(s, 50, 16);
    EXPECT_EQ(symbols(b), (Rows{
                              "       ┌Status────────────────────────────┐       ",
                              "       │scan.csv — 5 points — visible 100.│       ",
                              "       └──────────────────────────────────┘       ",
                              "                                                  ",
                              "          0 dBm│                                  ",
                              "               │                                  ",
                              "               │                          •       ",
                              "        -64 dBm│             •                    ",
                              "               │                                  ",
                              "               │•                                 ",
                              "               │                                  ",
                              "       -128 dBm│            Frequency (MHz)       ",
                              "               └───────────────────────────       ",
                              "                100.50    101.00     101.50       ",
                              "                                                  ",
                              "       pan left|h / right|l; reset 0|home;        ",
                          }));
    // (16, 9) is the dot of the lowest sample, just right of the Y axis at column 15.
    EXPECT_EQ(b.cell(16, 9).fg, Color::Yellow);
    EXPECT_EQ(b.cell(15, 7).fg, Color::Gray);   // Y axis line
    EXPECT_EQ(b.cell(9, 7).fg, Color::Gray);    // Y label
    EXPECT_EQ(b.cell(20, 13).fg, Color::Gray);  // X label
    EXPECT_EQ(b.cell(8, 1).fg, Color::White);   // the header box is white, border included
    EXPECT_EQ(b.cell(7, 0).fg, Color::White);
    EXPECT_EQ(b.cell(42, 1).fg, Color::White);
}

// At 120 columns the header is not cut off, and this window prints its bounds with three decimals,
// 100.250 to 100.260 MHz.
TEST(PlotScreen, HeaderTextInFull) {
    UiState s = menu_state();
    s.screen = Screen::Plot;
    s.plot.emplace("Saved scan_1.csv", ramp());
    s.plot->viewport.view_min = 100.25;
    s.plot->viewport.view_max = 100.26;
    const Rows rows = symbols(draw(s, 120, 16));
    EXPECT_NE(rows[1].find("│Saved scan_1.csv — 5 points — visible 100.250 to 100.260 MHz "),
              std::string::npos)
        << rows[1];
}

// With `show_peak` set, the "Visible peak" box is drawn over the upper part of the chart. It shows
// the highest visible sample: 0 dBm at 102 MHz.
TEST(PlotScreen, PeakMarkerOverTheChart) {
    UiState s = menu_state();
    s.screen = Screen::Plot;
    s.plot.emplace("p", ramp());
    s.show_peak = true;
    const Rows rows = symbols(draw(s, 60, 16));
    EXPECT_EQ(rows[4], "          0 dBm│           ┌Visible peak────────────┐       ");
    EXPECT_EQ(rows[5], "               │           │0.00 dBm                │       ");
    EXPECT_EQ(rows[6], "               │           │102.00 MHz              │       ");
    EXPECT_EQ(rows[7], "        -64 dBm│           └────────────────────────┘       ");
}

// The r and n entries appear only when `instrument_run` is true. Custom bindings replace the key
// names, several keys for one action are joined with "|", and the m and q entries stay fixed.
TEST(PlotScreen, HelpFollowsBindingsAndRun) {
    struct Case {
        bool instrument_run;
        config::PlotBindings bindings;
        const char* help;
    } cases[] = {
        {true,
         {},
         "zoom +|= / -; pan left|h / right|l; reset 0|home; m peak; r repeats; n edits a new scan; q exits"},
        {false, {}, "zoom +|= / -; pan left|h / right|l; reset 0|home; m peak; q exits"},
        {false,
         {{"a"}, {"b", "c", "d"}, {"left"}, {"right"}, {"home"}},
         "zoom a / b|c|d; pan left / right; reset home; m peak; q exits"},
    };
    for (const auto& c : cases) {
        UiState s = menu_state();
        s.instrument_run = c.instrument_run;
        s.config.ui.bindings = c.bindings;
        EXPECT_EQ(plot_help_text(s), c.help);
    }
}

// Whole levels print without decimals and fractional ones keep theirs. 1e21 is printed in full,
// without an exponent.
TEST(PlotScreen, LevelLabels) {
    struct Case {
        double dbm;
        const char* text;
    } cases[] = {{-128, "-128 dBm"},   {-64, "-64 dBm"}, {0, "0 dBm"},
                 {-10.5, "-10.5 dBm"}, {0.1, "0.1 dBm"}, {1e21, "1000000000000000000000 dBm"}};
    for (const auto& c : cases) EXPECT_EQ(level_label(c.dbm), c.text);
}

// The live header puts the trace mode name before the status, with the info text on the next line.
// Until a plot exists, a waiting box stands where the chart goes; at 48 columns the help wraps
// onto two lines.
TEST(LiveScreen, WaitingAndChart) {
    UiState s = menu_state();
    s.screen = Screen::Live;
    s.live->with_lock([](auto& r) {
        r.status = "Live capture — 3 sweeps";
        r.info = "Detected tinySA Basic";
        r.trace_mode = workers::TraceMode::MaxHold;
    });
    EXPECT_EQ(symbols(draw(s, 48, 10)), (Rows{
                                            "  ┌Live capture──────────────────────────────┐  ",
                                            "  │max hold — Live capture — 3 sweeps        │  ",
                                            "  │Detected tinySA Basic                     │  ",
                                            "  └──────────────────────────────────────────┘  ",
                                            "  ┌──────────────────────────────────────────┐  ",
                                            "  │   Waiting for the first complete sweep…  │  ",
                                            "  │                                          │  ",
                                            "  └──────────────────────────────────────────┘  ",
                                            "  1–6 trace · zoom +/= / - · pan ←/→ · 0 reset  ",
                                            "         · m peak · s save · q stop+save        ",
                                        }));

    // Three samples at -128, -64 and 0 dBm. On this screen the lowest dot is yellow at (2, 7), and
    // the axes keep the default colour rather than the gray used on the Plot screen.
    s.plot.emplace("Live max hold — 3 sweeps", std::vector<Sample>{{100, -128}, {101, -64}, {102, 0}});
    const Buffer b = draw(s, 48, 12);
    EXPECT_EQ(symbols(b), (Rows{
                              "  ┌Live capture──────────────────────────────┐  ",
                              "  │max hold — Live capture — 3 sweeps        │  ",
                              "  │Detected tinySA Basic                     │  ",
                              "  └──────────────────────────────────────────┘  ",
                              "  Level (dBm)                                •  ",
                              "                        •                       ",
                              "                                                ",
                              "  •                            Frequency (MHz)  ",
                              "  ────────────────────────────────────────────  ",
                              "  100.00             101.00             102.00  ",
                              "  1–6 trace · zoom +/= / - · pan ←/→ · 0 reset  ",
                              "         · m peak · s save · q stop+save        ",
                          }));
    EXPECT_EQ(b.cell(2, 7).fg, Color::Yellow);
    EXPECT_EQ(b.cell(2, 8).fg, Color::Reset);  // axes keep the default colour here
    EXPECT_EQ(b.cell(2, 9).fg, Color::Reset);
}

// The same frame drawn with the plot's memo forgotten: every sample read.
Buffer fresh_frame(UiState& s, std::uint16_t w, std::uint16_t h) {
    // `std::exchange` leaves an empty memo for this draw, so every sample is read again. The kept
    // memo is put back afterwards, so the test's later marks are unaffected by this reference
    // frame.
    const PlotMemo kept = std::exchange(s.plot->memo, PlotMemo{});
    Buffer b = draw(s, w, h);
    s.plot->memo = kept;
    return b;
}

// What the plot's memo holds, told apart without a counter: cells worked
// out again are a new buffer, and a peak worked out again has a new key.
struct MemoMark {
    // Address of the memo's cell-hit buffer. A different address means the cells were worked out
    // again.
    const std::uint32_t* cells = nullptr;
    std::uint64_t cells_version = 0;
    std::uint64_t peak_version = 0;
    // The peak's version and the window it was found in together act as the peak's key.
    std::array<double, 2> peak_window{0.0, 0.0};
    // The defaulted equality compares all four fields, so any recomputation makes two marks
    // differ.
    bool operator==(const MemoMark&) const = default;
};

// Snapshots the memo's state without keeping any reference into it.
MemoMark mark(const PlotMemo& memo) {
    return MemoMark{memo.cells.hits.data(), memo.cells_version, memo.peak_version, memo.peak_window};
}

// Each change is made between two frames drawn through a terminal, on both
// chart screens: whether the next frame is drawn at all (or the one on
// screen kept), whether it works the chart's cells or the peak out again,
// and that the screen then equals a frame drawn from scratch.
TEST(ChartScreens, FramesAreKeptWhileNothingShownChangesAndEqualFreshOnesAfterEachChange) {
    // Two traces over one sweep range: a trace choice changes the levels only.
    workers::LiveShared record;
    // Two sweeps over the same four points. At 100 MHz the average is -30 and the max hold -10, so
    // switching traces changes the levels but not the range.
    workers::apply_sweep(record, {{100, -50}, {100.5, -40}, {101, -40}, {102, -60}});
    workers::apply_sweep(record, {{100, -10}, {100.5, -90}, {101, -70}, {102, -20}});
    const workers::Sweep average = *workers::trace_points(record, workers::TraceMode::Average4);
    const workers::Sweep max_hold = *workers::trace_points(record, workers::TraceMode::MaxHold);
    ASSERT_NE(average, max_hold);
    // Ends at 104 MHz, so it changes both the samples and the range.
    const workers::Sweep wider = {{100, -10}, {101, -30}, {102, -50}, {104, -70}};

    using Apply = std::function<void(UiState&, tui::TestBackend&)>;
    // `redraws_plot` and `redraws_live` say whether a new frame is flushed on each screen.
    // `works_out_again` says whether the memo's cells or peak are recomputed.
    struct Change {
        const char* name;
        Apply apply;
        bool redraws_plot;
        bool redraws_live;
        bool works_out_again;
    };
    // Wraps one plot key so that it fits the `Apply` signature.
    const auto key = [](tui::KeyEvent k) -> Apply {
        return [k](UiState& s, tui::TestBackend&) { handle_plot_key(s, k); };
    };
    // Title and bindings changes redraw only the Plot screen, the live status only the Live
    // screen, and hiding the peak redraws both without recomputing. Changes to samples, view,
    // level range or area recompute. Assigning the same average samples again counts as a sample
    // change too.
    const Change changes[] = {
        {"nothing", [](UiState&, tui::TestBackend&) {}, false, false, false},
        {"title", [](UiState& s, tui::TestBackend&) { s.plot->title = "Saved other.csv"; }, true, false,
         false},
        {"live status",
         [](UiState& s, tui::TestBackend&) { s.live->with_lock([](auto& r) { r.status = "3 sweeps"; }); },
         false, true, false},
        {"bindings", [](UiState& s, tui::TestBackend&) { s.config.ui.bindings.zoom_in = {"z"}; }, true, false,
         false},
        {"peak hidden", [](UiState& s, tui::TestBackend&) { s.show_peak = false; }, true, true, false},
        {"trace", [&](UiState& s, tui::TestBackend&) { s.plot->samples = max_hold; }, true, true, true},
        {"same samples again", [&](UiState& s, tui::TestBackend&) { s.plot->samples = average; }, true, true,
         true},
        {"samples",
         [&](UiState& s, tui::TestBackend&) {
             s.plot->samples = wider;
             s.plot->viewport = sample_bounds(wider);
         },
         true, true, true},
        {"zoom", key(tui::KeyEvent::character(U'+')), true, true, true},
        {"pan", key(tui::KeyEvent::key(tui::KeyCode::Right)), true, true, true},
        {"reset", key(tui::KeyEvent::character(U'0')), true, true, true},
        {"level range", [](UiState& s, tui::TestBackend&) { s.config.ui.chart_min_dbm = -100; }, true, true,
         true},
        {"area",
         [](UiState&, tui::TestBackend& b) {
             b.resize({70, 20});
         },
         true, true, true},
    };
    // Every change runs on both screens, each time from a fresh state with the peak shown.
    for (const Screen screen : {Screen::Plot, Screen::Live}) {
        for (const Change& change : changes) {
            const bool live = screen == Screen::Live;
            SCOPED_TRACE(std::string(change.name) + (live ? " on Live" : " on Plot"));
            UiState s = menu_state();
            s.screen = screen;
            s.show_peak = true;
            s.plot.emplace("Saved scan.csv", average);
            // Zooming in first leaves room for the pan key to move the view.
            handle_plot_key(s, tui::KeyEvent::character(U'+'));  // zoomed, so that panning moves
            tui::TestBackend backend({60, 20});
            auto terminal = tui::Terminal::create(backend);
            ASSERT_TRUE(terminal);
            // One turn draws a frame through the terminal. A render error is caught inside the
            // draw callback and fails the test afterwards.
            const auto turn = [&] {
                std::optional<UiError> failed;
                ASSERT_TRUE(terminal->draw([&](tui::Frame& f) {
                    if (auto r = render_ui(s, f); !r) failed = r.error();
                }));
                ASSERT_FALSE(failed) << failed->debug();
            };
            // The first turn fills the memo and sets the baseline flush count and mark.
            turn();
            const std::size_t flushes = backend.flushes();
            const MemoMark before = mark(s.plot->memo);

            change.apply(s, backend);
            turn();
            // The flush count grows only when the terminal actually wrote a new frame.
            EXPECT_EQ(backend.flushes() > flushes, live ? change.redraws_live : change.redraws_plot);
            EXPECT_EQ(mark(s.plot->memo) != before, change.works_out_again);

            // A frame unchanged since is kept: nothing drawn, nothing worked out.
            const std::size_t flushes_after = backend.flushes();
            const MemoMark after = mark(s.plot->memo);
            // A third turn with no change in between must flush nothing and leave the memo mark as
            // it was.
            turn();
            EXPECT_EQ(backend.flushes(), flushes_after);
            EXPECT_EQ(mark(s.plot->memo), after);

            const tui::Size size = backend.screen().area().size();
            // Whatever was kept or recomputed, the screen must equal a frame drawn from an empty
            // memo.
            EXPECT_TRUE(buffers_equal(backend.screen(), fresh_frame(s, size.width, size.height)));
        }
    }
}

}  // namespace
}  // namespace vorlix::app

namespace vorlix::app {
namespace {

// Filling with dots makes every cell the marker leaves untouched show up as ".".
Buffer dotted(Rect area) {
    tui::Cell dot;
    dot.symbol = ".";
    return Buffer::filled(area, dot);
}

// In the full 30x5 area the box is placed at column 4 and the level is rounded from -12.345 to
// -12.35. In a 12x3 area the box shrinks to fit, cutting its title and dropping the frequency row.
// A zero-width area gets nothing drawn.
TEST(PeakMarker, PlacementAndShrinking) {
    PlotView view("p", std::vector<Sample>{{100, -12.345}, {101, -80}});
    struct Case {
        Rect area;
        std::vector<std::string> rows;  // of the whole 30x5 buffer
    } cases[] = {
        {{0, 0, 30, 5},
         {"....┌Visible peak────────────┐", "....│-12.35 dBm              │",
          "....│100.00 MHz              │", "....└────────────────────────┘",
          ".............................."}},
        {{2, 1, 12, 3},
         {"..............................", "..┌Visible pe┐................",
          "..│-12.35 dBm│................", "..└──────────┘................",
          ".............................."}},
        {{0, 0, 0, 5},
         {"..............................", "..............................",
          "..............................", "..............................",
          ".............................."}},
    };
    for (const auto& c : cases) {
        Buffer b = dotted(Rect{0, 0, 30, 5});
        render_peak_marker(b, c.area, view);
        EXPECT_EQ(symbols(b), c.rows) << tui::describe(c.area);
    }

    // Nothing visible: nothing drawn, not even the cleared box.
    view.viewport.view_min = 100.2;
    view.viewport.view_max = 100.8;
    Buffer b = dotted(Rect{0, 0, 30, 5});
    render_peak_marker(b, b.area(), view);
    EXPECT_EQ(symbols(b)[0], "..............................");
}

}  // namespace
}  // namespace vorlix::app
