// Tagged records after a fixed layout: what a writer puts is what a reader finds, and damaged
// records are refused without reading past the area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/extension_records.h"

namespace {

using format::ExtensionProblem;
using format::ExtensionRecords;
using format::ExtensionWriter;

std::string Text(std::span<const uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

TEST(ExtensionRecords, WrittenRecordsReadBackInOrderAndUnknownOnesStay) {
    ExtensionWriter writer;
    ASSERT_TRUE(writer.Add(7, "seven"));
    ASSERT_TRUE(writer.Add(300, ""));
    ASSERT_TRUE(writer.Add(7, std::string("again\0with zero", 15)));
    ExtensionRecords records;
    ASSERT_EQ(ReadExtensionRecords(writer.bytes(), records), ExtensionProblem::None);
    ASSERT_EQ(records.all().size(), 3u);
    EXPECT_EQ(Text(*records.Find(7)), "seven");
    EXPECT_EQ(records.Find(300)->size(), 0u);
    EXPECT_FALSE(records.Find(8).has_value());
    const auto sevens = records.FindAll(7);
    ASSERT_EQ(sevens.size(), 2u);
    EXPECT_EQ(Text(sevens[1]), std::string("again\0with zero", 15));
}

TEST(ExtensionRecords, ZeroPaddingEndsTheAreaAndAnAreaWithoutMarkerHasNoRecords) {
    ExtensionWriter writer;
    ASSERT_TRUE(writer.Add(1, "x"));
    std::vector<uint8_t> padded = writer.bytes();
    padded.resize(padded.size() + 40, 0);
    ExtensionRecords records;
    EXPECT_EQ(ReadExtensionRecords(padded, records), ExtensionProblem::None);
    EXPECT_EQ(records.all().size(), 1u);

    const std::vector<uint8_t> earlier(64, 0);
    EXPECT_EQ(ReadExtensionRecords(earlier, records), ExtensionProblem::NoMarker);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(ReadExtensionRecords({}, records), ExtensionProblem::NoMarker);
}

TEST(ExtensionRecords, EveryCutOfAnAreaIsReadWithoutReachingPastIt) {
    ExtensionWriter writer;
    ASSERT_TRUE(writer.Add(5, "abcdef"));
    ASSERT_TRUE(writer.Add(6, "gh"));
    const std::vector<uint8_t>& whole = writer.bytes();
    for (size_t cut = format::EXTENSION_MARKER.size() + 1; cut < whole.size(); ++cut) {
        // Each cut is copied, so that a read past its end is caught by the sanitizers.
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        ExtensionRecords records;
        const ExtensionProblem problem = ReadExtensionRecords(part, records);
        // A cut between whole records ends the area there; any other cut is damage.
        const bool betweenRecords = cut == format::EXTENSION_MARKER.size() + 8 + 6;
        EXPECT_EQ(problem, betweenRecords ? ExtensionProblem::None : ExtensionProblem::Truncated) << cut;
    }
    const std::vector<uint8_t> huge = {'V', 'T', 'X', 'R', 9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1};
    ExtensionRecords records;
    EXPECT_EQ(ReadExtensionRecords(huge, records), ExtensionProblem::Truncated);
}

TEST(ExtensionRecords, TheEndTagIsNoRecord) {
    ExtensionWriter writer;
    EXPECT_FALSE(writer.Add(format::EXTENSION_END_TAG, "x"));
    EXPECT_FALSE(writer.HasRecords());
}

TEST(ExtensionRecords, StringListsSplitAtTheirZeros) {
    const std::string joined = format::JoinRecordStrings({"a", "", "bc"});
    EXPECT_EQ(joined, std::string("a\0\0bc\0", 6));
    const auto bytes = std::span(reinterpret_cast<const uint8_t*>(joined.data()), joined.size());
    EXPECT_EQ(format::SplitRecordStrings(bytes), (std::vector<std::string_view>{"a", "", "bc"}));
    // A last string without its zero ends at the record's end.
    EXPECT_EQ(format::SplitRecordStrings(bytes.first(4)), (std::vector<std::string_view>{"a", "", "b"}));
}

}  // namespace
