#pragma once
// A wake-up for a worker blocked on the instrument's link. The user
// interface triggers it; every wait of the link (a read, a write, a flush, a
// connect, a protocol pause) watches its descriptor beside the link's, so a
// triggered interrupt ends that wait at once, and every later read, write or
// flush fails at once, with `abandoned_error()`. Once triggered it stays
// triggered: a run that was told to give up never picks the link up again.

#include <poll.h>

#include <atomic>
#include <chrono>
#include <expected>

#include "base/io_error.hpp"
#include "instrument/transport_fd.hpp"

namespace vorlix::instrument {

class LinkInterrupt {
public:
    // Without a descriptor (the system refused one) the interrupt is still
    // seen between reads, only not inside a wait.
    LinkInterrupt();
    LinkInterrupt(const LinkInterrupt&) = delete;
    LinkInterrupt& operator=(const LinkInterrupt&) = delete;

    // From any thread, any number of times.
    void trigger();
    bool triggered() const { return triggered_.load(std::memory_order_acquire); }

    // Sleeps `pause`, or less once triggered.
    void sleep_for(std::chrono::milliseconds pause) const;

    // Readable once triggered; -1 when there is none.
    int wait_handle() const { return fd_.get(); }

private:
    UniqueFd fd_;
    std::atomic<bool> triggered_{false};
};

// The failure of a read, write or wait given up at the user's request:
// kind ConnectionAborted, "abandoned at the user's request".
base::IoError abandoned_error();
bool is_abandoned(const base::IoError& error);

// Waits until `fd` reports one of `events` (true) or `deadline` passes
// (false); a triggered `interrupt` (may be null) ends the wait with
// abandoned_error(). Poll's own failures are returned.
std::expected<bool, base::IoError> wait_for_link(int fd, short events,
                                                 std::chrono::steady_clock::time_point deadline,
                                                 const LinkInterrupt* interrupt);

// abandoned_error() when `interrupt` is set and triggered.
std::expected<void, base::IoError> check_not_abandoned(const LinkInterrupt* interrupt);

}  // namespace vorlix::instrument
