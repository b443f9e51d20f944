// SPDX-License-Identifier: LGPL-2.1-or-later
// Test filters on the base classes: a push source with one output pin that negotiates an allocator and
// delivers timed PCM samples from its own streaming thread, and a sink on CRenderedInputPin that records
// what arrives. Both can be held at a gate, so a test decides how many samples are in flight.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baseclasses/streams.h"
#include "platform/audio.h"

namespace dshowtest {

constexpr GUID CLSID_TestSource = {
    0x6a1f3c20, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};
constexpr GUID CLSID_TestSink = {
    0x6a1f3c21, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};

// 16-bit PCM of the given rate and channels.
WAVEFORMATEX PcmFormat(DWORD samplesPerSecond, WORD channels);
// An audio media type with a WAVEFORMATEX format block.
CMediaType AudioType(const WAVEFORMATEX& format);
// The byte the source writes at `offset` of its stream: a counter that shows lost or reordered bytes.
BYTE StreamByte(uint64_t offset);

// Waits for a predicate with a time-out; false when the time ran out.
template <class Predicate>
bool WaitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
             Predicate predicate) {
    return condition.wait_for(lock, std::chrono::milliseconds(milliseconds), predicate);
}

// The state changes of several filters in the order they happened, as "name:Pause" and the like.
class StateLog {
public:
    void Add(const std::string& entry);
    std::vector<std::string> Take();

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

class TestSource;

// The output pin (on CBaseOutputPin, which agrees on the allocator) also seeks, in media time only, so a
// downstream pass-through has something to reach.
class TestSourcePin : public CBaseOutputPin, public IMediaSeeking {
public:
    TestSourcePin(TestSource* filter, CCritSec* lock, HRESULT* phr);
    ~TestSourcePin() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // The source's own type, and no other.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // The source's buffer count and one buffer's bytes.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // Commits the allocator and starts the streaming thread.
    HRESULT Active() override;
    // Decommits the allocator and waits for the streaming thread to end.
    HRESULT Inactive() override;

    // IMediaSeeking
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override;
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override;
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override;
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override;
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override;
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                const GUID* sourceFormat) override;
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) override;
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override;
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override;
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override;
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override;

    ALLOCATOR_PROPERTIES AgreedProperties() const { return m_agreed; }
    IMemAllocator* Allocator() const { return m_pAllocator.Get(); }

private:
    void Stream();
    static bool IsMediaTime(const GUID* format);
    LONGLONG Duration() const;

    TestSource* const m_source;
    ALLOCATOR_PROPERTIES m_agreed;
    std::thread m_thread;

    std::mutex m_seekMutex;
    LONGLONG m_current = 0;
    LONGLONG m_stop = -1; // -1 until set: the duration
    double m_rate = 1.0;
};

// A source of `samples` buffers of `samplesPerBuffer` frames each, then end of stream. Sample n spans
// [n * duration, (n + 1) * duration) in 100 ns units.
class TestSource : public CBaseFilter, public IAMFilterMiscFlags {
public:
    struct Settings {
        WAVEFORMATEX format = PcmFormat(8000, 1);
        int samples = 10;
        LONG framesPerBuffer = 80;
        LONG buffers = 3;          // asked of the allocator
        std::vector<BYTE> content; // the stream's bytes, repeated; empty for StreamByte's counter
    };

    // A new source with one reference for the caller.
    static TestSource* Create(const Settings& settings);

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_SOURCE; }

    // The base filter's state changes, written to the log first when there is one.
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    void SetLog(StateLog* log, const std::string& name);

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? m_pin.get() : nullptr; }
    TestSourcePin* Pin() { return m_pin.get(); }
    const Settings& Config() const { return m_settings; }
    CMediaType Type() const { return AudioType(m_settings.format); }
    LONG BufferBytes() const { return m_settings.framesPerBuffer * m_settings.format.nBlockAlign; }
    REFERENCE_TIME BufferDuration() const;

    // The gate: while closed the streaming thread waits before each sample. Opening lets `count` more
    // samples through (-1: all).
    void CloseGate();
    void OpenGate(int count = -1);
    // Samples handed to Receive so far, and the results of the last Receive and end of stream.
    int Delivered();
    bool WaitDelivered(int count, DWORD milliseconds);
    HRESULT LastReceiveResult();
    // Whether the streaming thread sent end of stream, and its result.
    bool WaitEndOfStreamSent(DWORD milliseconds);

