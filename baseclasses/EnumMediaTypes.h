// SPDX-License-Identifier: LGPL-2.1-or-later
// CEnumMediaTypes: IEnumMediaTypes over a CBasePin's own types (GetMediaType). It holds a reference to the
// pin and reports VFW_E_ENUM_OUT_OF_SYNC once the pin's types change, until Reset. The types it hands out
// come from CreateMediaType; the caller frees them with DeleteMediaType.
#pragma once

#include "baseclasses/BasePin.h"
#include "platform/ComObject.h"

class CEnumMediaTypes final : public SingleInterfaceObject<IEnumMediaTypes> {
public:
    explicit CEnumMediaTypes(CBasePin* pin, int position = 0, LONG version = -1);
    ~CEnumMediaTypes() override;
    CEnumMediaTypes(const CEnumMediaTypes&) = delete;
    CEnumMediaTypes& operator=(const CEnumMediaTypes&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** clone) override;

private:
    bool OutOfSync();

    CBasePin* const m_pPin; // one reference held
    int m_position;
    LONG m_version;
};
