#pragma once
// The hidden batch file that removes a program once it has ended: it deletes the program's
// file (again and again until it can), then the program's folder when that is empty, then
// itself, and writes nothing: "@echo off" first, and every command's output and errors go to
// "nul". Six lines, each ended by CR LF. A "%" in a path is written "%%", since the command
// interpreter would otherwise expand it. A batch that lies in a folder of its own (batchFolder
// not empty) removes that folder on its last line too: the interpreter reads the whole line
// before it runs it, so the folder goes after the batch file has.
#include <span>
#include <string>
#include <string_view>

namespace common {

// foldersAfter: more folders removed, each when empty, after the program's folder (the folders
// an installation created above it, deepest first); a line each, its output to "nul".
std::string RemovalBatchText(std::string_view programPath, std::string_view programFolder,
                             std::string_view batchPath, std::string_view batchFolder = {},
                             std::span<const std::string> foldersAfter = {});

}  // namespace common
