// SPDX-License-Identifier: LGPL-2.1-or-later
// Object IDs: the GUID that names each object of a component, kept in the component's "Object ID Map"
// machine-wide, or per user while the machine-wide map cannot be written.
#include "componentlib/ClassIdText.h"
#include "scrivane/ComponentLibrary.h"
#include "componentlib/KeyPath.h"
#include "componentlib/KeyTree.h"
#include "componentlib/RegistryValues.h"
#include "componentlib/ResultMapping.h"

using namespace componentlib;

namespace {

constexpr unsigned long kObjectIdSize = sizeof(GUID);

// A map entry counts as found when it reads into 16 bytes; its type and exact size are not looked at.
bool ReadMapEntry(HKEY root, const KeyPath& mapKey, const char* objectName, GUID* id) {
    tagOVVALUETYPE type = OVVALUE_OTHER;
    unsigned long size = 0;
    return ReadTypedValue(root, mapKey.Text(), objectName, &type, reinterpret_cast<unsigned char*>(id),
                          kObjectIdSize, &size) == ERROR_SUCCESS;
}

LONG WriteMapEntry(HKEY root, const KeyPath& mapKey, const char* objectName, const GUID& id) {
    return WriteTypedValue(root, mapKey.Text(), objectName, OVVALUE_BINARY,
                           reinterpret_cast<const unsigned char*>(&id), kObjectIdSize);
}

// Both maps name the object, differently: the per-user settings join the machine-wide ID's, and the per-user
// entry and settings go once they are copied. Failures leave things as they are.
void MovePerUserSettings(const char* classIdText, const KeyPath& mapKey, const char* objectName,
                         const GUID& machineId, const GUID& userId) {
    char machineText[kClassIdTextSize];
    char userText[kClassIdTextSize];
    if (ClsidToText(machineId, machineText, sizeof machineText) != OVRESULT_OK ||
        ClsidToText(userId, userText, sizeof userText) != OVRESULT_OK) {
        return;
    }
    KeyPath userObject = ObjectKey(classIdText, userText);
    if (CopyKeyTree(HKEY_CURRENT_USER, HKEY_CURRENT_USER, userObject.Text(),
                    ObjectKey(classIdText, machineText).Text()) != ERROR_SUCCESS) {
        return;
    }
    DeleteValue(HKEY_CURRENT_USER, mapKey.Text(), objectName);
    DeleteKeyTree(HKEY_CURRENT_USER, userObject.Text());
}

} // namespace

tagOVINTRFCRESULT __stdcall OVGenerateObjectID(GUID const& classId, char const* objectName, GUID* objectId,
                                               int renew) {
    if (objectId == nullptr) {
        return OVRESULT_INVALID_PARAMETER;
    }
    char classIdText[kClassIdTextSize];
    tagOVINTRFCRESULT result = ClsidToText(classId, classIdText, sizeof classIdText);
    if (result != OVRESULT_OK) {
        return result;
    }
    KeyPath mapKey = ObjectIdMapKey(classIdText);
    bool machineFound = ReadMapEntry(HKEY_LOCAL_MACHINE, mapKey, objectName, objectId);
    GUID userId = {};
    bool userFound = ReadMapEntry(HKEY_CURRENT_USER, mapKey, objectName, &userId);

    if (machineFound && userFound && !IsEqualGUID(*objectId, userId)) {
        MovePerUserSettings(classIdText, mapKey, objectName, *objectId, userId);
    } else if (!machineFound && userFound) {
        // The ID stays the same, so the per-user settings need not move.
        *objectId = userId;
        if (WriteMapEntry(HKEY_LOCAL_MACHINE, mapKey, objectName, userId) == ERROR_SUCCESS) {
            DeleteValue(HKEY_CURRENT_USER, mapKey.Text(), objectName);
        }
    }
    if ((machineFound || userFound) && renew == 0) {
        return OVRESULT_OK;
    }

    if (FAILED(CoCreateGuid(objectId))) {
        return OVRESULT_REGISTRY_ERROR;
    }
    if (WriteMapEntry(HKEY_LOCAL_MACHINE, mapKey, objectName, *objectId) == ERROR_SUCCESS) {
        return OVRESULT_OK;
    }
    return RegistryResult(WriteMapEntry(HKEY_CURRENT_USER, mapKey, objectName, *objectId));
}

tagOVINTRFCRESULT __stdcall OVGetObjectKey(GUID const& classId, GUID const& objectId, char* buffer,
                                           unsigned long size, unsigned long* needed) {
    char classIdText[kClassIdTextSize];
    tagOVINTRFCRESULT result = ClsidToText(classId, classIdText, sizeof classIdText);
    if (result != OVRESULT_OK) {
        return result;
    }
    KeyPath mapKey = ObjectIdMapKey(classIdText);
    const unsigned char* id = reinterpret_cast<const unsigned char*>(&objectId);
    LONG error = FindValueByData(HKEY_LOCAL_MACHINE, mapKey.Text(), id, kObjectIdSize, buffer, size, needed);
    if (error == ERROR_SUCCESS || error == ERROR_MORE_DATA || error == ERROR_ACCESS_DENIED) {
        return RegistryResult(error, MoreData::BufferTooSmall);
    }
    error = FindValueByData(HKEY_CURRENT_USER, mapKey.Text(), id, kObjectIdSize, buffer, size, needed);
    return RegistryResult(error, MoreData::BufferTooSmall);
}
