// The installation actions seen from outside: install.exe run under Wine on setups built by
// our writers, driven by the robot. Each test checks files, registry and launcher ini.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "setup_harness.h"

namespace e2e {
namespace {

constexpr const char* TEST_KEY = "Software\\VantorilActionsTest";
constexpr const char* RUN_ONCE_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// Packed DOS date of June 1st of a year.
uint16_t DosDate(int year) {
    return static_cast<uint16_t>(((year - 1980) << 9) | (6 << 5) | 1);
}

bool Registered(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(TEST_KEY) + "\\Registered").c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    const bool found = RegQueryValueExA(key, path.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
}


// Presses through an install of pages 4 and 6 and finishes, answering questions in order.
struct Answered {
    int code;
    std::string path;
};
std::vector<Answered> InstallAnswering(SetupRun& run, const std::vector<std::string>& answers) {
    std::vector<Answered> seen;
    size_t next = 0;
    for (;;) {
        if (auto page = run.CurrentPage(); page && page->slot == 6) break;
        if (auto message = run.WaitForMessage(300)) {
            const int code = std::atoi(message->window.caption.c_str() + 8);  // "Message N"
            seen.push_back({code, message->path});
            if (next >= answers.size()) break;
            if (!run.Answer(*message, answers[next++])) break;
        }
        if (run.WaitForExit(0)) break;
    }
    return seen;
}

void Finish(SetupRun& run) {
    ASSERT_TRUE(run.WaitForSlot(6, 30000));
    ASSERT_TRUE(run.Press(FINISH));
    EXPECT_EQ(run.WaitForExit(), 1u);
}

}  // namespace

TEST(Actions, AskingRuleWithYesToAllAndAReadOnlyFileKept) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({SLOT_PROGRESS, SLOT_COMPLETE});
    fixture.package.settings.ExistingFileRule = 3;
    fixture.package.settings.ReplaceReadOnly = 0;
    for (const char* name : {"a.txt", "b.txt", "c.txt", "locked.txt"}) fixture.AddFile(name, std::string("new ") + name);
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    CreateDirectoryA(fixture.installFolder.c_str(), nullptr);
    for (const char* name : {"a.txt", "b.txt", "c.txt", "locked.txt"})
        ASSERT_TRUE(WriteFileText(fixture.installFolder + "\\" + name, std::string("old ") + name));
    SetFileAttributesA((fixture.installFolder + "\\locked.txt").c_str(), FILE_ATTRIBUTE_READONLY);

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    const auto seen = InstallAnswering(run, {YES_TO_ALL});
    ASSERT_EQ(seen.size(), 1u);  // one question, then yes to all answers the rest
    EXPECT_EQ(seen[0].code, 1);
    EXPECT_EQ(seen[0].path, fixture.installFolder + "\\a.txt");
    Finish(run);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ(ReadFileText(fixture.installFolder + "\\" + name), std::string("new ") + name);
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\locked.txt"), "old locked.txt");  // read-only: kept
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "1");
    SetFileAttributesA((fixture.installFolder + "\\locked.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Actions, VersionAndDateRules) {
    struct Case {
        int rule;
        std::vector<std::string> answers;
        std::vector<int> asked;
        bool libraryReplaced, textReplaced;
    } cases[] = {
        // The installed library has the higher version; the installed text file the later date.
        {2, {}, {}, false, false},
        {4, {"No", "Yes"}, {3, 3}, false, true},
        {0, {}, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule));
        SetupFixture fixture(TestName() + std::to_string(c.rule));
        fixture.EnableOnly({SLOT_PROGRESS, SLOT_COMPLETE});
        fixture.package.settings.ExistingFileRule = c.rule;
        fixture.AddFile("lib.dll", ModuleBytes(MODULE_V1));
        fixture.AddFile("notes.txt", "packaged notes");
        fixture.files.back().date = DosDate(2004);
        std::string error;
        ASSERT_TRUE(fixture.Write(error)) << error;
        CreateDirectoryA(fixture.installFolder.c_str(), nullptr);
        const std::string library = fixture.installFolder + "\\lib.dll", notes = fixture.installFolder + "\\notes.txt";
        ASSERT_TRUE(WriteFileText(library, ModuleBytes(MODULE_V2)));
        SetWriteYear(library, 1999);  // older by date, newer by version
        ASSERT_TRUE(WriteFileText(notes, "installed notes"));
        SetWriteYear(notes, 2010);

        SetupRun run;
        ASSERT_TRUE(run.Start(fixture));
        ASSERT_TRUE(run.WaitForWizard());
        const auto seen = InstallAnswering(run, c.answers);
        std::vector<int> codes;
        for (const Answered& a : seen) codes.push_back(a.code);
        EXPECT_EQ(codes, c.asked);
        if (!seen.empty()) {
            EXPECT_EQ(seen[0].path, library);
        }
        Finish(run);
        EXPECT_TRUE(ReadFileText(library) == ModuleBytes(c.libraryReplaced ? MODULE_V1 : MODULE_V2));
        EXPECT_EQ(ReadFileText(notes), c.textReplaced ? "packaged notes" : "installed notes");
    }
}

