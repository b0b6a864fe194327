#include "scan_csv/number_format.hpp"

#include <charconv>

namespace vorlix::scan_csv {

char* format_number(char* out, double value) {
    // Plain notation with no precision gives the shortest round-trip digits.
    return std::to_chars(out, out + MAX_NUMBER_CHARS, value, std::chars_format::fixed).ptr;
}

std::string format_number(double value) {
    char text[MAX_NUMBER_CHARS];
    return std::string(text, format_number(text, value));
}

}  // namespace vorlix::scan_csv
