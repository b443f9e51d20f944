// SPDX-License-Identifier: LGPL-2.1-or-later
// The writer (IWMWriter with IWMHeaderInfo): takes a one-stream audio profile, PCM on input 0, header
// attributes and a file name, and writes the file as the samples arrive. Audio is converted to the stream's
// format, encoded and appended in the order it comes, on the caller's thread or, with several encoder
// threads, on theirs (see WmaEncoder); the encoded frames reach the file in batches (see FrameBatch), and
// every frame encoded by the end of a call is in the file when it returns (see AsfWriter). Calls may come
// from any thread, one at a time; no encoder thread outlives EndWriting or the writer.
#pragma once

#include <memory>
#include <mutex>

#include "wmruntime/AsfWriter.h"
#include "platform/ComObject.h"
#include "wmruntime/EncoderThreading.h"
#include "wmruntime/FrameBatch.h"
#include "wmruntime/PcmConverter.h"
#include "wmruntime/StreamSettings.h"
#include "wmruntime/WmaEncoder.h"

namespace wmruntime {

class Writer final : public ComObject<IWMWriter, IWMHeaderInfo3> {
public:
    // A new writer with one reference, or null when memory runs out; it encodes with these settings.
    static Writer* Create(const EncoderThreading& settings);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;

    // IWMWriter. Sample times are in 100 ns units and must not go back; the audio itself is written in
    // the order it arrives, gaps in the times are not filled.
    STDMETHODIMP SetProfileByID(REFGUID profileId) override;
    STDMETHODIMP SetProfile(IWMProfile* profile) override;
    STDMETHODIMP SetOutputFilename(const WCHAR* fileName) override;
    STDMETHODIMP GetInputCount(DWORD* count) override;
    STDMETHODIMP GetInputProps(DWORD inputNumber, IWMInputMediaProps** props) override;
    STDMETHODIMP SetInputProps(DWORD inputNumber, IWMInputMediaProps* props) override;
    STDMETHODIMP GetInputFormatCount(DWORD inputNumber, DWORD* count) override;
    STDMETHODIMP GetInputFormat(DWORD inputNumber, DWORD formatNumber, IWMInputMediaProps** props) override;
    STDMETHODIMP BeginWriting() override;
    STDMETHODIMP EndWriting() override;
    STDMETHODIMP AllocateSample(DWORD size, INSSBuffer** sample) override;
    STDMETHODIMP WriteSample(DWORD inputNumber, QWORD sampleTime, DWORD flags, INSSBuffer* sample) override;
    STDMETHODIMP Flush() override;

    // IWMHeaderInfo: attributes of stream 0, the file, set before BeginWriting (AsfHeader says where they go
    // and which lengths the header cannot hold: those are E_INVALIDARG); WM/Picture takes a WM_PICTURE.
    // Reading them back, attributes of single streams, markers and scripts are not supported.
    STDMETHODIMP GetAttributeCount(WORD streamNumber, WORD* count) override;
    STDMETHODIMP GetAttributeByIndex(WORD index, WORD* streamNumber, WCHAR* name, WORD* nameLength,
                                     WMT_ATTR_DATATYPE* type, BYTE* value, WORD* length) override;
    STDMETHODIMP GetAttributeByName(WORD* streamNumber, LPCWSTR name, WMT_ATTR_DATATYPE* type, BYTE* value,
                                    WORD* length) override;
    STDMETHODIMP SetAttribute(WORD streamNumber, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                              WORD length) override;
    STDMETHODIMP GetMarkerCount(WORD* count) override;
    STDMETHODIMP GetMarker(WORD index, WCHAR* name, WORD* nameLength, QWORD* time) override;
    STDMETHODIMP AddMarker(LPCWSTR_WMSDK_TYPE_SAFE name, QWORD time) override;
    STDMETHODIMP RemoveMarker(WORD index) override;
    STDMETHODIMP GetScriptCount(WORD* count) override;
    STDMETHODIMP GetScript(WORD index, WCHAR* type, WORD* typeLength, WCHAR* command, WORD* commandLength,
                           QWORD* time) override;
    STDMETHODIMP AddScript(LPCWSTR_WMSDK_TYPE_SAFE type, LPCWSTR_WMSDK_TYPE_SAFE command,
                           QWORD time) override;
    STDMETHODIMP RemoveScript(WORD index) override;

