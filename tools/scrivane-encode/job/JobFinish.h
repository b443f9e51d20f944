// SPDX-License-Identifier: LGPL-2.1-or-later
// The end of a job once its graph is stopped: the finished temporary file kept as the output (or left to
// be removed after a failure), or the stream on standard output checked whole, and what a kept output
// lacks said in its status and message.
#pragma once

#include "tools/scrivane-encode/input/AudioSource.h"
#include "tools/scrivane-encode/job/JobDescription.h"
#include "tools/scrivane-encode/job/JobResult.h"
#include "tools/scrivane-encode/job/JobRun.h"
#include "tools/scrivane-encode/output/OutputTarget.h"
#include "tools/scrivane-encode/output/StandardOutputSink.h"

namespace scrivane_encode {

// `writeFailure` is the filter's word on why writing failed (empty when it gave none).
JobResult FinishOutput(RunEnd end, HRESULT abortCode, const std::string& writeFailure, const JobDescription& job,
                       const AudioSource& reader, OutputTarget& target);

JobResult FinishStandardOutput(RunEnd end, HRESULT abortCode, const std::string& writeFailure,
                               const JobDescription& job, const AudioSource& reader, StandardOutputSink& sink);

} // namespace scrivane_encode
