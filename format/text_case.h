#pragma once
// Comparing names the way Windows compares file names and switches written in ASCII: letters
// without regard to case, every other byte as it is.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace format {

constexpr char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

constexpr bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// A table of names for values, looked up either way; names compare without regard to case.
template <typename Value>
struct NamedValue {
    std::string_view name;
    Value value;
};

template <typename Value, std::size_t N>
constexpr std::optional<Value> ValueOfName(const NamedValue<Value> (&table)[N], std::string_view name) {
    for (const auto& entry : table)
        if (EqualsIgnoringCase(name, entry.name)) return entry.value;
    return std::nullopt;
}

// The first name of a value; empty when the table has none.
template <typename Value, std::size_t N>
constexpr std::string_view NameOfValue(const NamedValue<Value> (&table)[N], Value value) {
    for (const auto& entry : table)
        if (entry.value == value) return entry.name;
    return {};
}

// The text with its letters folded, as a key under which names that differ only in case meet.
inline std::string FoldedCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = FoldCase(c);
    return folded;
}

}  // namespace format
