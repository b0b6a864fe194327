/*
 * Holds the selection state of the port and parameter screens and moves it. The constructor seeds
 * the port and baud lists and four number editors from the loaded configuration; the free
 * functions move the highlight in a list, step the focused editor, change column, and read back
 * the chosen port and baud rate. `column` is shared: on PortSelection 0 is the port list and 1 the
 * baud list, on Parameters 0 to 3 pick start, stop, points and repeat. Selections are optional
 * indices, checked against their list before use.
 */
#include "app/state/ui_state.hpp"

#include <algorithm>

#include "app/services/ports.hpp"
#include "app/state/menu_lists.hpp"
#include "app/state/ui_error.hpp"
#include "config/limits.hpp"

namespace vorlix::app {
namespace {

constexpr std::uint64_t MAX_FREQUENCY_MHZ = config::MAX_FREQUENCY_MHZ;
constexpr std::uint64_t MIN_STOP_MHZ = config::MIN_STOP_FREQUENCY_MHZ;

// The configured port if present, else the first preferred port present in
// configuration order (not list order), else the first port.
std::optional<std::size_t> initial_port(const std::vector<std::string>& names, const config::Config& config) {
    if (auto at = position_of(names, config.port)) return at;
    for (const std::string& preferred : config.serial.preferred_ports) {
        if (auto at = position_of(names, preferred)) return at;
    }
    // With no configured or preferred match the top entry is chosen; an empty list leaves nothing
    // selected, so selected_port later reports NoPortSelected.
    if (!names.empty()) return 0;
    return std::nullopt;
}

// An empty list clears the selection and the offset. Otherwise a missing selection counts as index
// 0, so Down from nothing selects index 1 and Up selects 0.
void move_in_list(ListState& list, std::size_t length, StepDirection direction) {
    if (length == 0) {
        list.selected.reset();
        list.offset = 0;
        return;
    }
    const std::size_t cur = list.selected.value_or(0);
    if (direction == StepDirection::Down) {
        // Compared before adding so that no stored index can wrap to the top.
        list.selected = cur >= length - 1 ? length - 1 : cur + 1;
    } else {
        // The min pulls a stale index back inside the list: with length 3 and selected 7, Up gives
        // 2, and Down also gives 2.
        list.selected = cur == 0 ? 0 : std::min(cur - 1, length - 1);
    }
}

}  // namespace

UiState::UiState(const PortList& ports, config::Config loaded, std::string path)
    : baudrates(loaded.serial.baudrates),
      acquisition(workers::make_acquisition_shared()),
      live(workers::make_live_shared()) {
    port_names.reserve(ports.size());
    for (const PortEntry& entry : ports) port_names.push_back(entry.name);
    // A configured rate missing from the list leaves baud_list unselected, and selected_baudrate
    // then reports MenuSelection.
    auto rate = std::find(baudrates.begin(), baudrates.end(), loaded.baudrate);
    if (rate != baudrates.end()) baud_list.selected = static_cast<std::size_t>(rate - baudrates.begin());
    port_list.selected = initial_port(port_names, loaded);

    const config::ScanConfig& scan = loaded.scan;
    // Each editor clamps the loaded value into its bounds.
    start = NumberInput::make(loaded.start_frequency, scan.frequency_step_mhz, 0, MAX_FREQUENCY_MHZ);
    stop = NumberInput::make(loaded.stop_frequency, scan.frequency_step_mhz, MIN_STOP_MHZ, MAX_FREQUENCY_MHZ);
    points = NumberInput::make(loaded.points, scan.points_step, scan.min_points, scan.max_points);
    repeat = NumberInput::make(loaded.repeat, 1, 1, scan.max_repeat);

    // Moved only after the lists and editors have read from `loaded`; moving it earlier would
    // leave them reading a moved-from value.
    config = std::move(loaded);
    config_path = std::move(path);
}

NumberInput* UiState::current_editor() {
    // Reuses the const switch and casts constness away; the object itself is non-const in this
    // overload.
    return const_cast<NumberInput*>(std::as_const(*this).current_editor());
}

const NumberInput* UiState::current_editor() const {
    // Columns 0 to 3 map to the editors regardless of screen; any other value gives nullptr.
    switch (column) {
        case 0: return &start;
        case 1: return &stop;
        case 2: return &points;
        case 3: return &repeat;
        default: return nullptr;
    }
}

// The first match wins, so a duplicated name resolves to its earliest index.
std::optional<std::size_t> position_of(const std::vector<std::string>& names, std::string_view text) {
    auto it = std::find(names.begin(), names.end(), text);
    if (it == names.end()) return std::nullopt;
    return static_cast<std::size_t>(it - names.begin());
}

void move_selection(UiState& state, StepDirection direction) {
    switch (state.screen) {
        case Screen::PortSelection:
            if (state.column == 0) {
                move_in_list(state.port_list, state.port_names.size(), direction);
            } else {
                move_in_list(state.baud_list, state.baudrates.size(), direction);
            }
            break;
        case Screen::Parameters:
            // On Parameters, Up and Down change the focused editor's value by its step rather than
            // moving a highlight.
            if (NumberInput* input = state.current_editor()) input->apply_step(direction);
            break;
        default: break;
    }
}

std::expected<void, UiError> move_column(UiState& state, ColumnDirection direction) {
    const bool right = direction == ColumnDirection::Right;
    switch (state.screen) {
        // Two columns here, so Left and Right jump straight to the port list (0) or the baud list
        // (1).
        case Screen::PortSelection: state.column = right ? 1 : 0; break;
        case Screen::Parameters:
            // Parameters stops at columns 0 and 3 instead of wrapping.
            if (right && state.column < 3) ++state.column;
            if (!right && state.column > 0) --state.column;
            break;
        default: break;
    }
    // The menu lists are rebuilt after every move, even when the column did not change, and their
    // failure is the result.
    return build_menu_lists(state);
}

std::expected<std::string, UiError> selected_port(const UiState& state) {
    const auto& sel = state.port_list.selected;
    // The bounds check also rejects an index left over from a longer list.
    if (sel && *sel < state.port_names.size()) return state.port_names[*sel];
    return std::unexpected(UiError::NoPortSelected{});
}

std::expected<std::uint32_t, UiError> selected_baudrate(const UiState& state) {
    const auto& sel = state.baud_list.selected;
    if (sel && *sel < state.baudrates.size()) return state.baudrates[*sel];
    return std::unexpected(UiError::MenuSelection{});
}

}  // namespace vorlix::app
