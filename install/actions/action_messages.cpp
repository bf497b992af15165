/*
 * Routes the actions' questions and errors to the run's face and writes each one to the run's log.
 * Face falls back to a quiet face when Program() has none. Ask shows the message first, then logs
 * the question with its answer. Report logs first, adding the Windows error, and then shows.
 * MessageLine builds the logged text from the message's index in the package's message table, its
 * text and the path.
 */
#include "install/actions/action_messages.h"

#include "install/core/setup_program.h"

namespace {

// Shows nothing and answers OK: what a suppressed message does.
class QuietFace final : public InstallFace {
public:
    int Message(MessageCode, const char*) override { return ANSWER_OK; }
    void BeginProgress(size_t) override {}
    void ShowProgress(size_t, const char*) override {}
    void ServeWindows() override {}
    HWND Owner() const override { return nullptr; }
};

const char* AnswerName(int answer) {
    switch (answer) {
    case ANSWER_OK: return "OK";
    case ANSWER_CANCEL: return "Cancel";
    case ANSWER_YES: return "Yes";
    case ANSWER_NO: return "No";
    case ANSWER_YES_TO_ALL: return "Yes to all";
    default: return "?";
    }
}

// For index 5 with the text Disk full and the path C:\App, the line is: message 5 "Disk full"
// [C:\App]. A null or empty text and a null path are left out.
std::string MessageLine(MessageCode code, const char* path) {
    const MessageRow& row = Program().package.messages[MessageIndex(code)];
    std::string line = "message " + std::to_string(MessageIndex(code));
    if (row.text && row.text[0]) line += std::string(" \"") + row.text + "\"";
    if (path) line += std::string(" [") + path + "]";
    return line;
}

}  // namespace

InstallFace& Face() {
    static QuietFace quiet;
    InstallFace* face = Program().face;
    return face ? *face : quiet;
}

int Ask(MessageCode code, const char* path) {
    const int answer = Face().Message(code, path);
    LogEvent("question: " + MessageLine(code, path) + " answered " + AnswerName(answer));
    return answer;
}

int Report(MessageCode code, const char* path, DWORD windowsError) {
    std::string line = "error: " + MessageLine(code, path);
    // ERROR_SUCCESS adds nothing to the line.
    if (windowsError != ERROR_SUCCESS) line += "; Windows error " + WindowsErrorText(windowsError);
    LogEvent(line);
    return Face().Message(code, path);
}

void LogEvent(std::string_view text) {
    if (RunLog* log = Program().log) log->Line(text);
}

void FlushLog() {
    if (RunLog* log = Program().log) log->Flush();
}
