// SPDX-License-Identifier: LGPL-2.1-or-later
// The recording runtime's log, failure script and codec table.
#include "tests/support/recording/Recorder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio.h"

namespace {

// Keeps one process-wide Recorder that logs each call as a line and answers it with S_OK or a
// scripted failure, next to a table of codecs and formats and a count of live objects. Call drives
// this: it appends the line, then walks the failure rules. The methods that work on this shared
// state hold one non-recursive mutex, while LoadDefaultCodecs leaves locking to its callers.
// StoredMediaType keeps its own copy of a media type and its format block, and the text helpers at
// the end render values as strings.
const HRESULT kBufferTooSmall = static_cast<HRESULT>(0xC00D07D1);

std::string CallName(const std::string& line) {
    // Without a space find returns npos and the whole line is the name, so a logged line must
    // start with the call's name followed by a space or nothing.
    return line.substr(0, line.find(' '));
}

// Constant bit rate formats at 128 and 64 kb/s, and quality-based ones at quality 0x50, for every rate,
// channel count and width the encoding tests ask of a default table.
void AddDefaultFormats(RecordingCodec& codec) {
    // The loops make 4 * 7 * 3 = 84 combinations, which gives 168 constant bit rate formats and 84
    // quality-based ones.
    const DWORD rates[] = {8000, 22050, 44100, 48000};
    const WORD channelCounts[] = {1, 2, 3, 5, 6, 7, 8};
    const WORD widths[] = {8, 16, 24};
    for (DWORD rate : rates) {
        for (WORD channels : channelCounts) {
            for (WORD bits : widths) {
                RecordingFormat format = {
                    WMFORMAT_WaveFormatEx, 0x0161, channels, rate, 16000, 2048, bits, 10, 128000};
                // push_back copies, so the one struct can be changed and pushed again. The two
                // rates must agree here: 128000 / 8 = 16000 and 64000 / 8 = 8000 bytes per second.
                codec.constantFormats.push_back(format);
                format.avgBytesPerSec = 8000;
                format.bitRate = 64000;
                codec.constantFormats.push_back(format);
                format.avgBytesPerSec = 0x7FFFFF50;
                format.bitRate = 128000;
                codec.qualityFormats.push_back(format);
            }
        }
    }
}

} // namespace

void StoredMediaType::Assign(const WM_MEDIA_TYPE& from) {
    type = from;
    // The copied pointer still refers to the caller's block, which may go away; CopyOut sets a
    // fresh one.
    type.pbFormat = nullptr;
    // A null block gives an empty range whatever cbFormat says, and the size is then taken from
    // what was stored.
    format.assign(from.pbFormat, from.pbFormat == nullptr ? from.pbFormat : from.pbFormat + from.cbFormat);
    type.cbFormat = static_cast<ULONG>(format.size());
}

// Follows the two-call pattern: a null target only asks for the size, and a buffer that is too
// small gets the needed size with the error. Otherwise size must hold the buffer's capacity on
// entry.
HRESULT StoredMediaType::CopyOut(WM_MEDIA_TYPE* to, DWORD* size) const {
    const DWORD needed = static_cast<DWORD>(sizeof(WM_MEDIA_TYPE) + format.size());
    if (to == nullptr) {
        *size = needed;
        return S_OK;
    }
    if (*size < needed) {
        *size = needed;
        return kBufferTooSmall;
    }
    *to = type;
    // The format block lies directly behind the struct in the same buffer, so the pointer is valid
    // only as long as that buffer.
    to->pbFormat = reinterpret_cast<BYTE*>(to + 1);
    if (!format.empty()) {
        std::memcpy(to->pbFormat, format.data(), format.size());
    }
    *size = needed;
    return S_OK;
}

std::string StoredMediaType::Describe() const {
    char text[200];
    // The pUnk pointer is reduced to 0 or 1, since an address would differ from run to run.
    std::snprintf(text, sizeof(text), " fixed=%d temporal=%d sampleSize=%lu unk=%d cbFormat=%lu",
                  static_cast<int>(type.bFixedSizeSamples), static_cast<int>(type.bTemporalCompression),
                  static_cast<unsigned long>(type.lSampleSize), type.pUnk != nullptr ? 1 : 0,
                  static_cast<unsigned long>(type.cbFormat));
    return "major=" + GuidText(type.majortype) + " sub=" + GuidText(type.subtype) + text +
           " formattype=" + GuidText(type.formattype) + " format=" + HexText(format.data(), format.size());
}

