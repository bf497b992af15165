#pragma once
// File names as the build tool's texts hold them (UTF-8, as a project is read) and as the file
// system takes them. On Windows the standard library reads a narrow path in the C runtime's
// code page, never as UTF-8, and gives a name back the same way: every path made from a text,
// and every text made from a path, goes through these (elsewhere they change nothing).
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace builder {

inline std::filesystem::path PathOfText(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string TextOfPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// std::fopen for a path of any name.
inline std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(path.c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace builder
