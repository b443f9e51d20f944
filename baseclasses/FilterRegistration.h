// SPDX-License-Identifier: LGPL-2.1-or-later
// Registration of a module's classes: the COM class keys under HKEY_CLASSES_ROOT\CLSID, then each filter's
// setup data through the platform's filter mapper (IFilterMapper2, else IFilterMapper), in the default
// DirectShow filters category. What DllRegisterServer and DllUnregisterServer do.
#pragma once

#include "baseclasses/FactoryTemplate.h"

// Registers every entry: "CLSID\{clsid}" with the entry's name, its "InprocServer32" with the module's
// path and ThreadingModel "Both"; then every filter entry with the mapper (an earlier registration of the
// same filter is replaced). Stops at the first failure and returns it (a Win32 error as an HRESULT).
HRESULT ModuleRegisterServer(const CFactoryTemplate* templates, int count);

// Unregisters every filter entry from the mapper, then deletes the entries' "CLSID\{clsid}" keys with their
// subkeys. What was never registered counts as unregistered.
HRESULT ModuleUnregisterServer(const CFactoryTemplate* templates, int count);
