#pragma once
// The processor features that speed-critical code chooses its paths by, read once with
// CPUID. Away from x86 every answer is false and the plain paths run.
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define VT_CPU_X86 1
#endif

namespace format {

struct CpuFeatures {
    bool bmi2 = false;  // BMI2: shifts by a register without the flags
    bool sha = false;   // the SHA-256 instructions with SSSE3 and SSE4.1 beside them
};

inline CpuFeatures DetectCpuFeatures() {
    CpuFeatures features;
#if VT_CPU_X86
    constexpr unsigned LEAF_EXTENDED = 7;
    constexpr unsigned BMI2_BIT = 1u << 8;  // leaf 7, EBX
    constexpr unsigned SHA_BIT = 1u << 29;  // leaf 7, EBX
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return features;
    const bool ssse3AndSse41 = (c & bit_SSSE3) && (c & bit_SSE4_1);
    if (__get_cpuid_max(0, nullptr) < LEAF_EXTENDED) return features;
    __cpuid_count(LEAF_EXTENDED, 0, a, b, c, d);
    features.bmi2 = (b & BMI2_BIT) != 0;
    features.sha = ssse3AndSse41 && (b & SHA_BIT) != 0;
#endif
    return features;
}

// The features of the processor this program runs on.
inline const CpuFeatures& Cpu() {
    static const CpuFeatures features = DetectCpuFeatures();
    return features;
}

}  // namespace format
