// The cabtool command: exit status, messages, refusal of names that would leave the target
// folder, and a create/extract round trip of a set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "builder/cab_writer.h"
#include "tests/cabinet/test_support.h"
#include "extract/cab_extract.h"
#include "tests/support/tool_run.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using test_support::ToolRun;

// Runs cabtool through the shell, after `shellPrefix` (commands that set up its process).
ToolRun Cabtool(const std::string& args, const std::string& shellPrefix = "") {
    // The tool's path comes from the build-time macro VT_BINARY_DIR. Prefix, path and arguments
    // are joined into a single shell line with no quoting, so every path passed in must be free of
    // spaces and shell characters.
    return test_support::RunCommand(shellPrefix + std::string(VT_BINARY_DIR) + "/tools/cabtool/cabtool " + args);
}

// Gives each test a scratch folder of its own under the system's temporary folder, and every file
// a test makes goes below root_.
class CabtoolTest : public testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at once apart, and remove_all
        // first clears whatever an earlier run with the same id left.
        root_ = fs::temp_directory_path() / ("cabtool-test-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overloads end the walk quietly instead of throwing. Giving the owner
        // every permission again lets remove_all delete files and folders a test made read-only.
        for (auto& e : fs::recursive_directory_iterator(root_, ec)) {
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(root_);
    }
    fs::path root_;
};

TEST(CabtoolNames, UnsafeNamesAreRefused) {
    struct Case {
        const char* name;
        bool safe;
    };
    // Each name is paired with whether IsSafeName must accept it. Separators of either kind and
    // dots inside a name pass. Roots, drive letters, climbing "..", empty or all-separator names,
    // a colon, device names in any path part and a trailing dot are refused, and "COM10" passes
    // where "COM1" does not.
    const Case cases[] = {
        {"plain.txt", true},        {"a\\b\\c.txt", true},      {"a/b/c.txt", true},
        {"dots..in.name", true},    {"./here", true},           {"\xc0\xaf" "abs", true},
        {"/absolute", false},       {"\\absolute", false},      {"C:\\windows\\x", false},
        {"c:relative", false},      {"../up", false},           {"a\\..\\..\\up", false},
        {"a/..", false},            {"", false},                {"///", false},
        {"stream:name", false},     {".", false},              {"COM1", false},
        {"docs\\nul.txt", false},   {"LPT1.cab", false},        {"trailing.", false},
        {"COM10", true},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(extract::IsSafeName(c.name, reason), c.safe) << c.name;
        // A refusal must always carry a reason and an accepted name none, so the reason string
        // alone tells the two apart.
        EXPECT_EQ(reason.empty(), c.safe) << c.name;
    }
}

TEST_F(CabtoolTest, HelpAndBadUsage) {
    EXPECT_EQ(Cabtool("--help").status, 0);
    // The usage text must show the extract form with its -d option.
    EXPECT_NE(Cabtool("--help").output.find("cabtool extract CAB [-d DIR]"), std::string::npos);
    EXPECT_NE(Cabtool("frobnicate").status, 0);
    // A cabinet that does not exist ends with status 1, and the message names the file.
    const ToolRun missing = Cabtool("extract " + (root_ / "nothere.cab").string() + " -d " + root_.string());
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("nothere.cab"), std::string::npos) << missing.output;
    // A truncated corpus cabinet fails the test command with status 1 and its own name in the
    // message.
    const ToolRun bad = Cabtool("test " + cabtest::SharedPath("corpus/cab/malformed/partial_shortfile1.cab"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.output.find("partial_shortfile1.cab"), std::string::npos) << bad.output;
}

