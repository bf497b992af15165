#pragma once
// The adaptive frequency models of Quantum data. The decoder and the compressor share this
// file so that both sides adapt in the same way: the placement of a symbol within its model
// decides which bits code it.
#include <cstdint>

#include "format/quantum_constants.h"

namespace quantum {

// A model's cumulative frequencies fill whole groups of CUM_FREQ_GROUP entries (one 16-byte
// vector each).
inline constexpr int CUM_FREQ_GROUP = 8;
inline constexpr int CUM_FREQ_ENTRIES = (MAX_SYMBOLS + 1 + CUM_FREQ_GROUP - 1) / CUM_FREQ_GROUP * CUM_FREQ_GROUP;

// One model: entries sorted so that the cumulative frequencies strictly decrease; entry
// `count` is a sentinel with cumulative frequency 0, entry 0 holds the total. The entries
// past the sentinel stay 0, so that the decoder may scan whole groups of entries. A total
// never exceeds RESCALE_ABOVE + INCREMENT, so every cumulative frequency fits 15 bits.
struct Model {
    int count = 0;
    int countdown = 0;
    alignas(16) uint16_t cumFreq[CUM_FREQ_ENTRIES] = {};
    uint8_t symbol[MAX_SYMBOLS + 1] = {};
};

inline void InitModel(Model& m, int count) {
    m = Model{};
    m.count = count;
    m.countdown = FIRST_REBUILD;
    for (int i = 0; i <= count; ++i) {
        m.cumFreq[i] = static_cast<uint16_t>(count - i);
        m.symbol[i] = static_cast<uint8_t>(i);
    }
}

// Turns the cumulative frequencies into single ones, sorts the entries by them (exchange
// sort with a strict comparison, which decides where equal frequencies end up) and builds
// the cumulative frequencies again.
inline void RebuildModel(Model& m) {
    const int n = m.count;
    uint32_t freq[MAX_SYMBOLS];
    for (int i = 0; i < n; ++i) freq[i] = (m.cumFreq[i] - m.cumFreq[i + 1] + 1) >> 1;
    for (int i = 0; i + 1 < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (freq[j] > freq[i]) {
                const uint32_t f = freq[i];
                freq[i] = freq[j];
                freq[j] = f;
                const uint8_t s = m.symbol[i];
                m.symbol[i] = m.symbol[j];
                m.symbol[j] = s;
            }
        }
    }
    for (int i = n - 1; i >= 0; --i) m.cumFreq[i] = static_cast<uint16_t>(freq[i] + m.cumFreq[i + 1]);
}

inline void RescaleModel(Model& m) {
    if (--m.countdown != 0) {
        for (int i = m.count - 1; i >= 0; --i) {
            m.cumFreq[i] >>= 1;
            if (m.cumFreq[i] <= m.cumFreq[i + 1]) m.cumFreq[i] = static_cast<uint16_t>(m.cumFreq[i + 1] + 1);
        }
        return;
    }
    m.countdown = REBUILD_EVERY;
    RebuildModel(m);
}

// After the symbol at entry `index` has been coded.
inline void UpdateModel(Model& m, int index) {
    for (int i = 0; i <= index; ++i) m.cumFreq[i] = static_cast<uint16_t>(m.cumFreq[i] + INCREMENT);
    if (m.cumFreq[0] > RESCALE_ABOVE) RescaleModel(m);
}

// The eight models in coding order of use.
enum ModelId { SELECTOR, LITERAL_0, LITERAL_1, LITERAL_2, LITERAL_3, LENGTH, POSITION_3,
               POSITION_4, POSITION_LONG, MODEL_COUNT };

inline void InitModels(Model (&models)[MODEL_COUNT], int windowBits) {
    InitModel(models[SELECTOR], SELECTOR_SYMBOLS);
    for (int i = 0; i < LITERAL_MODELS; ++i) InitModel(models[LITERAL_0 + i], LITERAL_SYMBOLS);
    InitModel(models[LENGTH], LENGTH_SLOTS);
    InitModel(models[POSITION_3], Position3Slots(windowBits));
    InitModel(models[POSITION_4], Position4Slots(windowBits));
    InitModel(models[POSITION_LONG], PositionLongSlots(windowBits));
}

}  // namespace quantum
