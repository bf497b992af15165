#pragma once
// The resume file: what a run of the setup program that ends in a restart leaves for the run
// after it.
//
//   pendingBytes (uint32) | pending list bytes |
//   registerBytes (uint32) | self-registration list bytes |
//   registryBytes (uint32) | registry text bytes |
//   SetupSettings (2604 bytes, DefaultInstallFolder = the install folder in effect)
//   [logBytes (uint32) | the log file's path]  only when the run kept a log
//
// Integers are little-endian; a block whose count is 0 is absent. A list is entries each ended
// by '|'; its count is its text length plus one byte per entry: the text is NUL-terminated
// inside its bytes and what follows the terminator means nothing.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/setup_package_layout.h"

namespace format::resume {

inline constexpr char LIST_ENTRY_END = '|';

struct ResumeData {
    std::string pendingReplacements;  // "source;destination|" entries
    std::string selfRegisterPaths;    // "path|" entries
    std::vector<uint8_t> registryText;
    SetupSettings settings{};
    std::string logFile;  // the run's log, which the resume run appends to; empty: none
};

// A longer log path is not taken from a resume file.
inline constexpr uint32_t LOG_PATH_LIMIT = 32 * 1024;

// The count stored for a list: 0 for an empty list.
uint32_t ListByteCount(std::string_view list);

std::vector<uint8_t> EncodeResumeFile(const ResumeData& data);

// False when the bytes end before the settings are complete. Lists are read up to their
// first NUL; text fields of the settings that the resume run uses are made to end inside
// their fields.
bool DecodeResumeFile(std::span<const uint8_t> bytes, ResumeData& data);

}  // namespace format::resume
