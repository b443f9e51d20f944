// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/job/JobFinish.h"

#include "tools/scrivane-encode/commandline/ErrorText.h"
#include "tools/scrivane-encode/output/Console.h"
#include "tools/scrivane-encode/output/StopSignals.h"

namespace scrivane_encode {

namespace {

// What a kept output lacks, said in its status and message: the audio after a stop, after a read failure,
// or after the end of an input shorter than it declares. `name` is where the audio went.
void SayWhatIsMissing(RunEnd end, const JobDescription& job, const AudioSource& reader, const std::string& name,
                      JobResult* result) {
    if (end == RunEnd::Stopped) {
        result->status = StopStatus();
        result->message = std::string(StopReason()) + "; the audio encoded so far is in " + name;
    } else if (!reader.ReadError().empty()) {
        result->status = kExitAudioMissing;
        result->message = "reading " + job.input + " failed: " + reader.ReadError() +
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

} // namespace

JobResult FinishOutput(RunEnd end, HRESULT abortCode, const std::string& writeFailure, const JobDescription& job,
                       const AudioSource& reader, OutputTarget& target) {
    if (end == RunEnd::WriteFailed || end == RunEnd::Aborted) {
        const std::string cause = end == RunEnd::Aborted ? DescribeResult(abortCode) : writeFailure;
        return Failure(kExitWriteFailed, "encoding failed while writing " + job.output + ": " +
                                             (cause.empty() ? "the runtime refused the audio" : cause));
    }
    // A runtime that finished without writing the audio it took has failed, whatever it answered.
    const std::string shortfall = target.Shortfall(reader.DeliveredSeconds() > 0);
    if (!shortfall.empty()) {
        return Failure(kExitEncoderFailed, "the Windows Media runtime did not write a whole file for " +
                                               job.output + ": " + shortfall + "; nothing is kept");
    }
    std::string message;
    const ExitStatus committed = target.Commit(&message);
    if (committed != kExitOk) {
        return Failure(committed, message);
    }
    JobResult result;
    result.kept = true;
    result.outputBytes = target.Size();
    result.headerBytes = target.HeaderSize();
    SayWhatIsMissing(end, job, reader, job.output, &result);
    return result;
}

JobResult FinishStandardOutput(RunEnd end, HRESULT abortCode, const std::string& writeFailure,
                               const JobDescription& job, const AudioSource& reader, StandardOutputSink& sink) {
    uint64_t bytes = 0;
    std::string error;
    // Standard output refusing the bytes is the cause of the writer's failure that follows it.
    if (!sink.Finish(&bytes, &error)) {
        // A stop that found standard output no longer read ends as the stop it is.
        return StopRequested() ? Failure(StopStatus(), std::string(StopReason()) + "; " + error)
                               : Failure(kExitWriteFailed, error);
    }
    if (end == RunEnd::WriteFailed || end == RunEnd::Aborted) {
        return Failure(kExitWriteFailed,
                       "encoding failed while writing to standard output" +
                           (end == RunEnd::Aborted    ? ": " + DescribeResult(abortCode)
                            : !writeFailure.empty() ? ": " + writeFailure
                                                    : std::string()));
    }
    JobResult result;
    result.kept = true;
    result.outputBytes = bytes;
    result.headerBytes = sink.HeaderSize();
    SayWhatIsMissing(end, job, reader, "the stream on standard output", &result);
    return result;
}

} // namespace scrivane_encode
