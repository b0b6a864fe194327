/*
 * Checks a loaded Config against fixed bounds and stops at the first rule it breaks.
 * validate_config hands the whole check to first_failure. first_failure walks the rules in a fixed
 * order and returns the text of the first one that fails, and validate_config wraps that text in a
 * ConfigError::Validation. The bounds shared with other layers come from limits.hpp; the timeout
 * bound is local. Moving a rule changes which message a config with several faults gets.
 */
#include "config/validate.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "config/socket_address.hpp"
#include "config/limits.hpp"
#include "base/text.hpp"

namespace vorlix::config {

namespace {

// One upper bound for both serial.timeout_ms and connection.tcp_timeout_ms: 600000 ms is 600 s.
constexpr std::uint64_t MAX_TIMEOUT_MS = 600000;

bool is_word_binding(std::string_view b) { return b == "left" || b == "right" || b == "home"; }

// One printable character (not a C0 or C1 control, not DEL), or a key word;
// "q" is kept for quitting.
bool binding_form_ok(std::string_view b) {
    // Word bindings skip the character test. Any other binding must decode as exactly one UTF-8
    // character: for "ab", 'a' leaves pos at 1, not 2, so it is rejected.
    if (!is_word_binding(b)) {
        std::size_t pos = 0;
        const auto c = base::decode_utf8(b, pos);
        if (!c || pos != b.size()) return false;
        // Below 32 are the C0 controls, 127 is DEL and 128..159 are the C1 controls.
        if (*c < 32 || (*c >= 127 && *c <= 159)) return false;
    }
    // The "q" check runs after the form test, so "q" passes the form test and is still refused
    // here.
    return b != "q";
}

bool prefix_ok(std::string_view prefix) {
    // The limit counts bytes. Every byte of a multi-byte UTF-8 character falls outside the
    // accepted ranges, so any non-ASCII prefix fails.
    if (prefix.empty() || prefix.size() > 64) return false;
    return std::all_of(prefix.begin(), prefix.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-';
    });
}

// The message of the first binding rule broken, walking the actions in
// their fixed order; nullptr when all bindings are fine.
const char* check_bindings(const PlotBindings& b) {
    // This order decides which action's fault is reported first.
    const std::vector<std::string>* actions[] = {&b.zoom_in, &b.zoom_out, &b.pan_left, &b.pan_right,
                                                 &b.reset_view};
    // Every list is checked for emptiness before any binding's form, so an empty action is
    // reported even when an earlier action holds a malformed binding.
    for (const auto* list : actions) {
        if (list->empty()) return "each UI plot action must have at least one binding";
    }
    // Holds views into the config's own strings. It catches a repeat within one action as well as
    // across actions: zoom_in {"+", "+"} fails on the second "+".
    std::vector<std::string_view> seen;
    for (const auto* list : actions) {
        for (const std::string& binding : *list) {
            if (!binding_form_ok(binding)) {
                return "UI plot bindings must be one printable character or left/right/home; q is reserved";
            }
            if (std::find(seen.begin(), seen.end(), binding) != seen.end()) {
                return "UI plot bindings must not overlap";
            }
            seen.push_back(binding);
        }
    }
    return nullptr;
}

// The message of the first rule that fails, or nullptr.
const char* first_failure(const Config& c) {
    const auto& baudrates = c.serial.baudrates;
    if (baudrates.empty() || std::find(baudrates.begin(), baudrates.end(), 0u) != baudrates.end()) {
        return "serial.baudrates must contain nonzero values";
    }
    // Sorts a copy to find duplicates, leaving the configured order of baudrates untouched.
    std::vector<std::uint32_t> unique = baudrates;
    std::sort(unique.begin(), unique.end());
    if (std::unique(unique.begin(), unique.end()) != unique.end()) {
        return "serial.baudrates must not contain duplicates";
    }
    if (std::find(baudrates.begin(), baudrates.end(), c.baudrate) == baudrates.end()) {
        return "baudrate must be in serial.baudrates";
    }
    // start_frequency has no lower bound of its own. start <= stop <= 5400 bounds it from above.
    if (c.start_frequency > c.stop_frequency || c.stop_frequency < MIN_STOP_FREQUENCY_MHZ ||
        c.stop_frequency > MAX_FREQUENCY_MHZ) {
        return "frequencies must be ordered in 0\u20135400 MHz, with stop at least 10 MHz";
    }
    const auto& s = c.scan;
    if (s.min_points < MIN_SCAN_POINTS || s.min_points > s.max_points || s.max_points > MAX_SCAN_POINTS) {
        return "scan point bounds must satisfy 2 <= min_points <= max_points <= 1000001";
    }
    if (c.points < s.min_points || c.points > s.max_points) {
        return "points must be within scan.min_points and scan.max_points";
    }
    if (s.max_repeat < MIN_SCAN_REPEAT || s.max_repeat > MAX_SCAN_REPEAT || c.repeat < MIN_SCAN_REPEAT ||
        c.repeat > s.max_repeat) {
        return "repeat must be within 1..=scan.max_repeat, which cannot exceed 1000";
    }
    // points_step may equal max_points but may not exceed it.
    if (s.frequency_step_mhz < 1 || s.frequency_step_mhz > MAX_FREQUENCY_MHZ || s.points_step < 1 ||
        s.points_step > s.max_points) {
        return "scan keyboard steps must be positive and within their bounds";
    }
    if (s.zero_offset > MAX_ZERO_OFFSET)
        return "scan.zero_offset must fit the 16-bit fixed-point encoding (0..=2047)";
    if (c.serial.timeout_ms < 1 || c.serial.timeout_ms > MAX_TIMEOUT_MS) {
        return "serial.timeout_ms must be in 1..=600000";
    }
    if (c.connection.tcp_timeout_ms < 1 || c.connection.tcp_timeout_ms > MAX_TIMEOUT_MS) {
        return "connection.tcp_timeout_ms must be in 1..=600000";
    }
    const auto port = numeric_socket_port(c.connection.tcp_address);
    // A missing port (not a numeric address) and port 0 share one message.
    if (!port || *port == 0) return "connection.tcp_address must be a numeric IP:port with a nonzero port";
    if (c.serial.command_delay_ms > 60000 || c.serial.settle_delay_ms > 60000 ||
        c.serial.scan_delay_ms > 60000) {
        return "serial command delays cannot exceed 60000 ms";
    }
    if (c.serial.max_response_bytes < 256 || c.serial.max_response_bytes > 16777216) {
        return "serial.max_response_bytes must be in 256..=16777216";
    }
    if (c.ui.poll_interval_ms < 1 || c.ui.poll_interval_ms > 1000)
        return "ui.poll_interval_ms must be in 1..=1000";
    // Equal bounds fail !(max > min), so the chart always has a nonzero span.
    if (!std::isfinite(c.ui.chart_min_dbm) || !std::isfinite(c.ui.chart_max_dbm) ||
        !(c.ui.chart_max_dbm > c.ui.chart_min_dbm)) {
        return "UI chart bounds must be finite and increasing";
    }
    if (const char* message = check_bindings(c.ui.bindings)) return message;
    if (!prefix_ok(c.output.filename_prefix)) {
        return "output.filename_prefix must contain 1\u201364 ASCII letters, digits, underscores or hyphens";
    }
    if (c.output.directory.empty() || c.logging.directory.empty()) {
        return "output and logging directories must not be empty";
    }
    // No file name holds a NUL: such a directory would lose the first scan
    // only after it was acquired, or stop the start with a baffling error.
    if (c.output.directory.find('\0') != std::string::npos) {
        return "output.directory must not contain a NUL character";
    }
    if (c.logging.directory.find('\0') != std::string::npos) {
        return "logging.directory must not contain a NUL character";
    }
    // A filter made only of Unicode whitespace counts as empty.
    if (base::trim_unicode_whitespace(c.logging.filter).empty()) return "logging.filter must not be empty";
    return nullptr;
}

}  // namespace

std::expected<void, ConfigError> validate_config(const Config& config) {
    // The message is a string literal, so the pointer stays valid inside the returned error.
    if (const char* message = first_failure(config)) return std::unexpected(ConfigError::Validation{message});
    return {};
}

}  // namespace vorlix::config
