// The reader within one cabinet and across a set, on hand-made cabinets held in memory.
#include <gtest/gtest.h>

#include "format/cabinet_checksum.h"
#include "tests/cabinet/test_support.h"
#include "extract/file_callbacks.h"

namespace {

using cabtest::Bytes;
using cabtest::Harness;
using cabtest::Pattern;
using cabtest::RawCabinet;
using cabtest::RawFile;
using cabtest::RawFolder;
using cabtest::StoredBlocks;

// One stored folder holding the files one after another.
RawCabinet StoredCabinet(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    RawCabinet cab;
    std::vector<uint8_t> all;
    for (const auto& [name, data] : files) {
        // Each entry takes the file's length and, as its offset, the bytes gathered so far. Files
        // of 5 and 3 bytes therefore land at folder offsets 0 and 5. The last field, 0, is the
        // folder index that every file here shares.
        cab.files.push_back({name, static_cast<uint32_t>(data.size()), static_cast<uint32_t>(all.size()), 0});
        all.insert(all.end(), data.begin(), data.end());
    }
    // StoredBlocks cuts the joined data into blocks of at most 0x8000 bytes, so one file can
    // straddle blocks. If every file is empty, the folder gets no blocks at all.
    cab.folders.push_back({0, StoredBlocks(all), std::nullopt});
    return cab;
}

// The checksum XORs little-endian 32-bit words into the seed. It then folds a tail of 1 to 3 bytes
// with the first byte highest, so for 01 02 03 04 10 20 the result is 0x04030201 ^ 0x1020.
TEST(CabChecksum, FoldsWordsAndTheOddBytesHighFirst) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint32_t seed;
        uint32_t expected;
    };
    // In the last case the words 1, 2 and 4 XOR to 7. Under the seed 0xFF000000 that gives
    // 0xFF000007, and the lone tail byte 0xAA is folded in last.
    const Case cases[] = {
        {{}, 0, 0},
        {{}, 0x12345678, 0x12345678},
        {{0x01, 0x02, 0x03, 0x04}, 0, 0x04030201},
        {{0x01, 0x02, 0x03, 0x04, 0x10}, 0, 0x04030201 ^ 0x10},
        {{0x01, 0x02, 0x03, 0x04, 0x10, 0x20}, 0, 0x04030201 ^ 0x1020},
        {{0x01, 0x02, 0x03, 0x04, 0x10, 0x20, 0x30}, 0, 0x04030201 ^ 0x102030},
        {{1, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 0xAA}, 0xFF000000, 0xFF000007 ^ 0xAA},
    };
    for (const auto& c : cases) EXPECT_EQ(format::cab::Checksum(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.seed), c.expected);
    // The wide path and the word path agree on every length.
    const auto data = Pattern(77, 5);
    for (uint32_t n = 0; n <= data.size(); ++n) {
        uint32_t slow = 0;
        uint32_t at = 0;
        // The top byte is cast before the shift by 24 because a uint8_t promotes to int. A byte of
        // 0x80 or more shifted that far would not fit a positive int.
        for (; at + 4 <= n; at += 4) slow ^= data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
        if (n - at == 3) slow ^= data[at] << 16 ^ data[at + 1] << 8 ^ data[at + 2];
        if (n - at == 2) slow ^= data[at] << 8 ^ data[at + 1];
        if (n - at == 1) slow ^= data[at];
        // Streaming n names the length that failed.
        EXPECT_EQ(format::cab::Checksum(data.data(), n, 0), slow) << n;
    }
}

