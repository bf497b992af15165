// The cabinet extraction driver under Wine: cabinets written by our cabinet writer into the
// launcher's folder, extracted into the work folder through the reader.
#include <gtest/gtest.h>

#include <cstring>

#include "builder/cab_writer.h"
#include "install/actions/actions.h"
#include "test_program.h"
#include "test_support.h"

using namespace actions_test;

namespace {

class Extraction : public ::testing::Test {
protected:
    void SetUp() override {
        root = ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        temp = root + "\\temp";
        work = temp + "\\~vn30";
        CreateDirectoryA(temp.c_str(), nullptr);
        CreateDirectoryA(work.c_str(), nullptr);
        ResetProgram(work, root + "\\app");
        options.compression.kind = builder::CompressionKind::Mszip;
    }
    void TearDown() override { RemoveTree(root); }

    void Add(const std::string& name, const std::string& content, uint16_t attributes = 0x20) {
        builder::CabInputFile file;
        file.name = name;
        file.bytes.assign(content.begin(), content.end());
        file.attributes = attributes;
        files.push_back(file);
    }
    std::vector<std::string> WriteCabinets() {
        std::vector<std::string> names;
        std::string error;
        EXPECT_TRUE(builder::WriteCabinetsToFolder(files, options, temp, &names, error)) << error;
        SetPackageStrings("", "", names);
        return names;
    }
    int Extract() { return ExtractCabinets((temp + "\\").c_str()); }

    std::string root, temp, work;
    std::vector<builder::CabInputFile> files;
    builder::CabWriterOptions options;
};

std::vector<int> Codes() {
    std::vector<int> codes;
    for (const ShownMessage& m : Shown()) codes.push_back(m.code);
    return codes;
}

std::string Pattern(size_t size, unsigned seed) {
    std::string text(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : text) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>('a' + (x >> 16) % 7);  // compressible, but not trivially
    }
    return text;
}

}  // namespace

TEST_F(Extraction, FilesFolderAttributesAndDates) {
    Add("readme.txt", "read me");
    Add("sub\\deeper\\data.bin", Pattern(100000, 1), 0x21);  // read-only, archive
    Add("hidden.txt", "h", 0x02 | 0x40);                     // run-after is not an attribute
    files[1].date = (25 << 9) | (3 << 5) | 14;               // 2005-03-14
    files[1].time = (10 << 11) | (30 << 5);                  // 10:30:00
    files[0].date = (30 << 9) | (7 << 5) | 1;                // 2010-07-01
    files[0].time = (23 << 11) | (59 << 5) | 29;             // 23:59:58
    ASSERT_EQ(WriteCabinets().size(), 1u);
    // A read-only, hidden leftover of an earlier run is overwritten.
    WriteFile(work + "\\readme.txt", "old");
    SetFileAttributesA((work + "\\readme.txt").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    ASSERT_EQ(Extract(), 1);
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(ReadFile(work + "\\readme.txt"), "read me");
    const std::string data = work + "\\sub\\deeper\\data.bin";
    EXPECT_EQ(ReadFile(data), Pattern(100000, 1));
    EXPECT_EQ(GetFileAttributesA(data.c_str()), DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE});
    // Wine reports every plain file as archived; the hidden bit is what the cabinet gave.
    EXPECT_EQ(GetFileAttributesA((work + "\\hidden.txt").c_str()) & ~DWORD{FILE_ATTRIBUTE_ARCHIVE},
              DWORD{FILE_ATTRIBUTE_HIDDEN});

    EXPECT_EQ(GetFileAttributesA((work + "\\readme.txt").c_str()) & ~DWORD{FILE_ATTRIBUTE_ARCHIVE}, 0u);

    // The cabinet's local date and time, stored as universal time.
    for (const auto& [path, file] : {std::pair{work + "\\readme.txt", files[0]}, std::pair{data, files[1]}}) {
        WIN32_FILE_ATTRIBUTE_DATA info;
        ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info));
        FILETIME local, expected;
        DosDateTimeToFileTime(file.date, file.time, &local);
        LocalFileTimeToFileTime(&local, &expected);
        EXPECT_EQ(CompareFileTime(&info.ftLastWriteTime, &expected), 0) << path;
        EXPECT_EQ(CompareFileTime(&info.ftCreationTime, &expected), 0) << path;
    }
    EXPECT_EQ(GetPathKind((temp + "\\" + "cabinet1.cab").c_str()), PathKind::File);  // kept: DeleteCabinets is 0
}

