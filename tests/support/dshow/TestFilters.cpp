// SPDX-License-Identifier: LGPL-2.1-or-later
// The test source and sink.
#include "tests/support/dshow/TestFilters.h"

#include <cstring>
#include <new>

namespace dshowtest {

namespace {

// Provides a source filter that pushes generated PCM buffers from its own thread and a sink filter
// that records what reaches it. TestSourcePin::Stream passes the source's gate, fills and delivers
// a sample, and reports the result back to TestSource. TestSinkPin::Receive stores the sample in
// TestSink and then blocks there while a hold is on. In each filter a mutex guards the counters
// and a condition variable announces their changes, which the Wait methods use to follow the
// streaming thread. A source run begins with ResetRun and ends when Inactive has joined the
// thread.
WCHAR g_sourcePinName[] = WIDE("Out");
WCHAR g_sinkPinName[] = WIDE("In");

} // namespace

WAVEFORMATEX PcmFormat(DWORD samplesPerSecond, WORD channels) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = samplesPerSecond;
    format.wBitsPerSample = 16;
    // Two bytes for each channel: stereo at 48000 Hz has a block of 4 bytes and 192000 bytes per
    // second.
    format.nBlockAlign = static_cast<WORD>(channels * 2);
    format.nAvgBytesPerSec = samplesPerSecond * format.nBlockAlign;
    format.cbSize = 0;
    return format;
}

CMediaType AudioType(const WAVEFORMATEX& format) {
    CMediaType type;
    SetWaveAudioType(&type, MEDIASUBTYPE_PCM, &format, sizeof(format));
    return type;
}

void StateLog::Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(entry);
}

std::vector<std::string> StateLog::Take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> taken;
    taken.swap(m_entries);
    return taken;
}

// The offset / 251 term keeps the pattern from repeating every 256 bytes: offset 0 gives 0, but
// offset 256 gives 1792 + 1, which is 1 after the mask. A buffer that is lost or swapped therefore
// shows in the data.
BYTE StreamByte(uint64_t offset) {
    return static_cast<BYTE>((offset * 7 + offset / 251) & 0xFF);
}

// ---- source ----

TestSourcePin::TestSourcePin(TestSource* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("test source pin", filter, lock, phr, g_sourcePinName), m_source(filter), m_agreed() {}

// Destroying a std::thread that is still joinable ends the program, so the thread is stopped and
// joined here if Inactive hasn't done it. RequestStop uses the filter's mutex and condition
// variable, which must still exist at this point.
TestSourcePin::~TestSourcePin() {
    if (m_thread.joinable()) {
        m_source->RequestStop();
        m_thread.join();
    }
}

HRESULT STDMETHODCALLTYPE TestSourcePin::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object && IsEqualIID(riid, IID_IMediaSeeking)) {
        *object = static_cast<IMediaSeeking*>(this);
        AddRef();
        return S_OK;
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, object);
}

// A null format stands for the current one, which is media time. Methods where null is an error
// must test for it before they call this.
bool TestSourcePin::IsMediaTime(const GUID* format) {
    return !format || IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME);
}

// In 100 ns units: 10 samples of 480 frames at 48000 Hz last 10 * 100000 = 1000000, or 100 ms.
LONGLONG TestSourcePin::Duration() const {
    return m_source->Config().samples * m_source->BufferDuration();
}

// Backward playback isn't offered, in keeping with SetRate, which refuses rates of zero or less.
constexpr DWORD kSourceSeeking = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                 AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetStopPos |
                                 AM_SEEKING_CanGetDuration | AM_SEEKING_CanGetCurrentPos;

HRESULT STDMETHODCALLTYPE TestSourcePin::GetCapabilities(DWORD* capabilities) {
    if (!capabilities) {
        return E_POINTER;
    }
    *capabilities = kSourceSeeking;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSourcePin::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities) {
        return E_POINTER;
    }
    DWORD wanted = *capabilities;
    *capabilities &= kSourceSeeking;
    // S_OK when everything asked for is there, S_FALSE for a part and E_FAIL for nothing. Equality
    // is tested first, so an empty request gives S_OK.
    return *capabilities == wanted ? S_OK : *capabilities ? S_FALSE : E_FAIL;
}

