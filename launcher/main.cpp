// setup.exe: checks the payload carried after its own program bytes, extracts it into a fresh
// folder of its own under the temporary folder (launcher/work_folder.h), runs install.exe on
// it, has install undo what a run that ended without a result left half done, reports
// install's outcome as its exit code and removes the folder (a pending restart keeps what it
// needs elsewhere).
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/run_lock.h"
#include "common/system_library.h"
#include "format/launcher_ini.h"
#include "format/rollback_journal.h"
#include "format/run_entry.h"
#include "format/utf8.h"
#include "launcher/launcher_options.h"
#include "launcher/payload_extract.h"
#include "launcher/payload_reader.h"
#include "launcher/progress_window.h"
#include "launcher/work_folder.h"

namespace launcher {
namespace {

namespace ini_keys = format::launcher_ini;
using common::RunLock;
using common::RunLockResult;

constexpr const char* INI_NAME = "setup.ini";
constexpr const char* UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr uint64_t SPACE_MARGIN = 1u << 20;  // the ini and the file system's own bookkeeping
constexpr uint32_t BYTES_PER_MB = 1u << 20;
constexpr int LOG_NAME_ATTEMPTS = 1000;
// The launcher that runs as the user (no administrator rights) makes a per-user setup.
#ifdef VT_SETUP_AS_INVOKER
constexpr bool PER_USER_SETUP = true;
#else
constexpr bool PER_USER_SETUP = false;
#endif

// Message boxes, unless nothing may be shown.
class Messages {
public:
    explicit Messages(bool quiet) : quiet_(quiet) {}
    void SetTitle(const std::string& applicationName) { title_ = applicationName + " Setup"; }
    void Error(const std::string& text) const { Show(text, MB_ICONERROR); }
    void Show(const std::string& text, UINT icon) const {
        if (quiet_) return;
        // The application's name is UTF-8: a text that is UTF-8 goes through the Unicode box,
        // right whatever the system's ANSI code page; one that holds code-page bytes (a path
        // on a system without UTF-8) goes as it is.
        if (!format::IsUtf8(text) || !format::IsUtf8(title_)) {
            MessageBoxA(nullptr, text.c_str(), title_.c_str(), MB_OK | icon | MB_SETFOREGROUND);
            return;
        }
        const std::u16string message = format::Utf8ToUtf16(text), title = format::Utf8ToUtf16(title_);
        MessageBoxW(nullptr, std::wstring(message.begin(), message.end()).c_str(),
                    std::wstring(title.begin(), title.end()).c_str(), MB_OK | icon | MB_SETFOREGROUND);
    }

private:
    bool quiet_;
    std::string title_ = "Setup";
};

// What the user is told of a damaged setup file, with what was found.
std::string DamagedText(const std::string& found) {
    return "The setup file is damaged: " + found + ".\n\nPlease obtain the setup file again.";
}

// The launcher's own file, read by offset.
class SelfFile : public ByteSource {
public:
    bool Open(std::string& problem) {
        char path[MAX_PATH + 1] = {};
        const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
        if (length == 0 || length >= sizeof path) {
            problem = "the setup program can't find its own file";
            return false;
        }
        file_.Reset(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file_.valid()) {
            problem = std::string(path) + " can't be opened: " + SystemReason(GetLastError());
            return false;
        }
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file_.get(), &size)) {
            problem = std::string(path) + ": " + SystemReason(GetLastError());
            return false;
        }
        size_ = static_cast<uint64_t>(size.QuadPart);
        return true;
    }
    uint64_t Size() const override { return size_; }
    bool Read(uint64_t offset, void* out, size_t size) override {
        if (offset > size_ || size_ - offset < size) return false;
        LARGE_INTEGER position;
        position.QuadPart = static_cast<LONGLONG>(offset);
        if (!SetFilePointerEx(file_.get(), position, nullptr, FILE_BEGIN)) return false;
        auto* bytes = static_cast<uint8_t*>(out);
        while (size) {
            DWORD got = 0;
            const DWORD want = size < PAYLOAD_CHUNK ? static_cast<DWORD>(size) : static_cast<DWORD>(PAYLOAD_CHUNK);
            if (!ReadFile(file_.get(), bytes, want, &got, nullptr) || got == 0) return false;
            bytes += got;
            size -= got;
        }
        return true;
    }

private:
    Handle file_;
    uint64_t size_ = 0;
};

