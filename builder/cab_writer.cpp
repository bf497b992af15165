/*
 * Writes a set of cabinet files. Write groups the input into folders by size and count, AddFolder
 * loads and compresses each folder, and Place plans how its blocks fit the current and following
 * cabinets under the size limit. Commit writes the blocks to each cabinet's spool and records
 * folder and file entries. Every cabinet except the current one is then serialized by
 * SerializeHead and handed to a CabinetTarget. The target either passes it to a sink in memory or
 * writes a temporary file, renamed into place only after the whole set succeeds.
 */
#include "builder/cab_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string_view>

#include "builder/file_names.h"
#include "builder/output_file.h"

#include "format/cabinet_checksum.h"
#include "format/cabinet_format.h"
#include "format/little_endian.h"

namespace builder {
namespace {

namespace cab = format::cab;

// cCFData is 16-bit: a folder holds at most 65535 full blocks.
constexpr uint64_t FORMAT_MAX_FOLDER = uint64_t{cab::MAX_COUNT} * cab::BLOCK_SIZE;
// A folder gets at most this many files before Write starts another.
constexpr size_t MAX_FILES_PER_FOLDER = 16384;
// A cabinet's file count is a 16-bit field.
constexpr size_t MAX_ENTRIES_PER_CABINET = cab::MAX_COUNT;

using Blocks = std::vector<CompressedBlock>;

// The data blocks of one cabinet, written to disk as its folders are compressed so that no
// more than one folder is held in memory. The file is removed when the spool goes.
class Spool {
public:
    // Closing and removing here ties the spool file's life to the Spool object, which a cabinet
    // drops after its handoff.
    ~Spool() {
        if (file_) std::fclose(file_);
        if (!path_.empty()) std::remove(path_.c_str());
    }
    // CreateUniqueFile fills path_, which the destructor later removes.
    bool Open(const std::filesystem::path& folder, std::string& error) {
        file_ = CreateUniqueFile(folder, "cabinet-data", path_, error);
        return file_ != nullptr;
    }
    bool Append(const uint8_t* data, size_t size, std::string& error) {
        // A zero-size append skips fwrite; size_ counts only bytes actually written.
        if (size != 0 && std::fwrite(data, 1, size, file_) != size) {
            error = "can't write '" + path_ + "': " + SystemErrorText(errno);
            return false;
        }
        size_ += size;
        return true;
    }
    uint64_t Size() const { return size_; }
    // Hands the bytes written, in pieces, to `put`.
    template <typename Put>
    bool ReadBack(Put&& put, std::string& error) {
        constexpr size_t PIECE_SIZE = 1 << 20;
        std::vector<uint8_t> piece(PIECE_SIZE);
        // Flushing before the seek makes buffered writes visible to the reads below.
        if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
            error = "can't read back '" + path_ + "': " + SystemErrorText(errno);
            return false;
        }
        // Reads exactly size_ bytes in pieces of up to 1 MiB. A short read is an error, and put
        // can stop the transfer by returning false.
        uint64_t left = size_;
        while (left > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(left, PIECE_SIZE));
            if (std::fread(piece.data(), 1, n, file_) != n) {
                error = "can't read back '" + path_ + "': " + SystemErrorText(errno);
                return false;
            }
            if (!put(piece.data(), n, error)) return false;
            left -= n;
        }
        return true;
    }

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    uint64_t size_ = 0;
};

// Where finished cabinets go: their head (header, folder and file entries) and their data.
class CabinetTarget {
public:
    virtual ~CabinetTarget() = default;
    // The folder for the data spools.
    virtual std::filesystem::path SpoolFolder() const = 0;
    // The cabinet's data records, held in its spool, follow the head directly in the cabinet.
    virtual bool Add(const std::string& name, const std::vector<uint8_t>& head, Spool& data, std::string& error) = 0;
};

// One file of a folder: its entry and where its bytes lie in the folder.
struct FolderFile {
    // Points into the caller's input vector, which must outlive the write.
    const CabInputFile* input;
    uint32_t size;
    uint32_t offset;  // uoffFolderStart
};

// One CFDATA record as written: a whole block, or one part of a block split over two
// cabinets (the first part with cbUncomp 0).
struct Part {
    // Index into the folder's Blocks.
    size_t block;
    uint32_t offset;  // within the block's compressed bytes
    uint32_t length;
    // cbUncomp for the record: the block's uncompressed size on a whole block or on the second
    // part of a split, and 0 on the first part.
    uint16_t uncompressed;
    int cabinet;  // relative to the folder's first cabinet
};

// A folder's share of one cabinet: its data blocks are in the cabinet's spool already.
struct FolderOut {
    uint16_t typeCompress;
    uint16_t partCount;
    // SerializeHead adds the head's size to this to get the folder's data offset.
    uint64_t dataStart;  // where its first block lies in the spool
};

struct EntryOut {
    const CabInputFile* input;
    uint32_t size;
    uint32_t offset;
    // The folder's index in this cabinet, or one of the continued markers that Commit sets.
    uint16_t iFolder;
};