HRESULT STDMETHODCALLTYPE TestSourcePin::IsFormatSupported(const GUID* format) {
    if (!format) {
        return E_POINTER;
    }
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE TestSourcePin::QueryPreferredFormat(GUID* format) {
    return GetTimeFormat(format);
}

HRESULT STDMETHODCALLTYPE TestSourcePin::GetTimeFormat(GUID* format) {
    if (!format) {
        return E_POINTER;
    }
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSourcePin::IsUsingTimeFormat(const GUID* format) {
    if (!format) {
        return E_POINTER;
    }
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

// Nothing is stored, since media time is the one format accepted and the one GetTimeFormat
// reports.
HRESULT STDMETHODCALLTYPE TestSourcePin::SetTimeFormat(const GUID* format) {
    if (!format) {
        return E_POINTER;
    }
    return IsMediaTime(format) ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE TestSourcePin::GetDuration(LONGLONG* duration) {
    if (!duration) {
        return E_POINTER;
    }
    *duration = Duration();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSourcePin::GetStopPosition(LONGLONG* stop) {
    if (!stop) {
        return E_POINTER;
    }
    // A negative m_stop means that no stop position was set, and the end of the stream is reported
    // instead.
    std::lock_guard<std::mutex> lock(m_seekMutex);
    *stop = m_stop < 0 ? Duration() : m_stop;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSourcePin::GetCurrentPosition(LONGLONG* current) {
    if (!current) {
        return E_POINTER;
    }
    // This is the position last set through SetPositions; Stream doesn't advance it.
    std::lock_guard<std::mutex> lock(m_seekMutex);
    *current = m_current;
    return S_OK;
}

// Both formats can only be media time, so the value passes through unchanged.
HRESULT STDMETHODCALLTYPE TestSourcePin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                           LONGLONG source, const GUID* sourceFormat) {
    if (!target) {
        return E_POINTER;
    }
    if (!IsMediaTime(targetFormat) || !IsMediaTime(sourceFormat)) {
        return E_INVALIDARG;
    }
    *target = source;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSourcePin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                      DWORD stopFlags) {
    std::lock_guard<std::mutex> lock(m_seekMutex);
    DWORD currentMode = currentFlags & AM_SEEKING_PositioningBitsMask;
    DWORD stopMode = stopFlags & AM_SEEKING_PositioningBitsMask;
    // Both pointers are checked before either position changes, so a call that fails with
    // E_POINTER leaves both as they were.
    if ((currentMode != AM_SEEKING_NoPositioning && !current) ||
        (stopMode != AM_SEEKING_NoPositioning && !stop)) {
        return E_POINTER;
    }
    if (currentMode == AM_SEEKING_AbsolutePositioning) {
        m_current = *current;
    } else if (currentMode == AM_SEEKING_RelativePositioning) {
        m_current += *current;
    }
    if (stopMode == AM_SEEKING_AbsolutePositioning) {
        m_stop = *stop;
    } else if (stopMode == AM_SEEKING_RelativePositioning) {
        // With no stop set, the move counts from the end: a duration of 1000000 and an offset of
        // -200000 give 800000.
        m_stop = (m_stop < 0 ? Duration() : m_stop) + *stop;
    }
    return S_OK;
}

// The two getters each lock m_seekMutex, which isn't recursive, so this method must not hold it
// when it calls them.
HRESULT STDMETHODCALLTYPE TestSourcePin::GetPositions(LONGLONG* current, LONGLONG* stop) {
    if (current) {
        GetCurrentPosition(current);
    }
    if (stop) {
        GetStopPosition(stop);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSourcePin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    if (earliest) {
        *earliest = 0;
    }
    if (latest) {
        *latest = Duration();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSourcePin::SetRate(double rate) {
    if (rate <= 0) {
        return E_INVALIDARG;
    }
    std::lock_guard<std::mutex> lock(m_seekMutex);
    // The rate is kept for GetRate; Stream stamps its samples without regard to it.
    m_rate = rate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSourcePin::GetRate(double* rate) {
    if (!rate) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> lock(m_seekMutex);
    *rate = m_rate;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSourcePin::GetPreroll(LONGLONG* preroll) {
    if (!preroll) {
        return E_POINTER;
    }
    *preroll = 0;
    return S_OK;
}

HRESULT TestSourcePin::CheckMediaType(const CMediaType* type) {
    // S_FALSE passes the SUCCEEDED test, so a caller must compare with S_OK to see the refusal.
    return *type == m_source->Type() ? S_OK : S_FALSE;
}

HRESULT TestSourcePin::GetMediaType(int position, CMediaType* type) {
    if (position != 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    *type = m_source->Type();
    return S_OK;
}

HRESULT TestSourcePin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    request->cBuffers = m_source->Config().buffers;
    request->cbBuffer = m_source->BufferBytes();
    // A request that leaves the alignment at zero gets 1, the smallest valid one.
    if (request->cbAlign <= 0) {
        request->cbAlign = 1;
    }
    HRESULT hr = allocator->SetProperties(request, &m_agreed);
    if (FAILED(hr)) {
        return hr;
    }
    // The allocator may settle on other values than those requested. Larger buffers are fine, but
    // Stream writes BufferBytes() bytes into each, so smaller ones fail the connection.
    return m_agreed.cbBuffer < request->cbBuffer ? VFW_E_SIZENOTSET : S_OK;
}

HRESULT TestSourcePin::Active() {
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) {
        return hr;
    }
    // The base class has committed the allocator by now, so the thread can get buffers. ResetRun
    // must come before the thread starts: the stop flag left by the last Inactive would make
    // PassGate return false at once.
    m_source->ResetRun();
    m_thread = std::thread([this] { Stream(); });
    return S_OK;
}

HRESULT TestSourcePin::Inactive() {
    // The thread can be waiting in PassGate or for a buffer. This call ends the first wait and the
    // decommit ends the second; both must precede the join, which could otherwise wait forever.
    m_source->RequestStop();
    // Decommitting wakes a thread that waits for a buffer.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return hr;
}

// Runs on the pin's own thread, from the first sample on each time the filter becomes active. It
// ends early when the filter stops or a delivery returns anything but S_OK, and then sends no end
// of stream.
void TestSourcePin::Stream() {
    const TestSource::Settings& settings = m_source->Config();
    const LONG bytes = m_source->BufferBytes();
    const REFERENCE_TIME duration = m_source->BufferDuration();
    for (int n = 0; n < settings.samples; ++n) {
        if (!m_source->PassGate()) {
            return;
        }
        ComPtr<IMediaSample> sample;
        if (FAILED(GetDeliveryBuffer(sample.Receive(), nullptr, nullptr, 0))) {
            return; // decommitted: the filter is stopping
        }
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        for (LONG i = 0; i < bytes; ++i) {
            // The offset counts through the whole stream, so content runs on across buffers: 6
            // bytes of content in 4-byte buffers fill the second with bytes 4, 5, 0 and 1. The
            // cast comes first to keep the product in 64 bits.
            const uint64_t offset = uint64_t(n) * bytes + i;
            data[i] = settings.content.empty() ? StreamByte(offset)
                                               : settings.content[offset % settings.content.size()];
        }
        sample->SetActualDataLength(bytes);
        // Each start is a multiple of the same duration, so one sample's stop equals the next
        // one's start even where BufferDuration rounded down.
        REFERENCE_TIME start = n * duration;
        REFERENCE_TIME stop = start + duration;
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        HRESULT hr = Deliver(sample.Get());
        // Recorded only after Deliver returns, so a sample that the sink holds isn't counted as
        // delivered yet.
        m_source->RecordDelivery(hr);
        if (hr != S_OK) {
            return; // refused, flushing or stopped: nothing more goes downstream in this run
        }
    }
    m_source->RecordEndOfStream(DeliverEndOfStream());
}

TestSource::TestSource(const Settings& settings)
    : CBaseFilter("test source", nullptr, &m_filterLock, CLSID_TestSource), m_settings(settings) {
    HRESULT hr = S_OK;
    m_pin.reset(new TestSourcePin(this, &m_filterLock, &hr));
}

TestSource::~TestSource() = default;

TestSource* TestSource::Create(const Settings& settings) {
    auto* source = new TestSource(settings);
    // A new base class object has a count of zero; this first reference belongs to the caller.
    source->NonDelegatingAddRef();
    return source;
}

HRESULT STDMETHODCALLTYPE TestSource::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object && IsEqualIID(riid, IID_IAMFilterMiscFlags)) {
        *object = static_cast<IAMFilterMiscFlags*>(this);
        AddRef();
        return S_OK;
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE TestSource::Stop() {
    if (m_log) {
        // Logged before the base class acts, so the log shows the order in which calls arrive,
        // whatever their result.
        m_log->Add(m_logName + ":Stop");
    }
    return CBaseFilter::Stop();
}

HRESULT STDMETHODCALLTYPE TestSource::Pause() {
    if (m_log) {
        m_log->Add(m_logName + ":Pause");
    }
    return CBaseFilter::Pause();
}

HRESULT STDMETHODCALLTYPE TestSource::Run(REFERENCE_TIME start) {
    if (m_log) {
        m_log->Add(m_logName + ":Run");
    }
    return CBaseFilter::Run(start);
}

// The log is borrowed, not owned, and must outlive its use here. The fields are set without a
// lock, so call this before the filter changes state.
void TestSource::SetLog(StateLog* log, const std::string& name) {
    m_log = log;
    m_logName = name;
}

REFERENCE_TIME TestSource::BufferDuration() const {
    // Widened and multiplied before the division, to keep precision: 1024 frames at 44100 Hz give
    // 232199 units, rounded down.
    return REFERENCE_TIME(m_settings.framesPerBuffer) * 10000000 / m_settings.format.nSamplesPerSec;
}

// m_gate is the number of samples that may still pass: 0 blocks the streaming thread before its
// next buffer, and -1 sets no limit. A sample already past the gate isn't called back.
void TestSource::CloseGate() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_gate = 0;
}

void TestSource::OpenGate(int count) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Passes add up: on a closed gate, OpenGate(2) and then OpenGate(1) let three samples through.
    // A negative count removes the limit.
    m_gate = count < 0 ? -1 : m_gate + count;
    m_changed.notify_all();
}

bool TestSource::PassGate() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stop || m_gate != 0; });
    // The stop is tested before the gate, so a stopping run takes no pass even when some are left.
    if (m_stop) {
        return false;
    }
    if (m_gate > 0) {
        --m_gate;
    }
    return true;
}

void TestSource::RecordDelivery(HRESULT hr) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Refused deliveries count too; LastReceiveResult tells how the latest one ended.
    ++m_delivered;
    m_lastReceive = hr;
    m_changed.notify_all();
}

void TestSource::RecordEndOfStream(HRESULT hr) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_endOfStreamSent = true;
    m_endOfStreamResult = hr;
    m_changed.notify_all();
}

void TestSource::RequestStop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = true;
    m_changed.notify_all();
}

// The gate isn't touched, so a test can close it before the filter is paused and hold back the
// first sample of the run.
void TestSource::ResetRun() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stop = false;
    m_delivered = 0;
    m_lastReceive = S_OK;
    m_endOfStreamSent = false;
}