// The window's progress over verifying and extracting, as one bar.
class BarProgress : public VerifyProgress {
public:
    BarProgress(ProgressWindow& window, uint64_t base, uint64_t total) : window_(window), base_(base), total_(total) {}
    bool Continue(uint64_t done) override { return window_.Update(base_ + done, total_); }

private:
    ProgressWindow& window_;
    uint64_t base_, total_;
};

// The file an entry is extracted to, and the window's progress while it is written.
class FileTarget : public ExtractTarget {
public:
    FileTarget(HANDLE file, ProgressWindow& window, uint64_t base, uint64_t total)
        : file_(file), window_(window), base_(base), total_(total) {}
    bool Write(const uint8_t* data, size_t size) override {
        DWORD written = 0;
        if (WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) && written == size) return true;
        error_ = GetLastError();
        return false;
    }
    bool Continue(uint64_t storedDone) override { return window_.Update(base_ + storedDone, total_); }
    DWORD error() const { return error_; }

private:
    HANDLE file_;
    ProgressWindow& window_;
    uint64_t base_, total_;
    DWORD error_ = ERROR_SUCCESS;
};

// Writes one entry to its file (decoded when it is compressed), checking its SHA-256 again on
// the way. On failure the caller removes the folder, and with it whatever was written.
bool ExtractFile(SelfFile& source, const PayloadFile& file, const std::string& target, ProgressWindow& window,
                 uint64_t base, uint64_t total, std::string& problem) {
    Handle out(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!out.valid()) {
        problem = target + " can't be created: " + SystemReason(GetLastError()) + ".";
        return false;
    }
    FileTarget writer(out.get(), window, base, total);
    std::string damage;
    switch (ExtractEntry(source, file, writer, damage)) {
    case ExtractResult::Done: break;
    case ExtractResult::ReadFailed:
        problem = "The setup file can't be read: " + SystemReason(GetLastError()) + ".";
        return false;
    case ExtractResult::WriteFailed:
        problem = target + " can't be written: " + SystemReason(writer.error()) + ".";
        return false;
    case ExtractResult::Cancelled: return false;
    case ExtractResult::Damaged:
        problem = DamagedText(damage);
        return false;
    case ExtractResult::Changed:
        problem = "The setup file changed while it was read (" + file.name + ").";
        return false;
    }
    if (!out.Close()) {
        problem = target + " can't be written: " + SystemReason(GetLastError()) + ".";
        return false;
    }
    return true;
}

