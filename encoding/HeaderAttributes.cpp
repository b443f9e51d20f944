// SPDX-License-Identifier: LGPL-2.1-or-later
// The filter's descriptive attributes: checked and copied when set, read back by the runtime's rule, and
// given to a writer's header.
#include "encoding/HeaderAttributes.h"

#include "platform/ComputedAttributes.h"

#include <cstring>
#include <string>

#include "platform/ComPtr.h"
#include "platform/WmContract.h"

namespace {

typedef std::char_traits<WCHAR> Units;

bool SameName(LPCWSTR name, const WCHAR* other) {
    return Units::length(name) == Units::length(other) &&
           Units::compare(name, other, Units::length(name)) == 0;
}

// The encoder settings mark a file for DRM; these stay theirs.
bool IsDrmAttribute(LPCWSTR name) {
    return SameName(name, g_wszWMUse_DRM) || SameName(name, g_wszWMDRM_Flags) ||
           SameName(name, g_wszWMDRM_Level);
}

bool ValueFits(WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length) {
    switch (type) {
    case WMT_TYPE_DWORD:
    case WMT_TYPE_BOOL:
        return length == 4;
    case WMT_TYPE_QWORD:
        return length == 8;
    case WMT_TYPE_WORD:
        return length == 2;
    case WMT_TYPE_STRING: {
        if (length < sizeof(WCHAR) || length % sizeof(WCHAR) != 0) {
            return false;
        }
        WCHAR last;
        std::memcpy(&last, value + length - sizeof(WCHAR), sizeof(last));
        return last == 0;
    }
    case WMT_TYPE_BINARY:
        return true;
    default: // a GUID, or no type at all
        return false;
    }
}

size_t TextBytes(const std::basic_string<WCHAR>& text) {
    return (text.size() + 1) * sizeof(WCHAR);
}

// Stores what a read-back needs and checks the room the caller gave.
template <typename Length> HRESULT NeedRoom(Length* length, size_t needed, bool buffered) {
    const Length room = *length;
    *length = static_cast<Length>(needed);
    return buffered && room < needed ? ASF_E_BUFFERTOOSMALL : S_OK;
}

} // namespace

HRESULT HeaderAttributes::Make(LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length,
                               size_t largest, Attribute* made) {
    if (!name || !*name || Units::length(name) > kMaxNameLength || (!value && length != 0)) {
        return E_INVALIDARG;
    }
    if (IsDrmAttribute(name)) {
        return NS_E_ATTRIBUTE_NOT_ALLOWED;
    }
    if (IsComputedAttribute(name)) {
        return NS_E_ATTRIBUTE_READ_ONLY;
    }
    if (length > largest || !ValueFits(type, value, length)) {
        return E_INVALIDARG;
    }
    made->name = name;
    made->type = type;
    made->isPicture = SameName(name, g_wszWMPicture);
    if (!made->isPicture) {
        made->value.assign(value, value + length);
        return S_OK;
    }
    if (type != WMT_TYPE_BINARY) {
        return E_INVALIDARG;
    }
    // The record as the file holds it is read back as it was given; a WM_PICTURE as its parts.
    if (wmpicture::Parse(value, length, &made->picture)) {
        made->value.assign(value, value + length);
        return S_OK;
    }
    if (length != sizeof(WM_PICTURE)) {
        return E_INVALIDARG;
    }
    WM_PICTURE given;
    std::memcpy(&given, value, sizeof(given));
    if (!given.pwszMIMEType || !*given.pwszMIMEType || !given.pbData || given.dwDataLen == 0) {
        return E_INVALIDARG;
    }
    Picture& picture = made->picture;
    picture.mimeType = given.pwszMIMEType;
    picture.description = given.pwszDescription ? given.pwszDescription : Text();
    picture.pictureType = given.bPictureType;
    if (sizeof(WM_PICTURE) + TextBytes(picture.mimeType) + TextBytes(picture.description) + given.dwDataLen >
        largest) {
        return E_INVALIDARG;
    }
    picture.data.assign(given.pbData, given.pbData + given.dwDataLen);
    return S_OK;
}

