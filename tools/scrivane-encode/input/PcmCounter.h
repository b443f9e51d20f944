// SPDX-License-Identifier: LGPL-2.1-or-later
// PcmCounter: the end of a chain of the system's filters, which takes integer PCM, or IEEE float that it
// delivers as 24-bit PCM (as the WAV reader does), and counts the bytes it hands on, so that the chain ends
// in what the encoder takes and the job knows how much audio arrived. Its input pin "In" refuses every other
// type, which makes intelligent connect look on for a decoder that gives PCM; its output pin "Out" offers
// the delivered type and hands integer samples on as they came, float ones converted into its own buffers
// (with the samples beyond full scale, or not a number, clipped and counted), with the end of stream,
// flushes and segments. A sample that arrives once it is stopped answers S_FALSE (no more), so a graph that
// stops mid-stream is no failure of the source's.
//
// Threads: the connection on the application's thread; Receive, the flushes and the end of stream on the
// upstream streaming thread; BytesPassed and ClippedSamples from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "baseclasses/BaseFilter.h"
#include "baseclasses/BaseInputPin.h"
#include "baseclasses/BaseOutputPin.h"

namespace scrivane_encode {

class PcmCounter;

// Integer PCM, plainly or in an extensible format block.
bool IsIntegerPcm(const AM_MEDIA_TYPE& type);
// 32 or 64-bit IEEE float, plainly or in an extensible format block.
bool IsFloatPcm(const AM_MEDIA_TYPE& type);

class PcmCounterInput : public CBaseInputPin {
public:
    PcmCounterInput(PcmCounter* filter, CCritSec* lock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT SetMediaType(const CMediaType* type) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    // Converts a float sample into the output's buffers and delivers them.
    HRESULT DeliverConverted(IMediaSample* sample);

    PcmCounter* const counter_;      // no reference held: the filter owns the pin
    std::vector<BYTE> partialFrame_; // float bytes of a frame that the last sample cut (streaming thread)
};

class PcmCounterOutput : public CBaseOutputPin {
public:
    PcmCounterOutput(PcmCounter* filter, CCritSec* lock, HRESULT* phr);

    // The input's type, once the input is connected.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // Integer samples handed on are the upstream filter's own, and the pin's allocator only completes the
    // connection; converted ones fill its buffers.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

private:
    PcmCounter* const counter_;
};

class PcmCounter : public CBaseFilter {
public:
    explicit PcmCounter(HRESULT* phr);
    ~PcmCounter() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int index) override;

    PcmCounterInput* Input() const { return input_.get(); }
    PcmCounterOutput* Output() const { return output_.get(); }
    // What the output delivers for the connected input: its own type, or 24-bit PCM for float. Empty (no
    // major type) while the input is not connected.
    const CMediaType& DeliveredType() const { return deliveredType_; }
    bool Converts() const { return converts_; }
    // Sets the delivered type for the input's new type; S_OK or E_OUTOFMEMORY.
    HRESULT SetInputType(const CMediaType& type);

    // Bytes handed on so far, and float samples clipped; any thread may ask.
    uint64_t BytesPassed() const { return bytesPassed_.load(); }
    void AddPassed(uint64_t bytes) { bytesPassed_ += bytes; }
    uint64_t ClippedSamples() const { return clipped_.load(); }
    void AddClipped(uint64_t samples) { clipped_ += samples; }

private:
    CCritSec lock_;
    std::unique_ptr<PcmCounterInput> input_;
    std::unique_ptr<PcmCounterOutput> output_;
    CMediaType deliveredType_;
    bool converts_ = false;
    std::atomic<uint64_t> bytesPassed_{0};
    std::atomic<uint64_t> clipped_{0};
};

} // namespace scrivane_encode
