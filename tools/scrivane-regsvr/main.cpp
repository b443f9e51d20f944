// SPDX-License-Identifier: LGPL-2.1-or-later
// scrivane-regsvr: loads a COM server module with LoadLibraryA and calls its DllRegisterServer, or with -u
// its DllUnregisterServer, and reports the outcome as regsvr32 does on Windows: a message on success (unless
// -s), a message naming the step that failed otherwise, and an exit status that tells the steps apart.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com.h"
#include "platform/linux/helpers/paths.h"

namespace {

// The exit statuses regsvr32 gives for the same outcomes.
enum ExitStatus {
    kSucceeded = 0,
    kBadArguments = 1,
    kLoadFailed = 3,
    kNoEntryPoint = 4,
    kCallFailed = 5,
};

const char kUsage[] = "usage: scrivane-regsvr [-s] [-u] MODULE\n"
                      "  registers the COM server MODULE (a Windows path, or a POSIX path taken as Z:\\...)\n"
                      "  -u, /u     unregister it instead\n"
                      "  -s, /s     silent: report failures only\n"
                      "  --version  print the version and exit\n"
                      "  -h, --help print this text and exit\n";

typedef HRESULT(STDAPICALLTYPE* EntryPoint)();

struct Options {
    bool unregister = false;
    bool silent = false;
    bool help = false;
    bool version = false;
    const char* module = nullptr;
};

// On a mistake returns false with one sentence in `error`.
bool ParseArguments(int count, char** args, Options& options, std::string& error) {
    for (int i = 1; i < count; ++i) {
        const std::string arg = args[i];
        if (arg == "-u" || arg == "/u") {
            options.unregister = true;
        } else if (arg == "-s" || arg == "/s") {
            options.silent = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option " + arg;
            return false;
        } else if (options.module) {
            error = "one MODULE at a time: " + std::string(options.module) + " and " + arg + " were given";
            return false;
        } else {
            options.module = args[i];
        }
    }
    if (!options.module && !options.help && !options.version) {
        error = "no MODULE given";
        return false;
    }
    return true;
}

// Why LoadLibrary failed, in words, for the codes a missing or foreign file gives.
std::string LoadFailureWords(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_MOD_NOT_FOUND:
        return "the module or a library it needs is not found";
    case ERROR_PATH_NOT_FOUND:
        return "the path is not found";
    case ERROR_ACCESS_DENIED:
        return "access is denied";
    case ERROR_BAD_EXE_FORMAT:
        return "the file is not a module this system can load";
    case ERROR_DLL_INIT_FAILED:
        return "the module's initialisation failed";
    default:
        return "the module cannot be loaded";
    }
}

// What a registration entry point's failure means, for the codes such entry points return.
std::string CallFailureWords(HRESULT hr) {
    switch (static_cast<ULONG>(hr)) {
    case 0x80070005: // E_ACCESSDENIED
        return "access to the registry is denied";
    case 0x8007000E: // E_OUTOFMEMORY
        return "out of memory";
    case 0x80040200: // SELFREG_E_TYPELIB
        return "its type library cannot be registered";
    case 0x80040201: // SELFREG_E_CLASS
        return "its classes cannot be registered";
    default:
        return "the module reports a failure";
    }
}

// A POSIX path names a host file; the platform's loader takes Windows paths.
std::string LoaderPath(const char* module) {
    if (module[0] != '/') {
        return module;
    }
    return platform::WindowsPathFromHost(module);
}

// Owns the loaded module for the length of the call.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path) : module(LoadLibraryA(path.c_str())) {}
    ~LoadedModule() {
        if (module) {
            FreeLibrary(module);
        }
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    HMODULE Get() const { return module; }

private:
    HMODULE module;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseArguments(argc, argv, options, error)) {
        std::fprintf(stderr, "scrivane-regsvr: %s\nTry 'scrivane-regsvr --help' for more information.\n",
                     error.c_str());
        return kBadArguments;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return kSucceeded;
    }
    if (options.version) {
        std::printf("scrivane-regsvr %s\n", SCRIVANE_VERSION);
        return kSucceeded;
    }
    const char* entryName = options.unregister ? "DllUnregisterServer" : "DllRegisterServer";
    const std::string path = LoaderPath(options.module);

    LoadedModule module(path);
    if (!module.Get()) {
        const DWORD code = GetLastError();
        std::fprintf(stderr, "scrivane-regsvr: LoadLibrary(\"%s\") failed: %s; GetLastError returns 0x%08lx.\n",
                     path.c_str(), LoadFailureWords(code).c_str(), static_cast<unsigned long>(code));
        return kLoadFailed;
    }
    auto entry =
        reinterpret_cast<EntryPoint>(reinterpret_cast<void (*)()>(GetProcAddress(module.Get(), entryName)));
    if (!entry) {
        std::fprintf(stderr, "scrivane-regsvr: %s was loaded, but has no %s entry point; it cannot be %s.\n",
                     path.c_str(), entryName, options.unregister ? "unregistered" : "registered");
        return kNoEntryPoint;
    }
    const HRESULT hr = entry();
    if (FAILED(hr)) {
        std::fprintf(stderr, "scrivane-regsvr: %s in %s failed: %s; the return code was 0x%08lx.\n",
                     entryName, path.c_str(), CallFailureWords(hr).c_str(),
                     static_cast<unsigned long>(static_cast<ULONG>(hr)));
        return kCallFailed;
    }
    if (!options.silent) {
        std::printf("%s in %s succeeded.\n", entryName, path.c_str());
    }
    return kSucceeded;
}
