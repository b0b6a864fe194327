#include "app/screens/render.hpp"

#include <utility>
#include <variant>

#include "app/screens/screens.hpp"
#include "app/state/ui_state.hpp"

namespace vorlix::app {
namespace {

FrameInputs frame_inputs(const UiState& state, tui::Rect area) {
    switch (state.screen) {
        case Screen::PortSelection:
        case Screen::Parameters: return FrameInputs{area, screens::menu_frame_inputs(state)};
        case Screen::Acquiring:
        case Screen::Finished: return FrameInputs{area, screens::scan_frame_inputs(state)};
        case Screen::Plot:
        case Screen::Live: break;
    }
    return FrameInputs{area, screens::chart_frame_inputs(state, area, state.screen == Screen::Live)};
}

// Draws the frame from the very inputs that are its key, so what the frame
// shows is all in the key.
std::expected<void, UiError> draw(UiState& state, FrameInputs& inputs, tui::Buffer& buf) {
    if (auto* menu = std::get_if<MenuFrameInputs>(&inputs.screen)) {
        std::expected<void, UiError> drawn;
        if (menu->parameters) {
            screens::render_parameters(*menu, buf);
        } else {
            drawn = screens::render_port_selection(*menu, buf);
        }
        // Drawing scrolls a list to keep its selection visible: the state
        // and the key both keep the lists as drawing left them.
        state.port_list = menu->port_list;
        state.baud_list = menu->baud_list;
        return drawn;
    }
    if (auto* scan = std::get_if<ScanFrameInputs>(&inputs.screen)) {
        if (scan->finished) {
            screens::render_finished(*scan, buf);
            return {};
        }
        if (state.progress_gauge) state.progress_gauge->ratio = screens::progress_ratio(scan->progress);
        return screens::render_acquiring(*scan, buf);
    }
    return screens::render_chart_screen(state, std::get<ChartFrameInputs>(inputs.screen), buf);
}

}  // namespace

std::expected<void, UiError> render_ui(UiState& state, tui::Buffer& buf) {
    FrameInputs inputs = frame_inputs(state, buf.area());
    return draw(state, inputs, buf);
}

std::expected<void, UiError> render_ui(UiState& state, tui::Frame& frame) {
    FrameInputs inputs = frame_inputs(state, frame.area());
    if (state.frame_memo && state.frame_memo->inputs == inputs &&
        frame.keep_previous(state.frame_memo->frame)) {
        return {};
    }
    state.frame_memo.reset();
    auto drawn = draw(state, inputs, frame.buffer());
    if (!drawn) return drawn;
    state.frame_memo = FrameMemo{std::move(inputs), frame.id()};
    return {};
}

}  // namespace vorlix::app