TEST(CabIsCabinet, ReportsHeaderFactsAndRefusesOthers) {
    Harness h;
    RawCabinet cab = StoredCabinet({{"a", Bytes("x")}});
    // Only a next cabinet is set, so the flags carry bit 2 and not bit 1. The reader reports that
    // bit as it stands, hence hasNext 2 and hasPrevious 0.
    cab.next = {{"next.cab", "disk2"}};
    cab.reserve = true;
    cab.index = 3;
    h.cabinets["c"] = cab.Build();
    h.cabinets["junk"] = Bytes("this is not a cabinet file at all, it is text");
    // Rebuilt with version 0x0104, the image keeps its signature. It is therefore recognised as a
    // cabinet and refused for its version, not passed over as foreign bytes.
    cab.version = 0x0104;
    h.cabinets["v"] = cab.Build();
    // From here the file callbacks open names from h.cabinets, so "c", "junk" and "v" resolve to
    // the images built above.
    extract::SetMemoryCabinets(&h.cabinets);
    const CabCallbacks& io = extract::FileCallbacks();

    CabInfo info{};
    int handle = io.open("c", CAB_OPEN_BINARY_READ, CAB_PERMISSION_READ_WRITE);
    ASSERT_EQ(CabIsCabinet(h.reader, handle, &info), 1);
    // Origin 1 asks for the current position. 36 is the fixed header that Build writes ahead of
    // the reserve fields, so the check reads exactly that header and leaves the handle there.
    EXPECT_EQ(io.seek(handle, 0, 1), 36);  // no seek before or after
    io.close(handle);
    EXPECT_EQ(info.folderCount, 1);
    EXPECT_EQ(info.fileCount, 1);
    // The test never sets setId, so 0x1234 is the value RawCabinet carries unless told otherwise.
    EXPECT_EQ(info.setId, 0x1234);
    EXPECT_EQ(info.cabinetIndex, 3);
    EXPECT_EQ(info.hasReserve, 1);
    EXPECT_EQ(info.hasPrevious, 0);
    EXPECT_EQ(info.hasNext, 2);
    // Build writes the image's own length into the header, so cabinetSize equals the byte count of
    // the stored image.
    EXPECT_EQ(info.cabinetSize, h.cabinets["c"].size());

    // The error record is primed with code 77, detail 88 and failed 0. The next checks can then
    // show that a foreign file leaves it untouched.
    h.error = {77, 88, 0};
    handle = io.open("junk", CAB_OPEN_BINARY_READ, CAB_PERMISSION_READ_WRITE);
    EXPECT_EQ(CabIsCabinet(h.reader, handle, &info), 0);
    io.close(handle);
    EXPECT_EQ(h.error.code, 77);  // left as it was
    EXPECT_EQ(h.error.failed, 0);

    handle = io.open("v", CAB_OPEN_BINARY_READ, CAB_PERMISSION_READ_WRITE);
    EXPECT_EQ(CabIsCabinet(h.reader, handle, &info), 0);
    io.close(handle);
    // Unlike the junk, a real cabinet with a wrong version does fill the record: the code, the
    // version itself as detail, and failed set to 1.
    EXPECT_EQ(h.error.code, CAB_ERR_VERSION);
    EXPECT_EQ(h.error.detail, 0x0104);
    EXPECT_EQ(h.error.failed, 1);
}

TEST(CabCopy, ExtractsStoredFilesAcrossBlocksWithNotificationsInOrder) {
    Harness h;
    // 0x8000 * 2 + 100 bytes after "hello" make 65641 bytes in all. These are stored as blocks of
    // 32768, 32768 and 105, so big.bin starts in the first block and ends in the third.
    const auto big = Pattern(0x8000 * 2 + 100, 1);
    RawCabinet cab = StoredCabinet({{"small.txt", Bytes("hello")}, {"big.bin", big}, {"empty", {}}});
    // The attributes word carries 0x21 plus the run-after flag. The close note must show 0x21 with
    // the flag removed and reported as size 1 instead.
    cab.files[1].attributes = 0x21 | format::cab::ATTRIBUTE_RUN_AFTER;
    h.cabinets["dir/x.cab"] = cab.Build();
    std::vector<std::pair<int, int>> closes;  // size, attributes
    // Returning -2 hands every note on to Harness::DefaultAnswer, which opens and closes the
    // memory outputs. This hook only records and checks.
    h.onNote = [&](int kind, CabNotification* note) {
        if (kind == CAB_NOTE_CLOSE_FILE) closes.emplace_back(note->size, note->attributes);
        if (kind == CAB_NOTE_CABINET_INFO) {
            // text3 carries the path given to Copy. That is why the image is stored under
            // "dir/x.cab" while Copy receives "x.cab" and "dir/" apart.
            EXPECT_STREQ(note->text3, "dir/");
        }
        return -2;
    };
    ASSERT_TRUE(h.Copy("x.cab", "dir/")) << h.error.code;
    EXPECT_EQ(h.outputs["small.txt"], Bytes("hello"));
    EXPECT_EQ(h.outputs["big.bin"], big);
    EXPECT_TRUE(h.outputs["empty"].empty());
    std::vector<int> kinds;
    for (const auto& [kind, text] : h.log) kinds.push_back(kind);
    // One enumerate note comes before the files and one after them. Each file's copy note is
    // paired with its close note in list order, the empty file included.
    const std::vector<int> expected = {CAB_NOTE_CABINET_INFO, CAB_NOTE_ENUMERATE, CAB_NOTE_COPY_FILE, CAB_NOTE_CLOSE_FILE,
                                       CAB_NOTE_COPY_FILE,    CAB_NOTE_CLOSE_FILE, CAB_NOTE_COPY_FILE, CAB_NOTE_CLOSE_FILE,
                                       CAB_NOTE_ENUMERATE};
    EXPECT_EQ(kinds, expected);
    ASSERT_EQ(closes.size(), 3u);
    EXPECT_EQ(closes[1], std::make_pair(1, 0x21));  // run-after moves into size
    // small.txt has no run-after flag, so its close note reports size 0.
    EXPECT_EQ(closes[0], std::make_pair(0, 0x20));
}

