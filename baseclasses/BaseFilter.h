// SPDX-License-Identifier: LGPL-2.1-or-later
// CBaseFilter: the filter side of IBaseFilter for filters with a fixed set of pins. It keeps the state
// (Stopped, Paused, Running) and drives the pins through it, keeps the graph and the name the graph gave, the
// sync source and the stream start time, and sends events to the graph's IMediaEventSink.
//
// State changes, JoinFilterGraph and SetSyncSource run under the state lock that the derived filter hands
// in; pins activate and deactivate with it held. The state and the run number may be read from any thread.
#pragma once

#include <atomic>
#include <string>

#include "platform/ComPtr.h"
#include "platform/CritSec.h"
#include "baseclasses/Unknown.h"
#include "platform/dshow.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
public:
    // The lock is the filter's state lock and must outlive the filter; classId is what GetClassID reports.
    CBaseFilter(LPCSTR name, LPUNKNOWN outer, CCritSec* lock, REFCLSID classId, HRESULT* phr = nullptr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    // IBaseFilter, IMediaFilter, IPersist, then CUnknown's.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // IPersist
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;

    // IMediaFilter. Stop deactivates every connected pin (the state becomes Stopped even when one fails;
    // the first failure is returned). Pause from Stopped activates every connected pin; when one fails the
    // pins already activated are deactivated again, the failure is returned and the filter stays Stopped.
    // Run from Stopped pauses first, then records the start time and tells every connected pin to run.
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    // Reports the state at once, whatever the time-out.
    HRESULT STDMETHODCALLTYPE GetState(DWORD milliseconds, FILTER_STATE* state) override;
    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;

    // IBaseFilter
    HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override;
    // The pin whose name is the id; VFW_E_NOT_FOUND when there is none.
    HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
    HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
    // Keeps the graph and its event sink without a reference (the graph holds the filter while it is a
    // member), and a copy of the name; a null graph leaves the graph.
    HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
    // E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* vendorInfo) override;

    // The pins, by index from 0. GetPin returns null for an index out of range. No reference is given.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int index) = 0;

    // Sends an event to the graph's IMediaEventSink. An EC_COMPLETE whose second parameter is 0 gets the
    // filter's IBaseFilter there. E_NOTIMPL when the filter is in no graph.
    HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);

    FILTER_STATE State() const { return m_State.load(); }
    bool IsActive() const { return State() != State_Stopped; }
    bool IsStopped() const { return State() == State_Stopped; }
    // The number of the run in progress: 0 while not running; every Run from Stopped or Paused starts a run
    // with a new number.
    LONG RunNumber() const { return m_runNumber.load(); }

    // The stream time: the sync source's time minus the start time of the run. VFW_E_NO_CLOCK without a
    // sync source.
    HRESULT StreamTime(REFERENCE_TIME* time);

    CCritSec* pStateLock() const { return m_pLock; }
    // No reference given.
    IFilterGraph* GetFilterGraph() const { return m_pGraph; }
    // Empty until the graph names the filter.
    const std::basic_string<WCHAR>& Name() const { return m_name; }

    // Pin enumerators made before a change to the set of pins report VFW_E_ENUM_OUT_OF_SYNC.
    LONG GetPinVersion() const { return m_pinVersion.load(); }
    void IncrementPinVersion() { ++m_pinVersion; }

protected:
    REFERENCE_TIME m_tStart; // the start time of the run, from Run
    ComPtr<IReferenceClock> m_pClock;

private:
    void DeactivatePins(int count);

    CCritSec* const m_pLock;
    const CLSID m_clsid;
    std::atomic<FILTER_STATE> m_State;
    std::atomic<LONG> m_runNumber;
    LONG m_lastRunNumber;
    std::atomic<LONG> m_pinVersion;
    IFilterGraph* m_pGraph;                // no reference held
    std::atomic<IMediaEventSink*> m_pSink; // no reference held; the graph's
    std::basic_string<WCHAR> m_name;
};