Recorder& Recorder::Instance() {
    // Because the object is never destroyed, WriteLogFile can still use it from the exit handler.
    static Recorder* recorder = new Recorder(); // lives as long as the process; never torn down
    return *recorder;
}

namespace {

// A process that no test controls directly (the encoder tool, started by a test) is scripted through the
// environment: SCRIVANE_RECORDING_LOG names a file that receives the log, with every sample's bytes, when
// the process ends; SCRIVANE_RECORDING_FAIL="Call.Name:N" makes that call fail with E_FAIL after N calls.
// SCRIVANE_RECORDING_CONTENTS names a file whose bytes the writer puts into its output at EndWriting.
void WriteLogFile() {
    const char* path = std::getenv("SCRIVANE_RECORDING_LOG");
    std::FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file) {
        return;
    }
    Recorder& recorder = Recorder::Instance();
    // The first call only measures, terminating zero included, and the second fills the text; the
    // zero is left out of the file.
    std::string text(recorder.CopyLog(nullptr, 0), '\0');
    recorder.CopyLog(&text[0], DWORD(text.size()));
    std::fwrite(text.data(), 1, text.empty() ? 0 : text.size() - 1, file);
    std::fclose(file);
}

} // namespace

Recorder::Recorder() {
    // No lock is needed here, because Instance hands out the object only after construction.
    LoadDefaultCodecs();
    if (std::getenv("SCRIVANE_RECORDING_LOG")) {
        recordSampleData = true;
        std::atexit(WriteLogFile);
    }
    if (const char* failure = std::getenv("SCRIVANE_RECORDING_FAIL")) {
        const std::string text = failure;
        // The text is cut at the first colon. "Call.Name:2" lets two calls succeed and fails the
        // third and all later ones, as -1 sets no limit; without a colon the first call already
        // fails.
        const size_t colon = text.find(':');
        const LONG skip = colon == std::string::npos ? 0 : std::atol(text.c_str() + colon + 1);
        rules.push_back({text.substr(0, colon), "", E_FAIL, skip, -1});
    }
}

void Recorder::LoadDefaultCodecs() {
    codecs.assign(1, RecordingCodec());
    AddDefaultFormats(codecs[0]);
}

// Example with two rules for one call, A with skip 1 and times 1, B with skip 2 and times -1: the
// first call returns S_OK, the second A's result, and the third and later ones B's.
HRESULT Recorder::Call(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    log.push_back(line);
    const std::string name = CallName(line);
    // Every matching rule counts the call against its skip; the first rule past its skip answers.
    HRESULT answer = S_OK;
    bool answered = false;
    for (FailureRule& rule : rules) {
        // An empty match is found in any line, so such a rule depends on the name alone.
        if (rule.call != name || line.find(rule.match) == std::string::npos) {
            continue;
        }
        if (rule.skip > 0) {
            --rule.skip;
            continue;
        }
        // A rule that comes after the answering one keeps its times for later calls, and one with
        // times 0 is used up.
        if (answered || rule.times == 0) {
            continue;
        }
        // Negative times are never counted down, so the rule has no limit.
        if (rule.times > 0) {
            --rule.times;
        }
        answer = rule.result;
        answered = true;
    }
    return answer;
}

std::vector<RecordingCodec> Recorder::Codecs() {
    std::lock_guard<std::mutex> guard(lock);
    // Returns a copy, so the caller can walk the table without the lock while others change it.
    return codecs;
}

bool Recorder::SampleDataRecorded() {
    std::lock_guard<std::mutex> guard(lock);
    return recordSampleData;
}

void Recorder::ObjectCreated() {
    std::lock_guard<std::mutex> guard(lock);
    ++liveObjects;
}

void Recorder::ObjectDestroyed() {
    std::lock_guard<std::mutex> guard(lock);
    --liveObjects;
}