// A zero-length file is written without touching its folder. Neither its offset of 12345 nor the
// folder's lack of blocks matters.
TEST(CabCopy, EmptyFileNeedsNoFolder) {
    Harness h;
    RawCabinet cab;
    cab.folders.push_back({0, {}, std::nullopt});
    cab.files.push_back({"empty", 0, 12345, 0});
    h.cabinets["e.cab"] = cab.Build();
    ASSERT_TRUE(h.Copy("e.cab"));
    EXPECT_EQ(h.outputs.count("empty"), 1u);
}

TEST(CabCopy, NamesOf255CharactersAreReadAndLongerOnesRefused) {
    // 255 characters is the longest name that is read. Names of 256 and 300 characters both fail
    // with CAB_ERR_CORRUPT rather than being cut short.
    for (size_t length : {255u, 256u, 300u}) {
        Harness h;
        h.cabinets["n.cab"] = StoredCabinet({{std::string(length, 'n'), Bytes("abc")}}).Build();
        const bool ok = h.Copy("n.cab");
        EXPECT_EQ(ok, length == 255) << length;
        if (length == 255) {
            EXPECT_EQ(h.outputs[std::string(255, 'n')], Bytes("abc"));
        }
        if (length != 255) {
            EXPECT_EQ(h.error.code, CAB_ERR_CORRUPT);
        }
    }
}

TEST(CabCopy, NameWithoutTerminatorAtTheEndOfTheFileIsCorrupt) {
    Harness h;
    auto bytes = StoredCabinet({{"name", {}}}).Build();
    bytes.pop_back();  // the file list is last; drop the name's NUL
    h.cabinets["t.cab"] = bytes;
    // The name then runs to the end of the image with no NUL, and the reader reports that as
    // corrupt.
    EXPECT_FALSE(h.Copy("t.cab"));
    EXPECT_EQ(h.error.code, CAB_ERR_CORRUPT);
}

TEST(CabCopy, ChecksumIsTestedUnlessZero) {
    struct Case {
        std::optional<uint32_t> csum;
        bool ok;
    };
    // With nullopt, Build computes the right sum. 0 is stored as is and means no check is made.
    // 0xDEADBEEF is a wrong sum and must fail as corrupt.
    for (const Case c : {Case{std::nullopt, true}, Case{0u, true}, Case{0xDEADBEEF, false}}) {
        Harness h;
        RawCabinet cab = StoredCabinet({{"f", Bytes("checked data")}});
        cab.folders[0].blocks[0].csum = c.csum;
        h.cabinets["c.cab"] = cab.Build();
        EXPECT_EQ(h.Copy("c.cab"), c.ok);
        if (!c.ok) {
            EXPECT_EQ(h.error.code, CAB_ERR_CORRUPT);
        }
    }
}

TEST(CabCopy, RefusesBadFoldersAndBlocks) {
    struct Case {
        const char* what;
        std::function<void(RawCabinet&)> damage;
        int code;
    };
    // The one folder gives index 1 nowhere to point, and types 4 and 15 are both unknown. A stored
    // block whose header reads 99 uncompressed bytes against its real data fails in the decoder. A
    // 40000-byte file with blockCount 3 needs a third block that is absent. An offset of 1000000
    // runs off the folder with no next cabinet, which ends as aborted.
    const Case cases[] = {
        {"folder index beyond the folder count", [](RawCabinet& c) { c.files[0].iFolder = 1; }, CAB_ERR_CORRUPT},
        {"unknown compression type", [](RawCabinet& c) { c.folders[0].typeCompress = 4; }, CAB_ERR_COMPRESSION_TYPE},
        {"type 15", [](RawCabinet& c) { c.folders[0].typeCompress = 15; }, CAB_ERR_COMPRESSION_TYPE},
        {"stored block shorter than cbUncomp", [](RawCabinet& c) { c.folders[0].blocks[0].uncompressed = 99; }, CAB_ERR_DECODER},
        {"more blocks claimed than present", [](RawCabinet& c) {
             c.files[0].size = 40000;
             c.folders[0].blockCount = 3;
         }, CAB_ERR_CORRUPT},
        {"file beyond the folder's blocks, no next cabinet", [](RawCabinet& c) { c.files[0].offset = 1000000; }, CAB_ERR_ABORTED},
    };
    for (const auto& c : cases) {
        Harness h;
        // 0x8000 + 10 bytes give two blocks, of 32768 and 10 bytes, so the count and offset cases
        // have a multi-block folder to damage.
        RawCabinet cab = StoredCabinet({{"f", Pattern(0x8000 + 10, 2)}});
        c.damage(cab);
        h.cabinets["b.cab"] = cab.Build();
        EXPECT_FALSE(h.Copy("b.cab")) << c.what;
        EXPECT_EQ(h.error.code, c.code) << c.what;
        // Every refusal sets failed as well as the code.
        EXPECT_EQ(h.error.failed, 1) << c.what;
    }
}

