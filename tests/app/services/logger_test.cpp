/*
 * Tests the logger service in two layers. The first parses log specifications with
 * LogFilter::parse: a comma-separated list of a default level and module=level entries, with an
 * optional slash and regex after them. It checks which records pass, the most verbose level
 * reported, and how refused specifications are described. The second drives init_logger, which
 * installs one logger for the whole process writing to a newly named file, so that base::log
 * records reach that file until the returned handle is destroyed. The log line format,
 * control-character escaping, error texts and the file name form are each checked separately.
 */
#include "app/services/logger.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/services/open_trace.hpp"
#include "patience.hpp"

namespace vorlix::app {
namespace {

using base::Level;

// One record tried against a parsed filter: its level, its module, and whether enabled should let
// it through.
struct Probe {
    Level level;
    const char* module;
    bool passes;
};

// name becomes the test's name through the lambda at the end of the instantiation. max_level is
// what the parsed filter reports as the most verbose level any of its entries allows.
struct FilterCase {
    const char* name;
    const char* spec;
    std::vector<Probe> probes;
    LevelFilter max_level;
};

// GoogleTest prints a parameter through this overload when a case fails, and the spec alone is
// enough to identify the case.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.spec; }

class ValidFilter : public testing::TestWithParam<FilterCase> {};

TEST_P(ValidFilter, LetsThroughWhatTheEntriesAllow) {
    const FilterCase& c = GetParam();
    auto filter = LogFilter::parse(c.spec);
    ASSERT_TRUE(filter.has_value()) << filter.error().display();
    for (const Probe& p : c.probes) {
        EXPECT_EQ(filter->enabled(p.level, p.module), p.passes)
            << "level " << static_cast<int>(p.level) << " module " << p.module;
    }
    EXPECT_EQ(filter->max_level(), c.max_level);
}

// These cases fix the following rules. A module entry covers that module and its :: children, but
// not a longer name that merely shares its prefix. The longest matching module wins over shorter
// ones and over the default. A module named with no level, or with an empty one, allows every
// level. Level names ignore case, blanks are trimmed and empty entries are skipped. A later
// default replaces an earlier one, and an empty module name covers every module. An empty spec
// turns everything off, and a regex after a slash leaves the level rules as they are.
INSTANTIATE_TEST_SUITE_P(
    Logger, ValidFilter,
    testing::Values(
        FilterCase{"default_info",
                   "info",
                   {{Level::Error, "vorlix::scan", true},
                    {Level::Info, "vorlix::acquisition", true},
                    {Level::Debug, "vorlix::scan", false},
                    {Level::Trace, "", false}},
                   LevelFilter::Info},
        FilterCase{"warn",
                   "warn",
                   {{Level::Info, "vorlix::scan", false},
                    {Level::Error, "vorlix::scan", true},
                    {Level::Warn, "x", true}},
                   LevelFilter::Warn},
        FilterCase{"module_override",
                   "warn,vorlix::acquisition=debug",
                   {{Level::Debug, "vorlix::acquisition", true},
                    {Level::Debug, "vorlix::acquisition::shell", true},
                    {Level::Trace, "vorlix::acquisition", false},
                    {Level::Debug, "vorlix::acquisitions", false},
                    {Level::Info, "vorlix::scan", false},
                    {Level::Warn, "vorlix::scan", true}},
                   LevelFilter::Debug},
        FilterCase{"longest_module_wins",
                   "vorlix=error,vorlix::scan=trace,off",
                   {{Level::Trace, "vorlix::scan", true},
                    {Level::Warn, "vorlix::acquisition", false},
                    {Level::Error, "vorlix", true},
                    {Level::Error, "other", false}},
                   LevelFilter::Trace},
        FilterCase{"bare_module_is_most_verbose",
                   "vorlix::scan",
                   {{Level::Trace, "vorlix::scan", true}, {Level::Error, "vorlix::acquisition", false}},
                   LevelFilter::Trace},
        FilterCase{"empty_level_is_most_verbose",
                   "vorlix=",
                   {{Level::Trace, "vorlix::scan", true}, {Level::Error, "", false}},
                   LevelFilter::Trace},
        FilterCase{"case_and_blanks",
                   " INFO , vorlix::scan = Debug ,, ",
                   {{Level::Debug, "vorlix::scan", true},
                    {Level::Debug, "vorlix::x", false},
                    {Level::Info, "vorlix::x", true}},
                   LevelFilter::Debug},
        FilterCase{"later_entry_replaces",
                   "info,debug",
                   {{Level::Debug, "any", true}, {Level::Trace, "any", false}},
                   LevelFilter::Debug},
        FilterCase{"empty_module_is_every_module",
                   "=debug",
                   {{Level::Debug, "vorlix::scan", true},
                    {Level::Debug, "", true},
                    {Level::Trace, "vorlix::scan", false}},
                   LevelFilter::Debug},
        FilterCase{"empty_module_and_level",
                   "error,vorlix::scan=warn, = ",
                   {{Level::Trace, "vorlix::acquisition", true}, {Level::Info, "vorlix::scan", false}},
                   LevelFilter::Trace},
        FilterCase{
            "empty_spec_lets_nothing_through", "", {{Level::Error, "vorlix::scan", false}}, LevelFilter::Off},
        FilterCase{"text_filter_keeps_levels",
                   "debug/time.?out",
                   {{Level::Debug, "vorlix::scan", true}, {Level::Trace, "vorlix::scan", false}},
                   LevelFilter::Debug}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The text after the slash is searched for anywhere in the record's text rather than matched
// against all of it. Only records that also pass the level rules are accepted: Warn passes under
// info, Debug does not.
TEST(LogFilterText, RecordTextMustMatchTheExpression) {
    auto filter = LogFilter::parse("info/time.?out");
    ASSERT_TRUE(filter.has_value());
    EXPECT_TRUE(filter->accepts({Level::Warn, "vorlix::scan", "read timed out: time out"}));
    EXPECT_TRUE(filter->accepts({Level::Info, "vorlix::scan", "timeout"}));
    EXPECT_FALSE(filter->accepts({Level::Info, "vorlix::scan", "all fine"}));
    EXPECT_FALSE(filter->accepts({Level::Debug, "vorlix::scan", "timeout"}));
}

TEST(LogFilterText, ALongRecordIsMatchedWithoutRecursion) {
    // A rejected reply can put tens of kilobytes into one record; a
    // backtracking matcher overflows the stack on this.
    auto filter = LogFilter::parse("info/a.*c");
    ASSERT_TRUE(filter.has_value());
    // 2^20 = 1,048,576 copies of a with no c cannot match; adding one c at the end makes the
    // record match.
    std::string text(1 << 20, 'a');
    EXPECT_FALSE(filter->accepts({Level::Info, "vorlix::scan", text}));
    text += 'c';
    EXPECT_TRUE(filter->accepts({Level::Info, "vorlix::scan", text}));
}

// display_prefix is compared as a prefix only, which leaves out whatever follows it, such as the
// regex library's own description of the problem.
struct BadCase {
    const char* spec;
    const char* display_prefix;
};

class InvalidFilter : public testing::TestWithParam<BadCase> {};

// Any bad part refuses the whole specification, and the error is the Parse variant.
TEST_P(InvalidFilter, IsRefusedWhole) {
    auto filter = LogFilter::parse(GetParam().spec);
    ASSERT_FALSE(filter.has_value());
    EXPECT_NE(filter.error().get_if<LoggerError::Parse>(), nullptr);
    EXPECT_TRUE(filter.error().display().starts_with(GetParam().display_prefix)) << filter.error().display();
}

// Refused forms include a part with two equals signs, an unknown level name, more than one slash,
// a regex that does not compile, a pattern with a backreference, whitespace inside a module name,
// and an empty module with an extra equals sign. When several parts are bad, as in the last case,
// each problem is reported, joined by a semicolon and a space.
INSTANTIATE_TEST_SUITE_P(
    Logger, InvalidFilter,
    testing::Values(
        BadCase{"info,a=b=c", "invalid log specification: invalid part in log spec 'a=b=c'"},
        BadCase{"info,vorlix=loud,warn", "invalid log specification: unknown level filter: loud"},
        BadCase{"info/a/b", "invalid log specification: invalid log spec 'info/a/b' (too many '/'s)"},
        BadCase{"info/(", "invalid log specification: invalid regex filter - "},
        BadCase{"info/(a)\\1", "invalid log specification: invalid regex filter - "},
        BadCase{"vorlix scan=info",
                "invalid log specification: invalid part in log spec 'vorlix scan' (contains a whitespace)"},
        BadCase{"info,=debug=x", "invalid log specification: invalid part in log spec '=debug=x'"},
        BadCase{"=loud", "invalid log specification: unknown level filter: loud"},
        BadCase{"a=b=c,x=nope",
                "invalid log specification: invalid part in log spec 'a=b=c'; unknown level filter: nope"}));

// debug gives the variant name with its payload in a field-by-field form. source gives the wrapped
// I/O error for Directory and Open, and nothing for Parse. The codes in the expected texts are the
// platform's values of ENOTDIR and EACCES.
TEST(LoggerErrorForms, DebugShowsTheVariantAndItsPayload) {
    const LoggerError parse = LoggerError::Parse{"unknown level filter: x"};
    EXPECT_EQ(parse.debug(), "Parse(\"unknown level filter: x\")");
    EXPECT_FALSE(parse.source().has_value());
    const LoggerError dir = LoggerError::Directory{"logs/a", base::IoError::from_errno(ENOTDIR)};
    EXPECT_EQ(dir.display(), "cannot create log directory logs/a: Not a directory (os error 20)");
    EXPECT_EQ(dir.debug(),
              "Directory { path: \"logs/a\", source: Os { code: 20, kind: NotADirectory, message: \"Not a "
              "directory\" } }");
    ASSERT_TRUE(dir.source().has_value());
    EXPECT_EQ(dir.source()->display(), "Not a directory (os error 20)");
    const LoggerError open = LoggerError::Open{"logs/b.log", base::IoError::from_errno(EACCES)};
    EXPECT_EQ(open.display(), "cannot open log file logs/b.log: Permission denied (os error 13)");
    EXPECT_EQ(open.debug(),
              "Open { path: \"logs/b.log\", source: Os { code: 13, kind: PermissionDenied, message: "
              "\"Permission denied\" } }");
    // source returns the Open variant's own source field, so both print the same debug text.
    EXPECT_EQ(open.source()->debug(), open.get_if<LoggerError::Open>()->source.debug());
    // A variant with no payload prints as its bare name.
    EXPECT_EQ(LoggerError(LoggerError::AlreadyInstalled{}).debug(), "AlreadyInstalled");
}

// Each line is the level in upper case, the module in square brackets, the text and one newline;
// an empty module is written as <unnamed>.
TEST(LogLine, LevelWordModuleAndText) {
    EXPECT_EQ(format_log_line({Level::Error, "vorlix::scan", "failed"}), "ERROR [vorlix::scan] failed\n");
    EXPECT_EQ(format_log_line({Level::Warn, "vorlix::acquisition", "retry"}),
              "WARN [vorlix::acquisition] retry\n");
    EXPECT_EQ(format_log_line({Level::Info, "m", "i"}), "INFO [m] i\n");
    EXPECT_EQ(format_log_line({Level::Debug, "m", "d"}), "DEBUG [m] d\n");
    EXPECT_EQ(format_log_line({Level::Trace, "", "t"}), "TRACE [<unnamed>] t\n");
}

// Replies, paths and file contents in a record can neither act on the
// terminal of whoever reads the log nor start a record of their own.
TEST(LogLine, ControlCharactersAreEscaped) {
    EXPECT_EQ(
        format_log_line(
            {Level::Error, "vorlix::scan", "device rejected \"pause\": error: \x1b]0;X\x07\x1b[2J\u009b31m"}),
        "ERROR [vorlix::scan] device rejected \"pause\": error: \\u{1b}]0;X\\u{7}\\u{1b}[2J\\u{9b}31m\n");
    // Newline and carriage return become \n and \r, so one record cannot break into a line that
    // looks like a new record; the module is escaped just like the text.
    EXPECT_EQ(format_log_line({Level::Info, "m\x1b", "one\nINFO [m] forged\r"}),
              "INFO [m\\u{1b}] one\\nINFO [m] forged\\r\n");
}

// This returns true for an empty view as well, which is why the name check below asks for at least
// one character after the underscore.
bool all_digits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "{stem}_YYYY-MM-DD_HH-MM-SS.log", with "_N" before ".log" when that name
// was taken.
bool is_log_file_name(std::string_view name, std::string_view stem) {
    const std::string start = std::string(stem) + "_";
    if (!name.starts_with(start) || !name.ends_with(".log")) return false;
    // Drops the stem, its underscore and the 4 characters of .log, leaving the timestamp and
    // possibly a suffix such as _12.
    name = name.substr(start.size(), name.size() - start.size() - 4);
    // In this template each 9 stands for one digit, and every other character must match itself.
    constexpr std::string_view form = "9999-99-99_99-99-99";
    if (name.size() < form.size()) return false;
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (form[i] == '9' ? !all_digits(name.substr(i, 1)) : name[i] != form[i]) return false;
    }
    // rest is what follows the timestamp. It must be either empty or an underscore followed by
    // digits; a lone underscore has size 1 and is refused.
    std::string_view rest = name.substr(form.size());
    return rest.empty() || (rest.size() > 1 && rest[0] == '_' && all_digits(rest.substr(1)));
}

TEST(LogFileName, FormOfTheCheck) {
    EXPECT_TRUE(is_log_file_name("vorlix_2026-12-09_09-27-58.log", "vorlix"));
    EXPECT_TRUE(is_log_file_name("vorlix_2026-12-09_09-27-58_12.log", "vorlix"));
    EXPECT_FALSE(is_log_file_name("vorlix_2026-12-09_09-27-58_.log", "vorlix"));
    EXPECT_FALSE(is_log_file_name("vorlix_2026-12-09 09-27-58.log", "vorlix"));
    EXPECT_FALSE(is_log_file_name("vorlix.log", "vorlix"));
}

// Reads the whole file in binary mode, so the bytes compared are exactly the bytes written.
std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each test works under a directory inside GoogleTest's temporary directory, named with the
// process id, and TearDown removes it with everything in it.
class LogFile : public testing::Test {
protected:
    std::filesystem::path root_ =
        std::filesystem::path(testing::TempDir()) / ("logger_test_" + std::to_string(::getpid()));
    void TearDown() override { std::filesystem::remove_all(root_); }
};

// The nested directory is created on demand, and the file is named from the stem of the program
// path, without its directories. Records below warn are dropped. Once the handle is destroyed the
// logger is gone: the record logged after the block never reaches the file, while the kept records
// were written without any flush call.
TEST_F(LogFile, CreatesTheDirectoryAndWritesFilteredLinesByDrop) {
    std::filesystem::path dir = root_ / "nested" / "logs";
    std::filesystem::path file;
    {
        auto handle = init_logger({.filter = "warn", .directory = dir.string()}, "./build/vorlix");
        ASSERT_TRUE(handle.has_value()) << handle.error().display();
        file = handle->file_path();
        EXPECT_EQ(file.parent_path(), dir);
        EXPECT_TRUE(is_log_file_name(file.filename().string(), "vorlix")) << file;
        base::log(Level::Info, "vorlix::scan", "dropped by the filter");
        base::log(Level::Error, "vorlix::scan", "kept");
        base::log(Level::Warn, "", "no module");
    }
    base::log(Level::Error, "vorlix::scan", "after the handle is gone");
    EXPECT_EQ(read_all(file), "ERROR [vorlix::scan] kept\nWARN [<unnamed>] no module\n");
}

// While a handle is alive, a second init_logger fails with AlreadyInstalled. Once that handle is
// destroyed a new logger can be installed, and it writes to a different file. The stem drops the
// extension, so prog.exe gives files starting with prog_.
TEST_F(LogFile, OneLoggerAtATimeAndEachRunItsOwnFile) {
    config::LoggingConfig config{.filter = "info", .directory = root_.string()};
    std::filesystem::path first;
    {
        auto handle = init_logger(config, "prog.exe");
        ASSERT_TRUE(handle.has_value()) << handle.error().display();
        first = handle->file_path();
        EXPECT_TRUE(first.filename().string().starts_with("prog_")) << first;
        auto second = init_logger(config, "prog.exe");
        ASSERT_FALSE(second.has_value());
        EXPECT_EQ(second.error(), LoggerError::AlreadyInstalled{});
        base::log(Level::Info, "a", "one");
    }
    auto again = init_logger(config, "prog.exe");
    ASSERT_TRUE(again.has_value()) << again.error().display();
    EXPECT_NE(again->file_path(), first);
    base::log(Level::Info, "a", "two");
    // flush pushes the record out before the file is read; the first file is already complete
    // because its handle was destroyed.
    again->flush();
    EXPECT_EQ(read_all(first), "INFO [a] one\n");
    EXPECT_EQ(read_all(again->file_path()), "INFO [a] two\n");
}

// 4 threads of 500 records each must give 2000 lines, each one parsing as a whole record, with
// none lost or split and each thread's record numbers in ascending order.
TEST_F(LogFile, RecordsFromSeveralThreadsArriveWholeAndComplete) {
    constexpr int threads = 4;
    constexpr int per_thread = 500;
    std::filesystem::path file;
    {
        auto handle = init_logger({.filter = "debug", .directory = root_.string()}, "vorlix");
        ASSERT_TRUE(handle.has_value()) << handle.error().display();
        file = handle->file_path();
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([t] {
                for (int i = 0; i < per_thread; ++i) {
                    base::log(Level::Debug, "vorlix::acquisition",
                              "worker " + std::to_string(t) + " record " + std::to_string(i));
                }
            });
        }
        // All workers are joined inside the block, so every record is logged before the handle is
        // destroyed and the file is read.
        for (auto& w : workers) w.join();
    }
    std::istringstream lines(read_all(file));
    // next[t] is the record number expected next from thread t.
    std::vector<int> next(threads, 0);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        int t = -1;
        int i = -1;
        // sscanf must fill both numbers, so a line mixed from two records or cut short fails here.
        ASSERT_EQ(std::sscanf(line.c_str(), "DEBUG [vorlix::acquisition] worker %d record %d", &t, &i), 2)
            << line;
        ASSERT_TRUE(t >= 0 && t < threads) << line;
        EXPECT_EQ(i, next[t]++) << "records of one thread keep their order";
        ++count;
    }
    EXPECT_EQ(count, threads * per_thread);
}

// The log directory is often another user's (the working directory of a
// run as root): the file is opened once, by the call that creates it, and
// records go out through that descriptor alone, so a name swapped for a
// link, before or after, never leads them elsewhere.
TEST_F(LogFile, IsOpenedOnceAndWrittenOnlyThroughTheDescriptorThatMadeIt) {
    std::filesystem::create_directories(root_);
    std::vector<std::string> opened;
    std::optional<LoggerHandle> handle;
    {
        // trace.paths() lists the paths opened while the trace is alive, and the log file's name
        // must appear among them exactly once.
        const test::OpenTrace trace;
        auto started = init_logger({.filter = "info", .directory = root_.string()}, "vorlix");
        ASSERT_TRUE(started.has_value()) << started.error().display();
        // The handle is kept in an optional so it outlives the trace's block and can be destroyed
        // at a chosen point below.
        handle.emplace(std::move(*started));
        opened = trace.paths();
    }
    const std::filesystem::path file = handle->file_path();
    EXPECT_EQ(std::count_if(opened.begin(), opened.end(),
                            [&](const std::string& path) {
                                return std::filesystem::path(path).filename() == file.filename();
                            }),
              1)
        << ::testing::PrintToString(opened);

    // The file is renamed, and a symbolic link to another file takes its old name. A record logged
    // afterwards must still land in the renamed file, and the link's target must stay empty.
    std::filesystem::rename(file, root_ / "moved.log");
    std::ofstream(root_ / "elsewhere.log") << "";
    std::filesystem::create_symlink("elsewhere.log", file);
    base::log(Level::Info, "m", "kept in the file made");
    handle->flush();
    handle.reset();
    EXPECT_EQ(read_all(root_ / "moved.log"), "INFO [m] kept in the file made\n");
    EXPECT_EQ(read_all(root_ / "elsewhere.log"), "");
}

// Records reach the file while the run goes on, not only when it ends: a
// run that dies keeps what was logged up to about a second before.
TEST_F(LogFile, RecordsReachTheFileWithinASecondWithoutAnAskedFlush) {
    auto handle = init_logger({.filter = "info", .directory = root_.string()}, "vorlix");
    ASSERT_TRUE(handle.has_value()) << handle.error().display();
    base::log(Level::Info, "m", "on its way");
    const std::string expected = "INFO [m] on its way\n";
    // No flush is called here: the file is polled every 20 ms until it holds the record or
    // test::PATIENCE runs out.
    const auto deadline = std::chrono::steady_clock::now() + test::PATIENCE;
    while (read_all(handle->file_path()) != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(read_all(handle->file_path()), expected);
}

// Every record goes to the file's end, wherever that is now: a log emptied
// while the run goes on takes the next records at its start, with no gap
// of zero bytes before them.
TEST_F(LogFile, RecordsGoToTheEndOfTheFileAsItIsNow) {
    auto handle = init_logger({.filter = "info", .directory = root_.string()}, "vorlix");
    ASSERT_TRUE(handle.has_value()) << handle.error().display();
    base::log(Level::Info, "m", "before the file was emptied");
    handle->flush();
    // The earlier record is flushed first, so emptying the file removes it. If the next write went
    // to the logger's old position, the file would begin with zero bytes instead of the new
    // record.
    std::filesystem::resize_file(handle->file_path(), 0);
    base::log(Level::Info, "m", "after");
    handle->flush();
    EXPECT_EQ(read_all(handle->file_path()), "INFO [m] after\n");
}

TEST_F(LogFile, StartUpFailuresTouchNothingOrNameTheDirectory) {
    // A filter that does not parse fails before any directory is made, so the directory never
    // appears.
    auto bad_filter = init_logger({.filter = "a=b=c", .directory = (root_ / "never").string()}, "p");
    ASSERT_FALSE(bad_filter.has_value());
    EXPECT_NE(bad_filter.error().get_if<LoggerError::Parse>(), nullptr);
    EXPECT_FALSE(std::filesystem::exists(root_ / "never"));

    std::filesystem::create_directories(root_);
    // A regular file named plain makes creating plain/logs fail. The error is the Directory
    // variant, carrying the full path that was asked for and ENOTDIR from the system.
    std::ofstream(root_ / "plain") << "x";
    auto bad_dir = init_logger({.filter = "info", .directory = (root_ / "plain" / "logs").string()}, "p");
    ASSERT_FALSE(bad_dir.has_value());
    const auto* dir = bad_dir.error().get_if<LoggerError::Directory>();
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(dir->path, root_ / "plain" / "logs");
    EXPECT_EQ(dir->source.os_code(), ENOTDIR);
}

}  // namespace
}  // namespace vorlix::app
