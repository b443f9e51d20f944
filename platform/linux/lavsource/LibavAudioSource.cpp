// SPDX-License-Identifier: LGPL-2.1-or-later
#include "platform/linux/lavsource/LibavAudioSource.h"

#include <cstring>
#include <new>

#include "baseclasses/MediaType.h"
#include "platform/AnsiText.h"
#include "platform/linux/helpers/paths.h"

namespace lavsource {

namespace {

// Plays one audio file into a filter graph as time-stamped PCM. Load opens the decoder and then
// creates the pin, so a pin exists only once there is a decoder for it to use. Pausing the graph
// activates the pin, whose thread loops through DeliverNext: take a buffer, fill it from the
// decoder, stamp it, deliver it. positionLock_ covers the decoder's reads and seeks together with
// the segment start, stop position and frame count, while the filter's lock_ covers loading and
// the file name. A seek while running has to flush, join the thread, move the decoder and start a
// new thread, in that order.
constexpr LONGLONG kUnitsPerSecond = 10000000; // media time is in 100 ns units

bool IsMediaTime(const GUID* format) {
    return format && IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME);
}

} // namespace

LibavOutputPin::LibavOutputPin(LibavAudioSource* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("Audio file output", filter, lock, phr, WIDE("Output")), source_(filter) {}

// Destroying a std::thread that is still joinable terminates the process, so the thread is joined
// here even if its loop has already ended.
LibavOutputPin::~LibavOutputPin() {
    StopStreaming();
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (IsEqualIID(riid, IID_IMediaSeeking)) {
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, object);
}

HRESULT LibavOutputPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    // The file has one format, so position 0 is the whole list.
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    const LibavDecoder& decoder = source_->Decoder();
    return SetWaveAudioType(type, MEDIASUBTYPE_PCM, &decoder.Format().Format, decoder.FormatSize());
}

HRESULT LibavOutputPin::CheckMediaType(const CMediaType* type) {
    CMediaType ours;
    HRESULT hr = GetMediaType(0, &ours);
    if (FAILED(hr)) {
        return hr;
    }
    // The pin converts nothing: a proposed type has to equal the one GetMediaType lists.
    return *type == ours ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT LibavOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    const WAVEFORMATEX& format = source_->Decoder().Format().Format;
    const LONG frame = format.nBlockAlign;
    // A tenth of a second, cut to whole frames. At 11025 Hz, mono, 16 bits, 22050 bytes a second
    // give 2205, and the odd byte goes, leaving 2204.
    LONG bytes = LONG(format.nAvgBytesPerSec / 10);
    bytes -= bytes % frame;
    if (bytes < frame) {
        bytes = frame;
    }
    // These are minimums: a larger count or size already in the request is kept.
    if (request->cBuffers < 4) {
        request->cBuffers = 4;
    }
    if (request->cbBuffer < bytes) {
        request->cbBuffer = bytes;
    }
    if (request->cbAlign < 1) {
        request->cbAlign = 1;
    }
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // The allocator may grant less than was asked. A buffer below one frame would make Read return
    // 0, which DeliverNext takes for the end of the stream.
    return actual.cbBuffer < frame ? E_FAIL : S_OK;
}

HRESULT LibavOutputPin::Active() {
    // The base class commits the allocator, which must come before the thread starts, since
    // GetDeliveryBuffer fails on a decommitted one and the thread would end at once.
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) {
        return hr;
    }
    StopStreaming(); // the previous run's stream, already ended
    StartStreaming();
    return S_OK;
}

HRESULT LibavOutputPin::Inactive() {
    // Set before the decommit, so that the woken thread finds it when it checks the loop
    // condition.
    stopping_ = true;
    // Decommitting wakes a thread that waits for a buffer; it then sees the stop and ends.
    HRESULT hr = CBaseOutputPin::Inactive();
    StopStreaming();
    // The next run starts where this one stopped, as a source's does.
    std::lock_guard<std::mutex> guard(positionLock_);
    // current_ counts audio that downstream accepted, so the decoder, which may have read further,
    // is taken back to that point. The thread is joined by now and cannot move it again.
    const LONGLONG reached = current_.load();
    if (reached != segmentStart_ && source_->Decoder().Seek(reached)) {
        segmentStart_ = reached;
        framesDelivered_ = 0;
    }
    return hr;
}

// The caller must have joined the previous thread: assigning to a joinable std::thread terminates
// the process.
void LibavOutputPin::StartStreaming() {
    stopping_ = false;
    thread_ = std::thread([this] { Stream(); });
}

