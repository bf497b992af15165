// A cancelled or failed installation leaves the machine as it found it: files created are
// removed, files replaced come back with their content, attributes and dates, folders created
// go; a complete installation keeps no backup.
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <string>

#include "e2e_support.h"
#include "setup_harness.h"

namespace e2e {
namespace {

std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

struct FileState {
    std::string content;
    DWORD attributes = 0;
    FILETIME written{};
    bool operator==(const FileState& other) const {
        return content == other.content && attributes == other.attributes &&
               CompareFileTime(&written, &other.written) == 0;
    }
};

// Every file and folder below a folder, with content, attributes and last write time.
std::map<std::string, FileState> Snapshot(const std::string& folder) {
    std::map<std::string, FileState> snapshot;
    test_support::WalkTree(folder, [&](const std::string& relative, const WIN32_FIND_DATAA& entry) {
        FileState state;
        state.attributes = entry.dwFileAttributes;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            snapshot[relative + "\\"] = state;
        } else {
            state.content = ReadFileText(folder + "\\" + relative).value_or("<unreadable>");
            state.written = entry.ftLastWriteTime;
            snapshot[relative] = state;
        }
    });
    return snapshot;
}

// Every file and folder as it was: none gone, none changed, none left behind.
void ExpectSame(const std::map<std::string, FileState>& before, const std::map<std::string, FileState>& after) {
    for (const auto& [name, state] : before) {
        const auto found = after.find(name);
        if (found == after.end()) {
            ADD_FAILURE() << name << " is gone";
        } else {
            EXPECT_TRUE(found->second == state) << name << " differs";
        }
    }
    for (const auto& [name, state] : after) EXPECT_EQ(before.count(name), 1u) << name << " was left behind";
}

// Bytes that don't compress, so that the files fill a set of cabinets.
std::string Noise(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string Name(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.txt", i);
    return name;
}

// An install folder that holds older versions of some of the package's files (one of them
// read-only, if asked), under the fixture's root, which is what the snapshot covers.
void PlaceOlderFiles(const SetupFixture& fixture, int count, bool oneReadOnly) {
    CreateDirectoryA(fixture.installFolder.c_str(), nullptr);
    CreateDirectoryA((fixture.installFolder + "\\keep").c_str(), nullptr);
    ASSERT_TRUE(WriteFileText(fixture.installFolder + "\\keep\\mine.txt", "the user's own file"));
    for (int i = 0; i < count; ++i) {
        const std::string path = fixture.installFolder + "\\" + Name(i);
        ASSERT_TRUE(WriteFileText(path, "older version " + std::to_string(i)));
        SetWriteYear(path, 1990);
    }
    if (oneReadOnly) SetFileAttributesA((fixture.installFolder + "\\" + Name(1)).c_str(), FILE_ATTRIBUTE_READONLY);
}

}  // namespace

TEST(Rollback, CancelWhileFilesAreCopiedPutsBackEveryFile) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({4, 6});
    fixture.package.settings.ExistingFileRule = 2;  // replace older files without asking
    fixture.package.settings.ReplaceReadOnly = 1;
    constexpr int FILE_COUNT = 3000;
    for (int i = 0; i < FILE_COUNT; ++i) {
        const std::string destination =
            i % 3 == 2 ? "<InstallFolder>\\new\\deeper\\" + Name(i) : "<InstallFolder>\\" + Name(i);
        fixture.AddFile(Name(i), "packaged " + std::to_string(i) + std::string(1500, 'p'), destination);
    }
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    PlaceOlderFiles(fixture, 60, false);  // the rule would ask for a read-only one
    const auto before = Snapshot(fixture.root + "\\app");

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    // Cancel once the copying is under way: the first new file is there.
    const std::string started = fixture.installFolder + "\\" + Name(90);
    const DWORD start = GetTickCount();
    while (!FileExists(started) && GetTickCount() - start < 180000) Sleep(5);
    ASSERT_TRUE(FileExists(started));
    ASSERT_TRUE(robot::ClickControlId(run.wizard(), IDCANCEL));
    auto confirm = run.WaitForMessage();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->window.caption, "Message 0");
    ASSERT_TRUE(run.Answer(*confirm, "Yes"));
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "5");
    EXPECT_FALSE(FileExists(fixture.installFolder + "\\" + Name(FILE_COUNT - 1)));  // it was cut short

    ExpectSame(before, Snapshot(fixture.root + "\\app"));
    EXPECT_EQ(GetFileAttributesA((fixture.workFolder + "\\~vnbak").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(Rollback, AFailureLateInTheListOrADamagedCabinetLeavesNothingChanged) {
    for (const char* failure : {"blocked folder", "damaged cabinet"}) {
        SCOPED_TRACE(failure);
        SetupFixture fixture(TestName() + (failure[0] == 'b' ? "Blocked" : "Damaged"));
        fixture.EnableOnly({4, 6});
        fixture.package.settings.ExistingFileRule = 0;  // replace without asking
        fixture.package.settings.ReplaceReadOnly = 1;
        for (int i = 0; i < 40; ++i)
            fixture.AddFile(Name(i), "packaged " + std::to_string(i) + Noise(30000, i),
                            i < 20 ? "" : "<InstallFolder>\\made\\" + Name(i));
        // A file where a folder should be: the entry after the first 40 can't be written.
        fixture.AddFile("late.txt", "late", "<InstallFolder>\\keep\\mine.txt\\late.txt");
        fixture.cabinetOptions.maxCabinetSize = 200000;  // a set of several cabinets
        std::string error;
        ASSERT_TRUE(fixture.Write(error)) << error;
        ASSERT_GE(fixture.package.CabinetNames.size(), 2u);
        if (failure[0] == 'd') {
            // The second cabinet of the set is cut short.
            const std::string cabinet = fixture.workFolder + "\\" + fixture.package.CabinetNames[1];
            ASSERT_TRUE(WriteFileText(cabinet, ReadFileText(cabinet)->substr(0, 1000)));
        }
        PlaceOlderFiles(fixture, 10, true);
        const auto before = Snapshot(fixture.root + "\\app");

        SetupRun run;
        ASSERT_TRUE(run.Start(fixture));
        auto message = run.WaitForMessage();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->window.caption, failure[0] == 'b' ? "Message 11" : "Message 16") << message->path;
        ASSERT_TRUE(run.Answer(*message, "OK"));
        while (auto another = run.WaitForMessage(3000)) {
            if (!run.Answer(*another, "OK")) break;
        }
        EXPECT_EQ(run.WaitForExit(), 1u);
        EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "3");
        ExpectSame(before, Snapshot(fixture.root + "\\app"));
    }
}

