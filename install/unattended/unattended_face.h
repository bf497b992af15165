#pragma once
// The unattended face of the install sequence: no wizard and no background. Every question
// gets a fixed answer (an existing file is kept, the cancel question never comes), every
// message goes to the log only and an error ends the installation. At the level that shows
// progress, a small window with the application's name, the status text and a progress bar
// (no Cancel) stays up while files are installed; at the other level nothing is shown.
#include <string>

#include "install/actions/install_face.h"
#include "install/core/run_state.h"

class UnattendedFace final : public InstallFace {
public:
    UnattendedFace(SilentLevel level, HINSTANCE instance, std::string title);
    ~UnattendedFace() override;
    UnattendedFace(const UnattendedFace&) = delete;
    UnattendedFace& operator=(const UnattendedFace&) = delete;

    int Message(MessageCode code, const char* path) override;
    void BeginProgress(size_t count) override;
    void ShowProgress(size_t done, const char* status) override;
    HWND Owner() const override { return nullptr; }

    // Takes the progress window down (the installation of files is over).
    void CloseWindow();
    // Leaves the progress window as it is until the program ends, which takes it along; for
    // the last steps of a run that worked. Taking it down first shows nothing new and may wait
    // for the display (under X servers without a window manager, two seconds).
    void LeaveWindowToExit();

protected:
    void ServeWindows() override;

private:
    SilentLevel level_;
    HINSTANCE instance_;
    std::string title_;
    HWND window_ = nullptr;
    HWND bar_ = nullptr;
    HWND status_ = nullptr;
};

// The unattended answer to a message: No to the questions about existing files and to the
// cancel question, Cancel to the restart question, OK to every error.
int UnattendedAnswer(MessageCode code);
