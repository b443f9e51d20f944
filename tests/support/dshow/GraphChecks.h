// SPDX-License-Identifier: LGPL-2.1-or-later
// Shared pieces of the DirectShow tests: HRESULT comparisons that print in hex, COM for the test program,
// and the graph event queue read into a list.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "baseclasses/streams.h"

namespace dshowtest {

struct Hr {
    HRESULT value;
    bool operator==(const Hr& other) const { return value == other.value; }
};
inline std::ostream& operator<<(std::ostream& out, const Hr& hr) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(static_cast<ULONG>(hr.value)));
    return out << text;
}

#define EXPECT_HR(expected, expression) EXPECT_EQ(::dshowtest::Hr{expected}, ::dshowtest::Hr{expression})
#define ASSERT_HR(expected, expression) ASSERT_EQ(::dshowtest::Hr{expected}, ::dshowtest::Hr{expression})

// Runs a call on a second thread and gives up on it after the time-out: a call that blocks shows as a
// failure instead of hanging the test. Returns false on time-out (the thread is then left to finish).
bool CallWithTimeout(const std::function<HRESULT()>& call, DWORD milliseconds, HRESULT* result);

// Stops a graph whose source, the platform's WAVE parser, has just delivered the end of its stream. Wine's
// GStreamer-based parser can miss the wake-up that ends its streaming thread when the graph stops while
// that thread is still settling after the end of stream, and its Stop then waits for the thread forever
// (seen about once in a hundred runs on a loaded machine). Under Wine the thread is given a moment to
// settle first; the Linux platform's parser is stopped at once.
HRESULT StopAfterTheParserSettles(IMediaControl* control);

struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
};

// Every event that arrives within the time window, parameters freed. A GetEvent that gives up early (a
// graph may leave its event handle signalled after the queue ran empty) is asked again.
std::vector<Event> DrainEvents(IMediaEvent* events, DWORD milliseconds);
// The events up to and including the first with the code, or all that came within the time-out.
std::vector<Event> EventsUntil(IMediaEvent* events, LONG code, DWORD milliseconds);
int CountEvents(const std::vector<Event>& events, LONG code);

// The reference count of an object as its Release reports it after one AddRef.
ULONG RefCount(IUnknown* object);

// A version 2 registration record of one output pin of one media type. The pin and the type it points at
// must outlive the record; tests add mediums, categories or instances to the pin.
REGFILTER2 OneOutputPinRecord(DWORD merit, const REGPINTYPES* type, REGFILTERPINS2* pin);

// A stand-in for a filter graph that only records the events its filters send, so a test sees each
// filter's own notifications (a graph manager passes EC_COMPLETE on only when every renderer has sent it).
// Its other IFilterGraph methods answer E_NOTIMPL.
class RecordingGraph : public IFilterGraph, public IMediaEventSink {
public:
    // With one reference for the caller.
    static RecordingGraph* Create();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Disconnect(IPin*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

    // The events so far, which are then forgotten.
    std::vector<Event> Take();

private:
    RecordingGraph() = default;
    virtual ~RecordingGraph() = default;

    volatile LONG m_cRef = 1;
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

} // namespace dshowtest
