// The places an elevated setup writes what it later runs or reads, under Wine: the protected
// descriptors, folders made new with random names, the removal batch made new or put in a
// folder of its own, and a log that is never written through a link.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "common/protected_folder.h"
#include "common/removal_batch.h"
#include "common/run_log.h"
#include "common/self_removal.h"
#include "test_program.h"
#include "test_support.h"

using namespace actions_test;

namespace {

constexpr DWORD BATCH_LIMIT_MS = 60000;

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool WaitUntil(const std::function<bool()>& condition, DWORD limit = BATCH_LIMIT_MS) {
    for (const DWORD start = GetTickCount(); GetTickCount() - start < limit; Sleep(50))
        if (condition()) return true;
    return condition();
}

// The descriptor given to CreateDirectory / CreateFile, as SDDL text read back from it.
std::string TextOf(common::ProtectedSecurity& security) {
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(security.attributes()->lpSecurityDescriptor,
                                                              SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
                                                              nullptr))
        return {};
    std::string result = text;
    LocalFree(text);
    return result;
}

class ProtectedPlaces : public ::testing::Test {
protected:
    void SetUp() override {
        root = ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The batch's own folder goes under the temporary folder: this test's.
        temp = root + "\\temp";
        CreateDirectoryA(temp.c_str(), nullptr);
        char old[MAX_PATH] = {};
        GetEnvironmentVariableA("TMP", old, MAX_PATH);
        oldTmp = old;
        GetEnvironmentVariableA("TEMP", old, MAX_PATH);
        oldTemp = old;
        SetEnvironmentVariableA("TMP", temp.c_str());
        SetEnvironmentVariableA("TEMP", temp.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableA("TMP", oldTmp.c_str());
        SetEnvironmentVariableA("TEMP", oldTemp.c_str());
        // Starting a batch raises this program's priority so that it ends first; a test goes on.
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
        SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
        RemoveTree(root);
    }
    // Starts the removal batch for a stand-in program file, with its text made as install does.
    bool StartBatch(const std::string& preferred, const std::string& program) {
        return common::StartRemovalBatch(preferred, [&](const std::string& batch, const std::string& folder) {
            return std::optional<std::string>(common::RemovalBatchText(program, root + "\\never", batch, folder));
        });
    }
    std::string root, temp, oldTmp, oldTemp;
};

}  // namespace

