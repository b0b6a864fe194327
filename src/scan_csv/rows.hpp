#pragma once
// The lines of a scan file, one per sample: the frequency, a comma, the
// level and a line feed. A long sweep is handed on in parts, so its whole
// text is never held in memory at once.

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string_view>

#include "base/io_error.hpp"
#include "instrument/types.hpp"

namespace vorlix::scan_csv {

// Lines per part.
inline constexpr std::size_t ROWS_PER_PART = 32768;

// Receives the text of consecutive parts; an error ends the writing.
using RowSink = std::function<std::expected<void, base::IoError>(std::string_view text)>;

// Hands the text of all lines to `sink`, part after part in order, and
// returns the first error it reports. An empty sweep calls it with nothing.
std::expected<void, base::IoError> write_rows(std::span<const instrument::Sample> samples,
                                              const RowSink& sink);

}  // namespace vorlix::scan_csv
