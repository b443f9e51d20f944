// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/FilterFactory.h"

#include <filesystem>

#include "platform/ComPtr.h"
#include "tools/scrivane-encode/commandline/WideText.h"
#ifndef _WIN32
#include "platform/linux/helpers/paths.h"
#endif

namespace scrivane_encode {

// Creates a filter through COM, and on any failure there loads the module and asks its exported
// DllGetClassObject for a class factory, which needs no registration. The new filter's reference
// goes to the caller. PathForFilters separately prepares the file name such filters are given.
HRESULT CreateFilter(REFCLSID classId, const char* module, IBaseFilter** filter) {
    HRESULT hr =
        CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(filter));
    if (SUCCEEDED(hr)) {
        return hr;
    }
    // Kept loaded for the life of the process: the filter's code lives in it.
    HMODULE loaded = LoadLibraryA(module);
    if (!loaded) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    typedef HRESULT(STDAPICALLTYPE * GetClassObjectFunction)(REFCLSID, REFIID, void**);
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(loaded, "DllGetClassObject")));
    if (!getClassObject) {
        // The error is read straight after the failed lookup, before another call can overwrite
        // it.
        return HRESULT_FROM_WIN32(GetLastError());
    }
    ComPtr<IClassFactory> factory;
    hr = getClassObject(classId, IID_IClassFactory, factory.ReceiveVoid());
    if (FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

std::basic_string<WCHAR> PathForFilters(const std::string& path) {
#ifdef _WIN32
    const std::string windowsPath = path;
#else
    // A relative path is resolved against the current directory first: a.wav in /tmp becomes
    // /tmp/a.wav, then the Windows form.
    const std::string windowsPath = platform::WindowsPathFromHost(std::filesystem::absolute(path).string());
#endif
    return WideFromMultiByte(CP_ACP, windowsPath);
}

} // namespace scrivane_encode
