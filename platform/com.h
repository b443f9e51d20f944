// SPDX-License-Identifier: LGPL-2.1-or-later
// COM: the SDK's objbase on Windows, the platform library's COM on Linux.
#pragma once

#include "platform/win32.h"

#ifdef _WIN32
#include <objbase.h>
#include <unknwn.h>
#else
#include "platform/linux/sdk/combase.h"
#endif
