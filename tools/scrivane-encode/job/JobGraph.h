// SPDX-License-Identifier: LGPL-2.1-or-later
// The graph of a job: the source of the input connected to the filter, which is configured with the plan
// and writes to the given path.
#pragma once

#include <string>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/dshow.h"
#include "tools/scrivane-encode/input/WavReader.h"
#include "tools/scrivane-encode/input/WavSourceFilter.h"
#include "tools/scrivane-encode/job/JobPlan.h"
#include "tools/scrivane-encode/job/JobResult.h"

namespace scrivane_encode {

struct EncodeGraph {
    ComPtr<IGraphBuilder> graph;
    ComPtr<IBaseFilter> sourceFilter;
    WavSourceFilter* source = nullptr; // the object behind sourceFilter
    ComPtr<IBaseFilter> writer;
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
};

JobResult BuildGraph(WavReader& reader, const EncoderRequest& request, const std::string& path,
                     EncodeGraph* job);

// The graph's connections, "WAV source -> Orvell Scrivane", for -v.
std::string DescribeGraph(IGraphBuilder* graph);

} // namespace scrivane_encode
