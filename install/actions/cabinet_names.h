#pragma once
// What the extraction driver makes of the cabinet reader's reports.
#include <optional>
#include <string>
#include <string_view>

#include "install/core/message_table.h"

// True when a file name from a cabinet stays inside the folder it is extracted to.
bool IsSafeCabinetName(std::string_view name);

// The message for a reader error code; none for no error or a code the reader never records.
std::optional<MessageCode> MessageForCabinetError(int readerError);

// The reader's code with its words, for the log: "reader error 4: the cabinet is damaged ...".
std::string CabinetErrorText(int readerError);
