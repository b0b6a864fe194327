/*
 * Builds the text of the instrument layer's errors and links each error to its cause. Most types
 * here hold a variant. display gives the sentence meant for the user; debug gives a structured
 * form built from debug_wrap and debug_quote; source returns the error underneath, if any, as an
 * ErrorRef, so a caller can follow a chain of causes. SerialError::from_errno maps
 * operating-system codes onto the serial error kinds. AcquisitionError::Recovery holds another
 * AcquisitionError behind a unique_ptr, so its copy, assignment, comparison and destruction are
 * written out by hand.
 */
#include "instrument/errors.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/debug_form.hpp"

namespace vorlix::instrument {

namespace {

using base::debug_quote;
using base::debug_wrap;
using base::Overloaded;

// display text of a family, copied into an owned string so it can be joined with +.
std::string family_text(InstrumentFamily family) { return std::string(display_name(family)); }
std::string family_debug(InstrumentFamily family) { return std::string(debug_name(family)); }

}  // namespace

// ---- SerialError -----------------------------------------------------------

SerialError SerialError::from_errno(int code) {
    // ENOENT, ENODEV and ENXIO become NoDevice, and EINVAL becomes InvalidInput. Every other code
    // becomes Io, carrying the IoErrorKind that IoError derives from the same code. In each case
    // the description is strerror's text.
    switch (code) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return SerialError(SerialErrorKind::NoDevice, base::IoErrorKind::Other, std::strerror(code));
        case EINVAL:
            return SerialError(SerialErrorKind::InvalidInput, base::IoErrorKind::Other, std::strerror(code));
        default:
            return SerialError(SerialErrorKind::Io, base::IoError::from_errno(code).kind(),
                               std::strerror(code));
    }
}

std::string SerialError::debug() const {
    std::string kind_text;
    switch (kind_) {
        case SerialErrorKind::NoDevice: kind_text = "NoDevice"; break;
        case SerialErrorKind::InvalidInput: kind_text = "InvalidInput"; break;
        case SerialErrorKind::Unknown: kind_text = "Unknown"; break;
        // Only the Io kind nests a second name, that of its IoErrorKind.
        case SerialErrorKind::Io: kind_text = debug_wrap("Io", base::kind_name(io_kind_)); break;
    }
    // The description is quoted by debug_quote, so any quotes or control characters in the system
    // text stay readable.
    return "SerialError { kind: " + kind_text + ", description: " + debug_quote(description_) + " }";
}

// ---- RawScanError ----------------------------------------------------------

RawScanError::RawScanError(const RawScanError& other) = default;
RawScanError::RawScanError(RawScanError&& other) noexcept = default;
RawScanError& RawScanError::operator=(const RawScanError& other) = default;
RawScanError& RawScanError::operator=(RawScanError&& other) noexcept = default;
RawScanError::~RawScanError() = default;

std::string RawScanError::display() const {
    return std::visit(
        Overloaded{
            [](const InvalidRequest& e) { return "invalid scan request: " + e.message; },
            [](const MissingStart&) { return std::string("raw scan is missing its opening brace"); },
            [](const Length& e) {
                return "raw frame has " + std::to_string(e.actual) + " bytes; expected " +
                       std::to_string(e.expected);
            },
            [](const Alignment& e) {
                // Two hex digits plus the terminator. %02x pads, so a byte of 7 prints as "07".
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(e.found));
                return "sample " + std::to_string(e.index) + " has alignment byte 0x" + hex +
                       "; expected 0x78";
            },
            [](const MissingEnd&) { return std::string("raw scan is missing its closing brace"); },
            [](const EndedEarly& e) {
                // Received and expected are both counts of points, giving "after 3 of 101 points"
                // for a sweep cut short.
                return "the instrument ended the sweep after " + std::to_string(e.received) + " of " +
                       std::to_string(e.expected) + " points (a key or touch on the instrument?)";
            },
        },
        value());
}

std::string RawScanError::debug() const {
    return std::visit(
        Overloaded{
            [](const InvalidRequest& e) { return debug_wrap("InvalidRequest", debug_quote(e.message)); },
            [](const MissingStart&) { return std::string("MissingStart"); },
            [](const Length& e) {
                return "Length { expected: " + std::to_string(e.expected) +
                       ", actual: " + std::to_string(e.actual) + " }";
            },
            [](const Alignment& e) {
                // found is printed in decimal here, while display prints it in hex: a byte 0x41
                // appears as 65.
                return "Alignment { index: " + std::to_string(e.index) +
                       ", found: " + std::to_string(e.found) + " }";
            },
            [](const MissingEnd&) { return std::string("MissingEnd"); },
            [](const EndedEarly& e) {
                return "EndedEarly { received: " + std::to_string(e.received) +
                       ", expected: " + std::to_string(e.expected) + " }";
            },
        },
        value());
}

