// The launcher's work folder under Wine: the access list it is created with, read back; a name
// that exists is never used; a held file can be read but not changed, renamed or deleted, and
// one changed before it was held is found; the folder is known to hold only what was put there.
// (Wine does not enforce access lists: the tests read them back instead.)
#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "format/sha256.h"
#include "launcher/work_folder.h"
#include "tests/support/access_check.h"

using namespace launcher;
using namespace access_check;

namespace {

std::string TestName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// A fresh folder of the test's own under the temporary folder.
std::string OwnFolder() {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string folder = std::string(temp) + "vt-work-folder-" + TestName() + "-" +
                               std::to_string(GetCurrentProcessId());
    RemoveTreePatiently(folder);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool WriteText(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    return CloseHandle(file) && ok;
}

// The random numbers of a test, in order; the last is repeated.
std::vector<uint64_t> g_numbers;
size_t g_drawn = 0;

std::string Hex(uint64_t number) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text;
    for (int digit = 15; digit >= 0; --digit) text.push_back(DIGITS[(number >> (4 * digit)) & 0xF]);
    return text;
}

std::string TestRandom() {
    if (g_numbers.empty()) return {};
    return Hex(g_numbers[std::min(g_drawn++, g_numbers.size() - 1)]);
}

// The name of the work folder for a number.
std::string WorkFolderName(uint64_t number) { return WORK_FOLDER_PREFIX + Hex(number); }

// A work folder under parent, named after number.
void CreateNamed(WorkFolder& folder, const std::string& parent, common::Audience audience, uint64_t number) {
    g_numbers = {number};
    g_drawn = 0;
    std::string problem;
    ASSERT_TRUE(folder.Create(parent, audience, problem, TestRandom)) << problem;
}

class CountingProgress : public VerifyProgress {
public:
    bool Continue(uint64_t done) override {
        last = done;
        return !stop;
    }
    uint64_t last = 0;
    bool stop = false;
};

format::Sha256Digest HashOf(const std::string& text) { return format::Sha256::Of(text.data(), text.size()); }

}  // namespace

// Elevated: SYSTEM and the Administrators; for a run as the user: SYSTEM and that user. Full
// control, handed down to everything below, protected from the parent's entries. Wine keeps
// no descriptor on disk, so the descriptor is read as it is handed to CreateDirectory; what
// Wine keeps of it (the Unix permissions) lets no other user in, where a folder made without it
// does.
TEST(WorkFolder, ProtectedFolderAdmitsOnlySystemAndTheChosenUsers) {
    const std::string parent = OwnFolder() + "\\";
    const struct {
        common::Audience audience;
        std::string other;
    } cases[] = {{common::Audience::Administrators, WellKnown(WinBuiltinAdministratorsSid)},
                 {common::Audience::CurrentUser, CurrentUser()}};
    uint64_t number = 1;
    for (const auto& c : cases) {
        common::ProtectedSecurity security(c.audience, common::ObjectKind::Folder);
        ASSERT_TRUE(security.valid()) << GetLastError();
        ASSERT_TRUE(IsValidSecurityDescriptor(security.attributes()->lpSecurityDescriptor));
        const AccessList list = Describe(security.attributes()->lpSecurityDescriptor);
        EXPECT_TRUE(list.protectedList);
        EXPECT_EQ(list.sids, (std::set<std::string>{WellKnown(WinLocalSystemSid), c.other}));
        EXPECT_TRUE(list.allAllowing && list.allFullControl && list.allHandedDown);

        WorkFolder folder;
        ASSERT_NO_FATAL_FAILURE(CreateNamed(folder, parent, c.audience, number++));
        EXPECT_TRUE(GrantsNothingToOthers(folder.path())) << folder.path();
    }
    const std::string plain = parent + "plain";
    ASSERT_TRUE(CreateDirectoryA(plain.c_str(), nullptr));
    EXPECT_FALSE(GrantsNothingToOthers(plain)) << "the check above would see nothing";
    // Wine runs every program as a member of the Administrators.
    EXPECT_EQ(AudienceOfThisRun(), common::Audience::Administrators);
    RemoveTreePatiently(parent);
}

