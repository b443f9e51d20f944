// SPDX-License-Identifier: LGPL-2.1-or-later
// The header attributes that the Windows Media writer computes from the file it writes (its duration, bit
// rate, size, ...) and that an application reads but may not set: the platform's writer answers
// NS_E_ATTRIBUTE_READ_ONLY for them. The filter, the runtime stand-in and the tool refuse them alike, so a
// file never claims what it is not.
#pragma once

#include <cstddef>

#include "platform/wmsdk.h"

#ifndef NS_E_ATTRIBUTE_READ_ONLY
#define NS_E_ATTRIBUTE_READ_ONLY _HRESULT_TYPEDEF_(0xC00D0BD6)
#endif

// The names, as the format SDK's documentation lists its read-only attributes.
inline const char* const kComputedAttributes[] = {
    "Bitrate",           "Broadcast",      "CurrentBitrate",
    "Duration",          "FileSize",       "HasArbitraryDataStream",
    "HasAttachedImages", "HasAudio",       "HasFileTransferStream",
    "HasImage",          "HasScript",      "HasVideo",
    "Is_Protected",      "Is_Trusted",     "IsVBR",
    "NumberOfFrames",    "OptimalBitrate", "Seekable",
    "Signature_Name",    "SkipBackward",   "SkipForward",
    "Stridable",
};

// Whether the name (UTF-16, or any code unit type) is one of them; names compare exactly, as the header does.
template <class Unit> bool IsComputedAttribute(const Unit* name) {
    if (!name) {
        return false;
    }
    for (const char* computed : kComputedAttributes) {
        size_t at = 0;
        while (computed[at] && static_cast<unsigned>(name[at]) == static_cast<unsigned char>(computed[at])) {
            ++at;
        }
        if (!computed[at] && !name[at]) {
            return true;
        }
    }
    return false;
}