// Also drops the rule and the sample recording set through the environment. The live object count
// stays, since existing objects will still report their destruction.
void Recorder::Reset() {
    std::lock_guard<std::mutex> guard(lock);
    log.clear();
    rules.clear();
    recordSampleData = false;
    LoadDefaultCodecs();
}

void Recorder::ClearCodecs() {
    std::lock_guard<std::mutex> guard(lock);
    codecs.clear();
}

DWORD Recorder::AddCodec() {
    std::lock_guard<std::mutex> guard(lock);
    codecs.emplace_back();
    // The index stays valid until the table is cleared or reset, because codecs are only appended.
    return static_cast<DWORD>(codecs.size() - 1);
}

void Recorder::AddFormat(DWORD codec, BOOL vbr, const RecordingFormat* format) {
    std::lock_guard<std::mutex> guard(lock);
    // An unknown codec index is ignored without an error.
    if (codec >= codecs.size()) {
        return;
    }
    (vbr ? codecs[codec].qualityFormats : codecs[codec].constantFormats).push_back(*format);
}

void Recorder::FailCall(const char* call, const char* match, HRESULT result, LONG skip, LONG times) {
    std::lock_guard<std::mutex> guard(lock);
    // The strings are copied into the rule, so the caller's need not outlive the call. A null
    // match becomes empty and fits every line of that call; call itself must not be null.
    rules.push_back(FailureRule{call, match != nullptr ? match : "", result, skip, times});
}

void Recorder::RecordSampleData(BOOL record) {
    std::lock_guard<std::mutex> guard(lock);
    recordSampleData = record != FALSE;
}

// Returns the size needed with the terminating zero, and writes nothing when the buffer is null or
// too small. The lines "A" and "B" need 5 bytes: two letters, two line feeds and the zero.
DWORD Recorder::CopyLog(char* buffer, DWORD size) {
    std::lock_guard<std::mutex> guard(lock);
    std::string text;
    for (const std::string& line : log) {
        text += line;
        text += '\n';
    }
    const DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (buffer != nullptr && size >= needed) {
        std::memcpy(buffer, text.c_str(), needed);
    }
    return needed;
}

LONG Recorder::LiveObjects() {
    std::lock_guard<std::mutex> guard(lock);
    return liveObjects;
}

std::string GuidText(const GUID& guid) {
    // The text takes 38 characters and a terminating zero, so 40 bytes are enough.
    char text[40];
    std::snprintf(text, sizeof(text), "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6],
                  guid.Data4[7]);
    return text;
}

std::string HexText(const BYTE* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0xF];
    }
    return text;
}

std::string WideText(const WCHAR* text) {
    if (text == nullptr) {
        return "(null)";
    }
    // The length -1 makes the conversion include the terminating zero, so size is at least 1 on
    // success; the resize below removes that zero again.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return "(unconvertible)";
    }
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], size, nullptr, nullptr);
    result.resize(static_cast<size_t>(size - 1));
    return result;
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::vector<BYTE> FormatBlock(const RecordingFormat& format) {
    if (format.formatType != WMFORMAT_WaveFormatEx) {
        // Something of another format type: a block of the size a video header would have.
        return std::vector<BYTE>(88, 0);
    }
    WAVEFORMATEX wave = {};
    wave.wFormatTag = format.formatTag;
    wave.nChannels = format.channels;
    wave.nSamplesPerSec = format.samplesPerSec;
    wave.nAvgBytesPerSec = format.avgBytesPerSec;
    wave.nBlockAlign = format.blockAlign;
    wave.wBitsPerSample = format.bitsPerSample;
    wave.cbSize = format.extraSize;
    // The extra bytes follow the struct directly, as cbSize announces. An extraSize of 10 fills
    // them with 0xC0 to 0xC9, a counting pattern in which a shifted or lost byte shows.
    std::vector<BYTE> block(sizeof(WAVEFORMATEX) + format.extraSize);
    std::memcpy(block.data(), &wave, sizeof(wave));
    for (WORD i = 0; i < format.extraSize; ++i) {
        block[sizeof(WAVEFORMATEX) + i] = static_cast<BYTE>(0xC0 + i);
    }
    return block;
}
