#pragma once
// The launcher's progress window: application name, status, bar and Cancel. It appears only
// when the work has taken longer than SHOW_DELAY_MS, and never when nothing may be shown.
#include <windows.h>

#include <cstdint>
#include <string>

namespace launcher {

class ProgressWindow {
public:
    static constexpr DWORD SHOW_DELAY_MS = 500;

    // mayCancel false: the window's Cancel is disabled and closing it does nothing.
    ProgressWindow(HINSTANCE instance, const std::string& applicationName, bool mayShow, bool mayCancel = true);
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    void SetStatus(const char* text);
    // Moves the bar, shows the window once it is due, and lets it answer the user. False once
    // Cancel was chosen.
    bool Update(uint64_t done, uint64_t total);
    void Close();
    bool cancelled() const { return cancelled_; }

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void Pump();

    HINSTANCE instance_;
    std::string applicationName_;
    std::string status_;
    bool mayShow_;
    bool mayCancel_;
    DWORD started_;
    HWND window_ = nullptr;
    bool cancelled_ = false;
    int shownPosition_ = -1;
};

}  // namespace launcher
