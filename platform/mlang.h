// The multi-language object: the SDK's header on Windows, our declaration on Linux.
#pragma once

#include "platform/com.h"

#ifdef _WIN32
#include <mlang.h>
#else
#include "platform/linux/mlang.h"
#endif
