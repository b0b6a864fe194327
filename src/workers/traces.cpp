#include "workers/traces.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include <fmt/format.h>

#include "workers/shared.hpp"

namespace vorlix::workers {

namespace {

constexpr std::array<std::string_view, TRACE_MODE_COUNT> LABELS = {
    "average 4", "average 16", "max hold", "max decay", "min hold", "min decay",
};

const std::vector<double>& stored_trace(const LiveShared& record, TraceMode mode) {
    switch (mode) {
        case TraceMode::MaxHold: return record.max_hold;
        case TraceMode::MaxDecay: return record.max_decay;
        case TraceMode::MinHold: return record.min_hold;
        default: return record.min_decay;
    }
}

// The higher and the lower of a trace value and a level, as fmax and fmin
// give them here: an accepted level is never NaN, a NaN trace value yields
// the level, and of two equal values (0 and -0 among them) the level is kept.
double higher(double kept, double level) { return kept > level ? kept : level; }
double lower(double kept, double level) { return kept < level ? kept : level; }

// Makes `out` `n` points long where the trace is then written: a buffer with
// room keeps its storage, only a grown size cleared first; too small a one
// goes before the new storage is made, so the two are never held at once.
void size_for(Sweep& out, std::size_t n) {
    if (out.capacity() < n) out = Sweep();
    out.resize(n);
}

// The mean of the `window` newest entries at each stored frequency: each
// point summed from -0 over the entries oldest first, then divided by their
// count. An entry shorter than the newest adds nothing past its end; only a
// caller that skips the sweep check stores one.
void average_into(const SweepHistory& history, std::size_t window, Sweep& out) {
    const std::size_t m = std::min(window, history.size());
    std::array<std::span<const float>, HISTORY_CAPACITY> entries;
    for (std::size_t s = 0; s < m; ++s) entries[s] = history.levels(history.size() - m + s);
    const std::vector<double>& axis = history.frequencies();
    size_for(out, axis.size());
    for (std::size_t j = 0; j < axis.size(); ++j) {
        double total = -0.0;
        for (std::size_t s = 0; s < m; ++s) {
            if (j < entries[s].size()) total += static_cast<double>(entries[s][j]);
        }
        out[j] = Sample{axis[j], total / static_cast<double>(m)};
    }
}

}  // namespace

std::string_view trace_mode_label(TraceMode mode) {
    const auto index = static_cast<std::size_t>(mode);
    return index < LABELS.size() ? LABELS[index] : LABELS[0];
}

std::optional<TraceMode> trace_mode_from_index(std::size_t index) {
    if (index >= TRACE_MODE_COUNT) return std::nullopt;
    return static_cast<TraceMode>(index);
}

void SweepHistory::push_back(const Sweep& sweep) {
    if (count_ == HISTORY_CAPACITY) {
        first_ = (first_ + 1) % HISTORY_CAPACITY;
    } else {
        ++count_;
    }
    // The new entry takes the storage of the one it replaces.
    std::vector<float>& levels = levels_[slot_of(count_ - 1)];
    levels.resize(sweep.size());
    frequencies_.resize(sweep.size());
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        levels[i] = static_cast<float>(sweep[i].level_dbm);
        frequencies_[i] = sweep[i].frequency_mhz;
    }
}

void apply_sweep(LiveShared& record, const Sweep& sweep) {
    if (record.history.empty()) {
        record.max_hold.resize(sweep.size());
        for (std::size_t i = 0; i < sweep.size(); ++i) record.max_hold[i] = sweep[i].level_dbm;
        record.max_decay = record.max_hold;
        record.min_hold = record.max_hold;
        record.min_decay = record.max_hold;
    } else {
        // Sizes agree for every sweep the worker accepts; the bound only keeps
        // a caller's mistake from reaching past a trace.
        const std::size_t n = std::min({sweep.size(), record.max_hold.size(), record.max_decay.size(),
                                        record.min_hold.size(), record.min_decay.size()});
        for (std::size_t i = 0; i < n; ++i) {
            const double level = sweep[i].level_dbm;
            record.max_hold[i] = higher(record.max_hold[i], level);
            record.max_decay[i] = higher(record.max_decay[i] - DECAY_STEP_DB, level);
            record.min_hold[i] = lower(record.min_hold[i], level);
            record.min_decay[i] = lower(record.min_decay[i] + DECAY_STEP_DB, level);
        }
    }
    record.history.push_back(sweep);
    record.sweep_count = saturating_increment(record.sweep_count);
    record.generation = saturating_increment(record.generation);
    record.status = fmt::format("Live capture \u2014 {} sweeps", record.sweep_count);
}

bool trace_points_into(const LiveShared& record, TraceMode mode, Sweep& out) {
    if (record.history.empty()) return false;
    switch (mode) {
        case TraceMode::Average4: average_into(record.history, 4, out); return true;
        case TraceMode::Average16: average_into(record.history, 16, out); return true;
        default: break;
    }
    const std::vector<double>& axis = record.history.frequencies();
    const std::vector<double>& trace = stored_trace(record, mode);
    size_for(out, std::min(trace.size(), axis.size()));
    for (std::size_t j = 0; j < out.size(); ++j) out[j] = Sample{axis[j], trace[j]};
    return true;
}

std::optional<Sweep> trace_points(const LiveShared& record, TraceMode mode) {
    Sweep out;
    if (!trace_points_into(record, mode, out)) return std::nullopt;
    return out;
}

}  // namespace vorlix::workers
