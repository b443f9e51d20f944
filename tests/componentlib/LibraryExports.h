// SPDX-License-Identifier: LGPL-2.1-or-later
// The component registry library as the tests reach it. On Windows every function is looked up in
// scrivane.ax under its decorated name with GetProcAddress, as callers built with the platform compiler reach
// it; on Linux the tests link the module.
#pragma once

#include <vector>

#include "scrivane/ComponentLibrary.h"

namespace componentlib_test {

#define OV_LIBRARY_FUNCTIONS(X)                                                                              \
    X(OVCreateInstance)                                                                                      \
    X(OVFreeUnusedLibraries)                                                                                 \
    X(OVEnumComponents)                                                                                      \
    X(OVGetComponentFriendlyName)                                                                            \
    X(OVConvertCLSIDToString)                                                                                \
    X(OVQueryRegistrySubKeyNameForComponent)                                                                 \
    X(OVSaveComponentPropertyValue)                                                                          \
    X(OVRetrieveComponentPropertyValue)                                                                      \
    X(OVSaveObjectPropertyValue)                                                                             \
    X(OVRetrieveObjectPropertyValue)                                                                         \
    X(OVGenerateObjectID)                                                                                    \
    X(OVGetObjectKey)                                                                                        \
    X(OVQueryRegistrySubKeyNameForObjectSettings)                                                            \
    X(OVRegisterServer)                                                                                      \
    X(OVRegisterServerEx)                                                                                    \
    X(OVUnregisterServer)                                                                                    \
    X(OVGetRegistryStringValueData)                                                                          \
    X(OVSetRegistryStringValueData)                                                                          \
    X(OVAddRegistryKey)                                                                                      \
    X(OVDeleteRegistryValueName)                                                                             \
    X(OVDeleteRegistryKey)                                                                                   \
    X(OVCopyRegistryKey)                                                                                     \
    X(OVSetIniFileStringValueData)                                                                           \
    X(OVGetIniFileStringValueData)                                                                           \
    X(OVGetIniFileKeyNames)                                                                                  \
    X(OVDeleteIniFileKeyName)                                                                                \
    X(OVDeleteIniFileSectionName)                                                                            \
    X(OVMeasureTiming)

struct LibraryExports {
#define OV_DECLARE_POINTER(name) decltype(&::name) name;
    OV_LIBRARY_FUNCTIONS(OV_DECLARE_POINTER)
#undef OV_DECLARE_POINTER
};

// The library, resolved once; a name that does not resolve ends the test program with a message.
const LibraryExports& Library();

// A COVGlobalMemObj made and used through the module's exported members.
class SharedBlock {
public:
    SharedBlock();
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock& other);

    void* Create(unsigned long size, const char* name, int* existed, unsigned long* error);
    int Destroy(unsigned long* error);

#ifdef _WIN32
    // What the exported constructor returned; callers built with the platform compiler take it as the object.
    void* ConstructorResult() const {
        return m_constructorResult;
    }
    const void* Object() const {
        return m_object;
    }

private:
    alignas(void*) unsigned char m_object[sizeof(COVGlobalMemObj)];
    void* m_constructorResult;
#else
private:
    COVGlobalMemObj m_object;
#endif
};

#ifdef _WIN32
// Every decorated name in the library's block of scrivane.def.
const std::vector<const char*>& DecoratedExportNames();
HMODULE LibraryModule();
#endif

} // namespace componentlib_test
