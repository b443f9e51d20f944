// SPDX-License-Identifier: LGPL-2.1-or-later
// IEEE float samples as 24-bit integer PCM, the widest the filter's converter takes: rounded to the nearest
// step, with a sample beyond full scale clipped and one that is not a number made silence, both counted by
// the caller. The WAV reader and the end of a system decoder's chain deliver float this way alike.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

namespace scrivane_encode {

// One sample as 24-bit little-endian PCM in out[0..2]; true when it had to be clipped (or was not a number).
bool FloatTo24(double value, BYTE* out);

// `samples` little-endian float samples of `bytesPerSample` (4 or 8) bytes each, from `in` as 24-bit PCM to
// `out` (3 bytes each); returns how many were clipped.
uint64_t FloatSamplesTo24(const BYTE* in, size_t samples, unsigned bytesPerSample, BYTE* out);

} // namespace scrivane_encode
