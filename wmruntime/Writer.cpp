// SPDX-License-Identifier: LGPL-2.1-or-later
// The writer: profile, input, attributes and the encoding of one file at a time.
#include "wmruntime/Writer.h"

#include <chrono>
#include <cstring>
#include <new>

#include "platform/ComGuard.h"
#include "platform/ComputedAttributes.h"
#include "platform/WmContract.h"
#include "platform/win32.h"
#include "wmruntime/InputMediaProps.h"
#include "wmruntime/WmProfile.h"
#include "wmruntime/SampleBuffer.h"
#include "wmruntime/CallerText.h"
#include "wmruntime/wma/Codecs.h"

namespace wmruntime {

namespace {

using Guard = std::lock_guard<std::mutex>;

// The input takes, until told otherwise, 16-bit PCM of the stream's rate and channels.
MediaType DefaultInputType(const CodecFormat& codec) {
    WAVEFORMATEX wave = {};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = codec.channels;
    wave.nSamplesPerSec = codec.sampleRate;
    wave.wBitsPerSample = 16;
    wave.nBlockAlign = static_cast<WORD>(codec.channels * 2);
    wave.nAvgBytesPerSec = wave.nBlockAlign * codec.sampleRate;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&wave);
    return MediaType::Audio(WMMEDIASUBTYPE_PCM, wave.nBlockAlign,
                            std::vector<BYTE>(bytes, bytes + sizeof(wave)));
}

uint64_t FileTimeNow() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const uint64_t ticks =
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count()) * 10;
    return ticks + kFileTimeEpochOffset * kUnitsPerSecond;
}

// A stream this writer can encode: its format block must be one of the codec's formats.
HRESULT StreamCodec(const StreamSettings& stream, const CodecFormat** codec) {
    const WAVEFORMATEX* wave = stream.mediaType.WaveFormat();
    if (stream.streamType != WMMEDIATYPE_Audio || !wave) {
        return NS_E_INVALID_STREAM;
    }
    if (wave->wFormatTag != wma::SelectedCodec().formatTag) {
        return NS_E_AUDIO_CODEC_NOT_INSTALLED;
    }
    *codec = FindCodecFormat(*wave);
    if (!*codec) {
        return NS_E_INVALID_OUTPUT_FORMAT;
    }
    const DWORD passes = stream.properties.Number(g_wszNumPasses, 1);
    return passes == 1 || passes == 2 ? S_OK : NS_E_INVALID_NUM_PASSES;
}

} // namespace

Writer* Writer::Create(const EncoderThreading& settings) {
    return new (std::nothrow) Writer(settings);
}

