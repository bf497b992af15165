// The rollback journal: every kind of change survives a write and a read; a journal cut short
// anywhere (a killed run) gives exactly the whole records before the cut; damage stops the
// reading at the damaged record; foreign bytes are no journal.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "format/little_endian.h"
#include "format/rollback_journal.h"

namespace {

using namespace format::journal;

std::vector<Change> EveryKind() {
    std::vector<Change> changes;
    changes.push_back({.kind = Kind::FolderCreated, .path = "C:\\Program Files\\Caf\xe9 App"});
    changes.push_back({.kind = Kind::FileCreated, .path = "C:\\Program Files\\Caf\xe9 App\\new file.txt"});
    changes.push_back({.kind = Kind::FileReplaced, .path = "C:\\Program Files\\App\\a.dll", .backup = "12.bak",
                       .attributes = 0x21});
    changes.push_back({.kind = Kind::FolderTreeCreated, .path = "C:\\Start Menu\\Group"});
    changes.push_back({.kind = Kind::FolderRemoved, .path = "C:\\Program Files\\App\\cache"});
    changes.push_back({.kind = Kind::KeyCreated, .path = "Software\\Vendor\\App", .root = ROOT_LOCAL_MACHINE});
    changes.push_back({.kind = Kind::ValueSet, .path = "Software\\Vendor\\App", .root = ROOT_CURRENT_USER,
                       .valueName = "", .existed = true, .type = 4, .data = {7, 0, 0, 0}});
    changes.push_back({.kind = Kind::ValueSet, .path = "Software\\Vendor", .root = ROOT_CLASSES_ROOT,
                       .valueName = "Fresh", .existed = false});
    return changes;
}

std::vector<uint8_t> Journal(const std::vector<Change>& changes, std::vector<size_t>* recordEnds = nullptr) {
    std::vector<uint8_t> bytes = EncodeHeader();
    for (const Change& change : changes) {
        const std::vector<uint8_t> record = EncodeRecord(change);
        bytes.insert(bytes.end(), record.begin(), record.end());
        if (recordEnds) recordEnds->push_back(bytes.size());
    }
    return bytes;
}

TEST(RollbackJournal, EveryKindOfChangeReadsBackAsWritten) {
    const std::vector<Change> changes = EveryKind();
    const auto contents = DecodeJournal(Journal(changes));
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->changes, changes);
    EXPECT_FALSE(contents->committed);
    EXPECT_FALSE(contents->cutShort);

    std::vector<Change> withCommit = changes;
    withCommit.push_back({.kind = Kind::Committed});
    const auto committed = DecodeJournal(Journal(withCommit));
    ASSERT_TRUE(committed);
    EXPECT_TRUE(committed->committed);
    EXPECT_EQ(committed->changes, changes);
}

// A run killed while it wrote: at every possible length the whole records before the cut are
// read, and nothing of the torn one.
TEST(RollbackJournal, AJournalCutAnywhereGivesTheWholeRecordsBeforeTheCut) {
    const std::vector<Change> changes = EveryKind();
    std::vector<size_t> ends;
    const std::vector<uint8_t> bytes = Journal(changes, &ends);
    for (size_t length = HEADER_SIZE; length <= bytes.size(); ++length) {
        const auto contents = DecodeJournal(std::span<const uint8_t>(bytes).first(length));
        ASSERT_TRUE(contents) << length;
        size_t whole = 0;
        while (whole < ends.size() && ends[whole] <= length) ++whole;
        ASSERT_EQ(contents->changes.size(), whole) << length;
        for (size_t i = 0; i < whole; ++i) EXPECT_EQ(contents->changes[i], changes[i]) << length;
        EXPECT_EQ(contents->cutShort, whole == 0 ? length != HEADER_SIZE : length != ends[whole - 1]) << length;
    }
}

