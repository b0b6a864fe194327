// Frame check and record decoding: the frame is checked as a whole, then
// each record in turn. A record's frequency depends on its index alone, so
// the request's constants are worked out once per frame.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "instrument/profile.hpp"
#include "instrument/scanraw.hpp"

namespace vorlix::instrument {

namespace {

constexpr double HZ_PER_MHZ = 1000000.0;
constexpr double DBM_PER_RAW = 0.03125;  // the raw level counts 1/32 dB

// The float-to-integer conversion the instrument's own arithmetic implies:
// toward zero, clamped to the unsigned 64-bit range, NaN as 0. A plain cast
// would be undefined outside that range.
std::uint64_t truncate_saturating(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 18446744073709551616.0f) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

// Record index to frequency for one request and axis.
//
// The firmware axis is computed in the instrument's own integer arithmetic for
// every request the request check accepts, which is any ordered pair of 64-bit
// frequencies. The program itself never asks for more than 5.4 GHz (the
// configuration's and the models' bound), where a double sum would give the
// same bits; the integer form costs no more and stays exact up to 2^64 Hz, so
// there is no second path for small frequencies.
class FrequencyMap {
public:
    FrequencyMap(const ScanRequest& request, FrequencyAxis axis)
        : firmware_(axis == FrequencyAxis::Firmware),
          start_hz_(request.start_hz),
          // The firmware's step drops the remainder and then lives as a
          // 32-bit float, which is why its upper offsets carry 24 bits only.
          step_f32_(static_cast<float>((request.stop_hz - request.start_hz) / request.points)),
          span_f64_(static_cast<double>(request.stop_hz - request.start_hz)),
          // The request check keeps points at 2 or more, so this is at least 1.
          last_index_f64_(static_cast<double>(request.points - 1)),
          start_f64_(static_cast<double>(request.start_hz)) {}

    double mhz(std::size_t index) const {
        if (firmware_) {
            const float offset = static_cast<float>(index) * step_f32_;
            return static_cast<double>(start_hz_ + truncate_saturating(offset)) / HZ_PER_MHZ;
        }
        const double hz = (span_f64_ * static_cast<double>(index)) / last_index_f64_ + start_f64_;
        return hz / HZ_PER_MHZ;
    }

private:
    bool firmware_;
    std::uint64_t start_hz_;
    float step_f32_;
    double span_f64_;
    double last_index_f64_;
    double start_f64_;
};

double level_dbm(std::int32_t raw, double zero_offset) {
    return static_cast<double>(raw) * DBM_PER_RAW - zero_offset;
}

std::int32_t raw_level(std::uint8_t low, std::uint8_t high) { return low | (high << 8); }

std::expected<void, RawScanError> check_request(const ScanRequest& request, std::uint16_t zero_offset) {
    if (auto checked = validate_request(request); !checked) {
        return std::unexpected(RawScanError::InvalidRequest{std::move(checked.error())});
    }
    if (zero_offset > MAX_ZERO_OFFSET) {
        return std::unexpected(RawScanError::InvalidRequest{"zero offset must be 0..=2047"});
    }
    return {};
}

}  // namespace

std::expected<std::size_t, std::string> expected_scanraw_len(const ScanRequest& request) {
    if (auto checked = validate_request(request); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    return static_cast<std::size_t>(request.points) * SCANRAW_RECORD_LEN + 2;
}

std::string scanraw_command(const ScanRequest& request) {
    return "scanraw " + std::to_string(request.start_hz) + " " + std::to_string(request.stop_hz) + " " +
           std::to_string(request.points);
}

std::uint64_t scanraw_progress_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) {
        return 95;
    }
    return received * 75 / total + 20;
}

std::expected<std::vector<Sample>, RawScanError> decode_scanraw(std::span<const std::uint8_t> frame,
                                                                const ScanRequest& request,
                                                                std::uint16_t zero_offset,
                                                                FrequencyAxis axis) {
    std::vector<Sample> samples;
    if (auto decoded = decode_scanraw_into(frame, request, zero_offset, axis, samples); !decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    return samples;
}

std::expected<void, RawScanError> decode_scanraw_into(std::span<const std::uint8_t> frame,
                                                      const ScanRequest& request, std::uint16_t zero_offset,
                                                      FrequencyAxis axis, std::vector<Sample>& samples) {
    if (auto checked = check_request(request, zero_offset); !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    const std::size_t expected = static_cast<std::size_t>(request.points) * SCANRAW_RECORD_LEN + 2;
    if (frame.empty() || frame.front() != SCANRAW_START) {
        return std::unexpected(RawScanError::MissingStart{});
    }
    if (frame.size() != expected) {
        return std::unexpected(RawScanError::Length{expected, frame.size()});
    }
    if (frame.back() != SCANRAW_END) {
        return std::unexpected(RawScanError::MissingEnd{});
    }

    const FrequencyMap map(request, axis);
    const double offset = static_cast<double>(zero_offset);
    samples.resize(request.points);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint8_t* record = frame.data() + 1 + i * SCANRAW_RECORD_LEN;
        if (record[0] != SCANRAW_ALIGNMENT) {
            return std::unexpected(RawScanError::Alignment{i, record[0]});
        }
        samples[i] = Sample{map.mhz(i), level_dbm(raw_level(record[1], record[2]), offset)};
    }
    return {};
}

}  // namespace vorlix::instrument
