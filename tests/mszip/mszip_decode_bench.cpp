// Decoding speed of the MSZIP decoder alone: the files below a folder are joined into one
// folder, compressed in memory, and decoded block by block as the reader does.
// Usage: mszip_decode_bench DIR [LEVEL] [ROUNDS]
#include <algorithm>
#include <ctime>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "builder/compressor.h"
#include "cabinet/decoder.h"
#include "tests/mszip/bench_folder.h"

// Returns 2 on a usage error, 1 if compressing fails or any block decodes wrongly, and 0 after
// printing the figures.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mszip_decode_bench DIR [LEVEL] [ROUNDS]\n");
        return 2;
    }
    // A missing or non-numeric LEVEL or ROUNDS reads as 0 through atoi, so LEVEL defaults to 0 and
    // ROUNDS to 3.
    const int level = argc > 2 ? std::atoi(argv[2]) : 0;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    size_t fileCount = 0;
    const std::vector<uint8_t> folder = JoinedFolder(argv[1], fileCount);
    std::string error;
    auto compressor = builder::MakeMszipCompressor(level, error);
    std::vector<builder::CompressedBlock> blocks;
    // Both failures print the same error text, which MakeMszipCompressor or CompressFolder filled
    // in.
    if (!compressor || !compressor->CompressFolder(folder, blocks, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    size_t compressed = 0;
    for (const auto& b : blocks) compressed += b.data.size();

    // Only the allocation and free callbacks are given; the decoder needs no others here.
    const CabCallbacks callbacks = {[](uint32_t size) { return std::malloc(size); }, std::free, nullptr,
                                    nullptr, nullptr, nullptr, nullptr};
    uint32_t max = 0, compressedSize = 0;
    CabDecoderHandle handle = nullptr;
    // A max of 0 asks for the full block size; in the decoder tests this yields 0x8000, with room
    // for 12 more bytes of compressed input.
    MszipDecoder.create(&max, nullptr, &callbacks, &compressedSize, &handle);
    std::vector<uint8_t> buffer(format::cab::BLOCK_SIZE);
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        const std::clock_t start = std::clock();  // processor time: figures hold on a busy machine
        // `at` is where each block's output must start in the joined folder, so every block is
        // checked byte for byte against the source.
        size_t at = 0;
        for (const auto& b : blocks) {
            uint32_t produced = format::cab::BLOCK_SIZE;
            // `produced` goes in as the buffer's capacity and comes out as the bytes written, so
            // it is reset before each block.
            if (MszipDecoder.decompress(handle, b.data.data(), static_cast<uint32_t>(b.data.size()), buffer.data(),
                                        &produced) != DEC_OK ||
                produced != b.uncompressedSize || std::memcmp(buffer.data(), folder.data() + at, produced) != 0) {
                std::fprintf(stderr, "block at %zu decoded wrongly\n", at);
                return 1;
            }
            at += produced;
        }
        const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        times.push_back(seconds);
    }
    MszipDecoder.destroy(handle);
    const double median = Median(times);
    // The rate counts the memcmp too: 100000000 bytes over a 0.5 s median prints 200 MB/s.
    std::printf("%zu files, %zu bytes -> %zu compressed (%.1f%%), decode %.3f s of processor time (median of %d rounds), %.0f MB/s (with compare)\n",
                fileCount, folder.size(), compressed, 100.0 * compressed / folder.size(), median, rounds,
                folder.size() / median / 1e6);
    return 0;
}