struct CabinetOut {
    int index = 0;
    uint64_t size = 0;  // as it will be written, with room kept for next-cabinet names
    std::vector<FolderOut> folders;
    std::vector<EntryOut> entries;
    // Moving a CabinetOut moves its spool along; the spool's file goes when the CabinetOut is
    // destroyed.
    std::unique_ptr<Spool> data;
};

// Appends `size` zero bytes for a record and returns where they begin.
uint8_t* Grow(std::vector<uint8_t>& out, size_t size) {
    // The pointer is valid only until out grows again, so each record is filled before the next
    // Grow.
    const size_t at = out.size();
    out.resize(at + size, 0);
    return out.data() + at;
}
void PutName(std::vector<uint8_t>& out, const std::string& name) {
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
}
// The folder offset that decides how far a file is listed: its last byte, or for an empty
// file the byte where it stands, so that an empty file after a continued one is continued
// too (the walk that crosses into the next cabinet never comes back to this list).
uint64_t ListingByte(uint64_t offset, uint64_t size, uint64_t folderSize) {
    // For example, a file at offset 100 of size 50 is listed by byte 149. An empty file at offset
    // 200 of a 150-byte folder is also listed by byte 149, the folder's last.
    if (size > 0) return offset + size - 1;
    return folderSize == 0 ? 0 : std::min(offset, folderSize - 1);
}
uint32_t EntrySize(const CabInputFile& file) {
    // A file entry's size in the head: the fixed record plus the name and its zero byte.
    return static_cast<uint32_t>(cab::file::SIZE + file.name.size() + 1);
}

class SetWriter {
public:
    // A limit of 0 means the format's maximum, and any limit is capped at that maximum. The
    // reserve part and flag appear only when some reserve is nonzero; folder entries and data
    // headers grow by their reserves.
    SetWriter(const CabWriterOptions& options, CabinetTarget& target) : options_(options), target_(target) {
        limit_ = options.maxCabinetSize == 0 ? cab::MAX_CABINET_SIZE
                                             : std::min<uint64_t>(options.maxCabinetSize, cab::MAX_CABINET_SIZE);
        hasReserve_ = options.headerReserve != 0 || options.folderReserve != 0 || options.dataReserve != 0;
        folderEntry_ = static_cast<uint32_t>(cab::folder::SIZE + options.folderReserve);
        blockHeader_ = static_cast<uint32_t>(cab::data::SIZE + options.dataReserve);
    }

    bool Write(const std::vector<CabInputFile>& files, std::string& error);

private:
    enum class Placement { Placed, Cut, Failed };

    std::string CabinetName(int index) const {
        // Default names are numbered from 1: index 0 is cabinet1.cab on disk1.
        return options_.cabinetName ? options_.cabinetName(index) : "cabinet" + std::to_string(index + 1) + ".cab";
    }
    std::string DiskName(int index) const {
        return options_.diskName ? options_.diskName(index) : "disk" + std::to_string(index + 1);
    }
    // Header, reserve fields and names; room for the next cabinet's names is always kept,
    // since whether one follows is known only when the cabinet is finished.
    uint64_t FixedSize(int index) const {
        // Index 0 counts the header, the optional reserve part and the next names; later cabinets
        // add the previous cabinet's names. Each name includes its zero byte.
        uint64_t size = cab::header::SIZE + (hasReserve_ ? cab::reserve_sizes::SIZE + options_.headerReserve : 0u);
        if (index > 0) size += CabinetName(index - 1).size() + 1 + DiskName(index - 1).size() + 1;
        size += CabinetName(index + 1).size() + 1 + DiskName(index + 1).size() + 1;
        return size;
    }
    // Indices are handed out in order, and the new cabinet becomes open_.back(), the current one,
    // with its size starting at the fixed part.
    bool OpenCabinet(std::string& error) {
        CabinetOut cabinet;
        cabinet.index = nextIndex_++;
        cabinet.size = FixedSize(cabinet.index);
        cabinet.data = std::make_unique<Spool>();
        if (!cabinet.data->Open(target_.SpoolFolder(), error)) return false;
        open_.push_back(std::move(cabinet));
        return true;
    }

    bool LoadFolder(const std::vector<FolderFile>& files, std::vector<uint8_t>& data, std::string& error) const;
    Placement Place(const std::vector<FolderFile>& files, const std::vector<uint32_t>& starts, const Blocks& blocks,
                    bool fresh, std::vector<Part>& parts, size_t& cutAt, std::string& error) const;
    bool Commit(const std::vector<FolderFile>& files, const std::vector<uint32_t>& starts, const Blocks& blocks,
                uint16_t typeCompress, bool fresh, const std::vector<Part>& parts, std::string& error);
    bool WriteBlockPart(Spool& spool, const uint8_t* data, const Part& part, std::string& error) const;
    bool NeedsFreshCabinet(const std::vector<FolderFile>& files, uint64_t minimal) const;
    bool AddFolder(std::vector<FolderFile> files, std::deque<std::vector<FolderFile>>& queue, std::string& error);
    bool Flush(bool all, std::string& error);
    std::vector<uint8_t> SerializeHead(const CabinetOut& cabinet, bool hasNext) const;

