#include "scan_csv/number_format.hpp"

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/scanraw.hpp"

using namespace vorlix::scan_csv;
using vorlix::instrument::FrequencyAxis;
using vorlix::instrument::ScanRequest;

namespace {

// Two texts each value's is checked against, made without format_number's
// own route. A value that is the double nearest to a decimal with at most
// six fraction digits, below 2^32 in magnitude, must read as that decimal:
// two neighbouring doubles there lie less than 10^-6 apart, so any other
// text that reads back as the value is longer. Any other value must read
// as its shortest round-trip digits, found with printf and strtod, in plain
// notation.
constexpr double MICROS = 1e6;
constexpr double DECIMAL_LIMIT = 4294967296.0;  // 2^32

// "whole.fraction" of a count of millionths, the fraction without its
// trailing zeros and left out when it is zero.
std::string decimal_text(bool negative, std::uint64_t micros) {
    std::string fraction = std::to_string(1'000'000 + micros % 1'000'000).substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    return (negative ? "-" : "") + std::to_string(micros / 1'000'000) + (fraction.empty() ? "" : ".") +
           fraction;
}

// The count of millionths `value` is the nearest double to, if any.
std::optional<std::uint64_t> micros_of(double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < DECIMAL_LIMIT)) return std::nullopt;
    const auto micros = static_cast<std::uint64_t>(magnitude * MICROS + 0.5);
    if (static_cast<double>(micros) / MICROS != magnitude) return std::nullopt;
    return micros;
}

// printf's "d.ddde±x" rewritten without the exponent.
std::string plain_of(std::string_view exponent_form) {
    std::string sign;
    if (exponent_form.front() == '-') {
        sign = "-";
        exponent_form.remove_prefix(1);
    }
    const std::size_t e = exponent_form.find('e');
    std::string digits;
    for (char c : exponent_form.substr(0, e)) {
        if (c != '.') digits += c;
    }
    const long point = std::strtol(std::string(exponent_form.substr(e + 1)).c_str(), nullptr, 10) + 1;
    const auto count = static_cast<long>(digits.size());
    if (point <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    if (point >= count) return sign + digits + std::string(static_cast<std::size_t>(point - count), '0');
    return sign + digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
}

// The fewest significant digits that read back as `value` (a finite
// double), printf rounding them correctly, in plain notation. A text of
// more digits rounded the same way is nearer still, so the digits that read
// back are found by halving.
std::string shortest_plain(double value) {
    char text[64];
    auto with = [&](int digits) {
        std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
        return std::strtod(text, nullptr) == value;
    };
    int low = 1, high = 17;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (with(mid)) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    with(low);
    return plain_of(text);
}

bool is_power_of_two(double value) {
    return (std::bit_cast<std::uint64_t>(value) & ((std::uint64_t{1} << 52) - 1)) == 0;
}

// What format_number must write for `value`, or why a different text may
// stand: beyond 2^53 every text of a whole value's length names it, and at
// a power of two the shortest digits may lie above the value though printf
// rounds below; there the text only has to be as short and read back.
bool acceptable(double value, std::string_view got, std::string& expected) {
    if (std::isnan(value)) {
        expected = std::signbit(value) ? "-nan" : "nan";
        return got == expected;
    }
    if (std::isinf(value)) {
        expected = value < 0 ? "-inf" : "inf";
        return got == expected;
    }
    if (const auto micros = micros_of(value)) {
        expected = decimal_text(std::signbit(value), *micros);
        return got == expected;
    }
    expected = shortest_plain(value);
    if (got == expected) return true;
    double back = 0;
    const auto [end, error] = std::from_chars(got.data(), got.data() + got.size(), back);
    const bool reads_back = error == std::errc() && end == got.data() + got.size() && back == value &&
                            got.find_first_of("eE") == std::string_view::npos;
    if (std::fabs(value) >= 9007199254740992.0) return reads_back && got.size() == expected.size();
    return reads_back && is_power_of_two(value) && got.size() <= expected.size();
}

enum class Expect { Decimal, Either };

// Formats each value and counts where the text is not the expected one, or
// where a value expected to be a short decimal is not; the first few of
// each are kept for the failure message.
class Comparison {
public:
    void check(double value, Expect expect) {
        char text[MAX_NUMBER_CHARS];
        const std::string_view got(text, format_number(text, value));
        ++checked_;
        std::string expected;
        if (!acceptable(value, got, expected)) note(mismatches_, value, std::string(got) + " != " + expected);
        const bool decimal = micros_of(value).has_value();
        if (expect == Expect::Decimal && !decimal) note(missed_, value, "not a short decimal");
        if (decimal) ++decimals_;
    }

    std::size_t checked() const { return checked_; }
    std::size_t decimals() const { return decimals_; }

    testing::AssertionResult all_equal() const {
        if (mismatches_ == 0 && missed_ == 0) return testing::AssertionSuccess();
        return testing::AssertionFailure() << mismatches_ << " differ, " << missed_
                                           << " are not short decimals of " << checked_ << ":" << examples_;
    }

private:
    void note(std::size_t& count, double value, const std::string& what) {
        if (++count > 5) return;
        char text[64];
        std::snprintf(text, sizeof text, "%.17g", value);
        examples_ += std::string("\n  ") + text + ": " + what;
    }

    std::size_t checked_ = 0, decimals_ = 0, mismatches_ = 0, missed_ = 0;
    std::string examples_;
};

std::vector<std::uint8_t> frame_of(const std::vector<std::uint16_t>& raws) {
    std::vector<std::uint8_t> frame{vorlix::instrument::SCANRAW_START};
    for (std::uint16_t raw : raws) {
        frame.insert(frame.end(), {vorlix::instrument::SCANRAW_ALIGNMENT, std::uint8_t(raw & 0xff),
                                   std::uint8_t(raw >> 8)});
    }
    frame.push_back(vorlix::instrument::SCANRAW_END);
    return frame;
}

}  // namespace

