#include "common/removal_batch.h"

#include <array>

namespace common {

namespace {

enum BatchPathRole { ROLE_PROGRAM, ROLE_FOLDER, ROLE_BATCH, ROLE_BATCH_FOLDER, ROLE_COUNT };
constexpr std::array<const char*, ROLE_COUNT> VARIABLE_NAMES = {"VT_REMOVAL_PROGRAM", "VT_REMOVAL_FOLDER",
                                                                "VT_REMOVAL_BATCH", "VT_REMOVAL_BATCH_FOLDER"};

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// A path as the batch writes it, quoted: literally when it is ASCII, else by its variable.
std::string BatchQuoted(std::string_view path, BatchPathRole role) {
    if (!IsAscii(path)) return std::string("\"%") + VARIABLE_NAMES[role] + "%\"";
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
                             std::string_view batchPath, std::string_view batchFolder) {
    const std::string program = BatchQuoted(programPath, ROLE_PROGRAM);
    std::string text = ":Repeat\r\n";
    text += "del " + program + "\r\n";
    text += "if exist " + program + " goto Repeat\r\n";
    text += "rmdir " + BatchQuoted(programFolder, ROLE_FOLDER) + "\r\n";
    text += "del " + BatchQuoted(batchPath, ROLE_BATCH);
    if (!batchFolder.empty()) text += " & rmdir " + BatchQuoted(batchFolder, ROLE_BATCH_FOLDER);
    text += "\r\n";
    return text;
}

std::vector<std::pair<std::string, std::string>> RemovalBatchVariables(std::string_view programPath,
                                                                       std::string_view programFolder,
                                                                       std::string_view batchPath,
                                                                       std::string_view batchFolder) {
    const std::array<std::string_view, ROLE_COUNT> paths = {programPath, programFolder, batchPath, batchFolder};
    std::vector<std::pair<std::string, std::string>> variables;
    for (int role = 0; role < ROLE_COUNT; ++role)
        if (!IsAscii(paths[role])) variables.emplace_back(VARIABLE_NAMES[role], std::string(paths[role]));
    return variables;
}

}  // namespace common
