// SPDX-License-Identifier: LGPL-2.1-or-later
// Registering and unregistering component servers in the library's tree below HKEY_LOCAL_MACHINE, with the
// reference count that keeps a component registered by file name until every registration is undone.
#include "componentlib/ClassIdText.h"
#include "scrivane/ComponentLibrary.h"
#include "componentlib/KeyPath.h"
#include "componentlib/KeyTree.h"
#include "componentlib/RegistryValues.h"
#include "componentlib/ResultMapping.h"

using namespace componentlib;

namespace {

const char kRefCount[] = "RefCount";

bool IsEmpty(const char* text) {
    return text != nullptr && text[0] == '\0';
}

// The count of registrations by file name; a missing or unreadable count is 0.
bool ReadRefCount(const KeyPath& componentKey, DWORD& count) {
    count = 0;
    tagOVVALUETYPE type = OVVALUE_OTHER;
    unsigned long size = 0;
    return ReadTypedValue(HKEY_LOCAL_MACHINE, componentKey.Text(), kRefCount, &type,
                          reinterpret_cast<unsigned char*>(&count), sizeof count, &size) == ERROR_SUCCESS;
}

tagOVINTRFCRESULT WriteRefCount(const KeyPath& componentKey, DWORD count) {
    return RegistryResult(WriteTypedValue(HKEY_LOCAL_MACHINE, componentKey.Text(), kRefCount, OVVALUE_DWORD,
                                          reinterpret_cast<const unsigned char*>(&count), sizeof count));
}

tagOVINTRFCRESULT RegisterComponent(HINSTANCE module, REFGUID classId, const char* friendlyName,
                                    const char* category, int byFileName) {
    if (module == nullptr || IsEmpty(category)) {
        return OVRESULT_INVALID_PARAMETER;
    }
    // A handle that names no module, or a path that does not fit, would record a file that is not this one.
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        return OVRESULT_INVALID_PARAMETER;
    }
    const char* file = byFileName != 0 ? PathFindFileNameA(path) : path;

    char classIdText[kClassIdTextSize];
    tagOVINTRFCRESULT result = ClsidToText(classId, classIdText, sizeof classIdText);
    if (result != OVRESULT_OK) {
        return result;
    }
    KeyPath componentKey = ComponentKey(classIdText);
    KeyPath memberKey;
    if (category != nullptr) {
        memberKey = CategoryMemberKey(category, classIdText);
        if (memberKey.TooLong()) {
            return OVRESULT_INVALID_PARAMETER;
        }
    }

    // A null friendly name is refused by the write, before anything is written.
    result = RegistryResult(WriteStringValue(HKEY_LOCAL_MACHINE, componentKey.Text(), nullptr, friendlyName));
    if (result != OVRESULT_OK) {
        return result;
    }
    result = RegistryResult(WriteStringValue(HKEY_LOCAL_MACHINE, componentKey.Text(), "File", file));
    if (result != OVRESULT_OK) {
        return result;
    }
    if (category != nullptr) {
        result =
            RegistryResult(WriteStringValue(HKEY_LOCAL_MACHINE, memberKey.Text(), nullptr, friendlyName));
        if (result != OVRESULT_OK) {
            return result;
        }
    }
    if (byFileName == 0) {
        return OVRESULT_OK;
    }
    DWORD count = 0;
    ReadRefCount(componentKey, count);
    return WriteRefCount(componentKey, count + 1);
}

tagOVINTRFCRESULT UnregisterComponent(REFGUID classId, const char* category) {
    if (IsEmpty(category)) {
        return OVRESULT_INVALID_PARAMETER;
    }
    char classIdText[kClassIdTextSize];
    tagOVINTRFCRESULT result = ClsidToText(classId, classIdText, sizeof classIdText);
    if (result != OVRESULT_OK) {
        return result;
    }
    KeyPath componentKey = ComponentKey(classIdText);
    KeyPath memberKey;
    if (category != nullptr) {
        memberKey = CategoryMemberKey(category, classIdText);
        if (memberKey.TooLong()) {
            return OVRESULT_INVALID_PARAMETER;
        }
    }

    DWORD count = 0;
    if (ReadRefCount(componentKey, count) && count - 1 != 0) {
        return WriteRefCount(componentKey, count - 1); // still registered by someone else
    }
    if (category != nullptr) {
        result = RegistryResult(DeleteKeyTree(HKEY_LOCAL_MACHINE, memberKey.Text()));
        if (result != OVRESULT_OK) {
            return result;
        }
        DeleteEmptyKey(HKEY_LOCAL_MACHINE, CategoryKey(category).Text());
    }
    DeleteEmptyKey(HKEY_LOCAL_MACHINE, CategoriesKey().Text());

    LONG error = DeleteKeyTree(HKEY_LOCAL_MACHINE, componentKey.Text());
    if (error == ERROR_ACCESS_DENIED) {
        return OVRESULT_ACCESS_DENIED;
    }
    if (error != ERROR_SUCCESS) {
        return OVRESULT_OK; // nothing was registered
    }
    DeleteEmptyKey(HKEY_LOCAL_MACHINE, kComponentRootKey);
    DeleteEmptyKey(HKEY_LOCAL_MACHINE, kVendorKey);
    return OVRESULT_OK;
}

} // namespace

tagOVINTRFCRESULT __stdcall OVRegisterServer(HINSTANCE module, GUID const& classId, char const* friendlyName,
                                             char const* category, char const* /*reserved1*/,
                                             char const* /*reserved2*/) {
    return RegisterComponent(module, classId, friendlyName, category, 0);
}

tagOVINTRFCRESULT __stdcall OVRegisterServerEx(HINSTANCE module, GUID const& classId,
                                               char const* friendlyName, char const* category,
                                               char const* /*reserved1*/, char const* /*reserved2*/,
                                               int byFileName) {
    return RegisterComponent(module, classId, friendlyName, category, byFileName);
}

tagOVINTRFCRESULT __stdcall OVUnregisterServer(GUID const& classId, char const* category,
                                               char const* /*reserved1*/, char const* /*reserved2*/) {
    return UnregisterComponent(classId, category);
}