// Explicit and protected: nothing of the parent's entries applies, and only the audience's
// accounts have any access.
TEST_F(ProtectedPlaces, DescriptorsGrantOnlyTheirAudience) {
    const std::string user = common::CurrentUserSid();
    ASSERT_EQ(user.rfind("S-1-", 0), 0u) << user;
    struct Case {
        common::Audience audience;
        common::ObjectKind kind;
        std::string expected;
    };
    const Case cases[] = {
        {common::Audience::Administrators, common::ObjectKind::Folder, "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
        {common::Audience::CurrentUser, common::ObjectKind::Folder,
         "D:P(A;OICI;FA;;;" + user + ")(A;OICI;FA;;;SY)"},
        {common::Audience::UserAndAdministrators, common::ObjectKind::File,
         "D:P(A;;FA;;;" + user + ")(A;;FA;;;SY)(A;;FA;;;BA)"},
    };
    for (const Case& c : cases) {
        common::ProtectedSecurity security(c.audience, c.kind);
        ASSERT_TRUE(security.valid()) << c.expected;
        EXPECT_EQ(security.text(), c.expected);
        EXPECT_EQ(TextOf(security), c.expected);
        EXPECT_EQ(security.attributes()->bInheritHandle, FALSE);
    }
}

// Each folder is new, named by 64 random bits; a parent that isn't there makes none.
TEST_F(ProtectedPlaces, FoldersAreMadeNewWithRandomNames) {
    std::string first, second;
    DWORD error = 0;
    ASSERT_TRUE(common::CreateProtectedFolder(root, "Test ", common::Audience::CurrentUser, first, error));
    ASSERT_TRUE(common::CreateProtectedFolder(root + "\\", "Test ", common::Audience::CurrentUser, second, error));
    EXPECT_NE(first, second);
    for (const std::string& folder : {first, second}) {
        ASSERT_EQ(folder.rfind(root + "\\Test ", 0), 0u) << folder;
        const std::string random = folder.substr(root.size() + 6);
        EXPECT_EQ(random.size(), 16u) << folder;
        EXPECT_EQ(random.find_first_not_of("0123456789ABCDEF"), std::string::npos) << folder;
        EXPECT_EQ(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY, DWORD{FILE_ATTRIBUTE_DIRECTORY});
    }
    std::string none;
    EXPECT_FALSE(common::CreateProtectedFolder(root + "\\missing\\deeper", "Test ", common::Audience::CurrentUser,
                                               none, error));
    EXPECT_EQ(error, DWORD{ERROR_PATH_NOT_FOUND});
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(common::RandomHex64().size(), 16u);
    EXPECT_NE(common::RandomHex64(), common::RandomHex64());
}

// A file planted where the batch goes is never written to: it is deleted and the batch made
// new in its place; the batch removes the program, then itself.
TEST_F(ProtectedPlaces, ABatchPlantedAtThePreferredPlaceIsReplacedByANewOne) {
    const std::string program = root + "\\program.exe", preferred = root + "\\vnremov.bat";
    ASSERT_TRUE(WriteFile(program, "the program"));
    ASSERT_TRUE(WriteFile(preferred, "echo planted> \"" + root + "\\planted-ran.txt\"\r\n"));
    ASSERT_TRUE(StartBatch(preferred, program));
    EXPECT_TRUE(WaitUntil([&] { return !Exists(program) && !Exists(preferred); })) << FilesIn(root).size();
    EXPECT_FALSE(Exists(root + "\\planted-ran.txt"));
}

// A file there that can't be deleted (held open by another program): the batch goes into a
// new protected folder of its own under the temporary folder, and removes that folder on its
// last line. (Wine's command interpreter holds the batch file open until it ends, so there the
// folder stays, empty; Windows' reads the file line by line and the folder goes too.)
TEST_F(ProtectedPlaces, ABatchThatCantBeMadeNewThereGetsAFolderOfItsOwn) {
    const std::string program = root + "\\program.exe", preferred = root + "\\vnremov.bat";
    ASSERT_TRUE(WriteFile(program, "the program"));
    ASSERT_TRUE(WriteFile(preferred, "planted"));
    HANDLE held = CreateFileA(preferred.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string batchPath, batchFolder, text;
    ASSERT_TRUE(common::StartRemovalBatch(preferred, [&](const std::string& batch, const std::string& folder) {
        batchPath = batch;
        batchFolder = folder;
        text = common::RemovalBatchText(program, root + "\\never", batch, folder);
        return std::optional<std::string>(text);
    }));
    ASSERT_EQ(batchFolder.rfind(temp + "\\" + common::REMOVAL_BATCH_FOLDER_PREFIX, 0), 0u) << batchFolder;
    EXPECT_EQ(batchPath, batchFolder + "\\vnremov.bat");
    EXPECT_NE(text.find("del \"" + batchPath + "\" >nul 2>&1 & rmdir \"" + batchFolder + "\" >nul 2>&1\r\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(WaitUntil([&] { return !Exists(program) && !Exists(batchPath); }))
        << "program " << (Exists(program) ? "still there" : "gone");
    EXPECT_TRUE(FilesIn(temp).empty() || FilesIn(batchFolder).empty());
    CloseHandle(held);
    EXPECT_EQ(ReadFile(preferred), "planted");
}

// The log: made when missing, appended to when there, and never written through a file that
// has other names (a hard link to something else) or through a folder.
TEST_F(ProtectedPlaces, ALogIsAppendedButNeverThroughALink) {
    const std::string path = root + "\\setup.log";
    {
        common::RunLog log;
        ASSERT_TRUE(log.Open(path.c_str())) << log.problem();
        log.Line("first");
    }
    {
        common::RunLog log;
        ASSERT_TRUE(log.Open(path.c_str())) << log.problem();
        log.Line("second");
    }
    const std::string text = ReadFile(path);
    EXPECT_NE(text.find("first"), std::string::npos);
    EXPECT_LT(text.find("first"), text.find("second"));

    const std::string precious = root + "\\precious.txt", linked = root + "\\linked.log";
    ASSERT_TRUE(WriteFile(precious, "keep me"));
    ASSERT_TRUE(CreateHardLinkA(linked.c_str(), precious.c_str(), nullptr));
    common::RunLog log;
    EXPECT_FALSE(log.Open(linked.c_str()));
    EXPECT_NE(log.problem().find("hard links"), std::string::npos) << log.problem();
    log.Line("must not arrive");
    log.Close();
    EXPECT_EQ(ReadFile(precious), "keep me");
    EXPECT_FALSE(log.Open(root.c_str()));
    EXPECT_FALSE(log.problem().empty());
}