TEST(CabCopy, StoredBlockLargerThanTheBufferIsCorrupt) {
    Harness h;
    RawCabinet cab;
    // The single block holds 0x8001 bytes, one more than the 0x8000 its header claims as
    // uncompressed size.
    cab.folders.push_back({0, {{Pattern(0x8001, 3), 0x8000, std::nullopt}}, std::nullopt});
    cab.files.push_back({"f", 10, 0, 0});
    h.cabinets["b.cab"] = cab.Build();
    EXPECT_FALSE(h.Copy("b.cab"));
    EXPECT_EQ(h.error.code, CAB_ERR_CORRUPT);
}

TEST(CabCopy, FileBeforeTheBlockInHandDecodesTheFolderAgain) {
    // The list names the second file first: its data lies in block 1, the next file's in
    // block 0, before the block in hand.
    Harness h;
    const auto data = Pattern(0x8000 * 2, 4);
    RawCabinet cab;
    cab.folders.push_back({0, StoredBlocks(data), std::nullopt});
    // late, at 0x8005, sits in block 1. early, at 7, lies in block 0 behind the decoder, so the
    // folder is decoded again from its start. later, at 0x8200, lies ahead of early and is reached
    // by reading on.
    cab.files.push_back({"late", 0x100, 0x8000 + 5, 0});
    cab.files.push_back({"early", 0x100, 7, 0});
    cab.files.push_back({"later", 0x10, 0x8000 + 0x200, 0});
    h.cabinets["r.cab"] = cab.Build();
    int folderOpens = 0;
    h.onDecrypt = [&](CabDecryptRequest* r) {
        // Each CAB_DECRYPT_NEW_FOLDER request marks the folder being started at its first block,
        // so counting these requests counts decodes.
        if (r->kind == CAB_DECRYPT_NEW_FOLDER) ++folderOpens;
        return 0;
    };
    ASSERT_TRUE(h.Copy("r.cab"));
    EXPECT_EQ(h.outputs["late"], std::vector<uint8_t>(data.begin() + 0x8005, data.begin() + 0x8105));
    EXPECT_EQ(h.outputs["early"], std::vector<uint8_t>(data.begin() + 7, data.begin() + 0x107));
    EXPECT_EQ(h.outputs["later"], std::vector<uint8_t>(data.begin() + 0x8200, data.begin() + 0x8210));
    EXPECT_EQ(folderOpens, 2);  // opened for "late", again for "early", not for "later"
}

TEST(CabCopy, CloseAnswersDecideWhoOwnsTheHandle) {
    // DefaultAnswer returns 1 after a successful close. Both 0 and -1 here are failures, and they
    // differ in who closes the handle.
    for (int answer : {0, -1}) {
        Harness h;
        h.cabinets["c.cab"] = StoredCabinet({{"f", Bytes("data")}}).Build();
        int handle = -1;
        h.onNote = [&](int kind, CabNotification* note) {
            if (kind == CAB_NOTE_CLOSE_FILE) {
                handle = note->fileHandle;
                return answer;
            }
            return -2;
        };
        EXPECT_FALSE(h.Copy("c.cab"));
        EXPECT_EQ(h.error.code, answer == 0 ? CAB_ERR_TARGET : CAB_ERR_ABORTED);
        // Answer 0: the handle is still the caller's (open); -1: the reader closed it.
        EXPECT_EQ(extract::CloseHandle(handle), answer == 0 ? 0 : -1);
    }
}

