// SPDX-License-Identifier: LGPL-2.1-or-later
// The test component modules' interface to the tests: their class IDs, the interface their objects answer
// and the call counters each module keeps.
#pragma once

#include "platform/com.h"

namespace componentlib_test {

// Two classes that the module serves, and one it does not know.
constexpr GUID kFirstClass = {0x5d0c3a51, 0x3f0e, 0x4a8b, {0x9b, 0x61, 0x0c, 0x2d, 0x7a, 0x11, 0x42, 0x01}};
constexpr GUID kSecondClass = {0x5d0c3a51, 0x3f0e, 0x4a8b, {0x9b, 0x61, 0x0c, 0x2d, 0x7a, 0x11, 0x42, 0x02}};
constexpr GUID kUnknownClass = {0x5d0c3a51, 0x3f0e, 0x4a8b, {0x9b, 0x61, 0x0c, 0x2d, 0x7a, 0x11, 0x42, 0x03}};

constexpr GUID kTestObjectInterface = {
    0x5d0c3a51, 0x3f0e, 0x4a8b, {0x9b, 0x61, 0x0c, 0x2d, 0x7a, 0x11, 0x42, 0x10}};

struct ITestObject : public IUnknown {
    // The full path of the module file that made the object.
    virtual HRESULT STDMETHODCALLTYPE GetModulePath(char* buffer, DWORD size) = 0;
};

// Calls of the module's entry points since it was loaded, and its objects still alive.
struct TestComponentCounters {
    LONG classObjectCalls;
    LONG canUnloadNowCalls;
    LONG liveObjects;
};

// Exported as "GetTestComponentCounters".
typedef TestComponentCounters*(WINAPI* GetCountersFunction)();

} // namespace componentlib_test
