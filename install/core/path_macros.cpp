#include "install/core/path_macros.h"

#include <cstring>

namespace {

bool EqualsIgnoringAsciiCase(const char* a, size_t length, const char* token) {
    if (std::strlen(token) != length) return false;
    for (size_t i = 0; i < length; ++i) {
        char x = a[i], y = token[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

size_t HeadLength(const char* path) {
    const char* slash = std::strchr(path, '\\');
    return slash ? static_cast<size_t>(slash - path) : std::strlen(path);
}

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

// A head can only be a macro when it is at most 259 characters long; a longer one is compared
// by length first and so never matches, and is never copied into a head buffer.
PathMacros::Macro PathMacros::MacroOfHead(const char* path, size_t headLength) {
    static const struct {
        const char* token;
        Macro macro;
    } MACROS[] = {
        {"<Win>", Macro::Win},
        {"<Sys>", Macro::Sys},
        {"<Sys32>", Macro::Sys32},
        {"<AutoSys>", Macro::AutoSys},
        {"<ProgramFiles>", Macro::ProgramFiles},
        {"<CommonFiles>", Macro::CommonFiles},
        {"<WinTemp>", Macro::WinTemp},
        {"<Temp>", Macro::Temp},
        {"<ADTemp>", Macro::Temp},
        {"<InstallFolder>", Macro::InstallFolder},
    };
    if (headLength >= PATH_BUFFER_SIZE) return Macro::None;
    for (const auto& entry : MACROS)
        if (EqualsIgnoringAsciiCase(path, headLength, entry.token)) return entry.macro;
    return Macro::None;
}

// A folder that can't be had resolves to a defined value, never to an earlier result: the
// empty folder for the Windows, system and temporary folders; for the two registry values, the
// folder that Windows uses by default on the Windows folder's drive (and empty when even that
// drive is unknown).
void PathMacros::ResolveFolder(Macro macro, char* out) {
    out[0] = '\0';
    bool ok = false;
    switch (macro) {
    case Macro::Win: ok = folders_.WindowsFolder(out); break;
    case Macro::Sys:
    case Macro::Sys32:
        ok = folders_.WindowsFolder(out) && JoinPath(out, PATH_BUFFER_SIZE, macro == Macro::Sys ? "System" : "System32");
        break;
    case Macro::AutoSys: ok = folders_.SystemFolder(out); break;
    case Macro::WinTemp: ok = folders_.TempFolder(out); break;
    case Macro::Temp: ok = CopyPath(out, state_.WorkFolder); break;
    case Macro::InstallFolder: ok = CopyPath(out, state_.InstallFolder); break;
    case Macro::ProgramFiles:
    case Macro::CommonFiles: {
        ok = macro == Macro::ProgramFiles ? folders_.ProgramFilesFolder(out) : folders_.CommonFilesFolder(out);
        if (ok) break;
        char windows[PATH_BUFFER_SIZE] = {};
        if (folders_.WindowsFolder(windows) && windows[0] != '\0' && windows[1] == ':') {
            const char* fallback = macro == Macro::ProgramFiles ? "\\Program Files" : "\\Program Files\\Common Files";
            out[0] = windows[0];
            out[1] = ':';
            out[2] = '\0';
            ok = JoinPath(out, PATH_BUFFER_SIZE, fallback + 1);
        }
        break;
    }
    case Macro::None: break;
    }
    if (!ok) out[0] = '\0';
    out[PATH_BUFFER_SIZE - 1] = '\0';
}

const char* PathMacros::MacroFolder(const char* path) {
    if (path[0] == '\0') return state_.InstallFolder;
    const Macro macro = MacroOfHead(path, HeadLength(path));
    if (macro == Macro::None || macro == Macro::InstallFolder) return state_.InstallFolder;
    ResolveFolder(macro, result_);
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
    const Macro macro = MacroOfHead(path, std::strlen(path));
    if (macro == Macro::None) {
        if (!CopyPath(output, path)) return false;
    } else {
        ResolveFolder(macro, output);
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
        ResolveFolder(Macro::ProgramFiles, folder);
        if (applicationName && applicationName[0] != '\0' && !JoinPath(folder, PATH_BUFFER_SIZE, applicationName))
            folder[0] = '\0';
        return;
    }
    const size_t headLength = HeadLength(path);
    const Macro macro = MacroOfHead(path, headLength);
    if (macro == Macro::None || macro == Macro::InstallFolder) {
        CopyPath(folder, path);
        return;
    }
    char resolved[PATH_BUFFER_SIZE];
    ResolveFolder(macro, resolved);
    if (path[headLength] == '\\' && !JoinPath(resolved, path + headLength + 1)) resolved[0] = '\0';
    std::memcpy(folder, resolved, PATH_BUFFER_SIZE);
}
