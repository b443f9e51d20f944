// SPDX-License-Identifier: LGPL-2.1-or-later
// The table of the platform's own filters: class ID, module, name, merit and pins, as the mapper sees them.
#include "dshow/BuiltinFilters.h"

namespace platform {
namespace {

struct PinRow {
    bool output;
    const GUID* majorType;
    const GUID* subtype;
};

struct FilterRow {
    const CLSID* classId;
    const char* module; // found by the module search, beside the platform library
    const char16_t* name;
    DWORD merit;
    PinRow pins[2];
    int pinCount;
};

// The merits Windows gives them: below normal, so that a filter of the application's own is preferred.
const FilterRow kFilters[] = {
    {&CLSID_AsyncReader,
     "quartz.dll",
     u"File Source (Async)",
     MERIT_UNLIKELY,
     {{true, &MEDIATYPE_Stream, &GUID_NULL}},
     1},
    {&CLSID_WAVEParser,
     "quartz.dll",
     u"Wave Parser",
     MERIT_UNLIKELY,
     {{false, &MEDIATYPE_Stream, &MEDIASUBTYPE_WAVE}, {true, &MEDIATYPE_Audio, &GUID_NULL}},
     2},
    // The other audio formats, decoded by libavformat and libavcodec into PCM on its one output pin.
    {&CLSID_LibavAudioSource,
     "lavsource.ax",
     u"Audio File Source (libavformat)",
     MERIT_UNLIKELY,
     {{true, &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}},
     1},
};

std::basic_string<WCHAR> GuidText(REFGUID guid) {
    WCHAR text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

} // namespace

const char* BuiltinFilterModule(REFCLSID classId) {
    for (const FilterRow& row : kFilters) {
        if (IsEqualCLSID(*row.classId, classId)) {
            return row.module;
        }
    }
    return nullptr;
}

std::vector<BuiltinFilter> BuiltinFilters() {
    std::vector<BuiltinFilter> filters;
    for (const FilterRow& row : kFilters) {
        BuiltinFilter filter;
        filter.data.merit = row.merit;
        for (int index = 0; index < row.pinCount; ++index) {
            FilterPin pin;
            pin.flags = row.pins[index].output ? REG_PINFLAG_B_OUTPUT : 0;
            pin.instances = 1;
            pin.majorTypes.push_back(*row.pins[index].majorType);
            pin.subTypes.push_back(*row.pins[index].subtype);
            filter.data.pins.push_back(pin);
        }
        filter.values.classId = *row.classId;
        filter.values.displayName =
            u"@device:sw:" + GuidText(CLSID_LegacyAmFilterCategory) + u"\\" + GuidText(*row.classId);
        filter.values.strings["friendlyname"] = row.name;
        filter.values.strings["clsid"] = GuidText(*row.classId);
        filter.values.dwords["merit"] = row.merit;
        filters.push_back(std::move(filter));
    }
    return filters;
}

} // namespace platform
