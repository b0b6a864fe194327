/*
 * Turns samples into text lines of frequency, comma and level and hands them to the sink in parts
 * of at most ROWS_PER_PART lines, rebuilding one string for each part so only one part's text is
 * held at a time.
 */
#include "scan_csv/rows.hpp"

#include <algorithm>
#include <string>

#include "scan_csv/number_format.hpp"

namespace vorlix::scan_csv {

namespace {

void append_line(std::string& text, const instrument::Sample& sample) {
    // Two numbers, a comma and a line feed.
    char line[2 * MAX_NUMBER_CHARS + 2];
    char* end = format_number(line, sample.frequency_mhz);
    *end++ = ',';
    end = format_number(end, sample.level_dbm);
    *end++ = '\n';
    text.append(line, end);
}

}  // namespace

std::expected<void, base::IoError> write_rows(std::span<const instrument::Sample> samples,
                                              const RowSink& sink) {
    std::string text;
    std::size_t done = 0;
    do {
        // The last part takes whatever is left: 70000 samples go out as parts of 32768, 32768 and
        // 4464 lines.
        const std::size_t rows = std::min(ROWS_PER_PART, samples.size() - done);
        text.clear();
        for (const instrument::Sample& sample : samples.subspan(done, rows)) append_line(text, sample);
        if (auto ok = sink(text); !ok) return ok;
        done += rows;
    } while (done < samples.size());
    return {};
}

}  // namespace vorlix::scan_csv
