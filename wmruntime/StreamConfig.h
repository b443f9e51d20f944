// SPDX-License-Identifier: LGPL-2.1-or-later
// A stream configuration (IWMStreamConfig3 with IWMMediaProps and IWMPropertyVault), as codec enumeration
// hands it out and a profile creates and returns it. It holds its own copy of the settings.
#pragma once

#include "platform/ComObject.h"
#include "wmruntime/StreamSettings.h"

namespace wmruntime {

class StreamConfig final : public ComObject<IWMStreamConfig3, IWMMediaProps, IWMPropertyVault> {
public:
    // A new object with one reference, or null when memory runs out.
    static StreamConfig* Create(const StreamSettings& settings);

    const StreamSettings& Settings() const { return settings; }

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;

    // IWMStreamConfig
    STDMETHODIMP GetStreamType(GUID* streamType) override;
    STDMETHODIMP GetStreamNumber(WORD* streamNumber) override;
    STDMETHODIMP SetStreamNumber(WORD streamNumber) override;
    STDMETHODIMP GetStreamName(WCHAR* name, WORD* length) override;
    STDMETHODIMP SetStreamName(LPCWSTR_WMSDK_TYPE_SAFE name) override;
    STDMETHODIMP GetConnectionName(WCHAR* name, WORD* length) override;
    STDMETHODIMP SetConnectionName(LPCWSTR_WMSDK_TYPE_SAFE name) override;
    STDMETHODIMP GetBitrate(DWORD* bitsPerSecond) override;
    STDMETHODIMP SetBitrate(DWORD bitsPerSecond) override;
    STDMETHODIMP GetBufferWindow(DWORD* milliseconds) override;
    STDMETHODIMP SetBufferWindow(DWORD milliseconds) override;

    // IWMStreamConfig2: data unit extensions are not supported.
    STDMETHODIMP GetTransportType(WMT_TRANSPORT_TYPE* type) override;
    STDMETHODIMP SetTransportType(WMT_TRANSPORT_TYPE type) override;
    STDMETHODIMP AddDataUnitExtension(GUID extensionSystem, WORD extensionDataSize, BYTE* systemInfo,
                                      DWORD systemInfoSize) override;
    STDMETHODIMP GetDataUnitExtensionCount(WORD* count) override;
    STDMETHODIMP GetDataUnitExtension(WORD index, GUID* extensionSystem, WORD* extensionDataSize,
                                      BYTE* systemInfo, DWORD* systemInfoSize) override;
    STDMETHODIMP RemoveAllDataUnitExtensions() override;

    // IWMStreamConfig3
    STDMETHODIMP GetLanguage(WCHAR* language, WORD* length) override;
    STDMETHODIMP SetLanguage(LPWSTR language) override;

    // IWMMediaProps
    STDMETHODIMP GetType(GUID* type) override;
    STDMETHODIMP GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override;
    STDMETHODIMP SetMediaType(WM_MEDIA_TYPE* type) override;

    // IWMPropertyVault
    STDMETHODIMP GetPropertyCount(DWORD* count) override;
    STDMETHODIMP GetPropertyByName(const WCHAR* name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                   DWORD* size) override;
    STDMETHODIMP SetProperty(const WCHAR* name, WMT_ATTR_DATATYPE type, BYTE* value, DWORD size) override;
    STDMETHODIMP GetPropertyByIndex(DWORD index, WCHAR* name, DWORD* length, WMT_ATTR_DATATYPE* type,
                                    BYTE* value, DWORD* size) override;
    STDMETHODIMP CopyPropertiesFrom(IWMPropertyVault* vault) override;
    STDMETHODIMP Clear() override;

private:
    explicit StreamConfig(const StreamSettings& initial) : settings(initial) {}
    ~StreamConfig() = default;

    StreamSettings settings;
};

} // namespace wmruntime