    const CabWriterOptions& options_;
    CabinetTarget& target_;
    uint64_t limit_;
    bool hasReserve_;
    uint32_t folderEntry_;
    uint32_t blockHeader_;
    uint16_t setId_ = 0;
    int nextIndex_ = 0;
    std::deque<CabinetOut> open_;  // cabinets not yet handed to the sink; back() is current
    std::unique_ptr<FolderCompressor> compressor_;
    uint64_t inputTotal_ = 0;  // bytes of all input files
    uint64_t inputDone_ = 0;   // bytes of the files in folders placed so far
};

// Concatenates the folder's files in order: in-memory bytes as they are, disk files read to
// exactly the size Write measured. A file that shrank, or grew past that size, fails, because
// every offset was planned from the measured sizes.
bool SetWriter::LoadFolder(const std::vector<FolderFile>& files, std::vector<uint8_t>& data,
                           std::string& error) const {
    data.clear();
    for (const auto& f : files) {
        if (f.input->path.empty()) {
            data.insert(data.end(), f.input->bytes.begin(), f.input->bytes.end());
            continue;
        }
        std::FILE* in = OpenFile(PathOfText(f.input->path), "rb");
        if (!in) {
            error = "can't read '" + f.input->path + "': " + SystemErrorText(errno);
            return false;
        }
        const size_t at = data.size();
        data.resize(at + f.size);
        const size_t got = std::fread(data.data() + at, 1, f.size, in);
        const int readError = std::ferror(in) ? errno : 0;
        // Reading one more byte detects a file that grew since its size was taken.
        const bool more = got == f.size && std::fgetc(in) != EOF;
        std::fclose(in);
        if (got != f.size || more) {
            error = "can't read '" + f.input->path + "': " +
                    (readError ? SystemErrorText(readError) : std::string("its size changed while it was read"));
            return false;
        }
    }
    return true;
}

// A cabinet with no folder yet always takes the folder, so an oversized first folder gets split
// rather than moved. Otherwise a new cabinet opens when the folder's minimum would exceed the
// limit, or the file or folder counts would overflow their 16-bit fields.
bool SetWriter::NeedsFreshCabinet(const std::vector<FolderFile>& files, uint64_t minimal) const {
    const CabinetOut& current = open_.back();
    if (current.folders.empty()) return false;
    return current.size + minimal > limit_ || current.entries.size() + files.size() > MAX_ENTRIES_PER_CABINET ||
           current.folders.size() >= cab::MAX_COUNT;
}

