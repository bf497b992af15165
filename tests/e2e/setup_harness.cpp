/*
 * Drives install.exe end to end under Wine. SetupFixture makes a fresh run folder and fills a
 * package description with pages, captions and messages; Write turns added files into cabinets in
 * the work folder, then WritePackage writes the package and a launch ini whose TempDir is that
 * folder. SetupRun starts the program with those two paths and takes the first dialog having Next
 * and Back controls as its wizard. It reads pages and message boxes through the robot helpers and
 * clicks buttons by posting messages. Its waits poll about every 50 ms and give up early once the
 * process has ended.
 */
#include "setup_harness.h"

#include "install/resources/resource_ids.h"

#include <commctrl.h>
#include <shlwapi.h>

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "common/protected_folder.h"

namespace e2e {

namespace {

// The index into TEMPLATE_CAPTIONS is the page slot. CurrentPage uses it when no control
// identifies the page.
constexpr int SLOT_OF_TEMPLATE_CAPTION_COUNT = 7;
const char* const TEMPLATE_CAPTIONS[SLOT_OF_TEMPLATE_CAPTION_COUNT] = {
    "Welcome", "License Agreement", "Setup Instructions", "Choose Setup Folder", "Setup Progress",
    "Application Startup Instructions", "Setup Complete"};

// Creates each ancestor in turn at every backslash, skipping a prefix that ends in ':', such as
// "Z:". "Z:\a\b" creates "Z:\a", then "Z:\a\b". Failures for folders that already exist are
// ignored.
void MakeFolder(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '\\') {
            if (!partial.empty() && partial.back() != ':') CreateDirectoryA(partial.c_str(), nullptr);
        }
        if (i < path.size()) partial += path[i];
    }
}

// Zero-fills the field, then copies at most size - 1 bytes, so a long text is cut short and the
// field always ends in a zero byte.
void SetText(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size - 1);
}

std::string ProgramPath() {
    return WinePath(VT_INSTALL_EXE);
}

}  // namespace

// The folder is named after the current test under e2e-runs/<kind> and emptied first. TMP and TEMP
// point at its temp subfolder, so processes started afterwards inherit that location.
std::string OwnRunFolder(const std::string& kind) {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string folder = WinePath(std::string(VT_BINARY_DIR) + "/e2e-runs/" + kind + "/" + name);
    test_support::RemoveTree(folder);
    const std::string temp = folder + "\\temp";
    SHCreateDirectoryExA(nullptr, temp.c_str(), nullptr);
    SetEnvironmentVariableA("TMP", temp.c_str());
    SetEnvironmentVariableA("TEMP", temp.c_str());
    return folder;
}

std::string WinePath(const std::string& linuxPath) {
    // Maps an absolute Linux path onto Wine's Z: drive: "/tmp/x" becomes "Z:\tmp\x".
    std::string path = "Z:" + linuxPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // Returns false for folders as well as for paths that don't exist.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    // Reads in binary, so CR LF pairs and zero bytes come back unchanged.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Replaces any existing content. Returns false when the file can't be opened or written.
    return bool(out);
}

void DeleteRegistryTree(HKEY root, const std::string& key) {
    SHDeleteKeyA(root, key.c_str());
}

std::string ReadIni(const std::string& iniPath, const char* section, const char* key) {
    char buffer[512] = {};
    // An absent key or file yields the empty default, so callers can't tell absent from empty.
    // Values longer than 511 characters are cut.
    GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, iniPath.c_str());
    return buffer;
}

std::optional<DWORD> RunToEnd(const std::string& commandLine, DWORD limitMs) {
    // CreateProcessA may write into its command line, so it gets a modifiable copy.
    std::string command = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return std::nullopt;
    CloseHandle(process.hThread);
    std::optional<DWORD> code;
    // A process still running at limitMs is ended with code 99 and the result is empty, the same
    // as a failed start.
    if (WaitForSingleObject(process.hProcess, limitMs) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        GetExitCodeProcess(process.hProcess, &exitCode);
        code = exitCode;
    } else {
        TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hProcess);
    return code;
}

std::optional<DWORD> MakeSetup(const std::string& mksetupExe, const std::string& project, const std::string& output,
                               std::string* said) {
    const std::string log = output + ".log";
    // The whole command is wrapped in an outer pair of quotes so cmd keeps the inner quoted paths
    // intact. Output and errors both go to <output>.log, and said receives the log even when the
    // exit code is empty.
    const std::string command =
        "cmd /c \"\"" + mksetupExe + "\" \"" + project + "\" -o \"" + output + "\" > \"" + log + "\" 2>&1\"";
    const auto code = RunToEnd(command);
    if (said) *said = ReadFileText(log).value_or("");
    return code;
}

