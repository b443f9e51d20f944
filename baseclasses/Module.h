// SPDX-License-Identifier: LGPL-2.1-or-later
// The module entry points over the module's factory table: what a filter module's DllMain,
// DllGetClassObject and DllCanUnloadNow do. The module passes its table to each call:
//
//     STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
//         return ModuleGetClassObject(g_Templates, g_cTemplates, clsid, riid, object);
//     }
#pragma once

#include "baseclasses/FactoryTemplate.h"

// On process attach: turns off thread notifications, records the platform version and the module handle,
// and calls the entries' initialisation routines with TRUE; on process detach calls them with FALSE.
BOOL ModuleEntryPoint(const CFactoryTemplate* templates, int count, HINSTANCE instance, DWORD reason);

// A new class factory for the class ID's entry, asked for IClassFactory or IUnknown. E_POINTER for a null
// result, E_NOINTERFACE for another interface, CLASS_E_CLASSNOTAVAILABLE for a class ID not in the table,
// E_OUTOFMEMORY when the factory cannot be made.
HRESULT ModuleGetClassObject(const CFactoryTemplate* templates, int count, REFCLSID classId, REFIID riid,
                             void** object);

// S_FALSE while a factory lock is held or any object of the module is alive, else S_OK.
HRESULT ModuleCanUnloadNow();

// The module handle recorded at process attach; null before (then the module's path is the executable's).
HINSTANCE ModuleInstance();
// The platform version (GetVersion) recorded at process attach; 0 before.
DWORD ModulePlatformVersion();
