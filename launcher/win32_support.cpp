/*
 * Turns two Win32 calls into plain strings: FormatMessageA for an error code's text and
 * GetShortPathNameA for a path's short form, each with a usable fallback on failure.
 */
#include "launcher/win32_support.h"

namespace launcher {

std::string SystemReason(DWORD code) {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length && text ? std::string(text, length) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    // Without system text the reason is "error N"; trailing CR, LF and full stops are stripped, so
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

std::string ShortPath(const std::string& path) {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = GetShortPathNameA(path.c_str(), buffer, sizeof buffer);
    // A zero length means failure and a length at or above the buffer size means it was too small;
    // both return the path unchanged.
    return length && length < sizeof buffer ? std::string(buffer, length) : path;
}

}  // namespace launcher