std::string Screenshot(const std::string& name) {
    const std::string linuxFolder = std::string(VT_BINARY_DIR) + "/screenshots";
    const std::string linuxFile = linuxFolder + "/" + name + ".png";
    const std::string file = WinePath(linuxFile);
    // Unlike CaptureScreen, only a PNG is made and success means the file exists. Returns its Wine
    // path, or empty after about 10 seconds.
    MakeFolder(WinePath(linuxFolder));
    DeleteFileA(file.c_str());
    Sleep(300);  // let the windows finish painting
    // A Unix command started from Wine; the file appears once import is done.
    std::string command = "/bin/sh -c \"import -window root '" + linuxFile + ".tmp.png' && mv '" + linuxFile +
                          ".tmp.png' '" + linuxFile + "'\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return {};
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    for (int i = 0; i < 100; ++i) {
        if (FileExists(file)) return file;
        Sleep(100);
    }
    return {};
}

SetupFixture::SetupFixture(const std::string& testName) {
    root = WinePath(std::string(VT_BINARY_DIR) + "/e2e-runs/" + testName);
    // Removing the tree first means each fixture starts from an empty root, even when an earlier
    // run left files behind.
    common::RemoveFolderTree(root);
    workFolder = root + "\\work";
    iniPath = root + "\\launch.ini";
    packagePath = root + "\\setup data.pkg";
    installFolder = root + "\\app";
    MakeFolder(workFolder);

    cabinetOptions.compression.kind = builder::CompressionKind::Mszip;
    // Index 0 gives data1.cab, index 1 gives data2.cab, and so on.
    cabinetOptions.cabinetName = [](int index) { return "data" + std::to_string(index + 1) + ".cab"; };

    builder::PackageDescription& p = package;
    SetupSettings& s = p.settings;
    // Every page starts enabled with built-in text; tests narrow this down with EnableOnly.
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot) {
        s.PageEnabled[slot] = 1;
        s.PageStandardText[slot] = 1;
        s.PageTextIsRtf[slot] = 1;
        s.PageWindowColorBackground[slot] = 0;
        p.PageHeading[slot] = "Heading of page " + std::to_string(slot);
        p.PageBody[slot] = "Body of page " + std::to_string(slot) + " for %s.";
    }
    // The licence and the two instruction pages have no built-in text: give them records.
    for (int slot : {1, 2, 5}) s.PageStandardText[slot] = 0;
    s.BackgroundStyle = 0;
    s.BackgroundColor = 0x804000;
    SetText(s.BackgroundCaption, sizeof s.BackgroundCaption, "Harness App Setup");
    // The default install folder is the fixture's app folder, so tests look for installed files
    // under installFolder.
    SetText(s.DefaultInstallFolder, sizeof s.DefaultInstallFolder, installFolder);
    s.LaunchShowCommand = SW_SHOWNORMAL;
    p.ApplicationName = APP_NAME;
    p.WelcomeLines = {"Welcome line 2", "Welcome line 3", "Welcome line 4", "Welcome line 5", "Welcome line 6"};
    p.OkCaption = "OK";
    p.CancelCaption = "Cancel";
    p.IgnoreCaption = "Ignore";
    p.YesCaption = "Yes";
    p.NoCaption = "No";
    p.BrowseCaption = "Browse";
    p.YesToAllCaption = YES_TO_ALL;
    p.BrowseTitle = "Choose a folder";
    p.BrowseDirectoriesLabel = "Folders:";
    p.BrowseDrivesLabel = "Drives:";
    p.RestartNowCaption = "Restart now";
    p.RestartLaterCaption = "Restart later";
    for (int code = 0; code < MESSAGE_CODE_COUNT; ++code) {
        // Captions follow "Message <code>", so tests can tell which message appeared by its
        // caption, e.g. "Message 16".
        p.Messages[code].caption = "Message " + std::to_string(code);
        p.Messages[code].text = "Text of message " + std::to_string(code);
    }
    p.Messages[0].text = "Abandon the setup of %s?";
    p.Messages[15].text = "Some files are in use. Restart Windows now?";
    p.Messages[16].text = "The setup files could not be extracted.";
}

