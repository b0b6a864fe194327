// The screens of a single scan that has not produced a plot: the running
// scan with its gauge, and the final status.

#include "app/screens/frame.hpp"
#include "app/screens/screens.hpp"
#include "app/state/ui_state.hpp"
#include "tui/core/layout.hpp"
#include "tui/widgets/line_gauge.hpp"

namespace vorlix::app::screens {

using tui::Color;
using tui::Constraint;

namespace {

// Shown in the red box when the finished scan carries no error message.
constexpr std::string_view UNSPECIFIED_ERROR = "An unspecified error occurred";

// The filled part of the gauge is blue and the unfilled part red.
tui::LineGauge gauge_widget(const std::string& label, double ratio) {
    tui::LineGauge g;
    g.label(tui::Line(label))
        .ratio(ratio)
        // Without colours the filled part shows as a reversed bar.
        .filled_style(fg(Color::Blue).mono(tui::Modifier::Reversed))
        .unfilled_style(fg(Color::Red));
    return g;
}

}  // namespace

ScanFrameInputs scan_frame_inputs(const UiState& state) {
    // All five values come under one lock, so status, info, error, progress and phase belong to
    // the same moment, unlike the live header's separate locks. finished and gauge_label are
    // filled in below, from outside the record.
    ScanFrameInputs in = state.acquisition->with_lock([](const workers::AcquisitionShared& r) {
        return ScanFrameInputs{false, r.status, r.info, r.error, r.progress, r.phase, std::nullopt};
    });
    in.finished = state.screen == Screen::Finished;
    // Without a cached gauge, gauge_label stays empty and render_acquiring returns an error.
    if (state.progress_gauge) in.gauge_label = state.progress_gauge->label;
    return in;
}

// Clamps to 100 and scales to 0–1: 42 gives 0.42, and 150 gives 1.0.
double progress_ratio(std::uint64_t progress) {
    return std::min<double>(static_cast<double>(progress), 100.0) / 100.0;
}

std::expected<void, UiError> render_acquiring(const ScanFrameInputs& in, tui::Buffer& buf) {
    if (!in.gauge_label) {
        return std::unexpected(UiError::UninitializedItemList{"Progress", 280, "src/ui/view"});
    }
    const tui::Rect column = middle_column(buf.area(), 90);
    auto [operation, gauge, details, spare1, spare2] =
        tui::vertical({Constraint::length(3), Constraint::length(1), Constraint::min(10),
                       Constraint::length(1), Constraint::length(1)})
            .areas(column);
    tui::Paragraph(tui::Text(in.status))
        .block(box("Operation"))
        .style(fg(Color::White))
        .render(operation, buf);
    // The ratio is computed from the inputs, so the drawn gauge matches the frame's key. render_ui
    // writes the same ratio into the cached gauge separately.
    gauge_widget(*in.gauge_label, progress_ratio(in.progress)).render(gauge, buf);
    wrapped_box(tui::Text(in.info), "TinySA Info").style(fg(Color::White)).render(details, buf);
    (void)spare1;
    (void)spare2;
    return {};
}

void render_finished(const ScanFrameInputs& in, tui::Buffer& buf) {
    const std::optional<std::string>& error = in.error;

    const tui::Rect column = middle_column(buf.area(), 90);
    auto [top, failure, gap, summary, gap2, exit] =
        tui::vertical({Constraint::length(1), Constraint::length(3), Constraint::length(1),
                       Constraint::min(10), Constraint::length(1), Constraint::length(1)})
            .areas(column);
    // The red box shows the error text, or the fixed fallback when there is none.
    wrapped_box(tui::Text(error ? std::string_view(*error) : UNSPECIFIED_ERROR), "Status")
        .style(fg(Color::Red))
        .render(failure, buf);
    // The summary reads "Last status: <phase>", then "Last message: <status>", then the error,
    // which is empty when there is none.
    std::string text = "Last status: ";
    text += workers::scan_phase_name(in.phase);
    text += "\nLast message: ";
    text += in.status;
    text += "\n";
    text += error.value_or("");
    wrapped_box(tui::Text(text), "Status").render(summary, buf);
    tui::Paragraph(tui::Text("Press \u21b2 or q to exit"))
        .alignment(tui::Alignment::Center)
        .render(exit, buf);
    (void)top;
    (void)gap;
    (void)gap2;
}

}  // namespace vorlix::app::screens
