/*
 * Takes and gives back a named mutex that is requested as initially owned, and checks whether
 * another program's mutex exists by name without taking it.
 */
#include "common/run_lock.h"

namespace common {

RunLockResult RunLock::Acquire(const std::string& name) {
    Release();
    handle_ = CreateMutexA(nullptr, TRUE, name.c_str());
    // Access denied means a mutex of that name exists but this process may not open it, so it is
    // reported as another run's.
    if (!handle_) return GetLastError() == ERROR_ACCESS_DENIED ? RunLockResult::Taken : RunLockResult::Failed;
    // GetLastError is read right after a successful CreateMutexA: ERROR_ALREADY_EXISTS means the
    // request for initial ownership was ignored.
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
        owned_ = true;
        return RunLockResult::Held;
    }
    // It exists: ours when no one owns it any more.
    const DWORD waited = WaitForSingleObject(handle_, 0);
    // WAIT_ABANDONED means the previous owner ended without releasing it, and this thread now owns
    // it.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        owned_ = true;
        return RunLockResult::Held;
    }
    CloseHandle(handle_);
    handle_ = nullptr;
    return RunLockResult::Taken;
}

void RunLock::Release() {
    if (owned_) ReleaseMutex(handle_);
    owned_ = false;
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
}

bool MutexExists(const std::string& name) {
    const auto exists = [](const std::string& candidate) {
        HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, candidate.c_str());
        if (mutex) {
            CloseHandle(mutex);
            return true;
        }
        return GetLastError() == ERROR_ACCESS_DENIED;
    };
    if (name.empty()) return false;
    if (exists(name)) return true;
    // Only a name with no backslash, and so no namespace prefix, is also tried under "Global\".
    return name.find('\\') == std::string::npos && exists("Global\\" + name);
}

}  // namespace common
