// SPDX-License-Identifier: LGPL-2.1-or-later
// Include first in the one file of a module that defines the GUIDs its headers declare. On Linux GUIDs are
// inline constants and need no defining file.
#pragma once

#ifdef _WIN32
#include <initguid.h>
#endif