TEST_F(CabtoolTest, NeverWritesOutsideTheTargetFolder) {
    const fs::path target = root_ / "deep" / "target";
    // The corpus cabinet holds members with absolute and climbing names beside harmless ones.
    // Extraction must finish with status 1, the word "refused" and the cabinet's name.
    const ToolRun run = Cabtool("extract " + cabtest::SharedPath("corpus/cab/valid/dirwalk-vulns.cab") + " -d " + target.string());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("refused"), std::string::npos);
    EXPECT_NE(run.output.find("dirwalk-vulns.cab"), std::string::npos);
    // Nothing beside the target folder, and nothing at the file system's root.
    for (const auto& e : fs::recursive_directory_iterator(root_)) {
        const fs::path rel = fs::relative(e.path(), root_);
        // Every entry below root_ must be the "deep" folder, the target itself or something inside
        // it; rfind(..., 0) == 0 checks that the relative path starts with "deep/target/".
        EXPECT_TRUE(rel == "deep" || rel == fs::path("deep") / "target" || rel.string().rfind("deep/target/", 0) == 0) << rel;
    }
    // These are the places the refused absolute and climbing names would have reached.
    EXPECT_FALSE(fs::exists("/absolute/path"));
    EXPECT_FALSE(fs::exists(target / ".." / "relative"));
    // The harmless names are extracted.
    EXPECT_TRUE(fs::exists(target / "\xc0\xaf" "absolute\xc0\xaf" "path2b"));
}

// A file the system refuses to take whole (here: over the process's file size limit, with
// the signal for it ignored) fails the extraction with the reason, and no part of it is
// left: whether the refusal comes while the file is written or as its last bytes are.
TEST_F(CabtoolTest, AFileThatCannotBeWrittenFailsAndLeavesNothingBehind) {
    // Both sizes are above 65536 bytes, so the file size limit set below is passed whichever block
    // size the shell counts in.
    for (const size_t size : {100000, 600000}) {
        const fs::path in = root_ / ("in" + std::to_string(size));
        fs::create_directories(in);
        const auto data = cabtest::Pattern(size, 5);
        std::ofstream(in / "big.bin", std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
        const fs::path cab = root_ / ("big" + std::to_string(size) + ".cab");
        // The input is packed with LZX at window 16 before any limit is set, so only the
        // extraction runs under it.
        ASSERT_EQ(Cabtool("create -c lzx:16 " + cab.string() + " " + in.string()).status, 0);
        const fs::path out = root_ / ("out" + std::to_string(size));
        // 64 blocks: 32 KB where they are 512 bytes, 64 KB where they are 1024.
        const ToolRun run = Cabtool("extract " + cab.string() + " -d " + out.string(), "trap '' XFSZ; ulimit -f 64; ");
        EXPECT_NE(run.status, 0) << size;
        EXPECT_NE(run.output.find("can't write"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("big.bin"), std::string::npos) << run.output;
        // The bytes already written before the limit was hit must be removed, not left as a short
        // file.
        EXPECT_FALSE(fs::exists(out / "big.bin")) << size;
    }
}

TEST_F(CabtoolTest, CreatesAndExtractsASetWithDatesAndReadOnly) {
    const fs::path in = root_ / "in";
    fs::create_directories(in / "sub");
    const auto big = cabtest::Pattern(150000, 3);
    std::ofstream(in / "big.bin", std::ios::binary).write(reinterpret_cast<const char*>(big.data()), static_cast<std::streamsize>(big.size()));
    std::ofstream(in / "sub" / "note.txt") << "a note";
    // Removing every write bit makes the note read-only; TearDown gives the owner's bits back so
    // root_ can still be deleted.
    fs::permissions(in / "sub" / "note.txt", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // With -m 50000 as the largest cabinet size, the 150000-byte file cannot fit one cabinet.
    // Create therefore writes a set whose second cabinet is out2.cab beside out.cab.
    const ToolRun create = Cabtool("create -m 50000 " + (root_ / "out.cab").string() + " " + in.string());
    ASSERT_EQ(create.status, 0) << create.output;
    EXPECT_TRUE(fs::exists(root_ / "out2.cab"));
    const ToolRun list = Cabtool("list " + (root_ / "out.cab").string());
    EXPECT_EQ(list.status, 0);
    // The listing marks the file that runs across cabinets as continued.
    EXPECT_NE(list.output.find("continued"), std::string::npos);
    EXPECT_EQ(Cabtool("test " + (root_ / "out.cab").string()).status, 0);
    const fs::path out = root_ / "out";
    const ToolRun extract = Cabtool("extract " + (root_ / "out.cab").string() + " -d " + out.string());
    ASSERT_EQ(extract.status, 0) << extract.output;
    EXPECT_EQ(cabtest::ReadFile((out / "big.bin").string()), big);
    EXPECT_EQ(cabtest::ReadFile((out / "sub" / "note.txt").string()), cabtest::Bytes("a note"));
    // The read-only state must survive the trip through the cabinet into the extracted copy.
    EXPECT_EQ(fs::status(out / "sub" / "note.txt").permissions() & fs::perms::owner_write, fs::perms::none);
    const auto a = fs::last_write_time(in / "big.bin");
    const auto b = fs::last_write_time(out / "big.bin");
    // Cabinet file times count seconds in steps of two, so the extracted time may differ by up to
    // 2 seconds.
    EXPECT_LE(std::chrono::abs(a - b), std::chrono::seconds(2));
}

TEST_F(CabtoolTest, ExtractsBothCorpusSets) {
    // Each set is opened by its first cabinet, and the tool must find the rest beside it.
    for (const char* set : {"sets/cabd_multi_basic_pt1.cab", "sets/Split-1.CAB"}) {
        const fs::path out = root_ / fs::path(set).stem();
        const ToolRun run = Cabtool("extract " + cabtest::SharedPath(std::string("corpus/cab/") + set) + " -d " + out.string());
        EXPECT_EQ(run.status, 0) << run.output;
        // directory_iterator counts only the entries at the top of each output folder: 6 for the
        // Split set and 3 for the other.
        EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), std::string(set).find("Split") != std::string::npos ? 6 : 3);
    }
}

// --- Hostile input: trees, cabinets and target folders made by an attacker. ---

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    // trunc replaces any earlier content, so one path can be rewritten by several cases.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const fs::path& path) {
    const auto bytes = cabtest::ReadFile(path.string());
    return std::string(bytes.begin(), bytes.end());
}

