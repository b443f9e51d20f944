// SPDX-License-Identifier: LGPL-2.1-or-later
// The Win32 surface the system's code is written against: the Windows SDK on Windows, the platform library's
// declarations on Linux.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shlwapi.h>
#define WIDE(text) L##text
#ifndef DECLSPEC_EXPORT
#define DECLSPEC_EXPORT __declspec(dllexport)
#endif
#else
#include "platform/linux/sdk/types.h"
#include "platform/linux/sdk/errors.h"
#include "platform/linux/sdk/kernel.h"
#include "platform/linux/sdk/shell.h"
#include "platform/linux/sdk/registry.h"
#include "platform/linux/sdk/profile.h"
#include "platform/linux/sdk/mapping.h"
#include "platform/linux/sdk/user.h"
// Wide string literals are UTF-16 on both targets.
#define WIDE(text) u##text
#endif
