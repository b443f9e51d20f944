// The Windows Media Format runtime's interfaces: the SDK's headers on Windows, our declarations on Linux.
#pragma once

#include "platform/com.h"

#ifdef _WIN32
#include <wmsdk.h>
#else
#include "platform/linux/wmsdk.h"
#endif
