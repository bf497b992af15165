/*
 * Checks the installed list, in which a builder records the folders, files, registry keys and
 * values an installation touched. Each folder is stored once, as a name with a parent index, so a
 * file holds only its folder's index and its own name, and full paths are rebuilt by walking up
 * the parents. Lists are encoded to bytes, decoded back under strict checks, and digested, with
 * the digest written as 64 hex digits. Sample is the first installation that most tests start
 * from, and SecondRun is an upgrade over it that finds the files to drop and takes up the earlier
 * entries still present.
 */
#include "format/installed_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "format/extension_records.h"
#include "format/rollback_journal.h"
#include "format/uninstall_records.h"

using namespace format::installed;
using format::journal::ROOT_CURRENT_USER;
using format::journal::ROOT_LOCAL_MACHINE;

namespace {

// Folders are reported created before anything is placed in them, so they carry the created flag.
// The desktop and share files bring in their parent folders unmarked. Only the Acme key is
// created; the Run key enters the list through its value alone.
InstalledList Sample() {
    InstalledListBuilder builder;
    EXPECT_TRUE(builder.FolderCreated("C:\\My Apps"));
    EXPECT_TRUE(builder.FolderCreated("C:\\My Apps\\Acme"));
    EXPECT_TRUE(builder.FolderCreated("C:\\My Apps\\Acme\\docs api"));
    EXPECT_TRUE(builder.FilePlaced("C:\\My Apps\\Acme\\acme.exe", FileKind::File));
    EXPECT_TRUE(builder.FilePlaced("C:\\My Apps\\Acme\\docs api\\read me.txt", FileKind::File));
    EXPECT_TRUE(builder.FilePlaced("C:\\Users\\me\\Desktop\\Acme.lnk", FileKind::Shortcut));
    EXPECT_TRUE(builder.FilePlaced("\\\\server\\share\\tools\\acme.ini", FileKind::File));
    EXPECT_TRUE(builder.KeyCreated(ROOT_LOCAL_MACHINE, "Software\\Acme Software\\Acme"));
    EXPECT_TRUE(builder.ValueWritten(ROOT_LOCAL_MACHINE, "Software\\Acme Software\\Acme", "Path"));
    EXPECT_TRUE(builder.ValueWritten(ROOT_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Acme"));
    // An empty value name is a value of its own, kept beside "Path" on the same key.
    EXPECT_TRUE(builder.ValueWritten(ROOT_LOCAL_MACHINE, "Software\\Acme Software\\Acme", ""));
    return builder.list();
}

// Files come back in the order they were placed, each path joined from its folder's path and its
// name.
std::vector<std::string> FilePaths(const InstalledList& list) {
    std::vector<std::string> paths;
    for (const File& file : list.files) paths.push_back(list.FilePath(file));
    return paths;
}

}  // namespace

TEST(InstalledList, KeepsEachFolderOnceAndGivesBackTheFullPaths) {
    const InstalledList list = Sample();
    EXPECT_EQ(FilePaths(list), (std::vector<std::string>{"C:\\My Apps\\Acme\\acme.exe",
                                                         "C:\\My Apps\\Acme\\docs api\\read me.txt",
                                                         "C:\\Users\\me\\Desktop\\Acme.lnk",
                                                         "\\\\server\\share\\tools\\acme.ini"}));
    // "C:" once for both trees; only the folders the installation made are marked created.
    std::vector<std::string> created, there;
    // FolderPath(i) walks the parent indices up to the root folder, joining names with "\\".
    for (uint32_t i = 0; i < list.folders.size(); ++i)
        (list.folders[i].created ? created : there).push_back(list.FolderPath(i));
    // A share such as "\\\\server\\share" counts as a single root folder, like a drive.
    EXPECT_EQ(created, (std::vector<std::string>{"C:\\My Apps", "C:\\My Apps\\Acme", "C:\\My Apps\\Acme\\docs api"}));
    EXPECT_EQ(there, (std::vector<std::string>{"C:", "C:\\Users", "C:\\Users\\me", "C:\\Users\\me\\Desktop",
                                               "\\\\server\\share", "\\\\server\\share\\tools"}));
    // A key that only received values is not marked created; a value is kept once per key.
    ASSERT_EQ(list.keys.size(), 2u);
    // keys[0] is the Acme key, placed first by KeyCreated; keys[1] is the Run key, which only got
    // a value.
    EXPECT_TRUE(list.keys[0].created);
    EXPECT_FALSE(list.keys[1].created);
    ASSERT_EQ(list.values.size(), 3u);
    EXPECT_EQ(list.values[2].name, "");
}

TEST(InstalledList, SurvivesEncodingAndIsCompact) {
    const InstalledList list = Sample();
    InstalledList read;
    ASSERT_EQ(DecodeInstalledList(EncodeInstalledList(list), read), ListProblem::None);
    EXPECT_EQ(read, list);

    // Thousands of files in a few folders: the folder path is not repeated per file.
    InstalledListBuilder builder;
    // At 59 bytes, the folder makes a path such as "...\\data\\file 123.dat" 72 bytes long, so
    // pathBytes comes to several hundred thousand. The encoded list can stay under half of that
    // only if each file stores its short name and a folder index.
    const std::string folder = "C:\\Program Files\\A rather long application folder name\\data";
    size_t pathBytes = 0;
    for (int i = 0; i < 5000; ++i) {
        const std::string path = folder + "\\file " + std::to_string(i) + ".dat";
        ASSERT_TRUE(builder.FilePlaced(path, FileKind::File));
        pathBytes += path.size();
    }
    EXPECT_LT(EncodeInstalledList(builder.list()).size(), pathBytes / 2);
}

// "c:\\APP\\A.TXT" names the same file as the first call, and "V" the same value as "v". The value
// written first brings the key in unmarked, and the later KeyCreated marks that same entry created
// instead of adding a second key.
TEST(InstalledList, RecordsOnceWithoutRegardToCaseAndUpgradesAKeyToCreated) {
    InstalledListBuilder builder;
    EXPECT_TRUE(builder.FilePlaced("C:\\App\\a.txt", FileKind::File));
    EXPECT_TRUE(builder.FilePlaced("c:\\APP\\A.TXT", FileKind::File));
    EXPECT_TRUE(builder.ValueWritten(ROOT_LOCAL_MACHINE, "Software\\Acme", "v"));
    EXPECT_TRUE(builder.KeyCreated(ROOT_LOCAL_MACHINE, "SOFTWARE\\acme"));
    EXPECT_TRUE(builder.ValueWritten(ROOT_LOCAL_MACHINE, "software\\ACME", "V"));
    const InstalledList& list = builder.list();
    EXPECT_EQ(list.files.size(), 1u);
    ASSERT_EQ(list.keys.size(), 1u);
    EXPECT_TRUE(list.keys[0].created);
    EXPECT_EQ(list.values.size(), 1u);
}

// Refused are: no drive or share, a drive without a root separator, "." or ".." parts, a share
// with no file below it, a colon in a name, and a bare drive root.
TEST(InstalledList, BuilderRefusesWhatIsNoFullPath) {
    InstalledListBuilder builder;
    for (const char* path : {"", "relative\\a.txt", "\\rooted\\a.txt", "C:relative\\a.txt", "C:\\a\\..\\b.txt",
                             "C:\\a\\.\\b.txt", "\\\\server\\a.txt", "C:\\a\\b:stream", "C:\\"}) {
        EXPECT_FALSE(builder.FilePlaced(path, FileKind::File)) << path;
    }
    // A refused call leaves no trace: not even the folders on the refused path are added, as the
    // checks at the end show.
    EXPECT_FALSE(builder.FolderCreated("C:")) << "a drive is never created";
    EXPECT_FALSE(builder.KeyCreated(0x1234, "Software\\Acme"));
    EXPECT_FALSE(builder.KeyCreated(ROOT_LOCAL_MACHINE, ""));
    EXPECT_TRUE(builder.list().files.empty());
    EXPECT_TRUE(builder.list().keys.empty());
}

TEST(InstalledList, DoubleByteCharactersWhoseSecondByteLooksLikeASeparator) {
    // Code page 932: 0x95 0x5C is one character, whose second byte is "\".
    InstalledListBuilder builder([](unsigned char c) { return c >= 0x81 && c <= 0x9F; });
    const std::string folder = "C:\\App\\\x95\x5C";
    ASSERT_TRUE(builder.FilePlaced(folder + "\\\x95\x5C.txt", FileKind::File));
    const InstalledList& list = builder.list();
    ASSERT_EQ(list.files.size(), 1u);
    EXPECT_EQ(list.files[0].name, "\x95\x5C.txt");
    EXPECT_EQ(list.FolderPath(list.files[0].folder), folder);
}

TEST(InstalledList, ReaderRefusesDamage) {
    const std::vector<uint8_t> good = EncodeInstalledList(Sample());
    InstalledList read;
    // Data shorter than the header is not a list at all. Byte 4 is the version, so setting it to 2
    // gives UnknownVersion rather than Damaged.
    EXPECT_EQ(DecodeInstalledList({}, read), ListProblem::NotAList);
    EXPECT_EQ(DecodeInstalledList(std::span(good).first(HEADER_SIZE - 1), read), ListProblem::NotAList);
    std::vector<uint8_t> later = good;
    later[4] = 2;
    EXPECT_EQ(DecodeInstalledList(later, read), ListProblem::UnknownVersion);

    // Every cut is refused, as is a byte more.
    for (size_t size = HEADER_SIZE; size < good.size(); ++size)
        EXPECT_EQ(DecodeInstalledList(std::span(good).first(size), read), ListProblem::Damaged) << size;
    std::vector<uint8_t> longer = good;
    // Unlike the journal, a list must be whole, so every shorter length is refused. It must also
    // end exactly after its last entry, so one trailing byte is refused as well.
    longer.push_back(0);
    EXPECT_EQ(DecodeInstalledList(longer, read), ListProblem::Damaged);
    // A refused decode leaves its output empty rather than half filled.
    EXPECT_TRUE(read.files.empty());

    // Lists written by hand: each field wrong in turn.
    const auto encode = [](InstalledList list) { return EncodeInstalledList(list); };
    const InstalledList sample = Sample();
    const struct {
        const char* what;
        InstalledList list;
    } cases[] = {
        {"a parent that comes later", [&] { auto l = sample; l.folders[1].parent = 3; return l; }()},
        {"a folder that is its own parent", [&] { auto l = sample; l.folders[1].parent = 2; return l; }()},
        {"a root that is no drive or share", [&] { auto l = sample; l.folders[0].name = "X"; return l; }()},
        {"a created root", [&] { auto l = sample; l.folders[0].created = true; return l; }()},
        {"a folder name with a separator", [&] { auto l = sample; l.folders[1].name = "a\\b"; return l; }()},
        {"a folder name that climbs", [&] { auto l = sample; l.folders[1].name = ".."; return l; }()},
        {"a file in no folder", [&] { auto l = sample; l.files[0].folder = 99; return l; }()},
        {"a file with an empty name", [&] { auto l = sample; l.files[0].name = ""; return l; }()},
        {"a file with a stream name", [&] { auto l = sample; l.files[0].name = "a:b"; return l; }()},
        {"an unknown file kind", [&] { auto l = sample; l.files[0].kind = FileKind{7}; return l; }()},
        {"an unknown registry root", [&] { auto l = sample; l.keys[0].root = 7; return l; }()},
        {"a created key without a name", [&] { auto l = sample; l.keys[0].subKey = ""; return l; }()},
        {"a value in no key", [&] { auto l = sample; l.values[0].key = 2; return l; }()},
        {"a name with a NUL", [&] { auto l = sample; l.values[0].name = std::string("a\0b", 3); return l; }()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeInstalledList(encode(c.list), read), ListProblem::Damaged) << c.what;
        EXPECT_TRUE(read.folders.empty()) << c.what;
    }
    std::vector<uint8_t> flag = good;
    // The created byte accepts only the two values a flag is written as, so 2 is damage even
    // though every other field is sound.
    flag[HEADER_SIZE + 4 + 4] = 2;  // the first folder's created byte
    EXPECT_EQ(DecodeInstalledList(flag, read), ListProblem::Damaged);
}

TEST(InstalledList, LivesBesideTheUninstaller) {
    // The last extension of the file name is replaced with ".lst", or ".lst" is appended when the
    // name has none. A dot in a folder name, as in "App.v2", is not taken for an extension, and
    // "un.inst.exe" loses only ".exe".
    EXPECT_EQ(InstalledListPath("C:\\App\\uninstall.exe"), "C:\\App\\uninstall.lst");
    EXPECT_EQ(InstalledListPath("C:\\App.v2\\remove"), "C:\\App.v2\\remove.lst");
    EXPECT_EQ(InstalledListPath("C:\\App\\un.inst.exe"), "C:\\App\\un.inst.lst");
}

// The digest's text in the Add/Remove Programs entry: 64 hex digits, read back whatever their
// case; anything else is no digest.
TEST(InstalledList, DigestTextRoundTripsAndRefusesAnythingElse) {
    const format::Sha256Digest digest = ListDigest(EncodeInstalledList(Sample()));
    const std::string text = DigestText(digest);
    EXPECT_EQ(text.size(), 64u);
    // DigestText writes lowercase digits, while DigestOfText also accepts uppercase.
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(DigestOfText(text), std::optional(digest));
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(DigestOfText(upper), std::optional(digest));
    // The text must be exactly 64 hex digits, with no trimming and no partial reading, so 63, 65
    // or 32 digits, a 'g' and a leading space all give no digest.
    for (const std::string& bad : {std::string(), text.substr(1), text + "0", text.substr(0, 63) + "g",
                                   " " + text.substr(1), text.substr(0, 32)})
        EXPECT_EQ(DigestOfText(bad), std::nullopt) << bad;
}

TEST(InstalledList, DigestChangesWithAnyByteOfTheList) {
    std::vector<uint8_t> bytes = EncodeInstalledList(Sample());
    // The digest depends only on the bytes: hashing the same bytes twice gives the same digest,
    // and flipping one low bit halfway through changes it.
    const format::Sha256Digest digest = ListDigest(bytes);
    EXPECT_EQ(ListDigest(bytes), digest);
    bytes[bytes.size() / 2] ^= 1;
    EXPECT_NE(ListDigest(bytes), digest);
}

namespace {

// An upgrade's second run over the Sample installation: 1.1 ships acme.exe again (another case
// of letters), keeps the share's ini as it found it, adds a new file and no longer ships
// "read me.txt" nor the desktop shortcut.
InstalledListBuilder SecondRun() {
    // new.dll is placed before its folder is reported created, and the later FolderCreated still
    // marks "plugins" created. FileKept records the ini without placing it, and the uppercase
    // "SERVER" still matches the earlier spelling.
    InstalledListBuilder builder;
    EXPECT_TRUE(builder.FilePlaced("C:\\My Apps\\Acme\\ACME.EXE", FileKind::File));
    EXPECT_TRUE(builder.FilePlaced("C:\\My Apps\\Acme\\plugins\\new.dll", FileKind::File));
    EXPECT_TRUE(builder.FolderCreated("C:\\My Apps\\Acme\\plugins"));
    builder.FileKept("\\\\SERVER\\share\\tools\\acme.ini");
    EXPECT_TRUE(builder.ValueWritten(ROOT_LOCAL_MACHINE, "Software\\Acme Software\\Acme", "Version"));
    return builder;
}

}  // namespace

TEST(InstalledList, AnUpgradeDropsWhatItNeitherPlacedNorKept) {
    // Drops come in the earlier list's order. acme.exe matches ACME.EXE without regard to case,
    // and the ini is spared because it was kept.
    EXPECT_EQ(SecondRun().FilesToDrop(Sample()),
              (std::vector<std::string>{"C:\\My Apps\\Acme\\docs api\\read me.txt", "C:\\Users\\me\\Desktop\\Acme.lnk"}));
    // A first installation drops nothing.
    EXPECT_TRUE(SecondRun().FilesToDrop(InstalledList{}).empty());
}

// What the upgrade's list holds for each state of the earlier installation's things.
TEST(InstalledList, AnUpgradeTakesUpWhatTheEarlierListNamesAndIsStillThere) {
    struct Case {
        const char* what;
        // Each Presence callback below answers absent for exactly the entries named here, so every
        // case can mark files, folders, keys and values as gone from disk.
        std::vector<std::string> gone;  // paths, "key:" subkeys and "value:" names no longer there
        std::vector<std::string> files, createdFolders, createdKeys, values;
    } cases[] = {
        {"everything still there", {},
         {"C:\\My Apps\\Acme\\ACME.EXE", "C:\\My Apps\\Acme\\plugins\\new.dll",
          "C:\\My Apps\\Acme\\docs api\\read me.txt", "C:\\Users\\me\\Desktop\\Acme.lnk",
          "\\\\server\\share\\tools\\acme.ini"},
         {"C:\\My Apps", "C:\\My Apps\\Acme", "C:\\My Apps\\Acme\\plugins", "C:\\My Apps\\Acme\\docs api"},
         {"Software\\Acme Software\\Acme"},
         {"Version", "Path", "Acme", ""}},
        {"dropped files, their folder and a value gone",
         {"C:\\My Apps\\Acme\\docs api\\read me.txt", "C:\\Users\\me\\Desktop\\Acme.lnk", "C:\\My Apps\\Acme\\docs api",
          "value:Path"},
         {"C:\\My Apps\\Acme\\ACME.EXE", "C:\\My Apps\\Acme\\plugins\\new.dll", "\\\\server\\share\\tools\\acme.ini"},
         {"C:\\My Apps", "C:\\My Apps\\Acme", "C:\\My Apps\\Acme\\plugins"},
         {"Software\\Acme Software\\Acme"},
         {"Version", "Acme", ""}},
        {"the created key gone (its values with it)",
         {"key:Software\\Acme Software\\Acme", "value:Path", "value:"},
         {"C:\\My Apps\\Acme\\ACME.EXE", "C:\\My Apps\\Acme\\plugins\\new.dll",
          "C:\\My Apps\\Acme\\docs api\\read me.txt", "C:\\Users\\me\\Desktop\\Acme.lnk",
          "\\\\server\\share\\tools\\acme.ini"},
         {"C:\\My Apps", "C:\\My Apps\\Acme", "C:\\My Apps\\Acme\\plugins", "C:\\My Apps\\Acme\\docs api"},
         {},
         {"Version", "Acme"}},
    };
    for (const Case& c : cases) {
        auto gone = [&](const std::string& name) {
            return std::find(c.gone.begin(), c.gone.end(), name) != c.gone.end();
        };
        Presence present{
            .folder = [&](const std::string& path) { return !gone(path); },
            .file = [&](const std::string& path) { return !gone(path); },
            .key = [&](uint32_t, const std::string& subKey) { return !gone("key:" + subKey); },
            .value = [&](uint32_t, const std::string&, const std::string& name) { return !gone("value:" + name); },
        };
        InstalledListBuilder builder = SecondRun();
        // Entries from the earlier list that are still present are added after this run's own, in
        // the earlier order, unless already there. The merged list therefore also holds files this
        // run would drop, such as "read me.txt", and the ini enters at its earlier place and with
        // its earlier spelling. ACME.EXE keeps this run's spelling.
        builder.TakeUpEarlier(Sample(), present);
        const InstalledList& list = builder.list();
        EXPECT_EQ(FilePaths(list), c.files) << c.what;
        std::vector<std::string> created, keys, values;
        // Folders appear in index order, so plugins, which this run created, comes before "docs
        // api", which was taken up later. "C:\\My Apps" and Acme carry the earlier created flag
        // even though this run only passed through them.
        for (uint32_t i = 0; i < list.folders.size(); ++i)
            if (list.folders[i].created) created.push_back(list.FolderPath(i));
        for (const Key& key : list.keys)
            if (key.created) keys.push_back(key.subKey);
        // When the created key is gone, the earlier values under it go too, but "Version", written
        // by this run, stays. The key remains in the list, only no longer marked created.
        for (const Value& value : list.values) values.push_back(value.name);
        EXPECT_EQ(created, c.createdFolders) << c.what;
        EXPECT_EQ(keys, c.createdKeys) << c.what;
        EXPECT_EQ(values, c.values) << c.what;
        // The merged list is a list like any other.
        InstalledList read;
        // The merge must keep every rule the decoder checks, so it must round-trip like a freshly
        // built list.
        EXPECT_EQ(DecodeInstalledList(EncodeInstalledList(list), read), ListProblem::None) << c.what;
        EXPECT_EQ(read, list) << c.what;
    }
}