// A changed byte in a record (a disk's damage, zeros where a write never arrived) stops the
// reading there; the records before it stand.
TEST(RollbackJournal, DamageStopsTheReadingAtTheDamagedRecord) {
    const std::vector<Change> changes = EveryKind();
    std::vector<size_t> ends;
    const std::vector<uint8_t> bytes = Journal(changes, &ends);
    for (size_t at = HEADER_SIZE; at < bytes.size(); ++at) {
        std::vector<uint8_t> damaged = bytes;
        damaged[at] ^= 0x40;
        const auto contents = DecodeJournal(damaged);
        ASSERT_TRUE(contents) << at;
        size_t before = 0;
        while (ends[before] <= at) ++before;
        ASSERT_EQ(contents->changes.size(), before) << at;
        EXPECT_TRUE(contents->cutShort) << at;
    }
    // Zeros after the last record: a size of 0 is no record.
    std::vector<uint8_t> zeros = bytes;
    zeros.resize(bytes.size() + 64, 0);
    const auto padded = DecodeJournal(zeros);
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->changes.size(), changes.size());
    EXPECT_TRUE(padded->cutShort);
}

// Records whose check is right but whose fields are not a change are refused as damage: an
// unknown kind, a registry root that is no predefined key, a backup name with a path, a NUL in
// a path, bytes left over in the body.
TEST(RollbackJournal, RecordsThatDoNotDescribeAChangeAreRefused) {
    auto reframed = [](std::vector<uint8_t> record, const std::function<void(std::vector<uint8_t>&)>& change) {
        std::vector<uint8_t> body(record.begin() + 4, record.end() - 4);
        change(body);
        uint32_t hash = 2166136261u;
        for (uint8_t b : body) hash = (hash ^ b) * 16777619u;
        std::vector<uint8_t> out(4);
        format::Store32(out.data(), static_cast<uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        out.resize(out.size() + 4);
        format::Store32(out.data() + out.size() - 4, hash);
        return out;
    };
    const Change replaced{.kind = Kind::FileReplaced, .path = "C:\\a.txt", .backup = "1.bak"};
    const Change key{.kind = Kind::KeyCreated, .path = "Software\\X", .root = ROOT_USERS};
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
    };
    const std::vector<Case> cases = {
        {"unknown kind", reframed(EncodeRecord(key), [](auto& b) { b[0] = 99; })},
        {"kind 0", reframed(EncodeRecord(key), [](auto& b) { b[0] = 0; })},
        {"a root that is no predefined key", reframed(EncodeRecord(key), [](auto& b) { b[1] = 0x04; })},
        {"a backup named with a folder", EncodeRecord({.kind = Kind::FileReplaced, .path = "C:\\a.txt",
                                                       .backup = "..\\..\\Windows\\x.dll"})},
        {"a backup named ..", EncodeRecord({.kind = Kind::FileReplaced, .path = "C:\\a.txt", .backup = ".."})},
        {"an empty path", EncodeRecord({.kind = Kind::FileCreated, .path = ""})},
        {"a NUL inside a path", EncodeRecord({.kind = Kind::FileCreated, .path = std::string("C:\\a\0b", 6)})},
        {"a byte left over", reframed(EncodeRecord(replaced), [](auto& b) { b.push_back(0); })},
        {"a text longer than the body", reframed(EncodeRecord(replaced), [](auto& b) { b[1] = 0xFF; })},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = Journal({replaced});
        bytes.insert(bytes.end(), c.record.begin(), c.record.end());
        const auto contents = DecodeJournal(bytes);
        ASSERT_TRUE(contents) << c.what;
        EXPECT_EQ(contents->changes, std::vector<Change>{replaced}) << c.what;
        EXPECT_TRUE(contents->cutShort) << c.what;
    }
}

TEST(RollbackJournal, ForeignBytesAreNoJournal) {
    const std::vector<uint8_t> good = Journal(EveryKind());
    EXPECT_FALSE(DecodeJournal({}));
    EXPECT_FALSE(DecodeJournal(std::span<const uint8_t>(good).first(HEADER_SIZE - 1)));
    std::vector<uint8_t> otherVersion = good;
    otherVersion[4] = 2;
    EXPECT_FALSE(DecodeJournal(otherVersion));
    std::vector<uint8_t> otherMagic = good;
    otherMagic[0] = 'X';
    EXPECT_FALSE(DecodeJournal(otherMagic));
    const auto empty = DecodeJournal(EncodeHeader());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->changes.empty());
    EXPECT_FALSE(empty->cutShort);
}

}  // namespace
