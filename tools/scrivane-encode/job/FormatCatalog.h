// SPDX-License-Identifier: LGPL-2.1-or-later
// What the Windows Media runtime offers: every audio codec format, constant and variable bit rate, read
// through the profile manager's codec enumeration the same way the encoder searches it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/wmsdk.h"

namespace scrivane_encode {

struct OfferedFormat {
    DWORD formatTag; // 0x0161 WMA, 0x0162 Professional, 0x0163 Lossless
    DWORD sampleRate;
    WORD channels;
    WORD bitsPerSample;
    bool vbr;
    DWORD bitRate; // bits per second (constant bit rate formats)
    DWORD quality; // 0 to 100 (variable bit rate formats)
};

// Every offered audio format, codec by codec: constant bit rate formats, then variable bit rate ones.
HRESULT ListOfferedFormats(std::vector<OfferedFormat>* formats);

// How many formats the runtime offers for two passes, in the given mode, over all its codecs.
HRESULT CountTwoPassFormats(bool vbr, DWORD* count);

// What a listing is narrowed to; a field left empty matches everything.
struct FormatFilter {
    std::optional<DWORD> formatTag;
    std::optional<DWORD> sampleRate;
    std::optional<DWORD> channels;
};
std::vector<OfferedFormat> MatchingFormats(const std::vector<OfferedFormat>& formats,
                                           const FormatFilter& filter);
// "WMA, 44100 Hz, stereo"; empty for a filter that matches everything.
std::string DescribeFilter(const FormatFilter& filter);

// One line: "WMA 44100 Hz stereo 16-bit 128000 b/s" or "... quality 90 (VBR)".
std::string DescribeFormat(const OfferedFormat& format);

// "mono", "stereo", "6 channels".
std::string ChannelsName(WORD channels);

// The name of a format tag: "WMA", "WMA Professional", "WMA Lossless".
std::string CodecName(DWORD formatTag);

// Up to `count` formats of the same codec and mode closest to the request: the sample rate first, then the
// channels, the width and the bit rate or quality.
std::vector<OfferedFormat> NearestFormats(const std::vector<OfferedFormat>& formats,
                                          const OfferedFormat& want, size_t count);

} // namespace scrivane_encode
