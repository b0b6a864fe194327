// How a live capture ends when it does not end by a plain stop: the link
// lost after some sweeps, and a second stop that abandons a sweep the
// instrument is slow to finish. Whatever ends it, the trace shown is saved.

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "workers/live.hpp"
#include "workers/sim_fixture.hpp"

using namespace vorlix::workers;
using namespace vorlix::workers::test;
using vorlix::instrument::ScanRequest;
namespace sim = vorlix::sim;

namespace {

const ScanRequest REQUEST{240'000'000, 800'000'000, 451, 1};
constexpr std::string_view SCANRAW = "scanraw 240000000 800000000 451";

// The bytes the simulator sends for one sweep of REQUEST once the first
// scanraw line has been echoed: the frame, the prompt, the next echo.
constexpr std::uint64_t BYTES_PER_SWEEP = (1 + 3 * 451 + 1) + 4 + (SCANRAW.size() + 2);

class LiveEnd : public testing::TestWithParam<Link> {
protected:
    // A simulator that greets every connection, as the instrument's USB port
    // does, so the start finds its prompt without waiting out the silence.
    std::unique_ptr<sim::Server> start(const std::function<void(sim::Options&)>& adjust) {
        return start_sim_with(GetParam(), [&](sim::Options& o) {
            o.banner = true;
            adjust(o);
        });
    }

    // Runs the capture on a thread of its own; `user` plays the user's part
    // while it runs. The capture must end within the patience bound.
    LiveShared run(const sim::Server& server, const std::function<void(const LiveHandle&)>& user,
                   const LiveHandle& shared = make_live_shared(), bool pre_scan = true) {
        auto config = sim_config(server, GetParam(), out.path(), REQUEST);
        config.scan.legacy_pre_scan = pre_scan;
        auto ended =
            std::async(std::launch::async, [&] { run_live_capture(std::move(config), shared, REQUEST); });
        user(shared);
        EXPECT_EQ(ended.wait_for(vorlix::test::PATIENCE), std::future_status::ready)
            << "the capture did not end";
        ended.wait();
        return shared->with_lock([](LiveShared& r) { return r; });
    }

    // The one scan file saved, holding the trace that was visible.
    void expect_saved_visible_trace(const LiveShared& final) {
        const auto files = files_in(out.path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(final.saved_path, files[0].string());
        const auto visible = trace_points(final, final.trace_mode);
        ASSERT_TRUE(visible);
        EXPECT_EQ(visible->size(), REQUEST.points);
        EXPECT_EQ(read_file(files[0]), csv_text(*visible));
    }

    TempDir out;
};

std::vector<std::string> setup_then(std::vector<std::string> tail) {
    std::vector<std::string> out = SETUP_COMMANDS;
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

// Waits until the simulator measures a sweep that `sweeps_before` sweeps of
// the capture came before.
void wait_measuring(const sim::Server& server, const LiveHandle& shared, std::uint64_t sweeps_before) {
    const auto until = std::chrono::steady_clock::now() + vorlix::test::PATIENCE;
    while (std::chrono::steady_clock::now() < until) {
        const auto sweeps = shared->with_lock([](LiveShared& r) { return r.sweep_count; });
        if (sweeps == sweeps_before && server.measuring()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the simulator never measured";
}

}  // namespace

TEST_P(LiveEnd, ALinkLostAfterSomeSweepsSavesTheTraceShownAndReportsTheFault) {
    auto server = start([](sim::Options& o) {
        o.faults.disconnect_command = "scanraw";
        o.faults.disconnect_after_bytes = 3 * BYTES_PER_SWEEP + 700;
    });
    ASSERT_TRUE(server);
    const LiveShared final = run(*server, [](const LiveHandle&) {});

    EXPECT_EQ(final.phase, ScanPhase::Failed);
    EXPECT_EQ(final.sweep_count, 3u);
    ASSERT_TRUE(final.error.has_value());
    EXPECT_FALSE(final.error->empty());
    ASSERT_TRUE(final.saved_path.has_value());
    EXPECT_EQ(final.status, "Saved " + *final.saved_path + " and stopped live capture");
    expect_saved_visible_trace(final);
}

// The first stop waits for a sweep that would take minutes; the second one
// ends the capture at once and tells the instrument to stop. The shell reads
// a line during a measurement without its usual wait, so the abort is seen
// before the link closes.
TEST_P(LiveEnd, ASecondStopAbandonsASlowSweep) {
    auto server = start([](sim::Options& o) {
        o.point_time = std::chrono::seconds(1);
        o.shell_wait = std::chrono::milliseconds(1);
    });
    ASSERT_TRUE(server);
    const LiveShared final = run(
        *server,
        [&](const LiveHandle& shared) {
            wait_measuring(*server, shared, 0);
            request_live_stop(shared);
            abandon_live_sweep(shared);
        },
        make_live_shared(), false);

    EXPECT_EQ(final.phase, ScanPhase::Complete) << final.error.value_or("");
    EXPECT_EQ(final.status, "Live capture stopped before the first complete sweep");
    EXPECT_TRUE(final.interrupt->triggered());
    EXPECT_TRUE(files_in(out.path()).empty());
    std::vector<std::string> expected(SETUP_COMMANDS.begin(), SETUP_COMMANDS.end() - 1);  // no pre-scan
    expected.push_back(std::string(SCANRAW));
    // Over TCP the link is closed right after the abort is written, with
    // the frame's bytes still unread; what was written reaches the shell all
    // the same.
    EXPECT_TRUE(server->wait_for_command("resume", vorlix::test::PATIENCE));
    expected.insert(expected.end(), {"abort", "resume"});
    auto commands = commands_past_sync(*server);
    commands.resize(std::min(commands.size(), expected.size()));
    EXPECT_EQ(commands, expected);
}

// Abandoned after an accepted sweep, the capture saves what it showed; the
// interrupt alone, with no stop asked, ends the capture the same way.
TEST_P(LiveEnd, AnAbandonedCaptureSavesTheAcceptedSweeps) {
    auto server = start([](sim::Options&) {});
    ASSERT_TRUE(server);
    auto shared = make_live_shared();
    shared->set_observer([](LiveShared& r) {
        if (r.sweep_count == 1 && r.interrupt) r.interrupt->trigger();
    });
    const LiveShared final = run(
        *server, [](const LiveHandle&) {}, shared);

    EXPECT_EQ(final.phase, ScanPhase::Complete) << final.error.value_or("");
    EXPECT_EQ(final.sweep_count, 1u);
    ASSERT_TRUE(final.saved_path.has_value());
    EXPECT_EQ(final.status, "Saved " + *final.saved_path +
                                " and stopped live capture; the sweep in progress was abandoned");
    expect_saved_visible_trace(final);
    EXPECT_TRUE(server->wait_for_command("resume", vorlix::test::PATIENCE));
    EXPECT_EQ(commands_past_sync(*server), setup_then({std::string(SCANRAW), "abort", "resume"}));
}

INSTANTIATE_TEST_SUITE_P(Links, LiveEnd, testing::Values(Link::Tcp, Link::Pty), [](const auto& param_info) {
    return param_info.param == Link::Tcp ? "Tcp" : "Pty";
});
