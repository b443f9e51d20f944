// SPDX-License-Identifier: LGPL-2.1-or-later
// The profile manager (IWMProfileManager), which also answers for codec enumeration (IWMCodecInfo3). It makes
// empty profiles and lists the audio codec's formats, constant or variable bit rate as its enumeration
// settings say.
#pragma once

#include "wmruntime/CodecFormats.h"
#include "platform/ComObject.h"

namespace wmruntime {

class ProfileManager final : public ComObject<IWMProfileManager, IWMCodecInfo3> {
public:
    // A new profile manager with one reference, or null when memory runs out.
    static ProfileManager* Create();

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;

    // IWMProfileManager: only empty profiles; the system profiles and profile text are not supported.
    STDMETHODIMP CreateEmptyProfile(WMT_VERSION version, IWMProfile** profile) override;
    STDMETHODIMP LoadProfileByID(REFGUID profileId, IWMProfile** profile) override;
    STDMETHODIMP LoadProfileByData(const WCHAR* profileText, IWMProfile** profile) override;
    STDMETHODIMP SaveProfile(IWMProfile* profile, WCHAR* profileText, DWORD* length) override;
    STDMETHODIMP GetSystemProfileCount(DWORD* count) override;
    STDMETHODIMP LoadSystemProfile(DWORD index, IWMProfile** profile) override;

    // IWMCodecInfo: one audio codec, no video codec.
    STDMETHODIMP GetCodecInfoCount(REFGUID mediaType, DWORD* count) override;
    STDMETHODIMP GetCodecFormatCount(REFGUID mediaType, DWORD codecIndex, DWORD* count) override;
    STDMETHODIMP GetCodecFormat(REFGUID mediaType, DWORD codecIndex, DWORD formatIndex,
                                IWMStreamConfig** config) override;

    // IWMCodecInfo2
    STDMETHODIMP GetCodecName(REFGUID mediaType, DWORD codecIndex, WCHAR* name, DWORD* length) override;
    STDMETHODIMP GetCodecFormatDesc(REFGUID mediaType, DWORD codecIndex, DWORD formatIndex,
                                    IWMStreamConfig** config, WCHAR* description, DWORD* length) override;

    // IWMCodecInfo3: the enumeration settings g_wszVBREnabled (BOOL) and g_wszNumPasses (DWORD, 1 or 2).
    // Two passes are accepted as a setting, but the encoder works in one, so no format is listed for two.
    STDMETHODIMP GetCodecFormatProp(REFGUID mediaType, DWORD codecIndex, DWORD formatIndex, const WCHAR* name,
                                    WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* size) override;
    STDMETHODIMP GetCodecProp(REFGUID mediaType, DWORD codecIndex, const WCHAR* name, WMT_ATTR_DATATYPE* type,
                              BYTE* value, DWORD* size) override;
    STDMETHODIMP SetCodecEnumerationSetting(REFGUID mediaType, DWORD codecIndex, const WCHAR* name,
                                            WMT_ATTR_DATATYPE type, const BYTE* value, DWORD size) override;
    STDMETHODIMP GetCodecEnumerationSetting(REFGUID mediaType, DWORD codecIndex, const WCHAR* name,
                                            WMT_ATTR_DATATYPE* type, BYTE* value, DWORD* size) override;

private:
    ProfileManager() = default;
    ~ProfileManager() = default;

    // The formats the audio codec lists now, or null for any other codec.
    const std::vector<CodecFormat>* Formats(REFGUID mediaType, DWORD codecIndex) const;

    bool variableBitrate = false;
    DWORD passes = 1;
};

} // namespace wmruntime
