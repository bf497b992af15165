// The LZX compressor of the cabinet writer: one folder in, one compressed data block per
// 32768-byte frame out.
//
// Levels: 1 is fast (greedy parse over short hash chains); 2, the default and every level
// above, is the best (a near-optimal parse over a binary-tree match finder).
//
// The folder is parsed in segments of a fixed size, each by a parser of its own that first
// feeds the window's bytes before the segment to its match finder, so matches reach back
// across the segment's start as they would in one piece; only the repeated offsets and the
// prices start afresh. Segments are parsed on several processors at once and handed to the
// one block writer in order, so the bytes written never depend on how many processors ran.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>
#if !defined(_WIN32)
#include <thread>
#endif

#include "builder/compressor.h"
#include "builder/lzx/lzx_block_writer.h"
#include "builder/lzx/lzx_e8_encode.h"
#include "builder/lzx/lzx_parser.h"
#include "format/cabinet_format.h"
#include "format/lzx_constants.h"

namespace builder {

namespace {

constexpr uint64_t MAX_FOLDER_BYTES = uint64_t{0xFFFF} * format::cab::BLOCK_SIZE;
// On the benchmark corpus, segments of 8 MiB cost under 0.1% against one piece per folder.
constexpr uint32_t DEFAULT_SEGMENT_BYTES = uint32_t{8} << 20;

struct Segment {
    uint32_t begin = 0;
    uint32_t end = 0;
    std::vector<lzx::FrameItems> frames;
    bool done = false;
};

class LzxCompressor final : public FolderCompressor {
public:
    LzxCompressor(int windowBits, int level, uint32_t segmentBytes, int threads)
        : windowBits_(windowBits), level_(level), segmentBytes_(segmentBytes), threads_(threads) {}

    uint16_t TypeCompress() const override { return format::cab::MakeTypeCompress(format::cab::TYPE_LZX, windowBits_); }

    bool CompressFolder(std::span<const uint8_t> data, std::vector<CompressedBlock>& blocks,
                        std::string& error) override {
        blocks.clear();
        if (data.size() > MAX_FOLDER_BYTES) {
            error = "folder too large for one LZX stream";
            return false;
        }
        std::vector<uint8_t> translated;
        uint32_t e8Size = 0;
        std::span<const uint8_t> input = data;
        if (lzx::ShouldTranslateE8(data)) {
            translated = lzx::TranslateE8(data);
            input = translated;
            e8Size = lzx::E8_TRANSLATION_SIZE;
        }
        std::vector<Segment> segments;
        for (uint64_t at = 0; at < input.size(); at += segmentBytes_)
            segments.push_back({static_cast<uint32_t>(at),
                                static_cast<uint32_t>(std::min<uint64_t>(at + segmentBytes_, input.size())), {}, false});

        lzx::BlockWriter writer(input, windowBits_, e8Size, blocks);
        blocks.reserve(input.size() / format::cab::BLOCK_SIZE + 1);
        lzx::RepeatedOffsets reps;
        auto write = [&](Segment& segment) {
            for (lzx::FrameItems& frame : segment.frames) {
                reps = lzx::RepeatedOffsetsAfter(frame.items, reps);
                frame.repsAfter = reps;
                writer.AddFrame(std::move(frame));
            }
            segment.frames = {};
        };
        const size_t threads = Threads(segments.size());
        if (threads <= 1) {
            for (Segment& segment : segments) {
                Parse(input, segment);
                write(segment);
            }
        } else {
            ParseInParallel(input, segments, threads, write);
        }
        writer.Finish();
        return true;
    }

private:
    void Parse(std::span<const uint8_t> input, Segment& segment) const {
        const auto strategy = level_ == 1 ? lzx::ParseStrategy::Greedy : lzx::ParseStrategy::Optimal;
        lzx::Parser parser(input, windowBits_, strategy);
        parser.StartAt(segment.begin);
        for (uint32_t start = segment.begin; start < segment.end; start += format::cab::BLOCK_SIZE) {
            const uint32_t size = std::min<uint32_t>(format::cab::BLOCK_SIZE, segment.end - start);
            segment.frames.emplace_back();
            parser.ParseFrame(start, size, segment.frames.back());
        }
    }

    size_t Threads(size_t segments) const {
        CompressionSpec spec;
        spec.kind = CompressionKind::Lzx;
        spec.threads = threads_;
        return std::clamp<size_t>(static_cast<size_t>(CompressionThreads(spec)), 1, std::max<size_t>(segments, 1));
    }

    // Workers take segments in order; the calling thread writes each as soon as it and all
    // before it are parsed. A worker waits rather than run more than `threads` segments ahead
    // of the writer, which bounds the items held in memory.
    template <typename Write>
    void ParseInParallel(std::span<const uint8_t> input, std::vector<Segment>& segments, size_t threads,
                         Write& write) const {
#if defined(_WIN32)
        (void)input, (void)segments, (void)threads, (void)write;
#else
        std::mutex mutex;
        std::condition_variable changed;
        size_t next = 0, written = 0;
        auto work = [&] {
            std::unique_lock lock(mutex);
            for (;;) {
                changed.wait(lock, [&] { return next >= segments.size() || next < written + threads; });
                if (next >= segments.size()) return;
                Segment& segment = segments[next++];
                lock.unlock();
                Parse(input, segment);
                lock.lock();
                segment.done = true;
                changed.notify_all();
            }
        };
        std::vector<std::thread> workers;
        for (size_t t = 0; t < threads; ++t) workers.emplace_back(work);
        for (Segment& segment : segments) {
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return segment.done; });
            }
            write(segment);
            std::lock_guard lock(mutex);
            ++written;
            changed.notify_all();
        }
        for (std::thread& worker : workers) worker.join();
#endif
    }

    int windowBits_;
    int level_;
    uint32_t segmentBytes_;
    int threads_;
};

}  // namespace

int CompressionThreads(const CompressionSpec& spec) {
#if defined(_WIN32)
    (void)spec;
    return 1;  // the Windows builds of the builder parse one segment after another
#else
    if (spec.kind != CompressionKind::Lzx) return 1;
    if (spec.threads > 0) return spec.threads;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
#endif
}

std::unique_ptr<FolderCompressor> MakeLzxCompressor(int windowBits, int level, std::string& error,
                                                    uint32_t segmentBytes, int threads) {
    if (windowBits < format::cab::LZX_MIN_WINDOW_BITS || windowBits > format::cab::LZX_MAX_WINDOW_BITS) {
        error = "LZX window must be 15 to 21 bits";
        return nullptr;
    }
    if (level < 0) {
        error = "LZX level must be 0 (default), 1 (fast) or 2 (best)";
        return nullptr;
    }
    if (segmentBytes % format::cab::BLOCK_SIZE != 0) {
        error = "LZX segments must be whole frames of 32768 bytes";
        return nullptr;
    }
    return std::make_unique<LzxCompressor>(windowBits, level == 0 ? 2 : std::min(level, 2),
                                           segmentBytes == 0 ? DEFAULT_SEGMENT_BYTES : segmentBytes, threads);
}

}  // namespace builder
