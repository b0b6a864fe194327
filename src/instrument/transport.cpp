/*
 * Forwards ByteStream calls to whichever concrete stream a Transport holds, and opens that stream
 * from the configuration. read, write_some and write_now reach SerialPort or TcpStream through
 * std::visit. flush does work only for a serial port. open_transport picks the backend from the
 * connection settings and wraps each failure in that backend's OpenError alternative.
 */
#include "instrument/transport.hpp"

#include "base/file_io.hpp"

namespace vorlix::instrument {

using base::IoError;

// The retry and WriteZero rules live in base::write_all_with. Each round calls the virtual
// write_some, so a subclass's own write_some is the one used.
std::expected<void, IoError> ByteStream::write_all(std::span<const std::uint8_t> bytes) {
    return base::write_all_with([this](std::span<const std::uint8_t> rest) { return write_some(rest); },
                                bytes);
}

std::expected<std::size_t, IoError> Transport::read(std::span<std::uint8_t> buffer) {
    return std::visit([&](auto& stream) { return stream.read(buffer); }, stream_);
}

std::expected<std::size_t, IoError> Transport::write_some(std::span<const std::uint8_t> bytes) {
    return std::visit([&](auto& stream) { return stream.write_some(bytes); }, stream_);
}

std::expected<void, IoError> Transport::flush() {
    // A TCP stream has nothing to drain at this level, so flush succeeds without any call.
    if (auto* port = std::get_if<SerialPort>(&stream_)) return port->flush();
    return {};
}

std::expected<std::size_t, IoError> Transport::write_now(std::span<const std::uint8_t> bytes) {
    return std::visit([&](auto& stream) { return stream.write_now(bytes); }, stream_);
}

LinkSettings link_settings(const config::Config& config) {
    return LinkSettings{config.connection, config.port, config.baudrate, config.serial.timeout_ms};
}

std::expected<Transport, OpenError> open_transport(const LinkSettings& link,
                                                   std::shared_ptr<const LinkInterrupt> interrupt) {
    if (link.connection.backend == config::Backend::Tcp) {
        // A malformed address fails before any socket is made. Address errors and connect errors
        // both come back as OpenError::Tcp.
        auto address = parse_socket_address(link.connection.tcp_address);
        if (!address) return std::unexpected(OpenError::Tcp{std::move(address.error())});
        auto stream = TcpStream::connect(*address, link.connection.tcp_timeout_ms, std::move(interrupt));
        if (!stream) return std::unexpected(OpenError::Tcp{std::move(stream.error())});
        return Transport(std::move(*stream));
    }
    // Any backend other than Tcp falls through to the serial port.
    auto port = SerialPort::open(link.port, link.baudrate, link.serial_timeout_ms, std::move(interrupt));
    if (!port) return std::unexpected(OpenError::Serial{std::move(port.error())});
    return Transport(std::move(*port));
}

}  // namespace vorlix::instrument
