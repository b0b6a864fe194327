/*
 * Implements the accessors through which the workers and the user interface use the two shared
 * records, each access a single `with_lock` call. The resets put a record into a fresh Running
 * state, and the status setters fold `Status` updates into it. The abandon calls copy the
 * interrupt out under the lock and trigger it only after the lock is released. The live reset
 * carries the generation across the reset and advances it.
 */
#include "workers/shared.hpp"

#include <algorithm>

#include "base/log.hpp"

namespace vorlix::workers {

// A value outside the four named phases falls through to Ready.
std::string_view scan_phase_name(ScanPhase phase) {
    switch (phase) {
        case ScanPhase::Ready: return "Ready";
        case ScanPhase::Running: return "Running";
        case ScanPhase::Complete: return "Complete";
        case ScanPhase::Failed: return "Failed";
    }
    return "Ready";
}

AcquisitionHandle make_acquisition_shared() { return std::make_shared<SharedRecord<AcquisitionShared>>(); }

LiveHandle make_live_shared() { return std::make_shared<SharedRecord<LiveShared>>(); }

void reset_acquisition_shared(const AcquisitionHandle& shared) {
    shared->with_lock([](AcquisitionShared& r) {
        // The worker resets the record the user interface has just reset
        // for it: a run already under way keeps its interrupt, which the
        // user may have triggered in between.
        auto interrupt = r.phase == ScanPhase::Running ? std::move(r.interrupt) : nullptr;
        // The interrupt was taken out before this assignment, because the assignment clears it.
        r = AcquisitionShared{};
        r.status = OPENING_CONNECTION;
        // A record that was not Running, or whose interrupt was null, gets a new interrupt.
        r.interrupt = interrupt ? std::move(interrupt) : std::make_shared<instrument::LinkInterrupt>();
        r.phase = ScanPhase::Running;
    });
}

void set_acquisition_status(const AcquisitionHandle& shared, Status status) {
    shared->with_lock([&](AcquisitionShared& r) {
        if (auto* text = std::get_if<Status::Text>(&status.value)) {
            r.status = text->text;
        } else if (auto* progress = std::get_if<Status::Progress>(&status.value)) {
            // Clamped to 99: a posted 100 is stored as 99.
            r.progress = std::min<std::uint64_t>(progress->percent, 99);
        } else if (auto* info = std::get_if<Status::Info>(&status.value)) {
            r.info = std::move(info->text);
        }
    });
}

ScanPhase acquisition_phase(const AcquisitionHandle& shared) {
    return shared->with_lock([](AcquisitionShared& r) { return r.phase; });
}

std::string acquisition_status_text(const AcquisitionHandle& shared) {
    return shared->with_lock([](AcquisitionShared& r) { return r.status; });
}

std::optional<std::string> acquisition_error_text(const AcquisitionHandle& shared) {
    return shared->with_lock([](AcquisitionShared& r) { return r.error; });
}

namespace {

// Triggered outside the lock: the record's lock is never held over I/O.
void trigger(const std::shared_ptr<instrument::LinkInterrupt>& interrupt) {
    if (interrupt) interrupt->trigger();
}

}  // namespace

// The shared pointer is copied out under the lock. The interrupt therefore outlives a reset that
// replaces it meanwhile, and the trigger runs with the lock released.
void abandon_acquisition(const AcquisitionHandle& shared) {
    trigger(shared->with_lock([](AcquisitionShared& r) { return r.interrupt; }));
}

void record_scan_failure_text(const AcquisitionHandle& shared, std::string text) {
    // Logged before the lock is taken, so no logging happens under it.
    base::log(base::Level::Error, SCAN_LOG_TARGET, text);
    shared->with_lock([&](AcquisitionShared& r) {
        r.error = std::move(text);
        r.phase = ScanPhase::Failed;
    });
}

void reset_live_shared(const LiveHandle& shared) {
    shared->with_lock([](LiveShared& r) {
        // Kept before the record is cleared, then advanced. For example, generation 7 becomes 8
        // while everything else starts over; at `UINT64_MAX` it stays.
        const std::uint64_t generation = r.generation;
        r = LiveShared{};
        r.status = OPENING_LIVE_CONNECTION;
        r.interrupt = std::make_shared<instrument::LinkInterrupt>();
        r.generation = saturating_increment(generation);
        r.phase = ScanPhase::Running;
    });
}

void set_live_status(const LiveHandle& shared, Status status) {
    // Progress is dropped before locking, so the record is untouched and the observer is not
    // called for it.
    if (std::holds_alternative<Status::Progress>(status.value)) return;
    shared->with_lock([&](LiveShared& r) {
        if (auto* text = std::get_if<Status::Text>(&status.value)) {
            r.status = text->text;
        } else if (auto* info = std::get_if<Status::Info>(&status.value)) {
            r.info = std::move(info->text);
        }
    });
}

void request_live_stop(const LiveHandle& shared) {
    shared->with_lock([](LiveShared& r) {
        // Only the flag and status change; the interrupt is left untriggered, so the sweep in
        // progress runs on.
        r.stop_requested = true;
        r.status = STOPPING_AFTER_SWEEP;
    });
}

void abandon_live_sweep(const LiveHandle& shared) {
    trigger(shared->with_lock([](LiveShared& r) {
        // Sets the same stop flag as `request_live_stop`, so the accepted sweeps are handled as on
        // a stop.
        r.stop_requested = true;
        r.status = ABANDONING_SWEEP;
        return r.interrupt;
    }));
}

std::optional<std::string> live_error_text(const LiveHandle& shared) {
    return shared->with_lock([](LiveShared& r) { return r.error; });
}

ScanPhase live_phase(const LiveHandle& shared) {
    return shared->with_lock([](LiveShared& r) { return r.phase; });
}

}  // namespace vorlix::workers
