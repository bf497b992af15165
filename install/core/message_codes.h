#pragma once
// The setup program's messages by name (format::MessageCode): the numbers are the rows of the
// package's message table.
#include "format/setup_package_layout.h"
#include "install/core/message_table.h"

using format::MessageCode;
using format::MessageIndex;

// True for the three questions about an existing destination file.
inline constexpr bool IsReplaceQuestion(MessageCode code) {
    return code == MessageCode::ReplaceExisting || code == MessageCode::ReplaceReadOnly ||
           code == MessageCode::ReplaceNewer;
}
