// The encoding job: everything between a parsed command line with an open WAV reader and an exit status.
#include "tools/scrivane-encode/job/EncodeJob.h"

#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "platform/ComPtr.h"
#include "encoding/ProfileBuilder.h"
#include "encoding/RuntimeAccess.h"
#include "encoding/StreamRequest.h"
#include "platform/dshow.h"
#include "scrivane/IEncoderConfig.h"
#include "scrivane/OrvellScrivane.h"
#include "tools/scrivane-encode/output/Console.h"
#include "tools/scrivane-encode/commandline/ErrorText.h"
#include "tools/scrivane-encode/job/FormatCatalog.h"
#include "tools/scrivane-encode/job/FormatDefaults.h"
#include "tools/scrivane-encode/job/HeaderTags.h"
#include "tools/scrivane-encode/output/OutputTarget.h"
#include "tools/scrivane-encode/output/StandardOutputSink.h"
#include "tools/scrivane-encode/output/StopSignals.h"
#include "tools/scrivane-encode/input/WavSourceFilter.h"
#include "tools/scrivane-encode/commandline/WideText.h"

#include <filesystem>
#ifndef _WIN32
#include "platform/linux/helpers/paths.h"
#endif

namespace scrivane_encode {

namespace {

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
    return WideFromMultiByte(CP_ACP, windowsPath);
}

// The filter by its class ID when it is registered, else from the scrivane.ax beside this tool.
HRESULT CreateWriterFilter(IBaseFilter** filter) {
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
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!getClassObject) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    ComPtr<IClassFactory> factory;
    hr = getClassObject(CLSID_OrvellScrivane, IID_IClassFactory, factory.ReceiveVoid());
    if (FAILED(hr)) {
        return hr;
    }
    return factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

// Two passes are asked of the runtime only when it lists formats for them.
JobResult CheckPasses(const EncoderRequest& request) {
    if (request.settings.passMode != 1) {
        return {};
    }
    DWORD twoPassFormats = 0;
    const HRESULT counted = CountTwoPassFormats(request.settings.vbrQuality != 0, &twoPassFormats);
    if (FAILED(counted) || twoPassFormats == 0) {
        return Failure(kExitNoCodecFormat, "two-pass encoding is not offered by the runtime in use");
    }
    return {};
}

// The runtime must offer a codec format for what will be encoded; the search is the encoder's own.
JobResult CheckCodecFormat(const EncoderRequest& request) {
    const bool vbr = request.settings.vbrQuality != 0;
    WAVEFORMATEX encoded = {};
    encoded.nSamplesPerSec = request.sampleRate;
    encoded.nChannels = WORD(request.channels);
    encoded.wBitsPerSample = WORD(request.bitsPerSample);
    const StreamRequest stream = MakeStreamRequest(request.settings, encoded);
    ComPtr<IWMProfile> profile;
    HRESULT hr = ProfileBuilder::BuildProfile(profile.Receive(), &stream.stream, stream.vbr, stream.passes,
                                              GetSystemDefaultLCID());
    if (SUCCEEDED(hr)) {
        return {};
    }
    OfferedFormat want = {request.formatTag,
                          request.sampleRate,
                          WORD(request.channels),
                          WORD(request.bitsPerSample),
                          vbr,
                          vbr ? 0 : request.settings.bitRate,
                          request.settings.vbrQuality & 0xFF};
    if (hr != NS_E_AUDIO_CODEC_NOT_INSTALLED) {
        return Failure(kExitEncoderFailed, "the Windows Media runtime cannot build a profile for " +
                                               DescribeFormat(want) + " (" + DescribeResult(hr) + ")");
    }
    std::vector<OfferedFormat> offered;
    if (SUCCEEDED(ListOfferedFormats(&offered)) &&
        MatchingFormats(offered, FormatFilter{request.formatTag, {}, {}}).empty()) {
        return Failure(kExitNoCodecFormat, "the Windows Media runtime in use offers no " +
                                               CodecName(request.formatTag) + " codec");
    }
    std::string message = "the Windows Media runtime offers no format for " + DescribeFormat(want);
    if (!offered.empty()) {
        const std::vector<OfferedFormat> nearest = NearestFormats(offered, want, 5);
        if (nearest.empty()) {
            message += "; it offers no " + CodecName(request.formatTag) +
                       (vbr ? " VBR" : " constant bit rate") + " formats at all";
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
JobResult ConfigureFilter(IBaseFilter* filter, const EncoderRequest& request, const std::string& path) {
    ComPtr<IEncoderConfig> config;
    HRESULT hr = filter->QueryInterface(IID_IEncoderConfig, config.ReceiveVoid());
    if (FAILED(hr)) {
        return Failure(kExitEncoderFailed, "the filter has no IEncoderConfig (" + DescribeResult(hr) + ")");
    }
    EncoderSettings settings = request.settings;
    hr = config->SetEncoderSettings(&settings);
    if (FAILED(hr)) {
        return Failure(kExitEncoderFailed,
                       "the filter refuses the encoder settings (" + DescribeResult(hr) + ")");
    }
    if (request.override.flags) {
        OutputFormatOverride override = request.override;
        hr = config->SetOutputFormatOverride(&override);
        if (FAILED(hr)) {
            return Failure(kExitEncoderFailed,
                           "the filter refuses the output format (" + DescribeResult(hr) + ")");
        }
    }
    ComPtr<IFileSinkFilter> sink;
    hr = filter->QueryInterface(IID_IFileSinkFilter, sink.ReceiveVoid());
    if (FAILED(hr)) {
        return Failure(kExitEncoderFailed, "the filter has no IFileSinkFilter (" + DescribeResult(hr) + ")");
    }
    const std::basic_string<WCHAR> name = FilterPath(path);
    if (name.empty()) {
        return Failure(kExitOutputNotCreatable, "the output path cannot be given to the filter");
    }
    hr = sink->SetFileName(name.c_str(), nullptr);
    if (FAILED(hr)) {
        return Failure(kExitOutputNotCreatable,
                       "the filter cannot use the output path: " + DescribeFailure(sink.Get(), IID_IFileSinkFilter, hr));
    }
    return {};
}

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

enum class RunEnd { Complete, WriteFailed, Aborted, Stopped };

// Waits for the end of the run, drawing progress; polls so a stop signal is seen promptly.
RunEnd WaitForEnd(IMediaEvent* events, const WavSourceFilter& source, const WAVEFORMATEX& input,
                  bool progress, double totalSeconds, HRESULT* abortCode) {
    ProgressLine line(totalSeconds);
    for (;;) {
        if (StopRequested()) {
            line.Finish();
            return RunEnd::Stopped;
        }
        LONG code = 0;
        LONG_PTR param1 = 0, param2 = 0;
        if (events->GetEvent(&code, &param1, &param2, 100) == S_OK) {
            events->FreeEventParams(code, param1, param2);
            if (code == EC_COMPLETE && !StopRequested()) {
                line.Complete(double(source.BytesDelivered()) / input.nAvgBytesPerSec);
            }
            if (code == EC_COMPLETE || code == EC_WRITE_FAILED || code == EC_ERRORABORT) {
                line.Finish();
                *abortCode = code == EC_ERRORABORT ? HRESULT(param1) : S_OK;
                // A stop ends the source's stream too, so its end of stream may come first.
                if (code == EC_COMPLETE && StopRequested()) {
                    return RunEnd::Stopped;
                }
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

// The end of the run once the graph is stopped. A writer that encodes ahead of what it was handed writes
// the rest of the file only when the run is stopped, after the end of the stream, and a failure there comes
// as an event of its own: the file then lacks audio and is not kept.
RunEnd EndAfterStop(IMediaEvent* events, RunEnd end, HRESULT* abortCode) {
    if (end != RunEnd::Complete && end != RunEnd::Stopped) {
        return end;
    }
    LONG code = 0;
    LONG_PTR param1 = 0, param2 = 0;
    while (events->GetEvent(&code, &param1, &param2, 0) == S_OK) {
        events->FreeEventParams(code, param1, param2);
        if (code == EC_WRITE_FAILED) {
            return RunEnd::WriteFailed;
        }
        if (code == EC_ERRORABORT) {
            *abortCode = HRESULT(param1);
            return RunEnd::Aborted;
        }
    }
    return end;
}

} // namespace

EncoderRequest MakeEncoderRequest(const Options& options, const WAVEFORMATEX& input) {
    EncoderRequest request = {};
    request.override.cbSize = sizeof(request.override);
    request.settings.cbSize = options.ownConversion ? ENCODER_SETTINGS_SHORT_SIZE : ENCODER_SETTINGS_SIZE;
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
    const DWORD defaultBits = standardWma ? 16 : input.wBitsPerSample;
    const DWORD defaultChannels = standardWma && input.nChannels > 2 ? 2 : input.nChannels;

    if (options.ownConversion) {
        // The filter converts only what is flagged, and only for at most two input channels.
        if (options.channels) {
            request.override.channels = *options.channels;
            request.override.flags |= OVERRIDE_CHANNELS;
        }
        if (options.bits || input.wBitsPerSample != defaultBits) {
            request.override.bitsPerSample = options.bits ? *options.bits : defaultBits;
            request.override.flags |= OVERRIDE_BITS;
        }
        if (options.rate) {
            request.override.sampleRate = *options.rate;
            request.override.flags |= OVERRIDE_RATE;
        }
        const bool converts = input.nChannels <= 2;
        request.sampleRate = converts && options.rate ? *options.rate : input.nSamplesPerSec;
        request.channels = converts && options.channels ? *options.channels : input.nChannels;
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
    request.sampleRate = request.override.sampleRate;
    request.channels = request.override.channels;
    request.bitsPerSample = request.override.bitsPerSample;
    return request;
}

namespace {

OverwritePolicy OverwritePolicyOf(const Options& options) {
    return options.overwrite     ? OverwritePolicy::Always
           : options.noOverwrite ? OverwritePolicy::Never
                                 : OverwritePolicy::Ask;
}

// What must hold before a graph is worth building: the runtime loads, and it offers a codec format (and the
// passes) for the request.
JobResult CheckRuntime(const EncoderRequest& request) {
    FARPROC runtimeExport = nullptr;
    const HRESULT hr = LoadRuntimeExport("WMCreateWriter", &runtimeExport);
    if (FAILED(hr)) {
        return Failure(kExitRuntimeMissing, RuntimeMissingSentence(hr));
    }
    JobResult check = CheckPasses(request);
    if (check.status == kExitOk) {
        check = CheckCodecFormat(request);
    }
    return check;
}

// Where the run writes: the output target's temporary file after its checks, or standard output's FIFO.
JobResult PrepareOutput(const Options& options, const FileIdentity& input,
                        std::unique_ptr<OutputTarget>* target, StandardOutputSink* standardOutput) {
    std::string message;
    if (options.output == "-") {
        return standardOutput->Reserve(&message) ? JobResult() : Failure(kExitOutputNotCreatable, message);
    }
    // Asking is only possible when the answer cannot be confused with the audio.
    const bool mayAsk = options.input != "-" && StandardInputIsTerminal() && StandardErrorIsTerminal();
    const ExitStatus prepared =
        OutputTarget::Prepare(options.output, input, OverwritePolicyOf(options), mayAsk, target, &message);
    // A stop during the question, or before it, ends the job before anything is encoded.
    if (StopRequested()) {
        return Failure(StopStatus(), std::string(StopReason()) + " before encoding began; " + options.output +
                                         " was not written");
    }
    if (prepared != kExitOk) {
        return Failure(prepared, message);
    }
    return {};
}

// The graph of one job: our WAV source connected to the configured filter.
struct EncodeGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> sourceFilter;
    WavSourceFilter* source = nullptr; // the object behind sourceFilter
    ComPtr<IBaseFilter> writer;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
};

JobResult BuildGraph(WavReader& reader, const EncoderRequest& request, const std::string& path,
                     EncodeGraph* job) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  job->graph.ReceiveVoid());
    if (FAILED(hr)) {
        return Failure(kExitEncoderFailed,
                       "the filter graph manager cannot be created (" + DescribeResult(hr) + ")");
    }
    HRESULT created = S_OK;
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
                           DescribeResult(hr) + ")");
    }
    if (FAILED(hr = job->graph->AddFilter(job->sourceFilter.Get(), WIDE("WAV source"))) ||
        FAILED(hr = job->graph->AddFilter(job->writer.Get(), WIDE("Orvell Scrivane")))) {
        return Failure(kExitEncoderFailed, "the filters cannot join the graph (" + DescribeResult(hr) + ")");
    }
    JobResult configured = ConfigureFilter(job->writer.Get(), request, path);
    if (configured.status != kExitOk) {
        return configured;
    }

    ComPtr<IPin> output, writerInput;
    if (FAILED(hr = FindPin(job->sourceFilter.Get(), PINDIR_OUTPUT, output.Receive())) ||
        FAILED(hr = job->writer->FindPin(WIDE("Input"), writerInput.Receive()))) {
        return Failure(kExitEncoderFailed, "the filters' pins cannot be found (" + DescribeResult(hr) + ")");
    }
    CMediaType type;
    job->source->OutputPin()->GetMediaType(0, &type);
    hr = job->graph->ConnectDirect(output.Get(), writerInput.Get(), &type);
    if (FAILED(hr)) {
        const WAVEFORMATEX& input = reader.Format().Format;
        return Failure(kExitFormatRefused,
                       "the encoder refuses the WAV format (" + std::to_string(input.nChannels) +
                           " channels, " + std::to_string(input.wBitsPerSample) + "-bit, " +
                           std::to_string(input.nSamplesPerSec) + " Hz; " + DescribeResult(hr) + ")");
    }
    if (FAILED(hr = job->graph->QueryInterface(IID_IMediaControl, job->control.ReceiveVoid())) ||
        FAILED(hr = job->graph->QueryInterface(IID_IMediaEvent, job->events.ReceiveVoid()))) {
        return Failure(kExitEncoderFailed, "the graph has no media control (" + DescribeResult(hr) + ")");
    }
    return {};
}

// What a kept output lacks, said in its status and message: the audio after a stop, after a read failure,
// or after the end of an input shorter than it declares. `name` is where the audio went.
void SayWhatIsMissing(RunEnd end, const Options& options, const WavReader& reader, const std::string& name,
                      JobResult* result) {
    if (end == RunEnd::Stopped) {
        result->status = StopStatus();
        result->message = std::string(StopReason()) + "; the audio encoded so far is in " + name;
    } else if (!reader.ReadError().empty()) {
        result->status = kExitAudioMissing;
        result->message = "reading " + options.input + " failed: " + reader.ReadError() +
                          "; the audio read before it is in " + name;
    } else if (reader.MissingSeconds() > 0) {
        result->status = kExitAudioMissing;
        result->message = "the input ended after " +
                          FormatDuration(reader.DeclaredSeconds() - reader.MissingSeconds()) + " of the " +
                          FormatDuration(reader.DeclaredSeconds()) + " it declares; " +
                          FormatDuration(reader.MissingSeconds()) + " of audio is missing from " + name;
    }
    if (reader.ClippedSamples() > 0) {
        result->notes.push_back(std::to_string(reader.ClippedSamples()) +
                                " float samples beyond full scale were clipped");
    }
}

// Keeps the finished temporary file as the output, or leaves it to be removed after a failure.
JobResult FinishOutput(RunEnd end, HRESULT abortCode, const Options& options, const WavReader& reader,
                       OutputTarget& target) {
    if (end == RunEnd::WriteFailed || end == RunEnd::Aborted) {
        const std::string cause =
            end == RunEnd::Aborted ? DescribeResult(abortCode) : target.WriteFailureCause();
        return Failure(kExitWriteFailed, "encoding failed while writing " + options.output + ": " +
                                             (cause.empty() ? "the runtime refused the audio" : cause));
    }
    std::string message;
    const ExitStatus committed = target.Commit(&message);
    if (committed != kExitOk) {
        return Failure(committed, message);
    }
    JobResult result;
    result.kept = true;
    result.outputBytes = target.Size();
    SayWhatIsMissing(end, options, reader, options.output, &result);
    return result;
}

// The end of a run whose file went to standard output: there is nothing to rename or remove, but the copy
// must have taken every byte.
JobResult FinishStandardOutput(RunEnd end, HRESULT abortCode, const Options& options, const WavReader& reader,
                               StandardOutputSink& sink) {
    uint64_t bytes = 0;
    std::string error;
    // Standard output refusing the bytes is the cause of the writer's failure that follows it.
    if (!sink.Finish(&bytes, &error)) {
        return Failure(kExitWriteFailed, error);
    }
    if (end == RunEnd::WriteFailed || end == RunEnd::Aborted) {
        return Failure(kExitWriteFailed,
                       "encoding failed while writing to standard output" +
                           (end == RunEnd::Aborted ? ": " + DescribeResult(abortCode) : std::string()));
    }
    JobResult result;
    result.kept = true;
    result.outputBytes = bytes;
    SayWhatIsMissing(end, options, reader, "the stream on standard output", &result);
    return result;
}

// The job with its notes gathered in `notes` as they arise, so that a failure keeps those said before it.
JobResult Encode(const Options& options, WavReader& reader, const FileIdentity& input,
                 std::vector<std::string>* notes) {
    const WAVEFORMATEX& format = reader.Format().Format;
    EncoderRequest request = MakeEncoderRequest(options, format);
    std::vector<OfferedFormat> offered;
    if (SUCCEEDED(ListOfferedFormats(&offered))) {
        *notes = FitRequestToOffered(offered, options, &request);
    }
    std::vector<HeaderAttribute> attributes;
    ExitStatus tagStatus = kExitOk;
    std::string error;
    if (!CollectHeaderAttributes(options, &attributes, &tagStatus, &error)) {
        return Failure(tagStatus, error);
    }
    JobResult checked = CheckRuntime(request);
    if (checked.status != kExitOk) {
        return checked;
    }
    std::unique_ptr<OutputTarget> target;
    StandardOutputSink standardOutput;
    checked = PrepareOutput(options, input, &target, &standardOutput);
    if (checked.status != kExitOk) {
        return checked;
    }
    notes->insert(notes->end(), reader.Notes().begin(), reader.Notes().end());
    if (request.channels < format.nChannels) {
        notes->push_back("the " + std::to_string(format.nChannels) + " input channels are downmixed to " +
                         ChannelsName(WORD(request.channels)));
    }
    EncodeGraph job;
    JobResult built =
        BuildGraph(reader, request, target ? target->TemporaryPath() : standardOutput.Path(), &job);
    if (built.status != kExitOk) {
        return built;
    }
    std::string tagNote;
    if (!SetHeaderAttributes(job.writer.Get(), attributes, !options.tags.empty() || !options.picture.empty(),
                             &tagNote, &error)) {
        return Failure(kExitEncoderFailed, error);
    }
    if (!tagNote.empty()) {
        notes->push_back(tagNote);
    }
    if (!target && !standardOutput.Open(&error)) {
        return Failure(kExitOutputNotCreatable, error);
    }
    const HRESULT hr = job.control->Run();
    if (FAILED(hr)) {
        // The filter's error object says why; it is taken before the stop can leave another.
        const std::string cause = DescribeFailure(job.writer.Get(), IID_IMediaFilter, hr);
        job.control->Stop();
        return Failure(kExitEncoderFailed, "the encoder cannot start writing " + options.output + ": " + cause);
    }
    HRESULT abortCode = S_OK;
    RunEnd end = WaitForEnd(job.events.Get(), *job.source, format,
                            !options.quiet && options.progress && StandardErrorIsTerminal(),
                            reader.DeclaredSeconds(), &abortCode);
    // Stopping closes the run: the writer flushes and the file is finished.
    job.control->Stop();
    end = EndAfterStop(job.events.Get(), end, &abortCode);
    const double audioSeconds = double(job.source->BytesDelivered()) / format.nAvgBytesPerSec;
    job = EncodeGraph();

    JobResult result = target ? FinishOutput(end, abortCode, options, reader, *target)
                              : FinishStandardOutput(end, abortCode, options, reader, standardOutput);
    result.audioSeconds = audioSeconds;
    return result;
}

} // namespace

JobResult RunEncodeJob(const Options& options, WavReader& reader, const FileIdentity& input) {
    // The filter's own converter takes at most 24-bit samples.
    if (options.ownConversion) {
        reader.DeliverAtMost24Bits();
    }
    std::vector<std::string> notes;
    JobResult result = Encode(options, reader, input, &notes);
    notes.insert(notes.end(), result.notes.begin(), result.notes.end());
    result.notes = std::move(notes);
    return result;
}

std::string NoteLines(const Options& options, const std::vector<std::string>& notes) {
    std::string lines;
    if (!options.quiet) {
        for (const std::string& note : notes) {
            lines += "scrivane-encode: " + options.input + ": " + note + "\n";
        }
    }
    return lines;
}

} // namespace scrivane_encode
