// SPDX-License-Identifier: LGPL-2.1-or-later
// Defines the filter's class ID for the tool, which creates the filter by it.
#include "platform/initguid.h"

#include "scrivane/OrvellScrivane.h"
