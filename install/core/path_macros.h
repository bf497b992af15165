#pragma once
// Path macros: a path may begin with a token in angle brackets ("<Win>", "<ProgramFiles>",
// ...) that stands for a folder known only on the user's machine; the tokens are those of
// format/path_macros.h that the setup program reads.
#include <cstddef>
#include <optional>

#include "format/path_macros.h"
#include "install/core/run_state.h"

// Where the folders behind the macros come from: the Win32 layer asks the system, tests
// give fixed answers. Each fills a buffer of PATH_BUFFER_SIZE bytes and returns false when the
// folder can't be had.
class SystemFolders {
public:
    virtual ~SystemFolders() = default;
    virtual bool WindowsFolder(char* out) = 0;       // GetWindowsDirectory
    virtual bool SystemFolder(char* out) = 0;        // GetSystemDirectory
    virtual bool TempFolder(char* out) = 0;          // GetTempPath (ends with a backslash)
    virtual bool ProgramFilesFolder(char* out) = 0;  // HKLM ...\CurrentVersion "ProgramFilesDir"
    virtual bool CommonFilesFolder(char* out) = 0;   // HKLM ...\CurrentVersion "CommonFilesDir"
};

// Appends name to the folder in a buffer of capacity bytes: a backslash first unless the
// folder is empty or already ends in "\" or "/", then the name, then a second zero byte after
// the terminator (the shell's file operations want double-zero ends). False, with the buffer
// unchanged, when the result and its two zero bytes would not fit.
bool JoinPath(char* folder, size_t capacity, const char* name);
template <size_t N>
bool JoinPath(char (&folder)[N], const char* name) {
    return JoinPath(folder, N, name);
}

class PathMacros {
public:
    PathMacros(SystemFolders& folders, RunState& state) : folders_(folders), state_(state) {}

    // The folder for the head of path only; the caller appends the rest. An empty path, an
    // unknown head and "<InstallFolder>" give InstallFolder itself; the other folders come in
    // one result buffer that the next call overwrites.
    const char* MacroFolder(const char* path);

    // The whole resolved path into output (PATH_BUFFER_SIZE bytes). path is scratch: its first
    // backslash is replaced by a zero byte. An unknown head is kept as written; an empty path
    // gives an empty result. False (output empty) when the result would not fit.
    bool ExpandMacroPath(char* path, char* output);

    // Sets InstallFolder from DefaultInstallFolder: empty gives the Program Files folder
    // joined with the application's name; a known macro (other than "<InstallFolder>") gives
    // its folder plus the rest; anything else is taken as written.
    void InitInstallFolder(const char* path, const char* applicationName);

private:
    using PathMacro = format::PathMacro;
    static std::optional<PathMacro> MacroOfHead(const char* path, size_t headLength);
    // The folder of a macro, into out.
    void ResolveFolder(PathMacro macro, char* out);

    SystemFolders& folders_;
    RunState& state_;
    char result_[PATH_BUFFER_SIZE] = {};
};
