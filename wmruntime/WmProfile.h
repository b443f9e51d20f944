// SPDX-License-Identifier: LGPL-2.1-or-later
// A profile (IWMProfile): a name, a description and the streams added to it, each kept as a copy of the
// stream configuration it was given.
#pragma once

#include <vector>

#include "platform/ComObject.h"
#include "wmruntime/StreamSettings.h"

namespace wmruntime {

class Profile final : public SingleInterfaceObject<IWMProfile> {
public:
    // A new, empty profile with one reference, or null when memory runs out.
    static Profile* Create(WMT_VERSION version);

    const std::vector<StreamSettings>& Streams() const { return streams; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;

    // IWMProfile; mutual exclusion, for profiles of several streams of one kind, is not supported.
    STDMETHODIMP GetVersion(WMT_VERSION* version) override;
    STDMETHODIMP GetName(WCHAR* name, DWORD* length) override;
    STDMETHODIMP SetName(const WCHAR* name) override;
    STDMETHODIMP GetDescription(WCHAR* description, DWORD* length) override;
    STDMETHODIMP SetDescription(const WCHAR* description) override;
    STDMETHODIMP GetStreamCount(DWORD* count) override;
    STDMETHODIMP GetStream(DWORD index, IWMStreamConfig** config) override;
    STDMETHODIMP GetStreamByNumber(WORD streamNumber, IWMStreamConfig** config) override;
    STDMETHODIMP RemoveStream(IWMStreamConfig* config) override;
    STDMETHODIMP RemoveStreamByNumber(WORD streamNumber) override;
    STDMETHODIMP AddStream(IWMStreamConfig* config) override;
    STDMETHODIMP ReconfigStream(IWMStreamConfig* config) override;
    STDMETHODIMP CreateNewStream(REFGUID streamType, IWMStreamConfig** config) override;
    STDMETHODIMP GetMutualExclusionCount(DWORD* count) override;
    STDMETHODIMP GetMutualExclusion(DWORD index, IWMMutualExclusion** exclusion) override;
    STDMETHODIMP RemoveMutualExclusion(IWMMutualExclusion* exclusion) override;
    STDMETHODIMP AddMutualExclusion(IWMMutualExclusion* exclusion) override;
    STDMETHODIMP CreateNewMutualExclusion(IWMMutualExclusion** exclusion) override;

private:
    explicit Profile(WMT_VERSION profileVersion) : version(profileVersion) {}
    ~Profile() = default;

    // The stream of that number, or the end of streams.
    std::vector<StreamSettings>::iterator FindStream(WORD streamNumber);
    HRESULT HandOutStream(const StreamSettings& settings, IWMStreamConfig** config);

    WMT_VERSION version;
    WideString name;
    WideString description;
    std::vector<StreamSettings> streams;
};

} // namespace wmruntime
