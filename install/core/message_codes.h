#pragma once
// The setup program's messages by name. The numbers are the rows of the package's message
// table: each row's caption and text sit at a fixed place of the package's strings.
#include "install/core/message_table.h"

enum class MessageCode : int {
    ConfirmAbandon = 0,      // abandon the setup? (Yes/No; the text names the application)
    ReplaceExisting = 1,     // the destination exists; replace it?
    ReplaceReadOnly = 2,     // the destination exists and is read-only; replace it?
    ReplaceNewer = 3,        // the destination is newer; replace it?
    FolderNotCreated = 4,    // a folder could not be created (path: the folder)
    FileNotFound = 5,        // a file to install is not in the work folder (path: its name)
    OutOfMemory = 9,
    ReaderAborted = 10,      // the cabinet reader reported an abort
    FileNotWritten = 11,     // a file could not be written (path: the file)
    RestartNow = 15,         // files are in use; restart Windows now? (OK = restart)
    ExtractionFailed = 16,   // extracting the cabinet files failed
};

inline constexpr int MessageIndex(MessageCode code) { return static_cast<int>(code); }
static_assert(MessageIndex(MessageCode::ExtractionFailed) == format::DAMAGED_SETUP_MESSAGE);
static_assert(MessageIndex(MessageCode::RestartNow) == format::RESTART_MESSAGE);

// True for the three questions about an existing destination file.
inline constexpr bool IsReplaceQuestion(MessageCode code) {
    return code == MessageCode::ReplaceExisting || code == MessageCode::ReplaceReadOnly ||
           code == MessageCode::ReplaceNewer;
}
