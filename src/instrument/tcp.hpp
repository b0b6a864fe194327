#pragma once
// A TCP connection to a bridge or mock that relays the instrument's shell.
// Only numeric addresses are accepted: no name is ever looked up.

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string_view>

#include "base/io_error.hpp"
#include "instrument/interrupt.hpp"
#include "instrument/transport_fd.hpp"

namespace vorlix::instrument {

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    int family() const { return storage.ss_family; }
};

// "192.0.2.1:7355" or "[::1]:7355" (an IPv6 scope may follow as "%N").
// Anything else fails with InvalidInput "invalid socket address syntax".
std::expected<SocketAddress, base::IoError> parse_socket_address(std::string_view text);

class TcpStream {
public:
    // Connects, waiting at most `timeout_ms` (then TimedOut "connection timed
    // out"); reads and writes then wait at most `timeout_ms` each, and
    // no-delay is on. The socket is closed on every failure. A triggered
    // `interrupt` ends every wait and fails every later read and write (see
    // interrupt.hpp).
    static std::expected<TcpStream, base::IoError> connect(
        const SocketAddress& address, std::uint64_t timeout_ms,
        std::shared_ptr<const LinkInterrupt> interrupt = {});

    // 0 bytes when the peer has shut the stream down; a receive outlasting
    // the time-out fails with kind TimedOut.
    std::expected<std::size_t, base::IoError> read(std::span<std::uint8_t> buffer);
    std::expected<std::size_t, base::IoError> write_some(std::span<const std::uint8_t> bytes);
    // One attempt that never waits and ignores the interrupt.
    std::expected<std::size_t, base::IoError> write_now(std::span<const std::uint8_t> bytes);

    int native_handle() const { return fd_.get(); }

private:
    TcpStream(UniqueFd fd, std::uint64_t timeout_ms, std::shared_ptr<const LinkInterrupt> interrupt)
        : fd_(std::move(fd)), timeout_ms_(timeout_ms), interrupt_(std::move(interrupt)) {}

    UniqueFd fd_;
    std::uint64_t timeout_ms_;
    std::shared_ptr<const LinkInterrupt> interrupt_;
};

}  // namespace vorlix::instrument
