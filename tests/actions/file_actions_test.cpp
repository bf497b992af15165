// The file actions on real files and folders under Wine: folders, path kinds, files in use,
// versions and dates, the existing-file rules, the copy, and the file list walk.
#include <gtest/gtest.h>

#include <cstring>

#include "install/actions/actions.h"
#include "install/actions/rollback.h"
#include "file_times.h"
#include "test_program.h"
#include "test_support.h"

using namespace actions_test;

namespace {

class FileActions : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own scratch folder named after the test, so no files are shared
        // between tests; TearDown removes the whole tree.
        root = ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        work = root + "\\work";
        app = root + "\\app";
        CreateDirectoryA(work.c_str(), nullptr);
        CreateDirectoryA(app.c_str(), nullptr);
        // ResetProgram is called only after both folders exist and is given the work and app
        // paths.
        ResetProgram(work, app);
    }
    void TearDown() override { RemoveTree(root); }

    // Installs source over destination with the package's rule; the answers are scripted.
    int Install(const std::string& source, const std::string& destination, int* yesToAll = nullptr,
                int deferAllowed = 1) {
        // With no caller counter, a fresh zero is used, so a yes-to-all answer in one call never
        // carries over to the next.
        int local = 0;
        return InstallOneFile(source.c_str(), destination.c_str(), yesToAll ? yesToAll : &local, deferAllowed);
    }

    // work holds the packaged copies that an install consumes, and app is the install destination
    // the tests read back.
    std::string root, work, app;
};

// Collects the code of every shown message in order, so a test compares the whole sequence of
// questions and errors at once, e.g. {2} for a single code-2 question.
std::vector<int> Codes() {
    std::vector<int> codes;
    for (const ShownMessage& m : Shown()) codes.push_back(m.code);
    return codes;
}

}  // namespace

TEST_F(FileActions, FoldersAndPathKinds) {
    const std::string deep = root + "\\A\\B\\C";
    EXPECT_EQ(GetPathKind(deep.c_str()), PathKind::Absent);
    EXPECT_EQ(CreateFolderPath(deep.c_str()), 1);
    EXPECT_EQ(GetPathKind(deep.c_str()), PathKind::Folder);
    // A trailing backslash on a folder that already exists still counts as success.
    EXPECT_EQ(CreateFolderPath((deep + "\\").c_str()), 1);  // already there
    ASSERT_TRUE(WriteFile(root + "\\A\\file", "x"));
    EXPECT_EQ(GetPathKind((root + "\\A\\file").c_str()), PathKind::File);
    // A wildcard takes the kind of what the search finds first: "fi*" matches the file named file.
    EXPECT_EQ(GetPathKind((root + "\\A\\fi*").c_str()), PathKind::File);  // a pattern is searched for
    // "?" matches a one-letter name in A, and the only one there is the folder B, so the answer is
    // Folder.
    EXPECT_EQ(GetPathKind((root + "\\A\\?").c_str()), PathKind::Folder);
    EXPECT_EQ(GetPathKind((root + "\\A\\x*").c_str()), PathKind::Absent);
    // Plain names are looked up, not searched for; the answers stay those of a search.
    const auto searched = [](const std::string& path) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(path.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return PathKind::Absent;
        FindClose(search);
        return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
    };
    // Edge forms: trailing backslashes on a folder and on a file, a missing name, a forward slash,
    // a bare drive, a drive root and a system folder; each must agree with the search.
    for (const std::string& path : {deep, deep + "\\", root + "\\A\\file", root + "\\A\\file\\",
                                    root + "\\A\\nothing", root + "\\A/file", std::string("C:"), std::string("C:\\"),
                                    std::string("C:\\windows")})
        EXPECT_EQ(GetPathKind(path.c_str()), searched(path)) << path;
    // A file named file already occupies a step of the path, so the folder cannot be made and the
    // result is 0.
    EXPECT_EQ(CreateFolderPath((root + "\\A\\file\\sub").c_str()), 0);  // a file stands in the way
    // An empty path makes nothing and returns 0.
    EXPECT_EQ(CreateFolderPath(""), 0);
}

