// The protocol layer against the simulator behaving like the instrument:
// bytes left over from before the start, a frame left running by a run that
// went away, a key on the instrument during a frame, and measurements that
// keep the link silent longer than a read time-out.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "acquire.hpp"
#include "instrument/scanraw.hpp"
#include "instrument/shell.hpp"
#include "instrument/transport.hpp"
#include "sim/sim.hpp"
#include "sim/sim_link.hpp"

namespace vorlix::instrument {
namespace {

using namespace std::chrono_literals;
using drive::acquire;
using drive::Acquisition;
using drive::MARKER;
using test::Link;
using test::start_sim;

std::optional<ShellConnection> connect(const sim::Server& server, std::uint64_t timeout_ms,
                                       ShellClock clock = {}) {
    auto transport = open_transport(link_settings(test::sim_connection(server, Link::Tcp, timeout_ms)));
    EXPECT_TRUE(transport.has_value()) << transport.error().display();
    if (!transport) return std::nullopt;
    return ShellConnection(std::move(*transport), 65536, {}, std::move(clock));
}

// A clock for the protocol's give-up times that runs at a tenth of the real
// pace: every read time-out is still real, but a busy machine that delays
// the simulator's output by seconds cannot use up an allowance.
ShellClock tenth_pace_clock() {
    const ShellTime start = std::chrono::steady_clock::now();
    return [start] { return start + (std::chrono::steady_clock::now() - start) / 10; };
}

// The run succeeded, each command got its own reply, and the samples are
// exactly the last frame the simulator sent.
void expect_exact(const Acquisition& run, const sim::Server& server, const ScanRequest& request) {
    ASSERT_TRUE(run.result.has_value()) << run.result.error().display();
    ASSERT_TRUE(run.resume.has_value());
    EXPECT_TRUE(run.resume->has_value()) << run.resume->error().display();
    const auto expected = decode_scanraw(server.last_frame(), request, run.result->profile.zero_offset,
                                         FrequencyAxis::Firmware);
    ASSERT_TRUE(expected.has_value()) << expected.error().display();
    EXPECT_EQ(run.result->samples, *expected);
}

const ScanRequest ZS405_SMALL{100000, 800000000, 101, 1};

TEST(LikeInstrument, BytesWaitingAtConnectAreLeftBehind) {
    struct Case {
        const char* name;
        bool banner;
        std::string stale;
    } cases[] = {
        {"the banner", true, ""},
        {"two stale prompts", false, "ch> ch> "},
        {"the banner after two stale prompts", true, "ch> ch> "},
        {"the tail of an old frame", false, std::string("x\x01\x02x}{x\x7d\x7d}") + "ch> ch> "},
        {"an old start's answer", false, " vorlix-sync-00000000\r\nvorlix-sync-00000000?\r\nch> "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        options.banner = c.banner;
        options.stale = c.stale;
        auto server = start_sim(Link::Tcp, options);
        ASSERT_NE(server, nullptr);
        auto shell = connect(*server, test::ANSWERED_TIMEOUT_MS);
        ASSERT_TRUE(shell);
        Acquisition run = acquire(*shell, ZS405_SMALL, true);
        expect_exact(run, *server, ZS405_SMALL);
        const std::vector<std::string> commands = server->commands();
        ASSERT_GE(commands.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 3),
                  (std::vector<std::string>{"abort", std::string(MARKER), "version"}));
    }
}

// A run that asked for a frame and went away: the instrument goes on with it
// and what it sends arrives first at the next connection. The next start
// ends it and leaves it behind, whatever its size; one that waited for it
// would run out of its patience first.
TEST(LikeInstrument, AFrameLeftRunningIsEndedByTheNextStart) {
    struct Case {
        const char* name;
        std::uint64_t points;
        std::chrono::microseconds point_time;
    } cases[] = {
        {"1000001 points, all sent by the time of the start", 1000001, 0us},
        {"10001 points still measuring for 20 s", 10001, 2000us},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        options.run_on = true;
        options.point_time = c.point_time;
        auto server = start_sim(Link::Tcp, options);
        ASSERT_NE(server, nullptr);
        {
            auto left = connect(*server, test::ANSWERED_TIMEOUT_MS);
            ASSERT_TRUE(left);
            ASSERT_TRUE(write_command(*left, "scanraw 100000 800000000 " + std::to_string(c.points)));
            std::vector<std::uint8_t> some(64);
            ASSERT_TRUE(left->read_exact(some));
        }
        auto shell = connect(*server, test::ANSWERED_TIMEOUT_MS);
        ASSERT_TRUE(shell);
        Acquisition run = acquire(*shell, ZS405_SMALL, true);
        expect_exact(run, *server, ZS405_SMALL);
    }
}

TEST(LikeInstrument, AKeyDuringTheFrameEndsTheSweepAsSuch) {
    sim::Options options;
    options.faults.abort_after_records = 500;
    auto server = start_sim(Link::Tcp, options);
    ASSERT_NE(server, nullptr);
    // A read time-out far longer than the test: the early end is seen, not waited out.
    auto shell = connect(*server, test::ANSWERED_TIMEOUT_MS);
    ASSERT_TRUE(shell);
    const ScanRequest request{100000, 800000000, 10001, 1};
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "next start");
        Acquisition run = acquire(*shell, request, true);
        ASSERT_FALSE(run.result.has_value());
        EXPECT_EQ(run.result.error().display(),
                  "the instrument ended the sweep after 500 of 10001 points (a key or touch on the "
                  "instrument?)");
        // No prompt follows the early end, and `resume` still reads its own reply.
        ASSERT_TRUE(run.resume.has_value());
        EXPECT_TRUE(run.resume->has_value()) << run.resume->error().display();
    }
    EXPECT_EQ(server->commands().back(), "resume");
}

// Replies that take longer than the read time-out: a text scan at repeat 300
// (290 points at 33 ms, 9.7 s) with a 5 s time-out, and a frame at 60 ms a
// point and repeat 1000 (20 records every 3.4 s) with the shipped 3 s one.
// Load only makes the silences longer, so each still outlasts its time-out;
// the slowed clock keeps load from pushing one past its allowance (the
// allowance's own limit is shown with a clock of the test's own).
TEST(LikeInstrument, SlowMeasurementsComplete) {
    struct Case {
        const char* name;
        std::chrono::microseconds point_time;
        ScanRequest request;
        bool text_scan;
        std::uint64_t timeout_ms;
    } cases[] = {
        {"text scan at repeat 300", 100us, {100000, 800000000, 21, 300}, true, test::SILENCE_TIMEOUT_MS},
        {"frame at repeat 1000", 60000us, {100000, 800000000, 41, 1000}, false, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        options.point_time = c.point_time;
        options.repeat_time = 111us;
        auto server = start_sim(Link::Tcp, options);
        ASSERT_NE(server, nullptr);
        auto shell = connect(*server, c.timeout_ms, tenth_pace_clock());
        ASSERT_TRUE(shell);
        Acquisition run = acquire(*shell, c.request, true, c.text_scan);
        expect_exact(run, *server, c.request);
        EXPECT_EQ(server->state().repeat, c.request.repeat);
    }
}

}  // namespace
}  // namespace vorlix::instrument