// A folder (or a file) planted under the name the generator gives first is passed over: the
// next name is drawn, and what was planted stays untouched.
TEST(WorkFolder, ANameThatExistsIsNeverUsed) {
    const std::string parent = OwnFolder() + "\\";
    const uint64_t planted = 0x0123456789ABCDEFull, plantedFile = 0x1111222233334444ull, fresh = 0xFEDCBA9876543210ull;
    EXPECT_EQ(WorkFolderName(planted), "vts0123456789ABCDEF");
    ASSERT_TRUE(CreateDirectoryA((parent + WorkFolderName(planted)).c_str(), nullptr));
    ASSERT_TRUE(WriteText(parent + WorkFolderName(planted) + "\\version.dll", "planted"));
    ASSERT_TRUE(WriteText(parent + WorkFolderName(plantedFile), "planted"));

    g_numbers = {planted, plantedFile, fresh};
    g_drawn = 0;
    std::string problem;
    {
        WorkFolder folder;
        ASSERT_TRUE(folder.Create(parent, common::Audience::Administrators, problem, TestRandom)) << problem;
        EXPECT_EQ(folder.path(), parent + WorkFolderName(fresh));
        EXPECT_EQ(g_drawn, 3u);
        EXPECT_TRUE(GrantsNothingToOthers(folder.path()));
    }
    EXPECT_FALSE(Exists(parent + WorkFolderName(fresh))) << "the folder goes with its object";
    EXPECT_TRUE(Exists(parent + WorkFolderName(planted) + "\\version.dll"));
    EXPECT_TRUE(Exists(parent + WorkFolderName(plantedFile)));

    // Every name taken, or no random numbers at all: no folder, and a reason.
    g_numbers = {planted};
    g_drawn = 0;
    WorkFolder taken;
    EXPECT_FALSE(taken.Create(parent, common::Audience::Administrators, problem, TestRandom));
    EXPECT_NE(problem.find("No new folder"), std::string::npos) << problem;
    g_numbers.clear();
    WorkFolder noRandom;
    EXPECT_FALSE(noRandom.Create(parent, common::Audience::Administrators, problem, TestRandom));
    EXPECT_NE(problem.find("No folder can be created"), std::string::npos) << problem;
    EXPECT_TRUE(noRandom.path().empty());
    RemoveTreePatiently(parent);
}

