#include "common/removal_batch.h"

namespace common {

namespace {

// After each command: what it writes, and what it reports, goes nowhere.
constexpr const char* QUIET = " >nul 2>&1";

std::string BatchQuoted(std::string_view path) {
    std::string text = "\"";
    for (char c : path) {
        text += c;
        if (c == '%') text += '%';
    }
    text += '"';
    return text;
}

}  // namespace

std::string RemovalBatchText(std::string_view programPath, std::string_view programFolder,
                             std::string_view batchPath, std::string_view batchFolder,
                             std::span<const std::string> foldersAfter) {
    const std::string program = BatchQuoted(programPath);
    std::string text = "@echo off\r\n";
    text += ":Repeat\r\n";
    text += "del " + program + QUIET + "\r\n";
    text += "if exist " + program + " goto Repeat\r\n";
    text += "rmdir " + BatchQuoted(programFolder) + QUIET + "\r\n";
    for (const std::string& folder : foldersAfter) text += "rmdir " + BatchQuoted(folder) + QUIET + "\r\n";
    text += "del " + BatchQuoted(batchPath) + QUIET;
    if (!batchFolder.empty()) text += " & rmdir " + BatchQuoted(batchFolder) + QUIET;
    text += "\r\n";
    return text;
}

}  // namespace common
