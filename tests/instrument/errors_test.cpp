/*
 * Checks the three views every error type offers, its display text, its debug text and the display
 * of its cause, across transport, raw-scan, open, serial and acquisition errors. describe()
 * reduces any error to a Case by calling display() and debug() and asking ErrorRef for the source,
 * and cases() pairs each Case with the strings it must produce. The first test compares them field
 * by field. The second builds a recovery nested inside a recovery, copies it, destroys the
 * original, and walks the copy's cause chain link by link.
 */
#include "instrument/errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

// GCC 12 with sanitizer instrumentation flags moves of std::variant values
// holding a string alternative as maybe-uninitialized, even when another
// alternative is active; every value below is fully initialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace vorlix::instrument {
namespace {

using base::IoError;
using base::IoErrorKind;

// One shared I/O error; its debug form is io_debug, and it is reused inside every wrapper so each
// expected string can be built from the same pieces.
IoError timed_out() { return IoError::custom(IoErrorKind::TimedOut, "Operation timed out"); }

// The response keeps its leading space and its CRLFs, and display appends it verbatim after the
// colon, which is why the expected texts show two spaces after "device rejected \"resume\":".
TransportError rejected_resume() {
    return TransportError::CommandRejected{"resume", " resume\r\nerror: busy\r\n"};
}

// Every error type reduced to the three things a caller can ask of it.
struct Case {
    std::string name;
    std::string display;
    std::string debug;
    // Holds only the cause's display text, not the cause object, so an error without a cause
    // compares equal to std::nullopt.
    std::optional<std::string> source;  // display of the cause, if any
};

// Works for any error type E because the cause is reached through ErrorRef rather than a member of
// E; a cause reports only its display() here.
template <class E>
Case describe(std::string name, const E& error) {
    auto source = ErrorRef(error).source();
    return {std::move(name), error.display(), error.debug(),
            source ? std::optional(source->display()) : std::nullopt};
}

// The Case produced from a real error next to the three strings it must equal.
struct Expected {
    Case actual;
    std::string display;
    std::string debug;
    std::optional<std::string> source;
};

std::vector<Expected> cases() {
    // Reused inside the Io, Transport and Recovery debug texts, so a change to the IoError debug
    // format touches only this line.
    const std::string io_debug = R"(Custom { kind: TimedOut, error: "Operation timed out" })";
    // Worked examples: Alignment{0, 0x0A} displays the byte in lower-case hex as 0x0a but debugs
    // it in decimal as 10. ZeroReadbackMismatch{128, 174} takes requested before actual, so it
    // reads "readback is 174 dB after requesting 128 dB". Wrapping a TransportError in an
    // AcquisitionError leaves display unchanged and adds Transport(...) to debug. A Recovery's
    // source is its primary, not the failed resume.
    return {
        {describe("transport io", TransportError(TransportError::Io{timed_out()})),
         "serial transport: Operation timed out", "Io(" + io_debug + ")", "Operation timed out"},
        {describe("too long", TransportError(TransportError::ResponseTooLong{65536})),
         "serial response exceeds 65536 bytes", "ResponseTooLong(65536)", std::nullopt},
        {describe("invalid command", TransportError(TransportError::InvalidCommand{})),
         "a shell command must be one nonempty printable ASCII line", "InvalidCommand", std::nullopt},
        {describe("rejected", TransportError(TransportError::CommandRejected{
                                  "sweep \"a\"", " sweep\r\nusage: sweep {start}\r\n"})),
         "device rejected \"sweep \\\"a\\\"\":  sweep\r\nusage: sweep {start}\r\n",
         R"(CommandRejected { command: "sweep \"a\"", response: " sweep\r\nusage: sweep {start}\r\n" })",
         std::nullopt},
        {describe("transport protocol", TransportError(TransportError::Protocol{RawScanError::MissingEnd{}})),
         "raw scan is missing its closing brace", "Protocol(MissingEnd)", std::nullopt},
        {describe("invalid request",
                  RawScanError(RawScanError::InvalidRequest{"start frequency must not exceed"})),
         "invalid scan request: start frequency must not exceed",
         R"(InvalidRequest("start frequency must not exceed"))", std::nullopt},
        {describe("missing start", RawScanError(RawScanError::MissingStart{})),
         "raw scan is missing its opening brace", "MissingStart", std::nullopt},
        {describe("length", RawScanError(RawScanError::Length{8, 7})), "raw frame has 7 bytes; expected 8",
         "Length { expected: 8, actual: 7 }", std::nullopt},
        {describe("alignment", RawScanError(RawScanError::Alignment{0, 0x0A})),
         "sample 0 has alignment byte 0x0a; expected 0x78", "Alignment { index: 0, found: 10 }",
         std::nullopt},
        {describe("alignment high", RawScanError(RawScanError::Alignment{1000000, 0xFF})),
         "sample 1000000 has alignment byte 0xff; expected 0x78", "Alignment { index: 1000000, found: 255 }",
         std::nullopt},
        {describe("open tcp",
                  OpenError(OpenError::Tcp{IoError::custom(IoErrorKind::TimedOut, "connection timed out")})),
         "TCP connection: connection timed out",
         R"(Tcp(Custom { kind: TimedOut, error: "connection timed out" }))", "connection timed out"},
        {describe("open serial", OpenError(OpenError::Serial{SerialError::from_errno(ENOENT)})),
         "serial connection: No such file or directory",
         R"(Serial(SerialError { kind: NoDevice, description: "No such file or directory" }))",
         "No such file or directory"},
        {describe("serial busy", SerialError::from_errno(EBUSY)), "Device or resource busy",
         R"(SerialError { kind: Io(ResourceBusy), description: "Device or resource busy" })", std::nullopt},
        {describe("acq transport io", AcquisitionError(TransportError::Io{timed_out()})),
         "serial transport: Operation timed out", "Transport(Io(" + io_debug + "))", "Operation timed out"},
        {describe("acq transport rejected", AcquisitionError(rejected_resume())),
         "device rejected \"resume\":  resume\r\nerror: busy\r\n",
         R"(Transport(CommandRejected { command: "resume", response: " resume\r\nerror: busy\r\n" }))",
         std::nullopt},
        {describe("acq transport protocol",
                  AcquisitionError(TransportError::Protocol{RawScanError::MissingEnd{}})),
         "raw scan is missing its closing brace", "Transport(Protocol(MissingEnd))", std::nullopt},
        {describe("acq protocol", AcquisitionError(RawScanError::Length{8, 7})),
         "raw frame has 7 bytes; expected 8", "Protocol(Length { expected: 8, actual: 7 })", std::nullopt},
        {describe("missing identity", AcquisitionError(AcquisitionError::MissingIdentity{})),
         "the instrument returned an empty version or info reply", "MissingIdentity", std::nullopt},
        {describe("unknown", AcquisitionError(IdentityError(IdentityError::Kind::Unknown))),
         "unsupported device identity; expected tinySA_v\u2026 or tinySA4_v\u2026 in "
         "version/info",
         "Device(Unknown)", std::nullopt},
        {describe("conflicting", AcquisitionError(IdentityError(IdentityError::Kind::Conflicting))),
         "conflicting device identity: replies identify both tinySA Basic and Ultra", "Device(Conflicting)",
         std::nullopt},
        {describe("conflicting revision",
                  AcquisitionError(IdentityError(IdentityError::Kind::ConflictingRevision))),
         "conflicting device identity: replies identify multiple tinySA Ultra revisions",
         "Device(ConflictingRevision)", std::nullopt},
        {describe("unexpected model", AcquisitionError(AcquisitionError::UnexpectedModel{
                                          InstrumentFamily::Basic, InstrumentFamily::Ultra})),
         "configured model tinySA Basic does not match detected tinySA Ultra family",
         "UnexpectedModel { expected: Basic, actual: Ultra }", std::nullopt},
        {describe("missing command",
                  AcquisitionError(AcquisitionError::MissingCommand{InstrumentFamily::Ultra, "ultra"})),
         "tinySA Ultra family firmware does not advertise required command \"ultra\"",
         R"(MissingCommand { model: Ultra, command: "ultra" })", std::nullopt},
        {describe("missing zero", AcquisitionError(AcquisitionError::MissingZeroReadback{174})),
         "could not confirm the raw-level offset after configuring zero 174",
         "MissingZeroReadback { requested: 174 }", std::nullopt},
        {describe("zero mismatch", AcquisitionError(AcquisitionError::ZeroReadbackMismatch{128, 174})),
         "raw-level offset readback is 174 dB after requesting 128 dB",
         "ZeroReadbackMismatch { requested: 128, actual: 174 }", std::nullopt},
        {describe("sweep mismatch", AcquisitionError(AcquisitionError::SweepReadbackMismatch{
                                        800000000, 5400000000, "0 800000000\r\n"})),
         "ZS406 did not confirm the requested Ultra sweep 800000000\u20135400000000 Hz; readback "
         "was \"0 800000000\\r\\n\"",
         R"(SweepReadbackMismatch { requested_start: 800000000, requested_stop: 5400000000, response: "0 800000000\r\n" })",
         std::nullopt},
        {describe("recovery", AcquisitionError(AcquisitionError::Recovery{
                                  AcquisitionError(TransportError::Io{timed_out()}), rejected_resume()})),
         "serial transport: Operation timed out; additionally, resume failed: device rejected "
         "\"resume\":  resume\r\nerror: busy\r\n",
         "Recovery { primary: Transport(Io(" + io_debug +
             R"()), recovery: CommandRejected { command: "resume", response: " resume\r\nerror: busy\r\n" } })",
         "serial transport: Operation timed out"},
    };
}

