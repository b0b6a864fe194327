#include "sim/shell.hpp"

#include <utility>

#include "sim/commands.hpp"

namespace vorlix::sim {

Shell::Shell(const Options& options, Ledger& ledger, Wire& wire, Sweeper& sweeper)
    : options_(options), ledger_(ledger), wire_(wire), sweeper_(sweeper) {
    new_session();
}

void Shell::new_session() {
    stalled_ = false;
    count_armed_ =
        options_.faults.disconnect_after_bytes.has_value() && !options_.faults.disconnect_command.empty();
}

void Shell::run() {
    while (auto byte = wire_.read_byte()) {
        if (!stalled_) take(*byte);
    }
}

bool Shell::blank_armed() const {
    if (options_.faults.blank_command.empty()) return false;
    std::lock_guard lock(ledger_.mutex);
    return ledger_.blanks_sent < options_.faults.blank_times;
}

void Shell::take(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    if (b == '\r') return end_line();
    if (b == '\b' || b == 0x7f) {
        if (line_.empty()) return;
        line_.pop_back();
        if (!withheld_echo_.empty())
            withheld_echo_.pop_back();
        else
            emit("\b \b");
        return;
    }
    if (b < 0x20 || line_.size() >= MAX_LINE) return;
    line_ += byte;
    // While the line may still become one that gets a blank reply, its echo
    // waits: a blank reply must not even carry the echo. Every other line is
    // echoed byte by byte, as the instrument does.
    withheld_echo_ += byte;
    if (!blank_armed() || !line_may_match(line_, options_.faults.blank_command))
        emit(std::exchange(withheld_echo_, {}));
}

void Shell::end_line() {
    const std::string line = std::exchange(line_, {});
    const std::string echo = std::exchange(withheld_echo_, {});
    const auto& f = options_.faults;
    // A line that names a command ends a measurement still running (the
    // shell reads lines during one only after its wait has run out), once
    // the line's end has been echoed.
    const bool names_command = !split_words(line).empty();
    if (line.empty()) {
        emit("\r\n?\r\n");
        emit(std::string(PROMPT));
        return;
    }
    ledger_.record_command(line);
    if (line_matches(line, f.stall_command)) {
        emit(echo);
        stalled_ = true;
        sweeper_.abort();
        return;
    }
    const bool blank = blank_armed() && line_matches(line, f.blank_command);
    if (blank) {
        std::lock_guard lock(ledger_.mutex);
        ++ledger_.blanks_sent;
    } else {
        emit(echo);
    }
    if (count_armed_ && line_matches(line, f.disconnect_command)) {
        count_armed_ = false;
        wire_.mark_count_start();
    }
    emit("\r\n");
    if (names_command) sweeper_.abort();
    if (blank)
        emit(std::string(PROMPT));
    else
        answer(line);
}

void Shell::answer(const std::string& line) {
    const auto& f = options_.faults;
    auto words = split_words(line);
    if (words.empty()) {
        emit("?\r\n");
    } else if (words.size() > MAX_ARGUMENTS + 1) {
        emit("too many arguments, max " + std::to_string(MAX_ARGUMENTS) + "\r\n");
    } else if (line_matches(line, f.reject_command)) {
        emit((f.reject_reply.empty() ? "usage: " + words.front() : f.reject_reply) + "\r\n");
    } else if (words.front() == "abort") {
        // The running measurement, if any, has already ended with the line.
    } else if (runs_in_sweep_thread(words.front(), options_.model)) {
        return hand_over(std::move(words));
    } else {
        std::vector<std::string> lines;
        {
            std::lock_guard lock(ledger_.mutex);
            lines = run_text_command(words, options_, ledger_.state);
        }
        for (const auto& l : lines) emit(l + "\r\n");
    }
    emit(std::string(PROMPT));
}

void Shell::hand_over(std::vector<std::string> words) {
    // The sweep thread writes the reply and the prompt itself; the shell
    // goes back to reading once it is done or the wait has run out.
    sweeper_.post(std::move(words));
    sweeper_.wait_done(Sweeper::Clock::now() + options_.shell_wait);
}

}  // namespace vorlix::sim
