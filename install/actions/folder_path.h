#pragma once
// Which folders must be created, from the outside in, for every folder of a path to exist.
#include <cstddef>
#include <string_view>
#include <vector>

// The lengths of the path's prefixes that name folders to create, in order. The drive part
// ("C:\"), the server part of a network path ("\\server\") and relative "." parts are never
// among them. Empty for an empty path.
std::vector<size_t> FolderCreationPoints(std::string_view path);

// The folder part of a path: the text before its last "\" (empty when there is none).
std::string_view FolderOfPath(std::string_view path);
