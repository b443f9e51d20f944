// SPDX-License-Identifier: LGPL-2.1-or-later
// scrivane.ax's COM entry points: the factory table with its one class, the filter's setup data for the
// filter mapper, and DllMain, DllRegisterServer, DllUnregisterServer, DllGetClassObject, DllCanUnloadNow over
// them. On Windows the entry points are exported by name through componentlib/scrivane.def.
#include "baseclasses/FilterRegistration.h"
#include "baseclasses/Module.h"
#include "scrivane/OrvellScrivane.h"
#include "filter/WriterFilterObject.h"

#ifdef _WIN32
#define SCRIVANE_ENTRY_POINT(type) STDAPI_(type)
#else
#define SCRIVANE_ENTRY_POINT(type) extern "C" DECLSPEC_EXPORT type STDAPICALLTYPE
#endif

namespace {

// The registration advertises audio of any subtype; the pin decides at connection time.
const AMOVIESETUP_MEDIATYPE kPinTypes[] = {{&MEDIATYPE_Audio, &GUID_NULL}};

WCHAR kPinName[] = WIDE("Input");

const AMOVIESETUP_PIN kPins[] = {{
    kPinName,
    FALSE,       // rendered
    FALSE,       // output
    FALSE,       // zero instances allowed
    FALSE,       // many instances
    &CLSID_NULL, // connects to filter
    WIDE("Output"),
    1,
    kPinTypes,
}};

// MERIT_DO_NOT_USE: intelligent connection never picks the filter; applications add it themselves.
const AMOVIESETUP_FILTER kFilterSetup = {&CLSID_OrvellScrivane, SCRIVANE_FILTER_NAME, MERIT_DO_NOT_USE, 1,
                                         kPins};

const CFactoryTemplate kTemplates[] = {{
    SCRIVANE_FILTER_NAME,
    &CLSID_OrvellScrivane,
    WriterFilterObject::CreateInstance,
    nullptr,
    &kFilterSetup,
}};
constexpr int kTemplateCount = sizeof kTemplates / sizeof kTemplates[0];

} // namespace

SCRIVANE_ENTRY_POINT(BOOL) DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    return ModuleEntryPoint(kTemplates, kTemplateCount, instance, reason);
}

SCRIVANE_ENTRY_POINT(HRESULT) DllRegisterServer() {
    return ModuleRegisterServer(kTemplates, kTemplateCount);
}

SCRIVANE_ENTRY_POINT(HRESULT) DllUnregisterServer() {
    return ModuleUnregisterServer(kTemplates, kTemplateCount);
}

SCRIVANE_ENTRY_POINT(HRESULT) DllGetClassObject(REFCLSID classId, REFIID riid, LPVOID* object) {
    return ModuleGetClassObject(kTemplates, kTemplateCount, classId, riid, object);
}

SCRIVANE_ENTRY_POINT(HRESULT) DllCanUnloadNow() {
    return ModuleCanUnloadNow();
}
