// MSZIP: each data block is "CK" and a complete raw deflate stream. The stream of a block
// may refer back into the previous block, so the deflater is reset for every block and given
// the previous HISTORY_SIZE bytes as its dictionary.
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "builder/compressor.h"
#include "format/cabinet_format.h"
#include "format/mszip_constants.h"

namespace builder {
namespace {

constexpr size_t BLOCK_SIZE = format::cab::BLOCK_SIZE;
constexpr int DEFAULT_LEVEL = 6;
constexpr int WINDOW_BITS = mszip::HISTORY_BITS;  // negative in deflateInit2: a raw deflate stream
constexpr int MEMORY_LEVEL = 9;

// One deflater for a whole folder.
class Deflater {
public:
    explicit Deflater(int level) {
        std::memset(&stream_, 0, sizeof stream_);
        ok_ = deflateInit2(&stream_, level, Z_DEFLATED, -WINDOW_BITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater() {
        if (ok_) deflateEnd(&stream_);
    }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool ok() const { return ok_; }

    // One complete deflate stream for `block`, whose matches may reach into `history`.
    bool Compress(std::span<const uint8_t> history, std::span<const uint8_t> block, std::vector<uint8_t>& out) {
        if (deflateReset(&stream_) != Z_OK) return false;
        if (!history.empty() &&
            deflateSetDictionary(&stream_, history.data(), static_cast<uInt>(history.size())) != Z_OK)
            return false;
        out.resize(deflateBound(&stream_, static_cast<uLong>(block.size())) + 16);
        stream_.next_in = const_cast<Bytef*>(block.data());
        stream_.avail_in = static_cast<uInt>(block.size());
        stream_.next_out = out.data();
        stream_.avail_out = static_cast<uInt>(out.size());
        if (deflate(&stream_, Z_FINISH) != Z_STREAM_END) return false;
        out.resize(out.size() - stream_.avail_out);
        return true;
    }

private:
    z_stream stream_;
    bool ok_ = false;
};

// A single final stored block: the fallback when deflate would grow the data, so that a
// block never needs more than its size plus the decoder's allowance (BLOCK_INPUT_ALLOWANCE).
constexpr uint32_t STORED_BLOCK_OVERHEAD = mszip::BLOCK_SIGNATURE_SIZE + mszip::STORED_HEADER_SIZE;
static_assert(STORED_BLOCK_OVERHEAD <= mszip::BLOCK_INPUT_ALLOWANCE);

void StoreBlock(std::span<const uint8_t> block, std::vector<uint8_t>& out) {
    const auto length = static_cast<uint16_t>(block.size());
    constexpr uint8_t FINAL_STORED_HEADER = 1 | mszip::BLOCK_STORED << mszip::FINAL_BLOCK_BITS;  // BFINAL, BTYPE
    out = {mszip::BLOCK_SIGNATURE[0], mszip::BLOCK_SIGNATURE[1], FINAL_STORED_HEADER,
           static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
           static_cast<uint8_t>(~length), static_cast<uint8_t>(~length >> 8)};
    out.insert(out.end(), block.begin(), block.end());
}

class MszipCompressor final : public FolderCompressor {
public:
    explicit MszipCompressor(int level) : level_(level) {}

    uint16_t TypeCompress() const override { return format::cab::MakeTypeCompress(format::cab::TYPE_MSZIP); }

    bool CompressFolder(std::span<const uint8_t> data, std::vector<CompressedBlock>& blocks,
                        std::string& error) override {
        blocks.clear();
        Deflater deflater(level_);
        if (!deflater.ok()) {
            error = "MSZIP: the deflater can't be set up";
            return false;
        }
        std::vector<uint8_t> deflated;
        for (size_t at = 0; at < data.size(); at += BLOCK_SIZE) {
            const auto block = data.subspan(at, std::min(BLOCK_SIZE, data.size() - at));
            const auto history = data.subspan(at - std::min(at, BLOCK_SIZE), std::min(at, BLOCK_SIZE));
            if (!deflater.Compress(history, block, deflated)) {
                error = "MSZIP: deflate failed";
                return false;
            }
            CompressedBlock out{{}, static_cast<uint16_t>(block.size())};
            if (deflated.size() + mszip::BLOCK_SIGNATURE_SIZE > block.size() + STORED_BLOCK_OVERHEAD) {
                StoreBlock(block, out.data);
            } else {
                out.data.reserve(deflated.size() + mszip::BLOCK_SIGNATURE_SIZE);
                out.data = {mszip::BLOCK_SIGNATURE[0], mszip::BLOCK_SIGNATURE[1]};
                out.data.insert(out.data.end(), deflated.begin(), deflated.end());
            }
            blocks.push_back(std::move(out));
        }
        return true;
    }

private:
    int level_;
};

}  // namespace

std::unique_ptr<FolderCompressor> MakeMszipCompressor(int level, std::string& error) {
    if (level < 0 || level > 9) {
        error = "MSZIP compression level must be 1 to 9 (0 for the default)";
        return nullptr;
    }
    return std::make_unique<MszipCompressor>(level == 0 ? DEFAULT_LEVEL : level);
}

}  // namespace builder
