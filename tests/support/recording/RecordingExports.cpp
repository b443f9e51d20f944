// SPDX-License-Identifier: LGPL-2.1-or-later
// The exports of the recording runtime: the two creation functions of "wmvcore.dll" and the control surface.
// The GUIDs of the runtime's interfaces are defined in this file.
#include "platform/initguid.h"

#include "tests/support/recording/RecordingObjects.h"

extern "C" DECLSPEC_EXPORT HRESULT WINAPI WMCreateProfileManager(IWMProfileManager** manager) {
    *manager = nullptr;
    const HRESULT hr = Recorder::Instance().Call("Runtime.WMCreateProfileManager");
    if (FAILED(hr)) {
        return hr;
    }
    *manager = new RecordingProfileManager();
    return S_OK;
}

extern "C" DECLSPEC_EXPORT HRESULT WINAPI WMCreateWriter(IUnknown* certificate, IWMWriter** writer) {
    *writer = nullptr;
    const HRESULT hr = Recorder::Instance().Call(std::string("Runtime.WMCreateWriter certificate=") +
                                                 (certificate != nullptr ? "given" : "none"));
    if (FAILED(hr)) {
        return hr;
    }
    *writer = new RecordingWriter();
    return S_OK;
}

extern "C" DECLSPEC_EXPORT RecordingControl* WINAPI RecordingRuntimeControl() {
    return &Recorder::Instance();
}
