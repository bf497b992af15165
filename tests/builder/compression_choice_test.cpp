// The compression choice that cabtool, compressbench and the project file take: one parser, which
// refuses bad text and numbers out of range with the choices in its reason, never throws, and
// gives MakeCompressor only what it accepts.
#include <gtest/gtest.h>

#include "builder/compressor.h"

namespace {

using builder::CompressionKind;

// Feeds each choice string in the table to ParseCompressionChoice, which fills a CompressionSpec
// or writes an error. A refused string must leave a reason that names every accepted form. An
// accepted string must yield the expected kind, window bits and level, and MakeCompressor must
// then build a compressor from that spec. The table shows that case and the spaces around the
// parts do not matter, and that lzx and quantum default to window 21. It also shows that level 0
// means no level was given, because an explicit mszip:0 is refused.
TEST(CompressionChoice, ParsesWhatTheToolsTakeAndRefusesTheRest) {
    struct Case {
        const char* text;
        bool parsed;
        CompressionKind kind;
        int windowBits;
        int level;
    };
    // Each refused row carries zero fields that are never compared. 4294967317 is 2^32 + 21, so
    // that row is refused even though cutting it to 32 bits would give the accepted 21.
    const Case cases[] = {
        {"none", true, CompressionKind::Stored, 0, 0},
        {"stored", true, CompressionKind::Stored, 0, 0},
        {"mszip", true, CompressionKind::Mszip, 0, 0},
        {"mszip:9", true, CompressionKind::Mszip, 0, 9},
        {"MSZIP:9", true, CompressionKind::Mszip, 0, 9},
        {" lzx : 16 : 1 ", true, CompressionKind::Lzx, 16, 1},
        {"lzx", true, CompressionKind::Lzx, 21, 0},
        {"lzx:15", true, CompressionKind::Lzx, 15, 0},
        {"lzx:16:1", true, CompressionKind::Lzx, 16, 1},
        {"lzx:21:1", true, CompressionKind::Lzx, 21, 1},
        {"quantum", true, CompressionKind::Quantum, 21, 0},
        {"quantum:10", true, CompressionKind::Quantum, 10, 0},
        {"quantum:21:9", true, CompressionKind::Quantum, 21, 9},
        {"mszip:0", false, {}, 0, 0},
        {"mszip:10", false, {}, 0, 0},
        {"mszip:12", false, {}, 0, 0},
        {"lzx:14", false, {}, 0, 0},
        {"lzx:22", false, {}, 0, 0},
        {"lzx:4294967317", false, {}, 0, 0},  // never wraps into range
        {"lzx:16:3", false, {}, 0, 0},
        {"lzx:21:3", false, {}, 0, 0},
        {"quantum:9", false, {}, 0, 0},
        {"quantum:21:10", false, {}, 0, 0},
        {"lzx:", false, {}, 0, 0},
        {"lzx:x", false, {}, 0, 0},
        {"lzx:-1", false, {}, 0, 0},
        {"lzx:21:1:1", false, {}, 0, 0},
        {"mszip:", false, {}, 0, 0},
        {"none:1", false, {}, 0, 0},
        {"zip", false, {}, 0, 0},
        {"", false, {}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        builder::CompressionSpec spec;
        std::string error;
        // This is an ASSERT, so a wrong verdict ends the whole test. Every check after it depends
        // on the verdict being right.
        ASSERT_EQ(builder::ParseCompressionChoice(c.text, spec, error), c.parsed);
        if (!c.parsed) {
            EXPECT_NE(error.find("expected none, mszip[:1-9], lzx[:15-21[:1-2]] or quantum[:10-21[:1-9]]"),
                      std::string::npos)
                << error;
            continue;
        }
        EXPECT_EQ(spec.kind, c.kind);
        EXPECT_EQ(spec.windowBits, c.windowBits);
        EXPECT_EQ(spec.level, c.level);
        EXPECT_NE(builder::MakeCompressor(spec, error), nullptr) << error;
    }
}

}  // namespace
