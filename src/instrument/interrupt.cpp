/*
 * LinkInterrupt pairs an atomic flag with a non-blocking eventfd: trigger() sets the flag, then
 * makes the descriptor readable so any poll watching it wakes. The flag alone decides; sleep_for
 * and wait_for_link recheck it on every pass, and the descriptor only cuts their waits short.
 */
#include "instrument/interrupt.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

namespace vorlix::instrument {

using base::IoError;
using base::IoErrorKind;
using Clock = std::chrono::steady_clock;

LinkInterrupt::LinkInterrupt() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void LinkInterrupt::trigger() {
    // The flag is stored before the write, so a poller woken by the descriptor already sees it
    // set.
    triggered_.store(true, std::memory_order_release);
    if (!fd_.valid()) return;
    // The counter is never read back, so the descriptor stays readable; a
    // write that finds it full has nothing left to do.
    const std::uint64_t one = 1;
    while (::write(fd_.get(), &one, sizeof one) < 0 && errno == EINTR) {}
}

void LinkInterrupt::sleep_for(std::chrono::milliseconds pause) const {
    const auto deadline = Clock::now() + pause;
    while (!triggered()) {
        // Rounding up keeps a remainder such as 0.4 ms as a 1 ms wait instead of ending the pause
        // early.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return;
        if (!fd_.valid()) {
            std::this_thread::sleep_for(left);
            return;
        }
        pollfd pfd{fd_.get(), POLLIN, 0};
        (void)::poll(&pfd, 1, static_cast<int>(left.count()));
    }
}

IoError abandoned_error() {
    return IoError::custom(IoErrorKind::ConnectionAborted, "abandoned at the user's request");
}

bool is_abandoned(const IoError& error) { return error == abandoned_error(); }

std::expected<void, IoError> check_not_abandoned(const LinkInterrupt* interrupt) {
    if (interrupt != nullptr && interrupt->triggered()) return std::unexpected(abandoned_error());
    return {};
}

std::expected<bool, IoError> wait_for_link(int fd, short events, Clock::time_point deadline,
                                           const LinkInterrupt* interrupt) {
    for (;;) {
        if (auto open = check_not_abandoned(interrupt); !open) return std::unexpected(open.error());
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        // A passed deadline is a plain false, not an error.
        if (left.count() <= 0) return false;
        // A negative descriptor is skipped by poll.
        pollfd pfds[2] = {{fd, events, 0}, {interrupt ? interrupt->wait_handle() : -1, POLLIN, 0}};
        int ready = ::poll(pfds, 2, static_cast<int>(left.count()));
        if (ready < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(IoError::from_errno(errno));
        }
        // Abandonment wins over a link that became ready in the same poll.
        if (pfds[1].revents != 0) continue;  // seen by the check above
        if (pfds[0].revents != 0) return true;
    }
}

}  // namespace vorlix::instrument
