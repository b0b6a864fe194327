// The two menu screens: the port and baud-rate lists, then the four editors.

#include <array>

#include "app/screens/frame.hpp"
#include "app/screens/render.hpp"
#include "app/screens/screens.hpp"
#include "app/state/ui_state.hpp"
#include "tui/core/layout.hpp"
#include "tui/widgets/list.hpp"

namespace vorlix::app {

using tui::Color;
using tui::Constraint;

namespace {

// Shown on the port screen, and as the only help there, since menu_help_text returns it whenever
// the parameters flag is false.
constexpr std::string_view PORT_HELP =
    "Use \u2193\u2191 to move, \u2190\u2192 to select, and \u21b2 to continue.";
constexpr std::string_view GENERAL_HELP =
    "Use \u2193\u2191 to change, \u2190\u2192 to select, digits to type MHz/points, and \u21b2 to continue.";
constexpr std::string_view MHZ_HELP = "Type MHz; Backspace deletes, \u21b2 applies, and Esc cancels.";
constexpr std::string_view POINTS_HELP =
    "Type the point count; Backspace deletes, \u21b2 applies, and Esc cancels.";

// The active list or editor is white, the others dark grey; a terminal
// without colours shows the active one in bold instead.
tui::Style active_style(bool active) {
    // Only the chosen column is white or bold; every other list or editor on the same screen gets
    // the same dark grey.
    return active ? screens::fg(Color::White).mono(tui::Modifier::Bold) : screens::fg(Color::DarkGray);
}

// Makes a fresh List on every frame from the widget's items, title and active flag; the selection
// itself is kept outside and passed in when it is rendered.
tui::List menu_list(const MenuListWidget& widget) {
    std::vector<tui::Line> items(widget.items.begin(), widget.items.end());
    tui::List list(std::move(items));
    list.block(screens::box(widget.title))
        .style(active_style(widget.active))
        .highlight_style(tui::Style().bg(Color::Blue).add_modifier(tui::Modifier::Italic));
    return list;
}

}  // namespace

// On the parameters screen the help follows the active column: columns 0 and 1 share the MHz help
// if either frequency editor is typing, column 2 has its own, and column 3 (Repeat) or any other
// column always gets the general help because Repeat never types.
std::string_view menu_help_text(const MenuFrameInputs& menu) {
    if (!menu.parameters) return PORT_HELP;
    const auto& [start, stop, points, repeat] = menu.editors;
    (void)repeat;
    switch (menu.column) {
        case 0:
        case 1: return start.typing() || stop.typing() ? MHZ_HELP : GENERAL_HELP;
        case 2: return points.typing() ? POINTS_HELP : GENERAL_HELP;
        default: return GENERAL_HELP;
    }
}

namespace {

void help_line(const MenuFrameInputs& menu, tui::Buffer& buf, tui::Rect area) {
    tui::Paragraph(tui::Text(menu_help_text(menu))).alignment(tui::Alignment::Center).render(area, buf);
}

}  // namespace

namespace screens {

// The editors go in the order start, stop, points, repeat; render_parameters pairs that index with
// its titles and with the active column.
MenuFrameInputs menu_frame_inputs(const UiState& state) {
    return MenuFrameInputs{state.screen == Screen::Parameters,
                           state.about_line,
                           state.column,
                           state.port_list_widget,
                           state.baud_list_widget,
                           state.port_list,
                           state.baud_list,
                           {state.start, state.stop, state.points, state.repeat}};
}

// A missing list widget is an error before anything is drawn, and the port list is checked first,
// so a frame with both missing reports Port.
std::expected<void, UiError> render_port_selection(MenuFrameInputs& menu, tui::Buffer& buf) {
    if (!menu.port_list_widget) {
        return std::unexpected(UiError::UninitializedItemList{"Port", 230, "src/ui/view"});
    }
    if (!menu.baud_list_widget) {
        return std::unexpected(UiError::UninitializedItemList{"Baud", 235, "src/ui/view"});
    }
    const tui::Rect column = middle_column(buf.area(), 100);
    // The one-line top and gap rows only hold space; lists get at least 10 rows and the help stays
    // on the last line.
    auto [top, about, gap, lists, help] =
        tui::vertical({Constraint::length(1), Constraint::length(3), Constraint::length(1),
                       Constraint::min(10), Constraint::length(1)})
            .areas(column);
    render_about(menu.about_line, buf, about);
    auto [ports, rates] =
        tui::horizontal({Constraint::percentage(50), Constraint::percentage(50)}).areas(lists);
    menu_list(*menu.port_list_widget).render(ports, buf, menu.port_list);
    menu_list(*menu.baud_list_widget).render(rates, buf, menu.baud_list);
    help_line(menu, buf, help);
    (void)top;
    (void)gap;
    return {};
}

void render_parameters(const MenuFrameInputs& menu, tui::Buffer& buf) {
    const tui::Rect column = middle_column(buf.area(), 100);
    // The rest row takes whatever height is left (at least 0), which pushes the help line to the
    // bottom.
    auto [top, about, gap, editors, rest, help] =
        tui::vertical({Constraint::length(1), Constraint::length(3), Constraint::length(1),
                       Constraint::length(3), Constraint::min(0), Constraint::length(1)})
            .areas(column);
    render_about(menu.about_line, buf, about);
    const auto cells = tui::horizontal({Constraint::percentage(25), Constraint::percentage(25),
                                        Constraint::percentage(25), Constraint::percentage(25)})
                           .areas(editors);
    const std::array<std::string_view, 4> titles{"Start Frequency", "Stop Frequency", "Points", "Repeat"};
    // Exactly one editor is drawn active when column is 0 to 3; a larger column leaves all four
    // grey.
    for (std::size_t i = 0; i < titles.size(); ++i) {
        tui::Paragraph(tui::Text(menu.editors[i].display_text()))
            .block(box(titles[i]))
            .style(active_style(i == menu.column))
            .render(cells[i], buf);
    }
    help_line(menu, buf, help);
    (void)top;
    (void)gap;
    (void)rest;
}

}  // namespace screens
}  // namespace vorlix::app
