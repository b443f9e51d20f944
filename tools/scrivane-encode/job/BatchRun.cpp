// SPDX-License-Identifier: LGPL-2.1-or-later
// The batch: a shared queue of inputs taken by worker threads, results printed as each file ends.
#include "tools/scrivane-encode/job/BatchRun.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "platform/com.h"
#include "tools/scrivane-encode/commandline/ShownText.h"
#include "tools/scrivane-encode/output/Console.h"
#include "tools/scrivane-encode/output/MadeFolders.h"
#include "tools/scrivane-encode/output/StopSignals.h"

namespace scrivane_encode {

namespace {

namespace fs = std::filesystem;

// Moves a file a signal stopped from its output name to OUTPUT.scrivane-partial, which is what a rerun
// replaces, and says where it went.
std::string SetStoppedFileAside(const std::string& output) {
    const std::string partial = output + ".scrivane-partial";
    std::error_code error;
    fs::rename(output, partial, error);
    if (error) {
        return "the stopped file " + output + " could not be moved aside (" + error.message() +
               "); remove it before a rerun, which skips existing outputs";
    }
    return "what was encoded before the stop is kept as " + partial + ", so a rerun encodes " + output +
           " again";
}

struct BatchCounts {
    size_t written = 0, skipped = 0, failed = 0;
    int worstStatus = kExitOk;
};

// What the workers share: the next input to take, the counts and the console.
class BatchState {
public:
    BatchState(const Options& options, const EncodeFileFunction& encodeFile)
        : options_(options), encodeFile_(encodeFile) {}

    void Work() {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        for (size_t index = next_++; index < options_.inputs.size() && !StopRequested(); index = next_++) {
            // An exception must not end the whole batch from a worker thread; it fails its file.
            try {
                EncodeOne(options_.inputs[index]);
            } catch (const std::exception& failure) {
                const bool memory = dynamic_cast<const std::bad_alloc*>(&failure) != nullptr;
                Report(kExitEncoderFailed, false,
                       "scrivane-encode: " + options_.inputs[index] + ": " +
                           (memory ? std::string("out of memory")
                                   : "internal failure: " + std::string(failure.what())) +
                           "\n",
                       "");
            }
        }
        if (SUCCEEDED(com)) {
            CoUninitialize();
        }
    }

    BatchCounts Counts() const { return counts_; }

private:
    void EncodeOne(const std::string& input) {
        const JobDescription file = BatchJob(options_, input);
        // What exists is skipped before its input is read; anything at the name that is not a regular file
        // (or link to one) is left to the output checks, which refuse it whatever -y says.
        std::error_code error;
        // An input that already has the output's name (d/x.wma into d) is the input, whatever -y says.
        if (fs::equivalent(input, file.output, error)) {
            Report(kExitOutputNotCreatable, false,
                   "scrivane-encode: " + file.output +
                       " is the input file itself; the output must be another file\n",
                   "");
            return;
        }
        if (!options_.overwrite && fs::is_regular_file(file.output, error)) {
            Report(kExitOk, true, "",
                   options_.quiet ? "" : "Skipped " + file.output + ": it exists (-y replaces it)\n");
            return;
        }
        const JobResult result = encodeFile_(file);
        std::string errors = NoteLines(file, result.notes);
        // The stopped file is whole but short, and under its name a rerun would take it for done.
        const bool stopped = result.kept && StopRequested();
        if (stopped) {
            errors += "scrivane-encode: " + input + ": " + StopReason() + "; " +
                      SetStoppedFileAside(file.output) + "\n";
        } else if (!result.message.empty()) {
            // A sentence that names its input already is not prefixed with it a second time.
            const bool named = result.message.find(input) != std::string::npos;
            errors += "scrivane-encode: " + (named ? "" : input + ": ") + result.message + "\n";
        }
        Report(result.status, false, errors,
               result.kept && !stopped && !options_.quiet ? WrittenLine(file.output, result) + "\n" : "");
    }

