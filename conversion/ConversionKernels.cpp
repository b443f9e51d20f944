// SPDX-License-Identifier: LGPL-2.1-or-later
// Chooses the kernels once: the best form that the build and the processor offer, or the one asked for.
#include "conversion/ConversionKernels.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "conversion/KernelTables.h"

namespace {

// The best form at or below `wanted`.
const ConversionKernels& BestUpTo(SimdPath wanted) {
    for (SimdPath path : {SimdPath::Avx2, SimdPath::Sse2}) {
        if (path <= wanted) {
            if (const ConversionKernels* kernels = KernelsFor(path)) {
                return *kernels;
            }
        }
    }
    return kScalarKernels;
}

struct PathName {
    const char* name;
    SimdPath path;
};

constexpr PathName kPathNames[] = {
    {"scalar", SimdPath::Scalar}, {"sse2", SimdPath::Sse2}, {"avx2", SimdPath::Avx2}};

const ConversionKernels& ChooseKernels() {
    SimdPath wanted = SimdPath::Avx2;
    if (const char* setting = std::getenv("SCRIVANE_SIMD")) {
        for (const PathName& entry : kPathNames) {
            if (std::strcmp(setting, entry.name) == 0) {
                wanted = entry.path;
            }
        }
    }
    return BestUpTo(wanted);
}

} // namespace

const ConversionKernels* KernelsFor(SimdPath path) {
    switch (path) {
    case SimdPath::Scalar:
        return &kScalarKernels;
    case SimdPath::Sse2:
#if defined(__SSE2__)
        return &kSse2Kernels;
#else
        return nullptr;
#endif
    case SimdPath::Avx2:
#if defined(__x86_64__)
        // Initialised here too, since a module may ask before the runtime's own initialiser has run; the
        // answer tells also whether the system saves the wide registers, without which AVX2 is unusable.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? &kAvx2Kernels : nullptr;
#else
        return nullptr;
#endif
    }
    return nullptr;
}

const ConversionKernels& ActiveKernels() {
    static const ConversionKernels& kernels = ChooseKernels();
    return kernels;
}
