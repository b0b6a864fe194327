// The instrument's sweep thread: it runs the commands that touch the sweep,
// one at a time, and measures scans at the instrument's pace. The shell
// thread hands it a command and waits for it only so long.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/ledger.hpp"
#include "sim/sim.hpp"
#include "sim/wire.hpp"

namespace vorlix::sim {

// True for the commands the shell hands to the sweep thread.
bool runs_in_sweep_thread(const std::string& name, Model model);

class Sweeper {
public:
    using Clock = std::chrono::steady_clock;

    Sweeper(const Options& options, Ledger& ledger, Wire& wire);
    ~Sweeper();
    Sweeper(const Sweeper&) = delete;
    Sweeper& operator=(const Sweeper&) = delete;

    // Hands over one command (its words); the previous one must be done.
    void post(std::vector<std::string> words);
    // True once the command handed over is done; false at `until`.
    bool wait_done(Clock::time_point until);
    // Waits until the command handed over is done (or the sweeper stops).
    void wait_done();
    // Ends a running scan or scanraw early and waits for it; a command that
    // measures nothing just finishes.
    void abort();
    bool busy() const;
    void stop();

    static constexpr std::uint64_t BLOCK_POINTS = 20;

private:
    void run();
    void execute(const std::vector<std::string>& words);
    void scanraw(const std::vector<std::string>& words);
    void text_scan(const std::vector<std::string>& words);
    // Measurement time of `points` points at the repeat in force.
    Clock::duration measuring_time(std::uint64_t points, std::uint32_t repeat) const;
    // Waits until `when`; true when the measurement is to end early instead.
    bool ended_before(Clock::time_point when);
    // Marks the measurement's start and end in the ledger.
    void measuring(bool on, bool aborted);
    void prompt();

    const Options& options_;
    Ledger& ledger_;
    Wire& wire_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> job_;
    bool has_job_ = false;
    bool busy_ = false;
    bool abort_ = false;
    bool stopped_ = false;
    std::thread thread_;
};

}  // namespace vorlix::sim
