// SPDX-License-Identifier: LGPL-2.1-or-later
// References every export of the component registry library, for the decorated-name check: compiled once by
// the platform compiler's rules (clang, i686-pc-windows-msvc) and once by mingw-w64, each object file lists
// the names under which a caller reaches the exports. The platform types are declared by their SDK tags only,
// since those tags are what the names encode.
struct _GUID;
typedef _GUID GUID;
struct IUnknown;
struct HKEY__;
typedef HKEY__* HKEY;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
union _LARGE_INTEGER;
typedef _LARGE_INTEGER LARGE_INTEGER;

#define OV_EXPORT
#include "scrivane/ComponentLibraryDeclarations.h"

template <class Function> void* AddressOf(Function function) {
    return reinterpret_cast<void*>(function);
}

void* const exportedFunctions[] = {
    AddressOf(&OVCreateInstance),
    AddressOf(&OVFreeUnusedLibraries),
    AddressOf(&OVEnumComponents),
    AddressOf(&OVGetComponentFriendlyName),
    AddressOf(&OVConvertCLSIDToString),
    AddressOf(&OVQueryRegistrySubKeyNameForComponent),
    AddressOf(&OVSaveComponentPropertyValue),
    AddressOf(&OVRetrieveComponentPropertyValue),
    AddressOf(&OVSaveObjectPropertyValue),
    AddressOf(&OVRetrieveObjectPropertyValue),
    AddressOf(&OVGenerateObjectID),
    AddressOf(&OVGetObjectKey),
    AddressOf(&OVQueryRegistrySubKeyNameForObjectSettings),
    AddressOf(&OVRegisterServer),
    AddressOf(&OVRegisterServerEx),
    AddressOf(&OVUnregisterServer),
    AddressOf(&OVGetRegistryStringValueData),
    AddressOf(&OVSetRegistryStringValueData),
    AddressOf(&OVAddRegistryKey),
    AddressOf(&OVDeleteRegistryValueName),
    AddressOf(&OVDeleteRegistryKey),
    AddressOf(&OVCopyRegistryKey),
    AddressOf(&OVSetIniFileStringValueData),
    AddressOf(&OVGetIniFileStringValueData),
    AddressOf(&OVGetIniFileKeyNames),
    AddressOf(&OVDeleteIniFileKeyName),
    AddressOf(&OVDeleteIniFileSectionName),
    AddressOf(&OVMeasureTiming),
};

// Constructor, destructor and assignment have no address to take; using them references them.
void UseEveryMember(COVGlobalMemObj& other) {
    COVGlobalMemObj block;
    block = other;
    block.Create(0, nullptr, nullptr, nullptr);
    block.Destroy(nullptr);
}
