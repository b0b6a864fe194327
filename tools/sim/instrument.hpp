// The whole simulated instrument, independent of any link: its state and
// records, the queues of its port, the shell thread and the sweep thread. A
// server moves bytes between a connection and the port; tests may drive it
// directly.
#pragma once

#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/ledger.hpp"
#include "sim/shell.hpp"
#include "sim/sim.hpp"
#include "sim/sweeper.hpp"
#include "sim/wire.hpp"

namespace vorlix::sim {

class Instrument {
public:
    explicit Instrument(Options options);
    ~Instrument();  // stops both threads
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // A host opens the port: stale bytes first, then whatever waits from an
    // earlier connection, then the banner if `banner`.
    void connect(bool banner);
    // The host has gone. Typed bytes not yet read are still read by the
    // shell. Without run_on a running measurement ends, nothing written
    // meanwhile is kept, and this returns once the instrument is idle again.
    void disconnect();

    void type(std::string_view bytes) { wire_.type(bytes); }
    // Waits until every typed byte is read and answered and no command is
    // running; false at the deadline.
    bool wait_idle(std::chrono::steady_clock::time_point until);

    const Options& options() const { return options_; }
    Ledger& ledger() { return ledger_; }
    Wire& wire() { return wire_; }

    static constexpr std::string_view BANNER = "\r\ntinySA Shell\r\nch> ";

private:
    bool idle() const;

    Options options_;
    Ledger ledger_;
    Wire wire_;
    Sweeper sweeper_;
    Shell shell_;
    std::thread shell_thread_;
};

}  // namespace vorlix::sim
