// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/job/JobDescription.h"

#include "tools/scrivane-encode/job/BatchRun.h"

namespace scrivane_encode {

namespace {

// Turns parsed options into the description of one job, for a single run or for one input of a
// batch. Both builders start from the same shared copy, then add paths and an overwrite rule.
JobDescription Common(const Options& options) {
    JobDescription job;
    job.encoding = options.encoding;
    job.quiet = options.quiet;
    job.verbose = options.verbose;
    job.progress = options.progress;
    return job;
}

} // namespace

JobDescription SingleJob(const Options& options) {
    JobDescription job = Common(options);
    job.input = options.input;
    job.output = options.output;
    // If both overwrite options are set, replacing wins.
    job.overwrite = options.overwrite     ? OverwritePolicy::Always
                    : options.noOverwrite ? OverwritePolicy::Never
                                          : OverwritePolicy::Ask;
    return job;
}

JobDescription BatchJob(const Options& options, const std::string& input) {
    JobDescription job = Common(options);
    job.input = input;
    job.output = BatchOutputPath(options.outputDirectory, input);
    // A batch does not consult `noOverwrite`, because Never is already its fallback.
    job.overwrite = options.overwrite ? OverwritePolicy::Always : OverwritePolicy::Never;
    job.progress = options.progress && options.jobs == 1;
    return job;
}

} // namespace scrivane_encode
