// SPDX-License-Identifier: LGPL-2.1-or-later
// Defines the GUIDs that the filter's own headers declare (on Windows; on Linux they are constants already).
#include "platform/initguid.h"

#include "scrivane/OrvellScrivane.h"
#include "scrivane/IWriterFlag.h"
