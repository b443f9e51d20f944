// SPDX-License-Identifier: LGPL-2.1-or-later
// The kernel table of each instruction set, defined by its own file; only ConversionKernels.cpp looks here.
#pragma once

#include "conversion/ConversionKernels.h"

extern const ConversionKernels kScalarKernels;
#if defined(__SSE2__)
extern const ConversionKernels kSse2Kernels;
#endif
#if defined(__x86_64__)
extern const ConversionKernels kAvx2Kernels;
#endif
