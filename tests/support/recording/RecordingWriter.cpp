// SPDX-License-Identifier: LGPL-2.1-or-later
// The recording runtime's writer and its header attributes. It makes the output file at BeginWriting and
// closes it at EndWriting; what the samples held is in the log, not in the file, which stays empty unless
// the environment gives it contents.
#include "tests/support/recording/RecordingObjects.h"

#include <cstdlib>
#include <cstring>

#include "platform/audio.h"
#ifndef _WIN32
#include "platform/linux/helpers/paths.h"
#endif

namespace {

// Plays the part of the media writer and records each step of an encoding. SetProfile creates
// input 0 with a default PCM type, which SetInputProps may replace; SetOutputFilename only stores
// the name, and BeginWriting opens the file that WriteSample requires and EndWriting closes. The
// recorder is asked on each call and can make it fail, in which case the profile, input type and
// name stay unchanged, while the file handling of BeginWriting and EndWriting still takes place.
// Header attributes go to the log and are not stored.
std::string Number(unsigned long long value) {
    return std::to_string(value);
}

std::FILE* CreateOutputFile(const std::basic_string<WCHAR>& name) {
#ifdef _WIN32
    // Mode "wb" empties a file that already exists.
    return _wfopen(name.c_str(), L"wb");
#else
    // File names are in the ANSI code page, which gives back the bytes of a name that is not UTF-8.
    const int size = WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return nullptr;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, &bytes[0], size, nullptr, nullptr);
    // Passing c_str() leaves out the null that the buffer holds as its last character.
    const std::string host = platform::HostPathFromWindows(bytes.c_str());
    // A path that cannot be mapped ends as a null file, which BeginWriting reports as an open
    // failure.
    return host.empty() ? nullptr : std::fopen(host.c_str(), "wb");
#endif
}

// The input type a new profile gives input 0: 16-bit PCM at the stream's rate and channel count.
StoredMediaType DefaultInputType(const RecordingStreamConfig& stream) {
    WAVEFORMATEX wave = {};
    const std::vector<BYTE>& block = stream.MediaType().format;
    // A block too short for the structure leaves wave zeroed, and the input type then has zero
    // channels and a zero rate.
    if (block.size() >= sizeof(WAVEFORMATEX)) {
        std::memcpy(&wave, block.data(), sizeof(wave));
    }
    WAVEFORMATEX pcm = {};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    pcm.nChannels = wave.nChannels;
    pcm.nSamplesPerSec = wave.nSamplesPerSec;
    pcm.wBitsPerSample = 16;
    // Each 16-bit sample takes 2 bytes per channel: stereo at 44100 Hz gives a block of 4 bytes
    // and 176400 bytes per second.
    pcm.nBlockAlign = static_cast<WORD>(2 * pcm.nChannels);
    pcm.nAvgBytesPerSec = pcm.nBlockAlign * pcm.nSamplesPerSec;
    StoredMediaType type;
    type.type.majortype = WMMEDIATYPE_Audio;
    type.type.subtype = WMMEDIASUBTYPE_PCM;
    type.type.bFixedSizeSamples = TRUE;
    type.type.lSampleSize = pcm.nBlockAlign;
    type.type.formattype = WMFORMAT_WaveFormatEx;
    type.format.resize(sizeof(pcm));
    std::memcpy(type.format.data(), &pcm, sizeof(pcm));
    type.type.cbFormat = sizeof(pcm);
    return type;
}

} // namespace

RecordingWriter::~RecordingWriter() {
    // Closes the file of a writer that is released without EndWriting.
    CloseFile();
}

void RecordingWriter::CloseFile() {
    if (file != nullptr) {
        std::fclose(file);
        // Clearing the pointer makes a repeated call harmless; BeginWriting, EndWriting and the
        // destructor all call this without checking.
        file = nullptr;
    }
}

