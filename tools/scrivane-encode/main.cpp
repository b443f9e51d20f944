// scrivane-encode: encodes a PCM WAV file into a Windows Media Audio file through the Orvell Scrivane filter
// in a DirectShow graph, the way an application uses the filter.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/com.h"
#include "tools/scrivane-encode/EncodeJob.h"
#include "tools/scrivane-encode/ErrorText.h"
#include "tools/scrivane-encode/FormatCatalog.h"
#include "tools/scrivane-encode/InputStream.h"
#include "tools/scrivane-encode/Options.h"
#include "tools/scrivane-encode/StopSignals.h"
#include "tools/scrivane-encode/WavReader.h"
#include "tools/scrivane-encode/Console.h"

namespace {

using namespace scrivane_encode;

int Fail(ExitStatus status, const std::string& message) {
    std::fprintf(stderr, "scrivane-encode: %s\n", message.c_str());
    return status;
}

// Keeps COM initialised on the main thread for the life of the job.
class ComScope {
public:
    ComScope() : hr_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) {
            CoUninitialize();
        }
    }
    HRESULT Result() const { return hr_; }

private:
    HRESULT hr_;
};

ExitStatus StatusFor(WavStatus status) {
    switch (status) {
    case WavStatus::Unreadable:
        return kExitInputUnreadable;
    case WavStatus::Unsupported:
        return kExitFormatRefused;
    default:
        return kExitInputNotWav;
    }
}

// The input stream and its reader, open up to the start of the audio; a failure is printed.
struct OpenInput {
    std::unique_ptr<InputStream> stream;
    std::unique_ptr<WavReader> reader;
    int status = kExitOk;
};

OpenInput OpenWav(const std::string& path) {
    OpenInput input;
    std::string error;
    input.stream = InputStream::Open(path, &error);
    if (!input.stream) {
        input.status = Fail(kExitInputUnreadable, "cannot open " + path + ": " + error);
        return input;
    }
    input.reader = std::make_unique<WavReader>(*input.stream);
    const WavStatus opened = input.reader->Open(&error);
    if (StopRequested()) {
        input.status =
            Fail(StopStatus(), std::string(StopReason()) + " before any audio arrived; nothing was written");
    } else if (opened != WavStatus::Ok) {
        input.status = Fail(StatusFor(opened), path + ": " + error);
    }
    return input;
}

// The offered formats, narrowed to what the options and the input ask for, under a header line.
int ListFormats(const Options& options) {
    FormatFilter filter;
    if (!options.input.empty()) {
        OpenInput input = OpenWav(options.input);
        if (input.status != kExitOk) {
            return input.status;
        }
        const EncoderRequest request = MakeEncoderRequest(options, input.reader->Format().Format);
        filter = FormatFilter{request.formatTag, request.sampleRate, request.channels};
    } else {
        if (options.codecGiven) {
            filter.formatTag = MakeEncoderRequest(options, WAVEFORMATEX{}).formatTag;
        }
        filter.sampleRate = options.rate;
        filter.channels = options.channels;
    }
    std::vector<OfferedFormat> formats;
    const HRESULT hr = ListOfferedFormats(&formats);
    if (FAILED(hr)) {
        return Fail(kExitRuntimeMissing, RuntimeMissingSentence(hr));
    }
    const std::vector<OfferedFormat> matching = MatchingFormats(formats, filter);
    std::string wanted = DescribeFilter(filter);
    if (!options.input.empty()) {
        wanted += (wanted.empty() ? "" : ", ") + std::string("for ") + options.input;
    }
    if (matching.empty()) {
        return Fail(kExitNoCodecFormat, "the Windows Media runtime in use offers no format (" + wanted + ")");
    }
    const std::string header =
        "Formats the Windows Media runtime in use offers" + (wanted.empty() ? "" : " (" + wanted + ")");
    std::printf("%s:\n", header.c_str());
    for (const OfferedFormat& format : matching) {
        std::printf("%s\n", DescribeFormat(format).c_str());
    }
    return kExitOk;
}

void PrintNotes(const std::vector<std::string>& notes) {
    for (const std::string& note : notes) {
        std::fprintf(stderr, "scrivane-encode: note: %s\n", note.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "scrivane-encode: %s\n%s", error.c_str(), UsageText());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return kExitOk;
    }
    if (options.version) {
        std::printf("scrivane-encode %s\n", SCRIVANE_VERSION);
        return kExitOk;
    }
    InstallStopHandlers();
    ComScope com;
    if (FAILED(com.Result())) {
        return Fail(kExitEncoderFailed, "COM cannot be initialised");
    }
    if (options.listFormats) {
        return ListFormats(options);
    }

    OpenInput input = OpenWav(options.input);
    if (input.status != kExitOk) {
        return input.status;
    }
    const JobResult result = RunEncodeJob(options, *input.reader, input.stream->Identity());
    if (!options.quiet) {
        PrintNotes(result.notes);
    }
    if (!result.message.empty()) {
        std::fprintf(stderr, "scrivane-encode: %s\n", result.message.c_str());
    }
    if (result.kept && !options.quiet) {
        const double kbps =
            result.audioSeconds > 0 ? double(result.outputBytes) * 8 / result.audioSeconds / 1000 : 0;
        std::printf("Wrote %s: %s of audio, %s, %.1f kb/s average\n", options.output.c_str(),
                    FormatDuration(result.audioSeconds).c_str(), FormatSize(result.outputBytes).c_str(),
                    kbps);
    }
    return result.status;
}
