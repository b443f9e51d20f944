// SPDX-License-Identifier: LGPL-2.1-or-later
// Modules: LoadLibraryA, FreeLibrary, GetModuleHandleA, GetProcAddress and GetModuleFileNameA over the
// dynamic loader, with Windows load counts and DllMain calls (see module.h).
//
// A bare name is searched for in the executable's directory, then in each directory of $SCRIVANE_PATH
// (':'-separated; relative entries are left out), then in the platform library's own directory; never in
// the current directory. As on Windows, a bare name that matches a module already in the process (compared
// case-insensitively) is that module, and a name without an extension gets ".dll"; a trailing dot means "no
// extension". A name with a path is a Windows path, mapped as paths.h says. File names themselves are
// case-sensitive on Linux.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/Win32Guard.h"
#include "core/PrivateFiles.h"
#include "platform/linux/sdk/kernel.h"
#include "platform/linux/helpers/module.h"
#include "platform/linux/helpers/paths.h"

namespace {

typedef BOOL(WINAPI* DllMainFunction)(HINSTANCE module, DWORD reason, LPVOID reserved);

struct LoadedModule {
    void* handle;         // our dlopen reference
    std::string hostPath; // resolved path of the file
    int count;            // LoadLibraryA calls not yet matched by FreeLibrary
    bool linkedIn;        // in the process before LoadLibraryA saw it: never unloaded, no DllMain calls
};

// The loader lock: re-entrant, since a DllMain may load or free other modules.
std::recursive_mutex& LoaderLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

std::map<HMODULE, LoadedModule>& Loaded() {
    static auto* modules = new std::map<HMODULE, LoadedModule>;
    return *modules;
}

// Modules whose last FreeLibrary has come but which the dynamic loader keeps mapped (one that defines unique
// C++ symbols is never unmapped): to the Win32 functions they are gone until LoadLibraryA loads them again.
std::set<HMODULE>& Unloaded() {
    static auto* modules = new std::set<HMODULE>;
    return *modules;
}

HMODULE ToModule(const void* base) {
    return static_cast<HMODULE>(const_cast<void*>(base));
}

HMODULE BaseOfHandle(void* handle) {
    link_map* map = nullptr;
    Dl_info info;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(map->l_ld, &info)) {
        return nullptr;
    }
    return ToModule(info.dli_fbase);
}

std::string ExecutablePath() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

HMODULE ExecutableModule() {
    static const HMODULE executable = BaseOfHandle(dlopen(nullptr, RTLD_NOW));
    return executable;
}

std::string Resolved(const std::string& path) {
    std::string resolved = platform::RealPath(path);
    return resolved.empty() ? path : resolved;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file of any module of the process, or empty when the value names none.
std::string PathOfModule(HMODULE module) {
    if (!module) {
        return std::string();
    }
    auto loaded = Loaded().find(module);
    if (loaded != Loaded().end()) {
        return loaded->second.hostPath;
    }
    if (module == ExecutableModule()) {
        return ExecutablePath();
    }
    if (Unloaded().count(module) != 0) {
        return std::string();
    }
    Dl_info info;
    if (!dladdr(module, &info) || info.dli_fbase != module || !info.dli_fname || !*info.dli_fname) {
        return std::string();
    }
    return Resolved(info.dli_fname);
}

struct ProcessObject {
    std::string path;
    HMODULE module;
};

int CollectObject(dl_phdr_info* info, size_t, void* data) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type != PT_LOAD) {
            continue;
        }
        Dl_info where;
        if (dladdr(reinterpret_cast<void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr), &where)) {
            const HMODULE module = ToModule(where.dli_fbase);
            const std::string path = module == ExecutableModule() ? ExecutablePath() : info->dlpi_name;
            if (!path.empty() && Unloaded().count(module) == 0) {
                static_cast<std::vector<ProcessObject>*>(data)->push_back({path, module});
            }
        }
        break;
    }
    return 0;
}

std::vector<ProcessObject> ProcessObjects() {
    std::vector<ProcessObject> objects;
    dl_iterate_phdr(CollectObject, &objects);
    return objects;
}

// Windows' rule for a module name without an extension.
std::string WithDefaultExtension(const std::string& name) {
    const std::string file = FileNameOf(name);
    if (!file.empty() && file.back() == '.') {
        return name.substr(0, name.size() - 1);
    }
    return file.find('.') == std::string::npos ? name + ".dll" : name;
}

bool HasPath(const std::string& name) {
    return name.find_first_of("/\\:") != std::string::npos;
}

