// The encoding job: everything between a parsed command line with an open WAV reader and an exit status.
#include "tools/scrivane-encode/EncodeJob.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/ComPtr.h"
#include "scrivane/IEncoderConfig.h"
#include "encoding/ProfileBuilder.h"
#include "encoding/RuntimeAccess.h"
#include "encoding/StreamRequest.h"
#include "scrivane/OrvellScrivane.h"
#include "platform/dshow.h"
#include "tools/scrivane-encode/Console.h"
#include "tools/scrivane-encode/FormatCatalog.h"
#include "tools/scrivane-encode/FormatDefaults.h"
#include "tools/scrivane-encode/HeaderTags.h"
#include "tools/scrivane-encode/StandardOutputSink.h"
#include "tools/scrivane-encode/WavSourceFilter.h"
#include "tools/scrivane-encode/WideText.h"

#include <filesystem>
#ifndef _WIN32
#include "platform/linux/paths.h"
#endif

namespace scrivane_encode {

namespace {

// The usual eight-digit form: E_INVALIDARG gives "0x80070057". That takes 11 bytes with the
// terminator, so 16 are enough for any HRESULT.
std::string HresultText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Builds the result of a step that ended the job. The steps below return a default JobResult when
// they succeed, and their callers compare its status with kExitOk.
JobResult Failure(ExitStatus status, std::string message) {
    JobResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

// The output file name as the filter takes it: a Windows path in UTF-16 (on Linux the Z:\ form of the
// absolute POSIX path).
std::basic_string<WCHAR> FilterPath(const std::string& path) {
#ifdef _WIN32
    const std::string windowsPath = path;
#else
    const std::string windowsPath = platform::WindowsPathFromHost(std::filesystem::absolute(path).string());
#endif
    // Taken as text in the ANSI code page. ConfigureFilter treats an empty result as an unusable
    // path.
    return WideFromMultiByte(CP_ACP, windowsPath);
}

// Size in bytes for the job's report. A file that cannot be opened, an empty one and a failed
// ftell (-1) all give 0, so 0 is not proof of an empty file.
uint64_t FileSize(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return 0;
    }
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    return size > 0 ? uint64_t(size) : 0;
}

// Whether the output can be created where it is asked for; a file that cannot be made gives the reason. The
// filter makes missing directories itself, so they are made here too before the file is tried.
bool CheckOutputCreatable(const std::string& path, std::string* reason) {
    std::error_code error;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // create_directories also returns false when there was nothing to create, so only a false
    // return together with an error code counts as failure. A bare file name has no parent and
    // skips the test.
    if (!parent.empty() && !std::filesystem::is_directory(parent, error) &&
        !std::filesystem::create_directories(parent, error) && error) {
        *reason = error.message();
        return false;
    }
    // Append mode creates a missing file without truncating one that is there. The file is removed
    // again below, so this must only be called with the side file's path, not with the name the
    // user asked for.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) {
        *reason = std::strerror(errno);
        return false;
    }
    std::fclose(file);
    std::remove(path.c_str());
    return true;
}

// The filter by its class ID when it is registered, else from the scrivane.ax beside this tool.
HRESULT CreateWriterFilter(IBaseFilter** filter) {
    // A failure of any kind leads on to scrivane.ax, not only a missing registration. If both ways
    // fail, the caller sees the error of the second.
    HRESULT hr = CoCreateInstance(CLSID_OrvellScrivane, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                  reinterpret_cast<void**>(filter));
    if (SUCCEEDED(hr)) {
        return hr;
    }
    // Kept loaded for the life of the process: the filter's code lives in it.
    HMODULE module = LoadLibraryA("scrivane.ax");
    if (!module) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    typedef HRESULT(STDAPICALLTYPE * GetClassObjectFunction)(REFCLSID, REFIID, void**);
    // GetProcAddress returns a generic function pointer; the step through void* keeps compilers
    // from warning about a cast between unrelated function types.
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!getClassObject) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    // Calling DllGetClassObject directly does what COM would do for a registered class: get the
    // class factory, then let it make the object. The factory is needed only until this function
    // returns.
    ComPtr<IClassFactory> factory;
    hr = getClassObject(CLSID_OrvellScrivane, IID_IClassFactory, factory.ReceiveVoid());
    if (FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

// The runtime must offer a codec format for what will be encoded; the search is the encoder's own.
JobResult CheckCodecFormat(const EncoderRequest& request) {
    // MakeEncoderRequest sets 0x100 on any quality the user gives, so quality 0 is stored as 0x100
    // and still counts as VBR, while plain 0 means constant bit rate. Quality 75 is stored as
    // 0x14B, and the mask with 0xFF below gives 75 back.
    const bool vbr = request.settings.vbrQuality != 0;
    // Describes the audio as it will reach the codec, after any conversion, and not the WAV file's
    // own format. The fields not set here stay zero.
    WAVEFORMATEX encoded = {};
    encoded.nSamplesPerSec = request.sampleRate;
    encoded.nChannels = WORD(request.channels);
    encoded.wBitsPerSample = WORD(request.bitsPerSample);
    const StreamRequest stream = MakeStreamRequest(request.settings, encoded);
    ComPtr<IWMProfile> profile;
    // The profile is built only to learn whether it can be; it is released on return.
    HRESULT hr = ProfileBuilder::BuildProfile(profile.Receive(), &stream.stream, stream.vbr, stream.passes,
                                              GetSystemDefaultLCID());
    if (SUCCEEDED(hr)) {
        return {};
    }
    // The format in the terms of the runtime's list, for the messages and for the search for near
    // matches. A VBR request has no bit rate of its own, so it carries 0.
    OfferedFormat want = {request.formatTag,
                          request.sampleRate,
                          WORD(request.channels),
                          WORD(request.bitsPerSample),
                          vbr,
                          vbr ? 0 : request.settings.bitRate,
                          request.settings.vbrQuality & 0xFF};
    // Only this code means that no codec format matches. Any other failure is reported as an
    // encoder failure with its code, since a list of nearby formats would not explain it.
    if (hr != NS_E_AUDIO_CODEC_NOT_INSTALLED) {
        return Failure(kExitEncoderFailed, "the Windows Media runtime cannot build a profile for " +
                                               DescribeFormat(want) + " (" + HresultText(hr) + ")");
    }
    std::string message = "the Windows Media runtime offers no format for " + DescribeFormat(want);
    std::vector<OfferedFormat> offered;
    // The suggestions are an extra: if the list cannot be read, the message goes out without them
    // and the exit status stays the same.
    if (SUCCEEDED(ListOfferedFormats(&offered))) {
        // At most five. An empty answer is reported as the codec having no formats of this kind,
        // VBR or constant.
        const std::vector<OfferedFormat> nearest = NearestFormats(offered, want, 5);
        if (nearest.empty()) {
            message +=
                "; it offers no " + CodecName(request.formatTag) + (vbr ? " VBR" : "") + " formats at all";
        } else {
            message += "; the nearest it offers are:";
            for (const OfferedFormat& format : nearest) {
                message += "\n    " + DescribeFormat(format);
            }
        }
    }
    return Failure(kExitNoCodecFormat, message);
}

// Configures the filter through IEncoderConfig and IFileSinkFilter.
JobResult ConfigureFilter(IBaseFilter* filter, const EncoderRequest& request,
                          const std::string& partialPath) {
    ComPtr<IEncoderConfig> config;
    HRESULT hr = filter->QueryInterface(IID_IEncoderConfig, config.ReceiveVoid());
    if (FAILED(hr)) {
        return Failure(kExitEncoderFailed, "the filter has no IEncoderConfig (" + HresultText(hr) + ")");
    }
    // The setters take non-const pointers and the request is const, so the settings here and the
    // override below are passed as local copies.
    EncoderSettings settings = request.settings;
    hr = config->SetEncoderSettings(&settings);
    if (FAILED(hr)) {
        return Failure(kExitEncoderFailed,
                       "the filter refuses the encoder settings (" + HresultText(hr) + ")");
    }
    // With no flag set there is nothing to override. That happens only with the filter's own
    // conversion, because MakeEncoderRequest otherwise sets all three flags.
    if (request.override.flags) {
        OutputFormatOverride override = request.override;
        hr = config->SetOutputFormatOverride(&override);
        if (FAILED(hr)) {
            return Failure(kExitEncoderFailed,
                           "the filter refuses the output format (" + HresultText(hr) + ")");
        }
    }
    ComPtr<IFileSinkFilter> sink;
    hr = filter->QueryInterface(IID_IFileSinkFilter, sink.ReceiveVoid());
    if (FAILED(hr)) {
        return Failure(kExitEncoderFailed, "the filter has no IFileSinkFilter (" + HresultText(hr) + ")");
    }
    const std::basic_string<WCHAR> name = FilterPath(partialPath);
    // Compared with S_OK instead of tested with FAILED, so that a success code such as the one for
    // a name that is too long also stops the job. A path that could not be converted never reaches
    // the filter.
    hr = name.empty() ? E_INVALIDARG : sink->SetFileName(name.c_str(), nullptr);
    if (hr != S_OK) {
        return Failure(kExitOutputNotCreatable,
                       hr == SCRIVANE_S_FILENAME_TOO_LONG ? "the output path is longer than 260 characters"
                                 : "the filter cannot use the output path (" + HresultText(hr) + ")");
    }
    return {};
}

// Gives the first pin of the wanted direction in the filter's own order. The reference passes to
// the caller through Detach; when no pin matches, *pin is not written.
HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin) {
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.Receive());
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IPin> candidate;
    while (pins->Next(1, candidate.Receive(), nullptr) == S_OK) {
        PIN_DIRECTION found;
        if (SUCCEEDED(candidate->QueryDirection(&found)) && found == direction) {
            *pin = candidate.Detach();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

// How a run ended, which decides what becomes of the file: after Complete and Interrupted it is
// kept, after WriteFailed and Aborted it is given up.
enum class RunEnd { Complete, WriteFailed, Aborted, Interrupted };

// Waits for the end of the run, drawing progress; polls so Ctrl-C is seen promptly.
RunEnd WaitForEnd(IMediaEvent* events, const WavSourceFilter& source, const WAVEFORMATEX& input,
                  bool progress, double totalSeconds, HRESULT* abortCode) {
    // Returns on an interrupt or on one of three graph events. *abortCode is written only for an
    // event, so the caller must initialise it for the interrupted case.
    ProgressLine line(totalSeconds);
    for (;;) {
        if (Interrupted()) {
            line.Finish();
            return RunEnd::Interrupted;
        }
        LONG code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        // Waits at most 100 ms for an event, so Ctrl-C is noticed and the progress line redrawn
        // about ten times a second even when the graph reports nothing.
        if (events->GetEvent(&code, &param1, &param2, 100) == S_OK) {
            // Every event fetched must be freed, including those the loop ignores. The local code
            // and param1 can still be read afterwards, as param1 of EC_ERRORABORT is a plain
            // HRESULT and not a pointer.
            events->FreeEventParams(code, param1, param2);
            if (code == EC_COMPLETE) {
                // Bytes divided by the input's byte rate give seconds of audio: for 16-bit stereo
                // at 44100 Hz, 1764000 bytes / 176400 = 10 s.
                line.Complete(double(source.BytesDelivered()) / input.nAvgBytesPerSec);
            }
            if (code == EC_COMPLETE || code == EC_WRITE_FAILED || code == EC_ERRORABORT) {
                line.Finish();
                *abortCode = code == EC_ERRORABORT ? HRESULT(param1) : S_OK;
                return code == EC_COMPLETE       ? RunEnd::Complete
                       : code == EC_WRITE_FAILED ? RunEnd::WriteFailed
                                                 : RunEnd::Aborted;
            }
        }
        if (progress) {
            line.Update(double(source.BytesDelivered()) / input.nAvgBytesPerSec);
        }
    }
}

} // namespace

// Fills in two things: the settings and override handed to the filter, and the rate, channels and
// bits that will really be encoded. The codec check relies on the second set, so the two must
// agree. A 6-channel, 24-bit, 48000 Hz WAV with the Wma codec and no format options gives 2
// channels, 16 bits and 48000 Hz in both.
EncoderRequest MakeEncoderRequest(const Options& options, const WAVEFORMATEX& input) {
    EncoderRequest request = {};
    request.override.cbSize = sizeof(request.override);
    request.settings.cbSize = options.ownConversion ? ENCODER_SETTINGS_SHORT_SIZE : ENCODER_SETTINGS_SIZE;
    // The 0x100 bit tells a given quality of 0 from no quality at all.
    request.settings.vbrQuality = options.quality ? (0x100 | *options.quality) : 0;
    request.settings.bitRate = options.bitRate.value_or(kDefaultBitRate);
    request.settings.passMode = options.passes == 2 ? 1 : 0;
    request.settings.drmEnabled = options.drm ? 1 : 0;
    request.settings.codec = options.codec == Codec::Professional ? ENCODER_CODEC_WMA_PRO
                             : options.codec == Codec::Lossless   ? ENCODER_CODEC_WMA_LOSSLESS
                                                                  : ENCODER_CODEC_WMA;
    request.settings.bufferWindow = options.bufferWindow;
    request.formatTag = FormatTagOfCodec(request.settings.codec);
    // Windows Media Audio proper is 16-bit mono or stereo; the other codecs keep what arrives.
    const bool standardWma = options.codec == Codec::Wma;
    // Used where the user gave no value. With the Wma codec a mono file stays mono and anything
    // above two channels becomes stereo.
    const DWORD defaultBits = standardWma ? 16 : input.wBitsPerSample;
    const DWORD defaultChannels = standardWma && input.nChannels > 2 ? 2 : input.nChannels;

    if (options.ownConversion) {
        // The filter converts only what is flagged, and only for at most two input channels.
        if (options.channels) {
            request.override.channels = *options.channels;
            request.override.flags |= OVERRIDE_CHANNELS;
        }
        // Bits can be flagged without an option: a 24-bit WAV for the Wma codec needs 16, so the
        // override asks for it. A 16-bit WAV with no bits option leaves the flag clear.
        if (options.bits || input.wBitsPerSample != defaultBits) {
            request.override.bitsPerSample = options.bits ? *options.bits : defaultBits;
            request.override.flags |= OVERRIDE_BITS;
        }
        if (options.rate) {
            request.override.sampleRate = *options.rate;
            request.override.flags |= OVERRIDE_RATE;
        }
        // With more than two input channels the flags stay set, but the request describes the
        // WAV's own format, because that is what will be encoded.
        const bool converts = input.nChannels <= 2;
        request.sampleRate = converts && options.rate ? *options.rate : input.nSamplesPerSec;
        request.channels = converts && options.channels ? *options.channels : input.nChannels;
        // Tests the flag and not the option, so the implied change to 16 bits is counted too.
        request.bitsPerSample = converts && (request.override.flags & OVERRIDE_BITS)
                                    ? request.override.bitsPerSample
                                    : input.wBitsPerSample;
        return request;
    }
    // The writer encodes to the override as it stands, so every field is given.
    request.override.channels = options.channels ? *options.channels : defaultChannels;
    request.override.bitsPerSample = options.bits ? *options.bits : defaultBits;
    request.override.sampleRate = options.rate ? *options.rate : input.nSamplesPerSec;
    request.override.flags = OVERRIDE_CHANNELS | OVERRIDE_BITS | OVERRIDE_RATE;
    // Copied from the override, so the codec check sees exactly what the filter is told.
    request.sampleRate = request.override.sampleRate;
    request.channels = request.override.channels;
    request.bitsPerSample = request.override.bitsPerSample;
    return request;
}

namespace {

// What must hold before a graph is worth building: the runtime loads, it offers a codec format for the
// request, and the output can be created.
JobResult CheckBeforeRun(const EncoderRequest& request, const std::string& output,
                         const std::string& partialPath) {
    // Resolving one export is the test that the library loads; the address itself is not needed
    // here. It comes before the codec check so that a missing runtime gets its own exit status
    // instead of a failed profile.
    FARPROC runtimeExport = nullptr;
    const HRESULT hr = LoadRuntimeExport("WMCreateWriter", &runtimeExport);
    if (FAILED(hr)) {
        return Failure(kExitRuntimeMissing,
                       "the Windows Media runtime (wmvcore.dll) cannot be loaded (" + HresultText(hr) + ")");
    }
    JobResult check = CheckCodecFormat(request);
    if (check.status != kExitOk) {
        return check;
    }
    std::string reason;
    // Standard output (no partial file) needs no place in the file system.
    if (!partialPath.empty() && !CheckOutputCreatable(partialPath, &reason)) {
        return Failure(kExitOutputNotCreatable, "cannot create " + output + ": " + reason);
    }
    return {};
}

// The graph of one job: our WAV source connected to the configured filter.
struct EncodeGraph {
    // Holds the references for as long as the run lasts. Assigning an empty EncodeGraph drops them
    // all at once, and after that the raw source pointer must not be used.
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> sourceFilter;
    WavSourceFilter* source = nullptr; // the object behind sourceFilter
    ComPtr<IBaseFilter> writer;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
};

JobResult BuildGraph(WavReader& reader, const EncoderRequest& request, const std::string& partialPath,
                     EncodeGraph* job) {
    // Fills *job step by step and returns at the first failure. What was made by then stays in
    // *job and is released with it by the caller. The reader is not owned and must outlive the
    // graph.
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  job->graph.ReceiveVoid());
    if (FAILED(hr)) {
        return Failure(kExitEncoderFailed,
                       "the filter graph manager cannot be created (" + HresultText(hr) + ")");
    }
    HRESULT created = S_OK;
    // Two ways to fail: no memory for the object, which gives null, or a failure inside the
    // constructor, reported through created. The raw pointer is kept for OutputPin and
    // BytesDelivered, which IBaseFilter does not have.
    job->source = new (std::nothrow) WavSourceFilter(&reader, &created);
    job->sourceFilter.Assign(job->source);
    if (!job->source || FAILED(created)) {
        return Failure(kExitEncoderFailed, "out of memory");
    }
    hr = CreateWriterFilter(job->writer.Receive());
    if (FAILED(hr)) {
        return Failure(kExitEncoderFailed,
                       "the Orvell Scrivane filter cannot be created: it is neither registered "
                       "nor found as scrivane.ax beside this tool (" +
                           HresultText(hr) + ")");
    }
    // The || stops at the first failure, so hr holds the code of the call that failed. The same
    // pattern is used for the pins and the control interfaces below.
    if (FAILED(hr = job->graph->AddFilter(job->sourceFilter.Get(), WIDE("WAV source"))) ||
        FAILED(hr = job->graph->AddFilter(job->writer.Get(), WIDE("Orvell Scrivane")))) {
        return Failure(kExitEncoderFailed, "the filters cannot join the graph (" + HresultText(hr) + ")");
    }
    // The settings, the output format and the file name are all in place before the pins are
    // connected.
    JobResult configured = ConfigureFilter(job->writer.Get(), request, partialPath);
    if (configured.status != kExitOk) {
        return configured;
    }

    ComPtr<IPin> output, writerInput;
    // The source's pin is found by direction, the writer's by its identifier "Input";
    // IBaseFilter::FindPin matches the pin's ID and not its display name.
    if (FAILED(hr = FindPin(job->sourceFilter.Get(), PINDIR_OUTPUT, output.Receive())) ||
        FAILED(hr = job->writer->FindPin(WIDE("Input"), writerInput.Receive()))) {
        return Failure(kExitEncoderFailed, "the filters' pins cannot be found (" + HresultText(hr) + ")");
    }
    CMediaType type;
    job->source->OutputPin()->GetMediaType(0, &type);
    // ConnectDirect puts no other filter in between. The writer must accept the WAV's format as it
    // is, and a refusal shows up here with its own exit status instead of being hidden by a
    // converter the graph manager picked.
    hr = job->graph->ConnectDirect(output.Get(), writerInput.Get(), &type);
    if (FAILED(hr)) {
        const WAVEFORMATEX& input = reader.Format().Format;
        return Failure(kExitFormatRefused,
                       "the encoder refuses the WAV format (" + std::to_string(input.nChannels) +
                           " channels, " + std::to_string(input.wBitsPerSample) + "-bit, " +
                           std::to_string(input.nSamplesPerSec) + " Hz; " + HresultText(hr) + ")");
    }
    if (FAILED(hr = job->graph->QueryInterface(IID_IMediaControl, job->control.ReceiveVoid())) ||
        FAILED(hr = job->graph->QueryInterface(IID_IMediaEvent, job->events.ReceiveVoid()))) {
        return Failure(kExitEncoderFailed, "the graph has no media control (" + HresultText(hr) + ")");
    }
    return {};
}

// Turns the finished side file into the output, or removes it after a failure.
JobResult FinishOutput(RunEnd end, HRESULT abortCode, const std::string& output,
                       const std::string& partialPath) {
    // Must run after the graph is stopped and released, when the side file is finished. An earlier
    // output of the same name survives a failed run, because it is removed only further down.
    if (end == RunEnd::WriteFailed || end == RunEnd::Aborted) {
        std::remove(partialPath.c_str());
        return Failure(kExitWriteFailed,
                       "encoding failed while writing " + output +
                           (end == RunEnd::Aborted ? " (" + HresultText(abortCode) + ")" : ""));
    }
    // On Windows rename fails if the target exists, so the old output goes first. The result does
    // not matter: usually there is no such file, and one that cannot be removed makes the rename
    // fail with a message.
    std::remove(output.c_str());
    // When this fails the side file is left in place and named in the message, so the finished
    // encoding is not lost.
    if (std::rename(partialPath.c_str(), output.c_str()) != 0) {
        return Failure(kExitOutputNotCreatable, "the finished file " + partialPath +
                                                    " cannot be renamed to " + output + ": " +
                                                    std::strerror(errno));
    }
    JobResult result;
    result.outputBytes = FileSize(output);
    // An interrupted run is renamed like a complete one and differs only in status and message;
    // the size is reported for both.
    if (end == RunEnd::Interrupted) {
        result.status = kExitInterrupted;
        result.message = "interrupted; the audio encoded so far is in " + output;
    }
    return result;
}

// The end of a run whose file went to standard output: there is nothing to rename or remove, but the copy
// must have taken every byte.
JobResult FinishStandardOutput(RunEnd end, HRESULT abortCode, StandardOutputSink& sink) {
    // Finish is called whatever the end of the run was, and its error is reported ahead of the
    // writer's.
    uint64_t bytes = 0;
    std::string error;
    // Standard output refusing the bytes is the cause of the writer's failure that follows it.
    if (!sink.Finish(&bytes, &error)) {
        return Failure(kExitWriteFailed, error);
    }
    if (end == RunEnd::WriteFailed || end == RunEnd::Aborted) {
        return Failure(kExitWriteFailed,
                       "encoding failed while writing to standard output" +
                           (end == RunEnd::Aborted ? " (" + HresultText(abortCode) + ")" : std::string()));
    }
    JobResult result;
    result.outputBytes = bytes;
    if (end == RunEnd::Interrupted) {
        result.status = kExitInterrupted;
        result.message = "interrupted; the audio encoded so far went to standard output";
    }
    return result;
}

// Notes go to standard error, because standard output may be carrying the encoded file.
void PrintNotes(const Options& options, const std::vector<std::string>& notes) {
    if (options.quiet) {
        return;
    }
    for (const std::string& note : notes) {
        std::fprintf(stderr, "scrivane-encode: %s: %s\n", options.input.c_str(), note.c_str());
    }
}

} // namespace

// The cheap checks come first and the graph last: fit the request, collect the tags, choose the
// path, check runtime, codec and output, build, run, stop, release, and only then finish the file.
// A failure before Run returns at once, with no encoded data to clean up.
JobResult RunEncodeJob(const Options& options, WavReader& reader) {
    const WAVEFORMATEX& input = reader.Format().Format;
    EncoderRequest request = MakeEncoderRequest(options, input);
    std::vector<OfferedFormat> offered;
    // May change the request in place to suit what the runtime offers, with a note for the user.
    // If the list cannot be read, the request stays as it is and CheckBeforeRun reports what is
    // wrong.
    if (SUCCEEDED(ListOfferedFormats(&offered))) {
        PrintNotes(options, FitRequestToOffered(offered, options, &request));
    }
    std::vector<HeaderAttribute> attributes;
    ExitStatus tagStatus = kExitOk;
    std::string error;
    // Tags are gathered before anything is created, so a problem with them ends the job early with
    // the status chosen there.
    if (!CollectHeaderAttributes(options, &attributes, &tagStatus, &error)) {
        return Failure(tagStatus, error);
    }
    // The audio goes to a side file that becomes the output only once it is finished, so a failed run
    // never leaves a half-written file under the name the user asked for.
    std::string partialPath = options.output + ".partial";
    const bool toStandardOutput = options.output == "-";
    StandardOutputSink standardOutput;
    // For standard output the filter still needs a file name to write to. The sink reserves one
    // here, and it replaces the ".partial" name, which would have been "-.partial".
    if (toStandardOutput) {
        if (!standardOutput.Reserve(&error)) {
            return Failure(kExitOutputNotCreatable, error);
        }
        partialPath = standardOutput.Path();
    }
    // The empty path tells CheckBeforeRun to skip the trial file, which would otherwise be created
    // and removed at the place the sink has reserved.
    JobResult checked =
        CheckBeforeRun(request, options.output, toStandardOutput ? std::string() : partialPath);
    if (checked.status != kExitOk) {
        return checked;
    }
    EncodeGraph job;
    JobResult built = BuildGraph(reader, request, partialPath, &job);
    if (built.status != kExitOk) {
        return built;
    }
    std::string tagNote;
    // Done while the graph is still stopped. The flag says whether the user asked for tags or a
    // picture.
    if (!SetHeaderAttributes(job.writer.Get(), attributes, !options.tags.empty() || !options.picture.empty(),
                             &tagNote, &error)) {
        return Failure(kExitEncoderFailed, error);
    }
    if (!tagNote.empty()) {
        PrintNotes(options, {tagNote});
    }
    // Opened only now, once every step that can fail without writing audio has passed.
    if (toStandardOutput && !standardOutput.Open(&error)) {
        return Failure(kExitOutputNotCreatable, error);
    }
    const HRESULT hr = job.control->Run();
    // A failed Run may leave some filters started, so the graph is stopped before the side file is
    // removed.
    if (FAILED(hr)) {
        job.control->Stop();
        std::remove(partialPath.c_str());
        return Failure(kExitEncoderFailed,
                       "the encoder cannot start writing " + options.output + " (" + HresultText(hr) + ")");
    }
    // A negative size means that the WAV does not say how long it is, and -1 passes that on to the
    // progress line. At 176400 bytes per second, 10584000 bytes make 60 s.
    const double totalSeconds =
        reader.DeclaredDataBytes() >= 0 ? double(reader.DeclaredDataBytes()) / input.nAvgBytesPerSec : -1;
    HRESULT abortCode = S_OK;
    // Progress is drawn only on a terminal, so a redirected standard error gets no redrawn lines.
    const RunEnd end =
        WaitForEnd(job.events.Get(), *job.source, input,
                   !options.quiet && options.progress && StandardErrorIsTerminal(), totalSeconds, &abortCode);
    // Stopping closes the run: the writer flushes and the file is finished.
    job.control->Stop();
    // Read before the graph is released, since the source object goes away with it.
    const double audioSeconds = double(job.source->BytesDelivered()) / input.nAvgBytesPerSec;
    // Releases the filters, so that none of them can still hold the file when it is renamed,
    // removed or finished by the sink.
    job = EncodeGraph();

    JobResult result = toStandardOutput ? FinishStandardOutput(end, abortCode, standardOutput)
                                        : FinishOutput(end, abortCode, options.output, partialPath);
    // Set after a failed or interrupted run too; it counts the audio delivered by the source up to
    // the stop.
    result.audioSeconds = audioSeconds;
    return result;
}

} // namespace scrivane_encode