// Waits for the thread but does not wake it. A caller whose thread may be blocked in
// GetDeliveryBuffer or Deliver first decommits or flushes, as Inactive and SetPositions do. A
// repeated call does nothing more, as the thread is no longer joinable.
void LibavOutputPin::StopStreaming() {
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void LibavOutputPin::Stream() {
    while (!stopping_ && DeliverNext()) {
    }
}

// Callers hold positionLock_, which guards stopPosition_. A negative result means that neither a
// stop position nor a duration is known.
LONGLONG LibavOutputPin::EndTime() const {
    return stopPosition_ >= 0 ? stopPosition_ : source_->Decoder().Duration();
}

bool LibavOutputPin::DeliverNext() {
    ComPtr<IMediaSample> sample;
    if (FAILED(GetDeliveryBuffer(sample.Receive(), nullptr, nullptr, 0))) {
        return false; // decommitted: the graph is stopping
    }
    BYTE* buffer = nullptr;
    sample->GetPointer(&buffer);
    // Held from the stop calculation until framesDelivered_ is advanced, so a seek cannot fall
    // between the read and its time stamps. The wait for a buffer above stays outside the lock.
    std::unique_lock<std::mutex> guard(positionLock_);
    LibavDecoder& decoder = source_->Decoder();
    const WAVEFORMATEX& format = decoder.Format().Format;
    size_t room = size_t(sample->GetSize());
    if (stopPosition_ >= 0) {
        // The stop position ends the stream at its frame.
        const LONGLONG left = stopPosition_ - segmentStart_;
        // With a segment start of 10000000, a stop of 15000000 and 48000 Hz, left is 5000000 and
        // the last frame is 24000. If 23000 are delivered, 1000 frames of room remain. A stop at
        // or before the start leaves none, and the stream ends.
        const uint64_t lastFrame = left > 0 ? uint64_t(left) * format.nSamplesPerSec / kUnitsPerSecond : 0;
        const uint64_t framesLeft = lastFrame > framesDelivered_ ? lastFrame - framesDelivered_ : 0;
        room = std::min<size_t>(room, size_t(framesLeft * format.nBlockAlign));
    }
    const size_t got = room ? decoder.Read(buffer, room) : 0;
    if (got == 0) {
        // Read gives 0 at the stop position, at the end of the file and after a failed read;
        // ReadFailure tells the last from the others. It is fetched under the lock, as a seek
        // resets it.
        const HRESULT failure = decoder.ReadFailure();
        guard.unlock();
        // The unused buffer goes back to the allocator before the calls that end the stream.
        sample.Reset();
        if (FAILED(failure)) {
            source_->NotifyEvent(EC_STREAM_ERROR_STOPPED, failure, 0);
        }
        DeliverEndOfStream();
        return false;
    }
    const uint64_t frames = got / format.nBlockAlign;
    // Times count from the segment's start, as the new segment after a seek says.
    REFERENCE_TIME start = REFERENCE_TIME(framesDelivered_ * kUnitsPerSecond / format.nSamplesPerSec);
    // Both times come from the running frame total, not from adding up durations, so rounding does
    // not build up and one buffer's stop equals the next one's start. At 44100 Hz the first 4410
    // frames span 0 to 1000000.
    REFERENCE_TIME stop =
        REFERENCE_TIME((framesDelivered_ + frames) * kUnitsPerSecond / format.nSamplesPerSec);
    framesDelivered_ += frames;
    // Back to a position in the file: a segment begun at 20000000 whose buffer stops at 1000000
    // has reached 21000000.
    const LONGLONG reached = segmentStart_ + stop;
    // Released before Deliver, which can block downstream for long; a seek needs this lock before
    // it can flush that wait away.
    guard.unlock();
    sample->SetActualDataLength(LONG(got));
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    const HRESULT hr = Deliver(sample.Get());
    if (FAILED(hr)) {
        // Downstream refused the audio and has said why through its own event; tell the graph the stream
        // is over so the application stops waiting.
        source_->NotifyEvent(EC_ERRORABORT, hr, 0);
    }
    // S_FALSE, a downstream filter wanting no more data, also ends the loop, but without an event.
    if (hr != S_OK) {
        return false;
    }
    // Moved only after downstream took the buffer, so Inactive resumes after the last accepted
    // audio.
    current_ = reached;
    return true;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::GetCapabilities(DWORD* capabilities) {
    if (!capabilities) {
        return E_POINTER;
    }
    *capabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
                    AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities) {
        return E_POINTER;
    }
    DWORD ours = 0;
    GetCapabilities(&ours);
    const DWORD asked = *capabilities;
    *capabilities &= ours;
    // S_OK when each asked capability is there (also when none was asked), S_FALSE when some are,
    // E_FAIL when none is. The caller's mask is left holding those that are.
    return *capabilities == asked ? S_OK : *capabilities ? S_FALSE : E_FAIL;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::IsFormatSupported(const GUID* format) {
    if (!format) {
        return E_POINTER;
    }
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::QueryPreferredFormat(GUID* format) {
    if (!format) {
        return E_POINTER;
    }
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::GetTimeFormat(GUID* format) {
    // There is one format, so the current one is the preferred one.
    return QueryPreferredFormat(format);
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::IsUsingTimeFormat(const GUID* format) {
    if (!format) {
        return E_POINTER;
    }
    return IsMediaTime(format) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::SetTimeFormat(const GUID* format) {
    if (!format) {
        return E_POINTER;
    }
    return IsMediaTime(format) ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::GetDuration(LONGLONG* duration) {
    if (!duration) {
        return E_POINTER;
    }
    const LONGLONG length = source_->Decoder().Duration();
    if (length < 0) {
        return E_NOTIMPL; // the file declares no length
    }
    *duration = length;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::GetStopPosition(LONGLONG* stop) {
    if (!stop) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> guard(positionLock_);
    const LONGLONG end = EndTime();
    if (end < 0) {
        return E_NOTIMPL;
    }
    *stop = end;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::GetCurrentPosition(LONGLONG* current) {
    if (!current) {
        return E_POINTER;
    }
    *current = current_.load();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                            LONGLONG source, const GUID* sourceFormat) {
    if (!target) {
        return E_POINTER;
    }
    // A null format stands for the current one. Both sides can then only be media time, and the
    // value is copied unchanged.
    const bool targetOk = !targetFormat || IsMediaTime(targetFormat);
    const bool sourceOk = !sourceFormat || IsMediaTime(sourceFormat);
    if (!targetOk || !sourceOk) {
        return E_INVALIDARG;
    }
    *target = source;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                       DWORD stopFlags) {
    const DWORD currentHow = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    // Checked before anything changes, so a bad call leaves both positions as they were.
    if ((currentHow != AM_SEEKING_NoPositioning && !current) || (stopHow != AM_SEEKING_NoPositioning && !stop)) {
        return E_POINTER;
    }
    const bool running = IsConnected() && source_->IsActive();
    std::unique_lock<std::mutex> guard(positionLock_);
    // A relative move counts from the end of the delivered audio, not from the start of the
    // segment.
    LONGLONG newStart = current_.load();
    if (currentHow == AM_SEEKING_AbsolutePositioning) {
        newStart = *current;
    } else if (currentHow == AM_SEEKING_RelativePositioning) {
        newStart += *current;
    }
    if (stopHow == AM_SEEKING_AbsolutePositioning) {
        stopPosition_ = *stop;
    } else if (stopHow == AM_SEEKING_RelativePositioning) {
        // Relative to the present end: with an end at 50000000, a value of -10000000 stops the
        // stream at 40000000. Without a known end the stop stays open at -1.
        stopPosition_ = EndTime() < 0 ? -1 : EndTime() + *stop;
    }
    // A new stop alone needs no flush, since DeliverNext reads stopPosition_ afresh for each
    // buffer.
    if (currentHow == AM_SEEKING_NoPositioning) {
        return S_OK;
    }
    if (newStart < 0) {
        newStart = 0;
    }
    // The streaming thread takes this lock in DeliverNext, so joining it with the lock held would
    // deadlock.
    guard.unlock();
    // A running stream is flushed, moved and restarted, as a source's is.
    if (running) {
        // The flush comes before the join: it makes downstream give back its buffers and refuse
        // more, which frees a thread blocked in delivery.
        DeliverBeginFlush();
        StopStreaming();
    }
    guard.lock();
    const bool moved = source_->Decoder().Seek(newStart);
    if (moved) {
        // Time stamps count from the segment start, so the frame count restarts together with it.
        segmentStart_ = newStart;
        framesDelivered_ = 0;
        current_ = newStart;
    }
    const LONGLONG end = EndTime();
    guard.unlock();
    if (running) {
        // Downstream refuses samples until the flush ends, and it must know the new segment before
        // the first sample, whose times start again from zero. The thread therefore starts last.
        DeliverEndFlush();
        DeliverNewSegment(newStart, end < 0 ? newStart : end, 1.0);
        StartStreaming();
    }
    // The caller gets the absolute start asked of the decoder, after a relative move or the clamp
    // to zero.
    if (currentFlags & AM_SEEKING_ReturnTime) {
        *current = newStart;
    }
    return moved ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::GetPositions(LONGLONG* current, LONGLONG* stop) {
    if (current) {
        *current = current_.load();
    }
    // Where no end is known this gives -1, while GetStopPosition answers E_NOTIMPL.
    if (stop) {
        std::lock_guard<std::mutex> guard(positionLock_);
        *stop = EndTime();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    if (earliest) {
        *earliest = 0;
    }
    if (latest) {
        // Without a declared length, what has been delivered so far is the latest position known.
        const LONGLONG length = source_->Decoder().Duration();
        *latest = length < 0 ? current_.load() : length;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::SetRate(double rate) {
    // The time stamps assume normal speed, so no other rate is accepted.
    return rate == 1.0 ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::GetRate(double* rate) {
    if (!rate) {
        return E_POINTER;
    }
    *rate = 1.0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LibavOutputPin::GetPreroll(LONGLONG* preroll) {
    if (!preroll) {
        return E_POINTER;
    }
    *preroll = 0;
    return S_OK;
}

CUnknown* WINAPI LibavAudioSource::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* object = new (std::nothrow) LibavAudioSource(outer, phr);
    if (!object) {
        *phr = E_OUTOFMEMORY;
    }
    return object;
}

LibavAudioSource::LibavAudioSource(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter("Audio file source", outer, &lock_, CLSID_LibavAudioSource, phr) {}

LibavAudioSource::~LibavAudioSource() {
    // The pin's destructor joins that thread.
    pin_.reset(); // its thread uses the decoder
}

HRESULT STDMETHODCALLTYPE LibavAudioSource::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (IsEqualIID(riid, IID_IFileSourceFilter)) {
        return GetInterface(static_cast<IFileSourceFilter*>(this), object);
    }
    if (IsEqualIID(riid, IID_IClippedSamples)) {
        return GetInterface(static_cast<IClippedSamples*>(this), object);
    }
    return CBaseFilter::NonDelegatingQueryInterface(riid, object);
}

int LibavAudioSource::GetPinCount() {
    return pin_ ? 1 : 0;
}

CBasePin* LibavAudioSource::GetPin(int index) {
    return index == 0 ? pin_.get() : nullptr;
}

HRESULT STDMETHODCALLTYPE LibavAudioSource::Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* /*type*/) {
    if (!fileName) {
        return E_POINTER;
    }
    // Held to the end, so two concurrent calls cannot both find the filter empty.
    CAutoLock guard(&lock_);
    if (decoder_) {
        return E_UNEXPECTED; // one file per filter, as the system's sources take it
    }
    const std::string hostPath = platform::HostPathFromWindows(AnsiFromWide(fileName).c_str());
    if (hostPath.empty()) {
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    }
    HRESULT hr = S_OK;
    std::unique_ptr<LibavDecoder> decoder = LibavDecoder::Open(hostPath, &hr);
    if (!decoder) {
        return hr;
    }
    // The pin takes the filter's own lock and reports a failed construction through hr, so both
    // the pointer and hr are checked.
    std::unique_ptr<LibavOutputPin> pin(new (std::nothrow) LibavOutputPin(this, &lock_, &hr));
    if (!pin) {
        return E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        return hr;
    }
    // Stored only after both were built: a failed Load leaves the filter empty, and another may be
    // tried.
    decoder_ = std::move(decoder);
    pin_ = std::move(pin);
    fileName_ = fileName;
    // The pin count went from 0 to 1, and the new version tells existing pin enumerators that they
    // are out of date.
    IncrementPinVersion();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LibavAudioSource::GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) {
    if (!fileName) {
        return E_POINTER;
    }
    CAutoLock guard(&lock_);
    *fileName = nullptr;
    if (!decoder_) {
        return E_FAIL;
    }
    // The size includes the terminating null, which c_str supplies to the copy. The caller frees
    // the name with CoTaskMemFree.
    const size_t bytes = (fileName_.size() + 1) * sizeof(WCHAR);
    *fileName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!*fileName) {
        return E_OUTOFMEMORY;
    }
    std::memcpy(*fileName, fileName_.c_str(), bytes);
    if (type) {
        CMediaType ours;
        HRESULT hr = pin_->GetMediaType(0, &ours);
        if (SUCCEEDED(hr)) {
            hr = CopyMediaType(type, &ours);
        }
        if (FAILED(hr)) {
            // On failure the caller gets no name either, so there is nothing for it to free.
            CoTaskMemFree(*fileName);
            *fileName = nullptr;
            return hr;
        }
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LibavAudioSource::GetClippedSamples(ULONGLONG* count) {
    if (!count) {
        return E_POINTER;
    }
    // The lock covers the decoder_ pointer against Load. The count itself grows atomically on the
    // streaming thread, so it can be asked for during playback.
    CAutoLock guard(&lock_);
    *count = decoder_ ? decoder_->ClippedSamples() : 0;
    return S_OK;
}

} // namespace lavsource
