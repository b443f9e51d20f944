// SPDX-License-Identifier: LGPL-2.1-or-later
// Finding the module file of a registered component.
#include "componentlib/ComponentFile.h"

#include <cstring>

#include "componentlib/ClassIdText.h"
#include "componentlib/KeyPath.h"
#include "componentlib/RegistryValues.h"

namespace componentlib {

namespace {

// A side-by-side installation: a file or directory named as the executable plus ".sxs" says that the
// components beside the executable win over their registered paths.
bool HasSideBySideMarker(const char* executable) {
    char marker[MAX_PATH + 8];
    size_t length = std::strlen(executable);
    std::memcpy(marker, executable, length);
    std::memcpy(marker + length, ".sxs", 5);
    return PathFileExistsA(marker) != FALSE;
}

} // namespace

tagOVINTRFCRESULT FindComponentFile(REFGUID classId, char (&file)[MAX_PATH]) {
    char classIdText[kClassIdTextSize];
    tagOVINTRFCRESULT result = ClsidToText(classId, classIdText, sizeof classIdText);
    if (result != OVRESULT_OK) {
        return result;
    }
    std::memset(file, 0, sizeof file);
    LONG error = ReadStringValue(HKEY_LOCAL_MACHINE, ComponentKey(classIdText).Text(), "File", file,
                                 sizeof file, nullptr);
    if (error != ERROR_SUCCESS) {
        return error == ERROR_ACCESS_DENIED ? OVRESULT_ACCESS_DENIED : OVRESULT_NOT_REGISTERED;
    }
    // A value stored without its terminator must still end inside the buffer; cut, it would name another
    // file.
    if (file[MAX_PATH - 1] != '\0') {
        return OVRESULT_NOT_REGISTERED;
    }

    char executable[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, executable, sizeof executable);
    if (length == 0 || length >= sizeof executable) {
        return OVRESULT_OK; // the registered name stays as it is
    }
    char directory[MAX_PATH];
    std::memcpy(directory, executable, length + 1);
    PathRemoveFileSpecA(directory);

    char besideExecutable[MAX_PATH];
    if (PathIsFileSpecA(file)) {
        if (PathCombineA(besideExecutable, directory, file) == nullptr) {
            return OVRESULT_LOAD_FAILED;
        }
        lstrcpynA(file, besideExecutable, sizeof file);
        return OVRESULT_OK;
    }
    if (!HasSideBySideMarker(executable)) {
        return OVRESULT_OK;
    }
    if (PathCombineA(besideExecutable, directory, PathFindFileNameA(file)) != nullptr &&
        PathFileExistsA(besideExecutable)) {
        lstrcpynA(file, besideExecutable, sizeof file);
    }
    return OVRESULT_OK;
}

} // namespace componentlib
