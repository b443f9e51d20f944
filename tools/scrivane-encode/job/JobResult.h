// SPDX-License-Identifier: LGPL-2.1-or-later
// How one encoding job ended: its exit status and sentence, the notes for the user, and what was kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/scrivane-encode/commandline/ExitStatus.h"

namespace scrivane_encode {

struct JobResult {
    ExitStatus status = kExitOk;
    std::string message;            // one sentence for a failure or a loss; empty on success
    std::vector<std::string> notes; // remarks the user should see (a downmix, clipped samples, ...)
    bool kept = false;              // the output holds the encoded audio
    double audioSeconds = 0;
    uint64_t outputBytes = 0;
    uint64_t headerBytes = 0; // the part of outputBytes that is the ASF header: tags and pictures, no audio
};

inline JobResult Failure(ExitStatus status, std::string message) {
    JobResult result;
    result.status = status;
    result.message = std::move(message);
    return result;
}

} // namespace scrivane_encode
