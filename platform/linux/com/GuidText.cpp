// SPDX-License-Identifier: LGPL-2.1-or-later
// GUIDs as text and new GUIDs: the 38-character braced form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}",
// written in upper case and read in either case, and random (version 4) GUIDs from the kernel's generator.
//
// Only the braced form is read: CLSIDFromString does not look a ProgID up in the registry, so any other
// text is CO_E_CLASSSTRING.
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/linux/sdk/combase.h"

namespace {

const int guidTextLength = 38; // without the terminator

int HexValue(OLECHAR c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads digits hex digits at text; false when one of them is not a hex digit.
bool ReadHex(LPCOLESTR text, int digits, ULONG& value) {
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0) {
            return false;
        }
        value = (value << 4) | static_cast<ULONG>(digit);
    }
    return true;
}

bool HasGuidTextLength(LPCOLESTR text) {
    for (int i = 0; i < guidTextLength; ++i) {
        if (text[i] == 0) {
            return false;
        }
    }
    return text[guidTextLength] == 0;
}

bool ParseGuid(LPCOLESTR text, GUID& guid) {
    if (!HasGuidTextLength(text) || text[0] != '{' || text[9] != '-' || text[14] != '-' || text[19] != '-' ||
        text[24] != '-' || text[37] != '}') {
        return false;
    }
    ULONG value;
    if (!ReadHex(text + 1, 8, value)) {
        return false;
    }
    guid.Data1 = value;
    if (!ReadHex(text + 10, 4, value)) {
        return false;
    }
    guid.Data2 = static_cast<WORD>(value);
    if (!ReadHex(text + 15, 4, value)) {
        return false;
    }
    guid.Data3 = static_cast<WORD>(value);
    // The last eight bytes: two before the fourth dash, six after it.
    const int byteOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(text + byteOffsets[i], 2, value)) {
            return false;
        }
        guid.Data4[i] = static_cast<BYTE>(value);
    }
    return true;
}

// A null text is GUID_NULL. Text that is no GUID leaves GUID_NULL behind.
HRESULT GuidFromString(LPCOLESTR text, GUID* guid, HRESULT badText) {
    if (!guid) {
        return E_INVALIDARG;
    }
    *guid = GUID_NULL;
    if (text && !ParseGuid(text, *guid)) {
        *guid = GUID_NULL;
        return badText;
    }
    return S_OK;
}

HRESULT AllocateGuidText(REFGUID guid, LPOLESTR* text) {
    if (!text) {
        return E_INVALIDARG;
    }
    *text = static_cast<LPOLESTR>(CoTaskMemAlloc((guidTextLength + 1) * sizeof(OLECHAR)));
    if (!*text) {
        return E_OUTOFMEMORY;
    }
    StringFromGUID2(guid, *text, guidTextLength + 1);
    return S_OK;
}

} // namespace

extern "C" int STDAPICALLTYPE StringFromGUID2(REFGUID guid, LPOLESTR text, int length) {
    if (!text || length < guidTextLength + 1) {
        return 0;
    }
    char narrow[guidTextLength + 1];
    std::snprintf(narrow, sizeof narrow, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    for (int i = 0; i <= guidTextLength; ++i) {
        text[i] = static_cast<OLECHAR>(narrow[i]);
    }
    return guidTextLength + 1;
}

extern "C" HRESULT STDAPICALLTYPE StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
    return AllocateGuidText(clsid, text);
}

extern "C" HRESULT STDAPICALLTYPE StringFromIID(REFIID iid, LPOLESTR* text) {
    return AllocateGuidText(iid, text);
}

extern "C" HRESULT STDAPICALLTYPE CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
    return GuidFromString(text, clsid, CO_E_CLASSSTRING);
}

// IIDFromString tells text of the wrong length (E_INVALIDARG, the IID untouched) from text of the right
// length that is no GUID (CO_E_IIDSTRING).
extern "C" HRESULT STDAPICALLTYPE IIDFromString(LPCOLESTR text, LPIID iid) {
    if (text && !HasGuidTextLength(text)) {
        return E_INVALIDARG;
    }
    return GuidFromString(text, iid, CO_E_IIDSTRING);
}

extern "C" HRESULT STDAPICALLTYPE CoCreateGuid(GUID* guid) {
    if (!guid) {
        return E_INVALIDARG;
    }
    BYTE bytes[sizeof(GUID)];
    for (size_t filled = 0; filled < sizeof bytes;) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
        }
        filled += static_cast<size_t>(got);
    }
    GUID made;
    std::memcpy(&made, bytes, sizeof made);
    made.Data3 = static_cast<WORD>((made.Data3 & 0x0FFF) | 0x4000);   // version 4: random
    made.Data4[0] = static_cast<BYTE>((made.Data4[0] & 0x3F) | 0x80); // the RFC 4122 variant
    *guid = made;
    return S_OK;
}
