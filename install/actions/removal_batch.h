#pragma once
// The hidden batch file that deletes the setup program's executable and its folder once the
// program has ended, then deletes itself.
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr const char* REMOVAL_BATCH_PATH = "\\vnremov.bat";

// The position of the last "\" of a path, stepping over double-byte characters (isLeadByte
// tells a lead byte of the code page); npos when there is none.
size_t LastSeparator(std::string_view path, bool (*isLeadByte)(unsigned char));

// The batch text for an executable at exePath whose folder is the text before folderEnd:
//   @echo off / :Repeat / del "exe" / if exist "exe" goto Repeat / rmdir "folder" / del "batch"
// each line ended by CR LF, every command's output and errors sent to "nul" (a batch in a folder of its own removes that folder after itself on
// its last line). A "%" in a path is doubled, so that the command interpreter reads the path as
// written instead of expanding a variable.
std::string SelfRemovalBatchText(std::string_view exePath, size_t folderEnd,
                                 std::string_view batchPath = REMOVAL_BATCH_PATH, std::string_view batchFolder = {});
