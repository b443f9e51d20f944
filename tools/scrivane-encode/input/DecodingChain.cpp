// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/DecodingChain.h"

#include <new>

#include "tools/scrivane-encode/commandline/ErrorText.h"

namespace scrivane_encode {

namespace {

// Links a source filter that is already in the graph to a new PcmCounter, leaving the graph to
// find decoders in between. Build asks the helper for the source's first output pin, adds the
// counter, then connects the two; the pin is handed over with its reference, so the caller
// releases it.
HRESULT FirstOutputPin(IBaseFilter* filter, IPin** pin) {
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.Receive());
    if (FAILED(hr)) {
        return hr;
    }
    ComPtr<IPin> candidate;
    while (pins->Next(1, candidate.Receive(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(candidate->QueryDirection(&direction)) && direction == PINDIR_OUTPUT) {
            *pin = candidate.Detach();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

} // namespace

HRESULT DecodingChain::Build(IGraphBuilder* graph, IBaseFilter* source, std::string* cause) {
    ComPtr<IPin> output;
    HRESULT hr = FirstOutputPin(source, output.Receive());
    if (FAILED(hr)) {
        *cause = "its source filter has no output (" + DescribeResult(hr) + ")";
        return hr;
    }
    HRESULT created = S_OK;
    counter = new (std::nothrow) PcmCounter(&created);
    counterFilter.Assign(counter);
    if (!counter || FAILED(hr = created) ||
        FAILED(hr = graph->AddFilter(counterFilter.Get(), WIDE("PCM counter")))) {
        // When the allocation failed, hr still holds the success of the pin search, so it has to
        // be replaced before it is described and returned.
        hr = counter ? hr : E_OUTOFMEMORY;
        *cause = "the graph takes no filter (" + DescribeResult(hr) + ")";
        return hr;
    }
    // Connect may add decoders of its own, and a failure leaves the counter in the graph.
    if (FAILED(hr = graph->Connect(output.Get(), counter->Input()))) {
        *cause = "no filters decode it to PCM";
    }
    return hr;
}

} // namespace scrivane_encode
