#pragma once
// The drawing of each screen; render_ui picks one by `UiState::screen`.

#include <cstdint>
#include <expected>

#include "app/state/frame_inputs.hpp"
#include "app/state/ui_error.hpp"
#include "tui/core/buffer.hpp"

namespace vorlix::app {
struct UiState;
}

namespace vorlix::app::screens {

// Each screen in two steps: gathering what its frame shows (the frame's key,
// frame_inputs.hpp), and drawing from those inputs alone, so a frame drawn
// shows nothing its key leaves out.

// The two menus. Drawing a list scrolls it to keep its selection visible,
// in the inputs' own list state.
MenuFrameInputs menu_frame_inputs(const UiState& state);
std::expected<void, UiError> render_port_selection(MenuFrameInputs& inputs, tui::Buffer& buf);
void render_parameters(const MenuFrameInputs& inputs, tui::Buffer& buf);

// The running single scan and the final status.
ScanFrameInputs scan_frame_inputs(const UiState& state);
std::expected<void, UiError> render_acquiring(const ScanFrameInputs& inputs, tui::Buffer& buf);
void render_finished(const ScanFrameInputs& inputs, tui::Buffer& buf);
// The gauge's ratio for a progress in percent.
double progress_ratio(std::uint64_t progress);

// The Plot and the Live screen.
ChartFrameInputs chart_frame_inputs(const UiState& state, tui::Rect area, bool live);
std::expected<void, UiError> render_chart_screen(UiState& state, const ChartFrameInputs& inputs,
                                                 tui::Buffer& buf);

}  // namespace vorlix::app::screens