// Plans where the folder's blocks go, starting in the current cabinet (or a fresh one).
// Cut: a file (index cutAt) would begin in a block wholly in the next cabinet, where no walk
// of that cabinet could decode it; the folder must end before it.
SetWriter::Placement SetWriter::Place(const std::vector<FolderFile>& files, const std::vector<uint32_t>& starts,
                                      const Blocks& blocks, bool fresh, std::vector<Part>& parts, size_t& cutAt,
                                      std::string& error) const {
    // All file entries are charged to the first cabinet, since Commit lists every file there. The
    // folder entry and one data record of at least one byte must fit there too.
    parts.clear();
    uint64_t entries = 0;
    for (const auto& f : files) entries += EntrySize(*f.input);
    const int firstIndex = fresh ? nextIndex_ : open_.back().index;
    const uint64_t used = fresh ? FixedSize(firstIndex) : open_.back().size;
    const uint64_t h = blockHeader_;
    if (used + folderEntry_ + entries + (blocks.empty() ? 0 : h + 1) > limit_) {
        error = "the maximum cabinet size is too small for a folder's entries";
        return Placement::Failed;
    }
    // room is what is left for data records in the cabinet being filled; it is signed because the
    // checks below compare against it directly.
    int64_t room = static_cast<int64_t>(limit_ - used - folderEntry_ - entries);
    // The folder's uncompressed size: the last block's start plus its size.
    const uint64_t folderSize = blocks.empty() ? 0 : static_cast<uint64_t>(starts.back()) + blocks.back().uncompressedSize;
    int cabinet = 0;
    bool placedInCabinet = false;
    size_t b = 0;
    while (b < blocks.size()) {
        const uint32_t length = static_cast<uint32_t>(blocks[b].data.size());
        // A whole block that fits becomes one record with its full cbUncomp.
        if (static_cast<int64_t>(h + length) <= room) {
            parts.push_back({b, 0, length, blocks[b].uncompressedSize, cabinet});
            room -= static_cast<int64_t>(h + length);
            placedInCabinet = true;
            ++b;
            continue;
        }
        // Block b doesn't fit: the folder crosses into the next cabinet. The crossing block
        // is split with at least one byte on each side (readers refuse a crossing at a whole
        // block boundary); when there is no room for a part of b, the block before it is
        // split instead, leaving its last byte for the next cabinet.
        size_t crossing = b;
        uint32_t restOffset = 0;
        bool split = true;
        Part* previous = parts.empty() ? nullptr : &parts.back();
        // Split inside b so the first part fills the cabinet exactly: with room 100 and h 8, 92
        // bytes of b go here and the rest opens the next cabinet.
        if (room >= static_cast<int64_t>(h + 1)) {
            restOffset = static_cast<uint32_t>(room - static_cast<int64_t>(h));
            parts.push_back({b, 0, restOffset, 0, cabinet});
        } else if (placedInCabinet && previous && previous->cabinet == cabinet && previous->offset == 0 &&
                   previous->length == blocks[previous->block].data.size() && previous->length >= 2) {
            // Otherwise the previous whole block, if in this cabinet and at least two bytes long,
            // gives its last byte to the next cabinet. Its record shrinks by one and loses its
            // cbUncomp, it becomes the crossing block, and b is retried in the next cabinet.
            crossing = previous->block;
            restOffset = previous->length - 1;
            previous->length = restOffset;
            previous->uncompressed = 0;
        } else if (placedInCabinet) {
            split = false;  // only in tiny cabinets: cross at the block boundary
        } else {
            error = "the maximum cabinet size is too small for a data block";
            return Placement::Failed;
        }
        // The first uncompressed byte of the first block lying wholly in the next cabinet. A split
        // crossing block starting at 32768 with 32768 bytes gives 65536.
        const uint32_t crossStart = starts[crossing];
        const uint64_t firstWholeInNext = split ? static_cast<uint64_t>(crossStart) + blocks[crossing].uncompressedSize
                                                : crossStart;
        // Only the folder's first crossing can cut it. The first file starting at or after that
        // byte, and every file after it, are cut off to form a new folder; if that is the first
        // file, the folder can't be placed.
        if (cabinet == 0) {
            for (size_t i = 0; i < files.size(); ++i) {
                if (files[i].offset >= firstWholeInNext) {
                    if (i == 0) {
                        error = "the maximum cabinet size is too small for a data block";
                        return Placement::Failed;
                    }
                    cutAt = i;
                    return Placement::Cut;
                }
            }
        }
        // The next cabinet lists every file whose last byte lies in the crossing block or later.
        ++cabinet;
        uint64_t continued = 0;
        for (const auto& f : files) {
            // The next cabinet must list each file whose listing byte is at or after the crossing
            // block's start.
            if (!blocks.empty() && ListingByte(f.offset, f.size, folderSize) >= crossStart) continued += EntrySize(*f.input);
        }
        // The next cabinet's fixed part, this folder's entry there and the continued entries must
        // leave at least one byte for data.
        const uint64_t fixedNext = FixedSize(firstIndex + cabinet) + folderEntry_ + continued;
        if (fixedNext >= limit_) {
            error = "the maximum cabinet size is too small for the continued entries";
            return Placement::Failed;
        }
        room = static_cast<int64_t>(limit_ - fixedNext);
        placedInCabinet = false;
        // The split block's remainder opens the next cabinet's data with the full cbUncomp. b
        // advances only when b itself was split; after a borrowed byte, b is tried again in the
        // new room.
        if (split) {
            const uint32_t rest = static_cast<uint32_t>(blocks[crossing].data.size()) - restOffset;
            if (static_cast<int64_t>(h + rest) > room) {
                error = "the maximum cabinet size is too small for a data block";
                return Placement::Failed;
            }
            parts.push_back({crossing, restOffset, rest, blocks[crossing].uncompressedSize, cabinet});
            room -= static_cast<int64_t>(h + rest);
            if (crossing == b) ++b;
        }
    }
    return Placement::Placed;
}

// One CFDATA record (header with its checksum, then the bytes) into a cabinet's spool.
bool SetWriter::WriteBlockPart(Spool& spool, const uint8_t* data, const Part& part, std::string& error) const {
    // The header carries cbData and cbUncomp. With checksums on, cab::BlockChecksum covers the
    // data and the header from cbData to its end, data reserve included; otherwise the checksum
    // field stays 0.
    std::vector<uint8_t> header(blockHeader_, 0);
    format::Store16(header.data() + cab::data::COMPRESSED_SIZE, static_cast<uint16_t>(part.length));
    format::Store16(header.data() + cab::data::UNCOMPRESSED_SIZE, part.uncompressed);
    if (options_.checksums) {
        const uint32_t sum = cab::BlockChecksum(data, part.length, header.data() + cab::data::COMPRESSED_SIZE,
                                                static_cast<uint32_t>(header.size() - cab::data::COMPRESSED_SIZE));
        format::Store32(header.data() + cab::data::CHECKSUM, sum);
    }
    return spool.Append(header.data(), header.size(), error) && spool.Append(data, part.length, error);
}

