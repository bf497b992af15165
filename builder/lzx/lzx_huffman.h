#pragma once
// Code lengths and canonical codes for the LZX trees.
#include <cstdint>
#include <span>

namespace builder::lzx {

// Length-limited Huffman code lengths for the given symbol counts. The result is a complete
// code whenever two or more symbols are used; a single used symbol gets a partner so that
// the code is still complete; no used symbol at all gives all lengths 0.
void BuildCodeLengths(std::span<const uint32_t> counts, int maxLength, std::span<uint8_t> lengths);

// Canonical codes (shorter first, within a length by increasing symbol).
void BuildCodes(std::span<const uint8_t> lengths, std::span<uint16_t> codes);

}  // namespace builder::lzx
