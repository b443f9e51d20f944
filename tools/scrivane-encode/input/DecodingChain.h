// SPDX-License-Identifier: LGPL-2.1-or-later
// The chain that turns a source filter's output into PCM the encoder takes: the decoders intelligent connect
// finds between the source's first output pin and a PcmCounter, which ends every chain of the system's
// filters.
#pragma once

#include <string>

#include "platform/ComPtr.h"
#include "platform/dshow.h"
#include "tools/scrivane-encode/input/PcmCounter.h"

namespace scrivane_encode {

struct DecodingChain {
    ComPtr<IBaseFilter> counterFilter;
    PcmCounter* counter = nullptr; // kept alive by counterFilter

    // Adds a counter to `graph` and connects `source` (already in it) to it; on failure says what went wrong
    // in `cause`.
    HRESULT Build(IGraphBuilder* graph, IBaseFilter* source, std::string* cause);
};

} // namespace scrivane_encode
