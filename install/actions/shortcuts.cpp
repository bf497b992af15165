// Shortcuts in the shell's special folders and the program group, made through the group
// converter. Nothing here reports a failure: an entry that can't be made is passed over.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <string>

#include "install/actions/action_messages.h"
#include "install/actions/actions.h"
#include "install/actions/installed_record.h"
#include "install/actions/rollback.h"
#include "install/actions/shortcut_entries.h"
#include "install/core/setup_program.h"

namespace {

// Looked for in the system folder and run with -o once SETUP.INI is written.
constexpr const char* GROUP_CONVERTER = "grpconv.exe";  // in the system folder

// A COM interface pointer released at the end of its scope.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    // Release runs only for a pointer that was set, so a ComRef whose creating call failed is
    // destroyed with no effect.
    ~ComRef() {
        if (p_) p_->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    // out and outVoid do not release a pointer already held; each ComRef here is filled only once.
    T** out() { return &p_; }
    void** outVoid() { return reinterpret_cast<void**>(&p_); }
    T* operator->() const { return p_; }
    T* get() const { return p_; }

private:
    T* p_ = nullptr;
};

bool CopyAnsi(char* out, const char* text) {
    // Fails instead of truncating when the text and its terminator would not fit PATH_BUFFER_SIZE
    // bytes.
    if (std::strlen(text) >= PATH_BUFFER_SIZE) return false;
    std::strcpy(out, text);
    return true;
}

// The display name for parsing, whichever form the shell gave it in.
bool StrRetToPath(STRRET& name, LPCITEMIDLIST item, IMalloc* allocator, char* out) {
    // A wide name is converted through the ANSI code page. An offset name lies inside the item ID
    // list itself. A cStr name is copied into a buffer one byte longer, so a full cStr still gets
    // a terminator.
    switch (name.uType) {
    case STRRET_WSTR: {
        const int written =
            WideCharToMultiByte(CP_ACP, 0, name.pOleStr, -1, out, PATH_BUFFER_SIZE, nullptr, nullptr);
        // The shell-allocated string is freed whether or not the conversion succeeded.
        allocator->Free(name.pOleStr);
        return written > 0;
    }
    case STRRET_OFFSET:
        return CopyAnsi(out, reinterpret_cast<const char*>(item) + name.uOffset);
    case STRRET_CSTR: {
        char text[sizeof name.cStr + 1] = {};
        std::memcpy(text, name.cStr, sizeof name.cStr);
        return CopyAnsi(out, text);
    }
    default: return false;
    }
}

std::string ShortPath(const std::string& path) {
    char shortPath[PATH_BUFFER_SIZE];
    const DWORD length = GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
    // Falls back to the long path when the call fails or the short form would not fit, so the
    // caller gets a path either way.
    if (length == 0 || length >= sizeof shortPath) return path;
    return shortPath;
}

// Sets the target and description every time; the other properties are set only as the plan's
// flags and sentinels say (hotkey 0 and showCommand below 0 mean unset). The setters' results are
// not read. The outcome depends on object creation, the IPersistFile query, converting linkPath to
// UTF-16 and Save, and CoCreateInstance needs COM initialised on the calling thread.
bool SaveShortcut(const ShortcutPlan& plan) {
    ComRef<IShellLinkA> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.outVoid())))
        return false;
    ComRef<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, file.outVoid()))) return false;
    link->SetPath(plan.target.c_str());
    link->SetDescription(plan.description.c_str());
    if (plan.setArguments) link->SetArguments(plan.arguments.c_str());
    if (plan.hotkey != 0) link->SetHotkey(plan.hotkey);
    if (plan.showCommand >= 0) link->SetShowCmd(plan.showCommand);
    if (plan.setIcon) link->SetIconLocation(plan.iconPath.c_str(), plan.iconIndex);
    if (plan.setWorkingFolder) link->SetWorkingDirectory(plan.workingFolder.c_str());
    wchar_t widePath[PATH_BUFFER_SIZE];
    if (MultiByteToWideChar(CP_ACP, 0, plan.linkPath.c_str(), -1, widePath, PATH_BUFFER_SIZE) == 0) return false;
    return SUCCEEDED(file->Save(widePath, TRUE));
}

}  // namespace

// Returns 1 and copies the folder's parsing name, which is its file-system path for a file-system
// folder, into folder; folder needs PATH_BUFFER_SIZE bytes. Returns 0 and leaves folder untouched
// when a shell step fails or the name is empty.
int GetSpecialFolder(int csidl, char* folder) {
    ComRef<IMalloc> allocator;
    if (FAILED(SHGetMalloc(allocator.out()))) return 0;
    LPITEMIDLIST item = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(GetDesktopWindow(), csidl, &item)) || !item) return 0;
    char path[PATH_BUFFER_SIZE] = {};
    bool found = false;
    ComRef<IShellFolder> desktop;
    if (SUCCEEDED(SHGetDesktopFolder(desktop.out()))) {
        STRRET name{};
        if (SUCCEEDED(desktop->GetDisplayNameOf(item, SHGDN_FORPARSING, &name)))
            found = StrRetToPath(name, item, allocator.get(), path) && path[0] != '\0';
    }
    // The ID list is freed only after StrRetToPath, because an offset name points into it.
    allocator->Free(item);
    if (!found) return 0;
    std::strcpy(folder, path);
    return 1;
}

