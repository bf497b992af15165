#pragma once
// Read-ahead for the read and seek callbacks that an extraction driver lends the reader. The
// reader takes a cabinet's entries and block headers a few bytes at a time and seeks between
// them; through this buffer those small reads and every seek stay in memory, and the system
// sees one read per 64 KB. Large reads (a data block) go straight into the caller's buffer.
// The driver passes its own functions for the file; nothing here touches a file by itself.
#include <cstdint>
#include <cstring>

class ReadAhead {
public:
    // Reads up to count bytes at the file's current position: the count read, 0 at the end,
    // -1 on an error.
    using RawRead = int (*)(int file, void* buffer, uint32_t count);
    // Moves the file's position to `offset` from its start: the new position, or -1.
    using RawSeek = int64_t (*)(int file, int64_t offset);

    static constexpr uint32_t SIZE = 64 * 1024;

    // Starts over for a file just opened (at position 0).
    void Attach(int file, RawRead read, RawSeek seek) {
        file_ = file;
        read_ = read;
        seek_ = seek;
        position_ = 0;
        filePosition_ = 0;
        start_ = 0;
        length_ = 0;
    }

    // Like the read callback: the count read (short at the end of the file), or -1 when an
    // error comes before any byte.
    int Read(void* buffer, uint32_t count) {
        auto* out = static_cast<uint8_t*>(buffer);
        if (count > 0x7FFFFFFF) count = 0x7FFFFFFF;
        uint32_t done = 0;
        while (done < count) {
            if (position_ >= start_ && position_ < start_ + length_) {
                const uint32_t offset = static_cast<uint32_t>(position_ - start_);
                const uint32_t n = length_ - offset < count - done ? length_ - offset : count - done;
                std::memcpy(out + done, bytes_ + offset, n);
                done += n;
                position_ += n;
                continue;
            }
            if (!MoveFileTo(position_)) return done != 0 ? static_cast<int>(done) : -1;
            if (count - done >= SIZE) {
                const int64_t got = ReadFile(out + done, count - done);
                if (got < 0) return done != 0 ? static_cast<int>(done) : -1;
                done += static_cast<uint32_t>(got);
                position_ += static_cast<uint64_t>(got);
                break;
            }
            const int64_t got = ReadFile(bytes_, SIZE);
            start_ = position_;
            length_ = got > 0 ? static_cast<uint32_t>(got) : 0;
            if (got < 0) return done != 0 ? static_cast<int>(done) : -1;
            if (got == 0) break;
        }
        return static_cast<int>(done);
    }

    // Like the seek callback (origin 0 from the start, 1 from the current position): the new
    // position, or -1 for a position before the start or beyond 2 GiB.
    int32_t Seek(int32_t offset, int origin) {
        if (origin != 0 && origin != 1) return -1;
        const int64_t at = (origin == 0 ? 0 : static_cast<int64_t>(position_)) + offset;
        if (at < 0 || at > 0x7FFFFFFF) return -1;
        position_ = static_cast<uint64_t>(at);
        return static_cast<int32_t>(at);
    }

private:
    bool MoveFileTo(uint64_t at) {
        if (filePosition_ == at) return true;
        if (seek_(file_, static_cast<int64_t>(at)) != static_cast<int64_t>(at)) return false;
        filePosition_ = at;
        return true;
    }

    // Reads until count bytes or the end of the file.
    int64_t ReadFile(uint8_t* out, uint32_t count) {
        uint32_t done = 0;
        while (done < count) {
            const int got = read_(file_, out + done, count - done);
            if (got < 0) {
                if (done == 0) return -1;
                break;
            }
            if (got == 0) break;
            done += static_cast<uint32_t>(got);
        }
        filePosition_ += done;
        return done;
    }

    int file_ = -1;
    RawRead read_ = nullptr;
    RawSeek seek_ = nullptr;
    uint64_t position_ = 0;      // where the reader stands
    uint64_t filePosition_ = 0;  // where the file stands
    uint64_t start_ = 0;         // the file offset of bytes_[0]
    uint32_t length_ = 0;        // bytes held
    uint8_t bytes_[SIZE];
};
