// SPDX-License-Identifier: LGPL-2.1-or-later
// PcmCounter: a pass-through filter that takes integer PCM only and counts the bytes it hands on, so that a
// chain of the system's filters ends in what the encoder takes and the job knows how much audio arrived.
// Its input pin "In" refuses every other type, which makes intelligent connect look on for a decoder that
// gives PCM; its output pin "Out" offers the input's type and hands each sample on as it came, with the end
// of stream, flushes and segments. A sample that arrives once it is stopped answers S_FALSE (no more), so a
// graph that stops mid-stream is no failure of the source's.
#pragma once

#include <atomic>
#include <memory>

#include "baseclasses/BaseFilter.h"
#include "baseclasses/BaseInputPin.h"
#include "baseclasses/BaseOutputPin.h"

namespace scrivane_encode {

class PcmCounter;

// Integer PCM, plainly or in an extensible format block.
bool IsIntegerPcm(const AM_MEDIA_TYPE& type);

class PcmCounterInput : public CBaseInputPin {
public:
    PcmCounterInput(PcmCounter* filter, CCritSec* lock, HRESULT* phr);

    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE BeginFlush() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    PcmCounter* const counter_; // no reference held: the filter owns the pin
};

class PcmCounterOutput : public CBaseOutputPin {
public:
    PcmCounterOutput(PcmCounter* filter, CCritSec* lock, HRESULT* phr);

    // The input's type, once the input is connected.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // The samples handed on are the upstream filter's own; the pin's allocator only completes the connection.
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
    // Bytes handed on so far; any thread may ask.
    uint64_t BytesPassed() const { return bytesPassed_.load(); }
    void AddPassed(uint64_t bytes) { bytesPassed_ += bytes; }

private:
    CCritSec lock_;
    std::unique_ptr<PcmCounterInput> input_;
    std::unique_ptr<PcmCounterOutput> output_;
    std::atomic<uint64_t> bytesPassed_{0};
};

} // namespace scrivane_encode