int TestSource::Delivered() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_delivered;
}

bool TestSource::WaitDelivered(int count, DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitFor(m_changed, lock, milliseconds, [&] { return m_delivered >= count; });
}

// Also S_OK before the first delivery of a run, so wait for one with WaitDelivered before relying
// on it.
HRESULT TestSource::LastReceiveResult() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastReceive;
}

bool TestSource::WaitEndOfStreamSent(DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitFor(m_changed, lock, milliseconds, [&] { return m_endOfStreamSent; });
}

// ---- sink ----

TestSinkPin::TestSinkPin(TestSink* filter, CCritSec* lock, HRESULT* phr)
    : CRenderedInputPin("test sink pin", filter, lock, phr, g_sinkPinName), m_sink(filter) {}

// Takes wave audio of any subtype. A format block of 16 bytes is enough, which is a WAVEFORMATEX
// without its cbSize field.
HRESULT TestSinkPin::CheckMediaType(const CMediaType* type) {
    if (!IsEqualGUID(*type->Type(), MEDIATYPE_Audio) ||
        !IsEqualGUID(*type->FormatType(), FORMAT_WaveFormatEx) || type->FormatLength() < 16) {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSinkPin::Receive(IMediaSample* sample) {
    HRESULT hr = CRenderedInputPin::Receive(sample);
    // The base class also answers S_FALSE, a success code, while the pin is flushing. Such a
    // sample must be neither recorded nor held.
    if (hr != S_OK) {
        return hr;
    }
    // Recorded before the hold, so a test can see the sample through WaitReceived while this call
    // still blocks the source.
    m_sink->Record(sample);
    m_sink->WaitWhileHeld();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TestSinkPin::EndOfStream() {
    // Counted before the base class can send EC_COMPLETE, so a test that has seen that event finds
    // the call in EndOfStreamCalls.
    m_sink->RecordEndOfStream();
    return CRenderedInputPin::EndOfStream();
}

HRESULT STDMETHODCALLTYPE TestSinkPin::BeginFlush() {
    // The base class marks the pin as flushing first. Were the waiting call woken before that,
    // another sample could get in and block under the same hold.
    HRESULT hr = CRenderedInputPin::BeginFlush();
    m_sink->WakeReceive(); // a renderer lets go of a waiting sample when it is flushed
    return hr;
}

HRESULT TestSinkPin::Inactive() {
    // Lets a held Receive return. Without it, the source's Inactive would wait in its join for a
    // thread that is stuck in this sink.
    m_sink->WakeReceive();
    return CRenderedInputPin::Inactive();
}

// Allocates without throwing and reports failure through *phr, which is otherwise left for the
// caller to have set to S_OK. Without a pin the seeking helper isn't made, since it passes seeking
// calls upstream through that pin.
TestSink::TestSink(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter("test sink", outer, &m_filterLock, CLSID_TestSink) {
    m_pin.reset(new (std::nothrow) TestSinkPin(this, &m_filterLock, phr));
    if (!m_pin) {
        *phr = E_OUTOFMEMORY;
        return;
    }
    m_seeking.reset(new (std::nothrow) CPosPassThru("test sink seeking", GetOwner(), phr, m_pin.get()));
    if (!m_seeking) {
        *phr = E_OUTOFMEMORY;
    }
}

TestSink::~TestSink() = default;

TestSink* TestSink::Create() {
    HRESULT hr = S_OK;
    auto* sink = new TestSink(nullptr, &hr);
    sink->NonDelegatingAddRef();
    return sink;
}

// Unlike Create, this returns the object with a count of zero, as the base classes' class factory
// expects: it takes the first reference itself.
CUnknown* WINAPI TestSink::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* sink = new (std::nothrow) TestSink(outer, phr);
    if (!sink) {
        *phr = E_OUTOFMEMORY;
    }
    return sink;
}

HRESULT STDMETHODCALLTYPE TestSink::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (object && (IsEqualIID(riid, IID_IMediaSeeking) || IsEqualIID(riid, IID_IMediaPosition))) {
        // The helper's owner is this sink or its outer object. Its delegating QueryInterface would
        // lead back here without end, so the non-delegating one is called.
        return m_seeking->NonDelegatingQueryInterface(riid, object);
    }
    // The interface is offered only after OfferClock, so call that before a graph looks for a
    // clock.
    if (object && m_clock && IsEqualIID(riid, IID_IReferenceClock)) {
        return m_clock->NonDelegatingQueryInterface(riid, object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

HRESULT STDMETHODCALLTYPE TestSink::Stop() {
    if (m_log) {
        m_log->Add(m_logName + ":Stop");
    }
    return CBaseFilter::Stop();
}

HRESULT STDMETHODCALLTYPE TestSink::Pause() {
    if (m_log) {
        m_log->Add(m_logName + ":Pause");
    }
    return CBaseFilter::Pause();
}

HRESULT STDMETHODCALLTYPE TestSink::Run(REFERENCE_TIME start) {
    if (m_log) {
        m_log->Add(m_logName + ":Run");
    }
    return CBaseFilter::Run(start);
}

void TestSink::SetLog(StateLog* log, const std::string& name) {
    m_log = log;
    m_logName = name;
}

void TestSink::OfferClock() {
    HRESULT hr = S_OK;
    // The clock's IUnknown is the sink's, so a reference to it holds the sink.
    m_clock.reset(new CBaseReferenceClock("test sink clock", GetOwner(), &hr));
}

// A borrowed pointer with no reference added; null until OfferClock is called.
IReferenceClock* TestSink::OwnClock() {
    return m_clock.get();
}

// Takes effect in the next Receive, which records its sample and then blocks until ReleaseHold, a
// flush or a stop.
void TestSink::Hold() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = true;
}

void TestSink::ReleaseHold() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held = false;
    m_changed.notify_all();
}

void TestSink::WakeReceive() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A new generation frees the calls waiting now but leaves m_held set, so a sample that arrives
    // later is held again. A waiter that noted 4 leaves when the value becomes 5; the next one
    // notes 5 and waits.
    ++m_wakeGeneration;
    m_changed.notify_all();
}

void TestSink::WaitWhileHeld() {
    std::unique_lock<std::mutex> lock(m_mutex);
    unsigned generation = m_wakeGeneration;
    // With no hold on, wait returns without giving up the lock, and m_blocked is back down before
    // another thread can read it. WaitBlocked therefore sees only calls that really wait.
    ++m_blocked;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return !m_held || m_wakeGeneration != generation; });
    --m_blocked;
}

