/*
 * Turns a ByteStream into the instrument's command-and-reply exchange. Writes go straight to the
 * stream, while every read passes through one 8192-byte buffer: `read_exact` takes bytes through
 * `peek` and `consume`, and `peek` calls `fill` only once the buffer is empty. `read_until_prompt`
 * takes one byte at a time so that it stops right after the prompt; any bytes behind the prompt
 * stay in the buffer and begin the next reply. The silence allowance, which a MeasurementWindow
 * sets, decides how long `fill` keeps retrying reads that time out.
 */
#include "instrument/shell.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include "base/text.hpp"

namespace vorlix::instrument {

using base::IoError;
using base::IoErrorKind;

void sleep_pause(std::chrono::milliseconds pause) {
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
}

std::chrono::microseconds measurement_allowance(std::uint64_t points, std::uint64_t repeat) {
    constexpr std::uint64_t most = std::chrono::microseconds(std::chrono::hours(24)).count();
    // The instrument keeps a repeat of at most 10000; clamping first keeps the product in range.
    const std::uint64_t extra = std::min<std::uint64_t>(repeat, 10'000) - std::min<std::uint64_t>(repeat, 1);
    const auto per_point = static_cast<std::uint64_t>(POINT_BASE_TIME.count()) +
                           extra * static_cast<std::uint64_t>(EXTRA_REPEAT_TIME.count());
    // Each point costs at least POINT_BASE_TIME, so the division is never by zero. For example,
    // 101 points at repeat 5 cost 100000 + 4 × 111 = 100444 µs each, 10144844 µs in all. Comparing
    // against most / per_point first keeps the product from overflowing, and the result is capped
    // at a day.
    const std::uint64_t total = points > most / per_point ? most : points * per_point;
    return std::chrono::microseconds(static_cast<std::chrono::microseconds::rep>(total));
}

ShellConnection::ShellConnection(std::unique_ptr<ByteStream> stream, std::size_t max_response_bytes,
                                 Sleeper sleeper, ShellClock clock)
    : stream_(std::move(stream)),
      buffer_(std::make_unique<std::uint8_t[]>(BUFFER_SIZE)),
      max_response_bytes_(max_response_bytes),
      sleeper_(sleeper ? std::move(sleeper) : Sleeper(sleep_pause)),
      clock_(clock ? std::move(clock) : ShellClock([] { return std::chrono::steady_clock::now(); })) {}

ShellConnection::ShellConnection(Transport transport, std::size_t max_response_bytes, Sleeper sleeper,
                                 ShellClock clock)
    : ShellConnection(std::make_unique<Transport>(std::move(transport)), max_response_bytes,
                      std::move(sleeper), std::move(clock)) {}

std::expected<void, IoError> ShellConnection::fill(std::optional<ShellTime> until) {
    // With `until` set, the allowance is never used; without it, the deadline is fixed at the
    // first time-out and does not move with later retries.
    std::optional<ShellTime> give_up = until;
    for (;;) {
        auto got = stream_->read(std::span<std::uint8_t>(buffer_.get(), BUFFER_SIZE));
        if (got) {
            if (*got == 0) {
                return std::unexpected(
                    IoError::custom(IoErrorKind::UnexpectedEof, "failed to fill whole buffer"));
            }
            // `peek` calls this only when every buffered byte is consumed, so resetting the
            // offsets drops nothing unread.
            consumed_ = 0;
            // The clamp keeps `filled_` within the buffer even if a stream reports more bytes than
            // the span it was given.
            filled_ = std::min(*got, BUFFER_SIZE);
            return {};
        }
        const IoErrorKind kind = got.error().kind();
        if (kind == IoErrorKind::Interrupted) continue;
        if (kind == IoErrorKind::TimedOut || kind == IoErrorKind::WouldBlock) {
            const ShellTime now = clock_();
            // The first time-out has already waited the read time-out; the
            // allowance comes on top of it.
            if (!give_up) give_up = now + silence_allowance_;
            // With a zero allowance the deadline equals now, so the first time-out is returned as
            // it is.
            if (now < *give_up) continue;
        }
        return std::unexpected(got.error());
    }
}

std::expected<std::span<const std::uint8_t>, IoError> ShellConnection::peek(std::optional<ShellTime> until) {
    if (consumed_ == filled_) {
        if (auto filled = fill(until); !filled) return std::unexpected(std::move(filled.error()));
    }
    return std::span<const std::uint8_t>(buffer_.get() + consumed_, filled_ - consumed_);
}

// Clamping keeps `consumed_` from ever passing `filled_`, so `buffered()` cannot wrap around.
void ShellConnection::consume(std::size_t n) { consumed_ += std::min(n, filled_ - consumed_); }

std::expected<void, IoError> ShellConnection::read_exact(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        // No `until` is passed, so a silent link is given only the current silence allowance.
        auto buffered = peek();
        if (!buffered) return std::unexpected(std::move(buffered.error()));
        const std::size_t n = std::min(out.size() - done, buffered->size());
        std::memcpy(out.data() + done, buffered->data(), n);
        consume(n);
        done += n;
    }
    return {};
}

void ShellConnection::pause(std::chrono::milliseconds pause) {
    if (pause.count() > 0) sleeper_(pause);
}

std::expected<void, TransportError> write_command(ShellConnection& shell, std::string_view command) {
    bool printable = std::all_of(command.begin(), command.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte <= 0x7E;
    });
    // The command is checked before anything is written, so a refused command leaves no partial
    // line on the link.
    if (command.empty() || !printable) return std::unexpected(TransportError::InvalidCommand{});

