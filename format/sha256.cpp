/*
 * Computes SHA-256 incrementally. Update gathers bytes into 64-byte blocks, keeps a partial block
 * in buffer_, and hands whole blocks to Compress. Finish pads the tail, compresses it, writes the
 * digest big-endian and resets the object for the next message. Compress runs either the portable
 * rounds or, when hardware_ was set at construction, the x86 SHA-instruction routine, and both
 * work on the same state_ array. Of wraps one Update and one Finish on a fresh object.
 */
#include "format/sha256.h"

#include <cstring>

#include "format/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VT_SHA256_X86 1
#endif

namespace format {
namespace {

constexpr uint32_t ROUND_CONSTANTS[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t INITIAL_STATE[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
inline uint32_t LoadBig32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           static_cast<uint32_t>(p[3]);
}

#if VT_SHA256_X86
// The SHA extensions: SHA256RNDS2 does two rounds on the state held as ABEF and CDGH (A in the
// highest lane), SHA256MSG1 and SHA256MSG2 extend the message schedule four words at a time.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressWithShaInstructions(uint32_t state[8], const uint8_t* blocks,
                                                                             size_t count) {
    // Reverses the bytes within each 32-bit lane, so the message words are read big-endian, as
    // LoadBig32 reads them in the portable loop.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // state_ holds a through h in order; the four steps below rearrange them into the ABEF and
    // CDGH pair the instructions work on, and the stores after the last block undo that
    // arrangement.
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    dcba = _mm_shuffle_epi32(dcba, 0xB1);                      // lanes b a d c
    hgfe = _mm_shuffle_epi32(hgfe, 0x1B);                      // lanes h g f e
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);             // lanes f e b a
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);          // lanes h g d c
    for (; count != 0; --count, blocks += 64) {
        // Kept for the addition after the block's 64 rounds.
        const __m128i savedAbef = abef, savedCdgh = cdgh;
        __m128i w[4];
        for (int i = 0; i < 4; ++i)
            w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteSwap);
        // Sixteen groups of four rounds. Groups 0 to 3 use the loaded words; each later group
        // first replaces its ring slot with the next four schedule words.
        for (int group = 0; group < 16; ++group) {
            if (group >= 4) {
                // w[group % 4] holds words 4*group-16.., the others the three groups after it.
                const __m128i older = w[group % 4], old = w[(group + 1) % 4];
                const __m128i recent = w[(group + 2) % 4], latest = w[(group + 3) % 4];
                // At group 4, for example, w[0..3] hold words 0-15. The new words 16-19 take words
                // 0-3, the sigma of words 1-4 (msg1 of older and old), words 9-12 (the alignr of
                // latest and recent) and, through msg2, the sigma of words 14-17.
                const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(older, old), _mm_alignr_epi8(latest, recent, 4));
                w[group % 4] = _mm_sha256msg2_epu32(sum, latest);
            }
            __m128i k = _mm_add_epi32(w[group % 4],
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(ROUND_CONSTANTS + 4 * group)));
            // Each call does two rounds with the low two lanes of k. The previous ABEF becomes the
            // CDGH of the next call, so the roles swap here and swap back after the second call.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);  // now the new ABEF
            // Moves the last two word-plus-constant sums into the low lanes for the next two
            // rounds.
            k = _mm_shuffle_epi32(k, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
        }
        abef = _mm_add_epi32(abef, savedAbef);
        cdgh = _mm_add_epi32(cdgh, savedCdgh);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);  // lanes a b e f
    const __m128i ghcd = _mm_shuffle_epi32(cdgh, 0xB1);  // lanes g h c d
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, ghcd, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(ghcd, feba, 8));
}

#endif

}  // namespace

// The answer comes from the processor check at run time; on other architectures the instruction
// path is not compiled, so it is false.
bool Sha256::HardwareAvailable() {
#if VT_SHA256_X86
    return Cpu().sha;
#else
    return false;
#endif
}

// The engine is fixed here: Portable keeps the loop below even on a processor that has the
// instructions.
Sha256::Sha256(Sha256Engine engine) : hardware_(engine == Sha256Engine::Best && HardwareAvailable()) { Reset(); }

