// SPDX-License-Identifier: LGPL-2.1-or-later
// WAVE parser: the RIFF layout, the pins, the streaming thread and seeking.
#include "platform/linux/dshow/quartz/WaveParser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/audio.h"

namespace quartz {

namespace {

// Serves WAVE audio by pull: connecting the input pin parses the stream once and hands reader and
// layout to the filter, which then shows its output pin. Activating that pin starts a thread that
// copies byte ranges of the data chunk into samples until the range ends, a delivery stops it or
// stopping_ is set. Seeking works on the same byte positions, converted to and from media time by
// the byte rate. Start and stop are copied into the thread, so a new start position needs a
// restart; position_ and stopping_ are the atomics both sides share.
constexpr LONGLONG kUnitsPerSecond = 10000000; // media time: 100 ns units
// Also the bound on what a chunk size read from the stream can make the parser allocate.
constexpr DWORD kLongestFormat = 1024;         // bytes of a fmt chunk that are kept
constexpr DWORD kAllSeekingCapabilities = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards |
                                          AM_SEEKING_CanSeekBackwards | AM_SEEKING_CanGetCurrentPos |
                                          AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;

// Widening each byte to DWORD before the shift keeps a top byte of 0x80 or more out of the sign
// bit of an int. The bytes 24 08 00 00 give 0x824, or 2084.
DWORD LittleEndian(const BYTE* bytes) {
    return DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
}

// The media subtype of a format block: the extensible format's own, else the tag's in the base GUID.
GUID SubtypeOf(const std::vector<BYTE>& format) {
    const auto& wave = *reinterpret_cast<const WAVEFORMATEX*>(format.data());
    // The tag alone is not enough: the block must be long enough to hold SubFormat, or the read
    // would run past the vector.
    if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.size() >= sizeof(WAVEFORMATEXTENSIBLE)) {
        return reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(format.data())->SubFormat;
    }
    // Subtypes made from format tags differ from the PCM GUID in Data1 alone, so tag 3 yields
    // 00000003 followed by PCM's remaining fields.
    GUID subtype = MEDIASUBTYPE_PCM;
    subtype.Data1 = wave.wFormatTag;
    return subtype;
}

} // namespace

