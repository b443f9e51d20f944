// SPDX-License-Identifier: LGPL-2.1-or-later
// The recording runtime's profile: a name and the streams added to it.
#include "tests/support/recording/RecordingObjects.h"

// Counts the streams only; their details were logged when AddStream received them.
std::string RecordingProfile::Describe() const {
    return "name=" + Quoted(name) + " streams=" + std::to_string(streams.size());
}

STDMETHODIMP RecordingProfile::QueryInterface(REFIID iid, void** object) {
    *object = nullptr;
    const HRESULT hr = Recorder::Instance().Call("Profile.QueryInterface iid=" + InterfaceName(iid));
    if (FAILED(hr)) {
        return hr;
    }
    if (iid != IID_IUnknown && iid != IID_IWMProfile) {
        return E_NOINTERFACE;
    }
    *object = static_cast<IWMProfile*>(this);
    // The caller gets its own reference, taken only once the interface is known to be supported.
    AddRef();
    return S_OK;
}

// This and the other calls marked unexpected drop the result of Call: a scripted failure cannot
// change their answer from E_NOTIMPL, and output arguments stay untouched.
STDMETHODIMP RecordingProfile::GetVersion(WMT_VERSION*) {
    Recorder::Instance().Call("Profile.GetVersion unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfile::GetName(WCHAR*, DWORD*) {
    Recorder::Instance().Call("Profile.GetName unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfile::SetName(const WCHAR* text) {
    const HRESULT hr = Recorder::Instance().Call("Profile.SetName name=" + Quoted(WideText(text)));
    // A failed call keeps the old name, so Describe shows the last name that was accepted.
    if (SUCCEEDED(hr)) {
        name = WideText(text);
    }
    return hr;
}

STDMETHODIMP RecordingProfile::GetDescription(WCHAR*, DWORD*) {
    Recorder::Instance().Call("Profile.GetDescription unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfile::SetDescription(const WCHAR*) {
    Recorder::Instance().Call("Profile.SetDescription unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfile::GetStreamCount(DWORD* count) {
    const HRESULT hr = Recorder::Instance().Call("Profile.GetStreamCount");
    if (SUCCEEDED(hr)) {
        *count = static_cast<DWORD>(streams.size());
    }
    return hr;
}

STDMETHODIMP RecordingProfile::GetStream(DWORD, IWMStreamConfig**) {
    Recorder::Instance().Call("Profile.GetStream unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfile::GetStreamByNumber(WORD, IWMStreamConfig**) {
    Recorder::Instance().Call("Profile.GetStreamByNumber unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfile::RemoveStream(IWMStreamConfig*) {
    Recorder::Instance().Call("Profile.RemoveStream unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfile::RemoveStreamByNumber(WORD) {
    Recorder::Instance().Call("Profile.RemoveStreamByNumber unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfile::AddStream(IWMStreamConfig* config) {
    // The runtime copies the configuration into the profile; here the object itself is kept.
    RecordingStreamConfig* stream = dynamic_cast<RecordingStreamConfig*>(config);
    // The call is logged before the pointer is judged, with the stream's state at this moment. A
    // null config, or one that is not a RecordingStreamConfig, gives a null cast and appears as
    // "foreign".
    const HRESULT hr = Recorder::Instance().Call("Profile.AddStream " +
                                                 (stream != nullptr ? stream->Describe() : "foreign"));
    if (FAILED(hr)) {
        return hr;
    }
    // Comes after the scripted result, so a script can answer a foreign stream with its own error
    // instead of E_INVALIDARG.
    if (stream == nullptr) {
        return E_INVALIDARG;
    }
    // This reference becomes the profile's: held takes it over, and the move hands it to the
    // vector without another AddRef. The caller still has to release its own.
    stream->AddRef();
    ComPtr<RecordingStreamConfig> held;
    *held.Receive() = stream;
    // The vector shares the object with the caller, so changes made to the stream after this call
    // show in the profile, though not in the AddStream line already logged.
    streams.push_back(std::move(held));
    return S_OK;
}

STDMETHODIMP RecordingProfile::ReconfigStream(IWMStreamConfig*) {
    Recorder::Instance().Call("Profile.ReconfigStream unexpected");
    return E_NOTIMPL;
}

// The new stream is not yet part of the profile: GetStreamCount stays the same until the caller
// passes it to AddStream. Its initial reference goes to the caller.
STDMETHODIMP RecordingProfile::CreateNewStream(REFGUID type, IWMStreamConfig** config) {
    *config = nullptr;
    const HRESULT hr = Recorder::Instance().Call("Profile.CreateNewStream type=" + GuidText(type));
    if (FAILED(hr)) {
        return hr;
    }
    // Media types other than audio are refused, but only after the request has been logged.
    if (type != WMMEDIATYPE_Audio) {
        return E_INVALIDARG;
    }
    *config = static_cast<IWMStreamConfig3*>(new RecordingStreamConfig());
    return S_OK;
}

STDMETHODIMP RecordingProfile::GetMutualExclusionCount(DWORD*) {
    Recorder::Instance().Call("Profile.GetMutualExclusionCount unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfile::GetMutualExclusion(DWORD, IWMMutualExclusion**) {
    Recorder::Instance().Call("Profile.GetMutualExclusion unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfile::RemoveMutualExclusion(IWMMutualExclusion*) {
    Recorder::Instance().Call("Profile.RemoveMutualExclusion unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfile::AddMutualExclusion(IWMMutualExclusion*) {
    Recorder::Instance().Call("Profile.AddMutualExclusion unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingProfile::CreateNewMutualExclusion(IWMMutualExclusion**) {
    Recorder::Instance().Call("Profile.CreateNewMutualExclusion unexpected");
    return E_NOTIMPL;
}