    static constexpr std::uint8_t terminator[] = {'\r'};
    ByteStream& stream = shell.stream();
    auto sent =
        stream.write_all(std::span(reinterpret_cast<const std::uint8_t*>(command.data()), command.size()));
    if (sent) sent = stream.write_all(terminator);
    if (sent) sent = stream.flush();
    if (!sent) return std::unexpected(TransportError::Io{std::move(sent.error())});
    return {};
}

std::expected<std::string, TransportError> read_until_prompt(ShellConnection& shell) {
    std::string reply;
    for (;;) {
        std::uint8_t byte = 0;
        auto got = shell.read_exact(std::span(&byte, 1));
        if (!got) return std::unexpected(TransportError::Io{std::move(got.error())});
        reply.push_back(static_cast<char>(byte));
        // The prompt test comes before the length test, so a reply that ends exactly at the limit
        // still succeeds. With a limit of 10, seven bytes followed by "ch>" are returned.
        if (reply.ends_with(PROMPT)) {
            reply.resize(reply.size() - PROMPT.size());
            return reply;
        }
        if (reply.size() >= shell.max_response_bytes()) {
            return std::unexpected(TransportError::ResponseTooLong{shell.max_response_bytes()});
        }
    }
}

std::expected<std::string, TransportError> run_command(ShellConnection& shell, std::string_view command,
                                                       std::chrono::milliseconds after_write,
                                                       std::chrono::milliseconds after_reply) {
    if (auto sent = write_command(shell, command); !sent) return std::unexpected(sent.error());
    shell.pause(after_write);
    auto reply = read_until_prompt(shell);
    if (!reply) return std::unexpected(std::move(reply.error()));
    shell.pause(after_reply);
    return base::lossy_utf8(*reply);
}

std::expected<std::string, TransportError> command_checked(ShellConnection& shell, std::string_view command,
                                                           std::chrono::milliseconds after_write,
                                                           std::chrono::milliseconds after_reply) {
    auto reply = run_command(shell, command, after_write, after_reply);
    if (!reply) return reply;
    // Only a reply that read successfully is checked; transport errors from `run_command` pass
    // through unchanged.
    if (reply_rejects(*reply, command)) {
        return std::unexpected(TransportError::CommandRejected{std::string(command), std::move(*reply)});
    }
    return reply;
}

namespace {

bool line_rejects(std::string_view line, std::string_view unknown_word_answer) {
    static constexpr std::array<std::string_view, 3> prefixes = {"error:", "usage:", "unknown command"};
    const std::string_view trimmed = base::trim_unicode_whitespace(line);
    // This comparison is case-sensitive, while the prefixes below are matched after ASCII
    // lower-casing.
    if (trimmed == unknown_word_answer) return true;
    const std::string lowered = base::ascii_lower(trimmed);
    for (std::string_view prefix : prefixes) {
        if (lowered.starts_with(prefix)) return true;
    }
    return false;
}

}  // namespace

bool reply_rejects(std::string_view reply, std::string_view command) {
    // When the command has no space, `find` returns npos and the whole command becomes the word.
    // For example, "sweep 1 2" gives the word "sweep", and the unknown-word answer looked for is
    // "sweep?".
    const std::string_view word = command.substr(0, command.find(' '));
    const std::string unknown_word_answer = std::string(word) + "?";
    const auto lines = base::split_lines(reply);
    return std::any_of(lines.begin(), lines.end(),
                       [&](std::string_view line) { return line_rejects(line, unknown_word_answer); });
}

}  // namespace vorlix::instrument