// Where a setup keeps its Add/Remove Programs entries: the machine's for a setup for all users,
// the user's own for a per-user setup.
HKEY EntryRoot(bool perUser) {
    return perUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// An earlier installation of the same application under root, in either registry view: true
// when its Add/Remove Programs entry exists; location gets its InstallLocation (empty when it
// has none).
bool FindEarlierInstall(HKEY root, const std::string& applicationId, std::string& location) {
    location.clear();
    const std::string key = UNINSTALL_KEY + applicationId;
    bool found = false;
    for (REGSAM view : {static_cast<REGSAM>(KEY_WOW64_64KEY), static_cast<REGSAM>(KEY_WOW64_32KEY)}) {
        HKEY opened = nullptr;
        if (RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS) continue;
        found = true;
        char value[MAX_PATH + 1] = {};
        DWORD size = sizeof value - 1;
        DWORD type = 0;
        const LONG result =
            RegQueryValueExA(opened, "InstallLocation", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(opened);
        if (result == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ) && value[0]) {
            location = value;
            return true;
        }
    }
    return found;
}

// A setup for all users over a per-user installation of the same application, or the other
// way round, would make a second installation with a second Add/Remove Programs entry: it is
// refused, with what to do instead. Empty when the other scope has no installation.
std::string OtherScopeProblem(const std::string& applicationId, const std::string& applicationName) {
    std::string location;
    if (applicationId.empty() || !FindEarlierInstall(EntryRoot(!PER_USER_SETUP), applicationId, location)) return {};
    const std::string where = location.empty() ? std::string() : " (in " + location + ")";
    if (PER_USER_SETUP)
        return applicationName + " is installed for all users of this computer" + where +
               ". This setup installs for the current user only and would make a second installation beside it. "
               "Use the setup that installs for all users to update it, or remove it first.";
    return applicationName + " is installed for the current user only" + where +
           ". This setup installs for all users and would make a second installation beside it. Use the per-user "
           "setup to update it, or remove it first.";
}

// The automatic log: a file made new in the temporary folder, its name numbered when one of
// that name (or a link) is there already. Empty, with the reason, when none can be made.
std::string CreateAutomaticLog(const std::string& applicationName, std::string& problem) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const std::string name = TemporaryFolder() + AutomaticLogName(applicationName, now.wYear, now.wMonth, now.wDay,
                                                             now.wHour, now.wMinute, now.wSecond);
    for (int number = 1; number <= LOG_NAME_ATTEMPTS; ++number) {
        const std::string path = NumberedName(name, number);
        Handle file(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (file.valid()) return path;
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            problem = "The log file " + path + " can't be created: " + SystemReason(error) + ".";
            return {};
        }
    }
    problem = "No new log file can be created as " + name + ".";
    return {};
}

// A log file named on the command line: relative to the folder setup was started from.
std::string FullPath(const std::string& path) {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof buffer, buffer, nullptr);
    return length && length < sizeof buffer ? std::string(buffer, length) : path;
}

bool WriteIni(const std::string& ini, const std::string& folder, const LauncherOptions& options,
              const std::string& installFolder, const std::string& earlierFolder, const std::string& logFile,
              int runLock) {
    const auto write = [&ini](const char* key, const std::string& value) {
        return WritePrivateProfileStringA(ini_keys::SECTION, key, value.c_str(), ini.c_str()) != FALSE;
    };
    const std::string yes = std::to_string(ini_keys::YES);
    bool ok = write(ini_keys::TEMP_DIR, folder);
    if (options.silent != SilentLevel::Wizard)
        ok = ok && write(ini_keys::SILENT, std::to_string(static_cast<int>(options.silent)));
    if (!installFolder.empty()) ok = ok && write(ini_keys::INSTALL_FOLDER, installFolder);
    if (!logFile.empty()) ok = ok && write(ini_keys::LOG_FILE, logFile);
    if (options.noRestart) ok = ok && write(ini_keys::NO_RESTART, yes);
    if (options.noIcons) ok = ok && write(ini_keys::NO_ICONS, yes);
    if (!options.language.empty()) ok = ok && write(ini_keys::LANGUAGE, options.language);
    if (PER_USER_SETUP) ok = ok && write(ini_keys::PER_USER, yes);
    if (!earlierFolder.empty()) ok = ok && write(ini_keys::EARLIER_FOLDER, earlierFolder);
    if (runLock != 0) ok = ok && write(ini_keys::RUN_LOCK, std::to_string(runLock));
    if (options.tasks) ok = ok && write(ini_keys::TASKS, *options.tasks);
    if (options.mergeTasks) ok = ok && write(ini_keys::MERGE_TASKS, *options.mergeTasks);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str());  // flush
    return ok;
}