TEST_F(Extraction, SpannedSetGivesEveryFileOnceAndCabinetsAreDeleted) {
    for (unsigned i = 0; i < 12; ++i) Add("file" + std::to_string(i) + ".bin", Pattern(20000 + 7919 * i, i));
    options.compression.kind = builder::CompressionKind::Stored;
    options.maxCabinetSize = 60000;
    const auto names = WriteCabinets();
    ASSERT_GE(names.size(), 4u);
    Program().package.settings.DeleteCabinets = 1;
    ASSERT_EQ(Extract(), 1);
    EXPECT_TRUE(Shown().empty());
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_EQ(ReadFile(work + "\\file" + std::to_string(i) + ".bin"), Pattern(20000 + 7919 * i, i)) << i;
    EXPECT_EQ(FilesIn(temp), std::vector<std::string>{"~vn30"});  // every cabinet deleted
}

TEST_F(Extraction, CompressedSpannedSet) {
    for (unsigned i = 0; i < 6; ++i) Add("dir\\f" + std::to_string(i), Pattern(70000, 10 + i));
    options.maxCabinetSize = 40000;
    ASSERT_GE(WriteCabinets().size(), 2u);
    ASSERT_EQ(Extract(), 1);
    for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(ReadFile(work + "\\dir\\f" + std::to_string(i)), Pattern(70000, 10 + i));
}

