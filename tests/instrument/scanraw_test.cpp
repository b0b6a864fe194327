/*
 * Checks the pure scanraw helpers: the expected frame length and command text, level and frequency
 * decoding on both axes, the order in which frame errors are reported, and the progress
 * percentage. A second block re-derives each sample one record at a time through record_alone, and
 * matches_each_record compares decode_scanraw or decode_scanraw_into output with it bit for bit
 * over fixed, edge and random requests, including buffers reused across sweeps of other sizes.
 * Every frame comes from frame_of: an opening brace, 3 bytes a record and a closing brace.
 */
#include "instrument/scanraw.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <ios>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "scanraw_frames.hpp"

namespace vorlix::instrument {
namespace {

using testing_frames::frame_of;

// The 240–800 MHz sweep at 10001 points several tests share; its frame is 30005 bytes and its
// whole-hertz step 560000000 / 10001 = 55994.
constexpr ScanRequest DEFAULT_RANGE{240'000'000, 800'000'000, 10001, 1};

// Frame length is 3 bytes a point plus the two braces: 101 points give 305, 1000001 give 3000005.
// One point is refused with the shared range message, and a repeat of 3 leaves no trace in the
// command.
TEST(ScanrawLength, FromRequest) {
    EXPECT_EQ(expected_scanraw_len({0, 10, 101, 1}), 305u);
    EXPECT_EQ(expected_scanraw_len(DEFAULT_RANGE), 30005u);
    EXPECT_EQ(expected_scanraw_len({0, 10, 1000001, 1}), 3000005u);
    const auto bad = expected_scanraw_len({0, 10, 1, 1});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error(), "points must be 2..=1000001 and repeat 1..=1000");
    EXPECT_EQ(scanraw_command({100000, 5400000000, 450, 3}), "scanraw 100000 5400000000 450");
}

// Level is the 16-bit raw value over 32, less the zero offset: 1234 / 32 = 38.5625, minus 128
// gives −89.4375; 5568 / 32 = 174 cancels offset 174; 65535 at offset 0 gives the largest level,
// 2047.96875.
TEST(ScanrawDecode, Levels) {
    struct Case {
        std::uint16_t raw;
        std::uint16_t offset;
        double dbm;
    };
    const Case cases[] = {
        {4096, 128, 0.0},       {0, 128, -128.0},   {1234, 128, -89.4375},
        {65535, 0, 2047.96875}, {0, 2047, -2047.0}, {5568, 174, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        const auto samples =
            decode_scanraw(frame_of({c.raw, c.raw}), {0, 10, 2, 1}, c.offset, FrequencyAxis::Firmware);
        ASSERT_TRUE(samples.has_value()) << samples.error().display();
        EXPECT_EQ((*samples)[0].level_dbm, c.dbm);
        EXPECT_EQ((*samples)[1].level_dbm, c.dbm);
    }
}

// Frequencies compared exactly: the firmware axis must reproduce the
// instrument's 32-bit float product, ties rounded to even included.
TEST(ScanrawDecode, FrequencyAxes) {
    struct Case {
        const char* name;
        ScanRequest request;
        FrequencyAxis axis;
        std::size_t index;
        double mhz;
    };
    const ScanRequest from_zero{0, 800'000'000, 101, 1};
    // Span 615 at 3 points: the firmware step is 615 / 3 = 205, so index 2 lies at start + 410, a
    // value above 2^53 that is compared after the same rounding to double.
    const ScanRequest near_top{18446744073709551000u, 18446744073709551615u, 3, 1};
    // With step 55994, index 300 gives 16798200, even and so exact in float. Index 5000 gives
    // 279970000, halfway between floats 32 apart, and rounds to the even 279969984; index 10000
    // rounds 559940000 to 559939968. From zero the step is 7920792 and index 100 rounds 792079200
    // to 792079232. Inclusive values follow span × index / (points − 1) + start, so index 5000 of
    // 10000 is exactly 520 MHz; the last case pins multiplying before dividing.
    const Case cases[] = {
        {"firmware_first", DEFAULT_RANGE, FrequencyAxis::Firmware, 0, 240.0},
        {"firmware_step", DEFAULT_RANGE, FrequencyAxis::Firmware, 1, 240.055994},
        {"firmware_exact_product", DEFAULT_RANGE, FrequencyAxis::Firmware, 300, 256.7982},
        {"firmware_middle_rounded", DEFAULT_RANGE, FrequencyAxis::Firmware, 5000, 519.969984},
        {"firmware_last_rounded", DEFAULT_RANGE, FrequencyAxis::Firmware, 10000, 799.939968},
        {"firmware_from_zero_last", from_zero, FrequencyAxis::Firmware, 100, 792.079232},
        {"firmware_from_zero_step", from_zero, FrequencyAxis::Firmware, 1, 7.920792},
        {"firmware_flat_range", {5'000'000, 5'000'000, 3, 1}, FrequencyAxis::Firmware, 2, 5.0},
        {"firmware_near_top_of_range", near_top, FrequencyAxis::Firmware, 2,
         static_cast<double>(18446744073709551410ull) / 1e6},
        {"inclusive_near_top_of_range", near_top, FrequencyAxis::Inclusive, 1,
         (615.0 * 1.0 / 2.0 + static_cast<double>(near_top.start_hz)) / 1e6},
        {"inclusive_first", DEFAULT_RANGE, FrequencyAxis::Inclusive, 0, 240.0},
        {"inclusive_middle", DEFAULT_RANGE, FrequencyAxis::Inclusive, 5000, 520.0},
        {"inclusive_last", DEFAULT_RANGE, FrequencyAxis::Inclusive, 10000, 800.0},
        {"inclusive_from_zero", from_zero, FrequencyAxis::Inclusive, 1, 8.0},
        {"inclusive_order_of_operations",
         {0, 10, 4, 1},
         FrequencyAxis::Inclusive,
         1,
         (10.0 * 1.0) / 3.0 / 1e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Levels are all zero; only frequencies are checked here.
        std::vector<std::uint16_t> raws(c.request.points, 0);
        const auto samples = decode_scanraw(frame_of(raws), c.request, 128, c.axis);
        ASSERT_TRUE(samples.has_value()) << samples.error().display();
        ASSERT_EQ(samples->size(), c.request.points);
        EXPECT_EQ((*samples)[c.index].frequency_mhz, c.mhz);
    }
}

// Truncated float products must never step backwards anywhere across the 10001 points.
TEST(ScanrawDecode, FirmwareFrequenciesNondecreasing) {
    std::vector<std::uint16_t> raws(DEFAULT_RANGE.points, 0);
    const auto samples = decode_scanraw(frame_of(raws), DEFAULT_RANGE, 128, FrequencyAxis::Firmware);
    ASSERT_TRUE(samples.has_value());
    for (std::size_t i = 1; i < samples->size(); ++i) {
        ASSERT_LE((*samples)[i - 1].frequency_mhz, (*samples)[i].frequency_mhz) << i;
    }
}

// Levels whose bytes are the frame's delimiters or the prompt's last byte.
TEST(ScanrawDecode, DelimiterBytesInsideRecords) {
    // Offset 0 makes each level exactly raw / 32. Brace and '>' bytes sit inside records and must
    // be read as levels; index 2 at a step of 30 / 3 = 10 Hz lies at 20 Hz, 20e-6 MHz.
    const std::uint16_t brace_pair = '{' | ('}' << 8);
    const std::uint16_t closing = '}' | ('}' << 8);
    const std::uint16_t prompt_tail = '>' | ('x' << 8);
    const auto samples = decode_scanraw(frame_of({brace_pair, prompt_tail, closing}), {0, 30, 3, 1}, 0,
                                        FrequencyAxis::Firmware);
    ASSERT_TRUE(samples.has_value()) << samples.error().display();
    EXPECT_EQ((*samples)[0].level_dbm, brace_pair / 32.0);
    EXPECT_EQ((*samples)[1].level_dbm, prompt_tail / 32.0);
    EXPECT_EQ((*samples)[2].level_dbm, closing / 32.0);
    EXPECT_EQ((*samples)[2].frequency_mhz, 20e-6);
}

// Each case breaks one check, or several to show which one is reported: request and offset come
// before the frame, so an empty frame still yields InvalidRequest; the opening brace precedes
// length, length precedes the closing brace, and alignment is last, the lowest bad record winning.
TEST(ScanrawDecode, FrameErrorsInOrder) {
    const ScanRequest two{0, 10, 2, 1};
    const ScanRequest ten{0, 100, 10, 1};
    auto good = frame_of({1, 2});
    auto wrong_start = good;
    wrong_start[0] = '[';
    // Dropping the last byte leaves 7 of 8 bytes and loses the closing brace too, yet Length is
    // reported.
    const std::vector<std::uint8_t> short_frame(good.begin(), good.end() - 1);
    auto no_end = good;
    no_end.back() = ']';
    auto bad_alignment = frame_of(std::vector<std::uint16_t>(10, 0));
    // Alignment bytes of records 7 and 9 (1 + 3 × index) are both spoiled; only record 7 must be
    // named.
    bad_alignment[1 + 3 * 7] = 0x79;
    bad_alignment[1 + 3 * 9] = 0x00;
    auto first_record_lf = good;
    // Byte 1 is record 0's alignment byte, so the error names index 0.
    first_record_lf[1] = 0x0a;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> frame;
        ScanRequest request;
        std::uint16_t offset;
        RawScanError error;
    };
    const Case cases[] = {
        {"request_before_frame",
         {},
         {0, 10, 1, 1},
         128,
         RawScanError::InvalidRequest{"points must be 2..=1000001 and repeat 1..=1000"}},
        {"order_before_frame",
         {},
         {11, 10, 2, 1},
         128,
         RawScanError::InvalidRequest{"start frequency must not exceed stop frequency"}},
        {"offset_2048", good, two, 2048, RawScanError::InvalidRequest{"zero offset must be 0..=2047"}},
        {"offset_before_frame", {}, two, 2048, RawScanError::InvalidRequest{"zero offset must be 0..=2047"}},
        {"empty", {}, two, 128, RawScanError::MissingStart{}},
        {"start_before_length", wrong_start, two, 128, RawScanError::MissingStart{}},
        {"length_before_end", short_frame, two, 128, RawScanError::Length{8, 7}},
        {"too_long", frame_of({1, 2, 3}), two, 128, RawScanError::Length{8, 11}},
        {"missing_end", no_end, two, 128, RawScanError::MissingEnd{}},
        {"first_bad_record_wins", bad_alignment, ten, 128, RawScanError::Alignment{7, 0x79}},
        {"record_zero", first_record_lf, two, 128, RawScanError::Alignment{0, 0x0a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = decode_scanraw(c.frame, c.request, c.offset, FrequencyAxis::Firmware);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error) << result.error().debug();
    }
    // 2047 is the top of the offset range and must be accepted.
    EXPECT_TRUE(decode_scanraw(good, two, 2047, FrequencyAxis::Inclusive).has_value());
}

// A request that cannot size a sweep is reported on either axis before the
// frame is looked at, never divided by a point count of zero or one.
TEST(ScanrawDecode, InvalidRequestOnEitherAxis) {
    struct Case {
        const char* name;
        ScanRequest request;
        RawScanError error;
    };
    const std::string counts = "points must be 2..=1000001 and repeat 1..=1000";
    const Case cases[] = {
        {"no_points", {0, 10, 0, 1}, RawScanError::InvalidRequest{counts}},
        {"one_point", {0, 10, 1, 1}, RawScanError::InvalidRequest{counts}},
        {"reversed",
         {11, 10, 2, 1},
         RawScanError::InvalidRequest{"start frequency must not exceed stop frequency"}},
    };
    for (const FrequencyAxis axis : {FrequencyAxis::Firmware, FrequencyAxis::Inclusive}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The frame is sized to the request, just the two braces for 0 points, so the error
            // can only come from the request.
            const auto frame = frame_of(std::vector<std::uint16_t>(c.request.points, 0));
            const auto decoded = decode_scanraw(frame, c.request, 128, axis);
            ASSERT_FALSE(decoded.has_value());
            EXPECT_EQ(decoded.error(), c.error) << decoded.error().debug();
        }
    }
}

TEST(ScanrawDecode, ProgressPercent) {
    // The values fit 20 + 75 × received / total, truncated: 0 gives 20, 305 of 305 gives 95, 4097
    // of 30005 gives 20 + 10 = 30.
    EXPECT_EQ(scanraw_progress_percent(305, 305), 95u);
    EXPECT_EQ(scanraw_progress_percent(0, 305), 20u);
    EXPECT_EQ(scanraw_progress_percent(4097, 30005), 30u);
    EXPECT_EQ(scanraw_progress_percent(20481, 30005), 71u);
}

}  // namespace
}  // namespace vorlix::instrument

