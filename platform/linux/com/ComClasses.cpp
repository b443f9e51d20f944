// SPDX-License-Identifier: LGPL-2.1-or-later
// CoCreateInstance, CoGetClassObject and CoFreeUnusedLibraries: the platform's built-in classes first, then
// in-process servers registered under HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32.
//
// A server module is loaded once and kept in a table until CoFreeUnusedLibraries finds that its
// DllCanUnloadNow answers S_OK. That happens at once, as Windows does for a single-threaded apartment; the
// delay Windows grants multithreaded apartments is not kept.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "com/BuiltinClassFactory.h"
#include "dshow/BuiltinFilters.h"
#include "platform/ComGuard.h"
#include "platform/linux/helpers/apartment.h"
#include "platform/linux/sdk/combase.h"
#include "platform/linux/sdk/kernel.h"
#include "platform/linux/sdk/registry.h"

namespace {

typedef HRESULT(STDAPICALLTYPE* DllGetClassObjectFunction)(REFCLSID clsid, REFIID riid, void** object);
typedef HRESULT(STDAPICALLTYPE* DllCanUnloadNowFunction)();

// The loaded servers, one load each. The lock is held while a server's entry points run, so that no module is
// released while another thread is inside it; it is re-entrant for servers that create objects themselves.
struct ServerTable {
    std::recursive_mutex lock;
    std::vector<HMODULE> modules;
};

// An export as the function type it has; going through void (*)() tells the compiler the cast is meant.
template <class Function> Function Export(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

ServerTable& Servers() {
    static auto* table = new ServerTable; // never destroyed: objects may be created during exit
    return *table;
}

std::string ClassKeyPath(REFCLSID clsid) {
    OLECHAR text[39];
    StringFromGUID2(clsid, text, 39);
    std::string path = "CLSID\\";
    for (const OLECHAR* at = text; *at; ++at) {
        path += static_cast<char>(*at);
    }
    return path + "\\InprocServer32";
}

// %NAME% replaced by the environment variable's value; an unknown name stays as written, as Windows leaves
// it.
std::string ExpandEnvironment(const std::string& text) {
    std::string expanded;
    size_t at = 0;
    while (at < text.size()) {
        const size_t open = text.find('%', at);
        const size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        if (close == std::string::npos) {
            expanded.append(text, at, std::string::npos);
            break;
        }
        expanded.append(text, at, open - at);
        const std::string name = text.substr(open + 1, close - open - 1);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        expanded += value ? std::string(value) : text.substr(open, close - open + 1);
        at = close + 1;
    }
    return expanded;
}

// The registered server file of a class; without a registration, the platform's own module of its
// DirectShow filters, found by the module search.
HRESULT FindServerFile(REFCLSID clsid, std::string& file) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_CLASSES_ROOT, ClassKeyPath(clsid).c_str(), 0, KEY_QUERY_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND) {
        if (const char* module = platform::BuiltinFilterModule(clsid)) {
            file = module;
            return S_OK;
        }
    }
    if (status != ERROR_SUCCESS) {
        return status == ERROR_FILE_NOT_FOUND ? REGDB_E_CLASSNOTREG : REGDB_E_READREGDB;
    }
    DWORD type = 0;
    DWORD size = 0;
    status = RegQueryValueExA(key, nullptr, nullptr, &type, nullptr, &size);
    std::vector<BYTE> data(size + 1, 0);
    if (status == ERROR_SUCCESS) {
        status = RegQueryValueExA(key, nullptr, nullptr, &type, data.data(), &size);
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return REGDB_E_CLASSNOTREG;
    }
    file = reinterpret_cast<const char*>(data.data());
    if (type == REG_EXPAND_SZ) {
        file = ExpandEnvironment(file);
    }
    return file.empty() ? REGDB_E_CLASSNOTREG : S_OK;
}

// The table's load of a server file: an earlier load is reused, a new one is kept.
HRESULT LoadServer(const std::string& file, HMODULE& module) {
    module = LoadLibraryA(file.c_str());
    if (!module) {
        // The loader's own error, as Windows reports it (ERROR_MOD_NOT_FOUND for a missing file).
        const DWORD error = GetLastError();
        return error ? HRESULT_FROM_WIN32(error) : CO_E_DLLNOTFOUND;
    }
    ServerTable& servers = Servers();
    for (HMODULE loaded : servers.modules) {
        if (loaded == module) {
            FreeLibrary(module); // the table holds one load already
            return S_OK;
        }
    }
    servers.modules.push_back(module);
    return S_OK;
}

// The registry lookup and the server table allocate; the entry points' callers get E_OUTOFMEMORY instead.
HRESULT GetServerClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return GuardedCall([&] {
        std::string file;
        HRESULT result = FindServerFile(clsid, file);
        if (FAILED(result)) {
            return result;
        }
        std::lock_guard<std::recursive_mutex> guard(Servers().lock);
        HMODULE module = nullptr;
        result = LoadServer(file, module);
        if (FAILED(result)) {
            return result;
        }
        auto getClassObject = Export<DllGetClassObjectFunction>(module, "DllGetClassObject");
        if (!getClassObject) {
            return CO_E_DLLNOTFOUND;
        }
        return getClassObject(clsid, riid, object);
    });
}

bool WantsInProcess(DWORD context) {
    return (context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) != 0;
}

} // namespace

extern "C" HRESULT STDAPICALLTYPE CoGetClassObject(REFCLSID clsid, DWORD context, LPVOID, REFIID riid,
                                                   LPVOID* object) {
    if (!object) {
        return E_INVALIDARG;
    }
    *object = nullptr;
    if (!platform::ComUsableOnThisThread()) {
        return CO_E_NOTINITIALIZED;
    }
    if (!WantsInProcess(context)) {
        return REGDB_E_CLASSNOTREG;
    }
    if (const platform::BuiltinClass* builtin = platform::FindBuiltinClass(clsid)) {
        return platform::CreateBuiltinClassFactory(*builtin, riid, object);
    }
    return GetServerClassObject(clsid, riid, object);
}

extern "C" HRESULT STDAPICALLTYPE CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context,
                                                   REFIID riid, LPVOID* object) {
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!platform::ComUsableOnThisThread()) {
        return CO_E_NOTINITIALIZED;
    }
    if (!WantsInProcess(context)) {
        return REGDB_E_CLASSNOTREG;
    }
    if (const platform::BuiltinClass* builtin = platform::FindBuiltinClass(clsid)) {
        return builtin->create(outer, riid, object);
    }
    IClassFactory* factory = nullptr;
    HRESULT result = GetServerClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(result)) {
        return result;
    }
    result = factory->CreateInstance(outer, riid, object);
    factory->Release();
    return result;
}

extern "C" void STDAPICALLTYPE CoFreeUnusedLibraries() {
    ServerTable& servers = Servers();
    std::lock_guard<std::recursive_mutex> guard(servers.lock);
    // A server's DllMain may load another while it goes, so the walk is over a copy of the table; without
    // the memory for the copy nothing is unloaded this time.
    GuardedCall([&] {
        const std::vector<HMODULE> loaded = servers.modules;
        for (HMODULE module : loaded) {
            auto canUnloadNow = Export<DllCanUnloadNowFunction>(module, "DllCanUnloadNow");
            if (!canUnloadNow || canUnloadNow() != S_OK) {
                continue;
            }
            servers.modules.erase(std::find(servers.modules.begin(), servers.modules.end(), module));
            FreeLibrary(module);
        }
        return S_OK;
    });
}
