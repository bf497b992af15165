/*
 * Writes the uninstaller's strings, and any record bytes, into the one reserved data block of an
 * uninstaller executable's image. The block is found by its marker, a run of marker bytes that
 * must occur exactly once and be followed by zeros up to BLOCK_SIZE. Every check runs before any
 * byte is written, so a failure leaves the image as it was. The data goes in at
 * STRING_AREA_OFFSET, and then the marker is zeroed.
 */
#include "builder/uninstaller_filler.h"

#include <algorithm>
#include <cstring>

namespace builder {

namespace {

using format::uninstaller_block::BLOCK_SIZE;
using format::uninstaller_block::MARKER_BYTE;
using format::uninstaller_block::MARKER_SIZE;
using format::uninstaller_block::STRING_AREA_OFFSET;
using format::uninstaller_block::STRING_AREA_SIZE;

// Every place where the marker begins (overlapping places count).
std::vector<std::size_t> FindMarkers(const std::vector<uint8_t>& image) {
    std::array<uint8_t, MARKER_SIZE> marker;
    marker.fill(static_cast<uint8_t>(MARKER_BYTE));
    std::vector<std::size_t> places;
    auto from = image.begin();
    for (;;) {
        from = std::search(from, image.end(), marker.begin(), marker.end());
        if (from == image.end()) break;
        places.push_back(static_cast<std::size_t>(from - image.begin()));
        // The search moves on by one byte, not by the marker's length, so overlapping places
        // count. A run of marker bytes longer than the marker gives several places and is refused
        // as more than one marker.
        ++from;
    }
    return places;
}

}  // namespace

std::size_t UninstallStringsSize(const UninstallStrings& strings) {
    std::size_t size = 0;
    // Each string takes its length plus its terminating zero: "ab" and "" together take 4 bytes.
    for (const auto& s : strings) size += s.size() + 1;
    return size;
}

std::size_t UninstallDataSize(const UninstallStrings& strings, const std::vector<uint8_t>& records) {
    // Records add one separating zero plus their own bytes; with no records, nothing is added.
    return UninstallStringsSize(strings) + (records.empty() ? 0 : 1 + records.size());
}

bool FillUninstaller(std::vector<uint8_t>& image, const UninstallStrings& strings, std::string& error,
                     const std::vector<uint8_t>& records) {
    // Each string is stored followed by a zero, so a string that holds a zero is refused, named by
    // its one-based number.
    for (std::size_t i = 0; i < strings.size(); ++i) {
        if (strings[i].find('\0') != std::string::npos) {
            error = "string " + std::to_string(i + 1) + " of the uninstaller data holds a zero byte";
            return false;
        }
    }
    const std::size_t size = UninstallDataSize(strings, records);
    if (size > STRING_AREA_SIZE) {
        error = "the uninstaller data takes " + std::to_string(size) + " bytes; the block holds " +
                std::to_string(STRING_AREA_SIZE);
        return false;
    }
    const auto places = FindMarkers(image);
    if (places.empty()) {
        error = "the executable holds no empty uninstaller data block (no marker; already filled?)";
        return false;
    }
    if (places.size() > 1) {
        error = "the executable holds the uninstaller data marker " + std::to_string(places.size()) +
                " times; it must occur once";
        return false;
    }
    const std::size_t block = places.front();
    // The size test comes first, so the zero check never reads past the image's end.
    if (image.size() - block < BLOCK_SIZE ||
        std::any_of(image.begin() + static_cast<std::ptrdiff_t>(block + MARKER_SIZE),
                    image.begin() + static_cast<std::ptrdiff_t>(block + BLOCK_SIZE), [](uint8_t b) { return b != 0; })) {
        error = "the uninstaller data block at offset " + std::to_string(block) + " is not an empty block";
        return false;
    }

    uint8_t* out = image.data() + block + STRING_AREA_OFFSET;
    for (const auto& s : strings) {
        std::memcpy(out, s.data(), s.size());
        out += s.size();
        *out++ = 0;
    }
    if (!records.empty()) {
        *out++ = 0;  // the zero after the twelve strings; the records follow it
        std::memcpy(out, records.data(), records.size());
    }
    // The marker is cleared last, so a filled image no longer shows an empty block, and filling it
    // again fails for want of a marker.
    std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(block), MARKER_SIZE, uint8_t{0});
    return true;
}

}  // namespace builder
