/*
 * Builds the self-removing batch text and the matching list of environment variables from one set
 * of paths. Both functions decide each path with the same IsAscii test and the same variable
 * names, so a path the text names as "%VAR%" is exactly one the list carries. Callers must pass
 * both functions the same paths, with foldersAfter in the same order, since each after-folder's
 * variable is numbered by its position.
 */
#include "common/removal_batch.h"

#include <array>

namespace common {

namespace {

// After each command: what it writes, and what it reports, goes nowhere.
constexpr const char* QUIET = " >nul 2>&1";

enum BatchPathRole { ROLE_PROGRAM, ROLE_FOLDER, ROLE_BATCH, ROLE_BATCH_FOLDER, ROLE_COUNT };
constexpr std::array<const char*, ROLE_COUNT> VARIABLE_NAMES = {"VT_REMOVAL_PROGRAM", "VT_REMOVAL_FOLDER",
                                                                "VT_REMOVAL_BATCH", "VT_REMOVAL_BATCH_FOLDER"};
// The variable of the n-th folder after the program's (n from 1).
constexpr const char* FOLDER_AFTER_VARIABLE = "VT_REMOVAL_AFTER_";

// For example, the first folder after the program's folder gets VT_REMOVAL_AFTER_1.
std::string AfterVariable(std::size_t n) { return FOLDER_AFTER_VARIABLE + std::to_string(n); }

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A path as the batch writes it, quoted: literally when it is ASCII, else by its variable.
std::string BatchQuoted(std::string_view path, const std::string& variable) {
    // A path named by variable gets no "%" doubling here; that doubling applies only to paths
    // written literally below.
    if (!IsAscii(path)) return "\"%" + variable + "%\"";
    std::string text = "\"";
    for (char c : path) {
        text += c;
        // For example, C:\100%\a.exe is written as "C:\100%%\a.exe".
        if (c == '%') text += '%';
    }
    text += '"';
    return text;
}

std::string BatchQuoted(std::string_view path, BatchPathRole role) { return BatchQuoted(path, VARIABLE_NAMES[role]); }

}  // namespace

std::string RemovalBatchText(std::string_view programPath, std::string_view programFolder,
                             std::string_view batchPath, std::string_view batchFolder,
                             std::span<const std::string> foldersAfter) {
    const std::string program = BatchQuoted(programPath, ROLE_PROGRAM);
    std::string text = "@echo off\r\n";
    text += ":Repeat\r\n";
    text += "del " + program + QUIET + "\r\n";
    // The delete is retried with no limit, so the batch waits here until the program's file is
    // really gone before it touches any folder.
    text += "if exist " + program + " goto Repeat\r\n";
    text += "rmdir " + BatchQuoted(programFolder, ROLE_FOLDER) + QUIET + "\r\n";
    for (std::size_t i = 0; i < foldersAfter.size(); ++i)
        text += "rmdir " + BatchQuoted(foldersAfter[i], AfterVariable(i + 1)) + QUIET + "\r\n";
    text += "del " + BatchQuoted(batchPath, ROLE_BATCH) + QUIET;
    // Without a batch folder, the last line only deletes the batch file itself.
    if (!batchFolder.empty()) text += " & rmdir " + BatchQuoted(batchFolder, ROLE_BATCH_FOLDER) + QUIET;
    text += "\r\n";
    return text;
}

std::vector<std::pair<std::string, std::string>> RemovalBatchVariables(std::string_view programPath,
                                                                       std::string_view programFolder,
                                                                       std::string_view batchPath,
                                                                       std::string_view batchFolder,
                                                                       std::span<const std::string> foldersAfter) {
    // The order matches BatchPathRole, so paths[role] pairs with VARIABLE_NAMES[role].
    const std::array<std::string_view, ROLE_COUNT> paths = {programPath, programFolder, batchPath, batchFolder};
    std::vector<std::pair<std::string, std::string>> variables;
    for (int role = 0; role < ROLE_COUNT; ++role)
        if (!IsAscii(paths[role])) variables.emplace_back(VARIABLE_NAMES[role], std::string(paths[role]));
    for (std::size_t i = 0; i < foldersAfter.size(); ++i)
        if (!IsAscii(foldersAfter[i])) variables.emplace_back(AfterVariable(i + 1), foldersAfter[i]);
    return variables;
}

}  // namespace common