// ---- TransportError --------------------------------------------------------

const base::IoError* TransportError::io_error() const {
    // Points into this error's own Io alternative, so the pointer lives only as long as this
    // TransportError.
    const auto* io = get_if<Io>();
    return io ? &io->error : nullptr;
}

std::string TransportError::display() const {
    return std::visit(Overloaded{
                          [](const Io& e) { return "serial transport: " + e.error.display(); },
                          [](const ResponseTooLong& e) {
                              return "serial response exceeds " + std::to_string(e.limit) + " bytes";
                          },
                          [](const InvalidCommand&) {
                              return std::string("a shell command must be one nonempty printable ASCII line");
                          },
                          [](const CommandRejected& e) {
                              // The command is quoted, but the device's response is appended as it
                              // came.
                              return "device rejected " + debug_quote(e.command) + ": " + e.response;
                          },
                          [](const Protocol& e) { return e.error.display(); },
                          [](const NoShellAnswer& e) {
                              // seconds and received come from the error as stored; nothing is
                              // recomputed here.
                              return "the instrument's shell did not answer within " +
                                     std::to_string(e.seconds) + " s (" + std::to_string(e.received) +
                                     " other bytes received)";
                          },
                      },
                      value());
}

std::string TransportError::debug() const {
    return std::visit(
        Overloaded{
            [](const Io& e) { return debug_wrap("Io", e.error.debug()); },
            [](const ResponseTooLong& e) { return debug_wrap("ResponseTooLong", std::to_string(e.limit)); },
            [](const InvalidCommand&) { return std::string("InvalidCommand"); },
            [](const CommandRejected& e) {
                // Unlike display, debug quotes the response too.
                return "CommandRejected { command: " + debug_quote(e.command) +
                       ", response: " + debug_quote(e.response) + " }";
            },
            [](const Protocol& e) { return debug_wrap("Protocol", e.error.debug()); },
            [](const NoShellAnswer& e) {
                return "NoShellAnswer { seconds: " + std::to_string(e.seconds) +
                       ", received: " + std::to_string(e.received) + " }";
            },
        },
        value());
}

std::optional<ErrorRef> TransportError::source() const {
    // A protocol fault shows its frame error's text and, like it, has no cause.
    if (const auto* io = io_error()) return ErrorRef(*io);
    return std::nullopt;
}

// ---- IdentityError ---------------------------------------------------------

std::string IdentityError::display() const {
    switch (kind_) {
        case Kind::Unknown:
            return "unsupported device identity; expected tinySA_v\u2026 or tinySA4_v\u2026 in "
                   "version/info";
        case Kind::Conflicting:
            return "conflicting device identity: replies identify both tinySA Basic and Ultra";
        case Kind::ConflictingRevision:
            return "conflicting device identity: replies identify multiple tinySA Ultra "
                   "revisions";
    }
    // Reached only for a kind_ outside the three enumerators, and gives an empty string.
    return {};
}

std::string IdentityError::debug() const {
    switch (kind_) {
        case Kind::Unknown: return "Unknown";
        case Kind::Conflicting: return "Conflicting";
        case Kind::ConflictingRevision: return "ConflictingRevision";
    }
    // As in display, an unlisted kind gives an empty string.
    return {};
}

// ---- OpenError -------------------------------------------------------------

std::string OpenError::display() const {
    return std::visit(Overloaded{
                          [](const Tcp& e) { return "TCP connection: " + e.error.display(); },
                          [](const Serial& e) { return "serial connection: " + e.error.display(); },
                      },
                      value());
}

std::string OpenError::debug() const {
    return std::visit(Overloaded{
                          [](const Tcp& e) { return debug_wrap("Tcp", e.error.debug()); },
                          [](const Serial& e) { return debug_wrap("Serial", e.error.debug()); },
                      },
                      value());
}

std::optional<ErrorRef> OpenError::source() const {
    // Each alternative gives its inner error as the cause, so an OpenError always has a source.
    return std::visit(Overloaded{
                          [](const Tcp& e) -> std::optional<ErrorRef> { return ErrorRef(e.error); },
                          [](const Serial& e) -> std::optional<ErrorRef> { return ErrorRef(e.error); },
                      },
                      value());
}

// ---- AcquisitionError ------------------------------------------------------

AcquisitionError::Recovery::Recovery(AcquisitionError primary_error, TransportError recovery_error)
    : primary(std::make_unique<AcquisitionError>(std::move(primary_error))),
      recovery(std::move(recovery_error)) {}

// Copies the pointed-to primary rather than the pointer, so the copy owns an error of its own.
// other.primary must be set: it is dereferenced unchecked.
AcquisitionError::Recovery::Recovery(const Recovery& other)
    : primary(std::make_unique<AcquisitionError>(*other.primary)), recovery(other.recovery) {}

