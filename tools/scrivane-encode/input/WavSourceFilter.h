// SPDX-License-Identifier: LGPL-2.1-or-later
// WavSourceFilter: a push source with one output pin "Output" that streams a WavReader's PCM on a thread of
// its own, time-stamped from the frames delivered so far. It starts streaming when the graph pauses it and
// sends end of stream after the last frame; a downstream refusal ends the stream with EC_ERRORABORT.
#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "baseclasses/BaseFilter.h"
#include "baseclasses/BaseOutputPin.h"
#include "tools/scrivane-encode/input/WavReader.h"

namespace scrivane_encode {

class WavSourceFilter;

class WavOutputPin : public CBaseOutputPin {
public:
    WavOutputPin(WavSourceFilter* filter, CCritSec* lock, HRESULT* phr);
    ~WavOutputPin() override;

    // The one type the stream has: PCM with the reader's format block.
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT GetMediaType(int position, CMediaType* type) override;
    // Four buffers of a second each (at most 1 MiB), in whole frames.
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    // Starts the streaming thread after the allocator is committed; Inactive stops and joins it.
    HRESULT Active() override;
    HRESULT Inactive() override;

private:
    void Stream();
    // Fills, stamps and delivers one buffer; false when the stream has ended (or was stopped).
    bool DeliverNext();

    WavSourceFilter* const source_; // no reference held: the filter owns the pin
    std::thread thread_;
    uint64_t framesDelivered_ = 0;
};

class WavSourceFilter : public CBaseFilter {
public:
    // The reader must be open and outlive the filter.
    WavSourceFilter(WavReader* reader, HRESULT* phr);
    ~WavSourceFilter() override;

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;

    WavReader& Reader() const { return *reader_; }
    WavOutputPin* OutputPin() const { return pin_.get(); }
    // Bytes of audio handed downstream, readable from any thread (for progress).
    uint64_t BytesDelivered() const { return bytesDelivered_.load(); }
    void AddDelivered(uint64_t bytes) { bytesDelivered_ += bytes; }

private:
    CCritSec lock_;
    WavReader* const reader_;
    std::unique_ptr<WavOutputPin> pin_;
    std::atomic<uint64_t> bytesDelivered_{0};
};

} // namespace scrivane_encode
