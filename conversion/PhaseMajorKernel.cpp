// SPDX-License-Identifier: LGPL-2.1-or-later
// Builds the phase-major table once from the single-precision kernel.
#include "conversion/PhaseMajorKernel.h"

namespace {

struct PhaseTable {
    KernelPhase phases[kKernelPhases];
};

PhaseTable BuildPhaseTable() {
    PhaseTable table{};
    for (int k = 0; k < kKernelPhases; ++k) {
        for (int m = 0; m < kKernelTaps; ++m) {
            const float* taps = &InterpolationKernel[kKernelPhases * (kKernelTaps - 1 - m) + k];
            table.phases[k].value[m] = taps[0];
            // The difference in single precision, as InterpolateChannel takes it, then widened.
            const float slope = taps[1] - taps[0];
            table.phases[k].slope[m] = slope;
        }
    }
    return table;
}

} // namespace

const KernelPhase* PhaseMajorKernel() {
    static const PhaseTable table = BuildPhaseTable();
    return table.phases;
}
