// SPDX-License-Identifier: LGPL-2.1-or-later
// One file to encode, as the job sees it: where it comes from and goes, the encoding the user chose, and
// what the user wants to hear of it. A single run makes one from the command line; a batch one for every
// input, so the parsed options stay as they were parsed.
#pragma once

#include <string>

#include "tools/scrivane-encode/commandline/Options.h"
#include "tools/scrivane-encode/output/OutputTarget.h"

namespace scrivane_encode {

struct JobDescription {
    std::string input;  // a file, or "-" for standard input
    std::string output; // a file, or "-" for standard output
    EncodingChoices encoding;
    OverwritePolicy overwrite = OverwritePolicy::Ask;
    bool quiet = false;
    bool verbose = false;
    bool progress = true; // the progress line, where standard error is a terminal and not quiet
};

// The job of a run with one input.
JobDescription SingleJob(const Options& options);

// The job of one input of a batch: into the output directory, with nothing asked (without -y an output is
// never replaced, even one that appears during the run) and a progress line only when files are encoded one
// at a time, since the lines of files encoded at once would overwrite each other.
JobDescription BatchJob(const Options& options, const std::string& input);

} // namespace scrivane_encode
