// SPDX-License-Identifier: LGPL-2.1-or-later
// The text form of class and object IDs. The system's GUID text is wide; the platform's code page functions
// narrow and widen it, since WCHAR is the 16-bit OLECHAR on both targets and not the C library's wchar_t.
#include "componentlib/ClassIdText.h"

#include <cstring>
#include <memory>

namespace componentlib {

namespace {

constexpr int kWideTextCapacity = 1024; // wide characters for a text to parse, terminator included

struct TaskMemFree {
    void operator()(LPOLESTR text) const { CoTaskMemFree(text); }
};

} // namespace

tagOVINTRFCRESULT ClsidToText(REFGUID id, char* buffer, unsigned long size) {
    LPOLESTR wide = nullptr;
    if (FAILED(StringFromCLSID(id, &wide)) || wide == nullptr) {
        return OVRESULT_CLSID_CONVERSION_FAILED;
    }
    std::unique_ptr<OLECHAR, TaskMemFree> owned(wide);
    char narrow[kClassIdTextSize * 2];
    int written = WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr);
    if (written <= 0) {
        return OVRESULT_CLSID_CONVERSION_FAILED;
    }
    if (buffer == nullptr) {
        return OVRESULT_OK;
    }
    // A part of the text would read as a whole one: a short buffer gets none of it.
    if (size < static_cast<unsigned long>(written)) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return OVRESULT_BUFFER_TOO_SMALL;
    }
    std::memcpy(buffer, narrow, static_cast<size_t>(written));
    return OVRESULT_OK;
}

tagOVINTRFCRESULT TextToClsid(const char* text, GUID* id) {
    WCHAR wide[kWideTextCapacity];
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, wide, kWideTextCapacity) <= 0) {
        return OVRESULT_CLSID_PARSE_FAILED;
    }
    return FAILED(CLSIDFromString(wide, id)) ? OVRESULT_CLSID_PARSE_FAILED : OVRESULT_OK;
}

} // namespace componentlib
