// SPDX-License-Identifier: LGPL-2.1-or-later
// The component-side queries: the members of a category, a component's friendly name, the text of a class ID
// and the path of a component's key.
#include "componentlib/ClassIdText.h"
#include "scrivane/ComponentLibrary.h"
#include "componentlib/KeyPath.h"
#include "componentlib/RegistryValues.h"
#include "componentlib/ResultMapping.h"
#include "componentlib/ScopedKey.h"
#include "componentlib/TextResult.h"

using namespace componentlib;

namespace {

constexpr DWORD kNameBufferSize = 1025; // bytes for a subkey name or class name while walking a category

} // namespace

tagOVINTRFCRESULT __stdcall OVEnumComponents(char const* category, GUID* classIds, unsigned long* count) {
    if (category == nullptr || count == nullptr) {
        return OVRESULT_INVALID_PARAMETER;
    }
    if (category[0] == '\0') {
        return OVRESULT_NOT_REGISTERED; // registration refuses empty categories; the path would name them all
    }
    KeyPath path = CategoryKey(category);
    if (path.TooLong()) {
        return OVRESULT_INVALID_PARAMETER;
    }
    ScopedKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.Text(), 0, KEY_READ, key.receive()) != ERROR_SUCCESS) {
        return OVRESULT_NOT_REGISTERED;
    }
    char className[kNameBufferSize];
    DWORD classLength = sizeof className;
    DWORD subkeys = 0;
    if (RegQueryInfoKeyA(key.get(), className, &classLength, nullptr, &subkeys, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return OVRESULT_NOT_REGISTERED;
    }
    unsigned long capacity = classIds != nullptr ? *count : 0;
    unsigned long taken = 0;
    for (DWORD index = 0; index < subkeys; ++index) {
        char name[kNameBufferSize];
        DWORD nameLength = sizeof name;
        if (RegEnumKeyExA(key.get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return OVRESULT_NOT_REGISTERED;
        }
        if (classIds != nullptr) {
            if (taken == capacity) {
                break;
            }
            // A member whose name is no class ID still takes its entry.
            TextToClsid(name, &classIds[taken]);
        }
        ++taken;
    }
    *count = taken;
    return OVRESULT_OK;
}

tagOVINTRFCRESULT __stdcall OVGetComponentFriendlyName(GUID const& classId, char* buffer, unsigned long size,
                                                       unsigned long* needed) {
    char classIdText[kClassIdTextSize];
    tagOVINTRFCRESULT result = ClsidToText(classId, classIdText, sizeof classIdText);
    if (result != OVRESULT_OK) {
        return result;
    }
    LONG error =
        ReadStringValue(HKEY_LOCAL_MACHINE, ComponentKey(classIdText).Text(), nullptr, buffer, size, needed);
    return RegistryResult(error, MoreData::BufferTooSmall, OVRESULT_NOT_REGISTERED);
}

tagOVINTRFCRESULT __stdcall OVConvertCLSIDToString(GUID const& classId, char* buffer, unsigned long size) {
    return ClsidToText(classId, buffer, size);
}

tagOVINTRFCRESULT __stdcall OVQueryRegistrySubKeyNameForComponent(GUID const& classId, char* buffer,
                                                                  unsigned long size, unsigned long* needed) {
    char classIdText[kClassIdTextSize];
    tagOVINTRFCRESULT result = ClsidToText(classId, classIdText, sizeof classIdText);
    if (result != OVRESULT_OK) {
        return result;
    }
    KeyPath path = ComponentKey(classIdText);
    return ReturnText(path.Text(), path.Length(), buffer, size, needed);
}