// A module of the process named by a bare file name (case-insensitive) or by a path.
HMODULE FindModule(const std::string& name) {
    if (HasPath(name)) {
        const std::string host = platform::HostPathFromWindows(name.c_str());
        if (host.empty()) {
            return nullptr;
        }
        const std::string resolved = Resolved(host);
        for (const ProcessObject& object : ProcessObjects()) {
            if (Resolved(object.path) == resolved) {
                return object.module;
            }
        }
        return nullptr;
    }
    for (const auto& [module, loaded] : Loaded()) {
        if (strcasecmp(FileNameOf(loaded.hostPath).c_str(), name.c_str()) == 0) {
            return module;
        }
    }
    for (const ProcessObject& object : ProcessObjects()) {
        if (strcasecmp(FileNameOf(object.path).c_str(), name.c_str()) == 0) {
            return object.module;
        }
    }
    return nullptr;
}

bool IsRegularFile(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// The directories of $SCRIVANE_PATH. A relative entry would make the search depend on the current directory,
// where anyone may have put a file of the module's name: it is left out, with a note.
std::vector<std::string> SearchPathDirectories() {
    std::vector<std::string> directories;
    const char* searchPath = std::getenv("SCRIVANE_PATH");
    const std::string list = searchPath ? searchPath : "";
    size_t begin = 0;
    while (begin < list.size()) {
        const size_t end = std::min(list.find(':', begin), list.size());
        const std::string entry = list.substr(begin, end - begin);
        if (entry[0] == '/') {
            directories.push_back(entry);
        } else if (!entry.empty()) {
            platform::NoteOnce("the relative directory \"" + entry +
                               "\" in SCRIVANE_PATH is not searched for modules; give its full path");
        }
        begin = end + 1;
    }
    return directories;
}

// The file a bare name loads; empty when there is none. The executable's directory comes
// first: when it cannot be known the search stops, since guessing would mean the current directory.
std::string SearchBareName(const std::string& name) {
    const std::string executable = ExecutablePath();
    if (executable.empty() || executable[0] != '/') {
        platform::NoteOnce("the program's own directory cannot be read from /proc/self/exe, so no module is "
                           "searched for by name");
        return std::string();
    }
    std::vector<std::string> directories = {DirectoryOf(executable)};
    for (std::string& directory : SearchPathDirectories()) {
        directories.push_back(std::move(directory));
    }
    directories.push_back(platform::PlatformDirectory());
    for (const std::string& directory : directories) {
        const std::string candidate = directory + "/" + name;
        if (!directory.empty() && IsRegularFile(candidate)) {
            return candidate;
        }
    }
    return std::string();
}

DWORD ErrorFromLoader(const char* message) {
    const std::string text = message ? message : "";
    if (text.find("cannot open shared object file") != std::string::npos) {
        return text.find("Permission denied") != std::string::npos ? ERROR_ACCESS_DENIED
                                                                   : ERROR_MOD_NOT_FOUND;
    }
    if (text.find("undefined symbol") != std::string::npos) {
        return ERROR_PROC_NOT_FOUND;
    }
    return ERROR_BAD_EXE_FORMAT;
}

// An export of the module itself: dlsym also searches a library's dependencies, GetProcAddress must not.
void* FindOwnExport(HMODULE module, void* handle, const char* name) {
    void* symbol = dlsym(handle, name);
    Dl_info info;
    if (!symbol || !dladdr(symbol, &info) || info.dli_fbase != module) {
        return nullptr;
    }
    return symbol;
}

BOOL CallDllMain(HMODULE module, void* handle, DWORD reason) {
    auto entry = reinterpret_cast<DllMainFunction>(FindOwnExport(module, handle, "DllMain"));
    return entry ? entry(module, reason, nullptr) : TRUE;
}

void Unload(HMODULE module, void* handle, const std::string& path) {
    Loaded().erase(module);
    dlclose(handle);
    if (void* stillMapped = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(stillMapped);
        Unloaded().insert(module);
    }
}

// Enters a module loaded by LoadLibraryA in the table and attaches it; a refused attach is followed at once
// by the detach, and the module goes again, as on Windows.
HMODULE Attach(HMODULE module, void* handle, const std::string& path) {
    Unloaded().erase(module);
    Loaded()[module] = LoadedModule{handle, path, 1, false};
    if (!CallDllMain(module, handle, DLL_PROCESS_ATTACH)) {
        CallDllMain(module, handle, DLL_PROCESS_DETACH);
        Unload(module, handle, path);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return module;
}

HMODULE LoadFile(const std::string& hostPath) {
    const std::string path = Resolved(hostPath);
    if (void* present = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        const HMODULE module = BaseOfHandle(present);
        auto loaded = Loaded().find(module);
        if (loaded != Loaded().end()) {
            ++loaded->second.count;
            dlclose(present);
            return module;
        }
        if (Unloaded().count(module) != 0) {
            return Attach(module, present, path);
        }
        Loaded()[module] = LoadedModule{present, path, 1, true};
        return module;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* message = dlerror();
        OutputDebugStringA((std::string("LoadLibraryA: ") + (message ? message : path) + "\n").c_str());
        SetLastError(ErrorFromLoader(message));
        return nullptr;
    }
    return Attach(BaseOfHandle(handle), handle, path);
}

// A handle for dlsym on any module of the process; closeAfter says whether the caller must dlclose it.
void* SymbolHandle(HMODULE module, bool& closeAfter) {
    closeAfter = false;
    auto loaded = Loaded().find(module);
    if (loaded != Loaded().end()) {
        return loaded->second.handle;
    }
    closeAfter = true;
    if (module == ExecutableModule()) {
        return dlopen(nullptr, RTLD_NOW);
    }
    const std::string path = PathOfModule(module);
    return path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
}

} // namespace

namespace platform {

HMODULE ModuleFromAddress(const void* address) {
    Dl_info info;
    if (!address || !dladdr(address, &info)) {
        return nullptr;
    }
    return ToModule(info.dli_fbase);
}

std::string PlatformDirectory() {
    Dl_info info;
    if (!dladdr(reinterpret_cast<void*>(&LoadLibraryA), &info) || !info.dli_fname) {
        return std::string();
    }
    return DirectoryOf(Resolved(info.dli_fname));
}

} // namespace platform

extern "C" HMODULE WINAPI LoadLibraryA(LPCSTR fileName) {
    return platform::GuardedWin32<HMODULE>(nullptr, [&]() -> HMODULE {
        if (!fileName || !*fileName) {
            SetLastError(fileName ? ERROR_MOD_NOT_FOUND : ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        const std::string name = WithDefaultExtension(fileName);
        std::lock_guard<std::recursive_mutex> guard(LoaderLock());
        std::string hostPath;
        if (HasPath(name)) {
            hostPath = platform::HostPathFromWindows(name.c_str());
        } else if (const HMODULE present = FindModule(name)) {
            hostPath = PathOfModule(present);
        } else {
            hostPath = SearchBareName(name);
        }
        if (hostPath.empty() || !IsRegularFile(hostPath)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        return LoadFile(hostPath);
    });
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE module) {
    return platform::GuardedWin32<BOOL>(FALSE, [&]() -> BOOL {
        std::lock_guard<std::recursive_mutex> guard(LoaderLock());
        auto found = Loaded().find(module);
        if (found == Loaded().end()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return FALSE;
        }
        LoadedModule& loaded = found->second;
        if (loaded.linkedIn || --loaded.count > 0) {
            return TRUE;
        }
        CallDllMain(module, loaded.handle, DLL_PROCESS_DETACH);
        Unload(module, loaded.handle, std::string(loaded.hostPath));
        return TRUE;
    });
}

extern "C" HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    return platform::GuardedWin32<HMODULE>(nullptr, [&]() -> HMODULE {
        if (!moduleName) {
            return ExecutableModule();
        }
        std::lock_guard<std::recursive_mutex> guard(LoaderLock());
        const HMODULE module = FindModule(WithDefaultExtension(moduleName));
        if (!module) {
            SetLastError(ERROR_MOD_NOT_FOUND);
        }
        return module;
    });
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName) {
    return platform::GuardedWin32<FARPROC>(nullptr, [&]() -> FARPROC {
        if (!module) {
            module = ExecutableModule();
        }
        std::lock_guard<std::recursive_mutex> guard(LoaderLock());
        if (PathOfModule(module).empty()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        // Values up to 0xFFFF are ordinals; ELF modules export by name only.
        if (reinterpret_cast<UINT_PTR>(procName) <= 0xFFFF) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        bool closeAfter = false;
        void* handle = SymbolHandle(module, closeAfter);
        void* symbol = handle ? FindOwnExport(module, handle, procName) : nullptr;
        if (handle && closeAfter) {
            dlclose(handle);
        }
        if (!symbol) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
        return reinterpret_cast<FARPROC>(symbol);
    });
}

extern "C" DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size) {
    return platform::GuardedWin32<DWORD>(0, [&]() -> DWORD {
        std::string hostPath;
        {
            std::lock_guard<std::recursive_mutex> guard(LoaderLock());
            hostPath = PathOfModule(module ? module : ExecutableModule());
        }
        if (hostPath.empty()) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
        const std::string text = platform::WindowsPathFromHost(hostPath);
        if (size == 0 || !fileName) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        if (text.size() < size) {
            std::memcpy(fileName, text.c_str(), text.size() + 1);
            return static_cast<DWORD>(text.size());
        }
        // Too long: cut to the buffer, terminated, and report the buffer's size, as Windows does since Vista.
        std::memcpy(fileName, text.c_str(), size - 1);
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    });
}

extern "C" BOOL WINAPI DisableThreadLibraryCalls(HMODULE module) {
    // Threads never cause DllMain calls here, so there is nothing to switch off.
    std::lock_guard<std::recursive_mutex> guard(LoaderLock());
    if (PathOfModule(module).empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}
