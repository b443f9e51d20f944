// SPDX-License-Identifier: LGPL-2.1-or-later
// The component registry library's exported types and functions, written against the platform's type names
// alone (GUID, IUnknown, HKEY, HINSTANCE, LARGE_INTEGER) so that the decorated-name check can compile exactly
// these declarations for the platform compiler. Callers include scrivane/ComponentLibrary.h instead.
//
// Text is zero-terminated ANSI; sizes are in bytes; buffers and out-parameters belong to the caller. A
// function that returns text into a buffer stores the needed size (terminator included) when the buffer is
// null or too small.
#pragma once

#ifndef OV_EXPORT
#error "include scrivane/ComponentLibrary.h"
#endif

enum tagOVINTRFCRESULT {
    OVRESULT_OK = 0,
    OVRESULT_LOAD_FAILED = 1,                 // the component's module file cannot be loaded
    OVRESULT_NO_CLASS_OBJECT_ENTRY = 2,       // the module does not export "DllGetClassObject"
    OVRESULT_CLASS_OBJECT_FAILED = 3,         // "DllGetClassObject" failed for the class and IClassFactory
    OVRESULT_CREATE_FAILED = 4,               // the class factory's CreateInstance failed
    OVRESULT_NOT_REGISTERED = 5,              // component key, "File", friendly name or category missing
    OVRESULT_CLSID_CONVERSION_FAILED = 6,     // a component class ID has no text form
    OVRESULT_CLSID_PARSE_FAILED = 7,          // a text is not a class ID (never returned by an export)
    OVRESULT_OBJECT_ID_CONVERSION_FAILED = 8, // an object ID has no text form
    OVRESULT_BUFFER_TOO_SMALL = 10,           // the needed size has been stored
    OVRESULT_INVALID_PARAMETER = 12,          // a required argument is null or empty, or a path too long
    OVRESULT_REGISTRY_ERROR = 13,             // any other registry failure, missing keys and values included
    OVRESULT_ACCESS_DENIED = 14,              // the system refused access
    OVRESULT_INI_FILE_ERROR = 15,             // any other INI-file failure, missing or empty entries included
};

// The type of a property value: what the save functions write and what the retrieve functions report.
enum tagOVVALUETYPE {
    OVVALUE_OTHER = -1, // reported for every other registry type; saving any unknown type writes REG_NONE
    OVVALUE_BINARY = 0, // REG_BINARY
    OVVALUE_DWORD = 1,  // REG_DWORD
    OVVALUE_STRING = 2, // REG_SZ
};

// Names the client whose object settings are meant. The library reads only szClientName, which must be
// zero-terminated within the array; an empty name stands for the client "Default Client".
struct tagOVCLIENTID {
    char szClientName[256];
};

// Components and instantiation. Component data lives below HKEY_LOCAL_MACHINE in
// "SOFTWARE\Orvell Tech\Component Installed\{CLSID}"; category members in "...\Category\<name>\{CLSID}".
OV_EXPORT tagOVINTRFCRESULT __stdcall OVCreateInstance(GUID const& classId, IUnknown* outer,
                                                       unsigned long context, GUID const& interfaceId,
                                                       void** object);
OV_EXPORT void __stdcall OVFreeUnusedLibraries();
// count: in, the capacity of classIds in entries (ignored when classIds is null); out, the members found or
// written.
OV_EXPORT tagOVINTRFCRESULT __stdcall OVEnumComponents(char const* category, GUID* classIds,
                                                       unsigned long* count);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVGetComponentFriendlyName(GUID const& classId, char* buffer,
                                                                 unsigned long size, unsigned long* needed);
// The class ID's text with its terminator, 39 bytes; a smaller buffer receives an empty string and
// OVRESULT_BUFFER_TOO_SMALL, never a part of the text.
OV_EXPORT tagOVINTRFCRESULT __stdcall OVConvertCLSIDToString(GUID const& classId, char* buffer,
                                                             unsigned long size);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVQueryRegistrySubKeyNameForComponent(GUID const& classId, char* buffer,
                                                                            unsigned long size,
                                                                            unsigned long* needed);

