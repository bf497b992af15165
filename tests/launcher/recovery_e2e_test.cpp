// An upgrade whose install.exe ends without a result, under Wine, as a user meets it: version
// 1.0 of an application of 300 files in nested folders (names with spaces and non-ASCII
// letters) is installed; setup.exe of 2.0 (most files changed, some dropped, new ones in a new
// folder) is run, and its install.exe is killed mid-install. setup.exe then has the changes
// undone from the rollback journal: every replaced file is back as it was, the created files
// and folders are gone, and its exit code is 3. A file that can't be put back keeps its backup
// on disk, and the log names it.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "launcher_run.h"
#include "setup_harness.h"
#include "tests/actions/file_times.h"

namespace e2e {
namespace {

constexpr int FILE_COUNT = 300;
constexpr int DROPPED_FROM = 270;  // files from here on are not in 2.0
constexpr int ADDED_COUNT = 30;
constexpr const char* ASKED = "zz last\\asked.txt";  // 2.0 asks before it replaces it (last in order)

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// The i-th file of the application: in the top folder, in a folder with a space and a
// non-ASCII letter, or one level deeper.
std::string FileName(int i) {
    char name[96];
    switch (i % 3) {
    case 0: std::snprintf(name, sizeof name, "top file %03d.txt", i); break;
    case 1: std::snprintf(name, sizeof name, "sub one\\caf\xe9 %03d.txt", i); break;
    default: std::snprintf(name, sizeof name, "sub one\\deeper two\\n\xfcmero %03d.dat", i); break;
    }
    return name;
}

std::string Content(const std::string& version, const std::string& name) {
    return version + " of " + name + "\r\n" + std::string(2000 + name.size() * 37, version == "1.0" ? 'a' : 'b');
}

// The setup of a version, in a fixture folder of its own: 1.0 holds FILE_COUNT files; 2.0
// changes the first DROPPED_FROM of them, drops the rest and adds ADDED_COUNT in a new folder.
// Both ask before they replace a newer file, and 2.0 shows its progress page alone.
void MakeVersion(LauncherSetup& setup, const std::string& version) {
    std::vector<std::string> names;
    for (int i = 0; i < (version == "1.0" ? FILE_COUNT : DROPPED_FROM); ++i) names.push_back(FileName(i));
    if (version != "1.0")
        for (int i = 0; i < ADDED_COUNT; ++i) names.push_back("new folder\\added " + std::to_string(i) + ".txt");
    names.push_back(ASKED);
    for (size_t i = 0; i < names.size(); ++i)
        setup.fixture.AddFile("f" + std::to_string(i) + ".dat", Content(version, names[i]),
                              "<InstallFolder>\\" + names[i]);
    setup.fixture.EnableOnly({4});
    setup.fixture.package.settings.ExistingFileRule = 4;  // ask when the existing file is newer
    std::string error;
    ASSERT_TRUE(setup.Write(error)) << error;
}

// Every file and folder below folder with its content (folders as "<folder>").
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : ListTree(folder))
        files[name] = name.back() == '\\' ? "<folder>" : ReadBinary(folder + "\\" + name);
    return files;
}

std::string Differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
    std::string text;
    for (const auto& [name, content] : before) {
        const auto found = after.find(name);
        if (found == after.end()) text += "\n  gone: " + name;
        else if (found->second != content) text += "\n  changed: " + name;
    }
    for (const auto& [name, content] : after)
        if (!before.count(name)) text += "\n  left behind: " + name;
    return text;
}

struct Upgrade {
    explicit Upgrade(const std::string& name) : first(name + "-1.0"), second(name + "-2.0") {}
    LauncherSetup first, second;
    std::string installed, log;
    std::map<std::string, std::string> before;
};

// 1.0 installed, its asked file made newer than 2.0's; 2.0 made.
void Prepare(Upgrade& upgrade) {
    upgrade.installed = upgrade.second.fixture.root + "\\installed app";
    upgrade.log = upgrade.second.fixture.root + "\\upgrade log.txt";
    ASSERT_NO_FATAL_FAILURE(MakeVersion(upgrade.first, "1.0"));
    ASSERT_NO_FATAL_FAILURE(MakeVersion(upgrade.second, "2.0"));
    LauncherRun first;
    ASSERT_TRUE(first.Start(upgrade.first.setupPath, "/VERYSILENT /DIR=\"" + upgrade.installed + "\"",
                            upgrade.first.temp));
    ASSERT_EQ(first.WaitForExit(), 0u);
    ASSERT_EQ(ReadBinary(upgrade.installed + "\\" + FileName(1)), Content("1.0", FileName(1)));
    ASSERT_TRUE(SetWriteYear(upgrade.installed + "\\" + ASKED, 2099));
    upgrade.before = Snapshot(upgrade.installed);
}

