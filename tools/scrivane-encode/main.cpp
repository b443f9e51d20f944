// scrivane-encode: encodes a PCM WAV file into a Windows Media Audio file through the Orvell Scrivane filter
// in a DirectShow graph, the way an application uses the filter.
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/com.h"
#include "tools/scrivane-encode/BatchRun.h"
#include "tools/scrivane-encode/Console.h"
#include "tools/scrivane-encode/EncodeJob.h"
#include "tools/scrivane-encode/FormatCatalog.h"
#include "tools/scrivane-encode/HelpText.h"
#include "tools/scrivane-encode/Options.h"
#include "tools/scrivane-encode/WavReader.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <sys/stat.h>
#endif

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

int ListFormats() {
    std::vector<OfferedFormat> formats;
    const HRESULT hr = ListOfferedFormats(&formats);
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof(code), "0x%08X", unsigned(hr));
        return Fail(kExitRuntimeMissing,
                    std::string("the Windows Media runtime (wmvcore.dll) cannot be loaded (") + code + ")");
    }
    for (const OfferedFormat& format : formats) {
        std::printf("%s\n", DescribeFormat(format).c_str());
    }
    return kExitOk;
}

// The input stream and its size: -1 for standard input or anything else that cannot seek.
std::FILE* OpenInput(const std::string& path, int64_t* size) {
    *size = -1;
    if (path == "-") {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        return stdin;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return nullptr;
    }
#ifndef _WIN32
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
        *size = int64_t(info.st_size);
    }
#else
    if (std::fseek(file, 0, SEEK_END) == 0) {
        *size = int64_t(_ftelli64(file));
        std::rewind(file);
    }
#endif
    return file;
}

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

// Opens the input and encodes it as the options say.
JobResult EncodeFile(const Options& options) {
    JobResult failed;
    int64_t inputSize = -1;
    std::FILE* input = OpenInput(options.input, &inputSize);
    if (!input) {
        failed.status = kExitInputUnreadable;
        failed.message = "cannot open " + options.input + ": " + std::strerror(errno);
        return failed;
    }
    WavReader reader(input, inputSize);
    std::string error;
    const WavStatus opened = reader.Open(&error);
    JobResult result;
    if (opened != WavStatus::Ok) {
        result.status = StatusFor(opened);
        result.message = options.input + ": " + error;
    } else {
        result = RunEncodeJob(options, reader);
    }
    if (input != stdin) {
        std::fclose(input);
    }
    return result;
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
        std::fputs(HelpText().c_str(), stdout);
        return kExitOk;
    }
    if (options.version) {
        std::printf("scrivane-encode %s\n", SCRIVANE_VERSION);
        return kExitOk;
    }
    ComScope com;
    if (FAILED(com.Result())) {
        return Fail(kExitEncoderFailed, "COM cannot be initialised");
    }
    if (options.listFormats) {
        return ListFormats();
    }

    if (options.threads) {
        // The runtime reads its thread count when the writer is made; the real runtime has no such setting.
        const std::string threads = std::to_string(*options.threads);
#ifdef _WIN32
        _putenv_s("SCRIVANE_ENCODER_THREADS", threads.c_str());
#else
        setenv("SCRIVANE_ENCODER_THREADS", threads.c_str(), 1);
#endif
    }
    InstallInterruptHandler();
    if (!options.outputDirectory.empty()) {
        return RunBatch(options, EncodeFile);
    }
    const JobResult result = EncodeFile(options);
    if (result.status != kExitOk && result.status != kExitInterrupted) {
        return Fail(result.status, result.message);
    }
    if (result.status == kExitInterrupted) {
        std::fprintf(stderr, "scrivane-encode: %s\n", result.message.c_str());
    }
    if (!options.quiet) {
        // Standard output may be the encoded file itself.
        const bool toStandardOutput = options.output == "-";
        std::fprintf(toStandardOutput ? stderr : stdout, "%s\n",
                     WrittenLine(toStandardOutput ? "standard output" : options.output, result).c_str());
    }
    return result.status;
}
