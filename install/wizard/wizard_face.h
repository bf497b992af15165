#pragma once
// The wizard's face of the install sequence: messages owned by the property sheet, progress on
// the progress page, and a message pump that routes the sheet's keys through the sheet.
#include "install/actions/install_face.h"

class WizardFace final : public InstallFace {
public:
    // The progress page's bar and status text, once the page exists.
    void AttachProgress(HWND bar, HWND status);

    int Message(MessageCode code, const char* path) override;
    void BeginProgress(size_t count) override;
    void ShowProgress(size_t done, const char* status) override;
    HWND Owner() const override;
    int Notice(const std::string& caption, const std::string& text, NoticeButtons buttons) override;

protected:
    void ServeWindows() override;

private:
    HWND bar_ = nullptr;
    HWND status_ = nullptr;
};
