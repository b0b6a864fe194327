/*
 * Drives read_scanraw_frame and read_scanraw_bytes against a scripted fake instrument. Each test
 * queues reply chunks, time-outs, an end of stream or a write failure in a fake::FakeScript, opens
 * a ShellConnection over it and checks the decoded samples, progress reports, error and bytes
 * written. read_with wraps that sequence and hands the live connection to a callback before
 * returning, so a test can read the following reply and see that the frame read left it untouched.
 * The cases cover delimiter bytes inside records, per-chunk progress, response limits, time-outs
 * and a brace that ends the sweep early.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "instrument/fake_stream.hpp"
#include "instrument/scanraw.hpp"
#include "instrument/shell.hpp"
#include "scanraw_frames.hpp"

namespace vorlix::instrument {
namespace {

using testing_frames::as_text;
using testing_frames::frame_of;
using Progress = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Start 0 Hz, stop 10 Hz, two points, repeat 1: the smallest valid request, whose frame is 8
// bytes, the two braces plus 3 bytes a record.
constexpr ScanRequest TWO_POINTS{0, 10, 2, 1};

// The command as the fake instrument's reply begins with it: a leading space, the command and
// CRLF, while the bytes actually written end in a lone \r, as the written expectations show.
std::string echo(const ScanRequest& request) { return " " + scanraw_command(request) + "\r\n"; }

// What one read_with call leaves for the test: the decode result, every (received, total) progress
// report in order, and all bytes the shell wrote.
struct ReadResult {
    std::expected<std::vector<Sample>, AcquisitionError> samples;
    Progress progress;
    std::string written;
};

// Queues `reply` as the instrument's answer and reads one frame; the
// connection is handed to `after` so a test can look at what is left.
template <typename After>
ReadResult read_with(const std::vector<std::string>& chunks, const ScanRequest& request, std::size_t limit,
                     After after) {
    // Each chunk is queued as its own scripted reply, so splitting a frame across chunks makes the
    // reader join the pieces.
    fake::FakeScript script;
    for (const std::string& chunk : chunks) {
        script.reply(chunk);
    }
    // The limit bounds how much the shell will take while looking for the frame or the prompt; the
    // Failures cases hit it at 256 bytes.
    ShellConnection shell = script.shell(limit);
    Progress progress;
    // Zero offset 128 on the firmware axis throughout, so expected levels are raw / 32 − 128.
    auto samples = read_scanraw_frame(shell, request, 128, FrequencyAxis::Firmware,
                                      [&](std::uint64_t r, std::uint64_t n) { progress.emplace_back(r, n); });
    // Runs before the pause check and before the result is returned, while the connection still
    // holds whatever the frame read did not consume.
    after(shell);
    EXPECT_TRUE(script.pauses.empty()) << "scanraw is never paced";
    return {std::move(samples), std::move(progress), script.written};
}

// 65536 bounds none of the frames used here; the largest, 10001 points, is 30005 bytes.
ReadResult read_with(const std::vector<std::string>& chunks, const ScanRequest& request,
                     std::size_t limit = 65536) {
    return read_with(chunks, request, limit, [](ShellConnection&) {});
}

// The frame's first chunk ends at byte 5: brace at 0, record 0 at 1..3 and the first byte of
// record 1, so a record is split across reads.
TEST(ReadScanrawFrame, DelimiterBytesInDataAndTrailingReply) {
    // Levels whose bytes are "{", "}", ">" and "ch" inside the records; the
    // bytes after the prompt belong to the next reply and must stay.
    const std::uint16_t braces = '}' | ('{' << 8);
    // Bytes 'c' then 'h', the start of the "ch> " prompt, placed inside a record.
    const std::uint16_t prompt_like = 'c' | ('h' << 8);
    const std::uint16_t gt = '>' | ('}' << 8);
    const ScanRequest request{0, 30, 3, 1};
    const std::string frame = as_text(frame_of({braces, prompt_like, gt}));
    std::string next_reply;
    // The second chunk carries the rest of the frame, CRLF, the prompt, and then a whole further
    // reply; the read must stop at the first prompt after the closing brace.
    auto result = read_with({echo(request) + frame.substr(0, 5), frame.substr(5) + "\r\nch> resume\r\nch> "},
                            request, 65536, [&](ShellConnection& shell) {
                                auto next = read_until_prompt(shell);
                                ASSERT_TRUE(next.has_value());
                                next_reply = *next;
                            });
    ASSERT_TRUE(result.samples.has_value()) << result.samples.error().debug();
    ASSERT_EQ(result.samples->size(), 3u);
    EXPECT_EQ((*result.samples)[0].level_dbm, braces / 32.0 - 128);
    EXPECT_EQ((*result.samples)[1].level_dbm, prompt_like / 32.0 - 128);
    EXPECT_EQ((*result.samples)[2].level_dbm, gt / 32.0 - 128);
    // Only the command is written, ended by \r; the repeat of the request is not part of it.
    EXPECT_EQ(result.written, "scanraw 0 30 3\r");
    // The next reply is everything between the first and second prompt, left intact by the frame
    // read.
    EXPECT_EQ(next_reply, " resume\r\n");
}

// Progress is reported once per piece of at most 4096 bytes, each report giving bytes received so
// far and the frame's total size.
TEST(ReadScanrawFrame, ProgressPerChunk) {
    struct Case {
        std::uint64_t points;
        std::vector<std::uint64_t> percents;
    };
    // 101 points make a 305-byte frame, one report at 95%. 10001 points make 30005 bytes, reported
    // at 4097, 8193 … 28673 and 30005. The expected values fit 20 + 75 × received / total,
    // truncated: 20481 of 30005 gives 20 + 51 = 71.
    const Case cases[] = {
        {101, {95}},
        {10001, {30, 40, 50, 60, 71, 81, 91, 95}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.points);
        const ScanRequest request{240000000, 800000000, c.points, 1};
        const std::string frame = as_text(frame_of(std::vector<std::uint16_t>(c.points, 4096)));
        auto result = read_with({echo(request) + frame + "\r\nch> "}, request);
        ASSERT_TRUE(result.samples.has_value()) << result.samples.error().debug();
        EXPECT_EQ(result.samples->size(), c.points);
        std::vector<std::uint64_t> percents;
        // Starting at 1 lets the first report cover the opening brace plus one full 4096-byte
        // piece, 4097 bytes.
        std::uint64_t last = 1;
        for (auto [r, n] : result.progress) {
            EXPECT_EQ(n, frame.size());
            EXPECT_LE(r - last, 4096u);
            last = r;
            percents.push_back(scanraw_progress_percent(r, n));
        }
        // The last report must cover the whole frame, closing brace included.
        EXPECT_EQ(last, frame.size());
        EXPECT_EQ(percents, c.percents);
    }
}

TEST(ReadScanrawFrame, Failures) {
    const std::string good = as_text(frame_of({1, 2}));
    std::string bad_alignment = good;
    // Index 4 is record 1's alignment byte (1 + 3 × 1), hence Alignment{1, 'y'} below.
    bad_alignment[4] = 'y';
    std::string no_end = good;
    // Swapping the closing brace keeps the frame's length right, so only the end check fails.
    no_end.back() = ']';
    // 255 bytes of noise plus the opening brace fill exactly 256 bytes, the limit used with it
    // below.
    const std::string preamble_at_limit(255, 'a');

    struct Case {
        const char* name;
        std::vector<std::string> chunks;  // the stream then times out
        ScanRequest request;
        std::size_t limit;
        AcquisitionError error;
        const char* written;
    };
    const base::IoError timed_out = base::IoError::custom(base::IoErrorKind::TimedOut, "Operation timed out");
    // Noise of 256 bytes puts the opening brace past a 256-byte limit; a frame whose last two
    // bytes never come fails once the script runs dry; 300 bytes without a prompt overflow the
    // limit after a good frame. In each of those the command was already written, while a
    // one-point request is refused before anything is sent.
    const Case cases[] = {
        {"no_opening_brace_within_limit",
         {std::string(256, 'a') + good + "ch> "},
         TWO_POINTS,
         256,
         TransportError(TransportError::ResponseTooLong{256}),
         "scanraw 0 10 2\r"},
        {"closing_brace_missing",
         {echo(TWO_POINTS) + no_end + "ch> "},
         TWO_POINTS,
         65536,
         TransportError(TransportError::Protocol{RawScanError::MissingEnd{}}),
         "scanraw 0 10 2\r"},
        {"short_frame_times_out",
         {echo(TWO_POINTS) + good.substr(0, 6)},
         TWO_POINTS,
         65536,
         TransportError(TransportError::Io{timed_out}),
         "scanraw 0 10 2\r"},
        {"no_prompt_after_frame",
         {echo(TWO_POINTS) + good + std::string(300, 'z')},
         TWO_POINTS,
         256,
         TransportError(TransportError::ResponseTooLong{256}),
         "scanraw 0 10 2\r"},
        {"alignment_byte",
         {echo(TWO_POINTS) + bad_alignment + "ch> "},
         TWO_POINTS,
         65536,
         RawScanError(RawScanError::Alignment{1, 'y'}),
         "scanraw 0 10 2\r"},
        {"invalid_request_sends_nothing",
         {},
         {0, 10, 1, 1},
         65536,
         TransportError(TransportError::Protocol{
             RawScanError::InvalidRequest{"points must be 2..=1000001 and repeat 1..=1000"}}),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = read_with(c.chunks, c.request, c.limit);
        ASSERT_FALSE(result.samples.has_value());
        EXPECT_EQ(result.samples.error(), c.error) << result.samples.error().debug();
        EXPECT_EQ(result.written, c.written);
    }
    // The longest preamble the limit allows still reaches the frame.
    auto longest = read_with({preamble_at_limit + good + "ch> "}, TWO_POINTS, 256);
    // With no echo in front, 255 bytes of noise and the brace just fit the 256-byte limit that 256
    // bytes of noise overran.
    EXPECT_TRUE(longest.samples.has_value()) << longest.samples.error().debug();
}

// A "}" where a record should begin is the instrument ending the frame: the
// read stops there (the script has nothing more, so any further wait would
// fail as a time-out) and leaves what follows for the next reply.
TEST(ReadScanrawFrame, ABraceWhereARecordBeginsEndsTheSweepAtOnce) {
    // Ten points, so a complete frame would be 32 bytes.
    const ScanRequest request{0, 10000, 10, 1};
    // Record 0's two level bytes are both '}', so a brace inside a record must not end the sweep;
    // only a brace where an alignment byte is due does.
    const std::string full = as_text(frame_of({'}' | ('}' << 8), 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Received counts follow from the bytes after the opening brace, 3 a record: 4 bytes give 1,
    // 28 give 9, 5 + 8 + 3 = 16 give 5, 7 give 2.
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::size_t received;
    } cases[] = {
        {"no record", {echo(request) + "{}"}, 0},
        {"after one record, level bytes are braces", {echo(request) + full.substr(0, 4) + "}"}, 1},
        {"after nine records", {echo(request) + full.substr(0, 28) + "}"}, 9},
        {"in pieces", {echo(request) + full.substr(0, 5), full.substr(5, 8), full.substr(13, 3) + "}"}, 5},
        {"the brace alone in the last piece", {echo(request) + full.substr(0, 7), "}"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> chunks = c.chunks;
        chunks.back() += " resume\r\nch> ";  // whatever comes next is the next reply's
        std::string next_reply;
        auto result = read_with(chunks, request, 65536, [&](ShellConnection& shell) {
            auto next = read_until_prompt(shell);
            ASSERT_TRUE(next.has_value()) << next.error().display();
            next_reply = *next;
        });
        ASSERT_FALSE(result.samples.has_value());
        // EndedEarly carries the records received and the points requested.
        EXPECT_EQ(result.samples.error(), AcquisitionError(TransportError(TransportError::Protocol{
                                              RawScanError::EndedEarly{c.received, 10}})))
            << result.samples.error().debug();
        EXPECT_EQ(next_reply, " resume\r\n");
    }
    // The displayed text names both counts and points at a key or touch on the instrument as a
    // likely cause.
    const AcquisitionError shown =
        TransportError(TransportError::Protocol{RawScanError::EndedEarly{500, 10001}});
    EXPECT_EQ(shown.display(),
              "the instrument ended the sweep after 500 of 10001 points (a key or touch on the instrument?)");
}

// The fake read time-out is 1 s. Each wait for a piece of the frame, the
// opening brace's included, allows for measuring 20 points at the request's
// repeat beyond the time-out: 2 s at repeat 1, 4.2 s at repeat 1000.
TEST(ReadScanrawFrame, EachPieceMayTakeItsMeasurementTime) {
    // before_brace and between_pieces count the one-second time-outs scripted before the first and
    // second piece. The cases sit on either side of the allowance: at repeat 1 two time-outs pass
    // and three fail, at repeat 1000 five pass and six fail.
    struct Case {
        const char* name;
        std::uint64_t repeat;
        int before_brace;
        int between_pieces;
        bool completes;
    } cases[] = {
        {"repeat 1 within", 1, 2, 2, true},
        {"repeat 1, slow brace", 1, 3, 0, false},
        {"repeat 1, slow piece", 1, 0, 3, false},
        {"repeat 1000 within", 1000, 5, 5, true},
        {"repeat 1000, slow piece", 1000, 5, 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Forty points give a 122-byte frame, split at 61, the brace plus 20 records, so each
        // piece is the 20 points the allowance is sized for.
        const ScanRequest request{0, 1000, 40, c.repeat};
        const std::string frame = as_text(frame_of(std::vector<std::uint16_t>(40, 4096)));
        fake::FakeScript script;
        script.reply(echo(request));
        for (int i = 0; i < c.before_brace; ++i) script.timeout();
        script.reply(frame.substr(0, 61));
        for (int i = 0; i < c.between_pieces; ++i) script.timeout();
        script.reply(frame.substr(61) + "ch> ");
        ShellConnection shell = script.shell();
        // No progress callback is passed here.
        auto result = read_scanraw_frame(shell, request, 128, FrequencyAxis::Firmware, {});
        if (c.completes) {
            ASSERT_TRUE(result.has_value()) << result.error().display();
            EXPECT_EQ(result->size(), 40u);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().display(), "serial transport: Operation timed out");
        }
        // Checked on success and failure alike: the widened silence allowance must not outlive the
        // frame read.
        EXPECT_EQ(shell.silence_allowance(), std::chrono::microseconds{0})
            << "the allowance ends with the frame";
    }
}

// read_scanraw_bytes returns the frame's raw bytes rather than samples; an end of stream after
// "{x" must surface as an UnexpectedEof I/O error, not a time-out.
TEST(ReadScanrawFrame, EndOfStreamInsideFrame) {
    fake::FakeScript script;
    script.reply(echo(TWO_POINTS) + "{x");
    script.eof();
    ShellConnection shell = script.shell();
    auto result = read_scanraw_bytes(shell, TWO_POINTS, {});
    ASSERT_FALSE(result.has_value());
    const base::IoError* io = result.error().io_error();
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->kind(), base::IoErrorKind::UnexpectedEof);
}

// The command write itself fails, so nothing is read and the I/O error appears under the "serial
// transport:" prefix.
TEST(ReadScanrawFrame, WriteFailure) {
    fake::FakeScript script;
    script.fail_write(base::IoError::custom(base::IoErrorKind::BrokenPipe, "broken pipe"));
    ShellConnection shell = script.shell();
    auto result = read_scanraw_frame(shell, TWO_POINTS, 128, FrequencyAxis::Firmware, {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "serial transport: broken pipe");
}

}  // namespace
}  // namespace vorlix::instrument
