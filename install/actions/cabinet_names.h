#pragma once
// Checks on what the cabinet reader reports, shared by the extraction driver.
#include <string_view>

// True when a file name from a cabinet stays inside the folder it is extracted to: not empty,
// not absolute ("\..." or "/..."), no drive letter or other ":" and no ".." part.
bool IsSafeCabinetName(std::string_view name);

// The message code for a reader error code, or 99 for none.
int MapCabinetError(int readerError);

inline constexpr int NO_MESSAGE = 99;