TEST(CabCopy, SkippedFilesAndAbortAndEnumerate) {
    Harness h;
    h.cabinets["c.cab"] = StoredCabinet({{"a", Bytes("1")}, {"b", Bytes("22")}, {"c", Bytes("333")}}).Build();
    h.onNote = [&](int kind, CabNotification* note) {
        // An answer of 0 to a copy note skips the file without output, and -1 aborts the whole
        // copy. So "a" is written, "b" is skipped and "c" is never opened.
        if (kind == CAB_NOTE_COPY_FILE && std::string(note->text1) == "b") return 0;
        if (kind == CAB_NOTE_COPY_FILE && std::string(note->text1) == "c") return -1;
        return -2;
    };
    EXPECT_FALSE(h.Copy("c.cab"));
    EXPECT_EQ(h.error.code, CAB_ERR_ABORTED);
    EXPECT_EQ(h.outputs.count("a"), 1u);
    EXPECT_EQ(h.outputs.count("b"), 0u);

    // The enumerate notification can end the walk at once.
    Harness e;
    // The same image is used with a fresh harness and reader.
    e.cabinets["c.cab"] = h.cabinets["c.cab"];
    e.onNote = [](int kind, CabNotification* note) {
        // Writing 0 to folderIndex in the first enumerate note stops the walk before any file, yet
        // Copy still reports success.
        if (kind == CAB_NOTE_ENUMERATE) note->folderIndex = 0;
        return -2;
    };
    EXPECT_TRUE(e.Copy("c.cab"));
    EXPECT_TRUE(e.outputs.empty());
}

// Both copies run on one reader, so 1.cab fixes the reserve sizes at 4, 2 and 3. 2.cab must carry
// the same three or be refused with CAB_ERR_RESERVE_SIZE, and having no reserve fields counts as
// different.
TEST(CabCopy, ReserveSizesMustMatchTheFirstCabinetOfTheContext) {
    struct Case {
        const char* what;
        uint16_t header2;
        uint8_t folder2;
        uint8_t data2;
        bool reserve2;
        bool ok;
    };
    const Case cases[] = {
        {"same sizes", 4, 2, 3, true, true},
        {"no reserve fields after per-folder ones", 0, 0, 0, false, false},
        {"another per-block size", 4, 2, 1, true, false},
        {"another header size", 8, 2, 3, true, false},
    };
    for (const auto& c : cases) {
        Harness h;
        RawCabinet first = StoredCabinet({{"a", Bytes("first")}});
        first.reserve = true;
        first.headerReserve = 4;
        first.folderReserve = 2;
        first.dataReserve = 3;
        RawCabinet second = StoredCabinet({{"b", Bytes("second")}});
        second.reserve = c.reserve2;
        second.headerReserve = c.header2;
        second.folderReserve = c.folder2;
        second.dataReserve = c.data2;
        h.cabinets["1.cab"] = first.Build();
        h.cabinets["2.cab"] = second.Build();
        ASSERT_TRUE(h.Copy("1.cab")) << c.what;
        EXPECT_EQ(h.outputs["a"], Bytes("first"));
        // Only the second copy's result depends on the case; the first always succeeds and sets
        // the sizes.
        EXPECT_EQ(h.Copy("2.cab"), c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(h.error.code, CAB_ERR_RESERVE_SIZE) << c.what;
        }
    }
}

TEST(CabCopy, DecryptCallbackSeesReservesAndMayChangeTheData) {
    Harness h;
    RawCabinet cab = StoredCabinet({{"f", Bytes("abcdef")}});
    cab.reserve = true;
    cab.headerReserve = 2;
    cab.folderReserve = 1;
    cab.dataReserve = 0;
    h.cabinets["d.cab"] = cab.Build();
    std::vector<int> kinds;
    h.onDecrypt = [&](CabDecryptRequest* r) {
        kinds.push_back(r->kind);
        if (r->kind == CAB_DECRYPT_NEW_CABINET) {
            // Build fills the header reserve with 0xA0, 0xA1 and the folder reserve with 0x5A,
            // which these checks read back. A per-block reserve of 0 arrives as a null pointer.
            EXPECT_EQ(r->cabinet.reserveSize, 2);
            EXPECT_EQ(r->cabinet.reserve[0], 0xA0);
            EXPECT_EQ(r->cabinet.setId, 0x1234);
        }
        if (r->kind == CAB_DECRYPT_NEW_FOLDER) {
            EXPECT_EQ(r->folder.reserveSize, 1);
            EXPECT_EQ(r->folder.reserve[0], 0x5A);
        }
        if (r->kind == CAB_DECRYPT_DATA_BLOCK) {
            EXPECT_EQ(r->block.reserve, nullptr);
            EXPECT_EQ(r->block.dataSize, 6);
            EXPECT_EQ(r->block.split, 0);
            // XOR with 0x20 turns lowercase ASCII into uppercase, so "abcdef" comes out as
            // "ABCDEF". This shows the reader writes the block as the callback left it.
            for (int i = 0; i < r->block.dataSize; ++i) r->block.data[i] ^= 0x20;
        }
        return 0;
    };
    ASSERT_TRUE(h.Copy("d.cab"));
    EXPECT_EQ(h.outputs["f"], Bytes("ABCDEF"));
    // One request arrives per stage, in the order cabinet, folder, block, with kinds 0, 1 and 2.
    EXPECT_EQ(kinds, (std::vector<int>{0, 1, 2}));

    Harness a;
    a.cabinets = h.cabinets;
    // An answer of -1 to a block request aborts the copy.
    a.onDecrypt = [](CabDecryptRequest* r) { return r->kind == CAB_DECRYPT_DATA_BLOCK ? -1 : 0; };
    EXPECT_FALSE(a.Copy("d.cab"));
    EXPECT_EQ(a.error.code, CAB_ERR_ABORTED);
}

