// SPDX-License-Identifier: LGPL-2.1-or-later
// LoadedModules: the component modules that OVCreateInstance loaded.
#include "componentlib/LoadedModules.h"

#include <mutex>
#include <new>
#include <vector>

#include "platform/com.h"

namespace componentlib {

namespace {

typedef HRESULT(STDAPICALLTYPE* CanUnloadNowFunction)();

// Made on first use and discarded when the module unloads, without releasing the modules it names.
struct ModuleList {
    std::recursive_mutex lock;
    std::vector<HMODULE> modules;
};

ModuleList& LoadedModules() {
    static ModuleList list;
    return list;
}

bool AgreesToUnload(HMODULE module) {
    auto canUnloadNow = reinterpret_cast<CanUnloadNowFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
    return canUnloadNow != nullptr && canUnloadNow() == S_OK;
}

} // namespace

bool RememberLoadedModule(HMODULE module) {
    ModuleList& list = LoadedModules();
    std::lock_guard<std::recursive_mutex> guard(list.lock);
    try {
        list.modules.push_back(module);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void FreeUnusedModules() {
    ModuleList& list = LoadedModules();
    std::lock_guard<std::recursive_mutex> guard(list.lock);
    // By index, since a component may add entries from inside its DllCanUnloadNow.
    for (size_t index = 0; index < list.modules.size();) {
        HMODULE module = list.modules[index];
        if (AgreesToUnload(module) && FreeLibrary(module)) {
            list.modules.erase(list.modules.begin() + static_cast<std::ptrdiff_t>(index));
        } else {
            ++index;
        }
    }
}

} // namespace componentlib