TEST(NumberFormat, EveryLevelTheDecoderCanProduce) {
    Comparison levels;
    // Every raw level through the decoder itself, with each model's offset.
    std::vector<std::uint16_t> raws(65536);
    for (std::size_t i = 0; i < raws.size(); ++i) raws[i] = std::uint16_t(i);
    const auto frame = frame_of(raws);
    for (std::uint16_t offset : std::initializer_list<std::uint16_t>{128, 174}) {
        auto samples = vorlix::instrument::decode_scanraw(frame, ScanRequest{0, 65536, 65536, 1}, offset,
                                                          FrequencyAxis::Firmware);
        ASSERT_TRUE(samples.has_value());
        for (const auto& sample : *samples) levels.check(sample.level_dbm, Expect::Decimal);
    }
    // With any offset the decoder accepts (0 to 2047) a level is raw/32 -
    // offset, exact in a double: together, every 1/32 step from -2047 up to
    // 65535/32.
    for (int step = -2047 * 32; step <= 65535; ++step) levels.check(step / 32.0, Expect::Decimal);
    EXPECT_EQ(levels.checked(), 2 * 65536u + 2047 * 32 + 65536);
    EXPECT_TRUE(levels.all_equal());
}

TEST(NumberFormat, FrequenciesOfDecodedSweeps) {
    const ScanRequest requests[] = {
        {0, 960'000'000, 1'000'001, 1},
        {240'000'000, 800'000'000, 100'001, 1},
        {100'000, 5'400'000'000, 100'001, 1},
        {5'399'999'000, 5'400'000'000, 1001, 1},
        {1, 999'999'999, 99'991, 1},
        // Far beyond any instrument, where the firmware arithmetic leaves
        // whole hertz no double holds.
        {1ULL << 60, (1ULL << 60) + 1'000'000'000, 10'001, 1},
    };
    Comparison firmware, inclusive;
    for (const auto& request : requests) {
        const auto frame = frame_of(std::vector<std::uint16_t>(request.points, 0));
        auto on_firmware = vorlix::instrument::decode_scanraw(frame, request, 0, FrequencyAxis::Firmware);
        auto on_inclusive = vorlix::instrument::decode_scanraw(frame, request, 0, FrequencyAxis::Inclusive);
        ASSERT_TRUE(on_firmware && on_inclusive);
        const Expect expect = request.start_hz < (1ULL << 50) ? Expect::Decimal : Expect::Either;
        for (const auto& sample : *on_firmware) firmware.check(sample.frequency_mhz, expect);
        for (const auto& sample : *on_inclusive) inclusive.check(sample.frequency_mhz, Expect::Either);
    }
    EXPECT_TRUE(firmware.all_equal());
    EXPECT_TRUE(inclusive.all_equal());
    // The inclusive axis gives fractions of a hertz too, which are no short
    // decimals.
    EXPECT_LT(inclusive.decimals(), inclusive.checked());
}

TEST(NumberFormat, WholeHertzAtTheEdgesAndAtRandom) {
    Comparison hertz;
    auto mhz = [](std::uint64_t hz) { return static_cast<double>(hz) / 1e6; };
    // Up to 2^50 Hz every whole hertz is a short decimal; beyond, up to 2^32
    // MHz, some are not.
    auto expect = [](std::uint64_t hz) { return hz < (1ULL << 50) ? Expect::Decimal : Expect::Either; };
    for (std::uint64_t hz = 0; hz <= 1'000'000; ++hz) hertz.check(mhz(hz), Expect::Decimal);
    std::vector<std::uint64_t> edges;
    for (std::uint64_t p = 1'000'000; p <= 10'000'000'000'000'000; p *= 10) edges.push_back(p);
    for (int k = 20; k <= 63; ++k) edges.push_back(1ULL << k);
    edges.push_back(4'294'967'296'000'000);  // 2^32 MHz
    for (std::uint64_t edge : edges) {
        for (std::uint64_t hz = edge - 1000; hz <= edge + 1000; ++hz) hertz.check(mhz(hz), expect(hz));
    }
    std::mt19937_64 random(20261210);
    std::uniform_int_distribution<std::uint64_t> to_6ghz(0, 6'000'000'000), anywhere;
    for (int i = 0; i < 300'000; ++i) {
        const std::uint64_t hz = to_6ghz(random);
        hertz.check(mhz(hz), Expect::Decimal);
        hertz.check(-mhz(hz), Expect::Decimal);
        const std::uint64_t far = anywhere(random) >> (random() % 64);
        hertz.check(mhz(far), expect(far));
    }
    EXPECT_TRUE(hertz.all_equal());
}

TEST(NumberFormat, OtherValuesReadAsTheirShortestDigits) {
    const double other[] = {
        0.1 + 0.2,
        1.0 / 3,
        1e-7,
        5e-7,
        -87.001953125 /* a 16-sweep average */,
        4294967296.0,
        std::nextafter(4294967296.0, 0.0),
        4294967295.9999995,
        1e21,
        DBL_MAX,
        -DBL_MAX,
        DBL_MIN,
        4.9406564584124654e-324,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        // Neighbours of a six-digit decimal: near, but not the double nearest.
        std::nextafter(240.000001, 0.0),
        std::nextafter(240.000001, 1e3),
        std::nextafter(0.5, 1.0),
    };
    Comparison comparison;
    for (double value : other) {
        EXPECT_FALSE(micros_of(value).has_value()) << value;
        comparison.check(value, Expect::Either);
    }
    EXPECT_EQ(format_number(4294967296.0), "4294967296");
    EXPECT_EQ(format_number(DBL_MIN).size(), 326u);
    EXPECT_EQ(format_number(0.1 + 0.2), "0.30000000000000004");
    // Zeros keep their sign.
    comparison.check(0.0, Expect::Decimal);
    comparison.check(-0.0, Expect::Decimal);
    EXPECT_EQ(format_number(-0.0), "-0");
    // Any bit pattern at all.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200'000; ++i) comparison.check(std::bit_cast<double>(random()), Expect::Either);
    // Random short decimals of every size up to 2^32.
    for (int i = 0; i < 200'000; ++i) {
        const double value = static_cast<double>(random() >> (random() % 53 + 11)) / 1e6;
        comparison.check(value, value < 2147483648.0 ? Expect::Decimal : Expect::Either);
    }
    EXPECT_TRUE(comparison.all_equal());
}
