// setup.exe as a user meets it, under Wine: a real setup built with WriteSetupFile from the
// sample application (install.exe, a package, MSZIP cabinets) and the launcher, double-clicked
// (the robot drives the wizard) or run with switches; damaged files; Cancel while extracting;
// a pending restart; a signed setup; the screen at 144 DPI.
//
// Every run gets its own temporary folder (TMP and TEMP), so what the launcher leaves there is
// seen exactly.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "builder/payload_writer.h"
#include "format/package_records.h"
#include "format/setup_payload.h"
#include "launcher/launcher_options.h"
#include "launcher/payload_reader.h"
#include "launcher_run.h"
#include "payload_reseal.h"
#include "setup_harness.h"
#include "tests/support/access_check.h"

namespace e2e {
namespace {

constexpr const char* APP_ID = "Vantoril.LauncherTest";
constexpr const char* UNINSTALL_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr const char* RUN_ONCE_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr int STATUS_TEXT_ID = 102;  // the launcher's progress window
constexpr int PROGRESS_BAR_ID = 103;

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

std::string LinuxRunFolder() { return std::string(VT_BINARY_DIR) + "/e2e-runs/" + TestName(); }

// What the sample application's install leaves in folder.
void ExpectSampleInstalled(const std::string& folder) {
    EXPECT_EQ(ReadBinary(folder + "\\notes.exe"), ReadBinary(WinePath(VT_NOTES_EXE)));
    EXPECT_EQ(ReadBinary(folder + "\\readme.txt"),
              ReadBinary(WinePath(std::string(VT_SOURCE_DIR) + "/examples/notes-app/readme.txt")));
    EXPECT_TRUE(FileExists(folder + "\\docs\\guide.txt"));
}

// A Unix shell script run from Wine (openssl, osslsigncode); its exit status, or nothing when it
// did not finish in time.
std::optional<int> RunShellScript(const std::string& windowsFolder, const std::string& linuxFolder,
                                  const std::string& script) {
    const std::string status = windowsFolder + "\\status.txt";
    DeleteFileA(status.c_str());
    if (!WriteFileText(windowsFolder + "\\script.sh",
                       "cd '" + linuxFolder + "' || exit 1\n(\n" + script + "\n) > script.log 2>&1\n" +
                           "echo $? > status.tmp && mv status.tmp status.txt\n"))
        return std::nullopt;
    // Wine splits the line by Windows rules: double quotes.
    std::string command = "/bin/sh \"" + linuxFolder + "/script.sh\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return std::nullopt;
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    for (DWORD start = GetTickCount(); GetTickCount() - start < RUN_LIMIT_MS; Sleep(100)) {
        if (auto text = ReadFileText(status); text && !text->empty()) return std::atoi(text->c_str());
    }
    return std::nullopt;
}

// The double-click road: no switches, the wizard, driven as a user would.
TEST(Launcher, DoubleClickInstallsThroughTheWizardAndLeavesNothingInTemp) {
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    setup.fixture.EnableOnly({0, 3, 4, 6});
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;

    LauncherRun launcher;
    ASSERT_TRUE(launcher.Start(setup.setupPath, "", setup.temp));
    const auto installer = launcher.WaitForInstaller();
    ASSERT_TRUE(installer);
    SetupRun wizard;
    ASSERT_TRUE(wizard.Adopt(*installer));
    ASSERT_TRUE(wizard.WaitForWizard()) << "windows of install.exe:" << WindowsOf(*installer)
                                        << "\nwindows of setup.exe:" << WindowsOf(launcher.processId());
    ASSERT_TRUE(wizard.WaitForSlot(0));
    // install.exe runs from a folder of the launcher's own under the temporary folder, beside
    // the package, the cabinets and the ini.
    const std::set<std::string> during = ListTree(setup.temp);
    ASSERT_FALSE(during.empty());
    const std::string own = *during.begin();
    // Its name: "vts" and 64 random bits; what Wine keeps of its access list admits no other
    // user; install.exe is held: it can't be replaced or deleted while it runs.
    EXPECT_EQ(own.size(), 3 + 16 + 1u) << own;
    EXPECT_EQ(own.rfind("vts", 0), 0u) << own;
    EXPECT_EQ(own.find_first_not_of("0123456789ABCDEF", 3), own.size() - 1) << own;
    EXPECT_TRUE(access_check::GrantsNothingToOthers(setup.temp + "\\" + own));
    const std::string heldInstaller = setup.temp + "\\" + own + "install.exe";
    EXPECT_FALSE(DeleteFileA(heldInstaller.c_str()));
    HANDLE writer = CreateFileA(heldInstaller.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    std::set<std::string> expected = {own, own + "install.exe", own + "setup.pkg", own + "setup.ini"};
    for (const std::string& cabinet : setup.fixture.package.CabinetNames) expected.insert(own + cabinet);
    EXPECT_EQ(during, expected) << Joined(during);
    const std::string tempDir = ReadIni(setup.temp + "\\" + own + "setup.ini", "ADRTP", "TempDir");
    EXPECT_TRUE(FileExists(tempDir + "\\install.exe")) << tempDir;
    ASSERT_TRUE(wizard.Press(NEXT));
    ASSERT_TRUE(wizard.WaitForSlot(3));
    ASSERT_TRUE(wizard.Press(NEXT));
    ASSERT_TRUE(wizard.WaitForSlot(6, RUN_LIMIT_MS));
    ASSERT_TRUE(wizard.Press(FINISH));
    EXPECT_EQ(launcher.WaitForExit(), 0u);
    ExpectSampleInstalled(setup.fixture.installFolder);
    EXPECT_EQ(ListTree(setup.temp), std::set<std::string>()) << "the temporary folder keeps setup files";
}

TEST(Launcher, VerySilentWithFolderShowsNoWindowAtAll) {
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;
    const std::string folder = setup.fixture.root + "\\chosen folder\\Notes";

    LauncherRun launcher;
    ASSERT_TRUE(launcher.Start(setup.setupPath, "/VERYSILENT /DIR=\"" + folder + "\"", setup.temp));
    EXPECT_EQ(launcher.WaitForExit(), 0u);
    EXPECT_TRUE(launcher.installerStarted());
    EXPECT_TRUE(launcher.windowsSeen().empty()) << launcher.windowsSeen().front();
    ExpectSampleInstalled(folder);
    EXPECT_FALSE(FileExists(setup.fixture.installFolder + "\\notes.exe"));
    EXPECT_EQ(ListTree(setup.temp), std::set<std::string>());

    // The /D= form: last on the line, unquoted, with spaces; switches in any case.
    const std::string second = setup.fixture.root + "\\second place\\Notes";
    // /S, as package managers pass it, is as silent: no window at all.
    LauncherRun again;
    ASSERT_TRUE(again.Start(setup.setupPath, "/s /D=" + second, setup.temp));
    EXPECT_EQ(again.WaitForExit(), 0u);
    EXPECT_TRUE(again.windowsSeen().empty()) << again.windowsSeen().front();
    ExpectSampleInstalled(second);

    // /D="..." as people write /DIR="...": the quotes are no part of the folder.
    const std::string third = setup.fixture.root + "\\third place\\Notes";
    LauncherRun quoted;
    ASSERT_TRUE(quoted.Start(setup.setupPath, "/VERYSILENT /D=\"" + third + "\"", setup.temp));
    EXPECT_EQ(quoted.WaitForExit(), 0u);
    ExpectSampleInstalled(third);
}

// /SILENT: progress only. The sample is installed without the wizard ever appearing; the
// switches deployment scripts add to it are taken.
TEST(Launcher, SilentInstallsWithoutTheWizard) {
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;

    LauncherRun launcher;
    ASSERT_TRUE(launcher.Start(setup.setupPath, "/SILENT /SUPPRESSMSGBOXES /NOCANCEL /NOICONS /NORESTART", setup.temp));
    EXPECT_EQ(launcher.WaitForExit(), 0u);
    EXPECT_TRUE(launcher.installerStarted());
    EXPECT_FALSE(launcher.wizardSeen());
    ExpectSampleInstalled(setup.fixture.installFolder);
    EXPECT_EQ(ListTree(setup.temp), std::set<std::string>());
}

TEST(Launcher, LogSwitchLeavesTheLog) {
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    const std::string version = "3.1 beta";
    setup.fixture.package.Records.emplace_back(format::PACKAGE_RECORD_APPLICATION_VERSION,
                                               std::vector<uint8_t>(version.begin(), version.end()));
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;
    const std::string log = setup.fixture.root + "\\logs here\\setup log.txt";
    CreateDirectoryA((setup.fixture.root + "\\logs here").c_str(), nullptr);

    LauncherRun launcher;
    ASSERT_TRUE(launcher.Start(setup.setupPath, "/VERYSILENT /LOG=\"" + log + "\"", setup.temp));
    EXPECT_EQ(launcher.WaitForExit(), 0u);
    const std::string text = ReadBinary(log);
    EXPECT_NE(text.find("notes.exe"), std::string::npos) << text;
    // The first line names what is installed, the application and its version.
    const std::string first = text.substr(0, text.find('\n'));
    EXPECT_NE(first.find(std::string("setup of ") + APP_NAME + " 3.1 beta started"), std::string::npos) << first;
    EXPECT_EQ(first.find("Vantoril"), std::string::npos) << first;

    // /LOG alone: a log named after the application and the time, in the temporary folder.
    LauncherRun automatic;
    ASSERT_TRUE(automatic.Start(setup.setupPath, "/VERYSILENT /LOG", setup.temp));
    EXPECT_EQ(automatic.WaitForExit(), 0u);
    const std::set<std::string> left = ListTree(setup.temp);
    ASSERT_EQ(left.size(), 1u) << Joined(left);
    const std::string name = *left.begin();
    EXPECT_EQ(name.rfind(std::string(APP_NAME) + " Setup Log ", 0), 0u) << name;
    EXPECT_NE(ReadBinary(setup.temp + "\\" + name).find("notes.exe"), std::string::npos);
}

// The automatic log's name is predictable to the second: a file or a link planted under it is
// never written to; the log gets a new file with a number in its name.
TEST(Launcher, AnAutomaticLogNeverWritesToAFileThatWasThere) {
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;
    // Planted for every second the run may start in: plain files, and hard links to a file
    // outside the temporary folder.
    const std::string precious = setup.fixture.root + "\\precious.txt";
    ASSERT_TRUE(WriteFileText(precious, "precious"));
    std::set<std::string> planted;
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME base;
    SystemTimeToFileTime(&now, &base);
    constexpr int PLANTED_SECONDS = 60;
    for (int second = 0; second < PLANTED_SECONDS; ++second) {
        ULARGE_INTEGER at{{base.dwLowDateTime, base.dwHighDateTime}};
        at.QuadPart += static_cast<ULONGLONG>(second) * 10000000ull;
        const FILETIME time{at.LowPart, at.HighPart};
        SYSTEMTIME t;
        FileTimeToSystemTime(&time, &t);
        const std::string name = launcher::AutomaticLogName(APP_NAME, t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                                                            t.wSecond);
        const std::string path = setup.temp + "\\" + name;
        if (second % 2 == 0) {
            ASSERT_TRUE(WriteFileText(path, "planted"));
        } else {
            ASSERT_TRUE(CreateHardLinkA(path.c_str(), precious.c_str(), nullptr));
        }
        planted.insert(name);
    }

    LauncherRun automatic;
    ASSERT_TRUE(automatic.Start(setup.setupPath, "/VERYSILENT /LOG", setup.temp));
    EXPECT_EQ(automatic.WaitForExit(), 0u);
    std::set<std::string> made = ListTree(setup.temp);
    for (const std::string& name : planted) {
        EXPECT_TRUE(made.count(name)) << name;
        made.erase(name);
    }
    ASSERT_EQ(made.size(), 1u) << Joined(made);
    const std::string log = *made.begin();
    EXPECT_NE(log.find(" (2).txt"), std::string::npos) << log;
    EXPECT_NE(ReadBinary(setup.temp + "\\" + log).find("notes.exe"), std::string::npos);
    EXPECT_EQ(ReadBinary(precious), "precious");
    for (const std::string& name : planted) {
        const std::string text = ReadBinary(setup.temp + "\\" + name);
        EXPECT_TRUE(text == "planted" || text == "precious") << name << ": " << text;
    }
}

// /LOG=FILE names a file relative to the folder setup is started from (not to setup's own work
// folder); a log that can't be written stops the setup before anything is installed.
TEST(Launcher, ARelativeLogLandsInTheCallersFolderAndAnUnwritableLogStopsTheSetup) {
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;
    const std::string caller = setup.fixture.root + "\\caller folder";
    CreateDirectoryA(caller.c_str(), nullptr);

    LauncherRun relative;
    ASSERT_TRUE(relative.Start(setup.setupPath, "/VERYSILENT /LOG=relative.log", setup.temp, caller));
    EXPECT_EQ(relative.WaitForExit(), 0u);
    EXPECT_NE(ReadBinary(caller + "\\relative.log").find("notes.exe"), std::string::npos);
    ExpectSampleInstalled(setup.fixture.installFolder);

    // A file where the log's folder should be: the log can't be made.
    const std::string blocked = setup.fixture.root + "\\blocked";
    ASSERT_TRUE(WriteFileText(blocked, "a file, not a folder"));
    const std::string elsewhere = setup.fixture.root + "\\elsewhere";
    LauncherRun refused;
    ASSERT_TRUE(refused.Start(setup.setupPath, "/VERYSILENT /DIR=\"" + elsewhere + "\" /LOG=\"" + blocked +
                                                   "\\setup.log\"",
                              setup.temp));
    EXPECT_EQ(refused.WaitForExit(), 1u);
    EXPECT_TRUE(refused.windowsSeen().empty()) << refused.windowsSeen().front();
    EXPECT_FALSE(FileExists(elsewhere)) << "something was installed without the log";
    EXPECT_EQ(ListTree(setup.temp), std::set<std::string>());
}

// An id whose earlier install is recorded in Add/Remove Programs: the setup starts in the folder
// recorded there, unless the command line names one.
TEST(Launcher, EarlierInstallLocationIsUsedUnlessAFolderIsGiven) {
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    setup.info.applicationId = APP_ID;
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;
    const std::string key = std::string(UNINSTALL_KEY) + APP_ID;
    const std::string earlier = setup.fixture.root + "\\earlier place";
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(opened, "InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(earlier.c_str()),
                   static_cast<DWORD>(earlier.size() + 1));
    RegCloseKey(opened);

    LauncherRun upgrade;
    ASSERT_TRUE(upgrade.Start(setup.setupPath, "/VERYSILENT", setup.temp));
    EXPECT_EQ(upgrade.WaitForExit(), 0u);
    ExpectSampleInstalled(earlier);
    EXPECT_FALSE(FileExists(setup.fixture.installFolder + "\\notes.exe"));

    const std::string chosen = setup.fixture.root + "\\chosen";
    LauncherRun given;
    ASSERT_TRUE(given.Start(setup.setupPath, "/VERYSILENT /DIR=" + chosen, setup.temp));
    EXPECT_EQ(given.WaitForExit(), 0u);
    ExpectSampleInstalled(chosen);
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, key);
}

class MemorySource : public launcher::ByteSource {
public:
    explicit MemorySource(const std::string& bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    bool Read(uint64_t offset, void* out, size_t size) override {
        if (offset > bytes_.size() || bytes_.size() - offset < size) return false;
        if (size) std::memcpy(out, bytes_.data() + offset, size);
        return true;
    }

private:
    const std::string& bytes_;
};

// Damage of every kind: setup.exe says so (or, very silent, only exits with 1), extracts
// nothing and never starts install.exe.
TEST(Launcher, DamagedSetupFilesExtractNothing) {
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;
    const std::string good = ReadBinary(setup.setupPath);
    launcher::Payload payload;
    MemorySource source(good);
    ASSERT_TRUE(launcher::OpenPayload(source, payload, error)) << error;
    ASSERT_GE(payload.files.size(), 3u);
    auto middleOf = [&](const std::string& name) -> size_t {
        for (const launcher::PayloadFile& f : payload.files)
            if (f.name == name) return static_cast<size_t>(f.offset + f.size / 2);
        ADD_FAILURE() << name;
        return 0;
    };
    const size_t directoryEnd = good.size() - format::payload::trailer::SIZE;
    const size_t directoryStart = static_cast<size_t>(payload.files.back().offset + payload.files.back().size);
    const std::string launcherOnly = ReadBinary(WinePath(VT_LAUNCHER_EXE));
    struct Case {
        std::string what;
        std::string bytes;
    };
    std::vector<Case> cases;
    auto flipped = [&](size_t at) {
        std::string bad = good;
        bad[at] = static_cast<char>(bad[at] ^ 0x20);
        return bad;
    };
    cases.push_back({"a byte inside install.exe", flipped(middleOf("install.exe"))});
    cases.push_back({"a byte inside the package", flipped(middleOf("setup.pkg"))});
    cases.push_back({"a byte inside a cabinet", flipped(middleOf(setup.fixture.package.CabinetNames.at(0)))});
    cases.push_back({"a byte of the directory", flipped((directoryStart + directoryEnd) / 2)});
    cases.push_back({"a byte of the trailer", flipped(good.size() - 20)});
    cases.push_back({"the trailer's magic", flipped(directoryEnd)});
    cases.push_back({"a truncated file", good.substr(0, good.size() * 2 / 3)});
    cases.push_back({"a file cut before its last byte", good.substr(0, good.size() - 1)});
    cases.push_back({"the launcher without a payload", launcherOnly});
    // install.exe travels compressed: a stream whose stored checksum is right (a faulty writer's)
    // but that does not give the file is found while it is extracted, and what was written goes.
    const payload_test::EntryRecord installRecord = payload_test::EntryRecords(good).at(0);
    ASSERT_EQ(payload.files[0].method, format::payload::Method::Lzx);
    auto resealed = [&](const std::function<void(std::string&)>& change) {
        std::string bad = good;
        change(bad);
        payload_test::Reseal(bad);
        return bad;
    };
    const size_t shortCase = cases.size();
    cases.push_back({"install.exe decoding to one byte less", resealed([&](std::string& b) {
                         auto* size = reinterpret_cast<uint8_t*>(&b[installRecord.at + format::payload::entry::EXTRACTED_SIZE]);
                         format::Store64(size, payload.files[0].extractedSize - 1);
                     })});
    cases.push_back({"a garbled frame of install.exe", resealed([&](std::string& b) {
                         for (size_t i = 0; i < 64; ++i) b[static_cast<size_t>(installRecord.offset) + 100 + i] ^= 0x5A;
                     })});

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string bad = setup.fixture.root + "\\damaged" + std::to_string(i) + ".exe";
        ASSERT_TRUE(WriteFileText(bad, c.bytes)) << c.what;
        LauncherRun launcher;
        ASSERT_TRUE(launcher.Start(bad, "/VERYSILENT", setup.temp)) << c.what;
        EXPECT_EQ(launcher.WaitForExit(), 1u) << c.what;
        EXPECT_FALSE(launcher.installerStarted()) << c.what;
        EXPECT_TRUE(launcher.windowsSeen().empty()) << c.what;
        EXPECT_EQ(ListTree(setup.temp), std::set<std::string>()) << c.what;
    }
    EXPECT_FALSE(FileExists(setup.fixture.installFolder + "\\notes.exe"));