// Component and object properties. perUser, defaults and renew are flags: 0 is no.
OV_EXPORT tagOVINTRFCRESULT __stdcall OVSaveComponentPropertyValue(GUID const& classId, char const* name,
                                                                   tagOVVALUETYPE type,
                                                                   unsigned char* const data,
                                                                   unsigned long size);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVRetrieveComponentPropertyValue(GUID const& classId, char const* name,
                                                                       tagOVVALUETYPE* type,
                                                                       unsigned char* const buffer,
                                                                       unsigned long size,
                                                                       unsigned long* valueSize);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVSaveObjectPropertyValue(GUID const& classId, GUID const& objectId,
                                                                tagOVCLIENTID const& client, int perUser,
                                                                char const* name, tagOVVALUETYPE type,
                                                                unsigned char* const data,
                                                                unsigned long size);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVRetrieveObjectPropertyValue(
    GUID const& classId, GUID const& objectId, tagOVCLIENTID const& client, int perUser, int defaults,
    char const* name, tagOVVALUETYPE* type, unsigned char* const buffer, unsigned long size,
    unsigned long* valueSize);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVGenerateObjectID(GUID const& classId, char const* objectName,
                                                         GUID* objectId, int renew);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVGetObjectKey(GUID const& classId, GUID const& objectId, char* buffer,
                                                     unsigned long size, unsigned long* needed);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVQueryRegistrySubKeyNameForObjectSettings(
    GUID const& classId, GUID const& objectId, tagOVCLIENTID const& client, int defaults, char* buffer,
    unsigned long size, unsigned long* needed);

// Server registration. The two trailing strings are accepted and not read.
OV_EXPORT tagOVINTRFCRESULT __stdcall OVRegisterServer(HINSTANCE module, GUID const& classId,
                                                       char const* friendlyName, char const* category,
                                                       char const* reserved1, char const* reserved2);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVRegisterServerEx(HINSTANCE module, GUID const& classId,
                                                         char const* friendlyName, char const* category,
                                                         char const* reserved1, char const* reserved2,
                                                         int byFileName);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVUnregisterServer(GUID const& classId, char const* category,
                                                         char const* reserved1, char const* reserved2);

// Registry helpers below any root key. A null value name means the key's default value.
OV_EXPORT tagOVINTRFCRESULT __stdcall OVGetRegistryStringValueData(HKEY root, char const* keyPath,
                                                                   char const* valueName, char* buffer,
                                                                   unsigned long size, unsigned long* needed);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVSetRegistryStringValueData(HKEY root, char const* keyPath,
                                                                   char const* valueName, char const* text);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVAddRegistryKey(HKEY root, char const* keyPath);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVDeleteRegistryValueName(HKEY root, char const* keyPath,
                                                                char const* valueName);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVDeleteRegistryKey(HKEY root, char const* keyPath);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVCopyRegistryKey(HKEY sourceRoot, HKEY destinationRoot,
                                                        char const* sourcePath, char const* destinationPath);

// INI-file helpers.
OV_EXPORT tagOVINTRFCRESULT __stdcall OVSetIniFileStringValueData(char const* file, char const* section,
                                                                  char const* key, char const* text);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVGetIniFileStringValueData(char const* file, char const* section,
                                                                  char const* key, char* buffer,
                                                                  unsigned long size, unsigned long* needed);
// The result is each key name followed by a zero, and a final zero.
OV_EXPORT tagOVINTRFCRESULT __stdcall OVGetIniFileKeyNames(char const* file, char const* section,
                                                           char* buffer, unsigned long size,
                                                           unsigned long* needed);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVDeleteIniFileKeyName(char const* file, char const* section,
                                                             char const* key);
OV_EXPORT tagOVINTRFCRESULT __stdcall OVDeleteIniFileSectionName(char const* file, char const* section);

// Time measurement: mode nonzero starts (fills frequency and start), mode 0 ends and reports the elapsed
// microseconds (low 32 bits) through elapsed, a message box with the caption, and an entry labelled label in
// section "OVMeasureTiming" of "C:\OVMeasureTiming.ini". Returns nonzero on success.
OV_EXPORT int __stdcall OVMeasureTiming(int mode, LARGE_INTEGER* frequency, LARGE_INTEGER* start,
                                        unsigned long* elapsed, char const* caption, char const* label);

struct GlobalMemHolder;

// A named (or unnamed) block of shared memory on the paging file, mapped into this process. Assignment
// makes both objects name the same block; the destructor neither unmaps nor closes it: call Destroy first.
class OV_EXPORT COVGlobalMemObj {
public:
    COVGlobalMemObj();
    ~COVGlobalMemObj();
    COVGlobalMemObj(COVGlobalMemObj const&) = delete;
    COVGlobalMemObj& operator=(COVGlobalMemObj const& other);

    // Creates or opens the block and maps all of it; existed is set to 1 when a block of that name was
    // already there (and keeps its own size). Returns the view, or null with the Win32 error in error.
    void* Create(unsigned long size, char const* name, int* existed, unsigned long* error);
    // Unmaps the view and closes the block. Returns 1, or 0 with the Win32 error in error.
    int Destroy(unsigned long* error);

private:
    GlobalMemHolder* m_holder; // shared by every object assigned from this one
};
