// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoding job: everything between a job description with an open input and an exit status.
#include "tools/scrivane-encode/job/EncodeJob.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "tools/scrivane-encode/commandline/ErrorText.h"
#include "tools/scrivane-encode/commandline/ShownText.h"
#include "tools/scrivane-encode/job/FormatCatalog.h"
#include "tools/scrivane-encode/job/FormatDefaults.h"
#include "tools/scrivane-encode/job/HeaderTags.h"
#include "tools/scrivane-encode/job/JobFinish.h"
#include "tools/scrivane-encode/job/JobGraph.h"
#include "tools/scrivane-encode/job/JobPlan.h"
#include "tools/scrivane-encode/job/JobRun.h"
#include "tools/scrivane-encode/output/Console.h"
#include "tools/scrivane-encode/output/OutputTarget.h"
#include "tools/scrivane-encode/output/StandardOutputSink.h"
#include "tools/scrivane-encode/output/StopSignals.h"

namespace scrivane_encode {

namespace {

// What -v says, line by line as the job goes, with the time each stage took.
class VerboseReport {
public:
    explicit VerboseReport(const JobDescription& job) : job_(job), stageStart_(Clock::now()) {}

    void Say(const std::string& line) const {
        if (job_.verbose) {
            std::fprintf(stderr, "scrivane-encode: %s\n", ConsoleText(job_.input + ": " + line).c_str());
        }
    }