    // Counts the file and prints its lines, each ending in a newline: `errors` (its notes and what went
    // wrong) to standard error, `written` to standard output.
    void Report(int status, bool skipped, const std::string& errors, const std::string& written) {
        std::lock_guard<std::mutex> guard(lock_);
        if (skipped) {
            ++counts_.skipped;
        } else if (status == kExitOk) {
            ++counts_.written;
        } else {
            ++counts_.failed;
        }
        counts_.worstStatus = std::max(counts_.worstStatus, status);
        std::fputs(ConsoleText(errors).c_str(), stderr);
        std::fputs(ConsoleText(written).c_str(), stdout);
        std::fflush(stderr);
        std::fflush(stdout);
    }

    const Options& options_;
    const EncodeFileFunction& encodeFile_;
    std::atomic<size_t> next_{0};
    std::mutex lock_; // guards counts_ and the console
    BatchCounts counts_;
};

// Two inputs of one name in different folders would write one output; that is refused before any work.
bool FindCollision(const Options& options, std::string* message) {
    std::map<std::string, std::string> inputOf;
    for (const std::string& input : options.inputs) {
        const std::string output = BatchOutputPath(options.outputDirectory, input);
        const auto inserted = inputOf.emplace(output, input);
        if (!inserted.second) {
            *message = inserted.first->second + " and " + input + " would both be written to " + output;
            return true;
        }
    }
    return false;
}

} // namespace

std::string BatchOutputPath(const std::string& directory, const std::string& input) {
    fs::path name = fs::path(input).filename();
    if (name.empty() || name == "." || name == "..") {
        name = "audio";
    }
    return (fs::path(directory) / name.replace_extension(".wma")).string();
}

std::string WrittenLine(const std::string& output, const JobResult& result) {
    // The rate is the audio's: a large cover in the header would otherwise read as kilobits per second.
    const uint64_t audioBytes = result.outputBytes - std::min(result.headerBytes, result.outputBytes);
    const double kbps = result.audioSeconds > 0 ? double(audioBytes) * 8 / result.audioSeconds / 1000 : 0;
    char rate[32];
    std::snprintf(rate, sizeof(rate), "%.1f", kbps);
    return "Wrote " + output + ": " + FormatDuration(result.audioSeconds) + " of audio, " +
           FormatSize(result.outputBytes) + ", " + rate + " kb/s average";
}

int RunBatch(const Options& options, const EncodeFileFunction& encodeFile) {
    std::string message;
    if (FindCollision(options, &message)) {
        std::fprintf(stderr, "scrivane-encode: %s\n", ConsoleText(message).c_str());
        return kExitUsage;
    }
    std::error_code error;
    const bool inTheWay =
        fs::exists(options.outputDirectory, error) && !fs::is_directory(options.outputDirectory, error);
    // The folders made for the batch go again when it writes nothing into them.
    MadeFolders folders;
    if (!inTheWay && !fs::is_directory(options.outputDirectory, error)) {
        folders.Make(options.outputDirectory, &error);
    }
    std::error_code notDirectory;
    if (inTheWay || !fs::is_directory(options.outputDirectory, notDirectory)) {
        // The cause is the one the creation met.
        const std::string cause = inTheWay ? "it exists and is not a directory" : error.message();
        std::fprintf(stderr, "scrivane-encode: cannot create the directory %s: %s\n",
                     ConsoleText(options.outputDirectory).c_str(), cause.c_str());
        return kExitOutputNotCreatable;
    }
    BatchState state(options, encodeFile);
    const size_t workers = std::min<size_t>(options.jobs, options.inputs.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < workers; ++i) {
        threads.emplace_back(&BatchState::Work, &state);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const BatchCounts counts = state.Counts();
    if (counts.written == 0) {
        folders.Remove();
    }
    const size_t notStarted = options.inputs.size() - counts.written - counts.skipped - counts.failed;
    int status = counts.worstStatus;
    if (notStarted > 0 && StopRequested()) {
        status = std::max<int>(status, StopStatus());
    }
    if (!options.quiet || counts.failed > 0) {
        std::string line = std::to_string(options.inputs.size()) +
                           (options.inputs.size() == 1 ? " file: " : " files: ") +
                           std::to_string(counts.written) + " written, " + std::to_string(counts.skipped) +
                           " skipped, " + std::to_string(counts.failed) + " failed";
        if (notStarted > 0) {
            line += ", " + std::to_string(notStarted) + " not started";
        }
        std::fprintf(counts.failed > 0 ? stderr : stdout, "%s\n", line.c_str());
    }
    return status;
}

} // namespace scrivane_encode