bool SetWriter::Commit(const std::vector<FolderFile>& files, const std::vector<uint32_t>& starts, const Blocks& blocks,
                       uint16_t typeCompress, bool fresh, const std::vector<Part>& parts, std::string& error) {
    // Opens the fresh cabinet if Place assumed one, then one more for each later cabinet the parts
    // reach; first is the folder's first cabinet in open_.
    if (fresh && !OpenCabinet(error)) return false;
    const size_t first = open_.size() - 1;
    int cabinets = 1;
    for (const auto& p : parts) cabinets = std::max(cabinets, p.cabinet + 1);
    for (int i = 1; i < cabinets; ++i) {
        if (!OpenCabinet(error)) return false;
    }

    // The cabinet that holds the last part of each block.
    std::vector<int> blockEnd(blocks.size(), 0);
    // A block ends in the cabinet of the record that carries its cbUncomp or reaches its last
    // byte.
    for (const auto& p : parts) {
        if (p.uncompressed != 0 || p.offset + p.length == blocks[p.block].data.size()) blockEnd[p.block] = p.cabinet;
    }
    // The folder's index in its first cabinet; later cabinets are new, so there it is always index
    // 0.
    const uint16_t folderIndex = static_cast<uint16_t>(open_[first].folders.size());
    for (int c = 0; c < cabinets; ++c) {
        CabinetOut& cabinet = open_[first + c];
        // dataStart is the spool's size before this folder's records.
        FolderOut folder{typeCompress, 0, cabinet.data->Size()};
        for (const auto& p : parts) {
            if (p.cabinet != c) continue;
            if (!WriteBlockPart(*cabinet.data, blocks[p.block].data.data() + p.offset, p, error)) return false;
            ++folder.partCount;
            cabinet.size += blockHeader_ + p.length;
        }
        // Each cabinet the folder touches gets its own folder entry.
        cabinet.size += folderEntry_;
        cabinet.folders.push_back(folder);
    }
    for (const auto& f : files) {
        int last = 0;
        if (!starts.empty()) {
            const uint64_t folderSize = static_cast<uint64_t>(starts.back()) + blocks.back().uncompressedSize;
            const uint64_t at = ListingByte(f.offset, f.size, folderSize);
            // upper_bound finds the first block starting after the listing byte, and one less is
            // the block holding it. Starts 0, 32768 and 65536 with byte 40000 give block 1.
            const size_t block = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at) -
                                                     starts.begin()) - 1;
            last = blockEnd[std::min(block, blockEnd.size() - 1)];
        }
        // A file is listed in each cabinet from the first to the one where its listing block ends.
        // Listed once, it keeps the folder index. Otherwise the first listing is
        // continued-to-next, the last continued-from-previous, and any between are continued both
        // ways.
        for (int c = 0; c <= last; ++c) {
            uint16_t iFolder = c == 0 ? folderIndex : 0;
            if (last > 0) iFolder = c == 0 ? cab::FOLDER_CONTINUED_TO_NEXT : (c == last ? cab::FOLDER_CONTINUED_FROM_PREV : cab::FOLDER_CONTINUED_BOTH);
            CabinetOut& cabinet = open_[first + c];
            cabinet.entries.push_back({f.input, f.size, f.offset, iFolder});
            cabinet.size += EntrySize(*f.input);
        }
    }
    return true;
}

// Loops because a cut shrinks the folder, which must then be loaded and compressed again; the
// cut-off files go to the queue's front as the next folder.
bool SetWriter::AddFolder(std::vector<FolderFile> files, std::deque<std::vector<FolderFile>>& queue,
                          std::string& error) {
    for (;;) {
        std::vector<uint8_t> data;
        if (!LoadFolder(files, data, error)) return false;
        const uint64_t folderBytes = data.size();
        auto blocks = std::make_unique<Blocks>();
        if (!compressor_->CompressFolder(data, *blocks, error)) return false;
        // The uncompressed bytes are released before placement, so only compressed blocks are
        // held.
        data = std::vector<uint8_t>();  // only the compressed blocks are kept from here on
        std::vector<uint32_t> starts;
        uint64_t at = 0;
        for (const auto& block : *blocks) {
            // Each block's compressed size must fit 16 bits and its uncompressed size be 1 to
            // BLOCK_SIZE; starts records each block's first uncompressed byte.
            if (block.data.size() > cab::MAX_COUNT || block.uncompressedSize == 0 ||
                block.uncompressedSize > cab::BLOCK_SIZE) {
                error = "the compressor made a data block the cabinet format can't hold";
                return false;
            }
            starts.push_back(static_cast<uint32_t>(at));
            at += block.uncompressedSize;
        }
        if (at != folderBytes) {
            error = "the compressor's blocks don't add up to the folder's size";
            return false;
        }
        uint64_t entries = 0;
        for (const auto& f : files) entries += EntrySize(*f.input);
        // This is the same minimum that Place requires of a folder's first cabinet.
        const bool fresh = NeedsFreshCabinet(files, folderEntry_ + entries + (blocks->empty() ? 0 : blockHeader_ + 1));
        std::vector<Part> parts;
        size_t cutAt = 0;
        switch (Place(files, starts, *blocks, fresh, parts, cutAt, error)) {
        case Placement::Failed: return false;
        case Placement::Cut:
            // Files from cutAt on become the next folder; Write renumbers their offsets from 0
            // before adding it.
            queue.emplace_front(files.begin() + static_cast<std::ptrdiff_t>(cutAt), files.end());
            files.resize(cutAt);
            continue;
        case Placement::Placed:
            if (!Commit(files, starts, *blocks, compressor_->TypeCompress(), fresh, parts, error)) return false;
            inputDone_ += folderBytes;
            if (options_.progress) options_.progress(inputDone_, inputTotal_);
            // Hands over every cabinet but the current one, which may still take folders.
            return Flush(false, error);
        }
    }
}