// Queues the file for the cabinets and appends "<name>;<destination>|" to the install list. An
// empty destination becomes <InstallFolder>\<name>.
void SetupFixture::AddFile(const std::string& name, const std::string& content, const std::string& destination) {
    builder::CabInputFile file;
    file.name = name;
    file.bytes.assign(content.begin(), content.end());
    files.push_back(std::move(file));
    package.InstallFileList += name + ";" + (destination.empty() ? "<InstallFolder>\\" + name : destination) + "|";
}

void SetupFixture::EnableOnly(std::initializer_list<int> slots) {
    // Every slot is cleared first, so only the listed slots stay enabled; a slot listed twice
    // stays enabled.
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot) package.settings.PageEnabled[slot] = 0;
    for (int slot : slots) package.settings.PageEnabled[slot] = 1;
}

bool SetupFixture::Write(std::string& error) {
    std::vector<std::string> names;
    // Cabinets are built only when files were added and FilesNotInCabinets is zero, and their
    // names then replace CabinetNames. Otherwise CabinetNames keeps whatever the test set.
    if (!files.empty() && package.settings.FilesNotInCabinets == 0) {
        if (!builder::WriteCabinetsToFolder(files, cabinetOptions, workFolder, &names, error)) return false;
        package.CabinetNames = names;
    }
    return WritePackage(error);
}

bool SetupFixture::WritePackage(std::string& error) {
    // The page-text block is rebuilt from the current settings on every call. Every slot gets an
    // RTF text, with the licence wording in slot 1.
    std::array<std::string, PAGE_SLOT_COUNT> texts;
    for (int slot = 0; slot < PAGE_SLOT_COUNT; ++slot)
        texts[slot] = "{\\rtf1\\ansi Custom text of page " + std::to_string(slot) + ".\\par}";
    texts[1] = "{\\rtf1\\ansi License agreement of Harness App.\\par}";
    package.blocks[PageTexts] = builder::MakePageTextsBlock(package.settings, texts);
    std::vector<uint8_t> bytes;
    if (!builder::WriteSetupPackage(package, bytes, error)) return false;
    if (!WriteFileText(packagePath, std::string(bytes.begin(), bytes.end()))) {
        error = "can't write the package";
        return false;
    }
    // The ini is rewritten on every call with TempDir set to workFolder. A test that needs another
    // TempDir must write the ini after this.
    return WriteFileText(iniPath, "[ADRTP]\r\nTempDir=" + workFolder + "\r\n");
}

bool PageView::Shows(int id) const {
    // Only visible controls count.
    for (const robot::Control& c : controls)
        if (c.id == id && c.visible) return true;
    return false;
}

bool PageView::ButtonVisible(int id) const {
    // Only the sheet's buttons are searched; a button not captured counts as hidden.
    for (const robot::Control& c : sheetButtons)
        if (c.id == id) return c.visible;
    return false;
}

bool PageView::ButtonEnabled(int id) const {
    // A button counts as enabled only if it is also visible.
    for (const robot::Control& c : sheetButtons)
        if (c.id == id) return c.visible && c.enabled;
    return false;
}

SetupRun::~SetupRun() {
    if (process_) {
        // A process still running is killed with code 99 and given up to 5 seconds to end. One
        // that has already ended is only closed.
        if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_, 99);
            WaitForSingleObject(process_, 5000);
        }
        CloseHandle(process_);
    }
}

bool SetupRun::Start(const SetupFixture& fixture, const std::string& commandLine, const std::string& programPath) {
    // The program path is quoted. A non-empty commandLine replaces both default arguments, so it
    // must name the ini and package itself. The child's working folder is the fixture root.
    std::string command = "\"" + (programPath.empty() ? ProgramPath() : programPath) + "\" " +
                          (commandLine.empty() ? fixture.iniPath + " " + fixture.packagePath : commandLine);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, fixture.root.c_str(), &startup,
                        &process))
        return false;
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    processId_ = process.dwProcessId;
    return true;
}

bool SetupRun::StartCommand(const std::string& commandLine, const std::string& folder) {
    std::string command = commandLine;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &process))
        return false;
    CloseHandle(process.hThread);
    process_ = process.hProcess;
    processId_ = process.dwProcessId;
    // Window searches now accept windows of any process, since the command may start the setup as
    // a different process.
    anyProcess_ = true;
    return true;
}

bool SetupRun::Adopt(DWORD processId) {
    // Asks for rights to wait on, query and terminate the process. anyProcess_ is not set, so
    // searches keep to this process id.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, processId);
    if (!process) return false;
    process_ = process;
    processId_ = processId;
    return true;
}