namespace vorlix::instrument {
namespace {

// One record's sample, the instrument's arithmetic written out a second time
// and one point at a time: on the firmware axis the start plus the 32-bit
// float product of index and whole-hertz step, truncated and clamped to 64
// bits; on the inclusive axis span × index / (points - 1) + start in doubles.
Sample record_alone(std::span<const std::uint8_t> record, std::size_t index, const ScanRequest& request,
                    std::uint16_t zero_offset, FrequencyAxis axis) {
    const std::uint64_t span = request.stop_hz - request.start_hz;
    double hz = 0;
    if (axis == FrequencyAxis::Firmware) {
        // span / points is integer division, so the step drops its remainder (560000000 / 10001 =
        // 55994) before index and step are each made float and multiplied.
        const float product = static_cast<float>(index) * static_cast<float>(span / request.points);
        // The float-to-integer conversion is made only for products below 2^64; larger ones keep
        // all 64 bits set.
        std::uint64_t offset = ~std::uint64_t{0};
        if (product < 18446744073709551616.0f) offset = static_cast<std::uint64_t>(product);
        hz = static_cast<double>(request.start_hz + offset);
    } else {
        // Multiplied before dividing by points − 1, the order FrequencyAxes pins with (10 × 1) /
        // 3.
        hz =
            static_cast<double>(span) * static_cast<double>(index) / static_cast<double>(request.points - 1) +
            static_cast<double>(request.start_hz);
    }
    // The two level bytes follow the alignment byte, low byte first.
    const int raw = record[1] | (record[2] << 8);
    return Sample{hz / 1e6, raw / 32.0 - zero_offset};
}

// Each record of the frame alone, bit for bit as record_alone has it: a
// difference in the last place must show.
::testing::AssertionResult matches_each_record(const std::vector<Sample>& samples,
                                               std::span<const std::uint8_t> frame,
                                               const ScanRequest& request, std::uint16_t zero_offset,
                                               FrequencyAxis axis) {
    // Sizes are compared first so the loop below can index samples and frame records alike.
    if (samples.size() != request.points) {
        return ::testing::AssertionFailure()
               << samples.size() << " samples for " << request.points << " points";
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto one = record_alone(frame.subspan(1 + 3 * i, 3), i, request, zero_offset, axis);
        // Bit patterns are compared, so a difference in the last place or in the sign of a zero
        // fails where == could pass.
        if (std::bit_cast<std::uint64_t>(samples[i].frequency_mhz) !=
                std::bit_cast<std::uint64_t>(one.frequency_mhz) ||
            std::bit_cast<std::uint64_t>(samples[i].level_dbm) !=
                std::bit_cast<std::uint64_t>(one.level_dbm)) {
            // Hexfloat prints every bit of both values, so the differing digits are visible.
            return ::testing::AssertionFailure()
                   << std::hexfloat << "sample " << i << " is {" << samples[i].frequency_mhz << ", "
                   << samples[i].level_dbm << "}, its record alone {" << one.frequency_mhz << ", "
                   << one.level_dbm << "}";
        }
    }
    return ::testing::AssertionSuccess();
}

// The first `points` levels of `raws` as a frame.
std::vector<std::uint8_t> frame_of_first(const std::vector<std::uint16_t>& raws, std::uint64_t points) {
    // points must not exceed raws.size(); the frame holds the first points levels.
    return testing_frames::frame_of(std::vector<std::uint16_t>(raws.begin(), raws.begin() + points));
}

// A whole frame decodes as each of its records does; so does decoding into a
// buffer that held another sweep, shorter, longer or as long, whose old
// samples must all be replaced.
TEST(ScanrawDecode, WholeFrameMatchesEachRecord) {
    const struct {
        const char* name;
        ScanRequest request;
        FrequencyAxis axis;
    } cases[] = {
        {"firmware", {240'000'000, 800'000'000, 1531, 1}, FrequencyAxis::Firmware},
        {"firmware near 2^64",
         {18446744073709551000u, 18446744073709551615u, 1531, 1},
         FrequencyAxis::Firmware},
        {"inclusive", {240'000'000, 800'000'000, 1531, 1}, FrequencyAxis::Inclusive},
    };
    std::vector<std::uint16_t> raws(1531);
    // Multiplying by 7919 modulo 65536 varies both level bytes from record to record.
    for (std::size_t i = 0; i < raws.size(); ++i) raws[i] = static_cast<std::uint16_t>(i * 7919 % 65536);
    const auto frame = testing_frames::frame_of(raws);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto samples = decode_scanraw(frame, c.request, 174, c.axis);
        ASSERT_TRUE(samples.has_value()) << samples.error().display();
        EXPECT_TRUE(matches_each_record(*samples, frame, c.request, 174, c.axis));
        // Buffers that are empty, shorter, exactly as long (1531) and longer than the sweep, each
        // slot preset to {-1, -1}; vector equality then fails on any sample left unwritten or any
        // leftover slot.
        for (std::size_t held :
             {std::size_t{0}, std::size_t{7}, std::size_t{300}, raws.size(), std::size_t{4000}}) {
            std::vector<Sample> reused(held, Sample{-1.0, -1.0});
            ASSERT_TRUE(decode_scanraw_into(frame, c.request, 174, c.axis, reused).has_value());
            EXPECT_EQ(reused, *samples) << held;
        }
    }
}

// Whole frames at the edges of the request range decode exactly as each of
// their records does alone: the fewest and the most points, spans that leave
// a remainder per point, starts at zero, just below and just above 2^53 Hz
// and next to the top of the 64-bit range. One buffer takes every sweep in
// turn, as in a live capture whose request changes.
TEST(ScanrawDecode, EdgeRequestsMatchEachRecord) {
    constexpr std::uint64_t top = 18446744073709551615u;
    // Above 2^53 not every whole hertz is a double, so the start-plus-offset sum rounds when
    // converted.
    constexpr std::uint64_t two_53 = std::uint64_t{1} << 53;
    // Two points over 1 Hz; spans that leave a remainder per point; the 1000001-point maximum; a
    // flat range; ranges just below and across 2^53; the top of the 64-bit range; and the whole
    // range 0..top at 513 points.
    const ScanRequest requests[] = {
        {0, 1, 2, 1},
        {0, 999'999'999, 101, 1},
        {1, 6'000'000'007, 1'000'001, 1},
        {240'000'000, 800'000'000, 1'000'001, 1},
        {123'456'789, 123'456'789, 257, 1},
        {two_53 - 1'000'000, two_53 - 1, 1'000'001, 1},
        {two_53 - 5'000, two_53 + 5'000, 101, 1},
        {top - 987'654'321, top, 1'000'001, 1},
        {0, top, 513, 1},
    };
    // Enough levels for the largest request, 1000001 points.
    std::vector<std::uint16_t> raws(1'000'001);
    for (std::size_t i = 0; i < raws.size(); ++i) raws[i] = static_cast<std::uint16_t>(i * 40503 % 65536);
    // One buffer for every request and axis, so each decode must replace a previous sweep of
    // another size.
    std::vector<Sample> samples;
    for (const ScanRequest& request : requests) {
        const auto frame = frame_of_first(raws, request.points);
        for (const FrequencyAxis axis : {FrequencyAxis::Firmware, FrequencyAxis::Inclusive}) {
            SCOPED_TRACE(::testing::Message() << request.start_hz << " " << request.stop_hz << " "
                                              << request.points << " axis " << static_cast<int>(axis));
            // 2047, the largest zero offset the decoder accepts.
            ASSERT_TRUE(decode_scanraw_into(frame, request, 2047, axis, samples).has_value());
            ASSERT_TRUE(matches_each_record(samples, frame, request, 2047, axis));
        }
    }
}

// Requests drawn over every magnitude of start and span the 64-bit range
// holds, with point counts that leave every remainder of a block, decode as
// each of their records does alone.
TEST(ScanrawDecode, RandomRequestsMatchEachRecord) {
    // A fixed seed keeps every drawn request, and so any failure, reproducible.
    std::mt19937_64 random(0x5ca9);
    std::vector<std::uint16_t> raws(5'000);
    for (std::uint16_t& raw : raws) raw = static_cast<std::uint16_t>(random());
    std::vector<Sample> samples;
    for (int n = 0; n < 2000; ++n) {
        // Keeps the top bits of a draw, giving a value below 2^bits; zero bits is handled apart
        // since shifting a 64-bit value by 64 is undefined. Drawing the bit count from 0..64
        // spreads starts and spans over every magnitude.
        const auto below = [&random](int bits) { return bits == 0 ? 0 : random() >> (64 - bits); };
        const std::uint64_t start = below(static_cast<int>(random() % 65));
        const std::uint64_t span =
            std::min(below(static_cast<int>(random() % 65)), ~std::uint64_t{0} - start);
        // 2 to 5000 points, never more than raws holds.
        const std::uint64_t points = 2 + random() % (raws.size() - 1);
        const ScanRequest request{start, start + span, points, 1};
        // Any offset from 0 to MAX_ZERO_OFFSET inclusive.
        const auto offset = static_cast<std::uint16_t>(random() % (MAX_ZERO_OFFSET + 1));
        const auto frame = frame_of_first(raws, points);
        for (const FrequencyAxis axis : {FrequencyAxis::Firmware, FrequencyAxis::Inclusive}) {
            SCOPED_TRACE(::testing::Message() << start << " " << start + span << " " << points << " offset "
                                              << offset << " axis " << static_cast<int>(axis));
            ASSERT_TRUE(decode_scanraw_into(frame, request, offset, axis, samples).has_value());
            ASSERT_TRUE(matches_each_record(samples, frame, request, offset, axis));
        }
    }
}

// The first bad alignment byte is named wherever it lies, whatever bad bytes
// follow it, on either axis, into a new buffer, one of the sweep's size and
// one that must grow.
TEST(ScanrawDecode, FirstBadRecordAtEveryIndex) {
    const ScanRequest request{0, 1'000'000, 1'001, 1};
    // A frame whose records all pass before one is spoiled.
    const auto clean = testing_frames::frame_of(std::vector<std::uint16_t>(request.points, 0x7878));
    for (std::size_t first = 0; first < request.points; ++first) {
        SCOPED_TRACE(first);
        auto frame = clean;
        // 1 + 3 × first is record first's alignment byte.
        frame[1 + 3 * first] = '{';
        // A second bad record after the first, spread by first × 7; for first = 0 it is record 1,
        // and when it falls past the end, as for first = 1000 giving 1001, only one bad record
        // remains.
        const std::size_t later = first + 1 + first * 7 % (request.points - first);
        if (later < request.points) frame[1 + 3 * later] = 'y';
        const RawScanError named = RawScanError::Alignment{first, '{'};
        for (const FrequencyAxis axis : {FrequencyAxis::Firmware, FrequencyAxis::Inclusive}) {
            // Buffers that are empty, smaller than, and as large as the 1001-point sweep.
            for (std::size_t held : {std::size_t{0}, std::size_t{300}, std::size_t{request.points}}) {
                std::vector<Sample> samples(held);
                const auto result = decode_scanraw_into(frame, request, 0, axis, samples);
                ASSERT_FALSE(result.has_value()) << held;
                ASSERT_EQ(result.error(), named) << held << " " << result.error().debug();
            }
        }
    }
}

}  // namespace
}  // namespace vorlix::instrument
