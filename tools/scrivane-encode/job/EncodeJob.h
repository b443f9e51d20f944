// SPDX-License-Identifier: LGPL-2.1-or-later
// One encoding job of scrivane-encode: checks what can be checked before the graph runs (the runtime, a codec
// format for the request, the output target or standard output), builds the graph of the input's source and
// the filter with the header tags set, runs it to the end of the audio (or a failure or a stop signal), and
// keeps or removes the output.
#pragma once

#include <string>
#include <vector>

#include "tools/scrivane-encode/input/AudioSource.h"
#include "tools/scrivane-encode/job/JobDescription.h"
#include "tools/scrivane-encode/job/JobResult.h"

namespace scrivane_encode {

// Runs the job; the source is open on the file `job.input` names. COM is initialised by the caller.
JobResult RunEncodeJob(const JobDescription& job, AudioSource& source);

// "scrivane-encode: INPUT: NOTE\n" for each note, so that the notes of a batch name their file; empty when
// quiet.
std::string NoteLines(const JobDescription& job, const std::vector<std::string>& notes);

} // namespace scrivane_encode
