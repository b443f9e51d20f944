// SPDX-License-Identifier: LGPL-2.1-or-later
// Component and object property values, and the path of an object's settings key.
#include <cstring>

#include "componentlib/ClassIdText.h"
#include "scrivane/ComponentLibrary.h"
#include "componentlib/KeyPath.h"
#include "componentlib/RegistryValues.h"
#include "componentlib/ResultMapping.h"
#include "componentlib/TextResult.h"

using namespace componentlib;

namespace {

// The settings key of an object: its default settings when client is null, else the client's settings.
// A client name that does not end inside its record, or a path that would not fit, is refused.
tagOVINTRFCRESULT ObjectSettingsKey(REFGUID classId, REFGUID objectId, const tagOVCLIENTID* client,
                                    KeyPath& path) {
    char classIdText[kClassIdTextSize];
    tagOVINTRFCRESULT result = ClsidToText(classId, classIdText, sizeof classIdText);
    if (result != OVRESULT_OK) {
        return result;
    }
    char objectIdText[kClassIdTextSize];
    if (ClsidToText(objectId, objectIdText, sizeof objectIdText) != OVRESULT_OK) {
        return OVRESULT_OBJECT_ID_CONVERSION_FAILED;
    }
    if (client == nullptr) {
        path = ObjectDefaultSettingsKey(classIdText, objectIdText);
        return OVRESULT_OK;
    }
    if (std::memchr(client->szClientName, '\0', sizeof client->szClientName) == nullptr) {
        return OVRESULT_INVALID_PARAMETER;
    }
    path = ObjectClientSettingsKey(classIdText, objectIdText, client->szClientName);
    return path.TooLong() ? OVRESULT_INVALID_PARAMETER : OVRESULT_OK;
}

HKEY SettingsRoot(int perUser) {
    return perUser != 0 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

} // namespace

tagOVINTRFCRESULT __stdcall OVSaveComponentPropertyValue(GUID const& classId, char const* name,
                                                         tagOVVALUETYPE type, unsigned char* const data,
                                                         unsigned long size) {
    char classIdText[kClassIdTextSize];
    tagOVINTRFCRESULT result = ClsidToText(classId, classIdText, sizeof classIdText);
    if (result != OVRESULT_OK) {
        return result;
    }
    return RegistryResult(
        WriteTypedValue(HKEY_LOCAL_MACHINE, ComponentKey(classIdText).Text(), name, type, data, size));
}

tagOVINTRFCRESULT __stdcall OVRetrieveComponentPropertyValue(GUID const& classId, char const* name,
                                                             tagOVVALUETYPE* type,
                                                             unsigned char* const buffer, unsigned long size,
                                                             unsigned long* valueSize) {
    if (valueSize == nullptr) {
        return OVRESULT_INVALID_PARAMETER;
    }
    char classIdText[kClassIdTextSize];
    tagOVINTRFCRESULT result = ClsidToText(classId, classIdText, sizeof classIdText);
    if (result != OVRESULT_OK) {
        return result;
    }
    return RegistryResult(ReadTypedValue(HKEY_LOCAL_MACHINE, ComponentKey(classIdText).Text(), name, type,
                                         buffer, size, valueSize));
}

tagOVINTRFCRESULT __stdcall OVSaveObjectPropertyValue(GUID const& classId, GUID const& objectId,
                                                      tagOVCLIENTID const& client, int perUser,
                                                      char const* name, tagOVVALUETYPE type,
                                                      unsigned char* const data, unsigned long size) {
    KeyPath path;
    tagOVINTRFCRESULT result = ObjectSettingsKey(classId, objectId, &client, path);
    if (result != OVRESULT_OK) {
        return result;
    }
    return RegistryResult(WriteTypedValue(SettingsRoot(perUser), path.Text(), name, type, data, size));
}

tagOVINTRFCRESULT __stdcall OVRetrieveObjectPropertyValue(GUID const& classId, GUID const& objectId,
                                                          tagOVCLIENTID const& client, int perUser,
                                                          int defaults, char const* name,
                                                          tagOVVALUETYPE* type, unsigned char* const buffer,
                                                          unsigned long size, unsigned long* valueSize) {
    if (valueSize == nullptr) {
        return OVRESULT_INVALID_PARAMETER;
    }
    KeyPath path;
    tagOVINTRFCRESULT result = ObjectSettingsKey(classId, objectId, defaults != 0 ? nullptr : &client, path);
    if (result != OVRESULT_OK) {
        return result;
    }
    // Default settings are machine-wide whatever the per-user flag says.
    HKEY root = defaults != 0 ? HKEY_LOCAL_MACHINE : SettingsRoot(perUser);
    return RegistryResult(ReadTypedValue(root, path.Text(), name, type, buffer, size, valueSize));
}

tagOVINTRFCRESULT __stdcall OVQueryRegistrySubKeyNameForObjectSettings(
    GUID const& classId, GUID const& objectId, tagOVCLIENTID const& client, int defaults, char* buffer,
    unsigned long size, unsigned long* needed) {
    KeyPath path;
    tagOVINTRFCRESULT result = ObjectSettingsKey(classId, objectId, defaults != 0 ? nullptr : &client, path);
    if (result != OVRESULT_OK) {
        return result;
    }
    return ReturnText(path.Text(), path.Length(), buffer, size, needed);
}
