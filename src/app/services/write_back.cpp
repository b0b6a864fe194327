#include "app/services/write_back.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "base/new_file.hpp"
#include "base/text.hpp"
#include "base/unique_fd.hpp"
#include "config/serialize.hpp"

namespace vorlix::app {
namespace {

// The write-back's temporaries count on their own, whatever else the
// process saves.
base::ScratchNumbers temp_file_numbers{0};

// The kernel's own bound on links followed in one path.
constexpr int MAX_LINKS = 40;

base::IoError last_os_error() { return base::IoError::from_errno(errno); }

base::IoError missing_file_name() {
    return base::IoError::custom(base::IoErrorKind::InvalidInput, "missing file name");
}

// Where the write-back lands: the directory that holds the configuration
// file, opened by a walk that checked every link on the way, and the
// file's name in it. Everything after the walk goes through the
// directory's descriptor, so the file checked is the file written.
struct Destination {
    base::UniqueFd dir;
    std::string name;
};

int open_at(int dir, const char* name, int flags) {
    int fd;
    do {
        fd = ::openat(dir, name, flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A link is followed only when it belongs to the user the program runs as,
// or to root: the rule the kernel applies to links in sticky directories,
// applied everywhere. Run by root in another user's directory, the program
// would otherwise write wherever that user points a link, files that only
// root may write among them.
bool may_follow(const struct stat& link) { return link.st_uid == ::geteuid() || link.st_uid == 0; }

// Resolves `given` one name at a time, each opened relative to the
// directory before it without following it, so that no name met on the
// way is looked up twice. A configuration kept elsewhere and reached
// through a link is written where it really lives: replacing the link
// itself would leave the real file unchanged and the link gone. A link
// named by the path whose target cannot be reached is replaced itself.
class Walk {
public:
    std::expected<Destination, base::IoError> run(const std::string& given) {
        if (auto started = push(given); !started) return std::unexpected(started.error());
        while (!pending_.empty()) {
            std::string name = std::move(pending_.back());
            pending_.pop_back();
            const bool last = pending_.empty();
            if (name.empty() || name == "." || name == "..") {
                if (last) return std::unexpected(missing_file_name());
                if (name == ".." && !step_into(open_at(dir_.get(), "..", O_PATH | O_DIRECTORY))) {
                    return failed(last_os_error());
                }
                continue;
            }
            base::UniqueFd entry(open_at(dir_.get(), name.c_str(), O_PATH | O_NOFOLLOW));
            struct stat info {};
            if (!entry.valid() || ::fstat(entry.get(), &info) != 0) {
                if (errno == ENOENT && last && !fallback_)
                    return Destination{std::move(dir_), std::move(name)};
                return failed(last_os_error());
            }
            if (S_ISLNK(info.st_mode)) {
                if (!may_follow(info)) return std::unexpected(foreign_link());
                if (last && !fallback_) fallback_ = Destination{copy_of(dir_.get()), name};
                if (auto followed = follow(entry.get()); !followed)
                    return failed(std::move(followed.error()));
                continue;
            }
            if (last) return Destination{std::move(dir_), std::move(name)};
            if (!S_ISDIR(info.st_mode)) return failed(base::IoError::from_errno(ENOTDIR));
            dir_ = std::move(entry);
        }
        return std::unexpected(missing_file_name());
    }

private:
    static base::UniqueFd copy_of(int fd) { return base::UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

    static base::IoError foreign_link() {
        return base::IoError::custom(
            base::IoErrorKind::PermissionDenied,
            "the configuration file is reached through a link owned by another user");
    }

    // The names of `path` go before those still to walk; an absolute path
    // starts again at the root. A trailing slash leaves an empty last name.
    std::expected<void, base::IoError> push(const std::string& path) {
        if (path.starts_with('/') || !dir_.valid()) {
            if (!step_into(open_at(AT_FDCWD, path.starts_with('/') ? "/" : ".", O_PATH | O_DIRECTORY))) {
                return std::unexpected(last_os_error());
            }
        }
        std::vector<std::string> names;
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t slash = std::min(path.find('/', start), path.size());
            if (slash > start || slash == path.size()) names.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        if (path.starts_with('/') && names.size() == 1 && names[0].empty()) names.clear();
        pending_.insert(pending_.end(), names.rbegin(), names.rend());
        return {};
    }

    bool step_into(int fd) {
        if (fd < 0) return false;
        dir_ = base::UniqueFd(fd);
        return true;
    }

    // Reads the link through its own descriptor, so the text is that of the
    // link whose owner was checked.
    std::expected<void, base::IoError> follow(int link) {
        if (++links_ > MAX_LINKS) return std::unexpected(base::IoError::from_errno(ELOOP));
        std::string target(PATH_MAX, '\0');
        const ssize_t size = ::readlinkat(link, "", target.data(), target.size());
        if (size < 0) return std::unexpected(last_os_error());
        target.resize(static_cast<std::size_t>(size));
        return push(target);
    }

    // A link that is the path's last name and leads to no file (its
    // target missing or unreachable) is replaced itself, as it always was;
    // any other failure is the operating system's error.
    std::expected<Destination, base::IoError> failed(base::IoError error) {
        if (fallback_ && fallback_->dir.valid()) return std::move(*fallback_);
        return std::unexpected(std::move(error));
    }

    base::UniqueFd dir_;
    // The names still to walk, the next one last.
    std::vector<std::string> pending_;
    int links_ = 0;
    std::optional<Destination> fallback_;
};

// rename() replaces a file whatever its permissions, so a configuration
// file the user made read-only, or one this user may not write, would be
// overwritten all the same. Such a target is refused as a write to it would
// be.
std::expected<void, base::IoError> check_target_writable(const Destination& at) {
    struct stat info {};
    if (::fstatat(at.dir.get(), at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
        return {};
    }
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return std::unexpected(base::IoError::from_errno(EACCES));
    }
    if (::faccessat(at.dir.get(), at.name.c_str(), W_OK, 0) != 0 && (errno == EACCES || errno == EROFS)) {
        return std::unexpected(last_os_error());
    }
    return {};
}

// The new file takes the old one's owner, group and permission bits, so a
// write-back by another user (root, for the serial port) neither locks the
// owner out of their file nor makes a private configuration readable by
// others. The owner comes first: a change of owner may clear set-id bits.
// A user other than root cannot give a file away; their new file still
// keeps the group where they belong to it, as on a configuration shared by a
// group, and goes ahead where its owner can still read it through that
// group or as anyone. Otherwise the old file is left as it is rather than
// replaced by one its owner could no longer read.
std::expected<void, base::IoError> keep_owner_and_mode(int fd, const Destination& at) {
    struct stat old_file {};
    if (::fstatat(at.dir.get(), at.name.c_str(), &old_file, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(old_file.st_mode)) {
        return {};
    }
    struct stat new_file {};
    if (::fstat(fd, &new_file) != 0) return std::unexpected(last_os_error());
    if ((new_file.st_uid != old_file.st_uid || new_file.st_gid != old_file.st_gid) &&
        ::fchown(fd, old_file.st_uid, old_file.st_gid) != 0) {
        if (errno != EPERM) return std::unexpected(last_os_error());
        const bool group_kept =
            new_file.st_gid == old_file.st_gid || ::fchown(fd, static_cast<uid_t>(-1), old_file.st_gid) == 0;
        const bool owner_reads =
            (group_kept && (old_file.st_mode & S_IRGRP) != 0) || (old_file.st_mode & S_IROTH) != 0;
        if (!owner_reads) {
            return std::unexpected(base::IoError::custom(base::IoErrorKind::PermissionDenied,
                                                         "cannot keep the owner and group of the file"));
        }
    }
    (void)::fchmod(fd, old_file.st_mode & 07777);
    return {};
}

}  // namespace

std::expected<void, base::IoError> replace_file(const std::filesystem::path& given, std::string_view text) {
    auto at = Walk().run(given.native());
    if (!at) return std::unexpected(std::move(at.error()));
    const std::string shown_name = base::lossy_utf8(at->name);

    // Temporaries of write-backs killed before their rename are cleared,
    // so they never pile up beside the configuration.
    base::remove_dead_scratch(at->dir.get(), [&](std::string_view stem) { return stem == shown_name; });
    auto file = base::NewFile::create(
        {at->dir.get(), shown_name, "could not allocate a configuration temporary file", &temp_file_numbers});
    if (!file) return std::unexpected(std::move(file.error()));
    if (auto kept = keep_owner_and_mode(file->fd(), *at); !kept) return kept;
    if (auto written = file->write(text); !written) return written;
    if (auto synced = file->sync(); !synced) return synced;
    if (auto writable = check_target_writable(*at); !writable) return writable;
    return file->publish_replacing(at->name);
}

std::expected<void, config::ConfigError> write_back_config(const config::Config& config,
                                                           const std::filesystem::path& path) {
    auto text = config::serialize_config(config);
    if (!text) return std::unexpected(std::move(text.error()));
    if (auto replaced = replace_file(path, *text); !replaced) {
        return std::unexpected(config::ConfigError::Io{std::move(replaced.error())});
    }
    return {};
}

}  // namespace vorlix::app
