// SPDX-License-Identifier: LGPL-2.1-or-later
// AudioInputPin: the filter's only pin, "Input". It accepts audio whose format block is a WAVEFORMATEX,
// opens the encoding run when the filter leaves Stopped and closes it when the filter stops, and hands the
// bytes of every sample to the run control on the upstream streaming thread, in arrival order, without a
// copy, a queue or a wait. It owns the sample-time clock, made on the first request for IReferenceClock, and
// feeds it the times of the samples written. End of stream is reported by the rendered pin's completion (once
// per run); the file is finished only when the filter stops.
//
// Threads and locks: Active and Inactive run under the filter lock (the base filter holds it) and Inactive
// takes the encoding lock inside it; Receive, EndOfStream and NewSegment come from the streaming thread and
// take the encoding lock only; EndFlush takes the filter lock, then the encoding lock. Nothing here takes the
// filter lock while holding the encoding lock.
#pragma once

#include <atomic>
#include <memory>

#include "baseclasses/RenderedInputPin.h"
#include "filter/SampleTimeClock.h"

class WriterFilter;
class WriterFilterObject;

class AudioInputPin : public CRenderedInputPin {
public:
    // filterObject owns the pin, the filter and both locks; no reference is held to any of them.
    AudioInputPin(WriterFilterObject* filterObject, WriterFilter* filter, CCritSec* filterLock,
                  CCritSec* encodingLock, HRESULT* phr);
    ~AudioInputPin() override;

    // IReferenceClock makes the sample-time clock on the first request (E_OUTOFMEMORY when it cannot be
    // allocated, E_NOINTERFACE when its construction fails); everything else is the base input pin's.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // Audio (major type) with a format block of at least 16 bytes whose WAVEFORMATEX has at least 8 bits
    // per sample, 1 channel and 1 sample per second; E_INVALIDARG otherwise. Subtype, format type and the
    // other WAVEFORMATEX fields are not examined.
    HRESULT CheckMediaType(const CMediaType* type) override;
    // E_FAIL for a type without a format block.
    HRESULT SetMediaType(const CMediaType* type) override;
    // Opens the run with the connection's WAVEFORMATEX. E_FAIL when the connection type has no format
    // block or one shorter than a whole WAVEFORMATEX (18 bytes); a negative result of the run's start is
    // returned; a non-negative one (no file name: the filter runs with no run open) counts as success.
    HRESULT Active() override;
    // Closes the run (the file is finished), marks the clock idle, then the base deactivation.
    HRESULT Inactive() override;

    // IPin
    HRESULT STDMETHODCALLTYPE EndOfStream() override;
    HRESULT STDMETHODCALLTYPE EndFlush() override;
    // S_OK; the segment has no effect.
    HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

    // IMemInputPin. Receive writes the sample's bytes and returns S_OK, or E_FAIL when the run control
    // refused them (the run is then closed). Samples without data, or whose stop time is not after their
    // start time, are dropped with S_OK. A sample without time stamps is written; it does not move the clock.
    HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
    // S_FALSE: the receive step writes synchronously but never waits on anything downstream.
    HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

private:
    WriterFilterObject* const filterObject; // no reference held: it owns this pin
    CCritSec* const receiveLock;            // the filter object's encoding lock
    // Made under the filter lock, read on the streaming thread: published through the atomic once whole.
    std::unique_ptr<SampleTimeClock> clockOwner;
    std::atomic<SampleTimeClock*> sampleClock{nullptr};
};
