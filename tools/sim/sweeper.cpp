/*
 * Runs one worker thread that takes posted command words one job at a time and executes them,
 * while the shell posts a job and waits on it with a deadline. mutex_ and changed_ guard the job,
 * busy_, abort_ and stopped_ flags shared by post, wait_done, abort and run. Instrument state and
 * counters live in the ledger under its own mutex, and ledger_.changed is notified so the server's
 * waits see new sweeps, aborts and the measuring flag. scanraw paces its frame by the configured
 * point time and writes it in blocks.
 */
#include "sim/sweeper.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "sim/commands.hpp"
#include "sim/replies.hpp"
#include "sim/spectrum.hpp"

namespace vorlix::sim {

namespace {

constexpr std::string_view PROMPT = "ch> ";

// Each record is three bytes: 'x', then the 16-bit encoded level with its low byte first.
void append_record(std::string& out, double dbm, std::uint32_t zero) {
    const std::uint16_t raw = encode_level(dbm, zero);
    out += 'x';
    out += static_cast<char>(raw & 0xff);
    out += static_cast<char>(raw >> 8);
}

}  // namespace

// Commands whose reply and prompt the sweep thread writes rather than the shell; "ultra" counts
// only on Ultra models.
bool runs_in_sweep_thread(const std::string& name, Model model) {
    for (const char* n : {"scan", "scanraw", "zero", "sweep", "pause", "resume", "mode", "repeat", "freq"})
        if (name == n) return true;
    return name == "ultra" && is_ultra(model);
}

Sweeper::Sweeper(const Options& options, Ledger& ledger, Wire& wire)
    : options_(options), ledger_(ledger), wire_(wire), thread_([this] { run(); }) {}

Sweeper::~Sweeper() {
    stop();
    if (thread_.joinable()) thread_.join();
}

void Sweeper::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
}

// busy_ is set here, before the notify, so a wait_done called right after post cannot return
// before the job has run; abort_ is cleared so an earlier abort does not end this job.
void Sweeper::post(std::vector<std::string> words) {
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(words);
        has_job_ = true;
        busy_ = true;
        abort_ = false;
    }
    changed_.notify_all();
}

// False when `until` passes while the job is still running.
bool Sweeper::wait_done(Clock::time_point until) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, until, [&] { return !busy_ || stopped_; });
}

void Sweeper::wait_done() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !busy_ || stopped_; });
}

// A no-op when idle; otherwise blocks until run() has finished the job and cleared busy_, or the
// sweeper stops.
void Sweeper::abort() {
    std::unique_lock lock(mutex_);
    if (!busy_) return;
    abort_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return !busy_ || stopped_; });
}

bool Sweeper::busy() const {
    std::lock_guard lock(mutex_);
    return busy_;
}

// The lock is held except during execute; after each job, clearing busy_ and abort_ and notifying
// wakes both wait_done and abort.
void Sweeper::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopped_ || has_job_; });
        if (stopped_) return;
        const std::vector<std::string> words = std::exchange(job_, {});
        has_job_ = false;
        lock.unlock();
        execute(words);
        lock.lock();
        busy_ = false;
        abort_ = false;
        changed_.notify_all();
    }
}

// True if the measurement ended (abort, stop or, without run_on, a disconnected wire) before
// `when`; false once `when` is reached.
bool Sweeper::ended_before(Clock::time_point when) {
    std::unique_lock lock(mutex_);
    // Without run_on a client that has gone takes the measurement with it.
    return changed_.wait_until(
        lock, when, [&] { return abort_ || stopped_ || (!options_.run_on && !wire_.connected()); });
}

// With point_time 100 us, repeat_time 111 us and repeat 3, each point takes 100 + 2 × 111 = 322
// us, so 450 points take 144.9 ms.
Sweeper::Clock::duration Sweeper::measuring_time(std::uint64_t points, std::uint32_t repeat) const {
    const auto per_point = options_.point_time + options_.repeat_time * (repeat > 1 ? repeat - 1 : 0);
    return per_point * static_cast<std::int64_t>(points);
}

void Sweeper::measuring(bool on, bool aborted) {
    {
        std::lock_guard lock(ledger_.mutex);
        ledger_.measuring = on;
        if (aborted) ++ledger_.aborted;
    }
    ledger_.changed.notify_all();
}

void Sweeper::prompt() { wire_.write(std::string(PROMPT)); }

// Any other command runs through run_text_command under the ledger lock; waiters are notified
// afterwards because the command may have changed the state.
void Sweeper::execute(const std::vector<std::string>& words) {
    if (words.front() == "scanraw") return scanraw(words);
    if (words.front() == "scan") return text_scan(words);
    std::vector<std::string> lines;
    {
        std::lock_guard lock(ledger_.mutex);
        lines = run_text_command(words, options_, ledger_.state);
    }
    ledger_.changed.notify_all();
    for (auto& l : lines) wire_.write(l + "\r\n");
    prompt();
}

