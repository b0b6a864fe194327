/*
 * Tests the shell layer over a scripted fake stream: how commands are framed and refused, the
 * write_all retry loop, prompt search with its byte limit and carried-over bytes, read_exact, the
 * pauses in run_command, the rejection rules of command_checked, the measurement allowance and
 * window that stretch the tolerated silence, and lossy UTF-8 decoding. Each test builds a
 * FakeScript, queues replies or failures and makes a ShellConnection over it. It then checks the
 * result against the script's records of writes, flushes, pauses and events. Most tests loop over
 * a table of cases, and SCOPED_TRACE names the failing row.
 */
#include "instrument/shell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "instrument/fake_stream.hpp"

namespace vorlix::instrument {
namespace {

using base::IoError;
using base::IoErrorKind;
using fake::FakeScript;
using namespace std::chrono_literals;

TEST(WriteCommand, SendsTheCommandThenACarriageReturnThenFlushes) {
    FakeScript script;
    ShellConnection shell = script.shell();
    ASSERT_TRUE(write_command(shell, "version"));
    // The command and its terminator go out as two separate writes, followed by exactly one flush.
    EXPECT_EQ(script.writes, (std::vector<std::string>{"version", "\r"}));
    EXPECT_EQ(script.flushes, 1);
}

TEST(WriteCommand, RefusesAnythingButOnePrintableAsciiLine) {
    // Each rejected input is one of these: empty, a newline, a tab, non-ASCII bytes, DEL, an
    // embedded NUL, or a carriage return inside the text. None of them may reach the stream or
    // cause a flush.
    for (std::string bad :
         {std::string(""), std::string("sweep\n"), std::string("a\tb"), std::string("caf\xC3\xA9"),
          std::string("x\x7F"), std::string("a\0b", 3), std::string("zero\r")}) {
        SCOPED_TRACE(base::debug_quote(bad));
        FakeScript script;
        ShellConnection shell = script.shell();
        auto sent = write_command(shell, bad);
        ASSERT_FALSE(sent);
        EXPECT_TRUE(sent.error().get_if<TransportError::InvalidCommand>());
        EXPECT_EQ(script.written, "");
        EXPECT_EQ(script.flushes, 0);
    }
}

TEST(WriteCommand, StreamFailuresBecomeIo) {
    // The same error is injected at each stage and must come back unchanged through io_error().
    IoError broken = IoError::from_errno(5);
    struct Case {
        const char* name;
        void (*arrange)(FakeScript&, const IoError&);
    } cases[] = {
        {"command write", [](FakeScript& s, const IoError& e) { s.fail_write(e); }},
        {"terminator write",
         [](FakeScript& s, const IoError& e) {
             // The short write lets all five bytes of "pause" through in one call, so the injected
             // failure lands on the terminator write.
             s.short_write(99);
             s.fail_write(e);
         }},
        {"flush", [](FakeScript& s, const IoError& e) { s.flush_error = e; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScript script;
        c.arrange(script, broken);
        ShellConnection shell = script.shell();
        auto sent = write_command(shell, "pause");
        ASSERT_FALSE(sent);
        ASSERT_NE(sent.error().io_error(), nullptr);
        EXPECT_EQ(*sent.error().io_error(), broken);
    }
}

// The loop under every command write: short writes advance, an interrupted
// write is tried again, a write that takes nothing or fails ends it.
TEST(WriteAll, RetriesInterruptionsAndStopsOnNoProgress) {
    struct Case {
        const char* name;
        // Each outcome is an optional error and a byte count, used up one per write call. In the
        // first case 2 and then 3 of the 7 bytes are taken, and the remaining 2 still arrive once
        // the outcomes are used up.
        std::vector<FakeScript::WriteOutcome> outcomes;
        std::string written;
        std::string error;  // display text; empty: success
        IoErrorKind kind = IoErrorKind::Other;
    } cases[] = {
        {"short writes advance", {{std::nullopt, 2}, {std::nullopt, 3}}, "scanraw", ""},
        {"interrupted is repeated",
         {{IoError::custom(IoErrorKind::Interrupted, "interrupted"), 0}, {std::nullopt, 4}},
         "scanraw",
         ""},
        {"no progress",
         {{std::nullopt, 3}, {std::nullopt, 0}},
         "sca",
         "failed to write whole buffer",
         IoErrorKind::WriteZero},
        {"other failure",
         {{IoError::from_errno(EIO), 0}},
         "",
         "Input/output error (os error 5)",
         IoErrorKind::Uncategorized},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScript script;
        script.write_outcomes.assign(c.outcomes.begin(), c.outcomes.end());
        // The raw stream is used instead of a ShellConnection, so write_all is tested without the
        // command framing.
        auto stream = script.stream();
        const std::string_view text = "scanraw";
        auto written =
            stream->write_all(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        EXPECT_EQ(script.written, c.written);
        if (c.error.empty()) {
            EXPECT_TRUE(written) << written.error().display();
        } else {
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error().display(), c.error);
            EXPECT_EQ(written.error().kind(), c.kind);
        }
    }
}

// What read_until_prompt makes of a sequence of stream reads.
struct PromptCase {
    const char* name;
    std::vector<std::string> chunks;
    // The byte limit given to script.shell, which a reply plus its prompt must not pass.
    std::size_t limit;
    std::string reply;  // when it succeeds
    std::string error;  // display text when it fails
};

TEST(ReadUntilPrompt, ReturnsEverythingBeforeThePromptOrFails) {
    const std::string n253(253, 'a');
    // In "limit holds the prompt exactly", 253 bytes plus the 3-byte prompt make 256 and fit; one
    // more byte makes 257 and fails. In the split case the prompt completes across three reads,
    // and the space after it is not part of the reply. Near misses such as "c>" or "chc" stay in
    // the reply.
    const PromptCase cases[] = {
        {"echo and output",
         {" version\r\ntinySA4_v0.4.0\r\nch>"},
         65536,
         " version\r\ntinySA4_v0.4.0\r\n",
         ""},
        {"prompt split over reads", {"abc c", "h", "> "}, 65536, "abc ", ""},
        {"near misses", {"c>ch c", "hc", "ch>"}, 65536, "c>ch chc", ""},
        {"empty reply", {"ch>"}, 65536, "", ""},
        {"limit holds the prompt exactly", {n253 + "ch>"}, 256, n253, ""},
        {"one byte over the limit", {n253 + "a" + "ch>"}, 256, "", "serial response exceeds 256 bytes"},
        {"silent after part of a reply", {"partial"}, 65536, "", "serial transport: Operation timed out"},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScript script;
        for (const std::string& chunk : c.chunks) script.reply(chunk);
        ShellConnection shell = script.shell(c.limit);
        auto reply = read_until_prompt(shell);
        if (c.error.empty()) {
            ASSERT_TRUE(reply) << reply.error().display();
            EXPECT_EQ(*reply, c.reply);
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().display(), c.error);
        }
    }
}

// 5000 bytes with no prompt and a limit of 256: the error reports 256, and the 4744 bytes past the
// limit stay buffered for later reads.
TEST(ReadUntilPrompt, LimitErrorCarriesTheLimitNotTheCount) {
    FakeScript script;
    script.reply(std::string(5000, 'x'));
    ShellConnection shell = script.shell(256);
    auto reply = read_until_prompt(shell);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), TransportError(TransportError::ResponseTooLong{256}));
    EXPECT_EQ(shell.buffered(), 5000u - 256u);
}

// The interrupted read is retried, "ab" arrives, and end of stream then fails as UnexpectedEof
// instead of returning "ab".
TEST(ReadUntilPrompt, EndOfStreamAndInterruptedReads) {
    FakeScript script;
    script.fail_read(IoError::custom(IoErrorKind::Interrupted, "interrupted"));
    script.reply("ab");
    script.eof();
    ShellConnection shell = script.shell();
    auto reply = read_until_prompt(shell);
    ASSERT_FALSE(reply);
    ASSERT_NE(reply.error().io_error(), nullptr);
    EXPECT_EQ(reply.error().io_error()->kind(), IoErrorKind::UnexpectedEof);
    EXPECT_EQ(reply.error().display(), "serial transport: failed to fill whole buffer");
}

// One read delivers both replies. The second is cut from the buffered bytes without reading again.
TEST(ReadUntilPrompt, BytesAfterAPromptBeginTheNextReply) {
    FakeScript script;
    script.reply(" a\r\n1\r\nch> b\r\n2\r\nch> ");
    ShellConnection shell = script.shell();
    auto first = read_until_prompt(shell);
    auto second = read_until_prompt(shell);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, " a\r\n1\r\n");
    EXPECT_EQ(*second, " b\r\n2\r\n");
    EXPECT_EQ(shell.buffered(), 1u);  // the blank of the last prompt waits
    EXPECT_EQ(std::count(script.events.begin(), script.events.end(), "read"), 1);
}