// Every file below the folder, by its path relative to it.
std::set<std::string> FilesBelow(const fs::path& folder) {
    std::set<std::string> files;
    std::error_code ec;
    // increment with an error_code stops the loop at the first error instead of throwing, so a
    // folder that does not exist yields an empty set.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Folders are left out, so an empty folder adds nothing; paths use "/" as the POSIX
        // separator.
        if (!it->is_directory()) files.insert(it->path().lexically_relative(folder).string());
    }
    return files;
}

// The names a listing shows (the last field of each entry line).
std::vector<std::string> ListedNames(const std::string& output) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        // Entry lines begin with two spaces; headings and any other line that does not are
        // skipped.
        if (line.size() > 2 && line.rfind("  ", 0) == 0) {
            const size_t at = line.find("  0x");
            // The name starts 10 characters after the two spaces before "0x": two spaces, "0x",
            // four hex digits and two more spaces. For "  0x0020  a.txt", at + 10 lands on the
            // "a".
            if (at != std::string::npos) names.push_back(line.substr(at + 10));
        }
        start = end + 1;
    }
    return names;
}

TEST_F(CabtoolTest, LinksInTheInputAreStoredUnderTheirOwnNamesOrRefused) {
    const fs::path src = root_ / "src";
    fs::create_directories(src / "sub");
    fs::create_directories(root_ / "other");
    std::ofstream(src / "a.txt") << "alpha";
    std::ofstream(root_ / "other" / "o.txt") << "outside";
    // The three links climb out of the tree, use an absolute path, and point back inside it.
    // Create must follow each one and store its target's bytes.
    fs::create_symlink("../other/o.txt", src / "up.txt");                   // climbs out
    fs::create_symlink(root_ / "other" / "o.txt", src / "absolute.txt");    // absolute
    fs::create_symlink("../a.txt", src / "sub" / "back.txt");               // back into the tree
    const ToolRun create = Cabtool("create " + (root_ / "links.cab").string() + " " + src.string());
    ASSERT_EQ(create.status, 0) << create.output;
    const ToolRun list = Cabtool("list " + (root_ / "links.cab").string());
    ASSERT_EQ(list.status, 0) << list.output;
    const std::vector<std::string> names = ListedNames(list.output);
    // Each link is stored under its own name, and the names come out in sorted order.
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "absolute.txt", "sub/back.txt", "up.txt"})) << list.output;
    const fs::path out = root_ / "out";
    ASSERT_EQ(Cabtool("extract " + (root_ / "links.cab").string() + " -d " + out.string()).status, 0);
    EXPECT_EQ(FilesBelow(out), (std::set<std::string>{"a.txt", "absolute.txt", "sub/back.txt", "up.txt"}));
    EXPECT_EQ(ReadText(out / "up.txt"), "outside");
    EXPECT_EQ(ReadText(out / "absolute.txt"), "outside");
    EXPECT_EQ(ReadText(out / "sub" / "back.txt"), "alpha");
    // The extracted member is a regular file with the target's content, not a link.
    EXPECT_FALSE(fs::is_symlink(out / "up.txt"));

    struct Case {
        const char* what;
        std::string options;
        std::function<void()> prepare;
        const char* message;
    };
    // The prepare steps run in this order and change src for good. The second adds a dangling
    // link; the third removes it and adds a link to a folder, so each case meets one kind of bad
    // link.
    const Case refusals[] = {
        {"link refused by choice", "--links refuse", [] {}, "absolute.txt' is a link"},
        {"dangling link", "", [&] { fs::create_symlink("nowhere", src / "dangling"); }, "leads to nothing"},
        {"link to a folder", "", [&] { fs::remove(src / "dangling"); fs::create_symlink("../other", src / "dir"); },
         "leads to no file"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.what);
        c.prepare();
        const ToolRun run = Cabtool("create " + c.options + " " + (root_ / "refused.cab").string() + " " + src.string());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // A refused create must leave no cabinet, partial or whole.
        EXPECT_FALSE(fs::exists(root_ / "refused.cab"));
    }
}