// Called by the constructor and by Finish, so one object can hash message after message.
void Sha256::Reset() {
    std::memcpy(state_, INITIAL_STATE, sizeof state_);
    buffered_ = 0;
    totalBytes_ = 0;
}

// blocks must hold count whole blocks; a count of zero leaves the state unchanged on either path.
void Sha256::Compress(const uint8_t* blocks, size_t count) {
#if VT_SHA256_X86
    if (hardware_) {
        CompressWithShaInstructions(state_, blocks, count);
        return;
    }
#endif
    for (; count != 0; --count, blocks += BLOCK_SIZE) {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i) w[i] = LoadBig32(blocks + 4 * i);
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
        uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
            const uint32_t choose = (e & f) ^ (~e & g);
            const uint32_t t1 = h + s1 + choose + ROUND_CONSTANTS[i] + w[i];
            const uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
            const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            const uint32_t t2 = s0 + majority;
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Each state word is increased by the round result, wrapping modulo 2^32.
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
        state_[4] += e;
        state_[5] += f;
        state_[6] += g;
        state_[7] += h;
    }
}

void Sha256::Update(const void* data, size_t size) {
    if (size == 0) return;  // an empty message may come with no buffer at all
    const auto* bytes = static_cast<const uint8_t*>(data);
    totalBytes_ += size;
    // A partial block from an earlier call is filled first. With 60 bytes buffered and 10 given, 4
    // complete the block, which is compressed, and the other 6 are buffered below.
    if (buffered_ != 0) {
        const size_t take = size < BLOCK_SIZE - buffered_ ? size : BLOCK_SIZE - buffered_;
        std::memcpy(buffer_ + buffered_, bytes, take);
        buffered_ += take;
        bytes += take;
        size -= take;
        if (buffered_ < BLOCK_SIZE) return;
        Compress(buffer_, 1);
        buffered_ = 0;
    }
    // Whole blocks are compressed straight from the caller's memory. Fewer than 64 bytes remain,
    // and they are kept for the next call or for Finish.
    const size_t whole = size / BLOCK_SIZE;
    Compress(bytes, whole);
    bytes += whole * BLOCK_SIZE;
    size -= whole * BLOCK_SIZE;
    std::memcpy(buffer_, bytes, size);
    buffered_ = size;
}

Sha256Digest Sha256::Finish() {
    constexpr size_t LENGTH_FIELD = 8;
    // The length field counts bits, taken modulo 2^64 by the unsigned multiplication.
    const uint64_t bits = totalBytes_ * 8;
    uint8_t tail[2 * BLOCK_SIZE] = {};
    std::memcpy(tail, buffer_, buffered_);
    tail[buffered_] = 0x80;
    // The 0x80 byte and the 8-byte length must fit after the data. For example, 55 buffered bytes
    // need 64 and fit one block, while 56 need 65 and take two.
    const size_t tailSize = buffered_ + 1 + LENGTH_FIELD <= BLOCK_SIZE ? BLOCK_SIZE : 2 * BLOCK_SIZE;
    // Writes the bit count big-endian into the last eight bytes; the bytes between stay zero from
    // the initializer.
    for (size_t i = 0; i < LENGTH_FIELD; ++i) tail[tailSize - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
    Compress(tail, tailSize / BLOCK_SIZE);
    Sha256Digest digest;
    // Each state word goes out most significant byte first.
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<uint8_t>(state_[i] >> 24);
        digest[4 * i + 1] = static_cast<uint8_t>(state_[i] >> 16);
        digest[4 * i + 2] = static_cast<uint8_t>(state_[i] >> 8);
        digest[4 * i + 3] = static_cast<uint8_t>(state_[i]);
    }
    Reset();
    return digest;
}

// Uses a fresh object for each call, so the digest depends only on these bytes.
Sha256Digest Sha256::Of(const void* data, size_t size, Sha256Engine engine) {
    Sha256 hash(engine);
    hash.Update(data, size);
    return hash.Finish();
}

}  // namespace format