TEST(ReadExact, FillsLargeBuffersAcrossReadsAndKeepsTheRest) {
    FakeScript script;
    std::string data;
    // Multiplying by 7 and truncating to char spreads the values over the byte range, so bytes
    // that are lost or reordered show up. The 20000 bytes come in 3000-byte replies, so the first
    // 4096-byte read spans two replies and the second read takes the last 15904 bytes.
    for (int i = 0; i < 20000; ++i) data.push_back(static_cast<char>(i * 7));
    for (std::size_t at = 0; at < data.size(); at += 3000) script.reply(data.substr(at, 3000));
    ShellConnection shell = script.shell();
    std::vector<std::uint8_t> first(4096), second(data.size() - 4096);
    ASSERT_TRUE(shell.read_exact(first));
    ASSERT_TRUE(shell.read_exact(second));
    std::string got(first.begin(), first.end());
    got.append(second.begin(), second.end());
    EXPECT_EQ(got, data);
}

TEST(Shell, GreetingIsDrainedAndEchoedCommandsComeBackWhole) {
    FakeScript script;
    script.reply(fake::GREETING);
    script.respond = [](std::string_view command) {
        return fake::instrument_reply(command, "tinySA4_v1.4-143\r\nHW Version:V0.4.5.1\r\n");
    };
    ShellConnection shell = script.shell();
    // The first read_until_prompt drains the greeting up to its prompt, so the reply to the
    // command starts with its own echo.
    ASSERT_TRUE(read_until_prompt(shell));
    auto reply = run_command(shell, "version", 0ms, 0ms);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, " version\r\ntinySA4_v1.4-143\r\nHW Version:V0.4.5.1\r\n");
    EXPECT_TRUE(script.pauses.empty());
}

