// The protocol layer end to end against the simulated instrument: the whole
// road of one acquisition over TCP and over a pseudo-terminal, and the
// faults the instrument can show with the exact text each one reports.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/record.hpp"
#include "acquire.hpp"
#include "instrument/identify.hpp"
#include "instrument/profile.hpp"
#include "instrument/scanraw.hpp"
#include "instrument/shell.hpp"
#include "instrument/shell_sync.hpp"
#include "instrument/sweep_setup.hpp"
#include "instrument/transport.hpp"
#include "sim/sim.hpp"
#include "sim/sim_link.hpp"

namespace vorlix::instrument {
namespace {

using drive::acquire;
using drive::Acquisition;
using drive::MARKER;
using drive::Outcome;
using test::Link;
using test::start_sim;

// One complete acquisition against one simulated model: the request, whether Ultra mode is asked
// for, the identity the run must detect, and every command the simulator must log, in exact order.
struct RoadCase {
    const char* name;
    sim::Model model;
    ScanRequest request;
    bool enable_ultra_mode;
    bool is_ultra;
    std::optional<HardwareRevision> revision;
    // Both logs send the text scan as "scan <start> <stop> 290 101" whatever point count was
    // requested; only scanraw carries the requested count (101 or 10001).
    std::vector<std::string> commands;
};

// The Basic case runs at repeat 2 and shows "mode high input" followed by a second "repeat 2",
// with zero 128 and no ultra command. The ZS406 case uses zero 174 and low input, and sends "ultra
// on" before the sweep limits.
const RoadCase ROAD_CASES[] = {
    {"basic_high_input",
     sim::Model::Basic,
     {240000000, 350000000, 101, 2},
     false,
     false,
     std::nullopt,
     {"abort", std::string(MARKER), "version", "info", "help", "repeat 2", "zero 128", "zero", "pause",
      "mode high input", "repeat 2", "sweep start 240000000", "sweep stop 350000000", "sweep",
      "scan 240000000 350000000 290 101", "scanraw 240000000 350000000 101", "resume"}},
    {"zs406_ultra_mode",
     sim::Model::UltraZS406,
     {100000, 5400000000, 10001, 1},
     true,
     true,
     HardwareRevision::ZS406,
     {"abort", std::string(MARKER), "version", "info", "help", "repeat 1", "zero 174", "zero", "pause",
      "mode low input", "repeat 1", "ultra on", "sweep start 100000", "sweep stop 5400000000", "sweep",
      "scan 100000 5400000000 290 101", "scanraw 100000 5400000000 10001", "resume"}},
};

// Parameterised on the link, so each road case runs once over TCP and once over a pseudo-terminal.
class AgainstSim : public testing::TestWithParam<Link> {};

TEST_P(AgainstSim, MainRoad) {
    for (const RoadCase& c : ROAD_CASES) {
        SCOPED_TRACE(c.name);
        sim::Options options;
        options.model = c.model;
        // A fresh simulator per case, so the command log, state and last frame belong to this run
        // alone.
        auto server = start_sim(GetParam(), options);
        ASSERT_NE(server, nullptr);
        auto transport = open_transport(
            link_settings(test::sim_connection(*server, GetParam(), test::ANSWERED_TIMEOUT_MS)));
        ASSERT_TRUE(transport.has_value()) << transport.error().display();
        // 65536 is the response byte cap handed to the shell.
        ShellConnection shell(std::move(*transport), 65536);

        // The acquisition result and the closing resume are reported apart, so a run can fail
        // while resume still succeeds.
        Acquisition run = acquire(shell, c.request, c.enable_ultra_mode);
        ASSERT_TRUE(run.result.has_value()) << run.result.error().display();
        ASSERT_TRUE(run.resume.has_value());
        EXPECT_TRUE(run.resume->has_value()) << run.resume->error().display();
        // An exact vector comparison: any extra, missing or reordered command fails the case.
        EXPECT_EQ(server->commands(), c.commands);
        // The Basic's change to high input put repeat back to 1 before it was sent again.
        EXPECT_EQ(server->state().repeat, c.request.repeat);

        const Outcome& out = *run.result;
        EXPECT_EQ(out.identity.is_ultra, c.is_ultra);
        EXPECT_EQ(out.identity.revision, c.revision);
        // The samples are recomputed by decoding the simulator's last frame with the zero offset
        // the run reported, so this checks that acquire decoded the frame with that same offset on
        // the firmware frequency axis.
        const auto expected =
            decode_scanraw(server->last_frame(), c.request, out.profile.zero_offset, FrequencyAxis::Firmware);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(out.samples, *expected);
        // The first sample sits at start_hz in MHz, e.g. 240000000 gives 240.0 and 100000 gives
        // 0.1.
        EXPECT_EQ(out.samples.front().frequency_mhz, static_cast<double>(c.request.start_hz) / 1e6);
        ASSERT_FALSE(run.progress.empty());
        // The run must have reported progress, and the last value it reported must be 95.
        EXPECT_EQ(run.progress.back(), 95u);
    }
}

// The lambda names the instances Links/AgainstSim.MainRoad/Tcp and .../Pty.
INSTANTIATE_TEST_SUITE_P(Links, AgainstSim, testing::Values(Link::Tcp, Link::Pty),
                         [](const testing::TestParamInfo<Link>& param_info) {
                             return param_info.param == Link::Tcp ? "Tcp" : "Pty";
                         });

struct FaultCase {
    const char* name;
    sim::Model model;
    ScanRequest request;
    // Each case's options are built with the default model; the test copies `model` in before
    // starting the simulator.
    sim::Options options;  // model filled in from `model`
    std::string error;     // the display text; empty when the run succeeds
};

// Applies `edit` to default-constructed options and returns them, so each case states only the
// fault it injects.
sim::Options with(auto edit) {
    sim::Options options;
    edit(options);
    return options;
}

// ULTRA_WIDE reaches 5.4 GHz and needs the ZS406; ZS405_RANGE stops at 800 MHz, which the ZS405
// accepts, while range_needs_zs406 asks a ZS405 for 900 MHz and is refused.
const ScanRequest ULTRA_WIDE{100000, 5400000000, 450, 1};
const ScanRequest ZS405_RANGE{100000, 800000000, 450, 1};

std::vector<FaultCase> fault_cases() {
    // Traced cases: sweep_stop_offset -1 makes the readback stop 5399999999 instead of 5400000000,
    // so the sweep is not confirmed. record_delta -1 sends 449 of 450 records and reads as a sweep
    // ended early, while +1 sends one record too many and shows up as a missing closing brace.
    // Garbage of 65000 bytes before the frame is skipped, but 65536 bytes goes over the response
    // cap.
    return {
        {"help_without_ultra", sim::Model::UltraZS406, ULTRA_WIDE,
         with([](sim::Options& o) { o.faults.help_omit = {"ultra"}; }),
         "tinySA Ultra family firmware does not advertise required command \"ultra\""},
        {"help_without_scan",
         sim::Model::Basic,
         {0, 300000000, 101, 1},
         with([](sim::Options& o) { o.faults.help_omit = {"scan"}; }),
         "tinySA Basic firmware does not advertise required command \"scan\""},
        {"zero_reads_back_other", sim::Model::UltraZS405, ZS405_RANGE,
         with([](sim::Options& o) { o.faults.zero_readback = 128; }),
         "raw-level offset readback is 128 dB after requesting 174 dB"},
        {"zero_reads_back_nothing", sim::Model::UltraZS405, ZS405_RANGE,
         with([](sim::Options& o) { o.faults.zero_readback_missing = true; }),
         "could not confirm the raw-level offset after configuring zero 174"},
        {"sweep_stop_rejected", sim::Model::UltraZS405, ZS405_RANGE,
         with([](sim::Options& o) { o.faults.reject_command = "sweep stop"; }),
         "device rejected \"sweep stop 800000000\":  sweep stop 800000000\r\nusage: sweep\r\n"},
        {"ultra_range_not_confirmed", sim::Model::UltraZS406, ULTRA_WIDE,
         with([](sim::Options& o) { o.faults.sweep_stop_offset = -1; }),
         "ZS406 did not confirm the requested Ultra sweep 100000\u20135400000000 Hz; readback was "
         "\" sweep\\r\\n100000 5399999999 450\\r\\n\""},
        {"frame_without_closing_brace", sim::Model::UltraZS405, ZS405_RANGE,
         with([](sim::Options& o) { o.faults.missing_end = true; }), "raw scan is missing its closing brace"},
        {"frame_one_record_short", sim::Model::UltraZS405, ZS405_RANGE,
         with([](sim::Options& o) { o.faults.record_delta = -1; }),
         "the instrument ended the sweep after 449 of 450 points (a key or touch on the instrument?)"},
        {"frame_one_record_long", sim::Model::UltraZS405, ZS405_RANGE,
         with([](sim::Options& o) { o.faults.record_delta = 1; }), "raw scan is missing its closing brace"},
        {"garbage_before_frame_skipped", sim::Model::UltraZS405, ZS405_RANGE,
         with([](sim::Options& o) { o.faults.garbage_before_frame = std::string(65000, 'g'); }), ""},
        {"garbage_before_frame_too_long", sim::Model::UltraZS405, ZS405_RANGE,
         with([](sim::Options& o) { o.faults.garbage_before_frame = std::string(65536, 'g'); }),
         "serial response exceeds 65536 bytes"},
        {"link_drops_inside_frame", sim::Model::UltraZS405, ZS405_RANGE, with([](sim::Options& o) {
             // The link is cut 100 bytes into the scanraw reply, so the frame read cannot be
             // completed.
             o.faults.disconnect_command = "scanraw";
             o.faults.disconnect_after_bytes = 100;
         }),
         "serial transport: failed to fill whole buffer"},
        {"instrument_stalls_on_scanraw", sim::Model::UltraZS405, ZS405_RANGE,
         with([](sim::Options& o) { o.faults.stall_command = "scanraw"; }),
         "serial transport: Connection timed out (os error 110)"},
        {"unknown_identity",
         sim::Model::Basic,
         {0, 300000000, 101, 1},
         with([](sim::Options& o) {
             // Neither reply holds a tinySA_v or tinySA4_v identity, giving the unknown-identity
             // error.
             o.version_text = "hello";
             o.info_text = "world";
         }),
         "unsupported device identity; expected tinySA_v\u2026 or tinySA4_v\u2026 in version/info"},
        {"conflicting_identity", sim::Model::UltraZS405, ZS405_RANGE,
         with([](sim::Options& o) { o.info_text = "tinySA Basic"; }),
         "conflicting device identity: replies identify both tinySA Basic and Ultra"},
        {"range_needs_zs406",
         sim::Model::UltraZS405,
         {100000, 900000000, 450, 1},
         sim::Options{},
         "invalid scan request: extended acquisition currently requires an explicitly detected ZS406"},
    };
}

// Every fault case runs over TCP only, with Ultra mode enabled.
TEST(AgainstSimFaults, ExactErrorTexts) {
    for (FaultCase& c : fault_cases()) {
        SCOPED_TRACE(c.name);
        // Needed because with() leaves the model at its default.
        c.options.model = c.model;
        auto server = start_sim(Link::Tcp, c.options);
        ASSERT_NE(server, nullptr);
        // The read time-out comes from the case's own options rather than one fixed value.
        config::Config config = test::sim_connection(*server, Link::Tcp, test::read_timeout_for(c.options));
        // The same 65536 is given to the transport settings and to the shell; the two garbage
        // cases sit just below and exactly at this limit.
        config.serial.max_response_bytes = 65536;
        auto transport = open_transport(link_settings(config));
        ASSERT_TRUE(transport.has_value()) << transport.error().display();
        ShellConnection shell(std::move(*transport), config.serial.max_response_bytes);

        Acquisition run = acquire(shell, c.request, true);
        // An empty expected text marks a case that must succeed.
        if (c.error.empty()) {
            EXPECT_TRUE(run.result.has_value()) << run.result.error().display();
        } else {
            ASSERT_FALSE(run.result.has_value());
            EXPECT_EQ(run.result.error().display(), c.error);
        }
    }
}

}  // namespace
}  // namespace vorlix::instrument
