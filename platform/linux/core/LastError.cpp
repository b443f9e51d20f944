// SPDX-License-Identifier: LGPL-2.1-or-later
// The calling thread's last-error value.
#include "platform/linux/sdk/kernel.h"

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

extern "C" DWORD WINAPI GetLastError() {
    return lastError;
}

extern "C" void WINAPI SetLastError(DWORD error) {
    lastError = error;
}
