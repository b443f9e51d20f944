// SPDX-License-Identifier: LGPL-2.1-or-later
// The multi-language object: the SDK's header on Windows, our declaration on Linux.
#pragma once

#include "platform/com.h"

#ifdef _WIN32
#include <mlang.h>
// mlang.h declares this IID but no import library defines it.
EXTERN_C const IID DECLSPEC_SELECTANY IID_IMultiLanguage = {
    0x275c23e1, 0x3747, 0x11d0, {0x9f, 0xea, 0x00, 0xaa, 0x00, 0x3f, 0x86, 0x46}};
#else
#include "platform/linux/sdk/mlang.h"
#endif
