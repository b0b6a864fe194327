// The live capture's work per sweep as the user pays it in processor time:
// decoding the frame, checking the sweep and folding it into a full history,
// and building the visible trace, together and each alone; then one whole
// single scan against the simulator. Saving a sweep as CSV is in
// csv_bench.cpp.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "config/record.hpp"
#include "instrument/scanraw.hpp"
#include "sim/sim.hpp"
#include "workers/acquisition.hpp"
#include "workers/live.hpp"
#include "workers/shared.hpp"
#include "workers/traces.hpp"

namespace fs = std::filesystem;
using namespace vorlix;
using instrument::Sample;

namespace {

// Sweep sizes of the live figures: a usual one and the largest.
constexpr std::int64_t USUAL_SWEEP = 10'001;
constexpr std::int64_t LARGEST_SWEEP = 1'000'001;

std::vector<Sample> sweep_of(std::size_t points, double shift) {
    std::vector<Sample> s(points);
    for (std::size_t i = 0; i < points; ++i) {
        s[i] = {240.0 + double(i) * 0.00056, -90.0 + double(i % 977) * 0.03125 + shift};
    }
    return s;
}

fs::path scratch_dir() {
    char name[] = "/tmp/vorlix-bench-XXXXXX";
    return fs::path(::mkdtemp(name));
}

// A record holding 16 sweeps of `points` points, as after a long capture.
workers::LiveHandle full_history(std::size_t points) {
    auto shared = workers::make_live_shared();
    workers::reset_live_shared(shared);
    for (int s = 0; s < int(workers::HISTORY_CAPACITY); ++s) {
        workers::take_live_sweep(shared, sweep_of(points, s));
    }
    return shared;
}

void count_points(benchmark::State& state, std::size_t points) {
    state.counters["points/s"] =
        benchmark::Counter(double(points) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The frame the instrument sends for a sweep of `points` points, levels
// spread over a few dozen dB.
std::vector<std::uint8_t> frame_of(std::size_t points) {
    std::vector<std::uint8_t> frame{'{'};
    for (std::size_t i = 0; i < points; ++i) {
        const auto raw = std::uint16_t(2000 + (i * 7919) % 3000);
        frame.insert(frame.end(), {std::uint8_t('x'), std::uint8_t(raw & 0xff), std::uint8_t(raw >> 8)});
    }
    frame.push_back('}');
    return frame;
}

instrument::ScanRequest request_of(std::size_t points) { return {240'000'000, 800'000'000, points, 1}; }

// Arguments: the trace mode's index (0 average 4, 1 average 16, 2 max hold)
// and the sweep's points.
void sweep_args(benchmark::internal::Benchmark* b) {
    for (const std::int64_t points : {USUAL_SWEEP, LARGEST_SWEEP}) {
        for (const std::int64_t mode : {0, 1, 2}) b->Args({mode, points});
    }
    b->Unit(benchmark::kMillisecond);
}

// One sweep of a running live capture: the frame decoded into the buffer of
// the sweep before, checked and folded into a history of sixteen under the
// record's lock, and the visible trace built into the screen's kept buffer.
// The figure to read is the processor time.
void BM_LiveSweep(benchmark::State& state) {
    const auto points = std::size_t(state.range(1));
    const auto mode = *workers::trace_mode_from_index(std::size_t(state.range(0)));
    const auto request = request_of(points);
    const auto frame = frame_of(points);
    auto shared = workers::make_live_shared();
    workers::reset_live_shared(shared);
    workers::Sweep sweep;
    workers::Sweep visible;
    const auto one_sweep = [&] {
        if (!instrument::decode_scanraw_into(frame, request, 128, config::FrequencyAxis::Firmware, sweep)) {
            return false;
        }
        if (workers::take_live_sweep(shared, sweep)) return false;
        shared->with_lock([&](workers::LiveShared& r) { workers::trace_points_into(r, mode, visible); });
        return true;
    };
    for (std::size_t s = 0; s < workers::HISTORY_CAPACITY; ++s) one_sweep();
    for (auto _ : state) {
        if (!one_sweep()) state.SkipWithError("sweep rejected");
        benchmark::DoNotOptimize(visible.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(workers::trace_mode_label(mode)));
    count_points(state, points);
}
BENCHMARK(BM_LiveSweep)->Apply(sweep_args);

// The check and the fold alone. Argument: the sweep's points.
void BM_LiveSweepUpdate(benchmark::State& state) {
    const auto points = std::size_t(state.range(0));
    const workers::LiveHandle shared = full_history(points);
    const auto sweep = sweep_of(points, 0.5);
    for (auto _ : state) {
        if (workers::take_live_sweep(shared, sweep)) state.SkipWithError("sweep rejected");
    }
    count_points(state, points);
}
BENCHMARK(BM_LiveSweepUpdate)->Arg(USUAL_SWEEP)->Arg(LARGEST_SWEEP)->Unit(benchmark::kMillisecond);

// The visible trace alone, into a new buffer and into one kept from the
// last build, as the screen does after every sweep.
void BM_TracePoints(benchmark::State& state) {
    const auto points = std::size_t(state.range(1));
    const workers::LiveHandle shared = full_history(points);
    const auto mode = *workers::trace_mode_from_index(std::size_t(state.range(0)));
    for (auto _ : state) {
        auto visible =
            shared->with_lock([&](workers::LiveShared& r) { return workers::trace_points(r, mode); });
        benchmark::DoNotOptimize(visible->data());
    }
    state.SetLabel(std::string(workers::trace_mode_label(mode)));
    count_points(state, points);
}
BENCHMARK(BM_TracePoints)->Apply(sweep_args);

void BM_TracePointsInto(benchmark::State& state) {
    const auto points = std::size_t(state.range(1));
    const workers::LiveHandle shared = full_history(points);
    const auto mode = *workers::trace_mode_from_index(std::size_t(state.range(0)));
    workers::Sweep visible;
    shared->with_lock([&](workers::LiveShared& r) { workers::trace_points_into(r, mode, visible); });
    for (auto _ : state) {
        shared->with_lock([&](workers::LiveShared& r) { workers::trace_points_into(r, mode, visible); });
        benchmark::DoNotOptimize(visible.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(workers::trace_mode_label(mode)));
    count_points(state, points);
}
BENCHMARK(BM_TracePointsInto)->Apply(sweep_args);

void BM_WholeSingleScan(benchmark::State& state) {
    auto server = sim::Server::start_tcp({});
    const fs::path dir = scratch_dir();
    const instrument::ScanRequest request{240'000'000, 800'000'000, 10001, 1};
    config::Config c;
    c.connection.backend = config::Backend::Tcp;
    c.connection.tcp_address = "127.0.0.1:" + std::to_string(server->port());
    c.serial.command_delay_ms = c.serial.settle_delay_ms = c.serial.scan_delay_ms = 0;
    c.output.directory = dir.string();
    for (auto _ : state) {
        auto shared = workers::make_acquisition_shared();
        workers::run_acquisition(c, shared, request);
        if (workers::acquisition_phase(shared) != workers::ScanPhase::Complete) {
            state.SkipWithError(workers::acquisition_error_text(shared).value_or("failed").c_str());
            break;
        }
        state.PauseTiming();
        fs::remove_all(dir);
        state.ResumeTiming();
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_WholeSingleScan)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