// Builds the head in file order: header, reserve sizes and bytes, previous then next names, folder
// entries, file entries. The spooled data follows, so coffFiles and the data offsets are computed
// first. Next names appear only with hasNext, so the last cabinet comes out smaller than the size
// tracked for it.
std::vector<uint8_t> SetWriter::SerializeHead(const CabinetOut& cabinet, bool hasNext) const {
    const bool hasPrevious = cabinet.index > 0;
    uint32_t namesSize = 0;
    if (hasPrevious) {
        namesSize += static_cast<uint32_t>(CabinetName(cabinet.index - 1).size() + DiskName(cabinet.index - 1).size() + 2);
    }
    if (hasNext) {
        namesSize += static_cast<uint32_t>(CabinetName(cabinet.index + 1).size() + DiskName(cabinet.index + 1).size() + 2);
    }
    const uint32_t reserveFields = hasReserve_ ? static_cast<uint32_t>(cab::reserve_sizes::SIZE + options_.headerReserve) : 0u;
    // File entries start right after the folder entries.
    const uint32_t coffFiles = static_cast<uint32_t>(cab::header::SIZE) + reserveFields + namesSize +
                               static_cast<uint32_t>(cabinet.folders.size()) * folderEntry_;
    uint32_t entriesSize = 0;
    for (const auto& e : cabinet.entries) entriesSize += EntrySize(*e.input);
    const uint32_t dataAt = coffFiles + entriesSize;
    // cbCabinet covers the head plus all spooled data.
    const uint32_t total = dataAt + static_cast<uint32_t>(cabinet.data->Size());

    std::vector<uint8_t> out;
    out.reserve(dataAt);
    uint8_t* header = Grow(out, cab::header::SIZE);
    std::copy(std::begin(cab::SIGNATURE), std::end(cab::SIGNATURE), header + cab::header::SIGNATURE);
    format::Store32(header + cab::header::CABINET_SIZE, total);
    format::Store32(header + cab::header::FILES_OFFSET, coffFiles);
    format::Store16(header + cab::header::VERSION, cab::VERSION);
    format::Store16(header + cab::header::FOLDER_COUNT, static_cast<uint16_t>(cabinet.folders.size()));
    format::Store16(header + cab::header::FILE_COUNT, static_cast<uint16_t>(cabinet.entries.size()));
    format::Store16(header + cab::header::FLAGS,
                    static_cast<uint16_t>((hasPrevious ? cab::FLAG_PREVIOUS : 0) | (hasNext ? cab::FLAG_NEXT : 0) |
                                          (hasReserve_ ? cab::FLAG_RESERVE : 0)));
    format::Store16(header + cab::header::SET_ID, setId_);
    format::Store16(header + cab::header::CABINET_INDEX, static_cast<uint16_t>(cabinet.index));
    if (hasReserve_) {
        uint8_t* sizes = Grow(out, cab::reserve_sizes::SIZE);
        format::Store16(sizes + cab::reserve_sizes::HEADER, options_.headerReserve);
        sizes[cab::reserve_sizes::FOLDER] = options_.folderReserve;
        sizes[cab::reserve_sizes::DATA] = options_.dataReserve;
        // headerReserve zero bytes follow the reserve sizes.
        Grow(out, options_.headerReserve);
    }
    if (hasPrevious) {
        PutName(out, CabinetName(cabinet.index - 1));
        PutName(out, DiskName(cabinet.index - 1));
    }
    if (hasNext) {
        PutName(out, CabinetName(cabinet.index + 1));
        PutName(out, DiskName(cabinet.index + 1));
    }
    for (const auto& folder : cabinet.folders) {
        uint8_t* entry = Grow(out, folderEntry_);
        format::Store32(entry + cab::folder::DATA_OFFSET, dataAt + static_cast<uint32_t>(folder.dataStart));
        format::Store16(entry + cab::folder::BLOCK_COUNT, folder.partCount);
        format::Store16(entry + cab::folder::TYPE_COMPRESS, folder.typeCompress);
    }
    for (const auto& e : cabinet.entries) {
        uint8_t* entry = Grow(out, cab::file::SIZE);
        format::Store32(entry + cab::file::SIZE_OF_FILE, e.size);
        format::Store32(entry + cab::file::FOLDER_OFFSET, e.offset);
        format::Store16(entry + cab::file::FOLDER_INDEX, e.iFolder);
        format::Store16(entry + cab::file::DATE, e.input->date);
        format::Store16(entry + cab::file::TIME, e.input->time);
        format::Store16(entry + cab::file::ATTRIBUTES, e.input->attributes);
        PutName(out, e.input->name);
    }
    return out;
}

