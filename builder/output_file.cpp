/*
 * WriteFileReplacing runs the steps in order: it checks the target with CheckReplaceable, gets an
 * exclusively created stream from CreateUniqueFile, writes and flushes the bytes, and then renames
 * the temporary over the target. Each failure after the temporary exists removes it again, so a
 * failed call leaves the target and the folder as they were.
 */
#include "builder/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace builder {

std::string SystemErrorText(int code) { return std::strerror(code); }

// A new file of a unique name in the folder, created exclusively (never an existing file or
// a link): its stream open for writing and reading, or null with a reason.
std::FILE* CreateUniqueFile(const std::filesystem::path& folder, const std::string& stem, std::string& path,
                            std::string& error) {
    // One generator per thread, seeded once. Each attempt draws 64 random bits and prints them as
    // 16 hex digits, which fit the 20-byte suffix with its terminator.
    thread_local std::mt19937_64 random(std::random_device{}());
    constexpr int ATTEMPTS = 100;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        char suffix[20];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        path = (folder / ("." + stem + "." + suffix + ".tmp")).string();
#ifdef _WIN32
        const int fd = _open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        // O_EXCL makes open fail on any existing name, and O_NOFOLLOW refuses a link as the last
        // component. O_CLOEXEC keeps the descriptor out of child processes.
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
#endif
        if (fd == -1) {
            // EEXIST only means that the name was taken, so another name is drawn. Any other error
            // ends the search at once, and 100 collisions end it at the last line.
            if (errno == EEXIST) continue;
            error = "can't create a file in '" + folder.string() + "': " + SystemErrorText(errno);
            return nullptr;
        }
#ifdef _WIN32
        std::FILE* file = _fdopen(fd, "w+b");
#else
        std::FILE* file = fdopen(fd, "w+b");
#endif
        if (!file) {
            error = "can't use '" + path + "': " + SystemErrorText(errno);
#ifdef _WIN32
            _close(fd);
#else
            close(fd);
#endif
            // open has already created the file and fdopen did not take the descriptor, so the
            // descriptor is closed and the empty file removed.
            std::remove(path.c_str());
            return nullptr;
        }
        return file;
    }
    error = "can't find a free temporary name in '" + folder.string() + "'";
    return nullptr;
}

bool CheckReplaceable(const std::filesystem::path& path, std::string& error) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    // symlink_status looks at the path itself and not at a link's target, so a link is reported as
    // a link. A path that does not exist counts as replaceable.
    if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return true;
    const char* what = std::filesystem::is_directory(status) ? "a folder"
                       : std::filesystem::is_symlink(status) ? "a link"
                                                             : "not a regular file";
    // Built in a string of its own, then moved: GCC 12's optimised build warns (-Wrestrict,
    // wrongly) when a literal is put before or into the caller's string here.
    std::string message(1, '\'');
    message += path.string();
    message += "' is ";
    message += what;
    message += "; only a regular file is replaced";
    error = std::move(message);
    return false;
}

bool WriteFileReplacing(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
    if (!CheckReplaceable(path, error)) return false;
    // A bare file name has no parent path, so the current folder is used. The temporary sits
    // beside the target so that the rename stays in one folder.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::string temporary;
    std::FILE* file = CreateUniqueFile(folder, path.filename().string(), temporary, error);
    if (!file) return false;
    // errno is cleared so that writeError keeps only what fwrite or fflush set. It is read before
    // fclose, which may change it.
    errno = 0;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = ok && std::fflush(file) == 0;
    const int writeError = errno;
    // fclose runs even after a failed write so that the stream is released. Its own failure also
    // makes the write fail.
    if (std::fclose(file) != 0 && ok) ok = false;
    if (!ok) {
        // The write's error number is preferred, and otherwise the one fclose left.
        error = "can't write '" + temporary + "': " + SystemErrorText(writeError ? writeError : errno);
        std::remove(temporary.c_str());
        return false;
    }
    std::error_code ec;
    // The rename replaces the target in one step. If it fails, the temporary is removed and the
    // target is untouched.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        error = "can't rename '" + temporary + "' to '" + path.string() + "': " + ec.message();
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace builder
