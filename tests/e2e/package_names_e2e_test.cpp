// Names that the package gives relative to the work folder (cabinet names, file-list sources)
// never reach outside it: a cabinet or a file placed where such a name points is neither read,
// installed nor deleted, and the user sees the message of a failed extraction or a missing file.
#include <gtest/gtest.h>

#include <cstring>

#include "setup_harness.h"

namespace e2e {
namespace {

std::string TestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A cabinet holding bait.txt, written to path.
bool WriteBaitCabinet(const std::string& path, std::string& error) {
    builder::CabInputFile bait;
    bait.name = "bait.txt";
    const std::string text = "bait from outside";
    bait.bytes.assign(text.begin(), text.end());
    builder::CabWriterOptions options;
    options.compression.kind = builder::CompressionKind::Mszip;
    std::vector<builder::WrittenCabinet> cabinets;
    if (!builder::WriteCabinetsToMemory({bait}, options, cabinets, error)) return false;
    if (cabinets.size() != 1) {
        error = "one cabinet expected";
        return false;
    }
    return WriteFileText(path, std::string(cabinets[0].bytes.begin(), cabinets[0].bytes.end()));
}

// Runs the fixture's setup (progress page first) until it shows a message; answers it and
// expects the wizard to end as a failed installation.
void ExpectMessageThenFailure(const SetupFixture& fixture, const std::string& caption, std::string* path = nullptr) {
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture));
    auto message = run.WaitForMessage(30000);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->window.caption, caption);
    if (path) *path = message->path;
    ASSERT_TRUE(run.Answer(*message, "OK"));
    while (auto another = run.WaitForMessage(3000)) {
        ADD_FAILURE() << "a further message: " << another->window.caption;
        if (!run.Answer(*another, "OK")) break;
    }
    EXPECT_EQ(run.WaitForExit(), 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "");
}

TEST(PackageNames, CabinetNamesOutsideTheWorkFolderAreNeitherReadNorDeleted) {
    // Where each name would lead if it were joined to the work folder or taken as it is.
    const struct {
        const char* name;
        const char* baitBeside;  // relative to the fixture's root; empty: baitAbsolute
        const char* baitAbsolute;
    } cases[] = {
        {"..\\x.cab", "x.cab", ""},
        {"../x.cab", "x.cab", ""},
        {"sub\\..\\..\\x.cab", "x.cab", ""},
        {"C:\\vt-names-x.cab", "", "C:\\vt-names-x.cab"},
        {"C:vt-names-x.cab", "", "C:\\vt-names-x.cab"},
        {"\\x.cab", "work\\x.cab", ""},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetupFixture fixture(TestName() + std::to_string(index++));
        fixture.EnableOnly({SLOT_PROGRESS, SLOT_COMPLETE});
        fixture.AddFile("inside.txt", "inside");
        fixture.package.settings.DeleteCabinets = 1;
        std::string error;
        ASSERT_TRUE(fixture.Write(error)) << error;
        fixture.package.CabinetNames = {c.name};
        ASSERT_TRUE(fixture.WritePackage(error)) << error;
        const std::string bait = c.baitBeside[0] ? fixture.root + "\\" + c.baitBeside : c.baitAbsolute;
        ASSERT_TRUE(WriteBaitCabinet(bait, error)) << error;
        const auto baitBytes = ReadFileText(bait);

        ExpectMessageThenFailure(fixture, "Message 16");

        EXPECT_EQ(ReadFileText(bait), baitBytes) << "the bait cabinet was deleted or changed";
        EXPECT_FALSE(FileExists(fixture.installFolder + "\\bait.txt"));
        EXPECT_FALSE(FileExists(fixture.workFolder + "\\~vn30\\bait.txt"));
        EXPECT_FALSE(FileExists(fixture.installFolder + "\\inside.txt"));
        if (!c.baitBeside[0]) DeleteFileA(c.baitAbsolute);
    }
}

TEST(PackageNames, FileListSourcesOutsideTheWorkFolderAreReportedMissing) {
    const struct {
        const char* source;
        const char* bait;  // relative to the fixture's root; empty: an absolute source
    } cases[] = {
        {"..\\bait.txt", "work\\bait.txt"},
        {"..\\..\\bait.txt", "bait.txt"},
        {"C:\\vt-names-bait.txt", ""},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        SetupFixture fixture(TestName() + std::to_string(index++));
        fixture.EnableOnly({SLOT_PROGRESS, SLOT_COMPLETE});
        // Loose files in a work folder one level down, so that "..\..\" stays in the fixture.
        fixture.package.settings.FilesNotInCabinets = 1;
        const std::string loose = fixture.workFolder + "\\deep";
        ASSERT_TRUE(CreateDirectoryA(loose.c_str(), nullptr));
        ASSERT_TRUE(WriteFileText(loose + "\\first.txt", "first"));
        fixture.package.InstallFileList = "first.txt;<InstallFolder>\\first.txt|" + std::string(c.source) +
                                          ";<InstallFolder>\\bait.txt|";
        std::string error;
        ASSERT_TRUE(fixture.WritePackage(error)) << error;
        ASSERT_TRUE(WriteFileText(fixture.iniPath, "[ADRTP]\r\nTempDir=" + loose + "\r\n"));
        const std::string bait = c.bait[0] ? fixture.root + "\\" + c.bait : c.source;
        ASSERT_TRUE(WriteFileText(bait, "bait from outside"));

        std::string shownPath;
        ExpectMessageThenFailure(fixture, "Message 5", &shownPath);
        EXPECT_EQ(shownPath, c.source);

        EXPECT_EQ(ReadFileText(bait), std::optional<std::string>("bait from outside"));
        EXPECT_FALSE(FileExists(fixture.installFolder + "\\bait.txt"));
        if (!c.bait[0]) DeleteFileA(c.source);
    }
}

TEST(PackageNames, QuotedPackagePathWithASpaceInstallsLikeAnUnquotedOne) {
    SetupFixture fixture(TestName());
    fixture.EnableOnly({SLOT_PROGRESS});
    fixture.AddFile("quoted.txt", "installed through a quoted path");
    std::string error;
    ASSERT_TRUE(fixture.Write(error)) << error;
    ASSERT_NE(fixture.packagePath.find(' '), std::string::npos);
    SetupRun run;
    ASSERT_TRUE(run.Start(fixture, fixture.iniPath + " \"" + fixture.packagePath + "\""));
    EXPECT_EQ(run.WaitForExit(60000), 1u);
    EXPECT_EQ(ReadIni(fixture.iniPath, "ADRTP", "ExitCode"), "1");
    EXPECT_EQ(ReadFileText(fixture.installFolder + "\\quoted.txt"),
              std::optional<std::string>("installed through a quoted path"));
}

}  // namespace
}  // namespace e2e
