/*
 * Provides the process-wide SetupProgram and the environment that installation actions run against
 * in these tests. ResetProgram must run before each test. It clears the package, state and
 * request, then wires in real system folders, a fresh PathMacros and a RecordingFace. It also
 * empties the rollback, the message record and the answer script. RecordingFace appends every
 * message to Shown() and takes its answer from the front of Answers(). SetPackageStrings keeps the
 * package's string lists in one static buffer, so the pointers placed in SetupStrings stay valid
 * after the caller returns.
 */
#include "test_program.h"

#include <cstring>
#include <memory>

#include "install/actions/install_face.h"
#include "install/actions/rollback.h"

namespace actions_test {
namespace {

class RealFolders : public SystemFolders {
public:
    // Each override fills a caller buffer of PATH_BUFFER_SIZE bytes and returns false when the
    // Windows call returns 0.
    bool WindowsFolder(char* out) override { return GetWindowsDirectoryA(out, PATH_BUFFER_SIZE) != 0; }
    bool SystemFolder(char* out) override { return GetSystemDirectoryA(out, PATH_BUFFER_SIZE) != 0; }
    bool TempFolder(char* out) override { return GetTempPathA(PATH_BUFFER_SIZE, out) != 0; }
    bool ProgramFilesFolder(char* out) override {
        // Both program-files paths are fixed strings rather than values queried from the system.
        std::strcpy(out, "C:\\Program Files");
        return true;
    }
    bool CommonFilesFolder(char* out) override {
        std::strcpy(out, "C:\\Program Files\\Common Files");
        return true;
    }
};

// Backing store for the SetupStrings pointers; each SetPackageStrings call rebuilds it and sets
// the pointers again.
std::string g_strings;

// Records each message with the path it shows, and answers from the script.
class RecordingFace final : public InstallFace {
public:
    int Message(MessageCode code, const char* path) override {
        // A null path is recorded as an empty string.
        Shown().push_back({MessageIndex(code), path ? path : ""});
        auto& answers = Answers();
        // With the script exhausted, every message gets ANSWER_OK.
        if (answers.empty()) return ANSWER_OK;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Progress and window callbacks do nothing, and a null Owner gives messages no parent window.
    void BeginProgress(size_t) override {}
    void ShowProgress(size_t, const char*) override {}
    void ServeWindows() override {}
    HWND Owner() const override { return nullptr; }
};

}  // namespace

std::vector<ShownMessage>& Shown() {
    // These are function-local statics, built on first use and shared by all tests until
    // ResetProgram clears them.
    static std::vector<ShownMessage> shown;
    return shown;
}

std::deque<int>& Answers() {
    static std::deque<int> answers;
    return answers;
}

void ResetProgram(const std::string& workFolder, const std::string& installFolder) {
    // A static, because program.systemFolders keeps a raw pointer to it after this call returns.
    static RealFolders folders;
    SetupProgram& program = Program();
    program.package = SetupPackage{};
    program.state = RunState{};
    program.request = LauncherRequest{};
    std::strcpy(program.state.WorkFolder, workFolder.c_str());
    std::strcpy(program.state.InstallFolder, installFolder.c_str());
    program.systemFolders = &folders;
    // Kept in a static so the object outlives program.macros. Each reset replaces it, built over
    // the freshly cleared program.state.
    static std::unique_ptr<PathMacros> macros;
    macros = std::make_unique<PathMacros>(folders, program.state);
    program.macros = macros.get();
    program.MessagePath = nullptr;
    static RecordingFace face;
    program.face = &face;
    Rollback().Reset();
    Shown().clear();
    Answers().clear();
    // An empty file list leaves no self-register list, no cabinet names and a CabinetCount of 0.
    SetPackageStrings("");
}

void SetPackageStrings(const std::string& fileList, const std::string& selfRegisterList,
                       const std::vector<std::string>& cabinetNames) {
    g_strings.clear();
    // For example, fileList "a|" with cabinets {"x.cab", "y.cab"} builds "a|\0\0x.cab\0y.cab\0\0".
    // The cabinet list ends with an empty name.
    g_strings.append(fileList).push_back('\0');
    const size_t selfRegisterAt = g_strings.size();
    g_strings.append(selfRegisterList).push_back('\0');
    const size_t cabinetsAt = g_strings.size();
    for (const std::string& name : cabinetNames) g_strings.append(name).push_back('\0');
    g_strings.push_back('\0');
    SetupStrings& strings = Program().package.strings;
    // The pointers are taken only after every append, because appending may reallocate the buffer.
    strings.InstallFileList = g_strings.data();
    strings.SelfRegisterList = g_strings.data() + selfRegisterAt;
    strings.CabinetNames = g_strings.data() + cabinetsAt;
    Program().package.settings.CabinetCount = static_cast<int32_t>(cabinetNames.size());
}

void SetRegistryText(const std::string& text) {
    PackageBlock& block = Program().package.blocks[RegistryText];
    block.length = static_cast<uint32_t>(text.size());
    // make_unique value-initialises the array, so the byte after the text is 0 and lies outside
    // length.
    block.data = std::make_unique<uint8_t[]>(text.size() + 1);
    std::memcpy(block.data.get(), text.data(), text.size());
}

std::string ScratchFolder(const std::string& name) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string base = std::string(temp) + "vt-actions";
    CreateDirectoryA(base.c_str(), nullptr);
    const std::string folder = base + "\\" + name;
    // The folder is removed and then recreated, so each test starts with an empty one.
    RemoveTree(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

bool WriteFile(const std::string& path, const std::string& content) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // The qualified ::WriteFile is the Win32 call that this namespace's WriteFile hides. A short
    // write counts as failure.
    const bool ok = ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                    written == content.size();
    CloseHandle(file);
    return ok;
}

std::string ReadFile(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    // A missing file yields "<missing>" rather than "", so tests can tell it apart from an empty
    // file.
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string content;
    char buffer[65536];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) content.append(buffer, read);
    CloseHandle(file);
    return content;
}

}  // namespace actions_test

// At global scope, outside actions_test. The function-local static gives every caller one shared
// SetupProgram.
SetupProgram& Program() {
    static SetupProgram program;
    return program;
}