TEST(CabCopy, PathsTooLongForTheBuffersAreRefused) {
    Harness h;
    h.cabinets[std::string(200, 'p') + std::string(50, 'n')] = StoredCabinet({{"f", Bytes("x")}}).Build();
    // A 200-character path plus a 50-character name, 250 in all, still fits the reader's buffers.
    EXPECT_TRUE(h.Copy(std::string(50, 'n'), std::string(200, 'p')));
    struct Case {
        size_t path;
        size_t name;
    };
    // 257 + 1 and 200 + 58 are both too long. Since any name opens, the CAB_ERR_OPEN can only come
    // from the length check.
    for (const Case c : {Case{257, 1}, Case{200, 58}}) {
        Harness t;
        t.cabinets[""] = h.cabinets.begin()->second;  // any name opens
        EXPECT_FALSE(t.Copy(std::string(c.name, 'n'), std::string(c.path, 'p'))) << c.path << "+" << c.name;
        EXPECT_EQ(t.error.code, CAB_ERR_OPEN);
    }
}

// A set of three cabinets. Folder A (s1, s2, a) starts in one.cab and ends in two.cab;
// folder B (b) starts in two.cab with its only block split into three.cab, which has a
// folder of its own ("own").
struct ThreeCabinets {
    // a and b are kept as members so tests can compare the outputs against them.
    std::vector<uint8_t> a = Pattern(50000, 11);
    std::vector<uint8_t> b = Pattern(30000, 12);
    std::map<std::string, std::vector<uint8_t>> cabinets;

    ThreeCabinets() {
        std::vector<uint8_t> folderA = Pattern(30, 13);
        // Folder A puts 30 bytes for s1 and s2 ahead of a's 50000, 50030 in all, hence two blocks
        // of 32768 and 17262.
        folderA.insert(folderA.end(), a.begin(), a.end());
        const auto blocksA = StoredBlocks(folderA);  // 32768, 17262
        const auto blocksB = StoredBlocks(b);        // 30000
        RawCabinet one;
        one.next = {{"two.cab", "d2"}};
        one.folders.push_back({0, {blocksA[0]}, std::nullopt});
        // 0xFFFE marks entries whose data runs on into the next cabinet. two.cab repeats s1, s2
        // and a as 0xFFFD, meaning carried over from the previous one.
        one.files = {{"s1", 10, 0, 0xFFFE}, {"s2", 20, 10, 0xFFFE}, {"a", 50000, 30, 0xFFFE}};
        RawCabinet two;
        two.index = 1;
        two.previous = {{"one.cab", "d1"}};
        two.next = {{"three.cab", "d3"}};
        // b's one 30000-byte block is split in two. The first 1000 bytes sit in two.cab with an
        // uncompressed size of 0, and the remaining 29000 sit in three.cab under the full 30000.
        cabtest::RawBlock first{{blocksB[0].data.begin(), blocksB[0].data.begin() + 1000}, 0, std::nullopt};
        cabtest::RawBlock second{{blocksB[0].data.begin() + 1000, blocksB[0].data.end()}, 30000, std::nullopt};
        two.folders.push_back({0, {blocksA[1]}, std::nullopt});
        two.folders.push_back({0, {first}, std::nullopt});
        two.files = {{"s1", 10, 0, 0xFFFD}, {"s2", 20, 10, 0xFFFD}, {"a", 50000, 30, 0xFFFD}, {"b", 30000, 0, 0xFFFE}};
        RawCabinet three;
        three.index = 2;
        three.previous = {{"two.cab", "d2"}};
        three.folders.push_back({0, {second}, std::nullopt});
        three.folders.push_back({0, StoredBlocks(Bytes("new folder")), std::nullopt});
        // "own" uses folder 1, three.cab's second folder, which holds no continued data.
        three.files = {{"b", 30000, 0, 0xFFFD}, {"own", 10, 0, 1}};
        cabinets["one.cab"] = one.Build();
        cabinets["two.cab"] = two.Build();
        cabinets["three.cab"] = three.Build();
    }
};

