// SPDX-License-Identifier: LGPL-2.1-or-later
// The platform's source filter for audio files (CLSID_LibavAudioSource): IFileSourceFilter::Load opens the
// file with libavformat, and one output pin "Output" streams its decoded PCM on a thread of its own once the
// graph pauses it, time-stamped from the position it started at, then sends end of stream. The pin answers
// IMediaSeeking in media time (duration, current and stop position, seeking while stopped or running) as a
// source's pin does, so that the graph's seeking reaches it through the filters downstream. A read that
// fails before the end of the file is told with EC_STREAM_ERROR_STOPPED (its HRESULT) before the end of
// stream: what was decoded is delivered.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "baseclasses/BaseFilter.h"
#include "platform/ClippedSamples.h"
#include "baseclasses/BaseOutputPin.h"
#include "platform/linux/lavsource/LibavDecoder.h"

namespace lavsource {

class LibavAudioSource;

class LibavOutputPin : public CBaseOutputPin, public IMediaSeeking {
public:
    LibavOutputPin(LibavAudioSource* filter, CCritSec* lock, HRESULT* phr);
    ~LibavOutputPin() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // Four buffers of about 100 ms each, in whole frames.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Active() override;
    HRESULT Inactive() override;

    // IMediaSeeking, in TIME_FORMAT_MEDIA_TIME only.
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
    void Stream();
    // Fills, stamps and delivers one buffer; false when the stream has ended (or is stopping).
    bool DeliverNext();
    // The time of the stream's end: the stop position, else the duration, else no end.
    LONGLONG EndTime() const;

    LibavAudioSource* const source_; // no reference held: the filter owns the pin
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::mutex positionLock_;          // guards the positions and the decoder against a seek
    LONGLONG segmentStart_ = 0;        // where the current run started, 100 ns units
    LONGLONG stopPosition_ = -1;       // -1: to the end
    std::atomic<LONGLONG> current_{0}; // the end of the audio delivered so far
    uint64_t framesDelivered_ = 0;     // since segmentStart_
};

class LibavAudioSource : public CBaseFilter, public IFileSourceFilter, public IClippedSamples {
public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    LibavAudioSource(LPUNKNOWN outer, HRESULT* phr);
    ~LibavAudioSource() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // No pin before a file is loaded.
    int GetPinCount() override;
    CBasePin* GetPin(int index) override;

    // IFileSourceFilter: the name is a Windows path (on Linux Z:\... for a POSIX path); the type is ignored,
    // since the file says what it holds. One file per filter.
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override;

    // IClippedSamples: 0 before a file is loaded.
    HRESULT STDMETHODCALLTYPE GetClippedSamples(ULONGLONG* count) override;

    LibavDecoder& Decoder() const { return *decoder_; }

private:
    CCritSec lock_;
    std::basic_string<WCHAR> fileName_;
    std::unique_ptr<LibavDecoder> decoder_;
    std::unique_ptr<LibavOutputPin> pin_;
};

} // namespace lavsource
