#pragma once
// Searching 8-bit ANSI text of the system code page, which may hold double-byte characters:
// a byte that the code page marks as a lead byte takes the next byte with it, so a trail byte
// is never taken for a separator, a backslash or a "<". (Under UTF-8 no byte is a lead byte
// here: a byte of a multi-byte character is never below 0x80, so the plain search is right.)
#include <array>
#include <cstddef>
#include <string_view>

namespace common {

class AnsiCodePage {
public:
    // A code page without double-byte characters.
    AnsiCodePage() = default;

    void SetLeadByte(unsigned char byte, bool lead = true) { lead_[byte] = lead; }
    bool IsLeadByte(unsigned char byte) const { return lead_[byte]; }

    // Bytes taken by the character at position (1 or 2; 1 for a lead byte at the very end).
    std::size_t CharSize(std::string_view text, std::size_t position) const {
        return IsLeadByte(static_cast<unsigned char>(text[position])) && position + 1 < text.size() ? 2 : 1;
    }

    // Position of the first character ch at or after from, or npos.
    std::size_t Find(std::string_view text, char ch, std::size_t from = 0) const {
        for (std::size_t i = from; i < text.size(); i += CharSize(text, i))
            if (text[i] == ch) return i;
        return std::string_view::npos;
    }

    // Position of the last character ch, or npos.
    std::size_t FindLast(std::string_view text, char ch) const {
        std::size_t found = std::string_view::npos;
        for (std::size_t i = 0; i < text.size(); i += CharSize(text, i))
            if (text[i] == ch) found = i;
        return found;
    }

private:
    std::array<bool, 256> lead_{};
};

// The folder part of a path: the text before its last backslash (without it), or empty when
// the path has none.
inline std::string_view FolderOfPath(std::string_view path, const AnsiCodePage& codePage) {
    const std::size_t backslash = codePage.FindLast(path, '\\');
    return backslash == std::string_view::npos ? std::string_view() : path.substr(0, backslash);
}

}  // namespace common