TEST(CabSets, CrossingPassesOverSkippedContinuedFilesAndStopsAtTheFirstNewEntry) {
    ThreeCabinets set;
    Harness h;
    h.cabinets = set.cabinets;
    std::vector<std::string> closedNames;
    h.onNote = [&](int kind, CabNotification* note) {
        // Answering 0 skips s1 and s2, so only a is written, and its tail in two.cab forces the
        // crossing.
        if (kind == CAB_NOTE_COPY_FILE && (std::string(note->text1) == "s1" || std::string(note->text1) == "s2")) return 0;
        if (kind == CAB_NOTE_CLOSE_FILE) closedNames.push_back(note->text1);
        // The next-cabinet note names two.cab with set index 1 and no error on the first offer.
        if (kind == CAB_NOTE_NEXT_CABINET) {
            EXPECT_STREQ(note->text1, "two.cab");
            EXPECT_EQ(note->cabinetIndex, 1);
            EXPECT_EQ(note->error, 0);
        }
        return -2;
    };
    ASSERT_TRUE(h.Copy("one.cab")) << h.error.code;
    EXPECT_EQ(h.outputs["a"], set.a);
    EXPECT_EQ(h.outputs.count("b"), 0u);  // "b" is not continued in two.cab: the walk ends there
    EXPECT_EQ(closedNames, std::vector<std::string>{"a"});  // after passing over s1, s2 and a

    // The walk of two.cab passes its continued entries and crosses into three.cab for "b".
    std::vector<std::string> partial;
    std::vector<CabDecryptRequest> blocks;
    h.onNote = [&](int kind, CabNotification* note) {
        if (kind == CAB_NOTE_PARTIAL_FILE) partial.push_back(note->text1);
        return -2;
    };
    h.onDecrypt = [&](CabDecryptRequest* r) {
        // Block requests are stored by value and checked after Copy returns.
        if (r->kind == CAB_DECRYPT_DATA_BLOCK) blocks.push_back(*r);
        return 0;
    };
    ASSERT_TRUE(h.Copy("two.cab")) << h.error.code;
    EXPECT_EQ(partial, (std::vector<std::string>{"s1", "s2", "a"}));
    EXPECT_EQ(h.outputs["b"], set.b);
    EXPECT_EQ(h.outputs.count("own"), 0u);
    // Both parts report split 1. The second part's firstPartSize of 1000 is the first part's
    // length, and its dataSize is the whole block's 30000.
    ASSERT_EQ(blocks.size(), 2u);  // the two parts of b's block, each checked on its own
    EXPECT_EQ(blocks[0].block.split, 1);
    EXPECT_EQ(blocks[0].block.firstPartSize, 0);
    EXPECT_EQ(blocks[0].block.dataSize, 1000);
    EXPECT_EQ(blocks[1].block.split, 1);
    EXPECT_EQ(blocks[1].block.firstPartSize, 1000);
    EXPECT_EQ(blocks[1].block.dataSize, 30000);

    // Copied on its own, three.cab yields "own", while b there is only announced.
    ASSERT_TRUE(h.Copy("three.cab"));
    EXPECT_EQ(h.outputs["own"], Bytes("new folder"));
}

