/*
 * Tests write_rows, which renders samples as "frequency,level" CSV lines and hands them to a sink
 * callback in parts. The first test checks how many parts each row count gives, that every part
 * but the last holds exactly ROWS_PER_PART lines, and that the joined parts equal text built here
 * with format_number. The second test checks that a sink error stops the writing at once and comes
 * back as the result.
 */
#include "scan_csv/rows.hpp"

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scan_csv/same_text.hpp"
#include "scan_csv/number_format.hpp"

using namespace vorlix::scan_csv;
using vorlix::base::IoError;
using vorlix::base::IoErrorKind;
using vorlix::instrument::Sample;

namespace {

// Lines of every length: short decimals, long shortest forms, and now and
// then the longest number.
std::vector<Sample> sweep_of(std::size_t rows) {
    std::vector<Sample> samples(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        const double x = static_cast<double>(i);
        switch (i % 3) {
            // Row 0 mod 3 steps the frequency by 0.000056, which gives long shortest forms; the
            // level cycles through 4096 values in steps of 1/32.
            case 0: samples[i] = {240.0 + x * 0.000056, -120.0 + static_cast<double>(i % 4096) / 32}; break;
            case 1: samples[i] = {x / 3, -x / 7}; break;
            // Since 30 is a multiple of 3, every i with i % 30 == 2 (2, 32, 62, ...) lands here,
            // so one row in thirty carries -DBL_MAX.
            default: samples[i] = {i % 30 == 2 ? -DBL_MAX : x * 1e-9, 0.1 * x}; break;
        }
    }
    return samples;
}

// This reference text is built line by line with no parts, so it does not depend on how write_rows
// splits its output.
std::string lines_of(const std::vector<Sample>& samples) {
    std::string text;
    for (const Sample& s : samples)
        text += format_number(s.frequency_mhz) + "," + format_number(s.level_dbm) + "\n";
    return text;
}

}  // namespace

TEST(WriteRows, PartsInOrderMakeTheLines) {
    const std::size_t sizes[] = {0, 1, ROWS_PER_PART, ROWS_PER_PART + 1, 3 * ROWS_PER_PART + 17};
    for (std::size_t rows : sizes) {
        const auto samples = sweep_of(rows);
        std::vector<std::string> parts;
        auto ok = write_rows(samples, [&](std::string_view text) -> std::expected<void, IoError> {
            parts.emplace_back(text);
            return {};
        });
        ASSERT_TRUE(ok.has_value()) << rows;
        // Zero rows still give one part. Above ROWS_PER_PART the count rounds up: 3 *
        // ROWS_PER_PART + 17 rows give 4 parts.
        EXPECT_EQ(parts.size(), rows <= ROWS_PER_PART ? 1 : (rows + ROWS_PER_PART - 1) / ROWS_PER_PART)
            << rows;
        std::string joined;
        for (const std::string& part : parts) {
            // Every part but the last holds whole lines, ROWS_PER_PART of them.
            if (&part != &parts.back()) {
                EXPECT_EQ(std::count(part.begin(), part.end(), '\n'), ROWS_PER_PART);
            }
            joined += part;
        }
        EXPECT_TRUE(vorlix::test::same_text(joined, lines_of(samples))) << rows;
    }
}

TEST(WriteRows, TheSinksErrorEndsTheWriting) {
    const auto samples = sweep_of(5 * ROWS_PER_PART);
    // With five full parts, failing call 0, 1 and 4 makes the first, the second and the last part
    // fail.
    for (std::size_t failing : {0u, 1u, 4u}) {
        std::size_t calls = 0;
        auto ok = write_rows(samples, [&](std::string_view) -> std::expected<void, IoError> {
            if (calls++ == failing) return std::unexpected(IoError::custom(IoErrorKind::WriteZero, "full"));
            return {};
        });
        ASSERT_FALSE(ok.has_value());
        EXPECT_EQ(ok.error().display(), "full");
        // Exactly failing + 1 calls means no part was offered after the one whose sink returned
        // the error.
        EXPECT_EQ(calls, failing + 1);
    }
}