    // IWMHeaderInfo2: the header lists no codecs.
    STDMETHODIMP GetCodecInfoCount(DWORD* count) override;
    STDMETHODIMP GetCodecInfo(DWORD index, WORD* nameLength, WCHAR* name, WORD* descriptionLength,
                              WCHAR* description, WMT_CODEC_INFO_TYPE* codecType, WORD* codecInfoLength,
                              BYTE* codecInfo) override;
    // IWMHeaderInfo3: AddAttribute is SetAttribute with a 32-bit length, for attributes of the file in
    // language 0; a value longer than the extended content description holds goes in the Metadata Library.
    // As with IWMHeaderInfo, reading back, modifying, deleting and codec entries are not supported.
    STDMETHODIMP GetAttributeCountEx(WORD streamNumber, WORD* count) override;
    STDMETHODIMP GetAttributeIndices(WORD streamNumber, LPCWSTR name, WORD* languageIndex, WORD* indices,
                                     WORD* count) override;
    STDMETHODIMP GetAttributeByIndexEx(WORD streamNumber, WORD index, LPWSTR name, WORD* nameLength,
                                       WMT_ATTR_DATATYPE* type, WORD* languageIndex, BYTE* value,
                                       DWORD* length) override;
    STDMETHODIMP ModifyAttribute(WORD streamNumber, WORD index, WMT_ATTR_DATATYPE type, WORD languageIndex,
                                 const BYTE* value, DWORD length) override;
    STDMETHODIMP AddAttribute(WORD streamNumber, LPCWSTR name, WORD* index, WMT_ATTR_DATATYPE type,
                              WORD languageIndex, const BYTE* value, DWORD length) override;
    STDMETHODIMP DeleteAttribute(WORD streamNumber, WORD index) override;
    STDMETHODIMP AddCodecInfo(LPCWSTR_WMSDK_TYPE_SAFE name, LPCWSTR_WMSDK_TYPE_SAFE description,
                              WMT_CODEC_INFO_TYPE codecType, WORD codecInfoLength, BYTE* codecInfo) override;

private:
    explicit Writer(const EncoderThreading& settings) : settings(settings) {}
    ~Writer() = default;

    enum class State {
        Configuring, // no file open
        Writing,     // between BeginWriting and EndWriting
        Failed,      // writing, but a sample could not be written: the file keeps what came before
    };

    // SetAttribute and AddAttribute: values of up to `largest` bytes.
    HRESULT StoreAttribute(WORD streamNumber, LPCWSTR name, WMT_ATTR_DATATYPE type, const BYTE* value,
                           DWORD length, size_t largest);
    HRESULT OpenFile();
    HRESULT Deliver(const BYTE* data, size_t frames);
    // The frames held in the batch go to the file; `hr` is what came before, kept when it failed.
    HRESULT Commit(HRESULT hr);
    HRESULT Close();
    void Discard();

    const EncoderThreading settings;
    std::mutex lock;
    State state = State::Configuring;
    bool hasProfile = false;
    StreamSettings stream;
    const CodecFormat* codec = nullptr; // streamCodec once a profile is set
    CodecFormat streamCodec = {};
    MediaType inputType;
    PcmFormat input = {};
    WideString fileName;
    TypedValues attributes;

    // While writing.
    std::unique_ptr<PcmConverter> converter;
    std::unique_ptr<AsfWriter> file;
    std::unique_ptr<FrameBatch> batch;   // into the file
    std::unique_ptr<WmaEncoder> encoder; // after the batch: its threads add to it until they are joined
    std::vector<BYTE> partialFrame;      // bytes of an input frame that a sample left incomplete
    uint64_t inputFrames = 0;
    QWORD lastSampleTime = 0;
    HRESULT failure = S_OK;
};

} // namespace wmruntime
