// SPDX-License-Identifier: LGPL-2.1-or-later
// WAVE parser, CLSID_WAVEParser: pulls a RIFF WAVE stream (MEDIATYPE_Stream, MEDIASUBTYPE_WAVE) from an
// upstream IAsyncReader through its input pin, and once that pin is connected offers the audio on an output
// pin "output": MEDIATYPE_Audio with the subtype of the format tag and the file's own format block. While
// the filter is active a streaming thread of the output pin reads the data chunk in buffers of about 100 ms,
// in whole blocks, stamped from the start of the segment, and sends end of stream after the last. The
// output pin answers IMediaSeeking in media time (duration, positions, seeking while running by a flush).
//
// Threads: connection, state changes and seeking come from the application's thread under the filter's
// state lock; the reads and deliveries from the output pin's thread.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "baseclasses/BaseFilter.h"
#include "baseclasses/BaseOutputPin.h"
#include "baseclasses/BasePin.h"
#include "baseclasses/MediaType.h"

namespace quartz {

class WaveParserFilter;

// Where the audio lies in the stream.
struct WaveLayout {
    std::vector<BYTE> format; // the format block, at least a whole WAVEFORMATEX
    LONGLONG dataOffset = 0;  // bytes
    LONGLONG dataSize = 0;    // bytes, whole blocks, never past the stream's end
    const WAVEFORMATEX& Format() const { return *reinterpret_cast<const WAVEFORMATEX*>(format.data()); }
};

// The layout of the RIFF WAVE stream behind `reader`; VFW_E_INVALID_FILE_FORMAT when it is none.
HRESULT ReadWaveLayout(IAsyncReader* reader, WaveLayout* layout);

class WaveInputPin : public CBasePin {
public:
    WaveInputPin(WaveParserFilter* filter, CCritSec* lock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* type) override;
    // The upstream pin must offer IAsyncReader.
    HRESULT CheckConnect(IPin* pin) override;
    // Reads the layout; the output pin appears with it.
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT BreakConnect() override;

    // A pull pin: nothing is pushed to it.
    HRESULT STDMETHODCALLTYPE BeginFlush() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }

private:
    WaveParserFilter* const parser_; // no reference held: the filter owns the pin
};

class WaveOutputPin : public CBaseOutputPin, public IMediaSeeking {
public:
    WaveOutputPin(WaveParserFilter* filter, CCritSec* lock, HRESULT* phr);
    ~WaveOutputPin() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // Start and stop the streaming thread, with the allocator committed.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // IMediaSeeking, in TIME_FORMAT_MEDIA_TIME only, at rate 1.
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

private:
    void StartStreaming();
    void StopStreaming();
    void Stream(LONGLONG from, LONGLONG to);
    LONGLONG TimeOfBytes(LONGLONG bytes) const;
    LONGLONG BytesOfTime(LONGLONG time) const; // whole blocks

    WaveParserFilter* const parser_; // no reference held: the filter owns the pin
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    // Media time of the segment, under the filter's state lock; the thread reads its copy at start.
    LONGLONG start_ = 0;
    LONGLONG stop_ = -1;                // -1: the end of the data
    std::atomic<LONGLONG> position_{0}; // bytes of the data chunk delivered, from its start
};

class WaveParserFilter : public CBaseFilter {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    ~WaveParserFilter() override;

    // The input pin, and the output pin once the input knows the stream.
    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    // Under the state lock: the input's reader and the layout, set by the input's connection.
    void Attach(IAsyncReader* reader, WaveLayout layout);
    void Detach();
    IAsyncReader* Reader() const { return reader_.Get(); }
    const WaveLayout& Layout() const { return layout_; }
    WaveOutputPin* Output() const { return output_.get(); }

private:
    WaveParserFilter(LPUNKNOWN outer, HRESULT* phr);

    CCritSec lock_;
    std::unique_ptr<WaveInputPin> input_;
    std::unique_ptr<WaveOutputPin> output_;
    ComPtr<IAsyncReader> reader_;
    WaveLayout layout_;
    bool parsed_ = false;
};

} // namespace quartz
