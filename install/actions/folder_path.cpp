/*
 * Splits a backslash path into the lengths of the prefixes whose folders must be created, and
 * takes the folder part off a file path.
 */
#include "install/actions/folder_path.h"

#include <string>

std::vector<size_t> FolderCreationPoints(std::string_view path) {
    std::vector<size_t> points;
    if (path.empty()) return points;
    std::string text(path);
    if (text.back() != '\\') text.push_back('\\');
    bool rootSkipped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') continue;
        if (i == 0) continue;
        const char before = text[i - 1];
        if (before == '\\') continue;
        if (before == '.' && (i == 1 || text[i - 2] == '\\')) continue;
        if (!rootSkipped) {  // the drive part, or the server of a network path
            rootSkipped = true;
            continue;
        }
        // For "C:\A\B" the text becomes "C:\A\B\": the "\" at 2 ends the root, so 4 and 6 are
        // kept, naming "C:\A" and "C:\A\B".
        points.push_back(i);
    }
    return points;
}

std::string_view FolderOfPath(std::string_view path) {
    const size_t slash = path.rfind('\\');
    if (slash == std::string_view::npos) return {};
    return path.substr(0, slash);
}
