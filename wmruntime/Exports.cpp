// SPDX-License-Identifier: LGPL-2.1-or-later
// The runtime's exports, found by GetProcAddress: WMCreateProfileManager and WMCreateWriter. On Windows the
// GUIDs of the runtime's interfaces are defined in this file.
#include "platform/initguid.h"

#include "platform/ComGuard.h"
#include "wmruntime/ProfileManager.h"
#include "wmruntime/Writer.h"

extern "C" DECLSPEC_EXPORT HRESULT WINAPI WMCreateProfileManager(IWMProfileManager** manager) {
    return GuardedCall([&]() -> HRESULT {
        if (!manager) {
            return E_POINTER;
        }
        *manager = nullptr;
        return HandOutNewObject(wmruntime::ProfileManager::Create(), IID_IWMProfileManager,
                                reinterpret_cast<void**>(manager));
    });
}

// A certificate asks for a DRM-enabled writer, which this runtime does not have.
extern "C" DECLSPEC_EXPORT HRESULT WINAPI WMCreateWriter(IUnknown* certificate, IWMWriter** writer) {
    return GuardedCall([&]() -> HRESULT {
        if (!writer) {
            return E_POINTER;
        }
        *writer = nullptr;
        if (certificate) {
            return E_NOTIMPL;
        }
        return HandOutNewObject(wmruntime::Writer::Create(wmruntime::EncoderThreading::Read()), IID_IWMWriter,
                                reinterpret_cast<void**>(writer));
    });
}
