// SPDX-License-Identifier: LGPL-2.1-or-later
// The graph of a job: the filter, configured with the plan to write to the given path, with the input's
// source connected to it.
#pragma once

#include <string>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/dshow.h"
#include "tools/scrivane-encode/input/AudioSource.h"
#include "tools/scrivane-encode/job/JobPlan.h"
#include "tools/scrivane-encode/job/JobResult.h"

namespace scrivane_encode {

struct EncodeGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> writer;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
};

JobResult BuildGraph(AudioSource& source, const EncoderRequest& request, const std::string& path,
                     EncodeGraph* job);

// The graph's connections, "WAV source -> Orvell Scrivane", for -v.
std::string DescribeGraph(IGraphBuilder* graph);

} // namespace scrivane_encode