void TestSink::Record(IMediaSample* sample) {
    Received received = {};
    // The result is stored with the times, so a test can tell a sample without time stamps from
    // one that starts at zero.
    received.timeResult = sample->GetTime(&received.start, &received.stop);
    received.length = sample->GetActualDataLength();
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.push_back(received);
    // Data is copied because the buffer goes back to the allocator for reuse. m_bytes joins all
    // samples in order of arrival, and each Received::length marks off its share.
    m_bytes.insert(m_bytes.end(), data, data + received.length);
    m_changed.notify_all();
}

void TestSink::RecordEndOfStream() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_endOfStream;
    m_changed.notify_all();
}

// Counts samples since the last ClearRecord, not since the call, so samples already received
// satisfy it at once.
bool TestSink::WaitReceived(size_t count, DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitFor(m_changed, lock, milliseconds, [&] { return m_samples.size() >= count; });
}

bool TestSink::WaitBlocked(DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitFor(m_changed, lock, milliseconds, [&] { return m_blocked > 0; });
}

bool TestSink::WaitEndOfStream(int count, DWORD milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return WaitFor(m_changed, lock, milliseconds, [&] { return m_endOfStream >= count; });
}

// Returns a copy made under the lock, so the caller can read it while samples keep arriving.
std::vector<TestSink::Received> TestSink::Samples() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_samples;
}

std::vector<BYTE> TestSink::Bytes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}

int TestSink::EndOfStreamCalls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_endOfStream;
}

// Forgets samples, bytes and the end-of-stream count together so that they stay in step. A hold
// stays on, and a blocked Receive stays blocked.
void TestSink::ClearRecord() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_samples.clear();
    m_bytes.clear();
    m_endOfStream = 0;
}

} // namespace dshowtest
