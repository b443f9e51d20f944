// SPDX-License-Identifier: LGPL-2.1-or-later
// PCM format records (WAVEFORMATEX, WAVEFORMATEXTENSIBLE), format tags, speaker-position bits and the PCM
// subformat GUID: the SDK's mmreg.h on Windows, the platform's declarations on Linux.
#pragma once

#include "platform/com.h"

#ifdef _WIN32
#include <mmreg.h>
#ifndef WAVE_FORMAT_IEEE_FLOAT
#define WAVE_FORMAT_IEEE_FLOAT 0x0003
#endif
#ifndef WAVE_FORMAT_EXTENSIBLE
#define WAVE_FORMAT_EXTENSIBLE 0xFFFE
#endif
#else
#include "platform/linux/sdk/audio.h"
#endif

// Records that are written to the runtime and to files keep the SDK's packed layout on both targets.
static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes, packed");
static_assert(sizeof(WAVEFORMATEXTENSIBLE) == 40, "WAVEFORMATEXTENSIBLE is 40 bytes, packed");
