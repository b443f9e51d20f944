// SPDX-License-Identifier: LGPL-2.1-or-later
// CEnumPins: IEnumPins over the pins of a CBaseFilter. It holds a reference to the filter and reports
// VFW_E_ENUM_OUT_OF_SYNC once the filter's set of pins changes, until Reset.
#pragma once

#include "baseclasses/BaseFilter.h"
#include "platform/ComObject.h"

class CEnumPins final : public SingleInterfaceObject<IEnumPins> {
public:
    // Starts at the first pin, or where `position` of a clone says.
    explicit CEnumPins(CBaseFilter* filter, int position = 0, LONG version = -1);
    ~CEnumPins() override;
    CEnumPins(const CEnumPins&) = delete;
    CEnumPins& operator=(const CEnumPins&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumPins** clone) override;

private:
    bool OutOfSync() const;

    CBaseFilter* const m_pFilter; // one reference held
    int m_position;
    LONG m_version;
};
