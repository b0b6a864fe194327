/*
 * Exercises replace_file and write_back_config, which write the new text to a temporary file
 * beside the target and then rename it over the target. Temporary names carry the process id and a
 * per-process counter. The tests see the counter only through counter_stands_at, and tests that
 * count values run their body in a fresh process, where the counter starts at 0. Other tests check
 * that owner, group and mode are kept, which links are followed, and that each failure leaves the
 * old file and no temporary. They also check that a killed write-back leaves one whole version and
 * that temporaries of dead processes are removed.
 */
#include "app/services/write_back.hpp"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/services/write_back_probe.hpp"
#include "base/fault_run.hpp"
#include "base/new_file.hpp"
#include "config/serialize.hpp"
#include "scan_csv/writer.hpp"

namespace vorlix::app {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes, so the text can be compared exactly, line endings included.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_text(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Direct entries only, with no recursion; a set makes comparisons ignore directory order.
std::set<std::string> listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
    return names;
}

std::uint64_t own_pid() { return static_cast<std::uint64_t>(::getpid()); }

// For config.toml, the current pid and counter 0, this gives ".config.toml.<pid>.0.tmp", the name
// the first test builds by hand.
std::string temp_file_name(std::string_view file_name, std::uint64_t pid, std::uint64_t counter) {
    return base::scratch_file_name(file_name, pid, counter);
}

fs::path leftover_name(const fs::path& dir, std::uint64_t counter) {
    return dir / temp_file_name("config.toml", own_pid(), counter);
}

constexpr std::uint64_t ATTEMPTS = base::NEW_FILE_NAME_ATTEMPTS;

// Where the write-back's counter stands is seen only through the names it
// tries: with the ATTEMPTS names from `n` on all taken, a write-back gives
// up exactly when the counter stands at `n` (from below it finds a free
// name at once, from above past the taken ones). The probe itself takes
// those ATTEMPTS values.
testing::AssertionResult counter_stands_at(const fs::path& probe_dir, std::uint64_t n) {
    fs::create_directories(probe_dir);
    // Occupies the names for counter values n up to n + ATTEMPTS - 1 in a separate directory, so
    // the probe cannot touch the files under test.
    for (std::uint64_t k = n; k < n + ATTEMPTS; ++k) write_text(leftover_name(probe_dir, k), "");
    auto result = replace_file(probe_dir / "config.toml", "probe = 1\n");
    fs::remove_all(probe_dir);
    if (!result) {
        // AlreadyExists means every name the probe tried was taken, so its first try was exactly
        // n.
        if (result.error().kind() == base::IoErrorKind::AlreadyExists) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "probe failed: " << result.error().display();
    }
    // The probe found a free name, so its counter started below n or above the taken range. Since
    // the probe moves the counter by ATTEMPTS, it belongs at the end of a test body.
    return testing::AssertionFailure() << "the counter does not stand at " << n;
}

// The counter starts at 0 in every process and is never reset, so a test
// that counts the values it takes runs in a process of its own.
void in_fresh_process(const std::function<void()>& body) {
    // The threadsafe style starts the test binary anew for the child, so its write-back counter
    // starts at 0 whatever the parent process has done.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::_Exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

class WriteBack : public testing::Test {
protected:
    // The pid in the directory name keeps test processes that run at the same time from sharing or
    // deleting each other's files.
    fs::path root_ = fs::path(testing::TempDir()) / ("write_back_test_" + std::to_string(::getpid()));
    fs::path target_ = root_ / "config.toml";
    void SetUp() override {
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
};

TEST_F(WriteBack, TheFirstCandidateOfAProcessIsCounterZeroInTheWorkingDirectory) {
    // The scan saves count their own scratch files. A leftover under the
    // very first name shows which name was tried first.
    const std::vector<instrument::Sample> samples = {{100.0, -50.0}};
    const config::OutputConfig scans{(root_ / "scans").string(), "scan", false};
    // Each case runs before the config save: nothing at all, or one scan CSV save, which must not
    // move the config counter.
    const struct {
        const char* name;
        std::function<bool()> before;
    } cases[] = {
        {"first_save_of_the_process", [] { return true; }},
        {"after_a_scan_save", [&] { return scan_csv::write_scan_csv(samples, scans).has_value(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        in_fresh_process([&] {
            fs::current_path(root_);
            ASSERT_TRUE(c.before());
            const std::string first = ".config.toml." + std::to_string(own_pid()) + ".0.tmp";
            write_text(first, "leftover");
            // The leftover under counter 0 is skipped, so this save uses 1; the probe then finds
            // the counter at 2, which proves 0 was the first name tried.
            ASSERT_TRUE(replace_file("config.toml", "a = 1\n").has_value());
            // The skipped leftover is left in place with its content, not overwritten or removed.
            EXPECT_EQ(read_all(first), "leftover");
            EXPECT_EQ(read_all("config.toml"), "a = 1\n");
            EXPECT_TRUE(counter_stands_at(root_ / "probe", 2));
        });
    }
}

TEST_F(WriteBack, ReplacesTheFileWithTheTextAndLeavesNoTemporary) {
    in_fresh_process([&] {
        write_text(target_, "old = true\n");
        ASSERT_TRUE(replace_file(target_, "new = 1\n").has_value());
        // Two saves take counter values 0 and 1, so the probe expects 2. A repeated identical text
        // is still written, not skipped.
        ASSERT_TRUE(replace_file(target_, "new = 1\n").has_value());
        EXPECT_EQ(read_all(target_), "new = 1\n");
        EXPECT_EQ(listing(root_), std::set<std::string>{"config.toml"});
        EXPECT_TRUE(counter_stands_at(root_ / "probe", 2));
    });
}

// Tests run as root, so the old file can belong to another user (nobody).
TEST_F(WriteBack, KeepsOwnerGroupAndPermissionBitsAlsoThroughALink) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    constexpr uid_t nobody = 65534;
    constexpr gid_t nogroup = 65534;
    const fs::path real_dir = root_ / "real";
    const fs::path real = real_dir / "cfg.toml";
    const struct {
        const char* name;
        fs::path target;
    } cases[] = {{"the_file_itself", real}, {"through_a_link", target_}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_);
        fs::create_directories(real_dir);
        write_text(real, "old = true\n");
        ASSERT_EQ(::chown(real.c_str(), nobody, nogroup), 0);
        fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        fs::create_symlink(real, target_);
        ASSERT_TRUE(replace_file(c.target, "new = 1\n").has_value());
        // The link must still be a link afterwards, so the new text went into the file it points
        // to.
        EXPECT_TRUE(fs::is_symlink(target_));
        EXPECT_EQ(read_all(real), "new = 1\n");
        struct stat info {};
        ASSERT_EQ(::stat(real.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, nobody);
        EXPECT_EQ(info.st_gid, nogroup);
        // 0640 is the owner read/write and group read mode set above, now on the new file.
        EXPECT_EQ(info.st_mode & 07777, 0640u);
        EXPECT_EQ(listing(real_dir), std::set<std::string>{"cfg.toml"});
        // Neither the real directory nor the link's directory may hold a leftover temporary.
        EXPECT_EQ(listing(root_), (std::set<std::string>{"config.toml", "real"}));
    }
}

// A user other than root cannot give a file away. The new file keeps the
// group where the user belongs to it and goes ahead where the owner can
// still read it; otherwise the write-back refuses and the old file stays as
// it was.
TEST_F(WriteBack, AnotherUsersFileIsReplacedOnlyWhereItsOwnerCanStillReadIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    constexpr uid_t nobody = 65534;
    const struct {
        const char* name;
        uid_t owner;
        gid_t group;
        fs::perms mode;
        bool replaced;
        gid_t group_after;
    } cases[] = {
        {"another_owner_and_group", 0, 0, fs::perms(0662), false, 0},
        {"a_group_the_user_is_in", 0, nobody, fs::perms(0660), true, nobody},
        {"readable_by_anyone", 0, 0, fs::perms(0666), true, nobody},
    };
    const fs::path shared = root_ / "shared";
    const fs::path target = shared / "config.toml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(shared);
        fs::create_directories(shared);
        // The directory is open to everyone, so nobody can create a temporary in it and rename it
        // over the file.
        fs::permissions(shared, fs::perms::all);
        write_text(target, "old = true\n");
        ASSERT_EQ(::chown(target.c_str(), c.owner, c.group), 0);
        fs::permissions(target, c.mode);
        // The identity change cannot be undone, so it happens in a child process; the parent stays
        // root to check the result and clean up.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Supplementary groups are dropped and the gid is set before the uid, because once the
            // uid is nobody the process may no longer change its groups. Exit code 2 marks a
            // failed setup, not a write-back result.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
            auto result = replace_file(target, "new = 1\n");
            const bool refused =
                !result &&
                result.error() == base::IoError::custom(base::IoErrorKind::PermissionDenied,
                                                        "cannot keep the owner and group of the file");
            ::_exit(result.has_value() == c.replaced && refused != c.replaced ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(read_all(target), c.replaced ? "new = 1\n" : "old = true\n");
        struct stat info {};
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, c.replaced ? nobody : c.owner);
        EXPECT_EQ(info.st_gid, c.replaced ? c.group_after : c.group);
        // The permission bits are compared in both outcomes, so a replaced file keeps the old
        // mode.
        EXPECT_EQ(fs::perms(info.st_mode & 0777), c.mode);
        EXPECT_EQ(listing(shared), std::set<std::string>{"config.toml"});
    }
}

// Run as root in another user's directory, a link that user planted must
// not lead the write-back to a file only root may write. A link is followed
// only when it belongs to the user the program runs as or to root, whether
// it is the file itself or a directory on the way; otherwise nothing is
// written and the status says why.
TEST_F(WriteBack, FollowsOnlyLinksOfTheUserItRunsAsOrOfRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to other users";
    constexpr uid_t nobody = 65534;
    constexpr uid_t daemon = 1;
    // The value marks rows with no second link; static_cast<uid_t>(-1) is also the id that chown
    // treats as "leave unchanged".
    constexpr uid_t no_hop = static_cast<uid_t>(-1);
    enum class Link { File, Directory };
    const struct {
        const char* name;
        uid_t runner;
        Link link;
        uid_t link_owner;
        // The owner of a second link the first one leads to, or no_hop.
        uid_t hop_owner;
        uid_t target_owner;
        bool followed;
    } cases[] = {
        {"root_through_nobodys_link_to_roots_file", 0, Link::File, nobody, no_hop, 0, false},
        {"root_through_nobodys_link_to_nobodys_file", 0, Link::File, nobody, no_hop, nobody, false},
        {"root_through_nobodys_directory_link", 0, Link::Directory, nobody, no_hop, 0, false},
        {"root_through_its_own_link_then_nobodys", 0, Link::File, 0, nobody, 0, false},
        {"root_through_its_own_link", 0, Link::File, 0, no_hop, nobody, true},
        {"nobody_through_its_own_link", nobody, Link::File, nobody, no_hop, nobody, true},
        {"nobody_through_its_own_directory_link", nobody, Link::Directory, nobody, no_hop, nobody, true},
        {"nobody_through_roots_link", nobody, Link::File, 0, no_hop, nobody, true},
        {"nobody_through_another_users_link", nobody, Link::File, daemon, no_hop, nobody, false},
    };
    const fs::path home = root_ / "home";  // the directory of the user who plants links
    const fs::path real = root_ / "real";  // where the target lives, only its owner may enter
    const std::string old_text = "old = true\n";
    const auto rendered = config::serialize_config(config::Config{});
    ASSERT_TRUE(rendered.has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home);
        fs::remove_all(real);
        fs::create_directories(home);
        fs::create_directories(real);
        ASSERT_EQ(::chown(home.c_str(), nobody, nobody), 0);
        // Mode 0700 lets only the target owner (and root) enter, so a runner other than the owner
        // could not reach the file through any link.
        ASSERT_EQ(::chown(real.c_str(), c.target_owner, c.target_owner), 0);
        fs::permissions(real, fs::perms::owner_all);
        const fs::path target = real / "config.toml";
        write_text(target, old_text);
        ASSERT_EQ(::chown(target.c_str(), c.target_owner, c.target_owner), 0);
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        // lchown sets the owner of the link itself rather than its target, since the write-back
        // judges links by who owns them.
        const auto plant = [](const fs::path& to, const fs::path& at, uid_t owner) {
            fs::create_symlink(to, at);
            return ::lchown(at.c_str(), owner, owner) == 0;
        };
        fs::path leads_to = c.link == Link::File ? target : real;
        // With a hop, the planted link points at a second link in home, which in turn leads to the
        // target or to the real directory.
        if (c.hop_owner != no_hop) {
            ASSERT_TRUE(plant(leads_to, home / "hop", c.hop_owner));
            leads_to = home / "hop";
        }
        const fs::path link = home / (c.link == Link::File ? "config.toml" : "conf");
        ASSERT_TRUE(plant(leads_to, link, c.link_owner));
        // A directory link is used as a step on the way, as in home/conf/config.toml.
        const fs::path given = c.link == Link::File ? link : link / "config.toml";
        struct stat before {};
        ASSERT_EQ(::stat(target.c_str(), &before), 0);
        const std::set<std::string> home_before = listing(home);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.runner != 0 &&
                (::setgroups(0, nullptr) != 0 || ::setgid(c.runner) != 0 || ::setuid(c.runner) != 0)) {
                ::_exit(3);
            }
            auto result = write_back_config(config::Config{}, given);
            // The exit codes are 0 for written, 1 for refused with the link message, and 2 for any
            // other error; expecting exactly 1 for a refusal makes other errors fail the row.
            if (result) ::_exit(0);
            const bool refused =
                result.error().display() ==
                "configuration I/O: the configuration file is reached through a link owned by another user";
            ::_exit(refused ? 1 : 2);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.followed ? 0 : 1);
        EXPECT_EQ(read_all(target), c.followed ? *rendered : old_text);
        // The link itself must never be replaced by a regular file.
        EXPECT_TRUE(fs::is_symlink(link));
        // The link's directory must look the same before and after, so no temporary is left beside
        // the link either.
        EXPECT_EQ(listing(home), home_before);
        EXPECT_EQ(listing(real), std::set<std::string>{"config.toml"});
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (!c.followed) {
            // An unchanged inode shows the refused write-back did not rename anything over the
            // file.
            EXPECT_EQ(after.st_ino, before.st_ino);
        }
    }
}

// The user's own links are walked as the kernel walks them: relative to
// the link's directory, through chains and "..", and a link whose target is
// missing is replaced by the file itself.
TEST_F(WriteBack, AnOwnLinkLeadsWhereItPoints) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> links;  // at, to (relative to root_)
        const char* given;
        const char* written;  // the file that holds the new text, relative to root_
    } cases[] = {
        {"relative_target", {{"config.toml", "real/cfg.toml"}}, "config.toml", "real/cfg.toml"},
        {"chain", {{"config.toml", "hop"}, {"hop", "real/cfg.toml"}}, "config.toml", "real/cfg.toml"},
        {"dot_dot_from_the_links_directory",
         {{"sub/config.toml", "../real/cfg.toml"}},
         "sub/config.toml",
         "real/cfg.toml"},
        {"directory_on_the_way", {{"conf", "real"}}, "conf/cfg.toml", "real/cfg.toml"},
        {"missing_target", {{"config.toml", "real/absent.toml"}}, "config.toml", "config.toml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_);
        fs::create_directories(root_ / "real");
        fs::create_directories(root_ / "sub");
        write_text(root_ / "real" / "cfg.toml", "old = true\n");
        // Link targets are stored as given, so relative ones resolve against the directory of the
        // link, not the working directory.
        for (const auto& [at, to] : c.links) fs::create_symlink(to, root_ / at);
        auto result = replace_file(root_ / c.given, "new = 1\n");
        ASSERT_TRUE(result.has_value()) << result.error().display();
        // In the missing-target row the written path is the link's own path, which must now be a
        // regular file.
        EXPECT_FALSE(fs::is_symlink(root_ / c.written));
        EXPECT_EQ(read_all(root_ / c.written), "new = 1\n");
        // The real directory must still hold only cfg.toml, so a missing target is not created
        // next to it.
        EXPECT_EQ(listing(root_ / "real"), std::set<std::string>{"cfg.toml"});
    }
}