    // Ends a stage: "planning took 0.012 s".
    void StageDone(const char* stage) {
        const Clock::time_point now = Clock::now();
        char seconds[32];
        std::snprintf(seconds, sizeof(seconds), "%.3f", std::chrono::duration<double>(now - stageStart_).count());
        Say(std::string(stage) + " took " + seconds + " s");
        stageStart_ = now;
    }

private:
    using Clock = std::chrono::steady_clock;
    const JobDescription& job_;
    Clock::time_point stageStart_;
};

std::string DescribePcm(const WAVEFORMATEX& format) {
    return std::to_string(format.nSamplesPerSec) + " Hz " + ChannelsName(format.nChannels) + " " +
           std::to_string(format.wBitsPerSample) + "-bit PCM";
}

// Where rate, width and channels change on the way to the encoder, for -v.
std::string DescribeConversion(const EncoderRequest& request, const WAVEFORMATEX& input, bool ownConversion) {
    std::string changes;
    auto add = [&](bool differs, const std::string& change) {
        if (differs) {
            changes += (changes.empty() ? "" : ", ") + change;
        }
    };
    add(request.sampleRate != input.nSamplesPerSec,
        std::to_string(input.nSamplesPerSec) + " to " + std::to_string(request.sampleRate) + " Hz");
    add(request.channels != input.nChannels,
        ChannelsName(input.nChannels) + " to " + ChannelsName(WORD(request.channels)));
    add(request.bitsPerSample != input.wBitsPerSample,
        std::to_string(input.wBitsPerSample) + " to " + std::to_string(request.bitsPerSample) + " bits");
    if (changes.empty()) {
        return "conversion: none";
    }
    return "conversion: " + changes + (ownConversion ? ", in the filter" : ", in the Windows Media writer");
}

std::string DescribeThreads(const EncodingChoices& encoding) {
    return encoding.threads ? "encoder threads: " + std::to_string(*encoding.threads) + " (--threads)"
                            : "encoder threads: the runtime's own setting";
}

// Where the run writes: the output target's temporary file after its checks, or standard output's FIFO.
JobResult PrepareOutput(const JobDescription& job, const FileIdentity& input,
                        std::unique_ptr<OutputTarget>* target, StandardOutputSink* standardOutput) {
    std::string message;
    if (job.output == "-") {
        // Binary on a terminal is noise that may set the terminal's modes, as compressors refuse it too.
        if (StandardOutputIsTerminal()) {
            return Failure(kExitOutputNotCreatable, "standard output is a terminal, which would show the encoded "
                                                    "file as text; redirect it to a file or a pipe");
        }
        return standardOutput->Reserve(&message) ? JobResult() : Failure(kExitOutputNotCreatable, message);
    }
    // Asking is only possible when the answer cannot be confused with the audio.
    const bool mayAsk = job.input != "-" && StandardInputIsTerminal() && StandardErrorIsTerminal();
    const ExitStatus prepared = OutputTarget::Prepare(job.output, input, job.overwrite, mayAsk, target, &message);
    // A stop during the question, or before it, ends the job before anything is encoded.
    if (StopRequested()) {
        return Failure(StopStatus(),
                       std::string(StopReason()) + " before encoding began; " + job.output + " was not written");
    }
    if (prepared != kExitOk) {
        return Failure(prepared, message);
    }
    return {};
}

// The job with its notes gathered in `notes` as they arise, so that a failure keeps those said before it.
JobResult Encode(const JobDescription& job, AudioSource& source, const FileIdentity& input,
                 std::vector<std::string>* notes) {
    VerboseReport report(job);
    const WAVEFORMATEX& format = source.Format();
    EncoderRequest request = MakeEncoderRequest(job.encoding, format);
    std::vector<OfferedFormat> offered;
    if (SUCCEEDED(ListOfferedFormats(&offered))) {
        *notes = FitRequestToOffered(offered, job.encoding, format, &request);
    }
    std::vector<HeaderAttribute> attributes;
    ExitStatus tagStatus = kExitOk;
    std::string error;
    if (!CollectHeaderAttributes(job.input, job.encoding, &attributes, notes, &tagStatus, &error)) {
        return Failure(tagStatus, error);
    }
    JobResult checked = CheckRuntime(request);
    if (checked.status != kExitOk) {
        return checked;
    }
    std::unique_ptr<OutputTarget> target;
    StandardOutputSink standardOutput;
    checked = PrepareOutput(job, input, &target, &standardOutput);
    if (checked.status != kExitOk) {
        return checked;
    }
    const std::vector<std::string> inputNotes = source.Notes();
    notes->insert(notes->end(), inputNotes.begin(), inputNotes.end());
    if (request.channels < format.nChannels) {
        notes->push_back("the " + std::to_string(format.nChannels) + " input channels are downmixed to " +
                         ChannelsName(WORD(request.channels)));
    }
    const bool vbr = request.settings.vbrQuality != 0;
    report.Say("input: " + DescribePcm(format));
    report.Say("encoding: " + DescribeFormat(OfferedFormat{request.formatTag, request.sampleRate,
                                                           WORD(request.channels), WORD(request.bitsPerSample),
                                                           vbr, vbr ? 0 : request.settings.bitRate,
                                                           request.settings.vbrQuality & 0xFF}));
    report.Say(DescribeConversion(request, format, job.encoding.ownConversion));
    report.Say(DescribeThreads(job.encoding));
    report.StageDone("planning");

    EncodeGraph graph;
    JobResult built =
        BuildGraph(source, request, target ? target->TemporaryPath() : standardOutput.Path(), &graph);
    if (built.status != kExitOk) {
        return built;
    }
    std::string tagNote;
    if (!SetHeaderAttributes(graph.writer.Get(), attributes,
                             !job.encoding.tags.empty() || !job.encoding.picture.empty(), &tagNote, &error)) {
        return Failure(kExitEncoderFailed, error);
    }
    if (!tagNote.empty()) {
        notes->push_back(tagNote);
    }
    if (!target && !standardOutput.Open(&error)) {
        return Failure(kExitOutputNotCreatable, error);
    }
    report.Say("graph: " + DescribeGraph(graph.graph.Get()));
    report.StageDone("building the graph");
    const HRESULT hr = graph.control->Run();
    if (FAILED(hr)) {
        // The filter's error object says why; it is taken before the stop can leave another.
        const std::string cause = DescribeFailure(graph.writer.Get(), IID_IMediaFilter, hr);
        graph.control->Stop();
        return Failure(kExitEncoderFailed,
                       "the encoder cannot start writing " + job.output + ": " + cause);
    }
    HRESULT abortCode = S_OK;
    RunEnd end = WaitForEnd(graph.events.Get(), source, !job.quiet && job.progress && StandardErrorIsTerminal(),
                            &abortCode);
    // Stopping closes the run: the writer flushes and the file is finished. A run whose writing failed
    // leaves the cause the filter took at the failure as the error object of the stop.
    graph.control->Stop();
    const std::string writeFailure = TakeErrorDescription(graph.writer.Get(), IID_IMediaFilter);
    end = EndAfterStop(graph.events.Get(), end, &abortCode);
    const double audioSeconds = source.DeliveredSeconds();
    graph = EncodeGraph();
    report.StageDone("encoding");

    JobResult result = target ? FinishOutput(end, abortCode, writeFailure, job, source, *target)
                              : FinishStandardOutput(end, abortCode, writeFailure, job, source, standardOutput);
    result.audioSeconds = audioSeconds;
    report.StageDone("finishing");
    return result;
}

} // namespace

JobResult RunEncodeJob(const JobDescription& job, AudioSource& source) {
    // The filter's own converter takes at most 24-bit samples.
    if (job.encoding.ownConversion) {
        source.DeliverAtMost24Bits();
    }
    std::vector<std::string> notes;
    JobResult result = Encode(job, source, source.Identity(), &notes);
    notes.insert(notes.end(), result.notes.begin(), result.notes.end());
    result.notes = std::move(notes);
    return result;
}

std::string NoteLines(const JobDescription& job, const std::vector<std::string>& notes) {
    std::string lines;
    if (!job.quiet) {
        for (const std::string& note : notes) {
            lines += "scrivane-encode: " + job.input + ": " + note + "\n";
        }
    }
    return lines;
}

} // namespace scrivane_encode
