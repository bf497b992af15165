#pragma once
// A small Windows program's file for the native tests of what reads and rewrites programs: a
// PE32+ image with a code section holding a text, an optional data section, a resource section
// and base relocations after it, as the linker lays out the setup's programs. It is not meant
// to run.
#include <cstdint>
#include <string>
#include <string_view>

namespace test_support {

struct TinyProgramOptions {
    std::string code = "code";     // the code section's bytes
    std::string data;              // a data section's bytes; none when empty
    bool relocations = true;       // base relocations after the resources
    std::string resources;         // the resource section's bytes; empty: an empty resource tree
};

std::string TinyProgram(const TinyProgramOptions& options);
inline std::string TinyProgram(std::string_view code) {
    TinyProgramOptions options;
    options.code = code;
    return TinyProgram(options);
}

// Offsets in the tiny program's headers, for tests that look at them.
inline constexpr std::size_t TINY_PE_OFFSET = 0x80;
inline constexpr std::size_t TINY_OPTIONAL_HEADER = TINY_PE_OFFSET + 24;
inline constexpr std::size_t TINY_DATA_DIRECTORIES = TINY_OPTIONAL_HEADER + 112;
inline constexpr std::size_t TINY_SECTION_TABLE = TINY_OPTIONAL_HEADER + 240;

}  // namespace test_support
