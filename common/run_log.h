#pragma once
// The log of a run of the setup program or the uninstaller, on request: plain text, one line per event, each with a time stamp.
// Lines are buffered and written in large pieces, so that a logged installation of thousands
// of files costs no time worth noticing; the buffer is written out when it fills and when the
// log is closed.
#include <windows.h>

#include <string>
#include <string_view>

namespace common {

class RunLog {
public:
    RunLog() = default;
    ~RunLog() { Close(); }
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Opens the file to append to it, creating it when it is missing; never through a link: a
    // link or junction (reparse point), a file with other names (hard links), a folder or a
    // device is refused. False when it can't be opened, with the reason in problem().
    bool Open(const char* path);
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }
    const std::string& problem() const { return problem_; }
    void Line(std::string_view text);
    void Flush();
    void Close();

private:
    static constexpr size_t FLUSH_SIZE = 64 * 1024;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::string buffer_;
    std::string problem_;
};

// The system's text for a Windows error code, on one line ("5: Access is denied.").
std::string WindowsErrorText(DWORD code);

}  // namespace common