// run_command pauses for the command delay after its write and flush, and for the settle delay
// only after a complete reply. A failed read skips the settle pause, and a failed write stops
// before flush or pause.
TEST(RunCommand, PausesAfterTheWriteAndAfterACompleteReplyOnly) {
    struct Case {
        const char* name;
        void (*arrange)(FakeScript&);
        std::vector<std::string> events;
    } cases[] = {
        {"complete reply",
         [](FakeScript& s) { s.reply(" zero\r\nch>"); },
         {"write zero", "write \r", "flush", "pause 20", "read", "pause 200"}},
        {"failed read",
         [](FakeScript& s) { s.timeout(); },
         {"write zero", "write \r", "flush", "pause 20", "read"}},
        {"failed write", [](FakeScript& s) { s.fail_write(IoError::from_errno(EIO)); }, {"write failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScript script;
        c.arrange(script);
        ShellConnection shell = script.shell();
        (void)run_command(shell, "zero", 20ms, 200ms);
        EXPECT_EQ(script.events, c.events);
    }
}

TEST(RunCommand, ZeroPausesDoNotSleep) {
    FakeScript script;
    script.reply(" help\r\nch>");
    ShellConnection shell = script.shell();
    ASSERT_TRUE(run_command(shell, "help", 0ms, 0ms));
    // A zero duration is not recorded as a pause at all.
    EXPECT_TRUE(script.pauses.empty());
}

// Traced over the cases: a line is a rejection when, after trimming whitespace including no-break
// space and tab, it is exactly the command's first word followed by "?", or it begins with
// "usage:" or "error:" in either case, or with "unknown command". Case changes, extra punctuation,
// a lone "?", a bare "usage" and "error" in the middle of a line do not count.
TEST(CommandChecked, RejectsRepliesWithAnErrorLine) {
    struct Case {
        std::string reply;
        bool rejected;
    } cases[] = {
        {" sweep start 1\r\n", false},
        {" mode low input\r\nmode?\r\n", true},  // the shell does not know the word
        {" mode low input\r\n mode? \r\n", true},
        {" mode?\r\n", true},  // the echo lost, the answer alone
        {" mode low input\r\n", false},
        {" mode low input?\r\n", false},  // not the first word alone
        {" mode low input\r\nMODE?\r\n", false},
        {" mode low input\r\nmode?!\r\n", false},
        {" mode low input\r\n?\r\n", false},
        {" sweep\r\n  Usage: sweep {start(Hz)} [stop(Hz)]\r\n", true},
        {" pause\r\nERROR: not now\r\n", true},
        {" ultra on\r\nunknown command\r\n", true},
        {" bogus\r\nbogus?\r\n", false},
        {" mode\r\nstatus: no error: all fine\r\n", false},
        {" mode\r\n\xC2\xA0\tusage: mode", true},  // no-break space and tab trimmed
        {" mode\r\nusage\r\n", false},
        {"error:", true},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(base::debug_quote(c.reply));
        FakeScript script;
        script.reply(c.reply + "ch>");
        // Two identical replies are queued, one for command_checked and one for run_command, so
        // the checked result can be compared with the plain reply text.
        script.reply(c.reply + "ch>");
        ShellConnection shell = script.shell();
        auto checked = command_checked(shell, "mode low input", 0ms, 0ms);
        auto plain = run_command(shell, "mode low input", 0ms, 0ms);
        ASSERT_TRUE(plain);
        EXPECT_EQ(*plain, c.reply);
        if (c.rejected) {
            ASSERT_FALSE(checked);
            EXPECT_EQ(checked.error(),
                      TransportError(TransportError::CommandRejected{"mode low input", c.reply}));
        } else {
            ASSERT_TRUE(checked);
            EXPECT_EQ(*checked, c.reply);
        }
    }
}

// The echo " resume" trims to the bare word, which is not a rejection; only the word followed by
// "?" is. The display quotes the command and then the whole reply verbatim.
TEST(CommandChecked, TheEchoOfAOneWordCommandIsNoRejection) {
    FakeScript script;
    script.reply(" resume\r\nch> ");
    script.reply("resume\r\nresume?\r\nch> ");
    ShellConnection shell = script.shell();
    EXPECT_TRUE(command_checked(shell, "resume", 0ms, 0ms));
    auto refused = command_checked(shell, "resume", 0ms, 0ms);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "device rejected \"resume\":  resume\r\nresume?\r\n");
}

// The allowance is points × (100 ms + (repeat − 1) × 111 µs). A repeat of 0 counts as 1, and the
// repeat is capped at 10000: for 1 point at repeat 20000 that gives 100 ms + 9999 × 111 µs =
// 1.209889 s. The UINT64_MAX row shows the result saturating at 24 hours.
TEST(MeasurementAllowance, PointsTimesBaseAndExtraRepeats) {
    struct Case {
        std::uint64_t points;
        std::uint64_t repeat;
        std::chrono::microseconds allowance;
    } cases[] = {
        {20, 1, 2'000'000us},
        {20, 1000, 4'217'780us},   // 20 × (100 ms + 999 × 111 µs)
        {290, 300, 38'624'810us},  // 290 × (100 ms + 299 × 111 µs)
        {0, 1000, 0us},
        {1, 0, 100'000us},        // no repeat counts as one
        {1, 20000, 1'209'889us},  // the instrument keeps at most 10000
        {UINT64_MAX, 1, std::chrono::microseconds(std::chrono::hours(24))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + " points, repeat " + std::to_string(c.repeat));
        EXPECT_EQ(measurement_allowance(c.points, c.repeat), c.allowance);
    }
}

// The fake read time-out is 1 s. A silent link is given up once a read
// time-out ends the allowance or more after the first one ended.
TEST(MeasurementWindow, ASilentLinkWaitsTheAllowanceBeyondTheReadTimeOut) {
    struct Case {
        const char* name;
        std::chrono::microseconds allowance;
        // With a 2.5 s allowance, three time-outs leave 2 s of silence past the first, which is
        // under the allowance. Four leave 3 s, which reaches it and fails. At 3.1 s, 3 s is still
        // under the allowance, so the reply arrives.
        int time_outs;  // before the reply arrives
        bool answered;
    } cases[] = {
        {"outside a measurement, one time-out fails", 0us, 1, false},
        {"outside a measurement, no time-out", 0us, 0, true},
        {"2.5 s allowance, three time-outs", 2'500'000us, 3, true},
        {"2.5 s allowance, four time-outs", 2'500'000us, 4, false},
        {"3 s allowance, four time-outs", 3'000'000us, 4, false},
        {"3.1 s allowance, four time-outs", 3'100'000us, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScript script;
        script.reply(" scan\r\n");
        for (int i = 0; i < c.time_outs; ++i) script.timeout();
        script.reply("1 2 3\r\nch> ");
        ShellConnection shell = script.shell();
        std::expected<std::string, TransportError> reply;
        {
            // The window only lives inside this block, so the check below sees the allowance reset
            // to zero when the window ends.
            const MeasurementWindow window(shell, c.allowance);
            reply = read_until_prompt(shell);
        }
        EXPECT_EQ(shell.silence_allowance(), 0us);
        if (c.answered) {
            ASSERT_TRUE(reply) << reply.error().display();
            EXPECT_EQ(*reply, " scan\r\n1 2 3\r\n");
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().display(), "serial transport: Operation timed out");
        }
    }
}

TEST(DecodeLossy, ReplacesEachInvalidSequence) {
    // The cases count replacements. A well-started sequence cut short becomes one r. Bytes that
    // cannot continue a valid sequence at that point, as in the surrogate, overlong and
    // out-of-range cases, become one r each. A broken sequence followed by a complete one gives
    // one r and then the intact character.
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain", "plain"},
        {"ab\xFF"
         "cd",
         "ab" + r + "cd"},
        {"\xE2\x80\xA6 \xE2\x80\x93", "\xE2\x80\xA6 \xE2\x80\x93"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"x\xE2\x82", "x" + r},  // cut short at the end
        {"\xE2\x82"
         "A",
         r + "A"},
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xC0\xAF", r + r},                  // overlong
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xF0\x9F\x98"
         "\xF0\x9F\x98\x80",
         r + "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(base::debug_quote(c.bytes));
        EXPECT_EQ(base::lossy_utf8(c.bytes), c.text);
    }
}

TEST(RunCommand, DecodesTheReplyLossily) {
    FakeScript script;
    script.reply(
        " info\r\nlevel \xB0"
        "C\r\nch>");
    ShellConnection shell = script.shell();
    auto reply = run_command(shell, "info", 0ms, 0ms);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply,
              " info\r\nlevel \xEF\xBF\xBD"
              "C\r\n");
}

}  // namespace
}  // namespace vorlix::instrument