std::optional<robot::Window> SetupRun::WaitForWizard(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    do {
        robot::WindowQuery query;
        query.className = "#32770";
        query.processId = anyProcess_ ? 0 : processId_;
        for (const robot::Window& w : robot::FindWindows(query)) {
            // The handle is kept, and CurrentPage, Press and WaitForMessage all rely on it, so
            // this must run before them.
            if (GetDlgItem(w.hwnd, NEXT) && GetDlgItem(w.hwnd, BACK)) {
                wizard_ = w.hwnd;
                return w;
            }
        }
        // Each pass waits up to 50 ms on the process; once it has ended, the wizard can no longer
        // appear.
        if (WaitForSingleObject(process_, 50) == WAIT_OBJECT_0) return std::nullopt;
    } while (GetTickCount() - start < timeoutMs);
    return std::nullopt;
}

std::optional<PageView> SetupRun::CurrentPage() {
    if (!wizard_ || !IsWindow(wizard_)) return std::nullopt;
    // The sheet's title can be read while the sheet is still changing pages; the page
    // handle is asked of the sheet's own thread. A title that is the same before and after
    // that question belongs to the page it gave.
    PageView view;
    // Tries up to eleven times; after the last retry the final reading is kept even if the title
    // still changed.
    for (int attempt = 0;; ++attempt) {
        const std::string before = robot::WindowText(wizard_);
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutA(wizard_, PSM_GETCURRENTPAGEHWND, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) || !result)
            return std::nullopt;
        view.page = reinterpret_cast<HWND>(result);
        view.caption = robot::WindowText(wizard_);
        if (view.caption == before || attempt == 10) break;
    }
    view.controls = robot::ListControls(view.page);
    // These buttons are looked up on the wizard itself, not on the page.
    for (int id : {BACK, NEXT, FINISH, IDCANCEL}) {
        HWND button = GetDlgItem(wizard_, id);
        if (!button) continue;
        robot::Control c;
        c.hwnd = button;
        c.id = id;
        c.text = robot::WindowText(button);
        c.visible = IsWindowVisible(button) != FALSE;
        c.enabled = IsWindowEnabled(button) != FALSE;
        view.sheetButtons.push_back(c);
    }
    // Certain control ids and a progress bar identify the slot, and later matches overwrite
    // earlier ones. The third test applies only when nothing has matched yet.
    for (const robot::Control& c : view.controls) {
        if (c.id == 1002) view.text = robot::WindowText(c.hwnd);
        if (c.id == 1022) view.slot = 3;
        if (c.className == "msctls_progress32") view.slot = 4;
        if (c.id == 1004 && view.slot < 0) view.slot = 6;
        if (c.id == IDC_TASK_FIRST) view.slot = TASKS_PAGE;
    }
    if (view.slot < 0) {
        // The page's own caption is read through the page's thread, so it belongs to the page
        // just found; the sheet's title may already name the next page while it changes.
        const std::string pageCaption = robot::WindowText(view.page);
        const std::string& caption = pageCaption.empty() ? view.caption : pageCaption;
        // If the caption matches no template, the slot stays negative.
        for (int slot = 0; slot < SLOT_OF_TEMPLATE_CAPTION_COUNT; ++slot)
            if (caption == TEMPLATE_CAPTIONS[slot]) view.slot = slot;
    }
    return view;
}

std::optional<PageView> SetupRun::WaitForSlot(int slot, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    do {
        // The page is checked before the process, so a page found just as the process ends still
        // counts.
        if (auto page = CurrentPage(); page && page->slot == slot) return page;
        if (WaitForSingleObject(process_, 50) == WAIT_OBJECT_0) return std::nullopt;
    } while (GetTickCount() - start < timeoutMs);
    return std::nullopt;
}

bool SetupRun::Press(int buttonId) {
    HWND button = GetDlgItem(wizard_, buttonId);
    // Only a visible, enabled button is clicked. The click is posted, so Press returns before the
    // wizard reacts.
    if (!button || !IsWindowVisible(button) || !IsWindowEnabled(button)) return false;
    return PostMessageA(button, BM_CLICK, 0, 0) != FALSE;
}

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    // Checks every 50 ms, then once more after the time runs out, so a condition that turned true
    // at the last moment still counts.
    for (const DWORD start = GetTickCount(); GetTickCount() - start < timeoutMs; Sleep(50))
        if (condition()) return true;
    return condition();
}

