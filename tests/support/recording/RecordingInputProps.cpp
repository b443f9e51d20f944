// SPDX-License-Identifier: LGPL-2.1-or-later
// The recording runtime's input properties: the media type of the writer's input.
#include "tests/support/recording/RecordingObjects.h"

// Logs the request before checking iid, so refused interfaces show in the log too, and a scripted
// failure can refuse one that is supported.
STDMETHODIMP RecordingInputProps::QueryInterface(REFIID iid, void** object) {
    *object = nullptr;
    const HRESULT hr = Recorder::Instance().Call("InputProps.QueryInterface iid=" + InterfaceName(iid));
    if (FAILED(hr)) {
        return hr;
    }
    if (iid != IID_IUnknown && iid != IID_IWMMediaProps && iid != IID_IWMInputMediaProps) {
        return E_NOINTERFACE;
    }
    *object = static_cast<IWMInputMediaProps*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP RecordingInputProps::GetType(GUID* type) {
    const HRESULT hr = Recorder::Instance().Call("InputProps.GetType");
    if (SUCCEEDED(hr)) {
        *type = mediaType.type.majortype;
    }
    return hr;
}

// The log tells the size query from the copy, so a script can fail just one of them by matching
// "query" or "copy". The size and cbFormat in the line are the caller's values from before CopyOut
// runs.
STDMETHODIMP RecordingInputProps::GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) {
    const HRESULT hr =
        Recorder::Instance().Call(std::string("InputProps.GetMediaType ") +
                                  (type == nullptr ? "query"
                                                   : "copy size=" + std::to_string(*size) +
                                                         " cbFormat=" + std::to_string(type->cbFormat)));
    if (FAILED(hr)) {
        return hr;
    }
    return mediaType.CopyOut(type, size);
}

STDMETHODIMP RecordingInputProps::SetMediaType(WM_MEDIA_TYPE* type) {
    // The copy is made first because both the log line and the stored type come from it; on a
    // scripted failure the earlier type stays.
    StoredMediaType given;
    given.Assign(*type);
    const HRESULT hr = Recorder::Instance().Call("InputProps.SetMediaType " + given.Describe());
    if (SUCCEEDED(hr)) {
        mediaType = given;
    }
    return hr;
}

// The result of Call is dropped here, so a scripted failure cannot replace E_NOTIMPL.
STDMETHODIMP RecordingInputProps::GetConnectionName(WCHAR*, WORD*) {
    Recorder::Instance().Call("InputProps.GetConnectionName unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingInputProps::GetGroupName(WCHAR*, WORD*) {
    Recorder::Instance().Call("InputProps.GetGroupName unexpected");
    return E_NOTIMPL;
}
