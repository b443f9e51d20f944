// SPDX-License-Identifier: LGPL-2.1-or-later
// WriterFilterObject: the COM object of the "Orvell Scrivane" filter, its identity in the graph and in the
// application. It implements IFileSinkFilter, IEncoderConfig, IWriterFlag and IWMHeaderInfo3 (the descriptive
// attributes of the files it writes, with IWMHeaderInfo and IWMHeaderInfo2) itself and hands every other
// interface to the part that implements it: the filter proper (IBaseFilter, IMediaFilter, IPersist), the
// position pass-through (IMediaSeeking, IMediaPosition, made on the first request) and the pin's sample-time
// clock (IReferenceClock). It owns the filter, the pin, the two locks, the output file name and the run
// control; destroying it finishes a run that is still open.
//
// Locks, always taken in this order: the filter lock (state changes, connection, flushing, interface
// routing, the writer flag), then the encoding lock (configuration, the run control, the pin's streaming
// calls, the stored file name). Nothing takes the filter lock while holding the encoding lock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/CritSec.h"
#include "baseclasses/PosPassThru.h"
#include "baseclasses/Unknown.h"
#include "encoding/EncoderRunControl.h"
#include "encoding/HeaderAttributes.h"
#include "scrivane/IWriterFlag.h"
#include "platform/dshow.h"
#include "platform/wmsdk.h"

class AudioInputPin;
class WriterFilter;

class WriterFilterObject : public CUnknown,
                           public IFileSinkFilter,
                           public IEncoderConfig,
                           public IWriterFlag,
                           public IWMHeaderInfo3,
                           public ISupportErrorInfo,
                           private EncodingEventSink,
                           private OutputPlace {
public:
    // The factory table's creation function. Null with E_OUTOFMEMORY when the object cannot be allocated;
    // the object with E_OUTOFMEMORY stored when its filter or pin cannot be, which the factory destroys.
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    ~WriterFilterObject() override;

    DECLARE_IUNKNOWN
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;

    // IFileSinkFilter. SetFileName stores the name and touches nothing on disk: the run prepares its place
    // when it starts. HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE) for a name over 260 UTF-16 code units,
    // keeping the earlier name; E_INVALIDARG for a media type that is not audio, keeping the new name.
    HRESULT STDMETHODCALLTYPE SetFileName(LPCOLESTR fileName, const AM_MEDIA_TYPE* type) override;
    // A CoTaskMemAlloc copy of the name (null when none is set), and an audio type with no format block.
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* type) override;

    // IEncoderConfig
    HRESULT STDMETHODCALLTYPE SetEncoderSettings(EncoderSettings* settings) override;
    HRESULT STDMETHODCALLTYPE SetOutputFormatOverride(OutputFormatOverride* formatOverride) override;
    HRESULT STDMETHODCALLTYPE Reserved(void* unused) override;

    // IWriterFlag
    HRESULT STDMETHODCALLTYPE SetWriterFlag(DWORD value) override;

    // ISupportErrorInfo: S_OK for IFileSinkFilter, IEncoderConfig, IBaseFilter and IMediaFilter.
    HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override;

    // IWMHeaderInfo: the attributes of the whole file (stream 0; any other stream is NS_E_INVALID_STREAM),
    // kept by the filter and given to the writer at the start of every run, before it begins writing.
    // SetAttribute works while the filter is stopped and answers NS_E_INVALID_REQUEST while it is paused or
    // running, as the writer itself refuses attributes once its header is written; the rules for values
    // are HeaderAttributes::Set's. The getters read back what was set, in any state. Markers and script
    // commands are not supported (E_NOTIMPL).
    HRESULT STDMETHODCALLTYPE GetAttributeCount(WORD streamNumber, WORD* count) override;
    HRESULT STDMETHODCALLTYPE GetAttributeByIndex(WORD index, WORD* streamNumber, WCHAR* name,
                                                  WORD* nameLength, WMT_ATTR_DATATYPE* type, BYTE* value,
                                                  WORD* length) override;
    HRESULT STDMETHODCALLTYPE GetAttributeByName(WORD* streamNumber, LPCWSTR name, WMT_ATTR_DATATYPE* type,
                                                 BYTE* value, WORD* length) override;
    HRESULT STDMETHODCALLTYPE SetAttribute(WORD streamNumber, LPCWSTR name, WMT_ATTR_DATATYPE type,
                                           const BYTE* value, WORD length) override;
    HRESULT STDMETHODCALLTYPE GetMarkerCount(WORD* count) override;
    HRESULT STDMETHODCALLTYPE GetMarker(WORD index, WCHAR* name, WORD* nameLength, QWORD* time) override;
    HRESULT STDMETHODCALLTYPE AddMarker(LPCWSTR_WMSDK_TYPE_SAFE name, QWORD time) override;
    HRESULT STDMETHODCALLTYPE RemoveMarker(WORD index) override;
    HRESULT STDMETHODCALLTYPE GetScriptCount(WORD* count) override;
    HRESULT STDMETHODCALLTYPE GetScript(WORD index, WCHAR* type, WORD* typeLength, WCHAR* command,
                                        WORD* commandLength, QWORD* time) override;
    HRESULT STDMETHODCALLTYPE AddScript(LPCWSTR_WMSDK_TYPE_SAFE type, LPCWSTR_WMSDK_TYPE_SAFE command,
                                        QWORD time) override;
    HRESULT STDMETHODCALLTYPE RemoveScript(WORD index) override;

    // IWMHeaderInfo2: the filter keeps no codec entries; the writer lists its own.
    HRESULT STDMETHODCALLTYPE GetCodecInfoCount(DWORD* count) override;
    HRESULT STDMETHODCALLTYPE GetCodecInfo(DWORD index, WORD* nameLength, WCHAR* name,
                                           WORD* descriptionLength, WCHAR* description,
                                           WMT_CODEC_INFO_TYPE* codecType, WORD* codecInfoLength,
                                           BYTE* codecInfo) override;

    // IWMHeaderInfo3: the same attributes of stream 0 with 32-bit lengths, for values beyond 64 KB (a cover
    // of a few MB), in language 0 only (the file lists no languages for its attributes). AddAttribute,
    // ModifyAttribute and DeleteAttribute change them while the filter is stopped, as SetAttribute does;
    // HeaderAttributes says the rules.
    HRESULT STDMETHODCALLTYPE GetAttributeCountEx(WORD streamNumber, WORD* count) override;
    HRESULT STDMETHODCALLTYPE GetAttributeIndices(WORD streamNumber, LPCWSTR name, WORD* languageIndex,
                                                  WORD* indices, WORD* count) override;
    HRESULT STDMETHODCALLTYPE GetAttributeByIndexEx(WORD streamNumber, WORD index, LPWSTR name,
                                                    WORD* nameLength, WMT_ATTR_DATATYPE* type,
                                                    WORD* languageIndex, BYTE* value, DWORD* length) override;
    HRESULT STDMETHODCALLTYPE ModifyAttribute(WORD streamNumber, WORD index, WMT_ATTR_DATATYPE type,
                                              WORD languageIndex, const BYTE* value, DWORD length) override;
    HRESULT STDMETHODCALLTYPE AddAttribute(WORD streamNumber, LPCWSTR name, WORD* index,
                                           WMT_ATTR_DATATYPE type, WORD languageIndex, const BYTE* value,
                                           DWORD length) override;
    HRESULT STDMETHODCALLTYPE DeleteAttribute(WORD streamNumber, WORD index) override;
    HRESULT STDMETHODCALLTYPE AddCodecInfo(LPCWSTR_WMSDK_TYPE_SAFE name, LPCWSTR_WMSDK_TYPE_SAFE description,
                                           WMT_CODEC_INFO_TYPE codecType, WORD codecInfoLength,
                                           BYTE* codecInfo) override;

    // The run control, for the pin: opened by its activation, fed by its receive step, closed by its
    // deactivation, after a refused buffer, and by this object's destruction. A start that fails sets the
    // error object of the thread that changed the state (IMediaFilter).
    HRESULT StartEncoding(const WAVEFORMATEX* input);
    HRESULT WriteAudio(const BYTE* data, DWORD length);
    HRESULT StopEncoding();

    // No reference given; null only while the object is being built.
    AudioInputPin* Pin() const { return pin.get(); }

