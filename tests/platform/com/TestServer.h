// SPDX-License-Identifier: LGPL-2.1-or-later
// The class IDs of the test server modules (TestServer.cpp, TestServerWithoutEntry.cpp) and the module files.
#pragma once

#include "platform/com.h"

// Created by the test server, answering IUnknown and IPersist.
const CLSID kTestObjectClass = {0x8D0C4F7E, 0x2B51, 0x4C36, {0x9A, 0x0D, 0x3E, 0x5F, 0x7A, 0x1B, 0x2C, 0x01}};
// Registered to the test server, which refuses it with CLASS_E_CLASSNOTAVAILABLE.
const CLSID kRefusedClass = {0x8D0C4F7E, 0x2B51, 0x4C36, {0x9A, 0x0D, 0x3E, 0x5F, 0x7A, 0x1B, 0x2C, 0x02}};

constexpr const char* kTestServerFile = "psvc_server.dll";
constexpr const char* kServerWithoutEntryFile = "psvc_noentry.dll";