TEST_F(Extraction, MissingNotACabinetAndCorruptCabinets) {
    Add("a.txt", Pattern(50000, 3));
    const auto names = WriteCabinets();
    const std::string cabinet = temp + "\\" + names[0];

    SetPackageStrings("", "", {"absent.cab"});
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(Codes(), std::vector<int>{16});  // once

    Shown().clear();
    ASSERT_TRUE(WriteFile(temp + "\\text.cab", "this is no cabinet at all, just text"));
    SetPackageStrings("", "", {"text.cab"});
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(Codes(), std::vector<int>{16});  // the reader records nothing: once

    Shown().clear();
    std::string bytes = ReadFile(cabinet);
    bytes[24] = 4;  // format version 1.4
    ASSERT_TRUE(WriteFile(temp + "\\version.cab", bytes));
    SetPackageStrings("", "", {"version.cab"});
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(Codes(), (std::vector<int>{16, 16}));

    Shown().clear();
    bytes = ReadFile(cabinet);
    for (size_t i = bytes.size() - 200; i < bytes.size() - 100; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    ASSERT_TRUE(WriteFile(temp + "\\corrupt.cab", bytes));
    SetPackageStrings("", "", {"corrupt.cab"});
    Program().package.settings.DeleteCabinets = 1;
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(Codes(), (std::vector<int>{16, 16}));
    EXPECT_EQ(GetPathKind((temp + "\\corrupt.cab").c_str()), PathKind::Absent);  // a failed cabinet is deleted too
}

TEST_F(Extraction, NamesOutsideTheWorkFolderAreRefused) {
    for (const char* name : {"..\\escaped.txt", "C:\\escaped.txt", "sub\\..\\..\\escaped.txt", "\\escaped.txt"}) {
        SCOPED_TRACE(name);
        files.clear();
        Add("first.txt", "fine");
        Add(name, "should never be written");
        WriteCabinets();
        Shown().clear();
        EXPECT_EQ(Extract(), 0);
        EXPECT_EQ(Codes(), (std::vector<int>{16, 16}));
        EXPECT_EQ(GetPathKind((temp + "\\escaped.txt").c_str()), PathKind::Absent);
        EXPECT_EQ(GetPathKind((root + "\\escaped.txt").c_str()), PathKind::Absent);
        EXPECT_EQ(GetPathKind("C:\\escaped.txt"), PathKind::Absent);
        EXPECT_EQ(ReadFile(work + "\\first.txt"), "fine");  // files before it stay
    }
}

TEST_F(Extraction, AMissingNextCabinetEndsTheWalkWithMessage16) {
    for (unsigned i = 0; i < 4; ++i) Add("f" + std::to_string(i), Pattern(30000, 20 + i));
    options.compression.kind = builder::CompressionKind::Stored;
    options.maxCabinetSize = 50000;
    const auto names = WriteCabinets();
    ASSERT_GE(names.size(), 2u);
    DeleteFileA((temp + "\\" + names[1]).c_str());
    SetPackageStrings("", "", {names[0]});
    EXPECT_EQ(Extract(), 0);
    EXPECT_EQ(Codes(), (std::vector<int>{16, 16}));
}

TEST_F(Extraction, CancelDuringExtractionSkipsTheRestWithoutErrors) {
    for (unsigned i = 0; i < 3; ++i) Add("f" + std::to_string(i), "content");
    WriteCabinets();
    Program().state.CancelRequested = true;
    EXPECT_EQ(Extract(), 1);
    EXPECT_TRUE(Shown().empty());
    EXPECT_TRUE(FilesIn(work).empty());
}

TEST_F(Extraction, InstallFilesExtractsIntoTheWorkFolderAndInstalls) {
    Add("app.exe", "program");
    Add("doc\\guide.txt", "guide");
    std::vector<std::string> names;
    std::string error;
    ASSERT_TRUE(builder::WriteCabinetsToFolder(files, options, temp, &names, error)) << error;
    ResetProgram(temp, root + "\\app");  // the launcher's TempDir
    SetPackageStrings("app.exe;<InstallFolder>\\app.exe|doc\\guide.txt;<InstallFolder>\\doc\\guide.txt|", "",
                      names);
    ASSERT_EQ(InstallFiles(), 1);
    EXPECT_STREQ(Program().state.WorkFolder, work.c_str());
    EXPECT_EQ(ReadFile(root + "\\app\\app.exe"), "program");
    EXPECT_EQ(ReadFile(root + "\\app\\doc\\guide.txt"), "guide");
    EXPECT_EQ(GetPathKind((work + "\\app.exe").c_str()), PathKind::Absent);  // work copies moved
}

// The next cabinet of a set is a plain file name beside the cabinet before it. A set whose
// header names it with a folder part, a drive or ".." is refused with message 16, and the
// cabinet placed where that name leads is never read; the same set with a plain name goes
// through (the control case).
TEST_F(Extraction, NextCabinetOutsideTheCabinetFolderIsRefused) {
    struct Case {
        std::string stored;  // the next-cabinet name in the first cabinet's header
        std::string bait;    // where its bytes are placed
        bool refused;
    };
    const std::string drive = "C:\\vt-next-" + std::to_string(GetCurrentProcessId()) + ".cab";
    CreateDirectoryA((temp + "\\sub").c_str(), nullptr);
    const Case cases[] = {
        {"x.cab", temp + "\\x.cab", false},
        {"..\\x.cab", root + "\\x.cab", true},
        {drive, drive, true},
        {"sub\\x.cab", temp + "\\sub\\x.cab", true},
    };
    for (unsigned i = 0; i < 4; ++i) Add("f" + std::to_string(i) + ".bin", Pattern(30000, 40 + i));
    options.compression.kind = builder::CompressionKind::Stored;
    options.maxCabinetSize = 70000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        options.cabinetName = [&c](int index) { return index == 0 ? std::string("first.cab") : c.stored; };
        std::vector<builder::WrittenCabinet> cabinets;
        std::string error;
        ASSERT_TRUE(builder::WriteCabinetsToMemory(files, options, cabinets, error)) << error;
        ASSERT_EQ(cabinets.size(), 2u);
        ASSERT_TRUE(WriteFile(temp + "\\first.cab", std::string(cabinets[0].bytes.begin(), cabinets[0].bytes.end())));
        ASSERT_TRUE(WriteFile(c.bait, std::string(cabinets[1].bytes.begin(), cabinets[1].bytes.end())));
        SetPackageStrings("", "", {"first.cab"});
        Shown().clear();
        RemoveTree(work);
        CreateDirectoryA(work.c_str(), nullptr);
        if (c.refused) {
            EXPECT_EQ(Extract(), 0);
            EXPECT_EQ(Codes(), (std::vector<int>{16, 16}));
            // Only files wholly in the first cabinet can have been written; the last one,
            // which lies in the bait cabinet, never is.
            EXPECT_EQ(GetPathKind((work + "\\f3.bin").c_str()), PathKind::Absent);
        } else {
            EXPECT_EQ(Extract(), 1);
            EXPECT_TRUE(Shown().empty());
            EXPECT_EQ(ReadFile(work + "\\f3.bin"), Pattern(30000, 43));
        }
        DeleteFileA(c.bait.c_str());
    }
}

// A name marked UTF-8 (attribute 0x80) is written in the ANSI code page; one that code page
// can't hold is refused with message 16 and nothing is written under a garbled name.
TEST_F(Extraction, Utf8NamesAreWrittenInTheAnsiCodePage) {
    Add("caf\xc3\xa9.txt", "utf8", 0x20 | 0x80);
    WriteCabinets();
    ASSERT_EQ(Extract(), 1);
    char expected[MAX_PATH] = {};
    ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, L"caf\u00e9.txt", -1, expected, sizeof expected, nullptr, nullptr), 0);
    EXPECT_EQ(ReadFile(work + "\\" + expected), "utf8");
    EXPECT_EQ(FilesIn(work).size(), 1u);

    files.clear();
    Add("\xe6\x97\xa5.txt", "cjk", 0x20 | 0x80);  // U+65E5: in no Western code page
    WriteCabinets();
    RemoveTree(work);
    CreateDirectoryA(work.c_str(), nullptr);
    Shown().clear();
    if (GetACP() == 1252) {
        EXPECT_EQ(Extract(), 0);
        EXPECT_EQ(Codes(), (std::vector<int>{16, 16}));
        EXPECT_TRUE(FilesIn(work).empty());
    }
}