TEST_F(FileActions, FileInUseWhileAnotherProcessHoldsIt) {
    const std::string file = root + "\\held.dll";
    ASSERT_TRUE(WriteFile(file, "library"));
    // Before anything holds it, the file is not in use.
    EXPECT_EQ(IsFileInUse(file.c_str()), 0);
    {
        // Inside this scope the file is held, which the test name puts in another process;
        // holding() confirms the hold began before the check.
        HeldFile held(file, root + "\\held.ready");
        ASSERT_TRUE(held.holding());
        EXPECT_EQ(IsFileInUse(file.c_str()), 1);
    }
    // Once the holder's scope ends the file reads as free again.
    EXPECT_EQ(IsFileInUse(file.c_str()), 0);
    // A file that does not exist is reported as not in use, not as an error.
    EXPECT_EQ(IsFileInUse((root + "\\missing").c_str()), 0);
}

TEST_F(FileActions, CopyReplacesInOneStepAndAFailedCopyKeepsTheOldFile) {
    // A rule that replaces without asking, read-only files included.
    Program().package.settings.ExistingFileRule = 0;
    Program().package.settings.ReplaceReadOnly = 1;
    const std::string source = work + "\\a.txt", destination = app + "\\a.txt";
    ASSERT_TRUE(WriteFile(source, "new content"));
    ASSERT_TRUE(WriteFile(destination, "old content"));
    // The read-only attribute means the copy must also get past it, which ReplaceReadOnly permits.
    SetFileAttributesA(destination.c_str(), FILE_ATTRIBUTE_READONLY);
    ASSERT_EQ(Install(source, destination), 1);
    EXPECT_EQ(ReadFile(destination), "new content");

    ASSERT_TRUE(WriteFile(destination, "old content"));
    // A missing source returns 0 and leaves the existing destination's content untouched.
    EXPECT_EQ(Install(work + "\\missing.txt", destination), 0);
    EXPECT_EQ(ReadFile(destination), "old content");
    // With no source and no existing destination, nothing is created.
    EXPECT_EQ(Install(work + "\\missing.txt", app + "\\new.txt"), 0);
    EXPECT_EQ(FilesIn(app), std::vector<std::string>{"a.txt"});  // no temporary or partial file left
}

