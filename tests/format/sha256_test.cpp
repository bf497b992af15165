/*
 * Tests the SHA-256 hasher against known digests with both engines, first through one-shot Of
 * calls and then through Update and Finish fed in uneven pieces. It also compares the hardware and
 * portable engines on pseudo-random messages of every length up to 299 bytes. Hex turns a digest
 * into lowercase text so that a failure shows comparable strings.
 */
#include "format/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each byte gives two digits, high nibble first, so 0xba becomes "ba".
std::string Hex(const format::Sha256Digest& digest) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t b : digest) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 15]);
    }
    return text;
}

struct Vector {
    std::string message;
    const char* digest;
};

// The published test vectors, and lengths around the padding boundaries (55, 56, 63, 64 bytes:
// the length field fits the last block or needs another one).
TEST(Sha256, KnownVectors) {
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    // Every vector runs with both engines, and a failure names the message length and the engine.
    for (auto engine : {format::Sha256Engine::Best, format::Sha256Engine::Portable})
        for (const Vector& v : vectors)
            EXPECT_EQ(Hex(format::Sha256::Of(v.message.data(), v.message.size(), engine)), v.digest)
                << v.message.size() << (engine == format::Sha256Engine::Best ? " best" : " portable");
}

// Pieces follow piece*3 % 1021 + 1, that is 1, 4, 13, 40, 121 and so on, always between 1 and 1021
// bytes. They start at many offsets within the 64-byte block, so buffering across block boundaries
// is exercised.
TEST(Sha256, MillionAsInUnevenPieces) {
    const std::string million(1000000, 'a');
    format::Sha256 hash;  // the processor's instructions where there are some
    size_t at = 0;
    for (size_t piece = 1; at < million.size(); piece = piece * 3 % 1021 + 1) {
        // The last piece is cut to what remains of the message.
        const size_t take = std::min(piece, million.size() - at);
        hash.Update(million.data() + at, take);
        at += take;
    }
    EXPECT_EQ(Hex(hash.Finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // Finish resets: the same object hashes a new message.
    hash.Update("abc", 3);
    EXPECT_EQ(Hex(hash.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Both engines agree on every length around the block size and on longer messages.
TEST(Sha256, EnginesAgree) {
    std::string message;
    uint32_t x = 12345;
    // Each length is compared before the next byte is appended, so the message grows one byte per
    // step through 0 to 299, across the 64-byte block size several times.
    for (size_t length = 0; length < 300; ++length) {
        EXPECT_EQ(format::Sha256::Of(message.data(), message.size(), format::Sha256Engine::Best),
                  format::Sha256::Of(message.data(), message.size(), format::Sha256Engine::Portable))
            << length;
        // A linear congruential step, whose bits 16 to 23 become the next byte.
        x = x * 1103515245 + 12345;
        message.push_back(static_cast<char>(x >> 16));
    }
    // The skip comes after the loop, so the comparisons run on every machine and the test is only
    // marked skipped when no hardware engine exists.
    if (!format::Sha256::HardwareAvailable()) GTEST_SKIP() << "no SHA instructions here: only the portable code ran";
}

}  // namespace