HRESULT HeaderAttributes::Store(LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value, DWORD length,
                                size_t largest, WORD* index) {
    Attribute made;
    const HRESULT hr = Make(name, type, value, length, largest, &made);
    if (FAILED(hr)) {
        return hr;
    }
    for (size_t at = 0; at < attributes.size(); ++at) {
        if (attributes[at].name == made.name) {
            attributes[at] = std::move(made);
            if (index) {
                *index = static_cast<WORD>(at);
            }
            return S_OK;
        }
    }
    if (attributes.size() == 0xFFFF) {
        return E_INVALIDARG; // the count is a WORD
    }
    attributes.push_back(std::move(made));
    if (index) {
        *index = static_cast<WORD>(attributes.size() - 1);
    }
    return S_OK;
}

HRESULT HeaderAttributes::Set(LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value, WORD length) {
    return Store(name, type, value, length, kMaxAttributeBytes, nullptr);
}

HRESULT HeaderAttributes::Add(LPCWSTR name, WORD languageIndex, WMT_ATTR_DATATYPE type, const BYTE* value,
                              DWORD length, WORD* index) {
    if (languageIndex != 0) {
        return E_INVALIDARG;
    }
    return Store(name, type, value, length, kMaxLargeAttributeBytes, index);
}

HRESULT HeaderAttributes::Modify(WORD index, WORD languageIndex, WMT_ATTR_DATATYPE type, const BYTE* value,
                                 DWORD length) {
    if (index >= attributes.size() || languageIndex != 0) {
        return E_INVALIDARG;
    }
    Attribute made;
    const HRESULT hr =
        Make(attributes[index].name.c_str(), type, value, length, kMaxLargeAttributeBytes, &made);
    if (SUCCEEDED(hr)) {
        attributes[index] = std::move(made);
    }
    return hr;
}

HRESULT HeaderAttributes::Delete(WORD index) {
    if (index >= attributes.size()) {
        return E_INVALIDARG;
    }
    attributes.erase(attributes.begin() + index);
    return S_OK;
}

size_t HeaderAttributes::ValueBytes(const Attribute& attribute) {
    if (!attribute.isPicture || !attribute.value.empty()) {
        return attribute.value.size();
    }
    const Picture& picture = attribute.picture;
    return sizeof(WM_PICTURE) + TextBytes(picture.mimeType) + TextBytes(picture.description) +
           picture.data.size();
}

HRESULT HeaderAttributes::CopyValueOut(const Attribute& attribute, WMT_ATTR_DATATYPE* type, BYTE* value,
                                       DWORD* length) {
    *type = attribute.type;
    if (!attribute.isPicture || !attribute.value.empty()) {
        const HRESULT hr = NeedRoom(length, attribute.value.size(), value != nullptr);
        if (SUCCEEDED(hr) && value && !attribute.value.empty()) {
            std::memcpy(value, attribute.value.data(), attribute.value.size());
        }
        return hr;
    }
    // The structure first, then the parts it points at, in the caller's buffer.
    const Picture& picture = attribute.picture;
    const size_t mimeAt = sizeof(WM_PICTURE);
    const size_t descriptionAt = mimeAt + TextBytes(picture.mimeType);
    const size_t dataAt = descriptionAt + TextBytes(picture.description);
    const HRESULT hr = NeedRoom(length, ValueBytes(attribute), value != nullptr);
    if (FAILED(hr) || !value) {
        return hr;
    }
    std::memcpy(value + mimeAt, picture.mimeType.c_str(), TextBytes(picture.mimeType));
    std::memcpy(value + descriptionAt, picture.description.c_str(), TextBytes(picture.description));
    std::memcpy(value + dataAt, picture.data.data(), picture.data.size());
    WM_PICTURE read = {};
    read.pwszMIMEType = reinterpret_cast<LPWSTR>(value + mimeAt);
    read.bPictureType = picture.pictureType;
    read.pwszDescription = reinterpret_cast<LPWSTR>(value + descriptionAt);
    read.dwDataLen = static_cast<DWORD>(picture.data.size());
    read.pbData = value + dataAt;
    std::memcpy(value, &read, sizeof(read));
    return S_OK;
}