    // Not silent: the user is told, with what was found.
    LauncherRun shown;
    ASSERT_TRUE(shown.Start(setup.fixture.root + "\\damaged2.exe", "", setup.temp));
    const auto box = shown.WaitForWindow();
    ASSERT_TRUE(box);
    const std::string text = robot::StaticText(box->hwnd);
    EXPECT_NE(text.find("The setup file is damaged"), std::string::npos) << text;
    EXPECT_NE(text.find("does not match its checksum"), std::string::npos) << text;
    Screenshot("launcher-damaged");
    ASSERT_TRUE(robot::ClickButton(box->hwnd, "OK"));
    EXPECT_EQ(shown.WaitForExit(), 1u);
    EXPECT_FALSE(shown.installerStarted());
    EXPECT_EQ(ListTree(setup.temp), std::set<std::string>());

    // The same for a compressed entry that does not give its file, found while extracting.
    LauncherRun decoded;
    ASSERT_TRUE(decoded.Start(setup.fixture.root + "\\damaged" + std::to_string(shortCase) + ".exe", "", setup.temp));
    const auto decodedBox = decoded.WaitForWindowHolding("The setup file is damaged");
    ASSERT_TRUE(decodedBox);
    const std::string decodedText = robot::StaticText(decodedBox->hwnd);
    EXPECT_NE(decodedText.find("The setup file is damaged"), std::string::npos) << decodedText;
    EXPECT_NE(decodedText.find("install.exe"), std::string::npos) << decodedText;
    ASSERT_TRUE(robot::ClickButton(decodedBox->hwnd, "OK"));
    EXPECT_EQ(decoded.WaitForExit(), 1u);
    EXPECT_FALSE(decoded.installerStarted());
    EXPECT_EQ(ListTree(setup.temp), std::set<std::string>());
}

TEST(Launcher, UnknownSwitchIsNamedAndHelpListsTheSwitches) {
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;

    LauncherRun unknown;
    ASSERT_TRUE(unknown.Start(setup.setupPath, "/SILENT /Quiet", setup.temp));
    auto box = unknown.WaitForWindow();
    ASSERT_TRUE(box);
    EXPECT_NE(robot::StaticText(box->hwnd).find("Unknown switch: /Quiet"), std::string::npos)
        << robot::StaticText(box->hwnd);
    ASSERT_TRUE(robot::ClickButton(box->hwnd, "OK"));
    EXPECT_EQ(unknown.WaitForExit(), 1u);
    EXPECT_FALSE(unknown.installerStarted());

    LauncherRun help;
    ASSERT_TRUE(help.Start(setup.setupPath, "/?", setup.temp));
    box = help.WaitForWindow();
    ASSERT_TRUE(box);
    const std::string text = robot::StaticText(box->hwnd);
    for (const char* item : {"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NOCANCEL", "/NOICONS", "/DIR=", "/D=", "/LOG",
                             "/NORESTART", "3010", "1641"})
        EXPECT_NE(text.find(item), std::string::npos) << item;
    Screenshot("launcher-help");
    ASSERT_TRUE(robot::ClickButton(box->hwnd, "OK"));
    EXPECT_EQ(help.WaitForExit(), 0u);
    EXPECT_EQ(ListTree(setup.temp), std::set<std::string>());
}

// A payload large enough to show the progress window; Cancel while files are being extracted
// removes what was written.
TEST(Launcher, CancelWhileExtractingLeavesNothing) {
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    setup.AddBulk(4, 96);
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;

    LauncherRun launcher;
    ASSERT_TRUE(launcher.Start(setup.setupPath, "", setup.temp));
    const auto window = launcher.WaitForWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->caption, std::string(APP_NAME) + " Setup");
    HWND status = GetDlgItem(window->hwnd, STATUS_TEXT_ID);
    ASSERT_TRUE(GetDlgItem(window->hwnd, PROGRESS_BAR_ID));
    // Cancel once extraction has begun (the checks come first).
    bool extracting = false;
    for (DWORD start = GetTickCount(); !extracting && GetTickCount() - start < WINDOW_LIMIT_MS; Sleep(10))
        extracting = robot::WindowText(status).find("Extracting") != std::string::npos;
    ASSERT_TRUE(extracting) << robot::WindowText(status);
    ASSERT_TRUE(robot::ClickButton(window->hwnd, "Cancel"));
    EXPECT_EQ(launcher.WaitForExit(), 2u);
    EXPECT_FALSE(launcher.installerStarted());
    EXPECT_EQ(ListTree(setup.temp), std::set<std::string>());
}

// The folder that a stored resume command names: "PARENT\\Vantoril Resume XXXXXXXXXXXXXXXX",
// the command then being exactly "FOLDER\\install.exe" -s "FOLDER\\resume.dat", quoted.
std::string ResumeFolderOf(const std::string& command, const std::string& parent) {
    const std::string head = "\"" + parent + "\\Vantoril Resume ";
    if (command.rfind(head, 0) != 0) return {};
    const std::string folder = command.substr(1, head.size() - 1 + 16);
    return command == "\"" + folder + "\\install.exe\" -s \"" + folder + "\\resume.dat\"" ? folder : std::string();
}

// A file or a folder.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string SpecialFolder(int csidl) {
    char path[MAX_PATH] = {};
    SHGetFolderPathA(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

void DeleteRunOnce(HKEY root) {
    HKEY runOnce = nullptr;
    if (RegOpenKeyExA(root, RUN_ONCE_KEY, 0, KEY_SET_VALUE, &runOnce) != ERROR_SUCCESS) return;
    RegDeleteValueA(runOnce, "Vantoril");
    RegCloseKey(runOnce);
}

// The folder of an earlier install whose notes.exe is running (held open without sharing),
// so that the setup defers it to a restart. Close the handle to end the program.
HANDLE RunningOldProgram(const std::string& folder) {
    CreateDirectoryA(folder.c_str(), nullptr);
    if (!WriteFileText(folder + "\\notes.exe", "the old program, running")) return INVALID_HANDLE_VALUE;
    return CreateFileA((folder + "\\notes.exe").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

// A file in use is deferred; told not to restart, install ends with "restart needed". What the
// resume run needs waits in a new protected folder under the common application data folder
// (a copy of install.exe, the resume file, the deferred file), the machine's RunOnce names it
// quoted, and nothing of the setup stays in the temporary folder. The stored command, run as
// the next start of Windows runs it, replaces the file and removes that folder.
TEST(Launcher, PendingRestartWaitsInAProtectedFolderAndTheResumeRunLeavesNothing) {
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;
    const std::string folder = setup.fixture.root + "\\busy";
    HANDLE held = RunningOldProgram(folder);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    LauncherRun launcher;
    ASSERT_TRUE(launcher.Start(setup.setupPath, "/VERYSILENT /NORESTART /DIR=" + folder, setup.temp));
    EXPECT_EQ(launcher.WaitForExit(), 3010u);
    CloseHandle(held);
    EXPECT_TRUE(launcher.windowsSeen().empty()) << launcher.windowsSeen().front();
    EXPECT_EQ(ReadBinary(folder + "\\readme.txt"),
              ReadBinary(WinePath(std::string(VT_SOURCE_DIR) + "/examples/notes-app/readme.txt")));
    EXPECT_EQ(ReadBinary(folder + "\\notes.exe"), "the old program, running");
    EXPECT_EQ(ListTree(setup.temp), std::set<std::string>());

    const auto resume = ReadRegistryString(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, "Vantoril");
    ASSERT_TRUE(resume);
    const std::string waiting = ResumeFolderOf(*resume, SpecialFolder(CSIDL_COMMON_APPDATA));
    ASSERT_FALSE(waiting.empty()) << *resume;
    EXPECT_EQ(ListTree(waiting), (std::set<std::string>{"1-notes.exe", "install.exe", "resume.dat"}));
    EXPECT_TRUE(access_check::GrantsNothingToOthers(waiting)) << access_check::DaclText(waiting);
    EXPECT_EQ(ReadBinary(waiting + "\\install.exe"), ReadBinary(WinePath(VT_INSTALL_EXE)));
    DeleteRunOnce(HKEY_LOCAL_MACHINE);

    // The next start of Windows runs the stored command: the deferred file is replaced, and
    // once install.exe has removed itself nothing of the setup is left.
    SetupRun resumeRun;
    ASSERT_TRUE(resumeRun.StartCommand(*resume));
    ASSERT_TRUE(resumeRun.WaitForExit(RUN_LIMIT_MS).has_value());
    EXPECT_EQ(ReadBinary(folder + "\\notes.exe"), ReadBinary(WinePath(VT_NOTES_EXE)));
    for (DWORD start = GetTickCount(); Exists(waiting) && GetTickCount() - start < RUN_LIMIT_MS;) Sleep(100);
    EXPECT_FALSE(Exists(waiting)) << Joined(ListTree(waiting));
}

// Without /NORESTART the setup restarts Windows; Wine runs the RunOnce commands at once, as the
// next start would: the resume run replaces the file and leaves nothing behind.
TEST(Launcher, RestartRunsTheStoredResumeCommand) {
    DeleteRunOnce(HKEY_LOCAL_MACHINE);
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;
    const std::string folder = setup.fixture.root + "\\busy";
    HANDLE held = RunningOldProgram(folder);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The program that holds the file ends as the restart comes: once the command is stored.
    std::string stored;
    std::thread ender([&] {
        for (DWORD start = GetTickCount(); GetTickCount() - start < RUN_LIMIT_MS; Sleep(2)) {
            if (auto value = ReadRegistryString(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, "Vantoril")) {
                stored = *value;
                break;
            }
        }
        CloseHandle(held);
    });
    const std::string log = setup.fixture.root + "\\restart.log";
    LauncherRun launcher;
    ASSERT_TRUE(launcher.Start(setup.setupPath, "/VERYSILENT /DIR=" + folder + " /LOG=\"" + log + "\"", setup.temp));
    const auto code = launcher.WaitForExit();
    ender.join();
    EXPECT_EQ(code, std::optional<DWORD>(1641));
    const std::string waiting = ResumeFolderOf(stored, SpecialFolder(CSIDL_COMMON_APPDATA));
    ASSERT_FALSE(waiting.empty()) << stored;
    for (DWORD start = GetTickCount(); Exists(waiting) && GetTickCount() - start < RUN_LIMIT_MS;) Sleep(100);
    EXPECT_FALSE(Exists(waiting)) << Joined(ListTree(waiting));
    const std::string text = ReadBinary(log);
    EXPECT_NE(text.find("resume run finished"), std::string::npos) << text;
    EXPECT_TRUE(ReadBinary(folder + "\\notes.exe") == ReadBinary(WinePath(VT_NOTES_EXE))) << text;
    EXPECT_FALSE(ReadRegistryString(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, "Vantoril"));
    EXPECT_EQ(ListTree(setup.temp), std::set<std::string>());
}

// While it lives, the user's RunOnce key is a link to a key that does not exist: nothing can be
// stored in it (as when the registry refuses the write).
class UnwritableUserRunOnce {
public:
    UnwritableUserRunOnce() {
        HKEY existing = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, RUN_ONCE_KEY, 0, KEY_READ, &existing) == ERROR_SUCCESS) {
            DWORD values = 0, subkeys = 0;
            RegQueryInfoKeyA(existing, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr);
            RegCloseKey(existing);
            if (values != 0 || subkeys != 0) return;  // not ours to replace
            RegDeleteKeyA(HKEY_CURRENT_USER, RUN_ONCE_KEY);
        }
        HKEY link = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, WIDE_RUN_ONCE_KEY, 0, nullptr,
                            REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &link,
                            nullptr) != ERROR_SUCCESS)
            return;
        static constexpr wchar_t TARGET[] = L"\\Registry\\Machine\\Software\\Vantoril Test Nowhere\\RunOnce";
        made_ = RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(TARGET),
                               sizeof TARGET - sizeof(wchar_t)) == ERROR_SUCCESS;
        RegCloseKey(link);
    }
    ~UnwritableUserRunOnce() {
        HKEY link = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, WIDE_RUN_ONCE_KEY, REG_OPTION_OPEN_LINK, DELETE | KEY_ALL_ACCESS,
                          &link) != ERROR_SUCCESS)
            return;
        using DeleteKeyFunction = LONG(WINAPI*)(HANDLE);
        const auto deleteKey = reinterpret_cast<DeleteKeyFunction>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey")));
        if (deleteKey) deleteKey(link);
        RegCloseKey(link);
    }
    bool made() const { return made_; }

