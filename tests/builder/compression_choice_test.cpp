// The compression choice that cabtool and lzxbench take: one parser, which refuses bad text
// without throwing, and leaves the range checks to MakeCompressor.
#include <gtest/gtest.h>

#include "builder/compressor.h"

namespace {

using builder::CompressionKind;

TEST(CompressionChoice, ParsesWhatTheToolsTakeAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool parsed;
        CompressionKind kind;
        int windowBits;
        int level;
        bool makes;  // MakeCompressor accepts it
    };
    const Case cases[] = {
        {"none", true, CompressionKind::Stored, 0, 0, true},
        {"stored", true, CompressionKind::Stored, 0, 0, true},
        {"mszip", true, CompressionKind::Mszip, 0, 0, true},
        {"mszip:9", true, CompressionKind::Mszip, 0, 9, true},
        {"mszip:12", true, CompressionKind::Mszip, 0, 10, false},
        {"lzx", true, CompressionKind::Lzx, 21, 0, true},
        {"lzx:15", true, CompressionKind::Lzx, 15, 0, true},
        {"lzx:16:1", true, CompressionKind::Lzx, 16, 1, true},
        {"lzx:22", true, CompressionKind::Lzx, 22, 0, false},
        {"lzx:4294967317", true, CompressionKind::Lzx, 64, 0, false},  // never wraps into range
        {"quantum", true, CompressionKind::Quantum, 21, 0, true},
        {"quantum:10", true, CompressionKind::Quantum, 10, 0, true},
        {"lzx:16:3", false, {}, 0, 0, false},
        {"lzx:", false, {}, 0, 0, false},
        {"lzx:x", false, {}, 0, 0, false},
        {"lzx:-1", false, {}, 0, 0, false},
        {"mszip:", false, {}, 0, 0, false},
        {"zip", false, {}, 0, 0, false},
        {"", false, {}, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        builder::CompressionSpec spec;
        ASSERT_EQ(builder::ParseCompressionChoice(c.text, spec), c.parsed);
        if (!c.parsed) continue;
        EXPECT_EQ(spec.kind, c.kind);
        EXPECT_EQ(spec.windowBits, c.windowBits);
        EXPECT_EQ(spec.level, c.level);
        std::string error;
        EXPECT_EQ(builder::MakeCompressor(spec, error) != nullptr, c.makes) << error;
    }
}

}  // namespace