TEST_F(WriteBack, ABareFileNameIsWrittenInTheWorkingDirectory) {
    fs::path previous = fs::current_path();
    fs::current_path(root_);
    auto result = replace_file("config.toml", "a = 1\n");
    // The working directory is restored before any assertion, so a failure cannot leave the
    // process inside a directory TearDown deletes.
    fs::current_path(previous);
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(read_all(target_), "a = 1\n");
}

TEST_F(WriteBack, SkipsALeftoverTemporaryFile) {
    in_fresh_process([&] {
        write_text(leftover_name(root_, 0), "leftover");
        // Counter 0 is taken, so the save uses 1, and the probe finds 2.
        ASSERT_TRUE(replace_file(target_, "x = 2\n").has_value());
        EXPECT_EQ(read_all(target_), "x = 2\n");
        EXPECT_EQ(read_all(leftover_name(root_, 0)), "leftover");
        // The two entries are the target and the untouched leftover.
        EXPECT_EQ(listing(root_).size(), 2u);
        EXPECT_TRUE(counter_stands_at(root_ / "probe", 2));
    });
}

TEST_F(WriteBack, TemporaryNamesShowAnInvalidFileNameLossily) {
    in_fresh_process([&] {
        fs::path target = root_ / "cfg\xff.toml";
        // The leftover is made under the name the lossy form of the file name gives. The probe
        // finding the counter at 2 shows that this name was tried first and skipped.
        fs::path leftover = root_ / temp_file_name("cfg\xef\xbf\xbd.toml", own_pid(), 0);
        write_text(leftover, "leftover");
        ASSERT_TRUE(replace_file(target, "y = 3\n").has_value());
        EXPECT_EQ(read_all(target), "y = 3\n");
        EXPECT_EQ(read_all(leftover), "leftover");
        EXPECT_TRUE(counter_stands_at(root_ / "probe", 2));
    });
}

