// SPDX-License-Identifier: LGPL-2.1-or-later
// The general registry exports, below any root key the caller names.
#include "scrivane/ComponentLibrary.h"
#include "componentlib/KeyTree.h"
#include "componentlib/RegistryValues.h"
#include "componentlib/ResultMapping.h"

using namespace componentlib;

tagOVINTRFCRESULT __stdcall OVGetRegistryStringValueData(HKEY root, char const* keyPath,
                                                         char const* valueName, char* buffer,
                                                         unsigned long size, unsigned long* needed) {
    return RegistryResult(ReadStringValue(root, keyPath, valueName, buffer, size, needed),
                          MoreData::BufferTooSmall);
}

tagOVINTRFCRESULT __stdcall OVSetRegistryStringValueData(HKEY root, char const* keyPath,
                                                         char const* valueName, char const* text) {
    return RegistryResult(WriteStringValue(root, keyPath, valueName, text));
}

tagOVINTRFCRESULT __stdcall OVAddRegistryKey(HKEY root, char const* keyPath) {
    return RegistryResult(CreateKey(root, keyPath));
}

tagOVINTRFCRESULT __stdcall OVDeleteRegistryValueName(HKEY root, char const* keyPath, char const* valueName) {
    return RegistryResult(DeleteValue(root, keyPath, valueName));
}

tagOVINTRFCRESULT __stdcall OVDeleteRegistryKey(HKEY root, char const* keyPath) {
    return RegistryResult(DeleteKeyTree(root, keyPath));
}

tagOVINTRFCRESULT __stdcall OVCopyRegistryKey(HKEY sourceRoot, HKEY destinationRoot, char const* sourcePath,
                                              char const* destinationPath) {
    return RegistryResult(CopyKeyTree(sourceRoot, destinationRoot, sourcePath, destinationPath));
}