// Waits for the process to end while taking this thread's messages: a thread that has had a
// window keeps a queue that the system and other programs send to (a broadcast from install
// would wait on it), and the window system finishes closing our window only while we listen.
void WaitWhileAnswering(HANDLE process) {
    while (MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

// Starts install.exe on the ini and the package from the work folder and waits for its end.
// False with problem when it can't be started.
bool RunInstaller(const WorkFolder& folder, const Payload& payload, const std::string& ini, std::string& problem) {
    const std::string installer = folder.Child(payload.installerName);
    // The ini path ends at the first space of install's command line: without a short name for
    // a folder with spaces, the path relative to install's current folder (this folder) serves.
    const std::string iniArgument = ini.find(' ') == std::string::npos ? ini : std::string(".\\") + INI_NAME;
    std::string command = "\"" + installer + "\" " + iniArgument + " " + folder.Child(payload.packageName);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(installer.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.path().c_str(),
                        &startup, &process)) {
        problem = installer + " can't be started: " + SystemReason(GetLastError()) + ".";
        return false;
    }
    CloseHandle(process.hThread);
    WaitWhileAnswering(process.hProcess);
    CloseHandle(process.hProcess);
    return true;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

Outcome Run(HINSTANCE instance) {
    LauncherOptions options;
    std::string error;
    const bool parsed = ParseLauncherOptions(ArgumentsOf(GetCommandLineA()), options, error);
    const bool quiet = options.silent == SilentLevel::Nothing ||
                       (options.suppressMessageBoxes && options.silent != SilentLevel::Wizard);
    Messages messages(quiet);
    if (!parsed) {
        messages.Error(error);
        return Outcome::CouldNotStart;
    }
    if (options.help) {
        messages.Show(HelpText(), MB_ICONINFORMATION);
        return Outcome::Installed;  // asked and answered
    }

    // 1. The payload, checked whole before anything is written.
    SelfFile self;
    Payload payload;
    std::string problem;
    if (!self.Open(problem) || !OpenPayload(self, payload, problem)) {
        messages.Error(DamagedText(problem));
        return Outcome::CouldNotStart;
    }
    messages.SetTitle(payload.applicationName);
    // An installation of the other scope is refused before anything is written.
    if (const std::string scope = OtherScopeProblem(payload.applicationId, payload.applicationName); !scope.empty()) {
        messages.Error(scope);
        return Outcome::CouldNotStart;
    }
    // One run of the product at a time: this one holds the product's mutex to its end, and
    // install (which has the texts to say so) hears whether another run holds it.
    RunLock runLock;
    int runLockState = 0;
    if (!payload.applicationId.empty()) {
        switch (runLock.Acquire(format::RunLockName(payload.applicationId, !PER_USER_SETUP))) {
        case RunLockResult::Held: runLockState = ini_keys::RUN_LOCK_HELD; break;
        case RunLockResult::Taken: runLockState = ini_keys::RUN_LOCK_TAKEN; break;
        case RunLockResult::Failed: break;  // install tries for itself
        }
    }
    // One bar: the payload checked, extracted, and each extracted file checked again.
    const uint64_t total = payload.TotalSize();
    const uint64_t barTotal = 2 * total + payload.ExtractedSize();
    ProgressWindow window(instance, payload.applicationName, options.silent != SilentLevel::Nothing, !options.noCancel);
    window.SetStatus("Checking the setup files...");
    BarProgress checking(window, 0, barTotal);
    bool cancelled = false;
    if (!VerifyPayload(self, payload, checking, cancelled, problem)) {
        if (cancelled) return Outcome::CancelledBeforeInstall;
        window.Close();
        messages.Error(DamagedText(problem));
        return Outcome::CouldNotStart;
    }

    // 2. Room for it, as extracted.
    const std::string temp = TemporaryFolder();
    if (temp.empty()) {
        window.Close();
        messages.Error("Windows names no temporary folder that exists (see the TMP and TEMP variables), so the "
                       "setup files have nowhere to go.");
        return Outcome::CouldNotStart;
    }
    const uint64_t needed = payload.ExtractedSize() + SPACE_MARGIN;
    ULARGE_INTEGER available;
    if (GetDiskFreeSpaceExA(temp.c_str(), &available, nullptr, nullptr) && available.QuadPart < needed) {
        window.Close();
        messages.Error("There is not enough free space for the setup files in the temporary folder " + temp +
                       ": " + std::to_string(needed / BYTES_PER_MB + 1) + " MB are needed, " +
                       std::to_string(available.QuadPart / BYTES_PER_MB) + " MB are free.");
        return Outcome::CouldNotStart;
    }

    // 3. A new folder of our own, and the files in it, each held from its check on.
    WorkFolder folder;
    if (!folder.Create(temp, AudienceOfThisRun(), problem)) {
        window.Close();
        messages.Error(problem);
        return Outcome::CouldNotStart;
    }
    window.SetStatus("Extracting the setup files...");
    uint64_t done = total;
    std::vector<std::string> names;
    for (const PayloadFile& file : payload.files) {
        BarProgress holding(window, done + file.size, barTotal);
        if (!ExtractFile(self, file, folder.Child(file.name), window, done, barTotal, problem) ||
            !folder.Hold(file.name, file.extractedSize, file.extractedHash, holding, problem)) {
            if (window.cancelled()) return Outcome::CancelledBeforeInstall;
            window.Close();
            messages.Error(problem);
            return Outcome::CouldNotStart;
        }
        done += file.size + file.extractedSize;
        names.push_back(file.name);
    }

    // 4. The ini: where the files are, and what the command line asked for.
    std::string earlierFolder;
    if (!payload.applicationId.empty())
        FindEarlierInstall(EntryRoot(PER_USER_SETUP), payload.applicationId, earlierFolder);
    const std::string installFolder = options.folderGiven ? options.folder : earlierFolder;
    std::string logFile;
    if (options.log == LogRequest::ToFile) logFile = FullPath(options.logFile);
    if (options.log == LogRequest::Automatic) {
        logFile = CreateAutomaticLog(payload.applicationName, problem);
        if (logFile.empty()) {
            window.Close();
            messages.Error(problem);
            return Outcome::CouldNotStart;
        }
    }
    const std::string ini = folder.Child(INI_NAME);
    if (!WriteIni(ini, folder.path(), options, installFolder, earlierFolder, logFile, runLockState)) {
        window.Close();
        messages.Error(ini + " can't be written: " + SystemReason(GetLastError()) + ".");
        return Outcome::CouldNotStart;
    }
    names.push_back(INI_NAME);
    if (!folder.HoldsOnly(names, problem)) {
        window.Close();
        messages.Error(problem);
        return Outcome::CouldNotStart;
    }

    // 5. install.exe "INI PACKAGE", waited for. The progress window goes once install runs:
    // closing it may wait for the display (seconds under X servers without a window manager),
    // and install meanwhile gets on with its work.
    window.Close();
    if (!RunInstaller(folder, payload, ini, problem)) {
        messages.Error(problem);
        return Outcome::CouldNotStart;
    }

    // 6. What install reports.
    const int result = static_cast<int>(GetPrivateProfileIntA(ini_keys::SECTION, ini_keys::RESULT, -1, ini.c_str()));
    const int exitCode =
        static_cast<int>(GetPrivateProfileIntA(ini_keys::SECTION, ini_keys::EXIT_CODE, 0, ini.c_str()));
    const Outcome outcome = ExitCodeFromInstall(result, exitCode);

    // 7. A journal left behind lists changes that are not committed: install ended without a
    // result (it crashed or was killed), or its rollback could not put every file back. A
    // second run of install undoes them; the backups it can't put back stay, with the journal.
    const std::string backups = folder.Child(format::journal::BACKUP_FOLDER_NAME);
    const std::string journal = backups + "\\" + format::journal::JOURNAL_FILE_NAME;
    if (FileExists(journal)) {
        WritePrivateProfileStringA(ini_keys::SECTION, ini_keys::RECOVER, std::to_string(ini_keys::YES).c_str(),
                                   ini.c_str());
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str());  // flush
        if (!RunInstaller(folder, payload, ini, problem)) messages.Error(problem);
    }
    if (FileExists(journal)) folder.KeepOnly(format::journal::BACKUP_FOLDER_NAME);

    // 8. The folder then goes whole (with the folder object), but for backups that stay: what
    // a pending restart needs, install has put in a protected folder of its own.
    return outcome;
}

}  // namespace
}  // namespace launcher

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    common::RestrictDllSearch();
    return static_cast<int>(launcher::Run(instance));
}