// Hands every finished cabinet to the target: all but the current one, or all at the end.
bool SetWriter::Flush(bool all, std::string& error) {
    // Cabinets leave from the front in index order. One has a next only while another is open
    // behind it, so with all set the last one gets no next flag.
    while (open_.size() > (all ? 0u : 1u)) {
        const bool hasNext = open_.size() > 1;
        // Moved out first, so its spool, and with it the spool file, goes when this iteration
        // ends.
        CabinetOut cabinet = std::move(open_.front());
        open_.pop_front();
        if (!target_.Add(CabinetName(cabinet.index), SerializeHead(cabinet, hasNext), *cabinet.data, error)) return false;
    }
    return true;
}

bool SetWriter::Write(const std::vector<CabInputFile>& files, std::string& error) {
    // Checks each name, measures each file (on disk when path is set), and starts a new folder
    // when the size limit or the per-folder file count would be exceeded. The folders are then
    // placed in queue order and everything is flushed at the end.
    compressor_ = MakeCompressor(options_.compression, error);
    if (!compressor_ || !OpenCabinet(error)) return false;
    const uint64_t folderLimit = options_.maxFolderSize == 0 ? FORMAT_MAX_FOLDER
                                                             : std::min<uint64_t>(options_.maxFolderSize, FORMAT_MAX_FOLDER);
    // The set's ID: given, or a hash of the names and sizes, the same for the same input.
    uint32_t hash = 2166136261u;
    std::deque<std::vector<FolderFile>> queue;
    std::vector<FolderFile> folder;
    uint64_t folderSize = 0;
    for (const auto& file : files) {
        if (file.name.empty() || file.name.size() > cab::MAX_NAME_LENGTH || file.name.find('\0') != std::string::npos) {
            error = "file name '" + file.name + "' is empty, longer than 255 characters or holds a NUL";
            return false;
        }
        uint64_t size = file.bytes.size();
        if (!file.path.empty()) {
            std::error_code ec;
            size = std::filesystem::file_size(PathOfText(file.path), ec);
            if (ec) {
                error = "can't read '" + file.path + "': " + ec.message();
                return false;
            }
        }
        // A file can't span folders, so one larger than a folder can hold is refused.
        if (size > FORMAT_MAX_FOLDER) {
            error = "file '" + file.name + "' is larger than a cabinet folder can hold";
            return false;
        }
        for (char c : file.name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
        // Only the low 32 bits of the size enter the hash.
        hash = (hash ^ static_cast<uint32_t>(size)) * 16777619u;
        // A new folder starts only when the current one isn't empty, so each file lands in some
        // folder.
        if (!folder.empty() && (folderSize + size > folderLimit || folder.size() >= MAX_FILES_PER_FOLDER)) {
            queue.push_back(std::move(folder));
            folder.clear();
            folderSize = 0;
        }
        // Offsets and sizes are narrowed to 32 bits after the size check above.
        folder.push_back({&file, static_cast<uint32_t>(size), static_cast<uint32_t>(folderSize)});
        folderSize += size;
        inputTotal_ += size;
    }
    if (!folder.empty()) queue.push_back(std::move(folder));
    // A negative setId means none was given, and the 32-bit hash is folded to 16 bits by xoring
    // its halves.
    setId_ = options_.setId >= 0 ? static_cast<uint16_t>(options_.setId) : static_cast<uint16_t>(hash ^ (hash >> 16));
    while (!queue.empty()) {
        std::vector<FolderFile> next = std::move(queue.front());
        queue.pop_front();
        // Offsets count from the start of the folder, which may have lost files to a cut.
        uint32_t offset = 0;
        for (auto& f : next) {
            f.offset = offset;
            offset += f.size;
        }
        if (!AddFolder(std::move(next), queue, error)) return false;
    }
    return Flush(true, error);
}

}  // namespace