private:
    WriterFilterObject(LPUNKNOWN outer, HRESULT* phr);

    // EncodingEventSink: EC_WRITE_FAILED goes to the graph through the filter's event notification.
    void NotifyEncodingEvent(long code, LONG_PTR param1, LONG_PTR param2) override;

    // OutputPlace: the stored name's folders made and an old read-only file removed, when a run opens;
    // called by the run's start with the encoding lock held.
    HRESULT Prepare(std::string* cause) override;
    // The folders the last Prepare made, removed while empty.
    void Abandon() override;

    // Runs a change of the attributes while the filter is stopped: NS_E_INVALID_STREAM for a stream other
    // than 0, NS_E_INVALID_REQUEST once the filter has left Stopped.
    template <typename Change> HRESULT ChangeAttributes(WORD streamNumber, Change change);

    // Under the filter lock: the pass-through, made on the first request.
    HRESULT QueryPositionInterface(REFIID riid, void** object);

    // The locks come first, so that they outlive every part that uses them.
    CCritSec filterLock;
    CCritSec encodingLock;
    std::unique_ptr<WriterFilter> filter;
    std::unique_ptr<AudioInputPin> pin;
    std::unique_ptr<CPosPassThru> positionPassThrough;
    std::unique_ptr<WCHAR[]> outputFileName; // under the encoding lock; none until SetFileName
    std::vector<std::string> preparedFolders; // made by the last Prepare, outermost first; encoding lock
    BYTE writerFlag = 1;                     // under the filter lock; recorded, read by nothing
    HeaderAttributes attributes;             // under the encoding lock; given to every run
    EncoderRunControl runControl;            // settings, override, converters, encoder output
};
