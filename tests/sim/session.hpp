// A simulated instrument driven in-process, without sockets, for byte-exact
// tests: each call types bytes and collects every write they cause.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "patience.hpp"
#include "sim/instrument.hpp"
#include "sim/sim.hpp"

namespace vorlix::sim::test {

struct Session {
    explicit Session(Options o = {}, bool banner = false)
        : instrument(std::make_unique<Instrument>(std::move(o))),
          options(instrument->options()),
          ledger(instrument->ledger()),
          budget(options.faults.disconnect_after_bytes, !options.faults.disconnect_command.empty()) {
        instrument->connect(banner);
        greeting = join(writes());
    }
    // The writes that `input` causes, once the instrument is idle again.
    std::vector<std::string> feed(std::string_view input) {
        instrument->type(input);
        instrument->wait_idle(std::chrono::steady_clock::now() + ::vorlix::test::PATIENCE);
        return writes();
    }
    std::string type(std::string_view input) { return join(feed(input)); }
    std::string run(const std::string& line) { return type(line + "\r"); }

    // What the link would carry: a disconnect fault's budget cuts it short.
    std::vector<std::string> writes() {
        std::vector<std::string> out;
        for (const Piece& p : instrument->wire().take_output()) {
            std::string bytes = budget.admit(p);
            if (!bytes.empty()) out.push_back(std::move(bytes));
        }
        closed = closed || budget.closing();
        return out;
    }
    static std::string join(const std::vector<std::string>& pieces) {
        std::string all;
        for (const auto& c : pieces) all += c;
        return all;
    }

    std::unique_ptr<Instrument> instrument;
    const Options& options;
    Ledger& ledger;
    ByteBudget budget;
    std::string greeting;
    bool closed = false;
};

inline Options with_model(Model model, bool omit_revision = false) {
    Options o;
    o.model = model;
    o.omit_revision = omit_revision;
    return o;
}

// The reply body of a command: what follows the echo line, before the prompt.
inline std::string body(const std::string& line, const std::string& output) {
    const std::string head = line + "\r\n";
    if (!output.starts_with(head) || !output.ends_with("ch> ")) return "<malformed: " + output + ">";
    return output.substr(head.size(), output.size() - head.size() - 4);
}

}  // namespace vorlix::sim::test
