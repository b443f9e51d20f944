// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to the filter mapper: the FilterData blob that the mapper stores for each filter
// (the REGFILTER2 record in DirectShow's binary form), and the matching rules of EnumMatchingFilters.
//
// The blob, all fields little-endian DWORDs unless said otherwise, offsets counted from the blob's start:
//
//   header    version (2), merit, pin count, 0
//   per pin   4-byte tag "0pi3" (the first byte is '0' + the pin's index, modulo 10), REG_PINFLAG_* flags,
//             instance count, media type count, medium count, category flag (1 when the pin has a
//             category); with the flag set, the offset of the category GUID follows
//   per type  4-byte tag "0ty3" (the first byte is '0' + the type's index, modulo 10), 0, offset of the
//             major type GUID, offset of the subtype GUID (an offset of 0 stands for GUID_NULL)
//   per medium  the offset of its REGPINMEDIUM (a GUID and two DWORDs, 24 bytes)
//   pool      every GUID and medium the pins refer to, each once, after the last pin
//
// A version 1 record (REGFILTERPINS) is stored in this form too: its flags come from bRendered, bOutput,
// bZero and bMany; pin names and connection names are not part of the blob.
#pragma once

#include <vector>

#include "platform/linux/sdk/dshow.h"

namespace platform {

struct FilterPin {
    DWORD flags = 0; // REG_PINFLAG_*
    UINT instances = 0;
    std::vector<GUID> majorTypes; // with subTypes: the pin's media types, pairwise
    std::vector<GUID> subTypes;
    std::vector<REGPINMEDIUM> mediums;
    bool hasCategory = false;
    GUID category = GUID_NULL;
};

struct FilterData {
    DWORD merit = 0;
    std::vector<FilterPin> pins;
};

// The blob of a REGFILTER2 record; E_INVALIDARG for a version other than 1 or 2 or a pin list that is null
// while it counts pins.
HRESULT EncodeFilterData(const REGFILTER2& record, std::vector<BYTE>* blob);

// The record in a blob; false for a blob that is cut short, points outside itself or has another version.
bool DecodeFilterData(const BYTE* blob, size_t size, FilterData* data);

// What one side (input or output) of EnumMatchingFilters asks for.
struct PinQuery {
    bool needed = false; // the filter must have a pin of this direction
    DWORD typeCount = 0; // with types: pairs of major type and subtype, GUID_NULL for any
    const GUID* types = nullptr;
    const REGPINMEDIUM* medium = nullptr;
    const CLSID* category = nullptr;
    bool rendered = false; // input side only: the pin must be rendered
};

// Whether a filter has a pin that answers the query. With exactMatch, GUID_NULL in the filter's data
// matches only GUID_NULL in the query; without it, it matches anything.
bool MatchesPins(const FilterData& data, bool output, const PinQuery& query, bool exactMatch);

} // namespace platform