STDMETHODIMP Writer::QueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (iid == IID_IUnknown || iid == IID_IWMWriter) {
        *object = static_cast<IWMWriter*>(this);
    } else if (iid == IID_IWMHeaderInfo || iid == IID_IWMHeaderInfo2 || iid == IID_IWMHeaderInfo3) {
        *object = static_cast<IWMHeaderInfo3*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP Writer::SetProfileByID(REFGUID) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::SetProfile(IWMProfile* profile) {
    return GuardedCall([&]() -> HRESULT {
        Guard guard(lock);
        if (!profile) {
            return E_POINTER;
        }
        if (state != State::Configuring) {
            return NS_E_INVALID_REQUEST;
        }
        const Profile* own = dynamic_cast<Profile*>(profile);
        if (!own) {
            return E_INVALIDARG;
        }
        // One audio stream is what this writer encodes.
        if (own->Streams().empty()) {
            return NS_E_INVALID_STREAM;
        }
        if (own->Streams().size() > 1) {
            return E_NOTIMPL;
        }
        const CodecFormat* format = nullptr;
        const HRESULT hr = StreamCodec(own->Streams().front(), &format);
        if (FAILED(hr)) {
            return hr;
        }
        stream = own->Streams().front();
        streamCodec = ForBufferWindow(*format, stream.bufferWindow);
        codec = &streamCodec;
        inputType = DefaultInputType(*codec);
        PcmFormat::FromMediaType(inputType, &input);
        hasProfile = true;
        return S_OK;
    });
}

STDMETHODIMP Writer::SetOutputFilename(const WCHAR* name) {
    return GuardedCall([&]() -> HRESULT {
        Guard guard(lock);
        if (!name) {
            return E_POINTER;
        }
        if (state != State::Configuring) {
            return NS_E_INVALID_REQUEST;
        }
        if (!*name) {
            return NS_E_INVALID_NAME;
        }
        fileName = WideText(name);
        return S_OK;
    });
}

STDMETHODIMP Writer::GetInputCount(DWORD* count) {
    return GuardedCall([&]() -> HRESULT {
        Guard guard(lock);
        if (!count) {
            return E_POINTER;
        }
        if (!hasProfile) {
            return NS_E_NOT_CONFIGURED;
        }
        *count = 1;
        return S_OK;
    });
}

STDMETHODIMP Writer::GetInputProps(DWORD inputNumber, IWMInputMediaProps** props) {
    return GuardedCall([&]() -> HRESULT {
        Guard guard(lock);
        if (!props) {
            return E_POINTER;
        }
        *props = nullptr;
        if (!hasProfile) {
            return NS_E_NOT_CONFIGURED;
        }
        if (inputNumber != 0) {
            return E_INVALIDARG;
        }
        return HandOutNewObject(InputMediaProps::Create(inputType, stream.connectionName),
                                IID_IWMInputMediaProps, reinterpret_cast<void**>(props));
    });
}

STDMETHODIMP Writer::SetInputProps(DWORD inputNumber, IWMInputMediaProps* props) {
    return GuardedCall([&]() -> HRESULT {
        Guard guard(lock);
        if (!props) {
            return E_POINTER;
        }
        if (!hasProfile) {
            return NS_E_NOT_CONFIGURED;
        }
        if (state != State::Configuring) {
            return NS_E_INVALID_REQUEST;
        }
        if (inputNumber != 0) {
            return E_INVALIDARG;
        }
        MediaType type;
        HRESULT hr = MediaType::FromProps(props, &type);
        if (FAILED(hr)) {
            return hr;
        }
        PcmFormat format;
        hr = PcmFormat::FromMediaType(type, &format);
        if (FAILED(hr)) {
            return hr;
        }
        // A format the converter cannot take is refused now rather than at BeginWriting.
        std::unique_ptr<PcmConverter> trial;
        hr = PcmConverter::Create(format, codec->sampleRate, codec->channels, &trial);
        if (FAILED(hr)) {
            return hr;
        }
        inputType = std::move(type);
        input = format;
        return S_OK;
    });
}

STDMETHODIMP Writer::GetInputFormatCount(DWORD, DWORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::GetInputFormat(DWORD, DWORD, IWMInputMediaProps**) {
    return E_NOTIMPL;
}

HRESULT Writer::OpenFile() {
    HRESULT hr = PcmConverter::Create(input, codec->sampleRate, codec->channels, &converter);
    if (FAILED(hr)) {
        return hr;
    }
    // Made before the file, so that an encoder that cannot start leaves no file behind; it writes only
    // once the file is there.
    hr = GuardedCall([&] {
        batch.reset(new FrameBatch(codec->blockAlign, [this](const BYTE* frames, size_t count) {
            return file->AddFrames(frames, count);
        }));
        return S_OK;
    });
    if (FAILED(hr)) {
        return hr;
    }
    hr = WmaEncoder::Create(
        *codec, settings, [this](const BYTE* frames, size_t count) { return batch->Add(frames, count); },
        &encoder);
    if (FAILED(hr)) {
        return hr;
    }
    const int framesPerPacket =
        codec->framePerPayload
            ? 1
            : AsfWriter::FramesPerPacket(codec->blockAlign, codec->frameSamples, codec->sampleRate, stream.bufferWindow);
    AsfFileInfo info;
    hr = CoCreateGuid(&info.fileId);
    if (FAILED(hr)) {
        return hr;
    }
    info.creationTime = FileTimeNow();
    info.preroll = stream.bufferWindow;
    info.packetSize = AsfWriter::PacketSize(framesPerPacket, codec->blockAlign);
    // Every packet is full but the last, so the data rate is one packet per packet duration; where packets
    // vary, the shortest packet's.
    const uint64_t samplesPerPacket =
        codec->VariableRate() ? static_cast<uint64_t>(codec->superframeFrameSamples)
                                           : static_cast<uint64_t>(codec->frameSamples) * framesPerPacket;
    info.maxBitrate =
        static_cast<DWORD>(uint64_t{info.packetSize} * 8 * codec->sampleRate / samplesPerPacket);
    info.streamNumber = stream.streamNumber;
    info.formatBlock = codec->FormatBlock(true);
    info.blockAlign = codec->blockAlign;
    // Where packets vary, the rate the stream is encoded for until its end tells the real one, and a bucket
    // at the rate of the shortest packet, which every stretch of packets keeps.
    info.bitrate = codec->EncoderBitrate();
    if (codec->VariableRate()) {
        info.bucketBitrate =
            static_cast<DWORD>(uint64_t{codec->blockAlign} * 8 * codec->sampleRate / codec->superframeFrameSamples);
    }
    info.maxObjectSize = static_cast<DWORD>(framesPerPacket) * codec->blockAlign;
    info.streamName = stream.streamName;
    info.language = stream.language;
    info.attributes = attributes.All();
    // The bytes of an input frame that a sample leaves over are kept without allocating while writing.
    partialFrame.reserve(input.blockAlign);
    AsfWriter::StreamTiming timing = {codec->sampleRate, codec->frameSamples, framesPerPacket};
    if (codec->superframeFrameSamples != 0) {
        const CodecFormat* format = codec;
        timing.samplesOf = [format](const BYTE* packet) { return format->PacketSamples(packet); };
    }
    return AsfWriter::Create(fileName, info, timing, &file);
}

void Writer::Discard() {
    encoder.reset();
    batch.reset();
    file.reset();
    converter.reset();
    partialFrame.clear();
    inputFrames = 0;
    lastSampleTime = 0;
    failure = S_OK;
    state = State::Configuring;
}

STDMETHODIMP Writer::BeginWriting() {
    return GuardedCall([&]() -> HRESULT {
        Guard guard(lock);
        if (state != State::Configuring) {
            return NS_E_INVALID_REQUEST;
        }
        if (!hasProfile || fileName.empty()) {
            return NS_E_NOT_CONFIGURED;
        }
        const HRESULT hr = OpenFile();
        if (FAILED(hr)) {
            Discard();
            return hr;
        }
        state = State::Writing;
        return S_OK;
    });
}

// A failed allocation here fails the writing as any other failure of the encoder does.
HRESULT Writer::Deliver(const BYTE* data, size_t frames) {
    return GuardedCall([&] {
        bool converted = false;
        const HRESULT hr = encoder->Encode([&](PlanarAudio* audio) {
            const HRESULT result = converter->Convert(data, frames, audio);
            converted = SUCCEEDED(result);
            return result;
        });
        if (converted) {
            inputFrames += frames;
        }
        return hr;
    });
}

STDMETHODIMP Writer::WriteSample(DWORD inputNumber, QWORD sampleTime, DWORD, INSSBuffer* sample) {
    return GuardedCall([&]() -> HRESULT {
        Guard guard(lock);
        if (!sample) {
            return E_POINTER;
        }
        if (state == State::Configuring) {
            return NS_E_INVALID_REQUEST;
        }
        if (state == State::Failed) {
            return failure;
        }
        if (inputNumber != 0) {
            return E_INVALIDARG;
        }
        // Audio is written in arrival order, which times that go back would contradict.
        if (sampleTime < lastSampleTime) {
            return E_INVALIDARG;
        }
        BYTE* data = nullptr;
        DWORD length = 0;
        HRESULT hr = sample->GetBufferAndLength(&data, &length);
        if (FAILED(hr)) {
            return hr;
        }
        if (!data && length != 0) {
            return E_POINTER;
        }
        lastSampleTime = sampleTime;

        // A sample may end inside a frame of the input; the rest of that frame comes with the next one.
        const size_t blockAlign = input.blockAlign;
        if (!partialFrame.empty()) {
            const size_t taken = std::min<size_t>(blockAlign - partialFrame.size(), length);
            partialFrame.insert(partialFrame.end(), data, data + taken);
            data += taken;
            length -= static_cast<DWORD>(taken);
            if (partialFrame.size() == blockAlign) {
                hr = Deliver(partialFrame.data(), 1);
                partialFrame.clear();
            }
        }
        const size_t frames = length / blockAlign;
        if (SUCCEEDED(hr) && frames > 0) {
            hr = Deliver(data, frames);
        }
        hr = Commit(hr);
        if (FAILED(hr)) {
            state = State::Failed;
            failure = hr;
            return hr;
        }
        partialFrame.insert(partialFrame.end(), data + frames * blockAlign, data + length);
        return S_OK;
    });
}

// Every whole encoded frame is in the file when this returns; only what the resampler and the encoder hold
// for their filters waits for the end of the stream.
STDMETHODIMP Writer::Flush() {
    return GuardedCall([&]() -> HRESULT {
        Guard guard(lock);
        if (state == State::Configuring) {
            return NS_E_INVALID_REQUEST;
        }
        if (state == State::Failed) {
            return failure;
        }
        const HRESULT hr = Commit(GuardedCall([&] { return encoder->Flush(); }));
        if (FAILED(hr)) {
            state = State::Failed;
            failure = hr;
        }
        return hr;
    });
}

HRESULT Writer::Close() {
    HRESULT hr = failure;
    // The file is finished below whatever failed here, out of memory included.
    if (state == State::Writing) {
        hr = GuardedCall(
            [&] { return encoder->Encode([&](PlanarAudio* rest) { return converter->Drain(rest); }); });
        const HRESULT finished = GuardedCall([&] { return encoder->Finish(); });
        if (SUCCEEDED(hr)) {
            hr = finished;
        }
    } else {
        // The encoder's threads may still be writing the frames before the failure.
        GuardedCall([&] { return encoder->Flush(); });
    }
    hr = Commit(hr);
    // What was written is made a finished file whatever failed before.
    const uint64_t duration = inputFrames * kUnitsPerSecond / input.sampleRate;
    if (codec->VariableRate() && inputFrames > 0) {
        // What the stream really spends per second of the audio it plays.
        const uint64_t bytes = file->FramesWritten() * codec->blockAlign;
        const DWORD byteRate = static_cast<DWORD>(bytes * input.sampleRate / inputFrames);
        file->StateRates(codec->DeclaredByteRate(byteRate), byteRate * 8);
    }
    const HRESULT finished = file->Finish(duration);
    return FAILED(hr) ? hr : finished;
}

HRESULT Writer::Commit(HRESULT hr) {
    // Even after a failure the frames encoded before it belong in the file; out of memory while writing
    // them is a failure like any other, which leaves the file to be finished.
    const HRESULT committed = GuardedCall([&] { return batch->Commit(); });
    return FAILED(hr) ? hr : committed;
}

STDMETHODIMP Writer::EndWriting() {
    return GuardedCall([&]() -> HRESULT {
        Guard guard(lock);
        if (state == State::Configuring) {
            return NS_E_INVALID_REQUEST;
        }
        const HRESULT hr = Close();
        Discard();
        return hr;
    });
}

STDMETHODIMP Writer::AllocateSample(DWORD size, INSSBuffer** sample) {
    return GuardedCall([&]() -> HRESULT {
        if (!sample) {
            return E_POINTER;
        }
        *sample = nullptr;
        return HandOutNewObject(SampleBuffer::Create(size), IID_INSSBuffer, reinterpret_cast<void**>(sample));
    });
}

STDMETHODIMP Writer::GetAttributeCount(WORD, WORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::GetAttributeByIndex(WORD, WORD*, WCHAR*, WORD*, WMT_ATTR_DATATYPE*, BYTE*, WORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::GetAttributeByName(WORD*, LPCWSTR, WMT_ATTR_DATATYPE*, BYTE*, WORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::SetAttribute(WORD streamNumber, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                                  WORD length) {
    return StoreAttribute(streamNumber, name, type, value, length, kMaxAttributeBytes);
}

HRESULT Writer::StoreAttribute(WORD streamNumber, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                               DWORD length, size_t largest) {
    return GuardedCall([&]() -> HRESULT {
        Guard guard(lock);
        if (!name || (!value && length != 0)) {
            return E_POINTER;
        }
        if (streamNumber != 0) {
            return E_NOTIMPL;
        }
        // The header is written when writing begins.
        if (state != State::Configuring) {
            return NS_E_INVALID_REQUEST;
        }
        const WideString attributeName = WideText(name);
        // The header's sizes, duration and flags are this writer's to state.
        if (IsComputedAttribute(name)) {
            return NS_E_ATTRIBUTE_READ_ONLY;
        }
        if (AsfValueType(type) < 0 || !FitsAsfText(attributeName)) {
            return E_INVALIDARG;
        }
        if (!attributes.Find(attributeName) && attributes.All().size() >= kAsfMaxDescriptors) {
            return E_INVALIDARG;
        }
        if (attributeName != g_wszWMPicture) {
            return length > largest ? E_INVALIDARG : attributes.Set(name, type, value, length);
        }
        // The application's structure points at the picture; the header holds the record made of it.
        if (type != WMT_TYPE_BINARY || length != sizeof(WM_PICTURE)) {
            return E_INVALIDARG;
        }
        WM_PICTURE picture;
        std::memcpy(&picture, value, sizeof(picture));
        std::vector<BYTE> record;
        const HRESULT hr = AsfPictureRecord(picture, largest, &record);
        if (FAILED(hr)) {
            return hr;
        }
        return attributes.Set(name, type, record.data(), static_cast<DWORD>(record.size()));
    });
}

STDMETHODIMP Writer::GetMarkerCount(WORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::GetMarker(WORD, WCHAR*, WORD*, QWORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::AddMarker(LPCWSTR_WMSDK_TYPE_SAFE, QWORD) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::RemoveMarker(WORD) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::GetScriptCount(WORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::GetScript(WORD, WCHAR*, WORD*, WCHAR*, WORD*, QWORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::AddScript(LPCWSTR_WMSDK_TYPE_SAFE, LPCWSTR_WMSDK_TYPE_SAFE, QWORD) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::RemoveScript(WORD) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::GetCodecInfoCount(DWORD* count) {
    if (!count) {
        return E_POINTER;
    }
    *count = 0;
    return S_OK;
}

STDMETHODIMP Writer::GetCodecInfo(DWORD, WORD*, WCHAR*, WORD*, WCHAR*, WMT_CODEC_INFO_TYPE*, WORD*, BYTE*) {
    return E_INVALIDARG; // no entry has an index
}

STDMETHODIMP Writer::GetAttributeCountEx(WORD, WORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::GetAttributeIndices(WORD, LPCWSTR, WORD*, WORD*, WORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::GetAttributeByIndexEx(WORD, WORD, LPWSTR, WORD*, WMT_ATTR_DATATYPE*, WORD*, BYTE*, DWORD*) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::ModifyAttribute(WORD, WORD, WMT_ATTR_DATATYPE, WORD, const BYTE*, DWORD) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::AddAttribute(WORD streamNumber, LPCWSTR name, WORD* index, WMT_ATTR_DATATYPE type,
                                  WORD languageIndex, const BYTE* value, DWORD length) {
    if (languageIndex != 0) {
        return E_INVALIDARG; // the header lists no languages for attributes
    }
    const HRESULT hr = StoreAttribute(streamNumber, name, type, value, length, kAsfMaxLibraryValueBytes);
    if (SUCCEEDED(hr) && index) {
        Guard guard(lock);
        const WideString attributeName = WideText(name);
        const std::vector<TypedValue>& all = attributes.All();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].name == attributeName) {
                *index = static_cast<WORD>(i);
            }
        }
    }
    return hr;
}

STDMETHODIMP Writer::DeleteAttribute(WORD, WORD) {
    return E_NOTIMPL;
}

STDMETHODIMP Writer::AddCodecInfo(LPCWSTR_WMSDK_TYPE_SAFE, LPCWSTR_WMSDK_TYPE_SAFE, WMT_CODEC_INFO_TYPE, WORD, BYTE*) {
    return E_NOTIMPL;
}

} // namespace wmruntime
