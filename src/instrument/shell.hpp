#pragma once
// The host side of the instrument's line-oriented shell: a command line
// ended by one carriage return goes out, and the reply is every byte up to
// the next prompt "ch>".
//
// The real shell echoes each printable byte of a command (the carriage
// return comes back as "\r\n"), and its prompt "ch> " has a trailing blank,
// so a reply usually begins with that blank, then the echo, then the output.
// Replies are returned as received; the parsers skip the echo themselves.
//
// Commands are strictly sequential. Bytes read past a prompt stay in the
// connection's buffer and begin the next reply; only the start of a run
// discards pending output (`sync_shell`, shell_sync.hpp).
//
// A read gives up on a silent link after the transport's read time-out.
// While the instrument measures, it may stay silent far longer: inside a
// `MeasurementWindow` a read waits `measurement_allowance` beyond that.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/io_error.hpp"
#include "instrument/errors.hpp"
#include "instrument/transport.hpp"

namespace vorlix::instrument {

inline constexpr std::string_view PROMPT = "ch>";

// Blocks the calling thread for a pause of the protocol. Injected so tests
// can observe the pauses without sleeping.
using Sleeper = std::function<void(std::chrono::milliseconds)>;

// The real sleeper; a zero pause returns at once.
void sleep_pause(std::chrono::milliseconds pause);

// Tells the time for the waits of the protocol. Injected so tests can let
// time pass with the reads that time out, without waiting.
using ShellTime = std::chrono::steady_clock::time_point;
using ShellClock = std::function<ShellTime()>;

// Per point the instrument measures for a base that depends on the
// resolution bandwidth, up to 100 ms at the narrowest, plus 111 µs for each
// repeat above 1.
inline constexpr std::chrono::microseconds POINT_BASE_TIME{100'000};
inline constexpr std::chrono::microseconds EXTRA_REPEAT_TIME{111};

// How long the instrument may stay silent while it measures `points` points
// at `repeat`: points × (POINT_BASE_TIME + (repeat − 1) × EXTRA_REPEAT_TIME).
// Waiting this long beyond the read time-out keeps a slow measurement from
// being taken for a dead link, and a dead link is still found. Saturates at
// a day.
std::chrono::microseconds measurement_allowance(std::uint64_t points, std::uint64_t repeat);

class ShellConnection {
public:
    static constexpr std::size_t BUFFER_SIZE = 8192;

    // `max_response_bytes` is the reply limit (`serial.max_response_bytes`).
    // An empty sleeper means `sleep_pause`, an empty clock the steady clock.
    ShellConnection(std::unique_ptr<ByteStream> stream, std::size_t max_response_bytes, Sleeper sleeper = {},
                    ShellClock clock = {});
    ShellConnection(Transport transport, std::size_t max_response_bytes, Sleeper sleeper = {},
                    ShellClock clock = {});

    ShellConnection(ShellConnection&&) noexcept = default;
    ShellConnection& operator=(ShellConnection&&) noexcept = default;

    // Fills `out` exactly through the read buffer. A stream error is returned
    // as it is, an end of stream first gives UnexpectedEof "failed to fill
    // whole buffer"; Interrupted reads are repeated.
    std::expected<void, base::IoError> read_exact(std::span<std::uint8_t> out);

    // Waits for at least one byte when none is buffered, then shows every
    // buffered byte not yet consumed; `consume` takes the first `n` of them.
    // A read that times out is tried again while the silence allowance lasts
    // (counted from the end of the first time-out) or, with `until`, until a
    // time-out ends at or after that time; then its error is returned.
    std::expected<std::span<const std::uint8_t>, base::IoError> peek(std::optional<ShellTime> until = {});
    void consume(std::size_t n);

    ShellTime now() const { return clock_(); }

    std::size_t max_response_bytes() const { return max_response_bytes_; }
    // Bytes already read from the stream and not yet consumed.
    std::size_t buffered() const { return filled_ - consumed_; }

    // Writes go straight to the stream; the read buffer is not touched.
    ByteStream& stream() { return *stream_; }

    // Sleeps `pause` through the sleeper; zero sleeps nothing.
    void pause(std::chrono::milliseconds pause);

    // How much longer than the read time-out a read waits on a silent link.
    std::chrono::microseconds silence_allowance() const { return silence_allowance_; }
    void set_silence_allowance(std::chrono::microseconds allowance) { silence_allowance_ = allowance; }

private:
    std::expected<void, base::IoError> fill(std::optional<ShellTime> until);

    std::unique_ptr<ByteStream> stream_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t consumed_ = 0;
    std::size_t filled_ = 0;
    std::size_t max_response_bytes_;
    Sleeper sleeper_;
    ShellClock clock_;
    std::chrono::microseconds silence_allowance_{0};
};

// While it lives, reads on `shell` wait `allowance` beyond the read time-out
// for a measurement to send its output; the allowance before comes back
// after it.
class MeasurementWindow {
public:
    MeasurementWindow(ShellConnection& shell, std::chrono::microseconds allowance)
        : shell_(shell), before_(shell.silence_allowance()) {
        shell.set_silence_allowance(allowance);
    }
    ~MeasurementWindow() { shell_.set_silence_allowance(before_); }
    MeasurementWindow(const MeasurementWindow&) = delete;
    MeasurementWindow& operator=(const MeasurementWindow&) = delete;

private:
    ShellConnection& shell_;
    std::chrono::microseconds before_;
};

// Sends `command` then "\r" as a separate write, then flushes. An empty
// command or one with a byte outside 0x20..=0x7E fails with InvalidCommand
// and sends nothing; a stream failure is Io.
std::expected<void, TransportError> write_command(ShellConnection& shell, std::string_view command);

// Everything up to the next prompt, the prompt removed: raw bytes, not
// necessarily UTF-8. A reply whose length reaches the limit before the
// prompt ends fails with ResponseTooLong (the prompt is tested first, so
// n bytes need n + 3 <= limit). A read failure is Io; the partial reply is
// dropped.
std::expected<std::string, TransportError> read_until_prompt(ShellConnection& shell);

// Write, pause `after_write`, read the reply, pause `after_reply`, and return
// the reply as UTF-8 text (invalid sequences become U+FFFD). A failed write
// or read returns at once, without the pauses that would follow it.
std::expected<std::string, TransportError> run_command(ShellConnection& shell, std::string_view command,
                                                       std::chrono::milliseconds after_write,
                                                       std::chrono::milliseconds after_reply);

// `run_command`, then refuses the reply with CommandRejected (the command
// and the whole reply) when `reply_rejects` says so.
std::expected<std::string, TransportError> command_checked(ShellConnection& shell, std::string_view command,
                                                           std::chrono::milliseconds after_write,
                                                           std::chrono::milliseconds after_reply);

// True when a line of the reply to `command` reports that it was refused:
// trimmed and lower-cased it starts with "error:", "usage:" or "unknown
// command", or trimmed it is exactly the command's first word and "?", the
// shell's answer to a word it does not know. The echo never ends in "?".
bool reply_rejects(std::string_view reply, std::string_view command);

}  // namespace vorlix::instrument
