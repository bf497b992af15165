#include "common/run_log.h"

#include <cstdio>

namespace common {

bool RunLog::Open(const char* path) {
    Close();
    if (path == nullptr || path[0] == '\0') return false;
    file_ = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return IsOpen();
}

void RunLog::Line(std::string_view text) {
    if (!IsOpen()) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    buffer_ += stamp;
    for (char c : text) buffer_ += (c == '\r' || c == '\n') ? ' ' : c;
    buffer_ += "\r\n";
    if (buffer_.size() >= FLUSH_SIZE) Flush();
}

void RunLog::Flush() {
    if (!IsOpen() || buffer_.empty()) return;
    size_t at = 0;
    while (at < buffer_.size()) {
        DWORD written = 0;
        if (!WriteFile(file_, buffer_.data() + at, static_cast<DWORD>(buffer_.size() - at), &written, nullptr) ||
            written == 0)
            break;
        at += written;
    }
    buffer_.clear();
}

void RunLog::Close() {
    if (!IsOpen()) return;
    Flush();
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
}

std::string WindowsErrorText(DWORD code) {
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, sizeof text, nullptr);
    std::string line = std::to_string(code) + ":";
    if (length == 0) return line + " (no text)";
    line += ' ';
    for (DWORD i = 0; i < length; ++i) {
        if (text[i] == '\r' || text[i] == '\n') continue;
        line += text[i];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

}  // namespace common
