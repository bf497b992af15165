#include "install/actions/action_messages.h"

#include <cstring>

#include "install/core/setup_program.h"
#include "install/wizard/message_dialog.h"

namespace {
char g_messagePath[PATH_BUFFER_SIZE];
}

int AskWithPath(int code, const char* path, HWND owner) {
    const size_t length = strnlen(path, PATH_BUFFER_SIZE - 1);
    std::memcpy(g_messagePath, path, length);
    g_messagePath[length] = '\0';
    Program().MessagePath = g_messagePath;
    return ShowMessage(code, owner);
}

int Report(int code, HWND owner) {
    return ShowMessage(code, owner);
}
