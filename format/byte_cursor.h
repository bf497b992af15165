#pragma once
// Writing and reading the little-endian records that the system's own files are made of: a
// byte, a 32-bit number, and bytes or a text preceded by their 32-bit length. The reader never
// reads past its bytes: every call says whether it had enough.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/little_endian.h"

namespace format {

inline constexpr size_t BYTE_COUNT_SIZE = 4;

class ByteWriter {
public:
    void Byte(uint8_t value) { bytes_.push_back(value); }
    void Number(uint32_t value) {
        const size_t at = bytes_.size();
        bytes_.resize(at + BYTE_COUNT_SIZE);
        Store32(bytes_.data() + at, value);
    }
    void Raw(const void* data, size_t size) {
        const auto* begin = static_cast<const uint8_t*>(data);
        bytes_.insert(bytes_.end(), begin, begin + size);
    }
    void Bytes(const void* data, size_t size) {
        Number(static_cast<uint32_t>(size));
        Raw(data, size);
    }
    void Text(std::string_view text) { Bytes(text.data(), text.size()); }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool Byte(uint8_t& value) {
        if (at_ == bytes_.size()) return false;
        value = bytes_[at_++];
        return true;
    }
    bool Number(uint32_t& value) {
        if (bytes_.size() - at_ < BYTE_COUNT_SIZE) return false;
        value = Load32(bytes_.data() + at_);
        at_ += BYTE_COUNT_SIZE;
        return true;
    }
    bool Bytes(std::span<const uint8_t>& out) {
        uint32_t size = 0;
        if (!Number(size) || bytes_.size() - at_ < size) return false;
        out = bytes_.subspan(at_, size);
        at_ += size;
        return true;
    }
    // A text holds no NUL.
    bool Text(std::string& text) {
        std::span<const uint8_t> bytes;
        if (!Bytes(bytes) || std::memchr(bytes.data(), 0, bytes.size()) != nullptr) return false;
        text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }
    size_t Left() const { return bytes_.size() - at_; }

private:
    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

// One part of a path: not empty, not "." or "..", no separator and no ':'.
inline bool IsPlainPathPart(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/:") == std::string_view::npos;
}

}  // namespace format
