#pragma once
// The number form of the scan files: the shortest text that reads back as
// the same double, never in exponent form and without a fraction for whole
// values ("240", "-87.46875", "0.5").

#include <cstddef>
#include <string>

namespace vorlix::scan_csv {

// Room for the longest number text, that of the smallest subnormal (under
// 330 bytes).
inline constexpr std::size_t MAX_NUMBER_CHARS = 400;

// Writes the text into `out`, which must hold MAX_NUMBER_CHARS bytes, and
// returns its end.
char* format_number(char* out, double value);
std::string format_number(double value);

}  // namespace vorlix::scan_csv
