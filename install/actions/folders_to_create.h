#pragma once
// Which folders must be created, from the outside in, for every folder of a path to exist.
#include <cstddef>
#include <string_view>
#include <vector>

#include "common/ansi_text.h"

// The lengths of the path's prefixes that name folders to create, in order. The drive part
// ("C:\"), the server part of a network path ("\\server\") and relative "." parts are never
// among them; a trail byte of a double-byte character is never taken for a separator. Empty
// for an empty path.
std::vector<size_t> FolderCreationPoints(std::string_view path, const common::AnsiCodePage& codePage);
