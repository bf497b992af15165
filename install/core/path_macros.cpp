#include "install/core/path_macros.h"

#include <cstring>

using format::PathMacro;

namespace {

size_t HeadLength(const char* path) { return format::PathHead(path).size(); }

// Copies text into a buffer of PATH_BUFFER_SIZE bytes; false (buffer empty) when too long.
bool CopyPath(char* out, const char* text) {
    const size_t length = std::strlen(text);
    if (length >= PATH_BUFFER_SIZE) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text, length + 1);
    return true;
}

}  // namespace

bool JoinPath(char* folder, size_t capacity, const char* name) {
    const size_t folderLength = std::strlen(folder);
    const size_t nameLength = std::strlen(name);
    const bool separator = folderLength != 0 && folder[folderLength - 1] != '\\' && folder[folderLength - 1] != '/';
    const size_t total = folderLength + (separator ? 1 : 0) + nameLength + 2;  // two zero bytes
    if (total > capacity) return false;
    char* end = folder + folderLength;
    if (separator) *end++ = '\\';
    std::memcpy(end, name, nameLength);
    end[nameLength] = '\0';
    end[nameLength + 1] = '\0';
    return true;
}

// A head is compared by length first, so a long one never matches and is never copied.
std::optional<format::PathMacro> PathMacros::MacroOfHead(const char* path, size_t headLength) {
    return format::SetupMacroOf(std::string_view(path, headLength));
}

// A folder that can't be had resolves to a defined value, never to an earlier result: the
// empty folder for the Windows, system and temporary folders; for the two registry values, the
// folder that Windows uses by default on the Windows folder's drive (and empty when even that
// drive is unknown).
void PathMacros::ResolveFolder(format::PathMacro macro, char* out) {
    out[0] = '\0';
    bool ok = false;
    switch (macro) {
    case PathMacro::Win: ok = folders_.WindowsFolder(out); break;
    case PathMacro::Sys:
    case PathMacro::Sys32:
        ok = folders_.WindowsFolder(out) &&
             JoinPath(out, PATH_BUFFER_SIZE, macro == PathMacro::Sys ? "System" : "System32");
        break;
    case PathMacro::AutoSys: ok = folders_.SystemFolder(out); break;
    case PathMacro::WinTemp: ok = folders_.TempFolder(out); break;
    case PathMacro::Temp: ok = CopyPath(out, state_.WorkFolder); break;
    case PathMacro::InstallFolder: ok = CopyPath(out, state_.InstallFolder); break;
    case PathMacro::ProgramFiles:
    case PathMacro::CommonFiles: {
        ok = macro == PathMacro::ProgramFiles ? folders_.ProgramFilesFolder(out) : folders_.CommonFilesFolder(out);
        if (ok) break;
        char windows[PATH_BUFFER_SIZE] = {};
        if (folders_.WindowsFolder(windows) && windows[0] != '\0' && windows[1] == ':') {
            const char* fallback = macro == PathMacro::ProgramFiles ? "\\Program Files" : "\\Program Files\\Common Files";
            out[0] = windows[0];
            out[1] = ':';
            out[2] = '\0';
            ok = JoinPath(out, PATH_BUFFER_SIZE, fallback + 1);
        }
        break;
    }
    }
    if (!ok) out[0] = '\0';
    out[PATH_BUFFER_SIZE - 1] = '\0';
}

const char* PathMacros::MacroFolder(const char* path) {
    if (path[0] == '\0') return state_.InstallFolder;
    const auto macro = MacroOfHead(path, HeadLength(path));
    if (!macro || *macro == PathMacro::InstallFolder) return state_.InstallFolder;
    ResolveFolder(*macro, result_);
    return result_;
}

bool PathMacros::ExpandMacroPath(char* path, char* output) {
    output[0] = '\0';
    char* slash = std::strchr(path, '\\');
    const char* rest = nullptr;
    if (slash) {
        *slash = '\0';
        rest = slash + 1;
    }
    const auto macro = MacroOfHead(path, std::strlen(path));
    if (!macro) {
        if (!CopyPath(output, path)) return false;
    } else {
        ResolveFolder(*macro, output);
    }
    if (rest && !JoinPath(output, PATH_BUFFER_SIZE, rest)) {
        output[0] = '\0';
        return false;
    }
    return true;
}

void PathMacros::InitInstallFolder(const char* path, const char* applicationName) {
    char* folder = state_.InstallFolder;
    if (path[0] == '\0') {
        ResolveFolder(PathMacro::ProgramFiles, folder);
        if (applicationName && applicationName[0] != '\0' && !JoinPath(folder, PATH_BUFFER_SIZE, applicationName))
            folder[0] = '\0';
        return;
    }
    const size_t headLength = HeadLength(path);
    const auto macro = MacroOfHead(path, headLength);
    if (!macro || *macro == PathMacro::InstallFolder) {
        CopyPath(folder, path);
        return;
    }
    char resolved[PATH_BUFFER_SIZE];
    ResolveFolder(*macro, resolved);
    if (path[headLength] == '\\' && !JoinPath(resolved, path + headLength + 1)) resolved[0] = '\0';
    std::memcpy(folder, resolved, PATH_BUFFER_SIZE);
}