// Held from its check on: read by others, but not written, replaced, renamed or deleted; after
// Release it can be.
TEST(WorkFolder, AHeldFileCanBeReadButNotChangedReplacedRenamedOrDeleted) {
    const std::string parent = OwnFolder() + "\\";
    WorkFolder folder;
    ASSERT_NO_FATAL_FAILURE(CreateNamed(folder, parent, common::Audience::Administrators, 42));
    std::string problem;
    const std::string content(3 << 20, 'i');  // more than one piece of the check
    const std::string path = folder.Child("install.exe");
    ASSERT_TRUE(WriteText(path, content));
    ASSERT_TRUE(WriteText(parent + "swap.exe", "swapped"));
    CountingProgress progress;
    ASSERT_TRUE(folder.Hold("install.exe", content.size(), HashOf(content), progress, problem)) << problem;
    EXPECT_EQ(progress.last, content.size());

    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(MoveFileExA((parent + "swap.exe").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(MoveFileA(path.c_str(), (parent + "moved.exe").c_str()));

    folder.Release();
    EXPECT_TRUE(MoveFileExA((parent + "swap.exe").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    RemoveTreePatiently(parent);
}

// A file changed between its extraction and its check is found by the check: other content
// of the same size, a longer or a shorter file. Stopping the check stops it without a problem.
TEST(WorkFolder, AFileChangedBeforeItIsHeldIsFound) {
    const std::string parent = OwnFolder() + "\\";
    WorkFolder folder;
    ASSERT_NO_FATAL_FAILURE(CreateNamed(folder, parent, common::Audience::CurrentUser, 7));
    std::string problem;
    const std::string genuine = "the genuine setup file";
    for (const std::string& swapped : {std::string("the swapped-in file!!!"), genuine + "x", genuine.substr(1)}) {
        ASSERT_TRUE(WriteText(folder.Child("setup.pkg"), swapped));
        CountingProgress progress;
        problem.clear();
        EXPECT_FALSE(folder.Hold("setup.pkg", genuine.size(), HashOf(genuine), progress, problem)) << swapped;
        EXPECT_NE(problem.find("was changed after setup extracted it"), std::string::npos) << problem;
        EXPECT_TRUE(DeleteFileA(folder.Child("setup.pkg").c_str())) << "a file that failed its check is not held";
    }
    ASSERT_TRUE(WriteText(folder.Child("setup.pkg"), genuine));
    CountingProgress stopping;
    stopping.stop = true;
    problem.clear();
    EXPECT_FALSE(folder.Hold("setup.pkg", genuine.size(), HashOf(genuine), stopping, problem));
    EXPECT_TRUE(problem.empty()) << problem;
    EXPECT_FALSE(folder.Hold("missing.cab", 1, HashOf("x"), stopping, problem));
    EXPECT_NE(problem.find("missing.cab"), std::string::npos) << problem;
}

// Before install.exe starts, the folder holds the payload's files and the ini, and anything
// else is named: a planted DLL, a folder, a folder under a listed name.
TEST(WorkFolder, HoldsOnlyNamesWhatElseIsThere) {
    const std::string parent = OwnFolder() + "\\";
    WorkFolder folder;
    ASSERT_NO_FATAL_FAILURE(CreateNamed(folder, parent, common::Audience::Administrators, 9));
    std::string problem;
    const std::vector<std::string> names = {"install.exe", "setup.pkg", "setup.ini"};
    for (const std::string& name : names) ASSERT_TRUE(WriteText(folder.Child(name), name));
    EXPECT_TRUE(folder.HoldsOnly({"INSTALL.EXE", "setup.pkg", "Setup.ini"}, problem)) << problem;
    EXPECT_FALSE(folder.HoldsOnly({"install.exe", "setup.pkg"}, problem));
    EXPECT_NE(problem.find("setup.ini"), std::string::npos) << problem;

    ASSERT_TRUE(WriteText(folder.Child("version.dll"), "planted"));
    EXPECT_FALSE(folder.HoldsOnly(names, problem));
    EXPECT_NE(problem.find("version.dll"), std::string::npos) << problem;
    DeleteFileA(folder.Child("version.dll").c_str());
    ASSERT_TRUE(CreateDirectoryA(folder.Child("~vnbak").c_str(), nullptr));
    EXPECT_FALSE(folder.HoldsOnly(names, problem));
    EXPECT_FALSE(folder.HoldsOnly({"install.exe", "setup.pkg", "setup.ini", "~vnbak"}, problem))
        << "a folder is never one of the setup files";
}

// A folder that keeps only its backups: everything else goes, the backups and the folder stay.
TEST(WorkFolder, KeepOnlyLeavesTheFolderWithThatChild) {
    const std::string parent = OwnFolder() + "\\";
    std::string path;
    {
        WorkFolder folder;
        ASSERT_NO_FATAL_FAILURE(CreateNamed(folder, parent, common::Audience::Administrators, 11));
        path = folder.path();
        ASSERT_TRUE(WriteText(folder.Child("install.exe"), "x"));
        ASSERT_TRUE(CreateDirectoryA(folder.Child("~vn30").c_str(), nullptr));
        ASSERT_TRUE(WriteText(folder.Child("~vn30\\a.txt"), "x"));
        ASSERT_TRUE(CreateDirectoryA(folder.Child("~vnbak").c_str(), nullptr));
        ASSERT_TRUE(WriteText(folder.Child("~vnbak\\1.bak"), "earlier"));
        folder.KeepOnly("~vnbak");
    }
    EXPECT_TRUE(Exists(path + "\\~vnbak\\1.bak"));
    EXPECT_FALSE(Exists(path + "\\install.exe"));
    EXPECT_FALSE(Exists(path + "\\~vn30"));
    RemoveTreePatiently(parent);
}

// TMP and TEMP name a folder that does not exist: no temporary folder (setup.exe then says so),
// never the root of a drive.
TEST(WorkFolder, NoTemporaryFolderWhenTheVariablesNameNone) {
    char tmp[MAX_PATH] = {}, temp[MAX_PATH] = {};
    GetEnvironmentVariableA("TMP", tmp, sizeof tmp);
    GetEnvironmentVariableA("TEMP", temp, sizeof temp);
    const std::string own = OwnFolder();
    SetEnvironmentVariableA("TMP", own.c_str());
    SetEnvironmentVariableA("TEMP", own.c_str());
    const std::string found = TemporaryFolder();
    EXPECT_EQ(found.back(), '\\');
    EXPECT_TRUE(Exists(found)) << found;
    SetEnvironmentVariableA("TMP", (own + "\\missing").c_str());
    SetEnvironmentVariableA("TEMP", (own + "\\missing").c_str());
    EXPECT_EQ(TemporaryFolder(), "");
    SetEnvironmentVariableA("TMP", tmp);
    SetEnvironmentVariableA("TEMP", temp);
    RemoveTreePatiently(own);
}
