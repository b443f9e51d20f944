// SPDX-License-Identifier: LGPL-2.1-or-later
// Defines the filter's class ID for the tool, which creates the filter by it, and the interface it asks a
// source for the samples it clipped.
#include "platform/initguid.h"

#include "platform/ClippedSamples.h"
#include "scrivane/OrvellScrivane.h"
