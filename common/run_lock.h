#pragma once
// One run at a time: the named mutex that setup.exe, install.exe and uninstall.exe of one
// product hold from start to end (its name: format::RunLockName), and the look at the mutexes
// an application holds while it runs. Win32; setup.exe links it too.
#include <windows.h>

#include <string>

namespace common {

enum class RunLockResult {
    Held,     // this process owns the mutex now
    Taken,    // another process owns it (another run is active)
    Failed,   // the mutex can't be made or opened for another reason (GetLastError)
};

// Owns the mutex while it lives.
class RunLock {
public:
    RunLock() = default;
    ~RunLock() { Release(); }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the mutex of this name. A mutex that exists but that no process owns (its last
    // owner ended, or only another run that gave up keeps a handle to it) is taken too.
    RunLockResult Acquire(const std::string& name);
    void Release();
    bool held() const { return owned_; }

private:
    HANDLE handle_ = nullptr;
    bool owned_ = false;
};

// True when a mutex of this name exists: one the application made while it runs. A name
// without a namespace is looked for in the session's namespace and in the global one.
bool MutexExists(const std::string& name);

}  // namespace common
