// SPDX-License-Identifier: LGPL-2.1-or-later
// The class ID under which the module registers and creates the filter, and its registered name.
#pragma once

#include "platform/com.h"

// {C3CA19EC-09CD-4E72-A5E3-46ED72AB434C}: CoCreateInstance, the factory table and the registry use this one;
// IPersist::GetClassID reports the file writer's class ID instead (WriterFilter.h).
DEFINE_GUID(CLSID_OrvellScrivane, 0xC3CA19EC, 0x09CD, 0x4E72, 0xA5, 0xE3, 0x46, 0xED, 0x72, 0xAB, 0x43, 0x4C);

#define SCRIVANE_FILTER_NAME WIDE("Orvell Scrivane")
