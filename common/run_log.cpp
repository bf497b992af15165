/*
 * Appends time-stamped lines to a log file that is checked against links when it is opened. Lines
 * are buffered in memory and written when the buffer reaches FLUSH_SIZE or when the log is closed.
 * Until Open succeeds, Line drops its text instead of buffering it. A refusal is kept as text in
 * problem_, built by WindowsErrorText for system errors.
 */
#include "common/run_log.h"

namespace common {

bool RunLog::Open(const char* path) {
    // Reopening first closes any earlier file, which also flushes its buffered lines.
    Close();
    problem_.clear();
    if (path == nullptr || path[0] == '\0') {
        problem_ = "no file name";
        return false;
    }
    // The link itself is opened, not what it leads to, and then refused.
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        problem_ = WindowsErrorText(GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) {
        problem_ = WindowsErrorText(GetLastError());
    } else if (GetFileType(file) != FILE_TYPE_DISK || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        problem_ = "it is not a file";
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        problem_ = "it is a link; a log is never written through one";
    } else if (info.nNumberOfLinks > 1) {
        problem_ = "the file has other names (hard links); a log is never written through one";
    }
    // Every refusal closes the handle, but OPEN_ALWAYS may already have created an empty file,
    // which stays in place.
    if (!problem_.empty()) {
        CloseHandle(file);
        return false;
    }
    file_ = file;
    return true;
}

void RunLog::Line(std::string_view text) {
    if (!IsOpen()) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    // "YYYY-MM-DD hh:mm:ss.mmm "
    const auto put = [this](unsigned value, int digits, char after) {
        char text[8];
        // Fills the digits from the right and keeps only the low ones: minute 7 with 2 digits
        // gives "07", and millisecond 45 with 3 digits gives "045".
        for (int i = digits - 1; i >= 0; --i, value /= 10) text[i] = static_cast<char>('0' + value % 10);
        buffer_.append(text, static_cast<size_t>(digits));
        buffer_ += after;
    };
    put(now.wYear, 4, '-');
    put(now.wMonth, 2, '-');
    put(now.wDay, 2, ' ');
    put(now.wHour, 2, ':');
    put(now.wMinute, 2, ':');
    put(now.wSecond, 2, '.');
    put(now.wMilliseconds, 3, ' ');
    // CR and LF inside the text become spaces, so each event stays on exactly one line.
    for (char c : text) buffer_ += (c == '\r' || c == '\n') ? ' ' : c;
    buffer_ += "\r\n";
    // The buffer can exceed FLUSH_SIZE by up to one line before it is written.
    if (buffer_.size() >= FLUSH_SIZE) Flush();
}

void RunLog::Flush() {
    if (!IsOpen() || buffer_.empty()) return;
    size_t at = 0;
    while (at < buffer_.size()) {
        DWORD written = 0;
        // A failed or zero-byte write ends the loop, and the unwritten rest is discarded with the
        // buffer instead of being retried.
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
    // The code is still reported when the system has no text for it.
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