namespace {

// Cabinets assembled in memory and handed to a sink.
class SinkTarget : public CabinetTarget {
public:
    explicit SinkTarget(const CabinetSink& sink) : sink_(sink) {}
    // Spools go into the system's temporary folder.
    std::filesystem::path SpoolFolder() const override { return std::filesystem::temp_directory_path(); }
    bool Add(const std::string& name, const std::vector<uint8_t>& head, Spool& data, std::string& error) override {
        // The cabinet's bytes start as the head, and the spooled data is appended after it.
        WrittenCabinet cabinet{name, head};
        cabinet.bytes.reserve(head.size() + data.Size());
        if (!data.ReadBack(
                [&cabinet](const uint8_t* bytes, size_t size, std::string&) {
                    cabinet.bytes.insert(cabinet.bytes.end(), bytes, bytes + size);
                    return true;
                },
                error)) {
            return false;
        }
        return sink_(std::move(cabinet), error);
    }

private:
    const CabinetSink& sink_;
};

// Cabinets written into a folder: each through a temporary file beside it, all renamed into
// place when the whole set is written, all removed when anything fails.
class FolderTarget : public CabinetTarget {
public:
    explicit FolderTarget(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // Removes each temporary still recorded; Finish clears the name of each one it renames.
    ~FolderTarget() override {
        for (const auto& written : written_) std::remove(written.temporary.c_str());
    }
    std::filesystem::path SpoolFolder() const override { return folder_; }
    bool Add(const std::string& name, const std::vector<uint8_t>& head, Spool& data, std::string& error) override {
        const std::filesystem::path path = folder_ / name;
        // The destination is checked before anything is written for this cabinet.
        if (!CheckReplaceable(path, error)) return false;
        std::string temporary;
        std::FILE* file = CreateUniqueFile(folder_, name, temporary, error);
        if (!file) return false;
        // Recorded before any write, so the destructor removes the temporary even when a write
        // below fails.
        written_.push_back({temporary, path.string(), name});
        // Each step runs only while ok holds, and Failed sets error from errno. The file is closed
        // on every path, and a close error counts only when nothing failed before it.
        bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size() ||
                  Failed("can't write '" + temporary + "'", error);
        ok = ok && data.ReadBack(
                       [&](const uint8_t* bytes, size_t size, std::string& pieceError) {
                           return std::fwrite(bytes, 1, size, file) == size ||
                                  Failed("can't write '" + temporary + "'", pieceError);
                       },
                       error);
        ok = ok && (std::fflush(file) == 0 || Failed("can't write '" + temporary + "'", error));
        if (std::fclose(file) != 0 && ok) ok = Failed("can't write '" + temporary + "'", error);
        return ok;
    }
    // Renames every cabinet into place; names receives their names.
    bool Finish(std::vector<std::string>* names, std::string& error) {
        // Renames in the order the cabinets were added. If a rename fails, the ones already
        // renamed stay in place and the rest are removed by the destructor.
        for (auto& written : written_) {
            std::error_code ec;
            std::filesystem::rename(written.temporary, written.path, ec);
            if (ec) {
                error = "can't rename '" + written.temporary + "' to '" + written.path + "': " + ec.message();
                return false;
            }
            written.temporary.clear();
            if (names) names->push_back(written.name);
        }
        return true;
    }

private:
    static bool Failed(const std::string& what, std::string& error) {
        error = what + ": " + SystemErrorText(errno);
        return false;
    }
    struct Written {
        std::string temporary, path, name;
    };
    std::filesystem::path folder_;
    std::vector<Written> written_;
};

}  // namespace

// Sorts files so similar ones sit together: by lower-cased extension, then by lower-cased name
// after the last backslash, then by the full name as given. The sort is stable, so equal names
// keep their order. A name with a leading dot, such as ".profile", counts as having no extension.
void OrderForCompression(std::vector<CabInputFile>& files) {
    struct Key {
        std::string extension, fileName;
    };
    auto folded = [](std::string_view text) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    std::vector<Key> keys;
    keys.reserve(files.size());
    for (const CabInputFile& file : files) {
        const std::string_view name = file.name;
        const size_t slash = name.find_last_of('\\');
        const std::string_view fileName = slash == std::string_view::npos ? name : name.substr(slash + 1);
        const size_t dot = fileName.find_last_of('.');
        const std::string_view extension =
            dot == std::string_view::npos || dot == 0 ? std::string_view() : fileName.substr(dot + 1);
        keys.push_back({folded(extension), folded(fileName)});
    }
    std::vector<size_t> order(files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (keys[a].extension != keys[b].extension) return keys[a].extension < keys[b].extension;
        if (keys[a].fileName != keys[b].fileName) return keys[a].fileName < keys[b].fileName;
        return files[a].name < files[b].name;
    });
    std::vector<CabInputFile> sorted;
    sorted.reserve(files.size());
    // Each file is moved out in the new order, then the vector is replaced.
    for (size_t i : order) sorted.push_back(std::move(files[i]));
    files = std::move(sorted);
}

// Each finished cabinet goes to sink in index order as soon as it is done; a false from the sink
// stops the writing.
bool WriteCabinets(const std::vector<CabInputFile>& files, const CabWriterOptions& options,
                   const CabinetSink& sink, std::string& error) {
    SinkTarget target(sink);
    SetWriter writer(options, target);
    return writer.Write(files, error);
}

// cabinets is cleared first and receives the cabinets in index order.
bool WriteCabinetsToMemory(const std::vector<CabInputFile>& files, const CabWriterOptions& options,
                           std::vector<WrittenCabinet>& cabinets, std::string& error) {
    cabinets.clear();
    return WriteCabinets(
        files, options,
        [&cabinets](WrittenCabinet&& cabinet, std::string&) {
            cabinets.push_back(std::move(cabinet));
            return true;
        },
        error);
}

bool WriteCabinetsToFolder(const std::vector<CabInputFile>& files, const CabWriterOptions& options,
                           const std::string& folder, std::vector<std::string>* names, std::string& error) {
    if (names) names->clear();
    // An empty folder means the current directory. Cabinets are renamed into place only after
    // Write has succeeded for the whole set.
    FolderTarget target(folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder));
    SetWriter writer(options, target);
    return writer.Write(files, error) && target.Finish(names, error);
}

}  // namespace builder
