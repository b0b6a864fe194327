/*
 * Opens a TCP connection to a numeric address and serves reads and writes, each with its own
 * time-out. The socket is non-blocking from the moment it is made. Every wait is therefore a poll
 * through wait_for_link with a deadline and the interrupt, whether it is the connect, a read or a
 * write. attempt_until wraps recv and send in rounds: one try, then a wait until the socket is
 * ready, against one deadline per call. write_now is the exception: it makes a single send with no
 * poll and no interrupt check.
 */
#include "instrument/tcp.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "config/socket_address.hpp"

namespace vorlix::instrument {

using base::IoError;
using base::IoErrorKind;

namespace {

// Every rejection by the numeric parser maps to this one message; the parser's own reason is not
// passed on.
IoError syntax_error() { return IoError::custom(IoErrorKind::InvalidInput, "invalid socket address syntax"); }

using Clock = std::chrono::steady_clock;

// A receive or send that outlasts the time-out is reported as the time-out
// it is, as the socket's own time-out would.
IoError timed_out() { return IoError::from_errno(ETIMEDOUT); }

// One non-blocking attempt of `io` (a recv or send returning ssize_t), then
// waits for `events` until the time-out and tries again; the interrupt is
// checked before every attempt, so a trickling peer cannot keep an
// abandoned read going.
template <class Io>
std::expected<std::size_t, IoError> attempt_until(int fd, short events, std::uint64_t timeout_ms,
                                                  const LinkInterrupt* interrupt, Io io) {
    // The deadline is fixed once per call, so EINTR retries and repeated waits all share one
    // timeout_ms budget instead of restarting it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (auto open = check_not_abandoned(interrupt); !open) return std::unexpected(open.error());
        ssize_t n = io();
        if (n >= 0) return static_cast<std::size_t>(n);
        // A signal during recv or send is retried at once, without waiting.
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(IoError::from_errno(errno));
        auto ready = wait_for_link(fd, events, deadline, interrupt);
        if (!ready) return std::unexpected(ready.error());
        // A false readiness result from wait_for_link is reported as ETIMEDOUT, the same kind a
        // blocking socket's own time-out would give.
        if (!*ready) return std::unexpected(timed_out());
    }
}

std::expected<void, IoError> set_nonblocking(int fd, bool on) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return std::unexpected(IoError::from_errno(errno));
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (::fcntl(fd, F_SETFL, flags) < 0) return std::unexpected(IoError::from_errno(errno));
    return {};
}

// Used only after connect returned EINPROGRESS. Writability means only that the attempt has ended,
// so SO_ERROR is read to learn whether it succeeded; a refused or unreachable peer shows up as
// that error code.
std::expected<void, IoError> wait_connected(int fd, std::uint64_t timeout_ms,
                                            const LinkInterrupt* interrupt) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        auto ready = wait_for_link(fd, POLLOUT, deadline, interrupt);
        if (!ready) return std::unexpected(ready.error());
        if (!*ready) return std::unexpected(IoError::custom(IoErrorKind::TimedOut, "connection timed out"));
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) < 0) {
            return std::unexpected(IoError::from_errno(errno));
        }
        if (error != 0) return std::unexpected(IoError::from_errno(error));
        return {};
    }
}

std::expected<void, IoError> set_option(int fd, int level, int name, const void* value, socklen_t size) {
    if (::setsockopt(fd, level, name, value, size) < 0) {
        return std::unexpected(IoError::from_errno(errno));
    }
    return {};
}

}  // namespace

// Fills a sockaddr_in or sockaddr_in6 inside the storage, with the port in network byte order.
// length records which one it is, so connect passes the matching size.
std::expected<SocketAddress, IoError> parse_socket_address(std::string_view text) {
    const auto numeric = config::parse_numeric_socket_address(text);
    if (!numeric) return std::unexpected(syntax_error());
    SocketAddress address;
    if (numeric->family == config::NumericSocketAddress::Family::V6) {
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(numeric->port);
        // The "%N" scope is kept only for IPv6; sockaddr_in has no such field.
        v6.sin6_scope_id = numeric->scope;
        std::memcpy(&v6.sin6_addr, numeric->bytes.data(), sizeof v6.sin6_addr);
        std::memcpy(&address.storage, &v6, sizeof v6);
        address.length = sizeof v6;
    } else {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(numeric->port);
        std::memcpy(&v4.sin_addr, numeric->bytes.data(), sizeof v4.sin_addr);
        std::memcpy(&address.storage, &v4, sizeof v4);
        address.length = sizeof v4;
    }
    return address;
}

std::expected<TcpStream, IoError> TcpStream::connect(const SocketAddress& address, std::uint64_t timeout_ms,
                                                     std::shared_ptr<const LinkInterrupt> interrupt) {
    // UniqueFd closes the socket on each early return below, which is how a failure leaves nothing
    // open. SOCK_CLOEXEC keeps the socket out of child processes.
    UniqueFd fd(::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return std::unexpected(IoError::from_errno(errno));

    if (auto ok = set_nonblocking(fd.get(), true); !ok) return std::unexpected(ok.error());
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) < 0) {
        // A non-blocking connect normally returns EINPROGRESS, and only then is it awaited. An
        // immediate success skips the wait, and any other errno fails at once.
        if (errno != EINPROGRESS) return std::unexpected(IoError::from_errno(errno));
        if (auto ok = wait_connected(fd.get(), timeout_ms, interrupt.get()); !ok) {
            return std::unexpected(ok.error());
        }
    }
    // The socket stays non-blocking: every wait is a poll that also watches
    // the interrupt.
    const int on = 1;
    // With no-delay, each short shell command leaves at once instead of being held back to
    // coalesce with later bytes.
    if (auto ok = set_option(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on); !ok) {
        return std::unexpected(ok.error());
    }
    return TcpStream(std::move(fd), timeout_ms, std::move(interrupt));
}

std::expected<std::size_t, IoError> TcpStream::read(std::span<std::uint8_t> buffer) {
    return attempt_until(fd_.get(), POLLIN, timeout_ms_, interrupt_.get(),
                         [&] { return ::recv(fd_.get(), buffer.data(), buffer.size(), 0); });
}

std::expected<std::size_t, IoError> TcpStream::write_some(std::span<const std::uint8_t> bytes) {
    // No SIGPIPE: a peer that went away is an error value like any other.
    return attempt_until(fd_.get(), POLLOUT, timeout_ms_, interrupt_.get(),
                         [&] { return ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL); });
}

// Unlike write_some, there is no poll and no deadline. EAGAIN on a full send buffer comes back as
// an error straight away, and a partial count is returned as it is.
std::expected<std::size_t, IoError> TcpStream::write_now(std::span<const std::uint8_t> bytes) {
    for (;;) {
        ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(IoError::from_errno(errno));
    }
}

}  // namespace vorlix::instrument
