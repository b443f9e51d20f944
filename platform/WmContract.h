// SPDX-License-Identifier: LGPL-2.1-or-later
// The constants of the contract between the filter, the tool and the Windows Media runtime, kept in one place
// (as FFmpeg keeps its ASF constants in asf.h): how a format marks quality-based variable bit rate, the
// largest attribute value, the defaults of a run, and the time units of media and files.
#pragma once

#include "platform/win32.h"

// A quality-based VBR format's nAvgBytesPerSec, and a stream request's rate selector: this marker OR the
// quality (0 to 100) in the low 8 bits; a constant bit rate travels as bits per second instead.
constexpr DWORD kQualityRateMarker = 0x7FFFFF00;
// The bits of a rate that carry the marker.
constexpr DWORD kQualityRateMask = 0xFFFFFF00;

// The largest attribute value, in bytes: IWMHeaderInfo passes a value's length as a WORD, and an ASF header
// stores it as one.
constexpr size_t kMaxAttributeBytes = 0xFFFF;
// The largest value IWMHeaderInfo3::AddAttribute takes, in bytes: its length is a DWORD and the Metadata
// Library stores one, but a header is read into memory whole, so a cover of a few MB is the real use.
constexpr size_t kMaxLargeAttributeBytes = size_t(64) << 20;

// The bit rate of the settings' defaults, bits per second.
constexpr DWORD kDefaultBitRate = 128000;
// The buffer window of a run whose settings give 0, milliseconds.
constexpr DWORD kDefaultBufferWindow = 3000;

// Media times (REFERENCE_TIME, sample times) and FILETIMEs count 100 ns units.
constexpr LONGLONG kUnitsPerSecond = 10000000;
constexpr LONGLONG kUnitsPerMillisecond = 10000;
// Seconds from 1 January 1601, where a FILETIME counts from, to 1 January 1970, where Unix time does.
constexpr ULONGLONG kFileTimeEpochOffset = 11644473600ull;
