#pragma once
// The hidden batch file that removes a program once it has ended: it deletes the program's
// file (again and again until it can), then the program's folder when that is empty, then the
// folders after it (each when empty), then itself, and writes nothing: "@echo off" first, and
// every command's output and errors go to "nul". Each line ends with CR LF. A "%" in a path is
// written "%%", since the command interpreter would otherwise expand it. A batch that lies in
// a folder of its own (batchFolder not empty) removes that folder on its last line too: the
// interpreter reads the whole line before it runs it, so the folder goes after the batch file
// has.
//
// The batch text is ASCII whatever the paths hold. The interpreter reads a batch file in the
// console's code page, which is neither the programs' ANSI code page (UTF-8 under their
// manifest) nor able to hold every name; so a path outside ASCII is not written into the
// batch: the batch names it by an environment variable ("%VT_REMOVAL_PROGRAM%", ...), which
// the program sets (RemovalBatchVariables) before it starts the interpreter, and environment
// variables are Unicode. (Wine's interpreter expands a "%" inside such a variable's value
// once more; a path outside ASCII with a "%" in it is therefore left behind there.)
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

// foldersAfter: more folders removed, each when empty, after the program's folder (the folders
// an installation created above it, deepest first).
std::string RemovalBatchText(std::string_view programPath, std::string_view programFolder,
                             std::string_view batchPath, std::string_view batchFolder = {},
                             std::span<const std::string> foldersAfter = {});

// The environment variables the batch text of the same paths names (name, value): one for
// each path outside ASCII.
std::vector<std::pair<std::string, std::string>> RemovalBatchVariables(std::string_view programPath,
                                                                       std::string_view programFolder,
                                                                       std::string_view batchPath,
                                                                       std::string_view batchFolder = {},
                                                                       std::span<const std::string> foldersAfter = {});

}  // namespace common
