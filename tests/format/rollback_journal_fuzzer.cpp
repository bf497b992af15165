// Fuzzes the rollback journal reader: any bytes give a clear answer in bounded time, never a
// bad read; what it read survives a write and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/rollback_journal.h"

using namespace format::journal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto contents = DecodeJournal({data, size});
    if (!contents) return 0;
    std::vector<uint8_t> again = EncodeHeader();
    for (const Change& change : contents->changes) {
        const std::vector<uint8_t> record = EncodeRecord(change);
        again.insert(again.end(), record.begin(), record.end());
    }
    const auto second = DecodeJournal(again);
    if (!second || second->changes != contents->changes || second->cutShort) __builtin_trap();
    return 0;
}