// Self-assignment is skipped. Otherwise a fresh copy of the other primary replaces ours and frees
// the old one.
AcquisitionError::Recovery& AcquisitionError::Recovery::operator=(const Recovery& other) {
    if (this != &other) {
        primary = std::make_unique<AcquisitionError>(*other.primary);
        recovery = other.recovery;
    }
    return *this;
}

// The primary goes first, before the members are destroyed.
AcquisitionError::Recovery::~Recovery() { primary.reset(); }

// Compares the errors that the pointers hold, not the pointers themselves. Two Recovery values
// with null primaries are equal when their recovery errors are.
bool AcquisitionError::Recovery::operator==(const Recovery& other) const {
    if ((primary == nullptr) != (other.primary == nullptr)) return false;
    if (primary && !(*primary == *other.primary)) return false;
    return recovery == other.recovery;
}

std::string AcquisitionError::display() const {
    return std::visit(
        Overloaded{
            [](const Transport& e) { return e.error.display(); },
            [](const Protocol& e) { return e.error.display(); },
            [](const MissingIdentity&) {
                return std::string("the instrument returned an empty version or info reply");
            },
            [](const Device& e) { return e.error.display(); },
            [](const UnexpectedModel& e) {
                // Uses the families' display names, while debug uses their debug names.
                return "configured model " + family_text(e.expected) + " does not match detected " +
                       family_text(e.actual);
            },
            [](const MissingCommand& e) {
                return family_text(e.model) + " firmware does not advertise required command " +
                       debug_quote(e.command);
            },
            [](const MissingZeroReadback& e) {
                return "could not confirm the raw-level offset after configuring zero " +
                       std::to_string(e.requested);
            },
            [](const ZeroReadbackMismatch& e) {
                // Both values are printed in dB with to_string, so "readback is 0 dB after
                // requesting 128 dB" shows what was asked and what the device reported.
                return "raw-level offset readback is " + std::to_string(e.actual) + " dB after requesting " +
                       std::to_string(e.requested) + " dB";
            },
            [](const SweepReadbackMismatch& e) {
                // Start and stop are printed in Hz, joined by an en dash, and the raw readback
                // follows in quotes.
                return "ZS406 did not confirm the requested Ultra sweep " +
                       std::to_string(e.requested_start) + "\u2013" + std::to_string(e.requested_stop) +
                       " Hz; readback was " + debug_quote(e.response);
            },
            [](const Recovery& e) {
                // Recurses into the primary, so a primary that is itself a Recovery adds one
                // "additionally" clause per level.
                return e.primary->display() + "; additionally, resume failed: " + e.recovery.display();
            },
        },
        value());
}

std::string AcquisitionError::debug() const {
    return std::visit(
        Overloaded{
            [](const Transport& e) { return debug_wrap("Transport", e.error.debug()); },
            [](const Protocol& e) { return debug_wrap("Protocol", e.error.debug()); },
            [](const MissingIdentity&) { return std::string("MissingIdentity"); },
            [](const Device& e) { return debug_wrap("Device", e.error.debug()); },
            [](const UnexpectedModel& e) {
                return "UnexpectedModel { expected: " + family_debug(e.expected) +
                       ", actual: " + family_debug(e.actual) + " }";
            },
            [](const MissingCommand& e) {
                return "MissingCommand { model: " + family_debug(e.model) +
                       ", command: " + debug_quote(e.command) + " }";
            },
            [](const MissingZeroReadback& e) {
                return "MissingZeroReadback { requested: " + std::to_string(e.requested) + " }";
            },
            [](const ZeroReadbackMismatch& e) {
                return "ZeroReadbackMismatch { requested: " + std::to_string(e.requested) +
                       ", actual: " + std::to_string(e.actual) + " }";
            },
            [](const SweepReadbackMismatch& e) {
                return "SweepReadbackMismatch { requested_start: " + std::to_string(e.requested_start) +
                       ", requested_stop: " + std::to_string(e.requested_stop) +
                       ", response: " + debug_quote(e.response) + " }";
            },
            [](const Recovery& e) {
                // Recurses like display: the nested primary's debug text is embedded whole.
                return "Recovery { primary: " + e.primary->debug() + ", recovery: " + e.recovery.debug() +
                       " }";
            },
        },
        value());
}

std::optional<ErrorRef> AcquisitionError::source() const {
    // For Transport, the result is the transport error's own source (its IoError for Io) rather
    // than the TransportError itself, so one level is skipped.
    if (const auto* transport = get_if<Transport>()) return transport->error.source();
    // A Recovery's cause is its primary error, not the failed resume.
    if (const auto* recovery = get_if<Recovery>()) return ErrorRef(*recovery->primary);
    return std::nullopt;
}

}  // namespace vorlix::instrument
