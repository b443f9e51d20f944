// SPDX-License-Identifier: LGPL-2.1-or-later
// Named typed values for stream properties and header attributes.
#include "wmruntime/TypedValues.h"

#include <cstring>

namespace wmruntime {

namespace {

bool LengthFits(WMT_ATTR_DATATYPE type, DWORD length) {
    switch (type) {
    case WMT_TYPE_DWORD:
    case WMT_TYPE_BOOL:
        return length == 4;
    case WMT_TYPE_QWORD:
        return length == 8;
    case WMT_TYPE_WORD:
        return length == 2;
    case WMT_TYPE_GUID:
        return length == sizeof(GUID);
    case WMT_TYPE_STRING:
        return length % sizeof(WCHAR) == 0;
    case WMT_TYPE_BINARY:
        return true;
    }
    return false;
}

} // namespace

HRESULT TypedValues::Set(const WCHAR* name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length) {
    if (!name || !*name || (!value && length != 0)) {
        return E_INVALIDARG;
    }
    if (!LengthFits(type, length)) {
        return E_INVALIDARG;
    }
    TypedValue entry{WideString(name), type, std::vector<BYTE>(value, value + length)};
    for (TypedValue& existing : values) {
        if (existing.name == entry.name) {
            existing = std::move(entry);
            return S_OK;
        }
    }
    values.push_back(std::move(entry));
    return S_OK;
}

const TypedValue* TypedValues::Find(const WideString& name) const {
    for (const TypedValue& entry : values) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

DWORD TypedValues::Number(const WideString& name, DWORD fallback) const {
    const TypedValue* entry = Find(name);
    if (!entry || (entry->type != WMT_TYPE_DWORD && entry->type != WMT_TYPE_BOOL)) {
        return fallback;
    }
    DWORD number = 0;
    std::memcpy(&number, entry->bytes.data(), sizeof(number));
    return number;
}

HRESULT TypedValues::CopyOut(const TypedValue& entry, WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* length) {
    if (!type || !length) {
        return E_POINTER;
    }
    const DWORD needed = static_cast<DWORD>(entry.bytes.size());
    const DWORD room = *length;
    *type = entry.type;
    *length = needed;
    if (!value) {
        return S_OK;
    }
    if (room < needed) {
        return ASF_E_BUFFERTOOSMALL;
    }
    std::memcpy(value, entry.bytes.data(), needed);
    return S_OK;
}

} // namespace wmruntime
