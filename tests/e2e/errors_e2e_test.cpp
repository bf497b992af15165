// install.exe facing bad input: command lines, packages and cabinets that can't be used, and
// the message dialog for a question with a path.
#include <gtest/gtest.h>

#include <cstring>

#include "setup_harness.h"

namespace e2e {
namespace {

constexpr const char* RUN_ONCE = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

void SetRunOnce(const std::string& data) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, RUN_ONCE, &key), ERROR_SUCCESS);
    RegSetValueExA(key, "Vantoril", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
}

TEST(Entry, UnusableCommandLinesEndWithZeroAndTouchNothing) {
    SetupFixture fixture(TestName());
    fixture.AddFile("a.txt", "alpha");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    const struct {
        const char* name;
        std::string commandLine;
    } cases[] = {
        {"no space", fixture.iniPath},
        {"missing package", fixture.iniPath + " " + fixture.root + "\\no such package.pkg"},
        {"package ends after the settings", fixture.iniPath + " " + fixture.root + "\\short.pkg"},
    };
    std::string shortPackage(16 + SETUP_SETTINGS_SIZE, '\0');
    ASSERT_TRUE(WriteFileText(fixture.root + "\\short.pkg", shortPackage));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetRunOnce("leftover");
        SetupRun run;
        ASSERT_TRUE(run.Start(fixture, c.commandLine));
        EXPECT_EQ(run.WaitForExit(), 0u);
        // The leftover RunOnce value goes first, even when nothing else can be done.
        EXPECT_FALSE(ReadRegistryString(HKEY_LOCAL_MACHINE, RUN_ONCE, "Vantoril"));
        EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "");
    }
}

TEST(Entry, PackagePathWithSpacesAndNoPageEndsAtOnce) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({});
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));  // "setup data.pkg": the package path holds a space
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "");
}

// Asked for a log that can't be written, the wizard's run says so in a message box and ends
// before anything is installed.
TEST(Entry, ALogThatCantBeWrittenIsShownAndNothingIsInstalled) {
    SetupFixture fixture(TestName());
    fixture.AddFile("a.txt", "alpha");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    ASSERT_TRUE(WriteFileText(fixture.root + "\\a file", "not a folder"));
    const std::string log = fixture.root + "\\a file\\setup.log";
    ASSERT_TRUE(WritePrivateProfileStringA("ADRTP", "LogFile", log.c_str(), fixture.iniPath.c_str()));
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    const auto message = run.WaitForMessage();
    ASSERT_TRUE(message);
    EXPECT_NE(message->text.find("The log file " + log + " can't be written"), std::string::npos) << message->text;
    EXPECT_EQ(message->window.caption, std::string(APP_NAME) + " Setup");
    ASSERT_TRUE(run.Answer(*message, "OK"));
    EXPECT_EQ(run.WaitForExit(), 0u);
    EXPECT_FALSE(run.wizard());
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "Result"), "1");
    EXPECT_EQ(GetFileAttributesA(fixture.installFolder.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A cabinet that can't be read stops the installation with message 16; the wizard then
// ends through Cancel without a question.
TEST(Cabinets, MissingOrCorruptCabinetRaisesMessage16) {
    for (const char* damage : {"missing", "corrupt"}) {
        SCOPED_TRACE(damage);
        SetupFixture fixture(TestName() + damage);
        fixture.EnableOnly({0, 4, 6});
        for (int i = 0; i < 4; ++i) fixture.AddFile("f" + std::to_string(i) + ".txt", std::string(70000, char('k' + i)));
        std::string error;
        ASSERT_TRUE(fixture.Write(error)) << error;
        const std::string cabinet = fixture.workFolder + "\\" + fixture.package.CabinetNames[0];
        if (std::strcmp(damage, "missing") == 0) {
            ASSERT_TRUE(DeleteFileA(cabinet.c_str()));
        } else {
            std::string bytes = *ReadFileText(cabinet);
            for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i) bytes[i] = char(bytes[i] ^ 0x5A);
            ASSERT_TRUE(WriteFileText(cabinet, bytes));
        }

        SetupRun run;
        ASSERT_TRUE(run.Start(fixture));
        ASSERT_TRUE(run.WaitForWizard());
        ASSERT_TRUE(run.WaitForSlot(0));
        ASSERT_TRUE(run.Press(NEXT));
        auto message = run.WaitForMessage(30000);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->window.caption, "Message 16");
        EXPECT_NE(message->text.find("could not be extracted"), std::string::npos) << message->text;
        EXPECT_EQ(message->buttons, std::vector<std::string>{"OK"});
        Screenshot(std::string("message16-cabinet-") + damage);
        ASSERT_TRUE(run.Answer(*message, "OK"));
        // A missing cabinet is reported once; corrupt data by the cabinet and again by the
        // walk over the cabinets.
        int further = 0;
        while (auto another = run.WaitForMessage(5000)) {
            EXPECT_EQ(another->window.caption, "Message 16");
            if (++further > 5 || !run.Answer(*another, "OK")) break;
        }
        EXPECT_EQ(further, std::strcmp(damage, "missing") == 0 ? 0 : 1);
        EXPECT_EQ(run.WaitForExit(), 1u);
        EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "");
        EXPECT_FALSE(FileExists(fixture.installFolder + "\\f3.txt"));
    }
}