TEST(CabSets, NextCabinetFailuresAreOfferedAgainWithTheirError) {
    struct Case {
        const char* what;
        std::function<void(std::map<std::string, std::vector<uint8_t>>&)> damage;
        int error;
    };
    // Header byte 32 is the low byte of the set id, byte 34 the low byte of the cabinet index, and
    // byte 0 the first signature byte, in the order Build writes them.
    const Case cases[] = {
        {"missing", [](auto& cabs) { cabs.erase("two.cab"); }, CAB_ERR_OPEN},
        {"another set", [](auto& cabs) { cabs["two.cab"][32] ^= 1; }, CAB_ERR_WRONG_CABINET},
        {"another index", [](auto& cabs) { cabs["two.cab"][34] = 5; }, CAB_ERR_WRONG_CABINET},
        {"not a cabinet", [](auto& cabs) { cabs["two.cab"][0] = 'X'; }, CAB_ERR_SIGNATURE},
    };
    for (const auto& c : cases) {
        ThreeCabinets set;
        Harness h;
        h.cabinets = set.cabinets;
        c.damage(h.cabinets);
        std::vector<int> errors;
        h.onNote = [&](int kind, CabNotification* note) {
            if (kind != CAB_NOTE_NEXT_CABINET) return -2;
            errors.push_back(note->error);
            // The first offer carries error 0. Answering 0 makes the reader try, fail and offer
            // again with that error, and the third answer, -1, aborts.
            return errors.size() < 3 ? 0 : -1;
        };
        EXPECT_FALSE(h.Copy("one.cab")) << c.what;
        EXPECT_EQ(h.error.code, CAB_ERR_ABORTED) << c.what;
        EXPECT_EQ(errors, (std::vector<int>{0, c.error, c.error})) << c.what;
    }
}

TEST(CabSets, CallerMayNameTheNextCabinetDuringTheNotification) {
    ThreeCabinets set;
    Harness h;
    h.cabinets = set.cabinets;
    // two.cab now exists only under another name and directory, so the name stored in one.cab no
    // longer opens.
    h.cabinets["elsewhere/renamed.cab"] = h.cabinets["two.cab"];
    h.cabinets.erase("two.cab");
    h.onNote = [&](int kind, CabNotification* note) {
        if (kind == CAB_NOTE_COPY_FILE && note->text1[0] == 's') return 0;
        if (kind != CAB_NOTE_NEXT_CABINET) return -2;
        // The new name and path are written into the note's own buffers, bounded by their sizes,
        // and the reader opens the cabinet they name.
        std::snprintf(note->text1, CAB_NAME_BUFFER, "renamed.cab");
        std::snprintf(note->text3, CAB_PATH_BUFFER, "elsewhere/");
        return 0;
    };
    ASSERT_TRUE(h.Copy("one.cab")) << h.error.code;
    EXPECT_EQ(h.outputs["a"], set.a);
}

TEST(CabSets, ContinuedEntryMetWhileWalkingIsOnlyAnnounced) {
    ThreeCabinets set;
    Harness h;
    h.cabinets = set.cabinets;
    ASSERT_TRUE(h.Copy("three.cab"));
    EXPECT_EQ(h.outputs.count("b"), 0u);
    EXPECT_EQ(h.outputs["own"], Bytes("new folder"));
    // Entry 0 is the cabinet info note and entry 1 the enumerate note, so the third logged note is
    // b's partial-file note.
    EXPECT_EQ(h.log[2], std::make_pair(static_cast<int>(CAB_NOTE_PARTIAL_FILE), std::string("b")));
}

TEST(CabSets, ListShorterThanTheCarriedOverFilesIsCorrupt) {
    ThreeCabinets set;
    Harness h;
    h.cabinets = set.cabinets;
    // two.cab lists one entry where three are carried over (s1 and s2 skipped, then a).
    h.cabinets["two.cab"][28] = 1;
    h.onNote = [](int kind, CabNotification* note) {
        return kind == CAB_NOTE_COPY_FILE && note->text1[0] == 's' ? 0 : -2;
    };
    EXPECT_FALSE(h.Copy("one.cab"));
    EXPECT_EQ(h.error.code, CAB_ERR_CORRUPT);
}

TEST(CabReader, ContextServesManyCopiesAndFailuresLeaveItUsable) {
    Harness h;
    h.cabinets["good.cab"] = StoredCabinet({{"g", Pattern(40000, 9)}}).Build();
    auto bad = h.cabinets["good.cab"];
    // Cutting 100 bytes off the end truncates the last block's data, which the reader reports as
    // corrupt.
    bad.resize(bad.size() - 100);
    h.cabinets["bad.cab"] = bad;
    // Three rounds on one reader show that a corrupt or missing cabinet leaves it able to copy the
    // next good one.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(h.Copy("good.cab"));
        EXPECT_EQ(h.outputs["g"], Pattern(40000, 9));
        EXPECT_FALSE(h.Copy("bad.cab"));
        EXPECT_EQ(h.error.code, CAB_ERR_CORRUPT);
        EXPECT_FALSE(h.Copy("missing.cab"));
        EXPECT_EQ(h.error.code, CAB_ERR_OPEN);
    }
}

}  // namespace