void Sweeper::text_scan(const std::vector<std::string>& words) {
    std::variant<TextScanRequest, std::string> parsed;
    std::uint32_t repeat = 1;
    {
        std::lock_guard lock(ledger_.mutex);
        parsed = parse_text_scan(words, ledger_.state);
        repeat = ledger_.state.repeat;
    }
    if (const auto* message = std::get_if<std::string>(&parsed)) {
        wire_.write(*message + "\r\n");
        return prompt();
    }
    const auto& request = std::get<TextScanRequest>(parsed);
    measuring(true, false);
    // The whole sweep is measured before the first line goes out.
    const auto time = measuring_time(request.points, repeat);
    // With zero time the lines are written at once; an ended measurement writes nothing, not even
    // the prompt, and counts as aborted.
    if (time.count() > 0 && ended_before(Clock::now() + time)) return measuring(false, true);
    std::string text;
    {
        std::lock_guard lock(ledger_.mutex);
        for (const auto& l : text_scan_lines(request, options_, ledger_.state, ledger_.text_scans++))
            text += l + "\r\n";
    }
    measuring(false, false);
    wire_.write(std::move(text));
    prompt();
}

void Sweeper::scanraw(const std::vector<std::string>& words) {
    const auto& f = options_.faults;
    std::variant<ScanrawRequest, std::string> parsed;
    std::uint32_t zero = 0;
    std::uint32_t repeat = 1;
    std::uint64_t index = 0;
    {
        std::lock_guard lock(ledger_.mutex);
        parsed = parse_scanraw(words, ledger_.state);
        zero = ledger_.state.zero_offset;
        repeat = ledger_.state.repeat;
        // The reply's index is the count served before it; it seeds the levels and is compared
        // with frame_faults_from_sweep.
        index = ledger_.sweeps;
    }
    if (const auto* message = std::get_if<std::string>(&parsed)) {
        wire_.write(*message + "\r\n");
        return prompt();
    }
    const auto& request = std::get<ScanrawRequest>(parsed);
    const auto levels = sweep_levels(options_.seed, index, request.start_hz, request.stop_hz, request.points);
    const bool faulty = index >= f.frame_faults_from_sweep;
    std::uint64_t records = request.points;
    bool keyed = false;
    if (faulty) {
        // With 450 points, record_delta -500 gives -50, clamped to 0 records; with
        // abort_after_records 100 the frame holds 100 records and is marked keyed.
        const std::int64_t wanted = static_cast<std::int64_t>(records) + f.record_delta;
        records = wanted < 0 ? 0 : static_cast<std::uint64_t>(wanted);
        if (f.abort_after_records && *f.abort_after_records < records) {
            records = *f.abort_after_records;
            keyed = true;
        }
    }
    measuring(true, false);
    const auto start = Clock::now();
    const bool timed = measuring_time(1, repeat).count() > 0;
    const std::string garbage = faulty ? f.garbage_before_frame : std::string();
    std::string frame = garbage + "{";
    // pending starts with the garbage so it precedes the "{"; untimed, everything leaves in the
    // single write_all at the end.
    std::vector<std::string> pending{garbage};
    // Records leave 20 at a time, each block as soon as its points are
    // measured; the first write also carries the "{", the last the "}".
    std::string piece = "{";
    bool aborted = false;
    auto level = [&](std::uint64_t i) { return i < levels.size() ? levels[i] : NOISE_FLOOR_DBM; };
    for (std::uint64_t i = 0; i < records;) {
        const std::uint64_t end = std::min(records, i + BLOCK_POINTS);
        if (timed) {
            // Blocks already measured go out before waiting for the next one.
            wire_.write_all(std::exchange(pending, {}));
            if (ended_before(start + measuring_time(end, repeat))) {
                // What is measured by now still goes out before the "}".
                const auto per_point = measuring_time(1, repeat);
                // With 1 ms per point, 65 ms elapsed and the block spanning 60 to 80, records 60
                // to 64 are appended; the clamp keeps the count inside the block.
                const auto done = static_cast<std::uint64_t>((Clock::now() - start) / per_point);
                for (std::uint64_t j = i; j < std::clamp(done, i, end); ++j)
                    append_record(piece, level(j), zero);
                aborted = true;
                break;
            }
        }
        for (std::uint64_t j = i; j < end; ++j) append_record(piece, level(j), zero);
        i = end;
        // Only full blocks are flushed here; a final partial block stays in piece so it leaves
        // together with the "}". frame already holds "{", so a leading one is stripped before
        // appending.
        if (i % BLOCK_POINTS == 0) {
            frame += piece.substr(piece.starts_with('{') ? 1 : 0);
            pending.push_back(std::exchange(piece, {}));
        }
    }
    // The "}" is left out only under the missing_end fault on a faulty frame that was neither
    // keyed nor aborted.
    if (!faulty || !f.missing_end || keyed || aborted) piece += '}';
    frame += piece.substr(piece.starts_with('{') ? 1 : 0);
    pending.push_back(std::move(piece));
    // A keyed or aborted frame ends without a prompt.
    if (!keyed && !aborted) pending.emplace_back(PROMPT);
    // Recorded before the last piece goes out: a client that has read the
    // whole frame finds it as the last one served.
    {
        std::lock_guard lock(ledger_.mutex);
        ++ledger_.sweeps;
        ledger_.last_frame.assign(frame.begin(), frame.end());
    }
    wire_.write_all(std::move(pending));
    measuring(false, aborted);
}

}  // namespace vorlix::sim
