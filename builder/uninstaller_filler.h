#pragma once
// Fills the data block of a built, empty uninstall.exe with one application's lists and texts.
// The block's layout comes from format/uninstaller_block.h.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "format/uninstaller_block.h"

namespace builder {

// The twelve strings, in block order (format::uninstaller_block::Field).
using UninstallStrings = std::array<std::string, format::uninstaller_block::FIELD_COUNT>;

// Bytes the strings take in the block with their terminating zeros.
std::size_t UninstallStringsSize(const UninstallStrings& strings);

// Bytes the strings and the records (an area from format::ExtensionWriter, or empty) take in
// the block: with records, the strings' zeros, one more zero and the records.
std::size_t UninstallDataSize(const UninstallStrings& strings, const std::vector<uint8_t>& records);

// Finds the one marker in image, writes the strings (and the records, when given) after the
// block's eight-byte head and zeroes the marker. False, with a reason in error and image
// unchanged, when the marker is missing or not unique, the block after it is not empty, a
// string holds a zero byte, or the strings and records don't fit the block's string area.
bool FillUninstaller(std::vector<uint8_t>& image, const UninstallStrings& strings, std::string& error,
                     const std::vector<uint8_t>& records = {});

}  // namespace builder