private:
    static constexpr const wchar_t* WIDE_RUN_ONCE_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
    bool made_ = false;
};

// The folders "Vantoril Resume ..." in a folder.
std::set<std::string> ResumeFoldersIn(const std::string& parent) {
    std::set<std::string> found;
    for (const std::string& name : ListTree(parent))
        if (name.rfind("Vantoril Resume ", 0) == 0 && name.find('\\') == name.size() - 1) found.insert(name);
    return found;
}

// A per-user setup (the launcher that runs as the user) keeps what a restart waits for in the
// user's own folders and its command in the user's RunOnce. A command that can't be stored
// means no restart: the setup fails, says why in its log, and is undone.
TEST(Launcher, APerUserRestartUsesTheUsersRunOnceAndFailsWhenItCantBeStored) {
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;
    // The same payload behind the launcher that runs as the user.
    const std::string userSetup = setup.fixture.root + "\\user setup.exe";
    ASSERT_TRUE(builder::WriteSetupFile(WinePath(VT_LAUNCHER_USER_EXE), setup.info, setup.Entries(), userSetup, error))
        << error;
    const std::string folder = setup.fixture.root + "\\busy";
    const std::string localAppData = SpecialFolder(CSIDL_LOCAL_APPDATA);
    const std::set<std::string> before = ResumeFoldersIn(localAppData);
    const std::string log = setup.fixture.root + "\\user.log";
    {
        const UnwritableUserRunOnce unwritable;
        ASSERT_TRUE(unwritable.made());
        HANDLE held = RunningOldProgram(folder);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        LauncherRun launcher;
        ASSERT_TRUE(launcher.Start(userSetup, "/VERYSILENT /DIR=" + folder + " /LOG=\"" + log + "\"", setup.temp));
        EXPECT_EQ(launcher.WaitForExit(), 3u);
        CloseHandle(held);
    }
    const std::string text = ReadBinary(log);
    EXPECT_NE(text.find("the resume command can't be stored"), std::string::npos) << text;
    EXPECT_NE(text.find("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("rolling back"), std::string::npos) << text;
    EXPECT_FALSE(FileExists(folder + "\\readme.txt"));
    EXPECT_EQ(ReadBinary(folder + "\\notes.exe"), "the old program, running");
    EXPECT_EQ(ResumeFoldersIn(localAppData), before);
    EXPECT_FALSE(ReadRegistryString(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, "Vantoril"));
    EXPECT_EQ(ListTree(setup.temp), std::set<std::string>());

    // Writable again: the command goes to the user's RunOnce, the files under the user's folder.
    HANDLE held = RunningOldProgram(folder);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    LauncherRun again;
    ASSERT_TRUE(again.Start(userSetup, "/VERYSILENT /NORESTART /DIR=" + folder, setup.temp));
    EXPECT_EQ(again.WaitForExit(), 3010u);
    CloseHandle(held);
    const auto resume = ReadRegistryString(HKEY_CURRENT_USER, RUN_ONCE_KEY, "Vantoril");
    ASSERT_TRUE(resume);
    const std::string waiting = ResumeFolderOf(*resume, localAppData);
    EXPECT_FALSE(waiting.empty()) << *resume;
    EXPECT_TRUE(access_check::GrantsNothingToOthers(waiting)) << access_check::DaclText(waiting);
    EXPECT_FALSE(ReadRegistryString(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, "Vantoril"));
    DeleteRunOnce(HKEY_CURRENT_USER);
    if (!waiting.empty()) test_support::RemoveTree(waiting);
}

// Signed with osslsigncode and a certificate openssl makes here: the signature verifies, and the
// signed setup finds its payload before the certificate table and installs.
TEST(Launcher, SignedSetupVerifiesAndInstalls) {
    if (!FileExists("Z:\\usr\\bin\\osslsigncode") || !FileExists("Z:\\usr\\bin\\openssl"))
        GTEST_SKIP() << "osslsigncode or openssl is not installed (Debian packages osslsigncode, openssl)";
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    setup.fixture.EnableOnly({4});  // the progress page alone finishes by itself
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;
    const auto status = RunShellScript(setup.fixture.root, LinuxRunFolder(),
                                       "set -e\n"
                                       "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj '/CN=Launcher Test' "
                                       "-keyout key.pem -out cert.pem\n"
                                       "openssl pkcs12 -export -passout pass:test -inkey key.pem -in cert.pem "
                                       "-out cert.p12\n"
                                       "osslsigncode sign -pkcs12 cert.p12 -pass test -n 'Harness App Setup' "
                                       "-in setup.exe -out signed.exe\n"
                                       "osslsigncode verify -CAfile cert.pem signed.exe\n");
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 0) << ReadBinary(setup.fixture.root + "\\script.log");
    const std::string signedSetup = setup.fixture.root + "\\signed.exe";
    ASSERT_GT(ReadBinary(signedSetup).size(), ReadBinary(setup.setupPath).size());

    LauncherRun launcher;
    ASSERT_TRUE(launcher.Start(signedSetup, "", setup.temp));
    EXPECT_EQ(launcher.WaitForExit(), 0u);
    ExpectSampleInstalled(setup.fixture.installFolder);
    EXPECT_EQ(ListTree(setup.temp), std::set<std::string>());
}

// The screen at 144 DPI: the launcher's progress window and the wizard are drawn at that scale
// (system DPI aware). The screenshots are for looking at; the test checks that the windows
// grew with the scale.
class DpiSetting {
public:
    explicit DpiSetting(DWORD dpi) {
        for (const auto& [root, key] : Keys()) {
            HKEY opened = nullptr;
            if (RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
                continue;
            RegSetValueExA(opened, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
            RegCloseKey(opened);
        }
    }
    ~DpiSetting() {
        for (const auto& [root, key] : Keys()) {
            HKEY opened = nullptr;
            if (RegOpenKeyExA(root, key, 0, KEY_WRITE, &opened) != ERROR_SUCCESS) continue;
            RegDeleteValueA(opened, "LogPixels");
            RegCloseKey(opened);
        }
    }

private:
    static std::vector<std::pair<HKEY, const char*>> Keys() {
        return {{HKEY_CURRENT_USER, "Control Panel\\Desktop"}, {HKEY_CURRENT_CONFIG, "Software\\Fonts"}};
    }
};

int WindowWidth(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r.right - r.left;
}

TEST(Launcher, ScreensAt144Dpi) {
    LauncherSetup setup(TestName());
    setup.AddSampleApplication();
    setup.AddBulk(4, 96);
    setup.fixture.EnableOnly({0, 3, 4, 6});
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;

    int progressWidth[2] = {}, wizardWidth[2] = {};
    for (int scaled = 0; scaled < 2; ++scaled) {
        std::optional<DpiSetting> dpi;
        if (scaled) dpi.emplace(144);
        LauncherRun launcher;
        ASSERT_TRUE(launcher.Start(setup.setupPath, "", setup.temp));
        const auto window = launcher.WaitForWindow();
        ASSERT_TRUE(window);
        progressWidth[scaled] = WindowWidth(window->hwnd);
        if (scaled) Screenshot("launcher-progress-144dpi");
        const auto installer = launcher.WaitForInstaller(RUN_LIMIT_MS);
        ASSERT_TRUE(installer);
        SetupRun wizard;
        ASSERT_TRUE(wizard.Adopt(*installer));
        ASSERT_TRUE(wizard.WaitForWizard());
        ASSERT_TRUE(wizard.WaitForSlot(0));
        wizardWidth[scaled] = WindowWidth(wizard.wizard());
        if (scaled) Screenshot("wizard-144dpi");
        ASSERT_TRUE(wizard.Press(IDCANCEL));
        const auto question = wizard.WaitForMessage();
        ASSERT_TRUE(question);
        ASSERT_TRUE(wizard.Answer(*question, "Yes"));
        EXPECT_EQ(launcher.WaitForExit(), 2u);
        EXPECT_EQ(ListTree(setup.temp), std::set<std::string>());
    }
    // 144 DPI is 1.5 times 96: dialog units grow with the font.
    EXPECT_GT(progressWidth[1], progressWidth[0] * 5 / 4) << progressWidth[0] << " " << progressWidth[1];
    EXPECT_GT(wizardWidth[1], wizardWidth[0] * 5 / 4) << wizardWidth[0] << " " << wizardWidth[1];
}

}  // namespace
}  // namespace e2e
