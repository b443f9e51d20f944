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
                      "  -u  unregister it instead\n"
                      "  -s  silent: report failures only\n";

typedef HRESULT(STDAPICALLTYPE* EntryPoint)();

struct Options {
    bool unregister = false;
    bool silent = false;
    const char* module = nullptr;
};

bool ParseArguments(int count, char** args, Options& options) {
    for (int i = 1; i < count; ++i) {
        const std::string arg = args[i];
        if (arg == "-u" || arg == "/u") {
            options.unregister = true;
        } else if (arg == "-s" || arg == "/s") {
            options.silent = true;
        } else if (arg.empty() || arg[0] == '-' || options.module) {
            return false;
        } else {
            options.module = args[i];
        }
    }
    return options.module != nullptr;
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
    if (!ParseArguments(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return kBadArguments;
    }
    const char* entryName = options.unregister ? "DllUnregisterServer" : "DllRegisterServer";
    const std::string path = LoaderPath(options.module);

    LoadedModule module(path);
    if (!module.Get()) {
        std::fprintf(stderr, "scrivane-regsvr: LoadLibrary(\"%s\") failed; GetLastError returns 0x%08lx.\n",
                     path.c_str(), static_cast<unsigned long>(GetLastError()));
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
        std::fprintf(stderr, "scrivane-regsvr: %s in %s failed; the return code was 0x%08lx.\n", entryName,
                     path.c_str(), static_cast<unsigned long>(static_cast<ULONG>(hr)));
        return kCallFailed;
    }
    if (!options.silent) {
        std::printf("%s in %s succeeded.\n", entryName, path.c_str());
    }
    return kSucceeded;
}
