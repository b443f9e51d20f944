// SPDX-License-Identifier: LGPL-2.1-or-later
// Registration of the module's classes: COM class keys, then the filter mapper.
#include "baseclasses/FilterRegistration.h"

#include <string>

#include "platform/ComPtr.h"
#include "platform/AnsiText.h"
#include "baseclasses/Module.h"

namespace {

// A mapper result of "not found" means there was nothing to remove, which is what was wanted.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070002);

HRESULT NotFoundIsSuccess(HRESULT hr) {
    return hr == kNotFound ? S_OK : hr;
}

class RegistryKey {
public:
    RegistryKey() = default;
    ~RegistryKey() {
        if (m_key) {
            RegCloseKey(m_key);
        }
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    LONG Create(HKEY parent, const std::string& name) {
        return RegCreateKeyExA(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                               &m_key, nullptr);
    }
    LONG SetString(LPCSTR name, const std::string& value) {
        return RegSetValueExA(m_key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1));
    }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

std::string ClassKeyName(const CLSID& classId) {
    WCHAR text[40];
    StringFromGUID2(classId, text, 40);
    return "CLSID\\" + AnsiFromWide(text);
}

HRESULT ModulePath(std::string* path) {
    char buffer[MAX_PATH + 1];
    DWORD length = GetModuleFileNameA(ModuleInstance(), buffer, sizeof(buffer));
    if (length == 0 || length >= sizeof(buffer)) {
        DWORD error = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        return HRESULT_FROM_WIN32(error ? error : ERROR_INVALID_FUNCTION);
    }
    path->assign(buffer, length);
    return S_OK;
}

HRESULT RegisterClassKey(const CFactoryTemplate& entry, const std::string& modulePath) {
    RegistryKey classKey;
    LONG error = classKey.Create(HKEY_CLASSES_ROOT, ClassKeyName(*entry.m_ClsID));
    if (error == ERROR_SUCCESS) {
        error = classKey.SetString(nullptr, AnsiFromWide(entry.m_Name));
    }
    RegistryKey serverKey;
    if (error == ERROR_SUCCESS) {
        error = serverKey.Create(classKey.Get(), "InprocServer32");
    }
    if (error == ERROR_SUCCESS) {
        error = serverKey.SetString(nullptr, modulePath);
    }
    if (error == ERROR_SUCCESS) {
        error = serverKey.SetString("ThreadingModel", "Both");
    }
    return HRESULT_FROM_WIN32(static_cast<DWORD>(error));
}

HRESULT DeleteClassKey(const CFactoryTemplate& entry) {
    DWORD error = SHDeleteKeyA(HKEY_CLASSES_ROOT, ClassKeyName(*entry.m_ClsID).c_str());
    return error == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(error);
}

// COM for the length of one registration: initialised here unless the thread had it in another mode.
class ComScope {
public:
    ComScope() : m_result(CoInitialize(nullptr)) {}
    ~ComScope() {
        if (SUCCEEDED(m_result)) {
            CoUninitialize();
        }
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    HRESULT Result() const { return m_result == RPC_E_CHANGED_MODE ? S_OK : m_result; }

private:
    HRESULT m_result;
};

// The platform's filter mapper, through IFilterMapper2 where it has it, else IFilterMapper.
struct Mapper {
    ComPtr<IFilterMapper2> mapper2;
    ComPtr<IFilterMapper> mapper;

    HRESULT Create() {
        HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                      mapper2.ReceiveVoid());
        if (SUCCEEDED(hr)) {
            return hr;
        }
        return CoCreateInstance(CLSID_FilterMapper, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper,
                                mapper.ReceiveVoid());
    }

    HRESULT Unregister(const AMOVIESETUP_FILTER& filter) {
        if (mapper2) {
            return NotFoundIsSuccess(mapper2->UnregisterFilter(nullptr, nullptr, *filter.clsID));
        }
        return NotFoundIsSuccess(mapper->UnregisterFilter(*filter.clsID));
    }

    HRESULT Register(const AMOVIESETUP_FILTER& filter) {
        HRESULT hr = Unregister(filter);
        if (FAILED(hr)) {
            return hr;
        }
        if (mapper2) {
            REGFILTER2 data = {};
            data.dwVersion = 1;
            data.dwMerit = filter.dwMerit;
            data.cPins = filter.nPins;
            data.rgPins = filter.lpPin;
            return NotFoundIsSuccess(
                mapper2->RegisterFilter(*filter.clsID, filter.strName, nullptr, nullptr, nullptr, &data));
        }
        hr = NotFoundIsSuccess(mapper->RegisterFilter(*filter.clsID, filter.strName, filter.dwMerit));
        for (UINT i = 0; SUCCEEDED(hr) && i < filter.nPins; ++i) {
            const AMOVIESETUP_PIN& pin = filter.lpPin[i];
            hr = NotFoundIsSuccess(mapper->RegisterPin(
                *filter.clsID, pin.strName, pin.bRendered, pin.bOutput, pin.bZero, pin.bMany,
                pin.clsConnectsToFilter ? *pin.clsConnectsToFilter : CLSID_NULL, pin.strConnectsToPin));
            for (UINT t = 0; SUCCEEDED(hr) && t < pin.nMediaTypes; ++t) {
                const AMOVIESETUP_MEDIATYPE& type = pin.lpMediaType[t];
                hr = NotFoundIsSuccess(mapper->RegisterPinType(
                    *filter.clsID, pin.strName, type.clsMajorType ? *type.clsMajorType : GUID_NULL,
                    type.clsMinorType ? *type.clsMinorType : GUID_NULL));
            }
        }
        return hr;
    }
};

// Steps 3 to 5 of both directions: the mapper for every filter entry, COM around it.
HRESULT UpdateMapper(const CFactoryTemplate* templates, int count, bool doRegister) {
    ComScope com;
    HRESULT hr = com.Result();
    if (FAILED(hr)) {
        return hr;
    }
    {
        Mapper mapper;
        hr = mapper.Create();
        for (int i = 0; SUCCEEDED(hr) && i < count; ++i) {
            const AMOVIESETUP_FILTER* filter = templates[i].m_pAMovieSetup_Filter;
            if (filter) {
                hr = doRegister ? mapper.Register(*filter) : mapper.Unregister(*filter);
            }
        }
    }
    // The mapper is gone; its module may go too, before COM is uninitialised.
    CoFreeUnusedLibraries();
    return hr;
}

} // namespace

HRESULT ModuleRegisterServer(const CFactoryTemplate* templates, int count) {
    std::string modulePath;
    HRESULT hr = ModulePath(&modulePath);
    for (int i = 0; SUCCEEDED(hr) && i < count; ++i) {
        hr = RegisterClassKey(templates[i], modulePath);
    }
    if (FAILED(hr)) {
        return hr;
    }
    return UpdateMapper(templates, count, true);
}

HRESULT ModuleUnregisterServer(const CFactoryTemplate* templates, int count) {
    std::string modulePath;
    HRESULT hr = ModulePath(&modulePath);
    if (FAILED(hr)) {
        return hr;
    }
    hr = UpdateMapper(templates, count, false);
    for (int i = 0; SUCCEEDED(hr) && i < count; ++i) {
        hr = DeleteClassKey(templates[i]);
    }
    return hr;
}
