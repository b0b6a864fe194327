#include "sim/instrument.hpp"

#include <utility>

namespace vorlix::sim {

Instrument::Instrument(Options options)
    : options_(std::move(options)),
      ledger_(options_),
      wire_(options_.run_on),
      sweeper_(options_, ledger_, wire_),
      shell_(options_, ledger_, wire_, sweeper_),
      shell_thread_([this] { shell_.run(); }) {}

Instrument::~Instrument() {
    wire_.stop();
    sweeper_.stop();
    shell_thread_.join();
}

void Instrument::connect(bool banner) {
    shell_.new_session();
    {
        std::lock_guard lock(ledger_.mutex);
        ++ledger_.sessions;
    }
    ledger_.changed.notify_all();
    wire_.connect(options_.stale, banner ? BANNER : std::string_view{});
}

void Instrument::disconnect() {
    wire_.disconnect();
    if (options_.run_on) return;
    sweeper_.abort();
    // The bytes the host sent before it went reach the shell, as a bridge
    // delivers what it received; they and what the shell still had in hand
    // are answered into the void before the next host comes. A measurement
    // they start ends at once, with no host there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    wait_idle(deadline);
}

bool Instrument::idle() const { return wire_.reading() && !sweeper_.busy(); }

bool Instrument::wait_idle(std::chrono::steady_clock::time_point until) {
    // The threads report no progress of their own, so this polls; it is
    // only used where a command's whole answer is wanted.
    while (!idle()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

}  // namespace vorlix::sim
