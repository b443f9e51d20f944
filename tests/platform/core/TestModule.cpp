// SPDX-License-Identifier: LGPL-2.1-or-later
// A small module for the module tests: it counts its DllMain calls, exports a function, and reports its own
// handle. Built a second time with TEST_MODULE_REFUSES_ATTACH, it refuses to attach.
#include "platform/win32.h"
#ifdef _WIN32
#define TEST_MODULE_EXPORT extern "C" __declspec(dllexport)
#else
#include "platform/linux/helpers/module.h"
#define TEST_MODULE_EXPORT extern "C" DECLSPEC_EXPORT
#endif

namespace {
LONG attachCalls = 0;
LONG* detachLog = nullptr; // the test's counter, which outlives the module
} // namespace

TEST_MODULE_EXPORT BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        ++attachCalls;
#ifdef TEST_MODULE_REFUSES_ATTACH
        return FALSE;
#endif
    }
    if (reason == DLL_PROCESS_DETACH && detachLog) {
        ++*detachLog;
    }
    return TRUE;
}

TEST_MODULE_EXPORT LONG TestModuleAttachCalls() {
    return attachCalls;
}

TEST_MODULE_EXPORT void TestModuleLogDetach(LONG* log) {
    detachLog = log;
}

TEST_MODULE_EXPORT HMODULE TestModuleOwnHandle() {
#ifdef _WIN32
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&attachCalls), &self);
    return self;
#else
    return platform::ModuleFromAddress(&attachCalls);
#endif
}
