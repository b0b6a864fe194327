#include "app/services/ports.hpp"

#include <libserialport.h>

#include <cerrno>

namespace vorlix::app {
namespace {

// SP_ERR_FAIL carries an operating-system error; the other codes do not, so each gets a fixed kind
// and description, and SP_ERR_ARG shares its case with any code not listed here.
PortError library_error(sp_return code) {
    switch (code) {
        case SP_ERR_FAIL: {
            // The errno-style code sets both kinds; the library's message, when present, replaces
            // only the text, and is then released with the library's own free call.
            PortError error = PortError::from_errno(sp_last_error_code());
            char* message = sp_last_error_message();
            if (message != nullptr) {
                error = PortError(error.kind(), error.io_kind(), message);
                sp_free_error_message(message);
            }
            return error;
        }
        case SP_ERR_MEM:
            return PortError{instrument::SerialErrorKind::Io, base::IoErrorKind::OutOfMemory,
                             "out of memory while listing serial ports"};
        case SP_ERR_SUPP:
            return PortError{instrument::SerialErrorKind::Unknown, base::IoErrorKind::Other,
                             "serial port enumeration is not supported on this system"};
        case SP_ERR_ARG:
        default:
            return PortError{instrument::SerialErrorKind::InvalidInput, base::IoErrorKind::InvalidInput,
                             "invalid argument to the serial port enumeration"};
    }
}

PortEntry describe(sp_port* port) {
    PortEntry entry;
    // A device whose name cannot be read is still listed, nameless.
    if (const char* name = sp_get_port_name(port)) entry.name = name;
    return entry;
}

}  // namespace

std::expected<PortList, PortError> list_serial_ports() {
    sp_port** ports = nullptr;
    sp_return result = sp_list_ports(&ports);
    if (result != SP_OK) {
        // The library frees its partial list and clears the pointer on
        // failure; freeing again here only guards against a library that
        // does not.
        if (ports != nullptr) sp_free_port_list(ports);
        return std::unexpected(library_error(result));
    }
    PortList list;
    // The list ends at a null entry; checking `ports` itself first keeps a null list from being
    // dereferenced.
    for (sp_port** p = ports; p != nullptr && *p != nullptr; ++p) list.push_back(describe(*p));
    // Freed only after every entry has been described, since the names are read from the library's
    // port structures.
    sp_free_port_list(ports);
    return list;
}

PortList tcp_port_list(const config::ConnectionConfig& connection) {
    return PortList{PortEntry{"tcp://" + connection.tcp_address}};
}

std::expected<PortList, PortError> build_port_list(const config::Config& config, PortUse use,
                                                   const PortEnumerator& enumerate) {
    if (use == PortUse::Viewer) return PortList{};
    if (config.connection.backend == config::Backend::Tcp) return tcp_port_list(config.connection);
    // An empty std::function falls back to the library enumeration.
    return enumerate ? enumerate() : list_serial_ports();
}

}  // namespace vorlix::app
