#pragma once
// How the install sequence meets the user. The wizard shows it; an unattended run answers
// for the user and shows at most a progress window. The sequence and the actions report
// progress, ask their questions and show their messages only through this interface, and
// never press a wizard button: the face reacts to what the sequence returns.
#include <windows.h>

#include <cstddef>
#include <string>

#include "install/core/message_table.h"

class InstallFace {
public:
    virtual ~InstallFace() = default;

    // Shows a message (path: for the messages that show one, else null) and returns the
    // answer: ANSWER_OK, ANSWER_CANCEL, ANSWER_YES, ANSWER_NO or ANSWER_YES_TO_ALL.
    virtual int Message(MessageCode code, const char* path) = 0;

    // The file loop: the number of entries to come, then how many are done and the last
    // destination (already paced by the caller).
    virtual void BeginProgress(size_t count) = 0;
    virtual void ShowProgress(size_t done, const char* status) = 0;

    // Lets the face's windows react during long work; a Cancel arrives through here, as
    // CancelRequested of the run state. Called for every file and block: the windows are
    // served at most every RESPONSE_INTERVAL_MS, sooner than anyone can tell, where serving
    // them each time cost more than the work for small files.
    void KeepResponsive() {
        const DWORD now = GetTickCount();  // unsigned difference: the wrap is harmless
        if (served_ && now - lastServed_ < RESPONSE_INTERVAL_MS) return;
        served_ = true;
        lastServed_ = now;
        ServeWindows();
    }

    // The window that owns the shell's own dialogs; null when there is none.
    virtual HWND Owner() const = 0;

    // A message whose caption and text are given (the package's named texts, filled in): an
    // error with OK, or a question with Retry and Cancel. Returns IDOK, IDRETRY or IDCANCEL.
    // A face that shows nothing answers as an unattended run must: OK, and Cancel to Retry.
    enum class NoticeButtons { Ok, RetryCancel };
    virtual int Notice(const std::string& caption, const std::string& text, NoticeButtons buttons) {
        (void)caption;
        (void)text;
        return buttons == NoticeButtons::RetryCancel ? IDCANCEL : IDOK;
    }

protected:
    // Handles the messages that wait for the face's windows.
    virtual void ServeWindows() = 0;

private:
    static constexpr DWORD RESPONSE_INTERVAL_MS = 10;
    bool served_ = false;
    DWORD lastServed_ = 0;
};
