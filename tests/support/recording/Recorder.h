// SPDX-License-Identifier: LGPL-2.1-or-later
// The recording runtime's shared state: the call log, the scripted failures, the codec table and the count of
// live objects, behind one lock. Also the text forms in which calls are logged.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/recording/RecordingControl.h"

// A media type as a stream, a format or an input holds it: the structure and its own copy of the format
// block.
struct StoredMediaType {
    WM_MEDIA_TYPE type = {}; // pbFormat is not used; the block is in `format`
    std::vector<BYTE> format;

    void Assign(const WM_MEDIA_TYPE& from);
    // GetMediaType as the runtime answers it: the size query with no buffer, else the structure with its
    // format block right behind it.
    HRESULT CopyOut(WM_MEDIA_TYPE* to, DWORD* size) const;
    std::string Describe() const;
};

struct RecordingCodec {
    std::vector<RecordingFormat> constantFormats;
    std::vector<RecordingFormat> qualityFormats;
};

class Recorder : public RecordingControl {
public:
    static Recorder& Instance();

    // Logs one call and returns what the script says it answers: S_OK or a scripted failure.
    HRESULT Call(const std::string& line);

    // The codec table as it stands; a copy, so enumeration is stable while the test changes nothing.
    std::vector<RecordingCodec> Codecs();
    bool SampleDataRecorded();

    void ObjectCreated();
    void ObjectDestroyed();

    void Reset() override;
    void ClearCodecs() override;
    DWORD AddCodec() override;
    void AddFormat(DWORD codec, BOOL vbr, const RecordingFormat* format) override;
    void FailCall(const char* call, const char* match, HRESULT result, LONG skip, LONG times) override;
    void RecordSampleData(BOOL record) override;
    DWORD CopyLog(char* buffer, DWORD size) override;
    LONG LiveObjects() override;

private:
    struct FailureRule {
        std::string call;
        std::string match;
        HRESULT result;
        LONG skip;
        LONG times;
    };

    Recorder();
    void LoadDefaultCodecs();

    std::mutex lock;
    std::vector<std::string> log;
    std::vector<FailureRule> rules;
    std::vector<RecordingCodec> codecs;
    bool recordSampleData = false;
    LONG liveObjects = 0;
};

// Text forms used in log lines.
std::string GuidText(const GUID& guid);
std::string HexText(const BYTE* data, size_t size);
std::string WideText(const WCHAR* text); // UTF-8, or "(null)"
std::string Quoted(const std::string& text);

// The format block that a codec format of the table carries.
std::vector<BYTE> FormatBlock(const RecordingFormat& format);

// Reference counting shared by the double's objects; each one counts in LiveObjects.
class RecordingReferences {
public:
    RecordingReferences() { Recorder::Instance().ObjectCreated(); }
    ~RecordingReferences() { Recorder::Instance().ObjectDestroyed(); }
    ULONG AddRef() { return static_cast<ULONG>(++count); }
    ULONG Release() { return static_cast<ULONG>(--count); }

private:
    std::atomic<LONG> count{1};
};

#define RECORDING_REFERENCES                                                                                 \
    STDMETHODIMP_(ULONG) AddRef() override {                                                                 \
        return references.AddRef();                                                                          \
    }                                                                                                        \
    STDMETHODIMP_(ULONG) Release() override {                                                                \
        const ULONG left = references.Release();                                                             \
        if (left == 0) {                                                                                     \
            delete this;                                                                                     \
        }                                                                                                    \
        return left;                                                                                         \
    }                                                                                                        \
    RecordingReferences references
