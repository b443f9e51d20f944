// SPDX-License-Identifier: LGPL-2.1-or-later
// scrivane-encode: encodes an audio file into a Windows Media Audio file through the Orvell Scrivane filter
// in a DirectShow graph, the way an application uses the filter.
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/com.h"
#include "tools/scrivane-encode/job/BatchRun.h"
#include "tools/scrivane-encode/job/EncodeJob.h"
#include "tools/scrivane-encode/job/JobPlan.h"
#include "tools/scrivane-encode/commandline/ErrorText.h"
#include "tools/scrivane-encode/job/FormatCatalog.h"
#include "tools/scrivane-encode/commandline/HelpText.h"
#include "tools/scrivane-encode/commandline/ShownText.h"
#include "tools/scrivane-encode/input/AudioSource.h"
#include "tools/scrivane-encode/commandline/Options.h"
#include "tools/scrivane-encode/output/StopSignals.h"

namespace {

using namespace scrivane_encode;

int Fail(ExitStatus status, const std::string& message) {
    std::fprintf(stderr, "scrivane-encode: %s\n", ConsoleText(message).c_str());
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

// The offered formats, narrowed to what the options and the input ask for, under a header line.
int ListFormats(const Options& options) {
    FormatFilter filter;
    if (!options.input.empty()) {
        const OpenedSource input = OpenAudioSource(options.input);
        if (input.status != kExitOk) {
            return Fail(input.status, input.message);
        }
        const EncoderRequest request = MakeEncoderRequest(options.encoding, input.source->Format());
        filter = FormatFilter{request.formatTag, request.sampleRate, request.channels};
    } else {
        if (options.encoding.codecGiven) {
            filter.formatTag = MakeEncoderRequest(options.encoding, WAVEFORMATEX{}).formatTag;
        }
        filter.sampleRate = options.encoding.rate;
        filter.channels = options.encoding.channels;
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
    std::printf("%s:\n", ConsoleText(header).c_str());
    for (const OfferedFormat& format : matching) {
        std::printf("%s\n", DescribeFormat(format).c_str());
    }
    return kExitOk;
}

// Opens the input and encodes it as the job says; called for every file of a batch too.
JobResult EncodeFile(const JobDescription& job) {
    const OpenedSource input = OpenAudioSource(job.input);
    if (input.status != kExitOk) {
        return Failure(input.status, input.message);
    }
    return RunEncodeJob(job, *input.source);
}

int Main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "scrivane-encode: %s\nTry 'scrivane-encode --help' for more information.\n",
                     ConsoleText(error).c_str());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(HelpText().c_str(), stdout);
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

    if (options.encoding.threads) {
        // The runtime reads its thread count when the writer is made; the real runtime has no such setting.
        const std::string threads = std::to_string(*options.encoding.threads);
#ifdef _WIN32
        _putenv_s("SCRIVANE_ENCODER_THREADS", threads.c_str());
#else
        setenv("SCRIVANE_ENCODER_THREADS", threads.c_str(), 1);
#endif
    }
    if (!options.outputDirectory.empty()) {
        return RunBatch(options, EncodeFile);
    }
    const JobDescription job = SingleJob(options);
    const JobResult result = EncodeFile(job);
    std::fputs(ConsoleText(NoteLines(job, result.notes)).c_str(), stderr);
    if (!result.message.empty()) {
        std::fprintf(stderr, "scrivane-encode: %s\n", ConsoleText(result.message).c_str());
    }
    if (result.kept && !options.quiet) {
        // Standard output may be the encoded file itself.
        const bool toStandardOutput = options.output == "-";
        std::fprintf(toStandardOutput ? stderr : stdout, "%s\n",
                     ConsoleText(WrittenLine(toStandardOutput ? "standard output" : options.output, result)).c_str());
    }
    return result.status;
}

} // namespace

// No exception leaves the tool: what would have ended it as an abort ends it with a sentence.
int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        return Fail(kExitEncoderFailed, "out of memory");
    } catch (const std::exception& failure) {
        return Fail(kExitEncoderFailed, std::string("internal failure: ") + failure.what());
    }
}
