#include "line_speed.hpp"

#include <asm/ioctls.h>
#include <asm/termbits.h>

// <sys/ioctl.h> drags in the C library's termios definitions, which clash
// with the kernel's; the prototype is all that is needed here.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace vorlix::test {

std::uint32_t line_speed(int fd) {
    termios2 settings{};
    if (ioctl(fd, TCGETS2, &settings) < 0) return 0;
    return settings.c_ospeed;
}

}  // namespace vorlix::test
