#pragma once
// Reads back the line speed a port's driver reports, so a test can see that
// a rate outside the classic termios table really took effect.

#include <cstdint>

namespace vorlix::test {

// The output speed the driver now reports, or 0 if it cannot be read.
std::uint32_t line_speed(int fd);

}  // namespace vorlix::test