TEST(Rollback, ACompleteInstallationKeepsNoBackup) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({4});
    fixture.package.settings.ExistingFileRule = 0;
    fixture.package.settings.ReplaceReadOnly = 1;
    for (int i = 0; i < 10; ++i) fixture.AddFile(Name(i), "new " + std::to_string(i));
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    PlaceOlderFiles(fixture, 5, true);
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "0");
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\" + Name(1)), std::optional<std::string>("new 1"));
    EXPECT_EQ(GetFileAttributesA((fixture.workFolder + "\\~vnbak").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA((fixture.workFolder + "\\~vn30").c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace e2e

namespace e2e {

// A replaced file that the rollback can't put back (something took its place while the failure
// was shown) keeps its earlier content in the backup folder, which stays with a journal of what
// is left; the log names the backup and the file. Every other file is put back.
TEST(Rollback, AFileThatCantBePutBackKeepsItsBackupAndTheLogNamesIt) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({4, 6});
    fixture.package.settings.ExistingFileRule = 0;  // replace without asking
    for (int i = 0; i < 10; ++i) fixture.AddFile(Name(i), "packaged " + std::to_string(i));
    // A file where a folder should be: the entry after the first ten can't be written.
    fixture.AddFile("late.txt", "late", "<InstallFolder>\\keep\\mine.txt\\late.txt");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    const std::string log = fixture.root + "\\setup log.txt";
    ASSERT_TRUE(WritePrivateProfileStringA("ADRTP", "LogFile", log.c_str(), fixture.iniPath.c_str()));
    PlaceOlderFiles(fixture, 5, false);

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    auto message = run.WaitForMessage();
    ASSERT_TRUE(message);
    const std::string blocked = fixture.installFolder + "\\" + Name(2);
    ASSERT_EQ(ReadFileText(blocked), std::optional<std::string>("packaged 2"));
    ASSERT_TRUE(DeleteFileA(blocked.c_str()));
    ASSERT_TRUE(CreateDirectoryA(blocked.c_str(), nullptr));
    ASSERT_TRUE(run.Answer(*message, "OK"));
    while (auto another = run.WaitForMessage(3000)) {
        if (!run.Answer(*another, "OK")) break;
    }
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "3");
    for (int i : {0, 1, 3, 4})
        EXPECT_EQ(ReadFileText(fixture.installFolder + "\\" + Name(i)), "older version " + std::to_string(i));
    EXPECT_FALSE(FileExists(fixture.installFolder + "\\" + Name(7)));

    const std::string backups = fixture.workFolder + "\\~vnbak";
    EXPECT_TRUE(FileExists(backups + "\\changes.jnl"));
    std::string backup;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((backups + "\\*.bak").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << "no backup is left";
    backup = backups + "\\" + found.cFileName;
    EXPECT_FALSE(FindNextFileA(search, &found)) << "more backups are left than files not put back";
    FindClose(search);
    EXPECT_EQ(ReadFileText(backup), std::optional<std::string>("older version 2"));
    const std::string text = ReadFileText(log).value_or("");
    EXPECT_NE(text.find(backup + " is " + blocked), std::string::npos) << backup << "\n" << text;
}

}  // namespace e2e