TEST(Actions, SpannedCabinetSetInstallsEveryFile) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({SLOT_PROGRESS, SLOT_COMPLETE});
    fixture.cabinetOptions.compression.kind = builder::CompressionKind::Stored;
    fixture.cabinetOptions.maxCabinetSize = 50000;
    std::vector<std::string> contents;
    for (int i = 0; i < 8; ++i) {
        contents.push_back(std::string(15000 + 3001 * i, static_cast<char>('a' + i)));
        fixture.AddFile("part" + std::to_string(i) + ".bin", contents.back(),
                        "<InstallFolder>\\parts\\part" + std::to_string(i) + ".bin");
    }
    fixture.package.settings.DeleteCabinets = 1;
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    ASSERT_GE(fixture.package.CabinetNames.size(), 3u);

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    Finish(run);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ReadFileText(fixture.installFolder + "\\parts\\part" + std::to_string(i) + ".bin"), contents[i]) << i;
    for (const std::string& name : fixture.package.CabinetNames)
        EXPECT_FALSE(FileExists(fixture.workFolder + "\\" + name)) << name;
    EXPECT_FALSE(FileExists(fixture.workFolder + "\\~vn30"));
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "1");
}

// A library in use is deferred; registration and registry wait for the restart; the RunOnce
// command (run by Wine as at a new start) replaces it, registers it, writes the registry and
// removes its protected folder (the copy of install.exe in it last, through its batch).
TEST(Actions, FileInUseIsReplacedByTheResumeRunAfterTheRestart) {
    DeleteRegistryTree(HKEY_CURRENT_USER, TEST_KEY);
    SetupFixture fixture(TestName());
    fixture.EnableOnly({SLOT_PROGRESS, SLOT_COMPLETE});
    fixture.AddFile("busy.dll", ModuleBytes(MODULE_V2));
    fixture.AddFile("free.txt", "free");
    fixture.package.SelfRegisterList = "busy.dll|";
    const std::string registry =
        "HKEY_CURRENT_USER\\Software\\VantorilActionsTest\\E2E;(Default);<InstallFolder>\\busy.dll;String|";
    fixture.package.blocks[RegistryText].assign(registry.begin(), registry.end());
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    CreateDirectoryA(fixture.installFolder.c_str(), nullptr);
    const std::string busy = fixture.installFolder + "\\busy.dll";
    ASSERT_TRUE(WriteFileText(busy, ModuleBytes(MODULE_V1)));
    Holder holder(busy);
    ASSERT_TRUE(holder.holding());
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    ASSERT_TRUE(run.WaitForSlot(6, 30000));
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\free.txt"), "free");
    EXPECT_FALSE(ReadRegistryString(HKEY_CURRENT_USER, std::string(TEST_KEY) + "\\E2E", ""));  // held back
    EXPECT_FALSE(Registered(busy));
    ASSERT_TRUE(run.Press(FINISH));
    auto restart = run.WaitForMessage();
    ASSERT_TRUE(restart);
    EXPECT_EQ(restart->window.caption, "Message 15");
    // The command was stored with the installation, before the question.
    const auto command = ReadRegistryString(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, "Vantoril");
    ASSERT_TRUE(command);
    const std::string resumeFolder = command->substr(1, command->find("\\install.exe\"") - 1);
    EXPECT_EQ(GetFileAttributesA(resumeFolder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD{FILE_ATTRIBUTE_DIRECTORY});
    holder.Release();  // the restart ends the program that held the file
    EXPECT_TRUE(ReadFileText(busy) == ModuleBytes(MODULE_V1));  // deferred: still the old one
    ASSERT_TRUE(run.Answer(*restart, "Yes"));

    // Wine runs the RunOnce entries when install.exe restarts Windows; the resume run ends
    // by removing its folder, install.exe last, through the batch.
    bool removed = false;
    for (int i = 0; i < 600 && !removed; ++i) {
        removed = GetFileAttributesA(resumeFolder.c_str()) == INVALID_FILE_ATTRIBUTES;
        if (!removed) Sleep(100);
    }
    EXPECT_TRUE(removed) << resumeFolder;
    EXPECT_TRUE(ReadFileText(busy) == ModuleBytes(MODULE_V2));
    EXPECT_TRUE(Registered(busy));
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, std::string(TEST_KEY) + "\\E2E", "").value_or(""), busy);
    EXPECT_FALSE(ReadRegistryString(HKEY_LOCAL_MACHINE, RUN_ONCE_KEY, "Vantoril"));
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "");  // a restart reports nothing
    DeleteRegistryTree(HKEY_CURRENT_USER, TEST_KEY);
}

}  // namespace e2e