HRESULT HeaderAttributes::GetByIndexEx(WORD index, WCHAR* name, WORD* nameLength, WMT_ATTR_DATATYPE* type,
                                       WORD* languageIndex, BYTE* value, DWORD* length) const {
    if (!nameLength || !type || !length) {
        return E_POINTER;
    }
    if (index >= attributes.size()) {
        return E_INVALIDARG;
    }
    const Attribute& attribute = attributes[index];
    if (languageIndex) {
        *languageIndex = 0;
    }
    // Both sizes are stored whatever the room, so one call tells the caller both.
    const HRESULT named = NeedRoom(nameLength, attribute.name.size() + 1, name != nullptr);
    const HRESULT valued = CopyValueOut(attribute, type, value, length);
    if (FAILED(named) || FAILED(valued)) {
        return ASF_E_BUFFERTOOSMALL;
    }
    if (name) {
        std::memcpy(name, attribute.name.c_str(), TextBytes(attribute.name));
    }
    return S_OK;
}

HRESULT HeaderAttributes::GetByIndex(WORD index, WCHAR* name, WORD* nameLength, WMT_ATTR_DATATYPE* type,
                                     BYTE* value, WORD* length) const {
    if (!nameLength || !type || !length) {
        return E_POINTER;
    }
    // A WORD holds every length from here on.
    if (index < attributes.size() && ValueBytes(attributes[index]) > 0xFFFF) {
        return NS_E_INVALID_REQUEST;
    }
    DWORD longLength = *length;
    const HRESULT hr = GetByIndexEx(index, name, nameLength, type, nullptr, value, &longLength);
    *length = static_cast<WORD>(longLength);
    return hr;
}

HRESULT HeaderAttributes::GetByName(LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) const {
    if (!type || !length) {
        return E_POINTER;
    }
    if (!name) {
        return E_INVALIDARG;
    }
    for (const Attribute& attribute : attributes) {
        if (SameName(name, attribute.name.c_str())) {
            if (ValueBytes(attribute) > 0xFFFF) {
                return NS_E_INVALID_REQUEST;
            }
            DWORD longLength = *length;
            const HRESULT hr = CopyValueOut(attribute, type, value, &longLength);
            *length = static_cast<WORD>(longLength);
            return hr;
        }
    }
    return ASF_E_NOTFOUND;
}

HRESULT HeaderAttributes::Indices(LPCWSTR name, const WORD* languageIndex, WORD* indices, WORD* count) const {
    if (!count) {
        return E_POINTER;
    }
    std::vector<WORD> found;
    // Every attribute is in language 0.
    if (!languageIndex || *languageIndex == 0) {
        for (size_t at = 0; at < attributes.size(); ++at) {
            if (!name || SameName(name, attributes[at].name.c_str())) {
                found.push_back(static_cast<WORD>(at));
            }
        }
    }
    const HRESULT hr = NeedRoom(count, found.size(), indices != nullptr);
    if (SUCCEEDED(hr) && indices && !found.empty()) {
        std::memcpy(indices, found.data(), found.size() * sizeof(WORD));
    }
    return hr;
}

HRESULT HeaderAttributes::GiveTo(IWMHeaderInfo* header) const {
    ComPtr<IWMHeaderInfo3> longHeader; // asked for on the first value that needs it
    for (const Attribute& attribute : attributes) {
        const BYTE* value = attribute.value.data();
        DWORD length = static_cast<DWORD>(attribute.value.size());
        WM_PICTURE given = {};
        if (attribute.isPicture) {
            // The writer copies what the structure points at before the call returns.
            const Picture& picture = attribute.picture;
            given.pwszMIMEType = const_cast<WCHAR*>(picture.mimeType.c_str());
            given.bPictureType = picture.pictureType;
            given.pwszDescription = const_cast<WCHAR*>(picture.description.c_str());
            given.dwDataLen = static_cast<DWORD>(picture.data.size());
            given.pbData = const_cast<BYTE*>(picture.data.data());
            value = reinterpret_cast<const BYTE*>(&given);
            length = sizeof(given);
        }
        HRESULT hr;
        if (ValueBytes(attribute) <= kMaxAttributeBytes) {
            hr = header->SetAttribute(0, attribute.name.c_str(), attribute.type, value,
                                      static_cast<WORD>(length));
        } else if (longHeader ||
                   SUCCEEDED(hr = header->QueryInterface(IID_IWMHeaderInfo3, longHeader.ReceiveVoid()))) {
            WORD index = 0;
            hr =
                longHeader->AddAttribute(0, attribute.name.c_str(), &index, attribute.type, 0, value, length);
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}
