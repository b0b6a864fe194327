// The start's shell sync against scripted shells: whatever is pending, the
// sync ends right after the answer to its own marker, so the next command
// reads its own reply; a shell that never answers ends it in bounded time.

#include "instrument/shell_sync.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/fake_stream.hpp"
#include "instrument/shell.hpp"

namespace vorlix::instrument {
namespace {

using fake::FakeScript;
using namespace std::chrono_literals;

constexpr std::string_view MARKER = "vorlix-sync-1a2b3c4d";
const std::string ERASE(SHELL_LINE_CAPACITY, '\b');

// The instrument's line editor: a held line of up to 47 bytes, backspace
// erasing one byte, bytes past the capacity dropped; `abort` answers with
// its prompt, `version` with its line, any other word with "{word}?".
struct EditorShell {
    std::string held;  // what the editor holds before the sync's bytes

    std::string operator()(std::string_view typed) {
        std::string line = std::exchange(held, {});
        for (char c : typed) {
            if (c == '\b') {
                if (!line.empty()) line.pop_back();
            } else if (line.size() < SHELL_LINE_CAPACITY) {
                line += c;
            }
        }
        const std::string word = line.substr(0, line.find(' '));
        if (word == "abort") return fake::instrument_reply(line, "");
        if (word == "version") return fake::instrument_reply(line, "tinySA4_v1.4-240-gf5d5bed\r\n");
        return fake::instrument_reply(line, word + "?\r\n");
    }
};

std::string frame_bytes(std::size_t records) {
    std::string frame = "{";
    for (std::size_t i = 0; i < records; ++i) {
        // Levels whose bytes spell prompts and stale answers.
        frame += 'x';
        frame += i % 2 ? "ch" : ">?";
    }
    return frame;
}

TEST(SyncShell, WhateverIsPendingTheNextReplyIsTheNextCommands) {
    const std::string stale_answer = " vorlix-sync-00000000\r\nvorlix-sync-00000000?\r\nch> ";
    struct Case {
        const char* name;
        std::vector<std::string> pending;  // queued before the sync's answers
        std::string held;                  // the editor's half-typed line
    } cases[] = {
        {"nothing", {}, ""},
        {"the connect banner", {std::string(fake::GREETING)}, ""},
        {"two stale prompts", {std::string(fake::GREETING), "ch> ch> "}, ""},
        {"a half-typed line", {}, "scanraw 1000"},
        {"a full line", {}, std::string(SHELL_LINE_CAPACITY, 'q')},
        {"an earlier start's answer", {stale_answer}, ""},
        {"the rest of a frame, bigger than the reply limit", {frame_bytes(1'000'000) + "}"}, ""},
        {"the rest of a frame in small reads", {"xch", "> c", "h>?", "xab", "}"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScript script;
        for (const std::string& bytes : c.pending) script.reply(bytes);
        EditorShell editor{c.held};
        script.respond = [&editor](std::string_view line) { return editor(line); };
        ShellConnection shell = script.shell(256);

        const auto synced = sync_shell(shell, MARKER);
        ASSERT_TRUE(synced) << synced.error().display();
        EXPECT_EQ(script.written, ERASE + "abort\r" + std::string(MARKER) + "\r");
        auto version = run_command(shell, "version", 0ms, 0ms);
        ASSERT_TRUE(version) << version.error().display();
        EXPECT_EQ(*version, " version\r\ntinySA4_v1.4-240-gf5d5bed\r\n");
        EXPECT_TRUE(script.pauses.empty());
    }
}

TEST(SyncShell, AnAnswerSplitBetweenReadsIsFound) {
    const std::string answer = " " + std::string(MARKER) + "\r\n" + std::string(MARKER) + "?\r\nch> ";
    for (std::size_t cut = 1; cut < answer.size(); ++cut) {
        SCOPED_TRACE(cut);
        FakeScript script;
        script.reply(answer.substr(0, cut));
        script.reply(answer.substr(cut) + "after");
        ShellConnection shell = script.shell();
        const auto synced = sync_shell(shell, MARKER);
        ASSERT_TRUE(synced) << synced.error().display();
        std::string rest(6, '\0');
        ASSERT_TRUE(shell.read_exact(std::span(reinterpret_cast<std::uint8_t*>(rest.data()), rest.size())));
        EXPECT_EQ(rest, " after");
    }
}

// The fake read time-out is 1 s; each step of a stream that never answers
// takes 100 ms.
TEST(SyncShell, AShellThatNeverAnswersEndsItAfterItsPatience) {
    struct Case {
        const char* name;
        void (*arrange)(FakeScript&);
        std::string error;
        bool waits_its_patience = true;
    } cases[] = {
        {"silent", [](FakeScript&) {}, "serial transport: Operation timed out"},
        {"streams without end",
         [](FakeScript& s) {
             for (int i = 0; i < 200; ++i) s.reply_after(100ms, std::string(1000, 'x'));
         },
         "the instrument's shell did not answer within 10 s (100000 other bytes received)"},
        {"prompts but never answers",
         [](FakeScript& s) {
             for (int i = 0; i < 200; ++i) s.reply_after(100ms, "ch> ");
         },
         "the instrument's shell did not answer within 10 s (400 other bytes received)"},
        {"closed", [](FakeScript& s) { s.eof(); }, "serial transport: failed to fill whole buffer", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeScript script;
        c.arrange(script);
        ShellConnection shell = script.shell();
        const ShellTime start = script.now;
        const auto synced = sync_shell(shell, MARKER);
        ASSERT_FALSE(synced);
        EXPECT_EQ(synced.error().display(), c.error);
        EXPECT_LE(script.now - start, SYNC_PATIENCE + script.read_timeout);
        if (c.waits_its_patience) {
            EXPECT_GE(script.now - start, SYNC_PATIENCE);
        }
    }
}

TEST(SyncShell, AWriteFailureEndsIt) {
    FakeScript script;
    script.fail_write(base::IoError::custom(base::IoErrorKind::BrokenPipe, "broken pipe"));
    ShellConnection shell = script.shell();
    const auto synced = sync_shell(shell, MARKER);
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error().display(), "serial transport: broken pipe");
}

TEST(NewSyncMarker, IsAnUnknownWordThatFitsALineAndChanges) {
    const std::string first = new_sync_marker();
    EXPECT_TRUE(first.starts_with(SYNC_MARKER_PREFIX));
    EXPECT_EQ(first.size(), SYNC_MARKER_PREFIX.size() + 8);
    EXPECT_EQ(first.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos);
    // Eight random hex digits: the same twice in a row is one chance in 2^32
    // per try; three tries rule out a fixed marker.
    bool changed = false;
    for (int i = 0; i < 3 && !changed; ++i) changed = new_sync_marker() != first;
    EXPECT_TRUE(changed);
}

}  // namespace
}  // namespace vorlix::instrument