TEST_F(FileActions, NewerByVersionThenByDate) {
    const std::string v1 = root + "\\v1.dll", v2 = root + "\\v2.dll";
    ASSERT_TRUE(CopyFileA(ModulePath(MODULE_V1).c_str(), v1.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(ModulePath(MODULE_V2).c_str(), v2.c_str(), FALSE));
    // Both modules get the same date, so only their versions separate them.
    SetWriteYear(v1, 2001);
    SetWriteYear(v2, 2001);
    // The first argument is the packaged file and the second the installed one; the result is 1
    // when the installed one counts as newer.
    EXPECT_EQ(IsExistingNewer(v1.c_str(), v2.c_str()), 1);  // installed 2.0 over packaged 1.0
    EXPECT_EQ(IsExistingNewer(v2.c_str(), v1.c_str()), 0);
    SetWriteYear(v1, 2005);  // a lower version with a later date counts as newer
    EXPECT_EQ(IsExistingNewer(v2.c_str(), v1.c_str()), 1);

    const std::string a = root + "\\a.txt", b = root + "\\b.txt";
    ASSERT_TRUE(WriteFile(a, "a"));
    ASSERT_TRUE(WriteFile(b, "b"));
    SetWriteYear(a, 2000);
    SetWriteYear(b, 2010);
    // Text files carry no version, so the dates decide: installed b (2010) is later than packaged
    // a (2000), giving 1.
    EXPECT_EQ(IsExistingNewer(a.c_str(), b.c_str()), 1);
    EXPECT_EQ(IsExistingNewer(b.c_str(), a.c_str()), 0);
    // An installed file that is absent never counts as newer.
    EXPECT_EQ(IsExistingNewer(a.c_str(), (root + "\\none").c_str()), 0);
}

TEST_F(FileActions, ExistingFileRulesOnRealFiles) {
    // Each row gives the rule, the ReplaceReadOnly setting, the destination's state, the scripted
    // answer, the expected question codes, the return value and whether the file was replaced;
    // e.g. rule 3 answered Cancel asks code 1, returns 0 and keeps the installed file.
    struct Case {
        const char* what;
        int rule, replaceReadOnly;
        bool readOnly, installedNewer;
        int answer;
        std::vector<int> asked;
        int result;
        bool replaced;
    } cases[] = {
        {"rule 0 replaces silently", 0, 0, false, true, 0, {}, 1, true},
        {"read-only kept under rule 0", 0, 0, true, false, 0, {}, 1, false},
        {"rule 1 keeps", 1, 1, false, false, 0, {}, 1, false},
        {"rule 2 keeps newer", 2, 0, false, true, 0, {}, 1, false},
        {"rule 2 replaces older", 2, 0, false, false, 0, {}, 1, true},
        {"rule 2 asks 2 for read-only", 2, 1, true, false, ANSWER_YES, {2}, 1, true},
        {"rule 3 asks 1, No keeps", 3, 0, false, false, ANSWER_NO, {1}, 1, false},
        {"rule 3 asks 1, Yes replaces", 3, 0, false, false, ANSWER_YES, {1}, 1, true},
        {"rule 3 Cancel stops", 3, 0, false, false, ANSWER_CANCEL, {1}, 0, false},
        {"rule 4 asks 3 for newer", 4, 0, false, true, ANSWER_YES, {3}, 1, true},
        {"rule 4 replaces older silently", 4, 0, false, false, 0, {}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = work + "\\f.txt", destination = app + "\\f.txt";
        // Clears a read-only attribute left by the previous case so that WriteFile can overwrite
        // the destination.
        SetFileAttributesA(destination.c_str(), FILE_ATTRIBUTE_NORMAL);
        ASSERT_TRUE(WriteFile(source, "packaged"));
        ASSERT_TRUE(WriteFile(destination, "installed"));
        SetWriteYear(source, 2005);
        // The packaged copy is dated 2005, and the installed one 2010 when it should be newer or
        // 2000 when it should be older.
        SetWriteYear(destination, c.installedNewer ? 2010 : 2000);
        if (c.readOnly) SetFileAttributesA(destination.c_str(), FILE_ATTRIBUTE_READONLY);
        Program().package.settings.ExistingFileRule = c.rule;
        Program().package.settings.ReplaceReadOnly = c.replaceReadOnly;
        Shown().clear();
        Answers() = {c.answer};
        EXPECT_EQ(Install(source, destination), c.result);
        EXPECT_EQ(Codes(), c.asked);
        if (!c.asked.empty()) {
            // A question names the destination path, not the work copy.
            EXPECT_EQ(Shown()[0].path, destination);
        }
        EXPECT_EQ(ReadFile(destination), c.replaced ? "packaged" : "installed");
        EXPECT_EQ(GetPathKind(source.c_str()), c.replaced ? PathKind::Absent : PathKind::File);  // the work copy goes once copied
    }
}

TEST_F(FileActions, YesToAllAnswersLaterQuestionsButNotTheKeepRules) {
    Program().package.settings.ExistingFileRule = 2;
    int yesToAll = 0;
    const std::string a = work + "\\a", b = work + "\\b";
    ASSERT_TRUE(WriteFile(a, "new a") && WriteFile(b, "new b"));
    ASSERT_TRUE(WriteFile(app + "\\a", "old a") && WriteFile(app + "\\b", "old b"));
    Program().package.settings.ReplaceReadOnly = 1;
    SetFileAttributesA((app + "\\a").c_str(), FILE_ATTRIBUTE_READONLY);
    SetWriteYear(a, 2005);
    SetWriteYear(app + "\\a", 2000);
    Answers() = {ANSWER_YES_TO_ALL};
    // Read-only with ReplaceReadOnly on asks question 2 even under rule 2; the yes-to-all answer
    // sets the caller's counter to 1.
    EXPECT_EQ(Install(a, app + "\\a", &yesToAll), 1);
    EXPECT_EQ(yesToAll, 1);
    SetWriteYear(app + "\\b", 2030);  // newer: rule 2 would keep it, but yes to all replaces
    // The counter answers for b: no second question is asked, so the codes stay {2}.
    EXPECT_EQ(Install(b, app + "\\b", &yesToAll), 1);
    EXPECT_EQ(Codes(), std::vector<int>{2});
    EXPECT_EQ(ReadFile(app + "\\a"), "new a");
    EXPECT_EQ(ReadFile(app + "\\b"), "new b");

    Program().package.settings.ReplaceReadOnly = 0;  // the read-only keep still applies
    ASSERT_TRUE(WriteFile(a, "newer a"));
    SetFileAttributesA((app + "\\a").c_str(), FILE_ATTRIBUTE_READONLY);
    // The call still reports success, but the read-only file keeps its earlier "new a" despite yes
    // to all.
    EXPECT_EQ(Install(a, app + "\\a", &yesToAll), 1);
    SetFileAttributesA((app + "\\a").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFile(app + "\\a"), "new a");
}

TEST_F(FileActions, FolderDestinationsFilesInUseAndFailures) {
    const std::string source = work + "\\f.dll";
    ASSERT_TRUE(WriteFile(source, "packaged"));
    CreateDirectoryA((app + "\\isfolder").c_str(), nullptr);
    EXPECT_EQ(Install(source, app + "\\isfolder"), 1);  // a folder of that name: done, nothing copied
    // The work copy stays, since nothing was placed.
    EXPECT_EQ(GetPathKind(source.c_str()), PathKind::File);

    const std::string held = app + "\\held.dll";
    ASSERT_TRUE(WriteFile(held, "installed"));
    {
        HeldFile holder(held, root + "\\ready");
        ASSERT_TRUE(holder.holding());
        // A destination in use is deferred: the call succeeds and the pair is recorded as
        // "source;destination|" for a later run.
        EXPECT_EQ(Install(source, held), 1);
        EXPECT_EQ(Program().state.PendingReplacements, source + ";" + held + "|");
        EXPECT_EQ(GetPathKind(source.c_str()), PathKind::File);  // stays for the resume run
        // Without deferring (the resume run), a file in use fails with message 11.
        EXPECT_EQ(Install(source, held, nullptr, 0), 0);
        // Shown was not cleared, so the deferred install above showed no message; only the
        // non-deferred failure did.
        EXPECT_EQ(Codes(), std::vector<int>{11});
    }
    // After the holder lets go, the destination still has its old content.
    EXPECT_EQ(ReadFile(held), "installed");

    Shown().clear();
    ASSERT_TRUE(WriteFile(root + "\\blocker", "a file where a folder should be"));
    // The blocking file stops folder creation; message 4 names the first folder that could not be
    // made, not the file.
    EXPECT_EQ(Install(source, root + "\\blocker\\sub\\f.dll"), 0);
    ASSERT_EQ(Codes(), std::vector<int>{4});
    EXPECT_EQ(Shown()[0].path, root + "\\blocker\\sub");

    Shown().clear();
    // A missing source reports the same message 11 as a file in use.
    EXPECT_EQ(Install(work + "\\missing.dll", app + "\\new\\deeper\\m.dll"), 0);
    EXPECT_EQ(Codes(), std::vector<int>{11});
    EXPECT_EQ(GetPathKind((app + "\\new\\deeper").c_str()), PathKind::Folder);  // the folders were made first
}

TEST_F(FileActions, InstallFilesWalksTheListFromLooseFiles) {
    // Sources are read as loose files from the work folder, matched by their relative names.
    Program().package.settings.FilesNotInCabinets = 1;
    ASSERT_TRUE(WriteFile(work + "\\a.txt", "A"));
    CreateDirectoryA((work + "\\sub").c_str(), nullptr);
    ASSERT_TRUE(WriteFile(work + "\\sub\\demo.dll", "D"));
    ASSERT_TRUE(WriteFile(app + "\\kept.txt", "installed"));
    ASSERT_TRUE(WriteFile(work + "\\kept.txt", "packaged"));
    Program().package.settings.ExistingFileRule = 1;
    // The first list holds "source;<InstallFolder>\destination" entries separated by "|"; the
    // second lists names to self-register; <InstallFolder> becomes the app folder here.
    SetPackageStrings("a.txt;<InstallFolder>\\a.txt|sub\\demo.dll;<InstallFolder>\\bin\\demo.dll|"
                      "kept.txt;<InstallFolder>\\kept.txt|",
                      "DEMO.DLL|kept.txt|");
    ASSERT_EQ(InstallFiles(), 1);
    EXPECT_TRUE(Program().state.Installing);
    EXPECT_EQ(ReadFile(app + "\\a.txt"), "A");
    EXPECT_EQ(ReadFile(app + "\\bin\\demo.dll"), "D");
    // Rule 1 keeps the installed file without a question.
    EXPECT_EQ(ReadFile(app + "\\kept.txt"), "installed");
    EXPECT_EQ(ReadFile(work + "\\kept.txt"), "packaged");  // a kept file's work copy stays
    // Names compare whole and without case: "sub\\demo.dll" is not "DEMO.DLL"; a kept file counts.
    EXPECT_EQ(Program().state.SelfRegisterPaths, app + "\\kept.txt|");
    // Neither the copies nor the keep showed any message.
    EXPECT_TRUE(Shown().empty());
}

TEST_F(FileActions, InstallFilesCollectsSelfRegisterPathsAndStopsOnCancel) {
    Program().package.settings.FilesNotInCabinets = 1;
    ASSERT_TRUE(WriteFile(work + "\\a.dll", "A"));
    ASSERT_TRUE(WriteFile(work + "\\b.txt", "B"));
    ASSERT_TRUE(WriteFile(app + "\\a.dll", "installed"));
    Program().package.settings.ExistingFileRule = 1;
    SetPackageStrings("a.dll;<InstallFolder>\\a.dll|b.txt;<InstallFolder>\\b.txt|", "A.DLL|");
    Program().state.CancelRequested = true;  // the wizard's cancel arrived during the first file
    // A cancel request makes the walk return 0.
    EXPECT_EQ(InstallFiles(), 0);
    EXPECT_EQ(Program().state.SelfRegisterPaths, app + "\\a.dll|");  // kept, and still registered
    EXPECT_EQ(GetPathKind((app + "\\b.txt").c_str()), PathKind::Absent);  // stopped after the first entry
}

// A folder the run makes holds only what the run put there: files go in without a look-up, but
// a second entry for a name already placed still meets the package's rule.
TEST_F(FileActions, InAFolderTheRunMadeALaterEntryForTheSameNameMeetsTheRule) {
    Program().package.settings.FilesNotInCabinets = 1;
    // Each rule gets its own folder (made0, made1), so every pass starts in a folder that this run
    // creates.
    for (const int rule : {0, 1}) {
        SCOPED_TRACE(rule);
        const std::string folder = "made" + std::to_string(rule);
        ASSERT_TRUE(WriteFile(work + "\\first.txt", "first"));
        ASSERT_TRUE(WriteFile(work + "\\second.txt", "second"));
        Program().package.settings.ExistingFileRule = rule;
        // The second entry differs only in letter case, so both name the same file.
        SetPackageStrings("first.txt;<InstallFolder>\\" + folder + "\\deep\\x.txt|second.txt;<InstallFolder>\\" +
                              folder + "\\DEEP\\X.TXT|",
                          "");
        ASSERT_EQ(InstallFiles(), 1);
        // Rule 0 lets the second entry replace the first; rule 1 keeps the first.
        EXPECT_EQ(ReadFile(app + "\\" + folder + "\\deep\\x.txt"), rule == 0 ? "second" : "first");
        EXPECT_EQ(GetPathKind((work + "\\first.txt").c_str()), PathKind::Absent);  // placed: its work copy is gone
        // Under rule 1 the second copy was kept back, so its work copy stays.
        EXPECT_EQ(GetPathKind((work + "\\second.txt").c_str()), rule == 0 ? PathKind::Absent : PathKind::File);
        EXPECT_TRUE(Shown().empty());
        // Removes the work copy that rule 1 left behind before the next pass.
        DeleteFileA((work + "\\second.txt").c_str());
        Rollback().Commit();  // the run is complete: the next one begins a record of its own
    }
}