// Compares each field separately, so a failure names which view is wrong for which case.
TEST(AcquisitionErrors, DisplayDebugAndSource) {
    for (const Expected& c : cases()) {
        SCOPED_TRACE(c.actual.name);
        EXPECT_EQ(c.actual.display, c.display);
        EXPECT_EQ(c.actual.debug, c.debug);
        EXPECT_EQ(c.actual.source, c.source);
    }
}

// The cause chain of a recovery runs through its primary down to the I/O
// error; a copy is deep and outlives the original.
TEST(AcquisitionErrors, RecoveryChainAndCopy) {
    // The outer Recovery's primary is itself a Recovery whose primary is the timed-out I/O error;
    // the outer recovery error, ResponseTooLong{256}, sits off the cause chain.
    std::optional<AcquisitionError> original(
        AcquisitionError::Recovery{AcquisitionError(AcquisitionError::Recovery{
                                       AcquisitionError(TransportError::Io{timed_out()}), rejected_resume()}),
                                   TransportError::ResponseTooLong{256}});
    // Copied while the original still exists, so that destroying the original next shows whether
    // the copy shares any storage with it.
    AcquisitionError copy = *original;
    const std::string display = original->display();
    // From here on, anything read through copy must come from the copy's own storage.
    original.reset();

    EXPECT_EQ(copy.display(), display);
    std::vector<std::string> chain;
    // Follows source() until a link has no cause; each link is recorded by its debug text.
    for (auto cause = copy.source(); cause; cause = cause->source()) {
        chain.push_back(cause->debug());
    }
    const AcquisitionError& inner = *copy.get_if<AcquisitionError::Recovery>()->primary;
    // Three links: the inner Recovery, then that Recovery's primary (the transport Io error), then
    // the bare IoError, whose own source is empty.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0], inner.debug());
    EXPECT_EQ(chain[1], inner.get_if<AcquisitionError::Recovery>()->primary->debug());
    EXPECT_EQ(chain[2], timed_out().debug());
}

}  // namespace
}  // namespace vorlix::instrument
