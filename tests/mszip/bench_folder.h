#pragma once
// The MSZIP bench programs' input: every file below a folder, in name order, joined into one
// buffer as one cabinet folder would hold them; fileCount receives how many there were.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

inline std::vector<uint8_t> JoinedFolder(const char* folderPath, size_t& fileCount) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folderPath))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<uint8_t> folder;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        folder.insert(folder.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fileCount = files.size();
    return folder;
}

// The median of the rounds' times: the one figure every benchmark reports.
inline double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}
