// Fuzzes the resume file reader: any bytes give a clear yes or no, never a bad read.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/resume_file.h"

using namespace format::resume;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResumeData decoded;
    if (DecodeResumeFile({data, size}, decoded)) {
        // What was read must survive a write and a second read unchanged.
        const auto again = EncodeResumeFile(decoded);
        ResumeData second;
        if (!DecodeResumeFile(again, second)) __builtin_trap();
        if (second.pendingReplacements != decoded.pendingReplacements ||
            second.selfRegisterPaths != decoded.selfRegisterPaths || second.registryText != decoded.registryText ||
            std::memcmp(&second.settings, &decoded.settings, sizeof decoded.settings) != 0)
            __builtin_trap();
    }
    return 0;
}
