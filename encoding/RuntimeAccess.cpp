// SPDX-License-Identifier: LGPL-2.1-or-later
// Loading the Windows Media Format runtime and creating its profile manager and writer.
#include "encoding/RuntimeAccess.h"

namespace {

const char kRuntimeModule[] = "wmvcore.dll";

typedef HRESULT(WINAPI* CreateProfileManagerFunction)(IWMProfileManager** manager);
typedef HRESULT(WINAPI* CreateWriterFunction)(IUnknown* reserved, IWMWriter** writer);

HRESULT LastErrorAsResult() {
    const LONG error = static_cast<LONG>(GetLastError());
    if (error > 0) {
        return static_cast<HRESULT>(0x80070000u | (static_cast<DWORD>(error) & 0xFFFFu));
    }
    // A loader that failed without saying why must still read as a failure.
    return error == 0 ? E_FAIL : static_cast<HRESULT>(error);
}

// Export addresses are untyped; the detour through a plain function pointer type keeps the cast explicit.
template <class Function> Function ExportAs(FARPROC address) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

} // namespace

HRESULT LoadRuntimeExport(LPCSTR exportName, FARPROC* address) {
    *address = nullptr;
    HMODULE module = GetModuleHandleA(kRuntimeModule);
    if (module == nullptr) {
        module = LoadLibraryA(kRuntimeModule);
    }
    if (module == nullptr) {
        return LastErrorAsResult();
    }
    *address = GetProcAddress(module, exportName);
    if (*address == nullptr) {
        return LastErrorAsResult();
    }
    return S_OK;
}

HRESULT CreateProfileManager(IWMProfileManager** manager) {
    *manager = nullptr;
    FARPROC address = nullptr;
    const HRESULT hr = LoadRuntimeExport("WMCreateProfileManager", &address);
    if (FAILED(hr)) {
        return hr;
    }
    return ExportAs<CreateProfileManagerFunction>(address)(manager);
}

HRESULT CreateWriter(IWMWriter** writer) {
    *writer = nullptr;
    FARPROC address = nullptr;
    const HRESULT hr = LoadRuntimeExport("WMCreateWriter", &address);
    if (FAILED(hr)) {
        return hr;
    }
    return ExportAs<CreateWriterFunction>(address)(nullptr, writer);
}