// Message 1 (the destination exists, ExistingFileRule 3) is dialog 106: Yes, yes to all, No
// and Cancel from left to right and the path in a read-only field; Esc does nothing.
TEST(Messages, ExistingFileQuestionIsTheDialogWithThePath) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({4, 6});
    fixture.AddFile("one.txt", "new one");
    fixture.AddFile("two.txt", "new two");
    fixture.AddFile("three.txt", "new three");
    fixture.package.settings.ExistingFileRule = 3;
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    CreateDirectoryA(fixture.installFolder.c_str(), nullptr);
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        ASSERT_TRUE(WriteFileText(fixture.installFolder + "\\" + name, "old"));

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    auto question = run.WaitForMessage(30000);
    ASSERT_TRUE(question);
    EXPECT_TRUE(question->isDialog);
    EXPECT_EQ(question->window.caption, "Message 1");
    EXPECT_EQ(question->text, "Text of message 1");
    EXPECT_EQ(question->path, fixture.installFolder + "\\one.txt");
    EXPECT_EQ(question->buttons, (std::vector<std::string>{"Yes", YES_TO_ALL, "No", "Cancel"}));
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(question->window.hwnd, 1021), GWL_STYLE) & ES_READONLY);
    Screenshot("message1-dialog-existing-file");
    robot::PressKey(question->window.hwnd, VK_ESCAPE);
    Sleep(300);
    ASSERT_TRUE(IsWindowVisible(question->window.hwnd));  // still asking
    ASSERT_TRUE(run.Answer(*question, "No"));
    question = run.WaitForMessage(30000);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->path, fixture.installFolder + "\\two.txt");
    ASSERT_TRUE(run.Answer(*question, YES_TO_ALL));
    ASSERT_TRUE(run.WaitForSlot(6, 30000));
    ASSERT_TRUE(run.Press(FINISH));
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\one.txt"), "old");
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\two.txt"), "new two");
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\three.txt"), "new three");
}

// A message whose caption is empty is not shown and answers 1: here message 0, so Cancel
// does not abandon the setup.
TEST(Messages, SuppressedQuestionAnswersOne) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({0, 4, 6});
    fixture.AddFile("a.txt", "alpha");
    fixture.package.Messages[0].caption = "";
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;

    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    ASSERT_TRUE(run.WaitForWizard());
    ASSERT_TRUE(run.WaitForSlot(0));
    ASSERT_TRUE(run.Press(IDCANCEL));
    EXPECT_FALSE(run.WaitForMessage(1500));
    ASSERT_TRUE(run.WaitForSlot(0));
    ASSERT_TRUE(run.Press(NEXT));
    ASSERT_TRUE(run.WaitForSlot(6, 30000));
    ASSERT_TRUE(run.Press(FINISH));
    EXPECT_EQ(run.WaitForExit(), 1u);
}

}  // namespace
}  // namespace e2e
