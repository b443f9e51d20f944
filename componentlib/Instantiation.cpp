// SPDX-License-Identifier: LGPL-2.1-or-later
// OVCreateInstance and OVFreeUnusedLibraries: instantiating components from their registered module files,
// and releasing the modules that agree to go.
#include <memory>

#include "componentlib/ComponentFile.h"
#include "scrivane/ComponentLibrary.h"
#include "componentlib/LoadedModules.h"

using namespace componentlib;

namespace {

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID classId, REFIID interfaceId, void** object);

struct ModuleRelease {
    void operator()(HINSTANCE__* module) const { FreeLibrary(module); }
};
typedef std::unique_ptr<HINSTANCE__, ModuleRelease> LoadedModule;

struct InterfaceRelease {
    void operator()(IUnknown* object) const { object->Release(); }
};

} // namespace

tagOVINTRFCRESULT __stdcall OVCreateInstance(GUID const& classId, IUnknown* outer, unsigned long /*context*/,
                                             GUID const& interfaceId, void** object) {
    if (object == nullptr) {
        return OVRESULT_INVALID_PARAMETER;
    }
    *object = nullptr;
    char file[MAX_PATH];
    tagOVINTRFCRESULT result = FindComponentFile(classId, file);
    if (result != OVRESULT_OK) {
        return result;
    }
    LoadedModule module(LoadLibraryA(file));
    if (module == nullptr) {
        return OVRESULT_LOAD_FAILED;
    }
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module.get(), "DllGetClassObject")));
    if (getClassObject == nullptr) {
        return OVRESULT_NO_CLASS_OBJECT_ENTRY;
    }
    IClassFactory* rawFactory = nullptr;
    if (FAILED(getClassObject(classId, IID_IClassFactory, reinterpret_cast<void**>(&rawFactory))) ||
        rawFactory == nullptr) {
        return OVRESULT_CLASS_OBJECT_FAILED;
    }
    std::unique_ptr<IClassFactory, InterfaceRelease> factory(rawFactory);
    if (FAILED(factory->CreateInstance(outer, interfaceId, object))) {
        *object = nullptr;
        return OVRESULT_CREATE_FAILED;
    }
    factory.reset();
    if (!RememberLoadedModule(module.get())) {
        // Without its entry the module could never be released, so the instance is given up.
        static_cast<IUnknown*>(*object)->Release();
        *object = nullptr;
        return OVRESULT_CREATE_FAILED;
    }
    module.release(); // stays loaded until OVFreeUnusedLibraries finds it willing to go
    return OVRESULT_OK;
}

void __stdcall OVFreeUnusedLibraries() {
    FreeUnusedModules();
}
