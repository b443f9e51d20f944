// SPDX-License-Identifier: LGPL-2.1-or-later
// DirectShow: the SDK's headers on Windows, the platform's declarations on Linux.
#pragma once

#include "platform/com.h"

#ifdef _WIN32
// dshow.h pulls in strsafe.h, whose deprecations otherwise break the C++ library's <string> included after it.
#ifndef STRSAFE_NO_DEPRECATE
#define STRSAFE_NO_DEPRECATE
#endif
#include <dshow.h>
#else
#include "platform/linux/sdk/dshow.h"
#endif