// Walks count consecutive NUL-ended entries starting at firstEntry. The index i counts every
// entry, including those that plan no shortcut, and the task choice is checked against it. Entries
// that plan no shortcut are skipped silently; entries whose task is not chosen are skipped with a
// log line. Returns 1 whatever happens.
int CreateShortcuts(const char* firstEntry, const char* folder, int count, format::TaskEntryKind kind) {
    SetupProgram& program = Program();
    const char* entry = firstEntry;
    for (int i = 0; i < count; ++i, entry = NextString(entry)) {
        ShortcutPlan plan;
        if (!PlanShortcut(*program.macros, entry, folder, plan)) continue;
        if (!TaskEntryWanted(kind, static_cast<size_t>(i))) {
            LogEvent("shortcut " + plan.linkPath + ": not created, its task is not chosen");
            continue;
        }
        // The rollback learns of the link before it is written, and a refusal there skips the
        // save; only a saved link is recorded for the uninstaller.
        const bool saved = Rollback().BeforeWriting(plan.linkPath) && SaveShortcut(plan);
        if (saved) Installed().FilePlaced(plan.linkPath, installed::FileKind::Shortcut);
        LogEvent("shortcut " + plan.linkPath + (saved ? ": created" : ": could not be created"));
    }
    return 1;
}

void CreateProgramGroup() {
    SetupProgram& program = Program();
    const SetupStrings& strings = program.package.strings;
    // Without group items, no SETUP.INI is written and the converter is not run.
    if (!strings.GroupItems || strings.GroupItems[0] == '\0') return;

    char iniPath[PATH_BUFFER_SIZE] = {};
    const UINT length = GetWindowsDirectoryA(iniPath, PATH_BUFFER_SIZE);
    if (length == 0 || length >= PATH_BUFFER_SIZE || !JoinPath(iniPath, "SETUP.INI")) return;
    char groupFolder[PATH_BUFFER_SIZE] = {};
    // groupFolder holds Programs\name only when a name is given and both the lookup and the join
    // succeed. groupIsNew is read before the converter runs, so it can tell whether the converter
    // made the folder.
    const bool groupNamed = strings.ProgramGroupName && strings.ProgramGroupName[0] != '\0' &&
                            GetSpecialFolder(CSIDL_PROGRAMS, groupFolder) &&
                            JoinPath(groupFolder, strings.ProgramGroupName);
    const bool groupIsNew = groupNamed && GetFileAttributesA(groupFolder) == INVALID_FILE_ATTRIBUTES;
    // The rollback records SETUP.INI before CREATE_ALWAYS replaces any existing copy.
    if (!Rollback().BeforeWriting(iniPath)) return;
    HANDLE file = CreateFileA(iniPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;

    // The header is written even when no item line follows it; items whose task is not chosen, or
    // that GroupIniLine rejects, add nothing.
    std::string text = GroupIniHeader(strings.ProgramGroupName ? strings.ProgramGroupName : "");
    const char* entry = strings.GroupItems;
    for (int i = 0; i < program.package.settings.GroupItemCount; ++i, entry = NextString(entry)) {
        if (!TaskEntryWanted(format::TaskEntryKind::Group, static_cast<size_t>(i))) continue;
        if (auto line = GroupIniLine(*program.macros, entry, ShortPath)) text += *line;
    }
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    const std::string group = strings.ProgramGroupName ? strings.ProgramGroupName : "";
    // The converter is the system's own, by its full path; current Windows has none.
    char converter[PATH_BUFFER_SIZE] = {};
    const UINT systemLength = GetSystemDirectoryA(converter, PATH_BUFFER_SIZE);
    const bool named = systemLength != 0 && systemLength < PATH_BUFFER_SIZE && JoinPath(converter, GROUP_CONVERTER);
    const DWORD attributes = named ? GetFileAttributesA(converter) : INVALID_FILE_ATTRIBUTES;
    // When the converter is missing, or that name is a directory, SETUP.INI stays in place and the
    // run only logs.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        LogEvent("program group " + group + ": SETUP.INI written; the group converter " + converter +
                 " is not there, so no group is made from it");
    } else {
        const std::string command = "\"" + std::string(converter) + "\" -o";
        // Run hidden and waited for until it exits; started tells only whether it could be
        // launched.
        const int started = RunProgram(converter, command.c_str(), 1, 0, SW_HIDE);
        LogEvent("program group " + group + ": SETUP.INI written, " + command +
                 (started ? " run" : " could not be started: " + WindowsErrorText(GetLastError())));
    }
    // The folder counts as made by this run only if it was absent before and exists after the
    // converter; the rollback then removes the whole tree.
    if (groupIsNew && GetFileAttributesA(groupFolder) != INVALID_FILE_ATTRIBUTES)
        Rollback().FolderTreeCreated(groupFolder);
    // For the uninstaller: the group's items by the names the converter gives them, and the
    // group when it is new, so that a group shared with other applications loses only these.
    if (groupNamed) {
        if (groupIsNew) Installed().FolderCreated(groupFolder);
        entry = strings.GroupItems;
        // This pass repeats the first pass's task filter but records every named item as name.lnk
        // in the group folder, whether or not GroupIniLine gave it a line.
        for (int i = 0; i < program.package.settings.GroupItemCount; ++i, entry = NextString(entry)) {
            if (!TaskEntryWanted(format::TaskEntryKind::Group, static_cast<size_t>(i))) continue;
            const ShortcutEntry item = ParseShortcutEntry(entry);
            if (item.Given(FIELD_NAME))
                Installed().FilePlaced(std::string(groupFolder) + "\\" + item.Text(FIELD_NAME) + ".lnk",
                                       installed::FileKind::Shortcut);
        }
    }
}
