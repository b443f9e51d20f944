// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/PcmCounter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/audio.h"
#include "platform/ComPtr.h"
#include "tools/scrivane-encode/input/FloatSamples.h"

namespace scrivane_encode {

namespace {

// The counter is made by the tool itself, never through COM, so its class ID only names it.
// {4F955A9C-1134-41C1-9CAF-F86134D0492D}
const CLSID kPcmCounterClassId = {
    0x4f955a9c, 0x1134, 0x41c1, {0x9c, 0xaf, 0xf8, 0x61, 0x34, 0xd0, 0x49, 0x2d}};

// Converted audio is handed on in buffers of about this many bytes, whole frames each.
constexpr long kConvertedBufferBytes = 65536;

// The wave format of an audio type, and whether it is `tag` (directly or as an extensible subformat, whose
// GUID is the media subtype of the same tag).
bool IsWaveFormat(const AM_MEDIA_TYPE& type, WORD tag, const GUID& subformat, WAVEFORMATEX* format) {
    // The block's length is checked before anything is read from it, as a type may come with no
    // format block or a short one.
    if (!IsEqualGUID(type.majortype, MEDIATYPE_Audio) || !IsEqualGUID(type.formattype, FORMAT_WaveFormatEx) ||
        !type.pbFormat || type.cbFormat < sizeof(WAVEFORMATEX)) {
        return false;
    }
    std::memcpy(format, type.pbFormat, sizeof(*format));
    // Later code divides by the block size, in DecideBufferSize and DeliverConverted, so a zero
    // must be refused here.
    if (format->nChannels == 0 || format->nBlockAlign == 0 || format->nAvgBytesPerSec == 0) {
        return false;
    }
    if (format->wFormatTag == tag) {
        return true;
    }
    // The subformat lies beyond the plain structure, so the block must be long enough for the
    // extensible one before it is read.
    if (format->wFormatTag != WAVE_FORMAT_EXTENSIBLE || type.cbFormat < sizeof(WAVEFORMATEXTENSIBLE)) {
        return false;
    }
    WAVEFORMATEXTENSIBLE extensible;
    std::memcpy(&extensible, type.pbFormat, sizeof(extensible));
    return IsEqualGUID(extensible.SubFormat, subformat);
}

} // namespace

bool IsIntegerPcm(const AM_MEDIA_TYPE& type) {
    WAVEFORMATEX format;
    return IsWaveFormat(type, WAVE_FORMAT_PCM, MEDIASUBTYPE_PCM, &format);
}

bool IsFloatPcm(const AM_MEDIA_TYPE& type) {
    WAVEFORMATEX format;
    // Frames must be packed: two channels of 32 bits need a block of 2 * 32 / 8 = 8 bytes.
    // DeliverConverted relies on this when it treats a run of frames as one run of samples.
    return IsWaveFormat(type, WAVE_FORMAT_IEEE_FLOAT, MEDIASUBTYPE_IEEE_FLOAT, &format) &&
           (format.wBitsPerSample == 32 || format.wBitsPerSample == 64) &&
           format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8;
}

PcmCounterInput::PcmCounterInput(PcmCounter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("PCM counter input", filter, lock, phr, WIDE("In")), counter_(filter) {}

HRESULT PcmCounterInput::CheckMediaType(const CMediaType* type) {
    return IsIntegerPcm(*type) || IsFloatPcm(*type) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT PcmCounterInput::SetMediaType(const CMediaType* type) {
    // The filter works out its delivered type first; if that fails, the base class is not given
    // the new type and the connection attempt gets the error.
    const HRESULT hr = counter_->SetInputType(*type);
    return FAILED(hr) ? hr : CBaseInputPin::SetMediaType(type);
}

HRESULT STDMETHODCALLTYPE PcmCounterInput::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    // The graph stops its filters from the last upstream: a sample that meets this one stopped is the end
    // of the stream, not a failure the source should report.
    if (hr == VFW_E_WRONG_STATE) {
        return S_FALSE;
    }
    // Success codes other than S_OK also end here, so the sample is neither delivered nor counted.
    if (hr != S_OK) {
        return hr;
    }
    if (counter_->Converts()) {
        return DeliverConverted(sample);
    }
    hr = counter_->Output()->Deliver(sample);
    // Only a sample that downstream took with S_OK counts as passed; S_FALSE, which means no more
    // is wanted, does not.
    if (hr == S_OK) {
        const LONG length = sample->GetActualDataLength();
        counter_->AddPassed(length > 0 ? uint64_t(length) : 0);
    }
    return hr;
}

// Cuts the sample's bytes into whole frames, whatever its length. With 32-bit stereo a frame is 8
// bytes in and 6 out: a sample of 20 bytes gives two frames and leaves 4 bytes in partialFrame_,
// which the first 4 bytes of the next sample complete.
HRESULT PcmCounterInput::DeliverConverted(IMediaSample* sample) {
    const WAVEFORMATEX* input = reinterpret_cast<const WAVEFORMATEX*>(CurrentMediaType().Format());
    const size_t inputFrame = input->nBlockAlign;
    const unsigned sampleBytes = input->wBitsPerSample / 8;
    const size_t outputFrame = size_t(input->nChannels) * 3;
    BYTE* data = nullptr;
    const LONG length = sample->GetActualDataLength();
    // An empty sample is no error, and S_OK lets the stream go on.
    if (length <= 0 || FAILED(sample->GetPointer(&data))) {
        return S_OK;
    }
    const BYTE* in = data;
    size_t left = size_t(length);
    // A frame that the last sample cut is made whole from this one and goes first.
    if (!partialFrame_.empty()) {
        // The sample may be shorter than what the frame lacks, so no more is taken than it has.
        const size_t taken = std::min(inputFrame - partialFrame_.size(), left);
        partialFrame_.insert(partialFrame_.end(), in, in + taken);
        in += taken;
        left -= taken;
        // Still short of a frame: the sample is used up, and the next one goes on filling it.
        if (partialFrame_.size() < inputFrame) {
            return S_OK;
        }
    }
    // The first condition matters when the sample did no more than complete the cut frame: less
    // than a frame is left, yet one is ready to go out.
    while (!partialFrame_.empty() || left >= inputFrame) {
        ComPtr<IMediaSample> out;
        BYTE* target = nullptr;
        HRESULT hr = counter_->Output()->GetDeliveryBuffer(out.Receive(), nullptr, nullptr, 0);
        if (FAILED(hr) || FAILED(hr = out->GetPointer(&target))) {
            return hr;
        }
        const size_t room = size_t(out->GetSize()) / outputFrame;
        // Without this check a buffer smaller than a frame would make the subtraction below wrap
        // around, or keep the loop from ever advancing.
        if (room == 0) {
            return VFW_E_BUFFER_OVERFLOW;
        }
        size_t frames = 0;
        if (!partialFrame_.empty()) {
            counter_->AddClipped(
                FloatSamplesTo24(partialFrame_.data(), input->nChannels, sampleBytes, target));
            partialFrame_.clear();
            frames = 1;
        }
        // The completed frame has already taken one place. A stereo buffer of 65532 bytes has room
        // for 10922 frames, so 10921 more fit after it.
        const size_t whole = std::min(room - frames, left / inputFrame);
        counter_->AddClipped(
            FloatSamplesTo24(in, whole * input->nChannels, sampleBytes, target + frames * outputFrame));
        in += whole * inputFrame;
        left -= whole * inputFrame;
        frames += whole;
        out->SetActualDataLength(LONG(frames * outputFrame));
        hr = counter_->Output()->Deliver(out.Get());
        // S_FALSE ends the loop too and goes back upstream, and the rest of the sample is not
        // converted.
        if (hr != S_OK) {
            return hr;
        }
        counter_->AddPassed(frames * outputFrame);
    }
    // Fewer bytes than a frame are left here, perhaps none. They are copied because the sample's
    // memory is not ours after the return.
    partialFrame_.assign(in, in + left);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE PcmCounterInput::EndOfStream() {
    // Receive delivers each whole frame before it returns, so nothing is queued that would have to
    // go out first.
    return counter_->Output()->DeliverEndOfStream();
}

HRESULT STDMETHODCALLTYPE PcmCounterInput::BeginFlush() {
    const HRESULT hr = CBaseInputPin::BeginFlush();
    // Bytes from before the flush must not be joined to those after it, or each following frame
    // would be read from the wrong offset.
    partialFrame_.clear();
    return FAILED(hr) ? hr : counter_->Output()->DeliverBeginFlush();
}

HRESULT STDMETHODCALLTYPE PcmCounterInput::EndFlush() {
    const HRESULT hr = CBaseInputPin::EndFlush();
    return FAILED(hr) ? hr : counter_->Output()->DeliverEndFlush();
}

HRESULT STDMETHODCALLTYPE PcmCounterInput::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                                      double rate) {
    CBaseInputPin::NewSegment(start, stop, rate);
    return counter_->Output()->DeliverNewSegment(start, stop, rate);
}

PcmCounterOutput::PcmCounterOutput(PcmCounter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("PCM counter output", filter, lock, phr, WIDE("Out")), counter_(filter) {}

HRESULT PcmCounterOutput::CheckMediaType(const CMediaType* type) {
    const PcmCounterInput* input = counter_->Input();
    // The delivered type is known only from the input's connection, so the input has to be
    // connected first.
    return input->IsConnected() && *type == counter_->DeliveredType() ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT PcmCounterOutput::GetMediaType(int position, CMediaType* type) {
    const PcmCounterInput* input = counter_->Input();
    if (!input->IsConnected()) {
        return E_UNEXPECTED;
    }
    if (position < 0) {
        return E_INVALIDARG;
    }
    // There is a single type to offer, at position 0.
    if (position > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    *type = counter_->DeliveredType();
    return S_OK;
}

HRESULT PcmCounterOutput::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    const WAVEFORMATEX* format = reinterpret_cast<const WAVEFORMATEX*>(counter_->DeliveredType().Format());
    const long frame = format ? format->nBlockAlign : 1;
    request->cBuffers = counter_->Converts() ? 2 : 1;
    // The size is rounded down to whole frames: for 24-bit stereo, 65536 / 6 * 6 = 65532. Samples
    // passed through don't use these buffers, so their size is nominal.
    request->cbBuffer = counter_->Converts() ? std::max(frame, kConvertedBufferBytes / frame * frame) : 4096;
    request->cbAlign = 1;
    request->cbPrefix = 0;
    // What the allocator granted is not looked at, since DeliverConverted asks each buffer for its
    // own size.
    ALLOCATOR_PROPERTIES actual = {};
    return allocator->SetProperties(request, &actual);
}

// The base class is built before the members, so only the address of lock_ is handed over here.
// The pins are made in the body, when the lock exists, and share it with the filter.
PcmCounter::PcmCounter(HRESULT* phr) : CBaseFilter("PCM counter", nullptr, &lock_, kPcmCounterClassId, phr) {
    input_.reset(new (std::nothrow) PcmCounterInput(this, &lock_, phr));
    output_.reset(new (std::nothrow) PcmCounterOutput(this, &lock_, phr));
    // The allocations don't throw, so a missing pin shows only as a null pointer and is reported
    // through phr.
    if ((!input_ || !output_) && phr) {
        *phr = E_OUTOFMEMORY;
    }
}

PcmCounter::~PcmCounter() = default;

// Runs when the input's type is set, before the output can connect, and decides both what the
// output offers and which path Receive takes.
HRESULT PcmCounter::SetInputType(const CMediaType& type) {
    converts_ = IsFloatPcm(type);
    if (!converts_) {
        return deliveredType_.Set(type);
    }
    // The float format with 24-bit samples; an extensible one keeps its channel mask.
    WAVEFORMATEXTENSIBLE format = {};
    // Copies no more than either side holds. A plain format block is shorter than the structure,
    // and the rest stays zero.
    std::memcpy(&format, type.Format(), std::min<size_t>(type.FormatLength(), sizeof(format)));
    const bool extensible = format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
    format.Format.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM;
    format.Format.wBitsPerSample = 24;
    format.Format.nBlockAlign = WORD(format.Format.nChannels * 3);
    // Follows from the new block size: stereo at 48000 Hz has 2 * 3 = 6 bytes a frame and 288000
    // bytes a second.
    format.Format.nAvgBytesPerSec = format.Format.nSamplesPerSec * format.Format.nBlockAlign;
    // Counts the bytes that follow the plain structure: 22 for an extensible format.
    format.Format.cbSize = extensible ? WORD(sizeof(format) - sizeof(WAVEFORMATEX)) : 0;
    if (extensible) {
        format.Samples.wValidBitsPerSample = 24;
        // The copied subformat still says float and has to change along with the sample size.
        format.SubFormat = MEDIASUBTYPE_PCM;
    }
    return SetWaveAudioType(&deliveredType_, MEDIASUBTYPE_PCM, &format.Format,
                            extensible ? ULONG(sizeof(format)) : ULONG(sizeof(WAVEFORMATEX)));
}

CBasePin* PcmCounter::GetPin(int index) {
    // The indexes match the two pins of GetPinCount; any other gives null. The cast gives both
    // branches a common pointer type.
    return index == 0 ? static_cast<CBasePin*>(input_.get()) : index == 1 ? output_.get() : nullptr;
}

} // namespace scrivane_encode
