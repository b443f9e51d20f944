// SPDX-License-Identifier: LGPL-2.1-or-later
// A module registered as an in-process server that lacks DllGetClassObject, for the tests.
#include "tests/platform/com/TestServer.h"

extern "C" DECLSPEC_EXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return S_OK;
}