// Runs 2.0 through its wizard (the progress page alone) until it asks about the newer file,
// the last of its list: by then every other file is replaced, dropped or added. before runs;
// install.exe is killed; the launcher's exit code.
std::optional<DWORD> KillMidInstall(Upgrade& upgrade, const std::function<void()>& before) {
    LauncherRun launcher;
    if (!launcher.Start(upgrade.second.setupPath,
                        "/LOG=\"" + upgrade.log + "\" /DIR=\"" + upgrade.installed + "\"", upgrade.second.temp))
        return std::nullopt;
    const auto installer = launcher.WaitForInstaller(RUN_LIMIT_MS);
    EXPECT_TRUE(installer.has_value());
    if (!installer) return std::nullopt;
    SetupRun run;
    EXPECT_TRUE(run.Adopt(*installer));
    const auto question = run.WaitForMessage(RUN_LIMIT_MS);
    EXPECT_TRUE(question.has_value()) << "2.0 did not ask about " << ASKED;
    if (!question) return std::nullopt;
    EXPECT_EQ(ReadBinary(upgrade.installed + "\\" + FileName(0)), Content("2.0", FileName(0)));
    EXPECT_TRUE(FileExists(upgrade.installed + "\\new folder\\added 0.txt"));
    before();
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, *installer);
    EXPECT_TRUE(process && TerminateProcess(process, 99));
    if (process) CloseHandle(process);
    return launcher.WaitForExit(RUN_LIMIT_MS);
}

}  // namespace

TEST(Recovery, AKilledUpgradeIsUndoneFromItsJournal) {
    Upgrade upgrade(TestName());
    ASSERT_NO_FATAL_FAILURE(Prepare(upgrade));
    EXPECT_EQ(KillMidInstall(upgrade, [] {}), 3u);
    EXPECT_EQ(Differences(upgrade.before, Snapshot(upgrade.installed)), "");
    EXPECT_EQ(ListTree(upgrade.second.temp), std::set<std::string>()) << "the work folder is left";
    const std::string log = ReadBinary(upgrade.log);
    EXPECT_NE(log.find("ended without a result"), std::string::npos) << log;
    EXPECT_NE(log.find("every change of the unfinished installation is undone"), std::string::npos) << log;
}

// One replaced file can't be put back (a folder took its place before install.exe was killed):
// its earlier content stays in the backup folder, which stays with its journal, and the log
// names both the backup and the file; everything else is put back.
TEST(Recovery, ABackupThatCantBePutBackStaysOnDiskAndIsNamed) {
    Upgrade upgrade(TestName());
    ASSERT_NO_FATAL_FAILURE(Prepare(upgrade));
    const std::string blocked = upgrade.installed + "\\" + FileName(3);
    EXPECT_EQ(KillMidInstall(upgrade,
                             [&] {
                                 ASSERT_TRUE(DeleteFileA(blocked.c_str()));
                                 ASSERT_TRUE(CreateDirectoryA(blocked.c_str(), nullptr));
                                 ASSERT_TRUE(WriteFileText(blocked + "\\in the way.txt", "x"));
                             }),
              3u);
    std::map<std::string, std::string> expected = upgrade.before;
    expected[FileName(3) + "\\"] = "<folder>";
    expected[FileName(3) + "\\in the way.txt"] = "x";
    expected.erase(FileName(3));
    EXPECT_EQ(Differences(expected, Snapshot(upgrade.installed)), "");

    // The backup: in the work folder's backup folder, with the journal; nothing else is left.
    const std::set<std::string> left = ListTree(upgrade.second.temp);
    std::string backup;
    for (const std::string& name : left)
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bak") == 0) backup = name;
    ASSERT_FALSE(backup.empty()) << Joined(left);
    const std::string workFolder = backup.substr(0, backup.find('\\'));
    EXPECT_EQ(left, (std::set<std::string>{workFolder + "\\", workFolder + "\\~vnbak\\", backup,
                                           workFolder + "\\~vnbak\\changes.jnl"}));
    EXPECT_EQ(ReadBinary(upgrade.second.temp + "\\" + backup), Content("1.0", FileName(3)));
    const std::string log = ReadBinary(upgrade.log);
    const std::string backupName = backup.substr(backup.find_last_of('\\'));  // the log may name the folder short
    EXPECT_NE(log.find("~vnbak" + backupName + " is " + blocked), std::string::npos) << backupName << "\n" << log;
    EXPECT_NE(log.find("undone in part"), std::string::npos) << log;
}

}  // namespace e2e
