// The read-ahead of the drivers' read and seek callbacks against a plain model of the file:
// any mix of seeks and reads gives the bytes a direct read would, with few reads of the file.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "cabinet/read_ahead.h"

namespace {

// The file behind the raw functions: its bytes, where it stands, and what to do wrong.
struct FakeFile {
    std::vector<uint8_t> bytes;
    uint64_t position = 0;
    uint32_t mostPerRead = 0xFFFFFFFF;  // a read gives at most this many bytes
    int failReadsFrom = -1;             // reads from this number on fail
    int reads = 0;
    int seeks = 0;
};
FakeFile g_file;

int FakeRead(int, void* buffer, uint32_t count) {
    if (g_file.failReadsFrom >= 0 && g_file.reads >= g_file.failReadsFrom) return -1;
    ++g_file.reads;
    const uint64_t left = g_file.position < g_file.bytes.size() ? g_file.bytes.size() - g_file.position : 0;
    uint32_t n = count < left ? count : static_cast<uint32_t>(left);
    if (n > g_file.mostPerRead) n = g_file.mostPerRead;
    std::memcpy(buffer, g_file.bytes.data() + g_file.position, n);
    g_file.position += n;
    return static_cast<int>(n);
}

int64_t FakeSeek(int, int64_t offset) {
    ++g_file.seeks;
    g_file.position = static_cast<uint64_t>(offset);
    return offset;
}

class ReadAheadTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_file = FakeFile{};
        g_file.bytes.resize(300000);
        std::mt19937 random(7);
        for (auto& b : g_file.bytes) b = static_cast<uint8_t>(random());
        ahead = std::make_unique<ReadAhead>();
        ahead->Attach(3, FakeRead, FakeSeek);
    }
    std::unique_ptr<ReadAhead> ahead;
};

TEST_F(ReadAheadTest, SeeksAndReadsGiveTheFilesBytes) {
    for (uint32_t most : {0xFFFFFFFFu, 1000u}) {
        SetUp();
        g_file.mostPerRead = most;
        std::mt19937 random(most);
        int64_t model = 0;
        for (int step = 0; step < 3000; ++step) {
            if (random() % 3 == 0) {
                const bool fromStart = random() % 2;
                const int32_t offset = fromStart ? static_cast<int32_t>(random() % 310000)
                                                 : static_cast<int32_t>(random() % 4001) - 2000;
                const int64_t want = (fromStart ? 0 : model) + offset;
                const int32_t got = ahead->Seek(offset, fromStart ? 0 : 1);
                if (want < 0) {
                    EXPECT_EQ(got, -1);
                    continue;
                }
                ASSERT_EQ(got, want);
                model = want;
            }
            // Mostly small reads, now and then one larger than the buffer.
            const uint32_t count = random() % 10 == 0 ? 70000 + random() % 70000 : random() % 300;
            std::vector<uint8_t> out(count);
            const int got = ahead->Read(out.data(), count);
            const int64_t left = std::max<int64_t>(0, static_cast<int64_t>(g_file.bytes.size()) - model);
            ASSERT_EQ(got, std::min<int64_t>(count, left)) << step;
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + got, g_file.bytes.begin() + model)) << step;
            model += got;
        }
        // Small reads in a row cost one read of the file per 64 KB.
        SetUp();
        uint8_t byte;
        for (int i = 0; i < 200000; ++i) ASSERT_EQ(ahead->Read(&byte, 1), 1);
        EXPECT_LE(g_file.reads, 4);
        EXPECT_EQ(g_file.seeks, 0);
    }
}

TEST_F(ReadAheadTest, EndsAndErrors) {
    uint8_t out[16];
    EXPECT_EQ(ahead->Seek(-1, 0), -1);
    EXPECT_EQ(ahead->Seek(5, 2), -1);  // no seek from the end
    EXPECT_EQ(ahead->Seek(0x7FFFFFFF, 0), 0x7FFFFFFF);
    EXPECT_EQ(ahead->Seek(1, 1), -1);  // beyond 2 GiB
    EXPECT_EQ(ahead->Read(out, 16), 0);  // far past the end: nothing
    ASSERT_EQ(ahead->Seek(299990, 0), 299990);
    EXPECT_EQ(ahead->Read(out, 16), 10);  // short at the end
    EXPECT_EQ(ahead->Read(out, 16), 0);

    // A failing file: an error before any byte is -1; bytes already buffered still come.
    SetUp();
    ASSERT_EQ(ahead->Read(out, 16), 16);
    g_file.failReadsFrom = g_file.reads;
    EXPECT_EQ(ahead->Read(out, 16), 16);  // from the buffer
    ASSERT_EQ(ahead->Seek(ReadAhead::SIZE - 8, 0), static_cast<int32_t>(ReadAhead::SIZE - 8));
    EXPECT_EQ(ahead->Read(out, 16), 8);  // what the buffer held, then the error
    ASSERT_EQ(ahead->Seek(100000, 0), 100000);
    EXPECT_EQ(ahead->Read(out, 16), -1);
    g_file.failReadsFrom = -1;
    EXPECT_EQ(ahead->Read(out, 16), 16);  // the position did not move
    EXPECT_EQ(0, std::memcmp(out, g_file.bytes.data() + 100000, 16));
}

}  // namespace
