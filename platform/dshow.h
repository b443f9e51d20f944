// DirectShow: the SDK's headers on Windows, the platform's declarations on Linux.
#pragma once

#include "platform/com.h"

#ifdef _WIN32
#include <dshow.h>
#else
#include "platform/linux/dshow.h"
#endif