TEST_F(CabtoolTest, CreateRefusesWhatItCannotStoreAndLeavesNothingBehind) {
    const fs::path empty = root_ / "empty";
    fs::create_directories(empty / "only-folders");
    const fs::path twice = root_ / "twice";
    fs::create_directories(twice / "x");
    // Same.txt and same.txt differ only in letter case; passed as two inputs, they must be refused
    // as one stored name.
    std::ofstream(twice / "x" / "Same.txt") << "1";
    std::ofstream(root_ / "same.txt") << "2";
    const fs::path control = root_ / "control";
    fs::create_directories(control);
    // The link's name holds the byte 0x01 and leads nowhere, so create refuses it and must print
    // the byte escaped.
    fs::create_symlink("nowhere", control / "a\x01" "b.txt");
    fs::create_directories(root_ / "folder.cab");
    // Many files and a last one whose long name no longer fits a cabinet of the set: the
    // set fails after some cabinets were complete.
    const fs::path late = root_ / "late";
    fs::create_directories(late);
    // Twenty files of 900 bytes and a last one with a 241-character name, packed under a 330-byte
    // cabinet limit.
    for (int i = 0; i < 20; ++i) WriteBytes(late / ("f" + std::to_string(100 + i)), cabtest::Pattern(900, i));
    std::ofstream(late / ("z" + std::string(240, 'n'))) << "z";
    struct Case {
        const char* what;
        std::string arguments;
        const char* message;
    };
    const Case cases[] = {
        {"empty folder", (root_ / "e.cab").string() + " " + empty.string(), "holds no files"},
        {"one name twice", (root_ / "t.cab").string() + " " + (twice / "x" / "Same.txt").string() + " " +
                               (root_ / "same.txt").string(), "would both be stored as"},
        {"output is a folder", (root_ / "folder.cab").string() + " " + (twice / "x").string(), "is a folder"},
        {"set fails late", "-m 330 " + (root_ / "late.cab").string() + " " + late.string(), "too small"},
        {"control characters escaped", (root_ / "c.cab").string() + " " + control.string(), "a\\x01b.txt' is a link"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = Cabtool("create " + c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        // No raw 0x01 byte may reach the output in any case.
        EXPECT_EQ(run.output.find('\x01'), std::string::npos);
        for (const auto& e : fs::directory_iterator(root_)) {
            const std::string name = e.path().filename().string();
            // folder.cab is a folder and stays, so only a regular file with ".cab" in its name
            // counts as a leftover cabinet.
            EXPECT_FALSE(name.find(".cab") != std::string::npos && e.is_regular_file()) << name;
            // No temporary file may survive a failed create.
            EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
        }
    }
}

TEST_F(CabtoolTest, NamesOutsideAsciiCarryTheUtf8Attribute) {
    const fs::path src = root_ / "src";
    fs::create_directories(src);
    std::ofstream(src / "caf\xc3\xa9.txt") << "utf8";
    ASSERT_EQ(Cabtool("create " + (root_ / "u.cab").string() + " " + src.string()).status, 0);
    const ToolRun list = Cabtool("list " + (root_ / "u.cab").string());
    // The attribute column shows 0x00a0, which holds the cabinet format's 0x80 bit marking a UTF-8
    // name.
    EXPECT_NE(list.output.find("0x00a0  caf\xc3\xa9.txt"), std::string::npos) << list.output;
    const fs::path out = root_ / "out";
    ASSERT_EQ(Cabtool("extract " + (root_ / "u.cab").string() + " -d " + out.string()).status, 0);
    EXPECT_EQ(ReadText(out / "caf\xc3\xa9.txt"), "utf8");

    // Without the attribute a name is in a code page: Latin-1 "\xe9" becomes UTF-8 on disk,
    // and a control character is escaped in the listing.
    cabtest::RawCabinet cab;
    // RawCabinet builds the cabinet bytes directly, so names can be stored without the UTF-8 bit
    // that create sets for them.
    const auto data = cabtest::Bytes("latin");
    cab.folders.emplace_back().blocks = cabtest::StoredBlocks(data);
    // Both files sit in folder 0; the second has size 0 and needs no data.
    cab.files.push_back({"caf\xe9.txt", static_cast<uint32_t>(data.size()), 0, 0});
    // The name holds a terminal escape sequence that would change the text colour if printed raw.
    cab.files.push_back({"red\x1b[31m.txt", 0, 0, 0});
    WriteBytes(root_ / "latin.cab", cab.Build());
    const ToolRun listed = Cabtool("list " + (root_ / "latin.cab").string());
    EXPECT_NE(listed.output.find("caf\xc3\xa9.txt"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("red\\x1b[31m.txt"), std::string::npos) << listed.output;
    // The raw escape byte must not appear anywhere in the listing.
    EXPECT_EQ(listed.output.find('\x1b'), std::string::npos);
    ASSERT_EQ(Cabtool("extract " + (root_ / "latin.cab").string() + " -d " + (root_ / "l").string()).status, 0);
    EXPECT_EQ(ReadText(root_ / "l" / "caf\xc3\xa9.txt"), "latin");
}

TEST_F(CabtoolTest, CountsThatCannotFitInTheFileAreDamage) {
    // 71 bytes claiming 65535 folders: refused by list, test and extract alike.
    cabtest::RawCabinet claim;
    claim.files.push_back({"a", 0, 0, 0});
    std::vector<uint8_t> bytes = claim.Build();
    // Bytes 26 and 27 of the header are the little-endian folder count. Setting both to 0xFF
    // claims far more folder entries than the bytes after the header could hold.
    bytes[26] = 0xFF;
    bytes[27] = 0xFF;
    WriteBytes(root_ / "claim.cab", bytes);
    // A file count beyond the list's end is the same.
    cabtest::RawCabinet many;
    many.folders.emplace_back().blocks = cabtest::StoredBlocks(cabtest::Bytes("x"));
    many.files.push_back({"a", 1, 0, 0});
    bytes = many.Build();
    // Bytes 28 and 29 are the file count: 0x00 and 0x10 read little-endian give 0x1000 = 4096
    // files, while one entry is stored.
    bytes[28] = 0x00;
    bytes[29] = 0x10;
    WriteBytes(root_ / "files.cab", bytes);
    for (const char* cabinet : {"claim.cab", "files.cab"}) {
        // Each damaged cabinet goes to all three commands, and each command must end with status 1
        // and report damage.
        for (const std::string& command : std::vector<std::string>{"list ", "test ", "extract -d " + (root_ / "out").string() + " "}) {
            SCOPED_TRACE(command + cabinet);
            const ToolRun run = Cabtool(command + (root_ / cabinet).string());
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.output.find("damaged"), std::string::npos) << run.output;
        }
    }
}

// 65,535 empty folders and 2,000 files: extraction reads the list once per walk (a test
// would time out if it grew with folders x files), also when the folders are shared out.
TEST_F(CabtoolTest, ExtractionIsLinearInFoldersAndFiles) {
    constexpr int FOLDERS = 65535;
    constexpr int FILES = 2000;
    cabtest::RawCabinet cab;
    cab.folders.resize(FOLDERS);
    // As i stays below FOLDERS, i % FOLDERS is i and i * 31 never reaches 65535. Files therefore
    // land in folders 0, 31, 62 and on up to 61969 for file 1999. Every folder is empty and every
    // file has size 0.
    for (int i = 0; i < FILES; ++i) cab.files.push_back({"f" + std::to_string(i), 0, 0, static_cast<uint16_t>(i % FOLDERS * 31 % FOLDERS)});
    WriteBytes(root_ / "wide.cab", cab.Build());
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = Cabtool("extract " + (root_ / "wide.cab").string() + " -d " + (root_ / "out").string());
    // The time is printed but not checked; only the test's time limit stops a slow extraction.
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(FilesBelow(root_ / "out").size(), static_cast<size_t>(FILES));
    std::printf("65535 folders x 2000 files extracted in %.2f s\n", took);
}

// Members named like Windows devices would open the device on Windows (a member "COM1" is
// written to the serial port): they are refused, wherever in the path, and the others come out.
TEST_F(CabtoolTest, MembersNamedLikeDevicesAreRefused) {
    std::vector<builder::CabInputFile> files;
    // Backslashes separate folders. "COM1" is a device name as it stands, "nul" is one as the file
    // part under a folder, and "con.cab" is one with an extension. "kept\after.txt" comes after
    // the refused names to show that extraction goes on.
    for (const char* name : {"ok.txt", "COM1", "docs\\nul.txt", "con.cab", "kept\\after.txt"}) {
        builder::CabInputFile file;
        file.name = name;
        file.bytes = cabtest::Bytes(std::string("content of ") + name);
        files.push_back(file);
    }
    builder::CabWriterOptions options;
    std::vector<builder::WrittenCabinet> cabinets;
    std::string error;
    // The cabinet is built in memory, so the extractor meets the device names unchanged.
    ASSERT_TRUE(builder::WriteCabinetsToMemory(files, options, cabinets, error)) << error;
    ASSERT_EQ(cabinets.size(), 1u);
    WriteBytes(root_ / "devices.cab", cabinets[0].bytes);
    const fs::path out = root_ / "out";
    const ToolRun run = Cabtool("extract " + (root_ / "devices.cab").string() + " -d " + out.string());
    EXPECT_EQ(run.status, 1) << run.output;
    for (const char* refused : {"COM1", "docs\\nul.txt", "con.cab"})
        EXPECT_NE(run.output.find(refused), std::string::npos) << refused << ": " << run.output;
    EXPECT_NE(run.output.find("Windows device"), std::string::npos) << run.output;
    std::set<std::string> written;
    for (const auto& e : fs::recursive_directory_iterator(out))
        if (e.is_regular_file()) written.insert(fs::relative(e.path(), out).generic_string());
    EXPECT_EQ(written, (std::set<std::string>{"ok.txt", "kept/after.txt"}));
}

TEST_F(CabtoolTest, NextCabinetIsAPlainRegularFileBesideTheOneBefore) {
    std::vector<builder::CabInputFile> files;
    for (int i = 0; i < 4; ++i) {
        builder::CabInputFile file;
        file.name = "f" + std::to_string(i);
        file.bytes = cabtest::Pattern(30000, 50 + i);
        files.push_back(file);
    }
    fs::create_directories(root_ / "set" / "sub");
    const std::string set = (root_ / "set").string();
    struct Case {
        std::string stored;  // the next-cabinet name in the first cabinet
        std::string bait;    // where the next cabinet's bytes are put ("" : a FIFO of that name)
        bool refused;
    };
    const Case cases[] = {
        {"x.cab", set + "/x.cab", false},
        {"../x.cab", (root_ / "x.cab").string(), true},
        {(root_ / "abs.cab").string(), (root_ / "abs.cab").string(), true},
        {"sub/x.cab", set + "/sub/x.cab", true},
        {"sub\\x.cab", set + "/sub/x.cab", true},
        {"C:\\x.cab", set + "/C:\\x.cab", true},
        {"fifo.cab", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        builder::CabWriterOptions options;
        // With a 70000-byte cap, the four 30000-byte members need two cabinets, as asserted below.
        options.maxCabinetSize = 70000;
        // Index 0 gets the first cabinet's own name, and any later index gets the case's name,
        // which the first cabinet stores as its next cabinet.
        options.cabinetName = [&c](int index) { return index == 0 ? std::string("first.cab") : c.stored; };
        std::vector<builder::WrittenCabinet> cabinets;
        std::string error;
        ASSERT_TRUE(builder::WriteCabinetsToMemory(files, options, cabinets, error)) << error;
        ASSERT_EQ(cabinets.size(), 2u);
        WriteBytes(root_ / "set" / "first.cab", cabinets[0].bytes);
        // An empty bait means a FIFO named like the stored name inside set.
        const std::string bait = c.bait.empty() ? set + "/" + c.stored : c.bait;
        if (c.bait.empty()) {
            // A FIFO is no regular file, and opening it to read would wait for a writer, so the
            // tool must refuse it without opening it.
            ASSERT_EQ(mkfifo(bait.c_str(), 0600), 0);
        } else {
            // The bait holds the second cabinet's real bytes where the stored name leads, so a
            // refusal never comes from a missing file.
            WriteBytes(bait, cabinets[1].bytes);
        }
        const fs::path out = root_ / "out";
        // Cleared so that f3 can only come from this case's extraction.
        fs::remove_all(out);
        for (const std::string& command : std::vector<std::string>{"list ", "test ", "extract -d " + out.string() + " "}) {
            SCOPED_TRACE(command);
            const ToolRun run = Cabtool(command + set + "/first.cab");
            EXPECT_EQ(run.status, c.refused ? 1 : 0) << run.output;
            if (c.refused) {
                EXPECT_NE(run.output.find("next cabinet"), std::string::npos) << run.output;
            }
        }
        // f3 exists exactly when the next cabinet was followed.
        EXPECT_EQ(fs::exists(out / "f3"), !c.refused);
        // Removing the bait keeps it from serving the next case.
        fs::remove(bait);
    }
}

TEST_F(CabtoolTest, ExtractionNeverWritesThroughLinksInTheTarget) {
    const fs::path src = root_ / "src";
    fs::create_directories(src / "evil");
    std::ofstream(src / "evil" / "payload.txt") << "payload";
    std::ofstream(src / "m.txt") << "member";
    std::ofstream(src / "d.txt") << "dangling";
    std::ofstream(src / "h.txt") << "hard";
    std::ofstream(src / "ro.txt") << "new";
    ASSERT_EQ(Cabtool("create " + (root_ / "a.cab").string() + " " + src.string()).status, 0);

    const fs::path out = root_ / "out";
    const fs::path elsewhere = root_ / "elsewhere";
    fs::create_directories(out);
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere / "target") << "secret";
    std::ofstream(elsewhere / "shared") << "shared";
    std::ofstream(out / "ro.txt") << "old";
    // Only the owner may read it and no one may write it, so replacing it takes more than opening
    // it for writing.
    fs::permissions(out / "ro.txt", fs::perms::owner_read, fs::perm_options::replace);
    fs::create_symlink(elsewhere, out / "evil");                 // a folder part that is a link
    fs::create_symlink(elsewhere / "target", out / "m.txt");     // a member's name that is a link
    fs::create_symlink(elsewhere / "new.txt", out / "d.txt");    // ... a dangling one
    fs::create_hard_link(elsewhere / "shared", out / "h.txt");   // a file shared with another
    const ToolRun run = Cabtool("extract " + (root_ / "a.cab").string() + " -d " + out.string());
    EXPECT_EQ(run.status, 1);
    // The member under evil/ is refused because that folder part is a link, which sets status 1
    // while the other members are still written.
    EXPECT_NE(run.output.find("evil' is not a folder"), std::string::npos) << run.output;
    // Nothing may be written through any link: elsewhere keeps only its two files with their old
    // content, so no payload.txt and no new.txt appear.
    EXPECT_EQ(FilesBelow(elsewhere), (std::set<std::string>{"shared", "target"}));
    EXPECT_EQ(ReadText(elsewhere / "target"), "secret");
    EXPECT_EQ(ReadText(elsewhere / "shared"), "shared");
    for (const char* name : {"m.txt", "d.txt", "h.txt", "ro.txt"}) {
        // symlink_status looks at the entry itself, so each name must now be a plain file that
        // replaced the link or hard link rather than followed it.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / name))) << name;
    }
    EXPECT_EQ(ReadText(out / "m.txt"), "member");
    EXPECT_EQ(ReadText(out / "d.txt"), "dangling");
    EXPECT_EQ(ReadText(out / "h.txt"), "hard");
    // The read-only file is replaced with the member's content.
    EXPECT_EQ(ReadText(out / "ro.txt"), "new");
}

}  // namespace