// Walks the chunks from byte 12 until it has both a format and a data chunk; the first of each
// kind counts and others are stepped over. On success nBlockAlign and nAvgBytesPerSec are nonzero,
// which the divisions in the output pin rely on. On failure the layout may be partly filled and
// must not be used.
HRESULT ReadWaveLayout(IAsyncReader* reader, WaveLayout* layout) {
    LONGLONG total = 0;
    LONGLONG available = 0;
    HRESULT hr = reader->Length(&total, &available);
    if (FAILED(hr)) {
        return hr;
    }
    BYTE header[12];
    // SyncRead answers S_FALSE for a short read, which SUCCEEDED would let through, so the
    // comparison is with S_OK. A stream under 12 bytes fails here.
    if (reader->SyncRead(0, sizeof header, header) != S_OK || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0) {
        return VFW_E_INVALID_FILE_FORMAT;
    }
    bool haveFormat = false;
    bool haveData = false;
    // Chunks in any order: a data chunk before the format chunk is found on the way to it.
    for (LONGLONG at = sizeof header; at + 8 <= total && !(haveFormat && haveData);) {
        BYTE chunk[8];
        // The loop runs only while one of the two chunks is still missing, so leaving it here ends
        // in the format error below.
        if (reader->SyncRead(at, sizeof chunk, chunk) != S_OK) {
            break;
        }
        const DWORD size = LittleEndian(chunk + 4);
        const LONGLONG body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFormat) {
            if (size < 16) {
                return VFW_E_INVALID_FILE_FORMAT;
            }
            const DWORD kept = std::min(size, kLongestFormat);
            // A 16-byte chunk has no cbSize field. The zero-filled vector still has room for a
            // whole WAVEFORMATEX (18 bytes), so the casts to it stay within the block.
            layout->format.assign(std::max<size_t>(kept, sizeof(WAVEFORMATEX)), 0);
            if (reader->SyncRead(body, LONG(kept), layout->format.data()) != S_OK) {
                return VFW_E_INVALID_FILE_FORMAT;
            }
            auto* format = reinterpret_cast<WAVEFORMATEX*>(layout->format.data());
            // The extra bytes the block says it has, and no more than it holds.
            format->cbSize = kept >= sizeof(WAVEFORMATEX)
                                 ? WORD(std::min<DWORD>(format->cbSize, kept - DWORD(sizeof(WAVEFORMATEX))))
                                 : 0;
            // Drops bytes that cbSize does not cover, so the block's length and its header agree.
            // A 40-byte chunk with cbSize 22 stays at 18 + 22 = 40; with cbSize 0 it shrinks to
            // 18.
            layout->format.resize(sizeof(WAVEFORMATEX) + format->cbSize);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            layout->dataOffset = body;
            // A size the stream cannot hold (a streamed file's placeholder) reaches to its end.
            layout->dataSize = std::min<LONGLONG>(size, total - body);
            haveData = true;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte that it does not
        // count: a body at 20 with size 5 puts the next chunk at 26. The sum is 64-bit and cannot
        // wrap for a size near 4 GB.
        at = body + size + (size & 1);
    }
    if (!haveFormat || !haveData) {
        return VFW_E_INVALID_FILE_FORMAT;
    }
    const WAVEFORMATEX& format = layout->Format();
    if (format.nBlockAlign == 0 || format.nAvgBytesPerSec == 0) {
        return VFW_E_INVALID_FILE_FORMAT;
    }
    // A partial block at the end is dropped: 1001 bytes in blocks of 4 become 1000.
    layout->dataSize -= layout->dataSize % format.nBlockAlign;
    return S_OK;
}