STDMETHODIMP RecordingWriter::QueryInterface(REFIID iid, void** object) {
    *object = nullptr;
    const HRESULT hr = Recorder::Instance().Call("Writer.QueryInterface iid=" + InterfaceName(iid));
    if (FAILED(hr)) {
        return hr;
    }
    // Writer and header info are separate bases of one object, so each needs its own cast, and
    // both share one reference count.
    if (iid == IID_IUnknown || iid == IID_IWMWriter) {
        *object = static_cast<IWMWriter*>(this);
    } else if (iid == IID_IWMHeaderInfo) {
        *object = static_cast<IWMHeaderInfo*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP RecordingWriter::SetProfileByID(REFGUID) {
    Recorder::Instance().Call("Writer.SetProfileByID unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingWriter::SetProfile(IWMProfile* profile) {
    // The cast gives null for a profile of another class and for a null pointer; both are logged
    // as "foreign".
    RecordingProfile* recorded = dynamic_cast<RecordingProfile*>(profile);
    const HRESULT hr = Recorder::Instance().Call("Writer.SetProfile " +
                                                 (recorded != nullptr ? recorded->Describe() : "foreign"));
    if (FAILED(hr)) {
        return hr;
    }
    // The argument check comes after the scripted answer, so a scripted failure wins. The stream
    // list must not be empty because stream 0 is read below.
    if (recorded == nullptr || recorded->Streams().empty()) {
        return E_INVALIDARG;
    }
    hasProfile = true;
    // Setting a profile again resets the input type and drops what SetInputProps stored.
    inputType = DefaultInputType(*recorded->Streams()[0].Get());
    return S_OK;
}

STDMETHODIMP RecordingWriter::SetOutputFilename(const WCHAR* name) {
    const HRESULT hr = Recorder::Instance().Call("Writer.SetOutputFilename name=" + Quoted(WideText(name)));
    if (SUCCEEDED(hr)) {
        // A null name is stored as an empty one, for which BeginWriting makes no file.
        fileName = name ? name : WIDE("");
    }
    return hr;
}

STDMETHODIMP RecordingWriter::GetInputCount(DWORD* count) {
    const HRESULT hr = Recorder::Instance().Call("Writer.GetInputCount");
    if (SUCCEEDED(hr)) {
        *count = hasProfile ? 1 : 0;
    }
    return hr;
}

STDMETHODIMP RecordingWriter::GetInputProps(DWORD input, IWMInputMediaProps** props) {
    *props = nullptr;
    const HRESULT hr = Recorder::Instance().Call("Writer.GetInputProps input=" + Number(input));
    if (FAILED(hr)) {
        return hr;
    }
    // Input 0 is the only one, and it exists once a profile has been accepted.
    if (!hasProfile || input != 0) {
        return E_INVALIDARG;
    }
    *props = new RecordingInputProps(inputType);
    return S_OK;
}

STDMETHODIMP RecordingWriter::SetInputProps(DWORD input, IWMInputMediaProps* props) {
    // Only properties of this runtime's own class are accepted, such as those from GetInputProps,
    // as the media type is read from that class.
    RecordingInputProps* recorded = dynamic_cast<RecordingInputProps*>(props);
    const HRESULT hr =
        Recorder::Instance().Call("Writer.SetInputProps input=" + Number(input) + " " +
                                  (recorded != nullptr ? recorded->MediaType().Describe() : "foreign"));
    if (FAILED(hr)) {
        return hr;
    }
    if (recorded == nullptr || input != 0 || !hasProfile) {
        return E_INVALIDARG;
    }
    inputType = recorded->MediaType();
    return S_OK;
}

STDMETHODIMP RecordingWriter::GetInputFormatCount(DWORD, DWORD*) {
    Recorder::Instance().Call("Writer.GetInputFormatCount unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingWriter::GetInputFormat(DWORD, DWORD, IWMInputMediaProps**) {
    Recorder::Instance().Call("Writer.GetInputFormat unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingWriter::BeginWriting() {
    // The file is made before the scripted answer, as a runtime that fails late leaves one behind.
    CloseFile();
    // A file left open by an earlier BeginWriting has just been closed, so starting again does not
    // leak its handle.
    if (!fileName.empty()) {
        file = CreateOutputFile(fileName);
    }
    const HRESULT hr = Recorder::Instance().Call(std::string("Writer.BeginWriting file=") +
                                                 (file != nullptr ? "created" : "none"));
    // After a scripted failure the new file stays open until the next BeginWriting, EndWriting or
    // the destructor closes it.
    if (FAILED(hr)) {
        return hr;
    }
    // Even when the recorder answers with success, a missing file makes the call fail, as with a
    // bad path.
    return file != nullptr ? S_OK : NS_E_FILE_OPEN_FAILED;
}

STDMETHODIMP RecordingWriter::EndWriting() {
    const HRESULT hr = Recorder::Instance().Call("Writer.EndWriting");
    // SCRIVANE_RECORDING_CONTENTS names a file whose bytes go into the output, for a process that must be
    // given a file it keeps.
    const char* contents = std::getenv("SCRIVANE_RECORDING_CONTENTS");
    // The contents are copied only if the call succeeds, a file is open and the variable is not
    // empty.
    if (SUCCEEDED(hr) && file != nullptr && contents != nullptr && *contents) {
        // If the named file cannot be opened, the output stays empty and the result is still
        // success.
        if (std::FILE* from = std::fopen(contents, "rb")) {
            char block[4096];
            // Copies in blocks until a read gives nothing: 10000 bytes go as 4096, 4096 and 1808.
            for (size_t got; (got = std::fread(block, 1, sizeof block, from)) > 0;) {
                std::fwrite(block, 1, got, file);
            }
            std::fclose(from);
        }
    }
    // Done on failure too, so the output is closed whatever answer was scripted.
    CloseFile();
    return hr;
}

STDMETHODIMP RecordingWriter::AllocateSample(DWORD size, INSSBuffer** sample) {
    *sample = nullptr;
    const HRESULT hr = Recorder::Instance().Call("Writer.AllocateSample size=" + Number(size));
    if (FAILED(hr)) {
        return hr;
    }
    *sample = new RecordingSample(size);
    return S_OK;
}

STDMETHODIMP RecordingWriter::WriteSample(DWORD input, QWORD time, DWORD flags, INSSBuffer* sample) {
    RecordingSample* recorded = dynamic_cast<RecordingSample*>(sample);
    // The line is built before any check, so a foreign or null sample is logged as well, with
    // length 0.
    std::string line = "Writer.WriteSample input=" + Number(input) + " time=" + Number(time) +
                       " flags=" + Number(flags) +
                       " length=" + Number(recorded != nullptr ? recorded->length : 0);
    // Sample bytes are logged on request; RecordingRuntime::Bytes can turn the field back into
    // bytes.
    if (recorded != nullptr && Recorder::Instance().SampleDataRecorded()) {
        line += " data=" + HexText(recorded->data.get(), recorded->length);
    }
    const HRESULT hr = Recorder::Instance().Call(line);
    if (FAILED(hr)) {
        return hr;
    }
    // A sample counts as written only between a BeginWriting that made a file and the closing of
    // that file. Nothing goes into the file here.
    return recorded != nullptr && file != nullptr ? S_OK : E_UNEXPECTED;
}

STDMETHODIMP RecordingWriter::Flush() {
    return Recorder::Instance().Call("Writer.Flush");
}

STDMETHODIMP RecordingWriter::GetAttributeCount(WORD, WORD*) {
    Recorder::Instance().Call("HeaderInfo.GetAttributeCount unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingWriter::GetAttributeByIndex(WORD, WORD*, WCHAR*, WORD*, WMT_ATTR_DATATYPE*, BYTE*,
                                                  WORD*) {
    Recorder::Instance().Call("HeaderInfo.GetAttributeByIndex unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingWriter::GetAttributeByName(WORD*, LPCWSTR, WMT_ATTR_DATATYPE*, BYTE*, WORD*) {
    Recorder::Instance().Call("HeaderInfo.GetAttributeByName unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingWriter::SetAttribute(WORD stream, LPCWSTR name, WMT_ATTR_DATATYPE type,
                                           const BYTE* value, WORD length) {
    std::string text = "HeaderInfo.SetAttribute stream=" + Number(stream) + " name=" + WideText(name) +
                       " type=" + Number(type) + " size=" + Number(length) + " value=";
    // A picture's structure points at its parts, which are what the writer is given.
    if (value != nullptr && length == sizeof(WM_PICTURE) && WideText(name) == "WM/Picture") {
        WM_PICTURE picture;
        std::memcpy(&picture, value, sizeof(picture));
        text += "picture mime=" + Quoted(WideText(picture.pwszMIMEType)) +
                " description=" + Quoted(WideText(picture.pwszDescription)) +
                " kind=" + Number(picture.bPictureType) + " data=" +
                (picture.pbData != nullptr ? HexText(picture.pbData, picture.dwDataLen) : "(null)");
    } else if (value != nullptr && length == 4) {
        DWORD number;
        std::memcpy(&number, value, sizeof(number));
        text += Number(number);
    } else {
        text += value != nullptr ? HexText(value, length) : "(null)";
    }
    // The attribute lives on only as this log line, and the recorder's answer goes straight back
    // to the caller.
    return Recorder::Instance().Call(text);
}

STDMETHODIMP RecordingWriter::GetMarkerCount(WORD*) {
    Recorder::Instance().Call("HeaderInfo.GetMarkerCount unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingWriter::GetMarker(WORD, WCHAR*, WORD*, QWORD*) {
    Recorder::Instance().Call("HeaderInfo.GetMarker unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingWriter::AddMarker(LPCWSTR_WMSDK_TYPE_SAFE, QWORD) {
    // Markers and scripts are not supported: the attempt shows in the log and the caller gets
    // E_NOTIMPL.
    Recorder::Instance().Call("HeaderInfo.AddMarker unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingWriter::RemoveMarker(WORD) {
    Recorder::Instance().Call("HeaderInfo.RemoveMarker unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingWriter::GetScriptCount(WORD*) {
    Recorder::Instance().Call("HeaderInfo.GetScriptCount unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingWriter::GetScript(WORD, WCHAR*, WORD*, WCHAR*, WORD*, QWORD*) {
    Recorder::Instance().Call("HeaderInfo.GetScript unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingWriter::AddScript(LPCWSTR_WMSDK_TYPE_SAFE, LPCWSTR_WMSDK_TYPE_SAFE, QWORD) {
    Recorder::Instance().Call("HeaderInfo.AddScript unexpected");
    return E_NOTIMPL;
}

STDMETHODIMP RecordingWriter::RemoveScript(WORD) {
    Recorder::Instance().Call("HeaderInfo.RemoveScript unexpected");
    return E_NOTIMPL;
}