bool SetupRun::Click(const PageView& page, int controlId) {
    HWND control = GetDlgItem(page.page, controlId);
    if (!control || !IsWindowVisible(control) || !IsWindowEnabled(control)) return false;
    return PostMessageA(control, BM_CLICK, 0, 0) != FALSE;
}

bool SetupRun::AcceptLicense(const PageView& page) {
    // Clicks accept only on slot 1 while Next is disabled. If Next is already enabled it returns
    // false, and NextFrom presses Next straight away.
    return page.slot == 1 && !page.ButtonEnabled(NEXT) && page.Shows(IDC_LICENSE_ACCEPT) &&
           Click(page, IDC_LICENSE_ACCEPT);
}

bool SetupRun::NextFrom(int slot) {
    auto page = WaitForSlot(slot);
    if (!page) return false;
    // After accepting, it waits for Next to become enabled and gives up without pressing if it
    // never does.
    if (AcceptLicense(*page) && !WaitUntil([&] {
            auto now = CurrentPage();
            return now && now->ButtonEnabled(NEXT);
        }))
        return false;
    return Press(NEXT);
}

std::optional<MessageView> SetupRun::WaitForMessage(DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    do {
        robot::WindowQuery query;
        query.className = "#32770";
        query.processId = anyProcess_ ? 0 : processId_;
        for (const robot::Window& w : robot::FindWindows(query)) {
            // Skips the known wizard and any other wizard-like dialog; the first remaining dialog
            // is returned.
            if (w.hwnd == wizard_ || (GetDlgItem(w.hwnd, NEXT) && GetDlgItem(w.hwnd, BACK))) continue;
            MessageView view;
            view.window = w;
            // Dialogs holding both controls are read field by field. Others are treated as plain
            // message boxes, and their static text becomes the message.
            view.isDialog = GetDlgItem(w.hwnd, 1254) != nullptr && GetDlgItem(w.hwnd, 1014) != nullptr;
            std::vector<std::pair<int, std::string>> buttons;
            for (const robot::Control& c : robot::ListControls(w.hwnd)) {
                if (!c.visible) continue;
                if (view.isDialog) {
                    if (c.id == 1254) view.text = c.text;
                    if (c.id == 1021) view.path = c.text;
                }
                if (c.className == "Button") {
                    RECT r;
                    GetWindowRect(c.hwnd, &r);
                    std::string caption;
                    // The '&' mnemonic markers are dropped so captions compare as plain text, such
                    // as "OK".
                    for (char ch : c.text)
                        if (ch != '&') caption += ch;
                    buttons.emplace_back(r.left, caption);
                }
            }
            if (!view.isDialog) view.text = robot::StaticText(w.hwnd);
            // Sorting the pairs by their left screen edge lists view.buttons from left to right.
            std::sort(buttons.begin(), buttons.end());
            for (auto& b : buttons) view.buttons.push_back(b.second);
            return view;
        }
        if (WaitForSingleObject(process_, 50) == WAIT_OBJECT_0) return std::nullopt;
    } while (GetTickCount() - start < timeoutMs);
    return std::nullopt;
}

bool SetupRun::Answer(const MessageView& message, const std::string& buttonCaption) {
    if (!robot::ClickButton(message.window.hwnd, buttonCaption)) return false;
    // Returns true only when the window closes within 5 seconds of the click.
    return robot::WaitUntilGone(message.window.hwnd, 5000);
}

std::optional<DWORD> SetupRun::WaitForExit(DWORD timeoutMs) {
    // Empty when nothing was started or the process is still running at the timeout; the process
    // is not killed here.
    if (!process_ || WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

std::optional<std::string> UninstallValue(const std::string& id, const char* name) {
    return ReadRegistryString(HKEY_LOCAL_MACHINE, std::string(UNINSTALL_PARENT) + id, name);
}

// Counts uninstall entries under HKLM with exactly this DisplayName, or 0 when the parent key
// can't be opened. Enumeration stops at the first error, including a key name too long for the
// 256-byte buffer.
int EntriesNamed(const std::string& displayName) {
    HKEY parent;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, UNINSTALL_PARENT, 0, KEY_READ, &parent) != ERROR_SUCCESS) return 0;
    int count = 0;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(parent, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (UninstallValue(name, "DisplayName") == displayName) ++count;
    }
    RegCloseKey(parent);
    return count;
}

}  // namespace e2e
