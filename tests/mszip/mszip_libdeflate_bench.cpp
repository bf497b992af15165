// The MSZIP decoder beside libdeflate's raw inflate on the same deflate blocks: the files
// below a folder are joined, cut into 32 KB blocks and each block deflated on its own
// (zlib, raw, no dictionary, so that both decoders can take every block alone). Each round
// decodes every block and compares it; the median processor time of the rounds counts.
// A figure for scripts/bench-decode, built only where libdeflate is installed; the product
// never links it.
// Usage: mszip_libdeflate_bench DIR [LEVEL] [ROUNDS]
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "cabinet/decoder.h"
#include "tests/mszip/bench_folder.h"

namespace {

constexpr int RAW_WINDOW_BITS = -15;
constexpr int MEMORY_LEVEL = 8;
constexpr int DEFAULT_LEVEL = 6;
constexpr int DEFAULT_ROUNDS = 5;

struct Block {
    std::vector<uint8_t> mszip;  // "CK" and the raw deflate stream
    size_t at;                   // offset of the block's bytes in the folder
    uint32_t size;
};

double Seconds(std::clock_t start) { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mszip_libdeflate_bench DIR [LEVEL] [ROUNDS]\n");
        return 2;
    }
    const int level = argc > 2 ? std::atoi(argv[2]) : DEFAULT_LEVEL;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : DEFAULT_ROUNDS;
    size_t fileCount = 0;
    std::vector<uint8_t> folder = JoinedFolder(argv[1], fileCount);  // zlib takes its input unqualified

    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, RAW_WINDOW_BITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK) return 1;
    std::vector<Block> blocks;
    size_t compressed = 0;
    for (size_t at = 0; at < folder.size(); at += format::cab::BLOCK_SIZE) {
        const auto size = static_cast<uint32_t>(std::min<size_t>(format::cab::BLOCK_SIZE, folder.size() - at));
        Block b{std::vector<uint8_t>(2 + deflateBound(&z, size)), at, size};
        b.mszip[0] = 'C';
        b.mszip[1] = 'K';
        deflateReset(&z);
        z.next_in = folder.data() + at;
        z.avail_in = size;
        z.next_out = b.mszip.data() + 2;
        z.avail_out = static_cast<uInt>(b.mszip.size() - 2);
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) return 1;
        b.mszip.resize(2 + z.total_out);
        compressed += b.mszip.size() - 2;
        blocks.push_back(std::move(b));
    }
    deflateEnd(&z);

    const CabCallbacks callbacks = {[](uint32_t size) { return std::malloc(size); }, std::free, nullptr,
                                    nullptr, nullptr, nullptr, nullptr};
    uint32_t max = 0, compressedSize = 0;
    CabDecoderHandle handle = nullptr;
    if (MszipDecoder.create(&max, nullptr, &callbacks, &compressedSize, &handle) != DEC_OK) return 1;
    libdeflate_decompressor* reference = libdeflate_alloc_decompressor();
    if (reference == nullptr) return 1;
    std::vector<uint8_t> buffer(format::cab::BLOCK_SIZE);

    std::vector<double> oursTimes, theirsTimes;
    for (int r = 0; r < rounds; ++r) {
        // The two take turns, so that a busy moment of the machine hits both alike.
        std::clock_t start = std::clock();
        for (const Block& b : blocks) {
            uint32_t produced = format::cab::BLOCK_SIZE;
            if (MszipDecoder.decompress(handle, b.mszip.data(), static_cast<uint32_t>(b.mszip.size()), buffer.data(),
                                        &produced) != DEC_OK ||
                produced != b.size || std::memcmp(buffer.data(), folder.data() + b.at, produced) != 0) {
                std::fprintf(stderr, "MSZIP decoder: block at %zu decoded wrongly\n", b.at);
                return 1;
            }
        }
        oursTimes.push_back(Seconds(start));
        start = std::clock();
        for (const Block& b : blocks) {
            size_t produced = 0;
            if (libdeflate_deflate_decompress(reference, b.mszip.data() + 2, b.mszip.size() - 2, buffer.data(),
                                              buffer.size(), &produced) != LIBDEFLATE_SUCCESS ||
                produced != b.size || std::memcmp(buffer.data(), folder.data() + b.at, produced) != 0) {
                std::fprintf(stderr, "libdeflate: block at %zu decoded wrongly\n", b.at);
                return 1;
            }
        }
        theirsTimes.push_back(Seconds(start));
    }
    libdeflate_free_decompressor(reference);
    MszipDecoder.destroy(handle);
    const double ours = Median(oursTimes), theirs = Median(theirsTimes);
    const double mb = static_cast<double>(folder.size()) / 1e6;
    std::printf("%zu files, %zu bytes in %zu blocks -> %zu deflated (level %d), median of %d rounds, processor time "
                "with compare:\n",
                fileCount, folder.size(), blocks.size(), compressed, level, rounds);
    std::printf("  MSZIP decoder %.3f s %.0f MB/s; libdeflate %.3f s %.0f MB/s; decoder / libdeflate speed %.2f\n",
                ours, mb / ours, theirs, mb / theirs, theirs / ours);
    return 0;
}
