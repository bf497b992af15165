#pragma once
// The registry text of a setup package: entries separated by "|" (empty entries skipped),
// each "key path;value name;data;type". The text ends at its first NUL byte or at the end of
// the block.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/registry_names.h"

struct RegistryEntry {
    std::string_view keyPath;
    std::string_view valueName;
    std::string_view data;
    std::string_view typeName;  // runs to the end of the entry
};

// Entries with fewer than three ";" are left out.
std::vector<RegistryEntry> ParseRegistryText(std::span<const uint8_t> block);

// The registry's own type numbers.
inline constexpr uint32_t VALUE_SZ = 1;
inline constexpr uint32_t VALUE_EXPAND_SZ = 2;
inline constexpr uint32_t VALUE_BINARY = 3;
inline constexpr uint32_t VALUE_DWORD = 4;
inline constexpr uint32_t VALUE_MULTI_SZ = 7;

// The registry's type number for a type name of format/registry_names.h (ignoring case); any
// other name is a string.
uint32_t ValueTypeOfName(std::string_view typeName);

using format::RegistryRoot;

// A key path split at its first "\". A path without "\" names a root key alone, which an
// entry may not write to: root is None then.
struct KeyPathParts {
    std::optional<RegistryRoot> root;
    std::string_view subKey;
};
KeyPathParts SplitKeyPath(std::string_view keyPath);

// "(Default)" (ignoring case) names the key's unnamed value.
std::string_view EffectiveValueName(std::string_view valueName);

// Expands a path macro at the head of a text; returns false to keep the text as written.
using MacroExpander = std::function<bool(std::string_view text, std::string& expanded)>;

// The bytes of a value of the given type made from the data text. False when nothing is to
// be written (an empty binary value).
bool BuildValueBytes(uint32_t type, std::string_view data, const MacroExpander& expand, std::vector<uint8_t>& bytes);

// Pieces of BuildValueBytes, for tests.
int32_t ParseDecimal(std::string_view text);
std::vector<uint8_t> ParseBinaryTokens(std::string_view text);