TEST_F(WriteBack, GivesUpAfterAHundredTakenNames) {
    in_fresh_process([&] {
        write_text(target_, "old");
        // Every name the save may try is taken, counter values 0 to ATTEMPTS - 1, before it
        // starts.
        for (std::uint64_t n = 0; n < ATTEMPTS; ++n) write_text(leftover_name(root_, n), "");
        auto result = replace_file(target_, "x = 2\n");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), base::IoError::custom(base::IoErrorKind::AlreadyExists,
                                                        "could not allocate a configuration temporary file"));
        EXPECT_EQ(read_all(target_), "old");
        EXPECT_EQ(listing(root_).size(), 1u + ATTEMPTS);
        // All ATTEMPTS values were used by the failed save, so the probe must start right after
        // them.
        EXPECT_TRUE(counter_stands_at(root_ / "probe", ATTEMPTS));
    });
}

struct FailureCase {
    const char* name;
    std::function<fs::path(const fs::path& root)> prepare;  // returns the target path
    base::IoError error;
    std::uint64_t attempts;  // counter values used
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class WriteBackFailure : public testing::TestWithParam<FailureCase> {
protected:
    // The prefix differs from WriteBack's, so the two fixtures never share a directory.
    fs::path root_ = fs::path(testing::TempDir()) / ("write_back_fail_" + std::to_string(::getpid()));
    void SetUp() override {
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
};

TEST_P(WriteBackFailure, FailsWithTheErrorAndLeavesNothingBehind) {
    const FailureCase& c = GetParam();
    in_fresh_process([&] {
        fs::path target = c.prepare(root_);
        // The listing and, for a regular file, the old text are taken after prepare and before the
        // save, so any leftover or change made by the save shows up.
        std::set<std::string> before = listing(root_);
        std::optional<std::string> old_text;
        if (fs::is_regular_file(target)) old_text = read_all(target);
        auto result = replace_file(target, "text = 1\n");
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(listing(root_), before);
        if (old_text) {
            EXPECT_EQ(read_all(target), *old_text);
        }
        // The attempts field says how many counter values the failure used: 0 when it stops before
        // choosing a name, and 1 when it fails after.
        EXPECT_TRUE(counter_stands_at(root_ / "probe", c.attempts));
    });
}

// The first three rows fail before a temporary name is taken; the read-only target and the rename
// onto a directory fail after one.
INSTANTIATE_TEST_SUITE_P(
    WriteBack, WriteBackFailure,
    testing::Values(
        FailureCase{"root_has_no_file_name", [](const fs::path&) { return fs::path("/"); },
                    base::IoError::custom(base::IoErrorKind::InvalidInput, "missing file name"), 0},
        FailureCase{"dot_dot_has_no_file_name", [](const fs::path& r) { return r / ".."; },
                    base::IoError::custom(base::IoErrorKind::InvalidInput, "missing file name"), 0},
        // A path that leads to no directory fails while it is resolved,
        // before a temporary name is taken.
        FailureCase{"missing_directory", [](const fs::path& r) { return r / "absent" / "config.toml"; },
                    base::IoError::from_errno(ENOENT), 0},
        // Tests run as root, where permission bits stop nothing: a parent that
        // is a regular file makes the directory unwritable for everyone.
        FailureCase{"parent_is_a_file",
                    [](const fs::path& r) {
                        write_text(r / "plain", "");
                        return r / "plain" / "config.toml";
                    },
                    base::IoError::from_errno(ENOTDIR), 0},
        // Permission bits are checked as such, so this holds for root too.
        FailureCase{"read_only_target",
                    [](const fs::path& r) {
                        write_text(r / "config.toml", "old = true\n");
                        fs::permissions(r / "config.toml", fs::perms::owner_read | fs::perms::group_read |
                                                               fs::perms::others_read);
                        return r / "config.toml";
                    },
                    base::IoError::from_errno(EACCES), 1},
        FailureCase{"rename_onto_a_directory",
                    [](const fs::path& r) {
                        // The target path becomes a directory with an entry inside it, so the
                        // final rename cannot put a file there.
                        fs::create_directories(r / "config.toml" / "inside");
                        return r / "config.toml";
                    },
                    base::IoError::from_errno(EISDIR), 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(WriteBack, AFailedWriteRemovesTheTemporaryAndKeepsTheOldFile) {
    write_text(target_, "old");
    // A file size limit makes the write fail part-way, like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    // Only the soft limit is lowered, to 4 bytes, so the text (longer than four bytes) cannot be
    // written in full.
    small.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    auto result = replace_file(target_, "a text longer than four bytes\n");
    // The limit is restored before any assertion, so a failure cannot leave later tests unable to
    // write files.
    setrlimit(RLIMIT_FSIZE, &saved);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), base::IoError::from_errno(EFBIG));
    EXPECT_EQ(read_all(target_), "old");
    EXPECT_EQ(listing(root_), std::set<std::string>{"config.toml"});
}

TEST_F(WriteBack, WritesTheRenderedConfiguration) {
    config::Config config;
    config.port = "/dev/ttyACM0";
    config.points = 2001;
    // The file must hold exactly what serialize_config renders for the same record.
    ASSERT_TRUE(write_back_config(config, target_).has_value());
    auto rendered = config::serialize_config(config);
    ASSERT_TRUE(rendered.has_value());
    EXPECT_EQ(read_all(target_), *rendered);
    EXPECT_EQ(listing(root_), std::set<std::string>{"config.toml"});
}

TEST_F(WriteBack, ReportsRenderAndFileFailuresAsConfigurationErrors) {
    config::Config unrenderable;
    // The largest 64-bit start frequency cannot be rendered; the write-back must report a
    // Serialize error and create no file.
    unrenderable.start_frequency = std::numeric_limits<std::uint64_t>::max();
    auto serialize = write_back_config(unrenderable, target_);
    ASSERT_FALSE(serialize.has_value());
    EXPECT_NE(serialize.error().get_if<config::ConfigError::Serialize>(), nullptr);
    EXPECT_FALSE(fs::exists(target_));

    auto io = write_back_config(config::Config{}, root_ / "absent" / "config.toml");
    ASSERT_FALSE(io.has_value());
    EXPECT_EQ(io.error(), config::ConfigError(config::ConfigError::Io{base::IoError::from_errno(ENOENT)}));
    // File failures are wrapped as ConfigError::Io and shown with the configuration I/O prefix and
    // the OS message.
    EXPECT_EQ(io.error().display(), "configuration I/O: No such file or directory (os error 2)");
}

// A record read from a file near the size bound can render past it, with
// the keys the file left out: such a text is never written, as the next
// start would refuse it.
TEST_F(WriteBack, RefusesATextTheLoaderWouldRefuse) {
    write_text(target_, "old = true\n");
    config::Config near_bound;
    // 256 * 1024 is 262144, so a 262044-byte port plus the other keys renders past the bound in
    // the message below.
    near_bound.port = std::string(256 * 1024 - 100, 'p');
    auto result = write_back_config(near_bound, target_);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(),
              "cannot serialize configuration: rendered text exceeds maximum size of 262144 bytes");
    EXPECT_EQ(read_all(target_), "old = true\n");
    EXPECT_EQ(listing(root_), std::set<std::string>{"config.toml"});
}

// Killed at every stage, with and without nameless files: the file is
// always one whole version, and the next write-back leaves no temporary of
// the killed one behind.
TEST_F(WriteBack, KilledWriteBacksLeaveAWholeFileAndNoTemporary) {
    // Each probe text is a whole configuration numbered by its argument, so the file can be told
    // apart as version 1, 2 or 3.
    const std::string old_text = test::probe_config_text(1);
    const std::string new_text = test::probe_config_text(2);
    const struct {
        const char* faults;
        std::vector<const char*> kills;
    } cases[] = {
        // The nameless file takes its temporary name only just before the rename.
        {"", {"write:1", "fsync:1", "publish:1", "publish:1:after", "publish:2", "publish:2:after"}},
        {"no_tmpfile", {"write:1", "fsync:1", "publish:1", "publish:1:after"}},
    };
    for (const auto& c : cases) {
        for (const char* kill : c.kills) {
            const std::string where = std::string(c.faults) + " / " + kill;
            write_text(target_, old_text);
            // Runs the separate probe program to write version 2 over version 1, killed at the
            // named point.
            const int killed = test::run_with_faults(VORLIX_WRITE_BACK_PROBE, {target_, "2"}, c.faults, kill);
            // Death by SIGKILL shows that the kill point was actually reached.
            ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << where << " " << killed;
            const std::string after_kill = read_all(target_);
            EXPECT_TRUE(after_kill == old_text || after_kill == new_text) << where;
            // A second, unkilled run writes version 3 and must remove whatever temporary the
            // killed run left.
            const int written = test::run_with_faults(VORLIX_WRITE_BACK_PROBE, {target_, "3"}, c.faults, "");
            ASSERT_TRUE(WIFEXITED(written) && WEXITSTATUS(written) == 0) << where;
            EXPECT_EQ(read_all(target_), test::probe_config_text(3)) << where;
            EXPECT_EQ(listing(root_), std::set<std::string>{"config.toml"}) << where;
        }
    }
}

TEST_F(WriteBack, RemovesOnlyTheTemporariesOfItsFileWhoseProcessIsGone) {
    const pid_t gone = ::fork();
    // The child exits at once and is reaped, so its pid belongs to a process that has ended.
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const auto dead = static_cast<std::uint64_t>(gone);
    const auto alive = static_cast<std::uint64_t>(::getpid());
    write_text(target_, "old");
    write_text(root_ / temp_file_name("config.toml", dead, 5), "leftover");
    const std::set<std::string> kept = {
        "config.toml", temp_file_name("config.toml", alive, 1'000'000),  // a running process
        temp_file_name("other.toml", dead, 5),                           // another file's
        temp_file_name("config.toml", dead, 5) + ".bak",                 // not a temporary name
    };
    for (const auto& name : kept) {
        if (name != "config.toml") write_text(root_ / name, "x");
    }
    ASSERT_TRUE(replace_file(target_, "new = 1\n").has_value());
    // Only the dead process's temporary of config.toml, counter 5, is gone.
    EXPECT_EQ(listing(root_), kept);
    EXPECT_EQ(read_all(target_), "new = 1\n");
}

}  // namespace
}  // namespace vorlix::app