WaveInputPin::WaveInputPin(WaveParserFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBasePin("wave input", filter, lock, phr, WIDE("input pin"), PINDIR_INPUT), parser_(filter) {}

HRESULT WaveInputPin::CheckMediaType(const CMediaType* type) {
    return IsEqualGUID(*type->Type(), MEDIATYPE_Stream) && IsEqualGUID(*type->Subtype(), MEDIASUBTYPE_WAVE)
               ? S_OK
               : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT WaveInputPin::CheckConnect(IPin* pin) {
    HRESULT hr = CBasePin::CheckConnect(pin);
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IAsyncReader> reader;
    // Asked here so that a push-only upstream pin is turned down before the connection is made.
    return SUCCEEDED(pin->QueryInterface(IID_IAsyncReader, reader.ReceiveVoid())) ? S_OK : VFW_E_NO_TRANSPORT;
}

HRESULT WaveInputPin::CompleteConnect(IPin* receivePin) {
    ComPtr<IAsyncReader> reader;
    HRESULT hr = receivePin->QueryInterface(IID_IAsyncReader, reader.ReceiveVoid());
    if (FAILED(hr)) {
        return hr;
    }
    WaveLayout layout;
    // The layout's vector can throw, and an exception must not leave a COM call.
    try {
        hr = ReadWaveLayout(reader.Get(), &layout);
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    if (FAILED(hr)) {
        return hr;
    }
    // Attached only after the whole layout has been read, so a stream that fails to parse leaves
    // the filter's state as it was.
    parser_->Attach(reader.Get(), std::move(layout));
    return S_OK;
}

HRESULT WaveInputPin::BreakConnect() {
    // The output's connection depends on the layout read here, so it is taken down before the
    // input's own.
    parser_->Detach();
    return CBasePin::BreakConnect();
}

WaveOutputPin::WaveOutputPin(WaveParserFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("wave output", filter, lock, phr, WIDE("output")), parser_(filter) {}

WaveOutputPin::~WaveOutputPin() {
    // Destroying a std::thread that is still joinable would terminate the process.
    StopStreaming();
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::NonDelegatingQueryInterface(REFIID riid, void** object) {
    if (IsEqualIID(riid, IID_IMediaSeeking)) {
        if (!object) {
            return E_POINTER;
        }
        return GetInterface(static_cast<IMediaSeeking*>(this), object);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, object);
}

HRESULT WaveOutputPin::GetMediaType(int position, CMediaType* type) {
    if (position < 0) {
        return E_INVALIDARG;
    }
    const WaveLayout& layout = parser_->Layout();
    // One type is offered, and none before a stream has been parsed. VFW_S_NO_MORE_ITEMS is a
    // success code, so callers must compare with S_OK.
    if (position > 0 || layout.format.empty()) {
        return VFW_S_NO_MORE_ITEMS;
    }
    return SetWaveAudioType(type, SubtypeOf(layout.format), &layout.Format(), ULONG(layout.format.size()));
}

HRESULT WaveOutputPin::CheckMediaType(const CMediaType* type) {
    CMediaType ours;
    const HRESULT hr = GetMediaType(0, &ours);
    if (hr != S_OK) {
        return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The audio is passed on as it lies in the file, so no type but the file's own can be
    // accepted.
    return *type == ours ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Asks for at least four buffers of a tenth of a second, cut to whole blocks: 44100 bytes per
// second with 4-byte blocks gives 4410, then 4408. When a block is longer than that, the buffer is
// one block. Larger wishes already in the request are kept.
HRESULT WaveOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    const WAVEFORMATEX& format = parser_->Layout().Format();
    const LONG block = format.nBlockAlign;
    LONG bytes = LONG(format.nAvgBytesPerSec / 10);
    bytes = std::max(block, bytes - bytes % block);
    request->cBuffers = std::max(request->cBuffers, LONG(4));
    request->cbBuffer = std::max(request->cbBuffer, bytes);
    request->cbAlign = std::max(request->cbAlign, LONG(1));
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // Stream rounds each read down to whole blocks; a buffer smaller than one block would make
    // that zero and the loop would never advance.
    return actual.cbBuffer < block ? E_FAIL : S_OK;
}

HRESULT WaveOutputPin::Active() {
    const HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) {
        return hr;
    }
    // Comes after the base call because the thread asks for a buffer at once, and an uncommitted
    // allocator would refuse it and end the thread.
    StartStreaming();
    return S_OK;
}

HRESULT WaveOutputPin::Inactive() {
    // Set before the decommit, so a thread that is just finishing a delivery leaves its loop
    // without sending end of stream.
    stopping_ = true;
    // Decommitting wakes a thread that waits for a buffer; it then sees the stop and ends.
    const HRESULT hr = CBaseOutputPin::Inactive();
    // Runs even when the base call failed: the thread must not outlive the active state.
    StopStreaming();
    return hr;
}

LONGLONG WaveOutputPin::TimeOfBytes(LONGLONG bytes) const {
    const DWORD rate = parser_->Layout().Format().nAvgBytesPerSec;
    // Whole seconds and the remainder are scaled apart, since bytes times 10^7 would overflow 64
    // bits from about 922 GB. At 176400 bytes per second, 264600 bytes are 1 second plus 88200
    // bytes: 10000000 + 5000000.
    return rate == 0 ? 0 : bytes / rate * kUnitsPerSecond + bytes % rate * kUnitsPerSecond / rate;
}

// Inverse of TimeOfBytes, clamped to the data and rounded down to a block so that no sample frame
// is split. At 176400 bytes per second with 4-byte blocks, time 1000100 is byte 17641, which
// becomes 17640; converting back gives 1000000, not the time put in.
LONGLONG WaveOutputPin::BytesOfTime(LONGLONG time) const {
    const WaveLayout& layout = parser_->Layout();
    const WAVEFORMATEX& format = layout.Format();
    LONGLONG bytes = time / kUnitsPerSecond * format.nAvgBytesPerSec +
                     time % kUnitsPerSecond * format.nAvgBytesPerSec / kUnitsPerSecond;
    bytes = std::max<LONGLONG>(0, std::min(bytes, layout.dataSize));
    return bytes - bytes % format.nBlockAlign;
}

void WaveOutputPin::StartStreaming() {
    // Assigning to a joinable std::thread terminates the process. The join also has to come before
    // stopping_ is cleared, or the old thread could miss its stop and run on.
    StopStreaming();
    const LONGLONG from = BytesOfTime(start_);
    const LONGLONG to = stop_ < 0 ? parser_->Layout().dataSize : BytesOfTime(stop_);
    stopping_ = false;
    position_ = from;
    // The range goes in by value, so later changes to start_ and stop_ do not reach a running
    // thread.
    thread_ = std::thread([this, from, to] { Stream(from, to); });
}

void WaveOutputPin::StopStreaming() {
    if (thread_.joinable()) {
        stopping_ = true;
        thread_.join();
    }
}

// Body of the streaming thread, over bytes [from, to) of the data chunk. It must not take the
// filter's state lock, because SetPositions joins this thread while holding it. The layout and the
// reader are used without a lock and must stay unchanged until the thread has been joined. An
// empty range sends just the segment and end of stream.
void WaveOutputPin::Stream(LONGLONG from, LONGLONG to) {
    const WaveLayout& layout = parser_->Layout();
    const LONG block = layout.Format().nBlockAlign;
    IAsyncReader* reader = parser_->Reader();
    DeliverNewSegment(TimeOfBytes(from), TimeOfBytes(to), 1.0);
    for (LONGLONG at = from; at < to && !stopping_;) {
        ComPtr<IMediaSample> sample;
        if (FAILED(GetDeliveryBuffer(sample.Receive(), nullptr, nullptr, 0))) {
            return; // decommitted: the filter is stopping
        }
        LONG bytes = LONG(std::min<LONGLONG>(sample->GetSize(), to - at));
        bytes -= bytes % block;
        BYTE* buffer = nullptr;
        sample->GetPointer(&buffer);
        const HRESULT read = reader->SyncRead(layout.dataOffset + at, bytes, buffer);
        if (FAILED(read)) {
            // The thread has no caller to return an error to, so the filter graph learns of it
            // through an event.
            parser_->NotifyEvent(EC_ERRORABORT, read, 0);
            return;
        }
        // Times count from the segment's start, not the file's: after a seek to 2 seconds the
        // segment begins at 20000000 and its first sample at 0.
        REFERENCE_TIME start = TimeOfBytes(at - from);
        REFERENCE_TIME stop = TimeOfBytes(at - from + bytes);
        sample->SetActualDataLength(bytes);
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        const HRESULT delivered = Deliver(sample.Get());
        if (delivered != S_OK) {
            // A refusal ends the stream (the downstream filter has said why); S_FALSE is a flush or a stop.
            if (FAILED(delivered)) {
                parser_->NotifyEvent(EC_ERRORABORT, delivered, 0);
            }
            return;
        }
        at += bytes;
        position_ = at;
        if (read == S_FALSE) {
            break; // the stream ended early: what it had is out
        }
    }
    // Reached at the end of the range or after a short read. A stop or a restart for a seek must
    // not look like the end of the audio downstream.
    if (!stopping_) {
        DeliverEndOfStream();
    }
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::GetCapabilities(DWORD* capabilities) {
    if (!capabilities) {
        return E_POINTER;
    }
    *capabilities = kAllSeekingCapabilities;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::CheckCapabilities(DWORD* capabilities) {
    if (!capabilities) {
        return E_POINTER;
    }
    const DWORD asked = *capabilities;
    *capabilities &= kAllSeekingCapabilities;
    // S_OK when everything asked for is there, S_FALSE for a part of it, E_FAIL for none. Asking
    // for nothing gives S_OK, as the first test compares equal.
    return *capabilities == asked ? S_OK : *capabilities ? S_FALSE : E_FAIL;
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::IsFormatSupported(const GUID* format) {
    if (!format) {
        return E_POINTER;
    }
    return IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::QueryPreferredFormat(GUID* format) {
    return GetTimeFormat(format);
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::GetTimeFormat(GUID* format) {
    if (!format) {
        return E_POINTER;
    }
    *format = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::IsUsingTimeFormat(const GUID* format) {
    return IsFormatSupported(format);
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::SetTimeFormat(const GUID* format) {
    const HRESULT hr = IsFormatSupported(format);
    // S_FALSE would count as success to the caller, so an unsupported format is turned into an
    // error here.
    return hr == S_OK ? S_OK : FAILED(hr) ? hr : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::GetDuration(LONGLONG* duration) {
    if (!duration) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    *duration = TimeOfBytes(parser_->Layout().dataSize);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::GetStopPosition(LONGLONG* stop) {
    if (!stop) {
        return E_POINTER;
    }
    CAutoLock lock(m_pLock);
    *stop = stop_ < 0 ? TimeOfBytes(parser_->Layout().dataSize) : stop_;
    return S_OK;
}

// Takes no lock since position_ is atomic. It counts what has been delivered, which can be ahead
// of what is being played, and is measured from the start of the data rather than of the segment.
HRESULT STDMETHODCALLTYPE WaveOutputPin::GetCurrentPosition(LONGLONG* current) {
    if (!current) {
        return E_POINTER;
    }
    *current = TimeOfBytes(position_);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                           LONGLONG source, const GUID* sourceFormat) {
    if (!target) {
        return E_POINTER;
    }
    // A null format stands for the current one, which is media time, so a permitted conversion is
    // a plain copy.
    const bool same = (!targetFormat || IsEqualGUID(*targetFormat, TIME_FORMAT_MEDIA_TIME)) &&
                      (!sourceFormat || IsEqualGUID(*sourceFormat, TIME_FORMAT_MEDIA_TIME));
    if (!same) {
        return E_INVALIDARG;
    }
    *target = source;
    return S_OK;
}

// Works out both positions in locals, clamps them, stores them, then restarts the thread if the
// current position was set. A change of the stop alone takes effect at the next start of
// streaming.
HRESULT STDMETHODCALLTYPE WaveOutputPin::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                                      DWORD stopFlags) {
    CAutoLock lock(m_pLock);
    // The flags also carry modifiers such as AM_SEEKING_ReturnTime, so the positioning mode has to
    // be masked out before it is compared.
    const DWORD currentHow = currentFlags & AM_SEEKING_PositioningBitsMask;
    const DWORD stopHow = stopFlags & AM_SEEKING_PositioningBitsMask;
    if ((currentHow != AM_SEEKING_NoPositioning && !current) ||
        (stopHow != AM_SEEKING_NoPositioning && !stop)) {
        return E_POINTER;
    }
    const LONGLONG duration = TimeOfBytes(parser_->Layout().dataSize);
    LONGLONG newStart = start_;
    LONGLONG newStop = stop_;
    if (currentHow == AM_SEEKING_AbsolutePositioning) {
        newStart = *current;
    } else if (currentHow == AM_SEEKING_RelativePositioning) {
        newStart = TimeOfBytes(position_) + *current;
    }
    if (stopHow == AM_SEEKING_AbsolutePositioning) {
        newStop = *stop;
    } else if (stopHow == AM_SEEKING_RelativePositioning) {
        // The end marker -1 is no time to add to, so the duration takes its place.
        newStop = (stop_ < 0 ? duration : stop_) + *stop;
    }
    newStart = std::max<LONGLONG>(0, std::min(newStart, duration));
    // The end marker skips the clamp and keeps its meaning. Otherwise the stop is never before the
    // start: with a duration of 30000000, start 20000000 and stop 10000000 give stop 20000000, an
    // empty segment.
    if (newStop >= 0) {
        newStop = std::max(newStart, std::min(newStop, duration));
    }
    start_ = newStart;
    stop_ = newStop;
    if (currentHow != AM_SEEKING_NoPositioning) {
        position_ = BytesOfTime(start_);
    }
    if (currentFlags & AM_SEEKING_ReturnTime) {
        *current = start_;
    }
    if (stopFlags & AM_SEEKING_ReturnTime) {
        *stop = stop_ < 0 ? duration : stop_;
    }
    // A running stream starts again from the new position: what is on its way downstream is flushed.
    if (currentHow != AM_SEEKING_NoPositioning && thread_.joinable() && IsConnected()) {
        // The order matters. Beginning the flush first releases a thread blocked downstream, so
        // the join can finish; ending it after the join keeps old samples from following the
        // flush; the new thread then opens its own segment. A thread that has run to its end is
        // still joinable, so seeking after end of stream plays again.
        DeliverBeginFlush();
        StopStreaming();
        DeliverEndFlush();
        StartStreaming();
    }
    return S_OK;
}

// Either pointer may be null when the caller wants just the other position.
HRESULT STDMETHODCALLTYPE WaveOutputPin::GetPositions(LONGLONG* current, LONGLONG* stop) {
    if (current) {
        GetCurrentPosition(current);
    }
    return stop ? GetStopPosition(stop) : S_OK;
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    if (earliest) {
        *earliest = 0;
    }
    return latest ? GetDuration(latest) : S_OK;
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::SetRate(double rate) {
    return rate == 1.0 ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::GetRate(double* rate) {
    if (!rate) {
        return E_POINTER;
    }
    *rate = 1.0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE WaveOutputPin::GetPreroll(LONGLONG* preroll) {
    if (!preroll) {
        return E_POINTER;
    }
    *preroll = 0;
    return S_OK;
}

CUnknown* WINAPI WaveParserFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    // A constructor that fails reports through phr and the object is still returned, so the caller
    // has to check both.
    auto* filter = new (std::nothrow) WaveParserFilter(outer, phr);
    if (!filter) {
        *phr = E_OUTOFMEMORY;
    }
    return filter;
}

WaveParserFilter::WaveParserFilter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter("Wave Parser", outer, &lock_, CLSID_WAVEParser, phr) {
    input_.reset(new (std::nothrow) WaveInputPin(this, &lock_, phr));
    output_.reset(new (std::nothrow) WaveOutputPin(this, &lock_, phr));
    if (!input_ || !output_) {
        *phr = E_OUTOFMEMORY;
    }
}

WaveParserFilter::~WaveParserFilter() {
    // Members are destroyed in reverse order of declaration, which would take reader_ and layout_
    // away before the output pin had joined its thread.
    output_.reset(); // its thread reads through the reader
}

int WaveParserFilter::GetPinCount() {
    return parsed_ ? 2 : 1;
}

CBasePin* WaveParserFilter::GetPin(int index) {
    if (index == 0) {
        return input_.get();
    }
    // Until a stream is parsed the output pin exists but is not shown, in step with GetPinCount.
    return index == 1 && parsed_ ? output_.get() : nullptr;
}

void WaveParserFilter::Attach(IAsyncReader* reader, WaveLayout layout) {
    reader_.Assign(reader);
    layout_ = std::move(layout);
    parsed_ = true;
    // Type enumerators handed out earlier become out of date, so a peer asks again and sees the
    // new stream's type.
    output_->IncrementTypeVersion();
}

void WaveParserFilter::Detach() {
    // The output goes with the stream it offered.
    if (IPin* peer = output_->GetConnected()) {
        // Each side of a connection keeps its own state, so both pins have to be disconnected.
        peer->Disconnect();
        output_->Disconnect();
    }
    parsed_ = false;
    // Released last, once the output has been disconnected from its peer.
    reader_.Reset();
}

} // namespace quartz
