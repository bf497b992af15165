/*
 * Tests the resume file format, checking both its byte layout and its round trip. EncodeResumeFile
 * writes three counted blocks for pending replacements, self-register paths and registry text,
 * then a settings record of SETUP_SETTINGS_SIZE bytes, then a counted log path only when one is
 * set. Each count is four bytes and gives the length of the bytes that follow it. DecodeResumeFile
 * fills a ResumeData and returns false when the file is short or a block count overruns it. Sample
 * supplies the shared input, and CountAt reads counts at computed offsets.
 */
#include "format/resume_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "format/little_endian.h"

namespace {

using namespace format;
using namespace format::resume;

// The count at `at` (bytes.at checks that its four bytes are there).
uint32_t CountAt(const std::vector<uint8_t>& bytes, size_t at) {
    (void)bytes.at(at + 3);
    // The at() call above throws std::out_of_range when the count's last byte lies past the end,
    // so Load32 never reads outside the vector.
    return Load32(bytes.data() + at);
}

ResumeData Sample() {
    ResumeData data;
    // Two entries, each a 10-character source and a 12-character destination joined by ";" and
    // ended by "|", so the text is 48 characters long.
    data.pendingReplacements = "C:\\w\\a.dll;C:\\App\\a.dll|C:\\w\\b.exe;C:\\App\\b.exe|";
    data.selfRegisterPaths = "C:\\App\\a.dll|";
    // The embedded 0 shows that registry text is kept as raw bytes: its count below is exactly 4,
    // with no terminator added.
    data.registryText = {'H', 'K', 0, 'x'};
    std::strcpy(data.settings.DefaultInstallFolder, "C:\\App");
    data.settings.ExistingFileRule = 3;
    data.settings.ReplaceReadOnly = 1;
    return data;
}

}  // namespace

TEST(ResumeFile, LayoutCountsAndRoundTrip) {
    const ResumeData data = Sample();
    const std::vector<uint8_t> bytes = EncodeResumeFile(data);
    // The pending count grows by len(source) + len(destination) + 3 per entry.
    const uint32_t pending = (10 + 12 + 3) + (10 + 12 + 3);
    ASSERT_EQ(CountAt(bytes, 0), pending);
    // The text is 48 bytes but the count is 50, so the NUL at offset 4 + 48 = 52 lies inside the
    // block and one more block byte follows it.
    EXPECT_EQ(bytes[4 + data.pendingReplacements.size()], 0);  // terminated inside its bytes
    const size_t second = 4 + pending;
    // The 13-character list plus one terminating byte gives 14.
    ASSERT_EQ(CountAt(bytes, second), 12u + 2u);
    const size_t third = second + 4 + 14;
    ASSERT_EQ(CountAt(bytes, third), 4u);
    // Worked sizes: third = 54 + 4 + 14 = 72, and the file ends at 72 + 4 + 4 +
    // SETUP_SETTINGS_SIZE. No log bytes follow because logFile is empty.
    ASSERT_EQ(bytes.size(), third + 4 + 4 + SETUP_SETTINGS_SIZE);

    ResumeData back;
    ASSERT_TRUE(DecodeResumeFile(bytes, back));
    EXPECT_EQ(back.pendingReplacements, data.pendingReplacements);
    EXPECT_EQ(back.selfRegisterPaths, data.selfRegisterPaths);
    EXPECT_EQ(back.registryText, data.registryText);
    EXPECT_STREQ(back.settings.DefaultInstallFolder, "C:\\App");
    EXPECT_EQ(back.settings.ExistingFileRule, 3);
}

TEST(ResumeFile, TheLogPathFollowsTheSettingsOnlyWhenThereIsALog) {
    ResumeData data = Sample();
    const size_t withoutLog = EncodeResumeFile(data).size();
    data.logFile = "C:\\logs\\setup.log";
    std::vector<uint8_t> bytes = EncodeResumeFile(data);
    // The log block is a count plus the 17 characters of the path, with no terminator.
    ASSERT_EQ(bytes.size(), withoutLog + 4 + data.logFile.size());
    EXPECT_EQ(CountAt(bytes, withoutLog), data.logFile.size());
    ResumeData back;
    ASSERT_TRUE(DecodeResumeFile(bytes, back));
    EXPECT_EQ(back.logFile, data.logFile);
    // A cut or oversized log block resumes without a log; the rest still counts.
    bytes.resize(bytes.size() - 3);
    ASSERT_TRUE(DecodeResumeFile(bytes, back));
    EXPECT_EQ(back.logFile, "");
    bytes.resize(withoutLog);
    // Little-endian 0x7FFFFFFF, a log count far past the end of the file.
    for (uint8_t b : {0xFF, 0xFF, 0xFF, 0x7F}) bytes.push_back(b);
    ASSERT_TRUE(DecodeResumeFile(bytes, back));
    EXPECT_EQ(back.logFile, "");
    EXPECT_EQ(back.pendingReplacements, data.pendingReplacements);
}

TEST(ResumeFile, AbsentBlocksHaveCountZeroAndNothingAfter) {
    ResumeData data;
    data.pendingReplacements = "s;d|";
    const std::vector<uint8_t> bytes = EncodeResumeFile(data);
    // "s;d|" is 4 characters and its count is 5. The two empty blocks then take only their counts,
    // at offsets 9 and 13.
    ASSERT_EQ(bytes.size(), 4 + 5 + 4 + 4 + SETUP_SETTINGS_SIZE);
    EXPECT_EQ(CountAt(bytes, 9), 0u);
    EXPECT_EQ(CountAt(bytes, 13), 0u);
    ResumeData back;
    ASSERT_TRUE(DecodeResumeFile(bytes, back));
    EXPECT_TRUE(back.selfRegisterPaths.empty());
    EXPECT_TRUE(back.registryText.empty());
}

TEST(ResumeFile, ShortOrLyingFilesAreRefused) {
    const std::vector<uint8_t> bytes = EncodeResumeFile(Sample());
    // Cuts 0 and 3 leave no whole first count, and 20 falls inside the 50-byte first block. The
    // last two cuts remove all of the settings record or only its final byte.
    for (size_t cut : {size_t{0}, size_t{3}, size_t{20}, bytes.size() - SETUP_SETTINGS_SIZE, bytes.size() - 1}) {
        ResumeData back;
        EXPECT_FALSE(DecodeResumeFile({bytes.data(), cut}, back)) << cut;
    }
    std::vector<uint8_t> huge = bytes;
    huge[0] = huge[1] = huge[2] = huge[3] = 0xFF;  // a count beyond the file
    ResumeData back;
    EXPECT_FALSE(DecodeResumeFile(huge, back));
}

TEST(ResumeFile, TextWithoutTerminatorStaysInsideItsBlock) {
    ResumeData data = Sample();
    std::vector<uint8_t> bytes = EncodeResumeFile(data);
    // Overwrites the whole first block, its terminator included.
    std::memset(bytes.data() + 4, 'x', CountAt(bytes, 0));  // no NUL left in the first block
    const size_t settingsAt = bytes.size() - SETUP_SETTINGS_SIZE;
    // Fills DefaultInstallFolder with 260 non-NUL bytes; the decoded string below stops at 259
    // characters.
    std::memset(bytes.data() + settingsAt + offsetof(SetupSettings, DefaultInstallFolder), 'y', 260);
    ResumeData back;
    ASSERT_TRUE(DecodeResumeFile(bytes, back));
    EXPECT_EQ(back.pendingReplacements, std::string(CountAt(bytes, 0), 'x'));
    EXPECT_EQ(std::strlen(back.settings.DefaultInstallFolder), 259u);
}
