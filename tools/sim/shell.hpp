// The instrument's shell thread: the line editor and its echo, the commands
// it answers itself, and the hand-over of sweep commands to the sweep thread,
// whose end it waits for only one slice before it reads the next line.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/ledger.hpp"
#include "sim/sim.hpp"
#include "sim/sweeper.hpp"
#include "sim/wire.hpp"

namespace vorlix::sim {

class Shell {
public:
    Shell(const Options& options, Ledger& ledger, Wire& wire, Sweeper& sweeper);

    // Reads and answers typed bytes until the wire stops.
    void run();
    // A new connection: per-connection faults (stall, the disconnect count)
    // start afresh.
    void new_session();
    // Stalled: input is read and ignored.
    bool stalled() const { return stalled_; }

    static constexpr std::size_t MAX_LINE = 47;
    static constexpr std::size_t MAX_ARGUMENTS = 4;
    static constexpr std::string_view PROMPT = "ch> ";

private:
    void take(char byte);
    void end_line();
    void answer(const std::string& line);
    void hand_over(std::vector<std::string> words);
    bool blank_armed() const;
    void emit(std::string bytes) { wire_.write(std::move(bytes)); }

    const Options& options_;
    Ledger& ledger_;
    Wire& wire_;
    Sweeper& sweeper_;
    std::string line_;
    std::string withheld_echo_;
    std::atomic<bool> stalled_ = false;
    std::atomic<bool> count_armed_ = false;
};

}  // namespace vorlix::sim
