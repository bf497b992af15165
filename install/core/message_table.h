#pragma once
// MessageTable: the 17 messages of the setup program, indexed by message code. The answer
// buttons and the path field are fixed here; captions, texts, row 0's argument and the
// suppressed marks are filled from the setup package's strings when it is loaded.
#include <array>
#include <cstdint>

#include "format/setup_package_layout.h"

using format::MESSAGE_CODE_COUNT;
using format::MessageCode;  // the rows by name
using format::MessageIndex;
using format::IsReplaceQuestion;

inline constexpr int32_t MESSAGE_SHOWN = 1;
inline constexpr int32_t MESSAGE_SUPPRESSED = 2;  // not shown; ShowMessage answers 1

// Answers of ShowMessage.
inline constexpr int ANSWER_OK = 1;
inline constexpr int ANSWER_CANCEL = 2;
inline constexpr int ANSWER_IGNORE = 5;
inline constexpr int ANSWER_YES = 6;
inline constexpr int ANSWER_NO = 7;
inline constexpr int ANSWER_YES_TO_ALL = 103;

struct MessageRow {
    uint8_t ok;
    uint8_t yes;
    uint8_t yesToAll;
    uint8_t no;
    uint8_t cancel;
    uint8_t ignore;        // clear in every row
    uint8_t browse;        // clear in every row
    uint8_t path;          // show MessagePath; selects dialog 106 instead of the message box
    uint8_t pathReadOnly;
    int32_t suppressed = MESSAGE_SHOWN;
    const char* caption = "";
    const char* text = "";
    const char* argument = nullptr;  // substituted into text (row 0: ApplicationName)
};

using MessageTable = std::array<MessageRow, MESSAGE_CODE_COUNT>;

// The shipped table: flags set, captions and texts empty, every row shown.
MessageTable DefaultMessageTable();