private:
    friend class TestSourcePin;
    explicit TestSource(const Settings& settings);
    ~TestSource() override;

    // Called by the streaming thread: false when it must stop.
    bool PassGate();
    void RecordDelivery(HRESULT hr);
    void RecordEndOfStream(HRESULT hr);
    // Called by Inactive: the thread stops at its next step.
    void RequestStop();
    void ResetRun();

    CCritSec m_filterLock;
    const Settings m_settings;
    std::unique_ptr<TestSourcePin> m_pin;
    StateLog* m_log = nullptr; // not owned
    std::string m_logName;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_gate = -1; // samples still allowed through; -1 for all
    bool m_stop = false;
    int m_delivered = 0;
    HRESULT m_lastReceive = S_OK;
    bool m_endOfStreamSent = false;
    HRESULT m_endOfStreamResult = S_OK;
};

class TestSink;

class TestSinkPin : public CRenderedInputPin {
public:
    TestSinkPin(TestSink* filter, CCritSec* lock, HRESULT* phr);

    // Audio with a WAVEFORMATEX format block of at least 16 bytes, of any subtype.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // The base's check, then the sample is recorded; with the sink's hold on it waits (until released,
    // flushed or stopped).
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT Inactive() override;

private:
    TestSink* const m_sink;
};

// A renderer: one input pin "In", IMediaSeeking and IMediaPosition passed upstream.
class TestSink : public CBaseFilter {
public:
    struct Received {
        REFERENCE_TIME start;
        REFERENCE_TIME stop;
        HRESULT timeResult;
        LONG length;
    };

    // A new sink with one reference for the caller.
    static TestSink* Create();
    // The factory's creation function: no reference yet; aggregated when outer is given.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);

    DECLARE_IUNKNOWN
    // IMediaSeeking and IMediaPosition (the pass-through), IReferenceClock once OfferClock was called.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Pause() override;
    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
    void SetLog(StateLog* log, const std::string& name);
    // From now on the sink offers a reference clock of its own (on the system's time), as a renderer
    // with a device clock does.
    void OfferClock();
    IReferenceClock* OwnClock();

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override { return index == 0 ? m_pin.get() : nullptr; }
    TestSinkPin* Pin() { return m_pin.get(); }

    // Receive waits while held; Release lets waiting and later samples through.
    void Hold();
    void ReleaseHold();
    bool WaitReceived(size_t count, DWORD milliseconds);
    bool WaitBlocked(DWORD milliseconds);
    bool WaitEndOfStream(int count, DWORD milliseconds);
    std::vector<Received> Samples();
    std::vector<BYTE> Bytes();
    int EndOfStreamCalls();
    void ClearRecord();

private:
    friend class TestSinkPin;
    TestSink(LPUNKNOWN outer, HRESULT* phr);
    ~TestSink() override;

    // From the pin.
    void Record(IMediaSample* sample);
    void WaitWhileHeld();
    void WakeReceive();
    void RecordEndOfStream();

    CCritSec m_filterLock;
    std::unique_ptr<TestSinkPin> m_pin;
    std::unique_ptr<CPosPassThru> m_seeking;
    std::unique_ptr<CBaseReferenceClock> m_clock;
    StateLog* m_log = nullptr; // not owned
    std::string m_logName;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    int m_blocked = 0;
    unsigned m_wakeGeneration = 0;
    std::vector<Received> m_samples;
    std::vector<BYTE> m_bytes;
    int m_endOfStream = 0;
};

} // namespace dshowtest
