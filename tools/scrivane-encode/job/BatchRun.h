// SPDX-License-Identifier: LGPL-2.1-or-later
// Several inputs in one command: each INPUT is encoded into DIR/<input name>.wma, `-j N` files at a time,
// an existing output skipped unless -y, and each file through the output checks and the temporary file of a
// single run, with nothing asked. Every file gets its lines and its own exit status; the command ends with a
// count and exits with the highest status of any file (or the stop signal's, when files were not started).
#pragma once

#include <functional>
#include <string>

#include "tools/scrivane-encode/commandline/Options.h"
#include "tools/scrivane-encode/job/EncodeJob.h"

namespace scrivane_encode {

// Encodes one file. Called on the batch's worker threads, each with COM initialised.
using EncodeFileFunction = std::function<JobResult(const JobDescription&)>;

// Runs the batch of options.inputs into options.outputDirectory and returns the exit status.
int RunBatch(const Options& options, const EncodeFileFunction& encodeFile);

// The output of an input in `directory`: the input's file name with its extension replaced by ".wma".
// Only the last component of the input is used, so no input name reaches outside the directory.
std::string BatchOutputPath(const std::string& directory, const std::string& input);

// "Wrote OUT: 0:02.0 of audio, 31 KiB, 125.3 kb/s average": the line for a finished file. The size is the
// whole file's; the rate is of what follows its header.
std::string WrittenLine(const std::string& output, const JobResult& result);

} // namespace scrivane_encode
