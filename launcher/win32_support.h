#pragma once
// Small Win32 helpers of the launcher: a handle that closes itself, the system's words for an
// error, the short form of a path.
#include <windows.h>

#include <string>

namespace launcher {

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : h_(other.h_) { other.h_ = INVALID_HANDLE_VALUE; }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) Reset(other.h_);
        other.h_ = INVALID_HANDLE_VALUE;
        return *this;
    }
    HANDLE get() const { return h_; }
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    bool Close() {
        const bool ok = !valid() || CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        return ok;
    }
    void Reset(HANDLE h) {
        Close();
        h_ = h;
    }

private:
    HANDLE h_;
};

// The system's text for an error code, without the final full stop ("Access is denied").
std::string SystemReason(DWORD code);

// The short form of a path, or the path itself when it has none.
std::string ShortPath(const std::string& path);

}  // namespace launcher
