// SPDX-License-Identifier: LGPL-2.1-or-later
// Defines the runtime's interface and media GUIDs that the Windows SDK headers only declare. On Linux the
// declarations are constants already and this file adds nothing.
#include "platform/initguid.h"

#include "platform/wmsdk.h"
