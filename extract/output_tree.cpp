/*
 * Creates the output files of an extraction below one target folder. On POSIX systems it keeps a
 * descriptor for the root and one for the folder of the last file, and reaches every parent folder
 * one part at a time through mkdirat and openat with O_NOFOLLOW. Each file is created with O_EXCL,
 * after removing any non-folder entry that already has its name. On Windows it builds whole paths
 * through std::filesystem instead. Open must succeed before Create is called, and RemoveLast acts
 * on the file that the latest Create named.
 */
#include "extract/output_tree.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace extract {
namespace {

// The process umask still clears bits from both modes when files and folders are created.
constexpr int FILE_MODE = 0644;
constexpr int FOLDER_MODE = 0777;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string SystemErrorText() { return std::strerror(errno); }

#ifndef _WIN32

OutputTree::~OutputTree() {
    // parentFd_ may hold the same descriptor as rootFd_, so that descriptor is closed only once.
    if (parentFd_ != -1 && parentFd_ != rootFd_) close(parentFd_);
    if (rootFd_ != -1) close(rootFd_);
}

bool OutputTree::Open(const std::string& folder, std::string& error) {
    folder_ = folder.empty() ? std::string(".") : folder;
    std::error_code ec;
    // The error code is ignored here; the open below reports a folder that could not be made.
    std::filesystem::create_directories(folder_, ec);
    rootFd_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd_ == -1) {
        error = "can't open the folder '" + folder_ + "': " + SystemErrorText();
        return false;
    }
    // With parentName_ still "", a first file at the root needs no descent.
    parentFd_ = rootFd_;
    return true;
}

// Opens (creating when missing) the folders of `parent` below the root, one part at a time,
// none of them through a link.
int OutputTree::Descend(const std::string& parent, std::string& error) {
    // For an empty parent this returns rootFd_ itself, which the caller must not close. Otherwise
    // it returns a new descriptor, and each intermediate one is closed as soon as the next is
    // open.
    int fd = rootFd_;
    size_t start = 0;
    while (start < parent.size()) {
        size_t end = start;
        while (end < parent.size() && !IsSeparator(parent[end])) ++end;
        const std::string part = parent.substr(start, end - start);
        start = end + 1;
        // Doubled separators and "." parts are passed over; ".." is not checked here, since Create
        // expects a safe name.
        if (part.empty() || part == ".") continue;
        // EEXIST is accepted because the openat below, with O_DIRECTORY and O_NOFOLLOW, decides
        // whether the existing entry is a folder.
        if (mkdirat(fd, part.c_str(), FOLDER_MODE) != 0 && errno != EEXIST) {
            error = "can't create the folder '" + folder_ + "/" + parent.substr(0, end) + "': " + SystemErrorText();
            if (fd != rootFd_) close(fd);
            return -1;
        }
        const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // errno is kept because the close that follows may change it.
        const int saved = errno;
        if (fd != rootFd_) close(fd);
        if (next == -1) {
            errno = saved;
            error = "'" + folder_ + "/" + parent.substr(0, end) + "' is not a folder (" +
                    (saved == ELOOP || saved == ENOTDIR ? std::string("a link or a file is in the way")
                                                        : SystemErrorText()) +
                    ")";
            return -1;
        }
        fd = next;
    }
    return fd;
}

int OutputTree::Create(const std::string& name, std::string& error) {
    size_t cut = name.size();
    while (cut > 0 && !IsSeparator(name[cut - 1])) --cut;
    // For "a/b/c.txt", cut is 4, so parent is "a/b" and base is "c.txt"; for "c.txt", cut is 0 and
    // parent is "".
    const std::string parent = cut > 0 ? name.substr(0, cut - 1) : std::string();
    const std::string base = name.substr(cut);
    std::string local = name;
    for (char& c : local) {
        if (IsSeparator(c)) c = '/';
    }
    lastPath_ = folder_ + "/" + local;
    // Files come folder by folder, mostly: the folder of the previous file is open still.
    if (parentFd_ == -1 || parent != parentName_) {
        if (parentFd_ != -1 && parentFd_ != rootFd_) close(parentFd_);
        // Cleared first so that a failed descent leaves no stale descriptor, and the next Create
        // descends again.
        parentFd_ = -1;
        const int fd = Descend(parent, error);
        if (fd == -1) return -1;
        parentFd_ = fd;
        parentName_ = parent;
    }
    lastBase_ = base;
    constexpr int CREATE_FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    // O_EXCL with O_NOFOLLOW refuses any existing entry, so nothing is ever written through a link
    // or an older file.
    int fd = openat(parentFd_, base.c_str(), CREATE_FLAGS, FILE_MODE);
    if (fd == -1 && errno == EEXIST) {
        // Whatever has the name now (a link, a file linked elsewhere, a read-only file) is
        // replaced by a new file; a folder of that name stays and stops the member.
        struct stat st {};
        if (fstatat(parentFd_, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode)) {
                error = "can't create '" + lastPath_ + "': a folder of that name is in the way";
                return -1;
            }
            // ENOENT is tolerated when the entry vanished after fstatat; the retry keeps O_EXCL,
            // so a new entry with that name still fails it.
            if (unlinkat(parentFd_, base.c_str(), 0) != 0 && errno != ENOENT) {
                error = "can't replace '" + lastPath_ + "': " + SystemErrorText();
                return -1;
            }
        }
        fd = openat(parentFd_, base.c_str(), CREATE_FLAGS, FILE_MODE);
    }
    if (fd == -1) {
        error = "can't create '" + lastPath_ + "': " + SystemErrorText();
        return -1;
    }
    return fd;
}

void OutputTree::RemoveLast() {
    // This relies on parentFd_ and lastBase_ from the latest Create, so it must run before the
    // next one.
    if (parentFd_ != -1 && !lastBase_.empty()) unlinkat(parentFd_, lastBase_.c_str(), 0);
}

#else

OutputTree::~OutputTree() = default;

bool OutputTree::Open(const std::string& folder, std::string& error) {
    folder_ = folder.empty() ? std::string(".") : folder;
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (!std::filesystem::is_directory(folder_, ec)) {
        error = "can't create the folder '" + folder_ + "'";
        return false;
    }
    return true;
}

int OutputTree::Create(const std::string& name, std::string& error) {
    std::string local = name;
    for (char& c : local) {
        if (IsSeparator(c)) c = '\\';
    }
    // A separator is added only when folder_ lacks one: "out" and "a/b.txt" give "out\a\b.txt".
    lastPath_ = folder_ + (IsSeparator(folder_.back()) ? "" : "\\") + local;
    const std::filesystem::path path(lastPath_);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    // A file of an earlier extraction (read-only or not) is replaced by a new one.
    const auto status = std::filesystem::symlink_status(path, ec);
    if (!ec && std::filesystem::exists(status)) {
        if (std::filesystem::is_directory(status)) {
            error = "can't create '" + lastPath_ + "': a folder of that name is in the way";
            return -1;
        }
        // Owner write is added first so that a read-only file can be removed. Failures are ignored
        // because _open with _O_EXCL fails if the entry remains.
        std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
        std::filesystem::remove(path, ec);
    }
    const int fd = _open(lastPath_.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd == -1) {
        error = "can't create '" + lastPath_ + "': " + SystemErrorText();
        return -1;
    }
    return fd;
}

void OutputTree::RemoveLast() {
    std::error_code ec;
    if (!lastPath_.empty()) std::filesystem::remove(lastPath_, ec);
}

#endif

}  // namespace extract
