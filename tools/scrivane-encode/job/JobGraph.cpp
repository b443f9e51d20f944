// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/job/JobGraph.h"

#include <new>

#include "scrivane/IEncoderConfig.h"
#include "scrivane/OrvellScrivane.h"
#include "tools/scrivane-encode/commandline/ErrorText.h"
#include "tools/scrivane-encode/input/FilterFactory.h"

namespace scrivane_encode {

namespace {

// The filter by its class ID when it is registered, else from the scrivane.ax beside this tool.
HRESULT CreateWriterFilter(IBaseFilter** filter) {
    return CreateFilter(CLSID_OrvellScrivane, "scrivane.ax", filter);
}

// Configures the filter through IEncoderConfig and IFileSinkFilter.
JobResult ConfigureFilter(IBaseFilter* filter, const EncoderRequest& request, const std::string& path) {
    // QueryInterface fills a ComPtr, which holds the reference until this function returns; the
    // same goes for the sink further down.
    ComPtr<IEncoderConfig> config;
    HRESULT hr = filter->QueryInterface(IID_IEncoderConfig, config.ReceiveVoid());
    if (FAILED(hr)) {
        return Failure(kExitEncoderFailed, "the filter has no IEncoderConfig (" + DescribeResult(hr) + ")");
    }
    // The request is const and the call takes a writable pointer, so the filter is handed a copy;
    // the override is copied for the same reason.
    EncoderSettings settings = request.settings;
    hr = config->SetEncoderSettings(&settings);
    if (FAILED(hr)) {
        return Failure(kExitEncoderFailed,
                       "the filter refuses the encoder settings (" + DescribeResult(hr) + ")");
    }
    // With flags 0 there is no override to ask for, and the call is left out altogether.
    if (request.override.flags) {
        OutputFormatOverride override = request.override;
        hr = config->SetOutputFormatOverride(&override);
        if (FAILED(hr)) {
            return Failure(kExitEncoderFailed,
                           "the filter refuses the output format (" + DescribeResult(hr) + ")");
        }
    }
    ComPtr<IFileSinkFilter> sink;
    hr = filter->QueryInterface(IID_IFileSinkFilter, sink.ReceiveVoid());
    if (FAILED(hr)) {
        return Failure(kExitEncoderFailed, "the filter has no IFileSinkFilter (" + DescribeResult(hr) + ")");
    }
    const std::basic_string<WCHAR> name = PathForFilters(path);
    // An empty name means the path could not be converted. It is reported with the same status as
    // a refused path, since either way no output can be made there.
    if (name.empty()) {
        return Failure(kExitOutputNotCreatable, "the output path cannot be given to the filter");
    }
    hr = sink->SetFileName(name.c_str(), nullptr);
    if (FAILED(hr)) {
        return Failure(kExitOutputNotCreatable, "the filter cannot use the output path: " +
                                                    DescribeFailure(sink.Get(), IID_IFileSinkFilter, hr));
    }
    // A default JobResult carries kExitOk, which is what BuildGraph tests for.
    return {};
}

// Narrows a name for display only: each unit from 0x80 up becomes one '?', so "Süd" reads "S?d". A
// null name gives an empty string.
std::string NarrowName(const WCHAR* name) {
    std::string narrow;
    for (; name && *name; ++name) {
        narrow.push_back(*name < 0x80 ? char(*name) : '?');
    }
    return narrow;
}

// Gives "?" when the filter cannot be asked, so DescribeGraph still has something to print on that
// side of the arrow.
std::string FilterName(IBaseFilter* filter) {
    FILTER_INFO info = {};
    if (FAILED(filter->QueryFilterInfo(&info))) {
        return "?";
    }
    // QueryFilterInfo adds a reference to the graph it returns. Without this release the graph
    // would never reach a count of zero.
    if (info.pGraph) {
        info.pGraph->Release();
    }
    return NarrowName(info.achName);
}

} // namespace

// Fills `job` step by step and returns at the first failure, so after an error the members set so
// far stay in the caller's struct. `control` and `events` come last and can be relied on only when
// the status is kExitOk.
JobResult BuildGraph(AudioSource& source, const EncoderRequest& request, const std::string& path,
                     EncodeGraph* job) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  job->graph.ReceiveVoid());
    if (FAILED(hr)) {
        return Failure(kExitEncoderFailed,
                       "the filter graph manager cannot be created (" + DescribeResult(hr) + ")");
    }
    hr = CreateWriterFilter(job->writer.Receive());
    if (FAILED(hr)) {
        return Failure(kExitEncoderFailed,
                       "the Orvell Scrivane filter cannot be created: it is neither registered "
                       "nor found as scrivane.ax beside this tool (" +
                           DescribeResult(hr) + ")");
    }
    if (FAILED(hr = job->graph->AddFilter(job->writer.Get(), WIDE("Orvell Scrivane")))) {
        return Failure(kExitEncoderFailed, "the filter cannot join the graph (" + DescribeResult(hr) + ")");
    }
    // Settings and path go in before any pin is connected, because the connection is where the two
    // sides agree on a format, and the filter has to judge the input against the settings of this
    // job.
    JobResult configured = ConfigureFilter(job->writer.Get(), request, path);
    if (configured.status != kExitOk) {
        return configured;
    }
    ComPtr<IPin> writerInput;
    if (FAILED(hr = job->writer->FindPin(WIDE("Input"), writerInput.Receive()))) {
        return Failure(kExitEncoderFailed, "the filter's input pin cannot be found (" + DescribeResult(hr) + ")");
    }
    // Whatever makes the connection fail is reported as a refused format. The message therefore
    // names the input's own figures, such as "2 channels, 24-bit, 96000 Hz", together with the
    // result code, which tells the causes apart.
    hr = source.Connect(job->graph.Get(), writerInput.Get());
    if (FAILED(hr)) {
        const WAVEFORMATEX& input = source.Format();
        return Failure(kExitFormatRefused,
                       "the encoder refuses the input's format (" + std::to_string(input.nChannels) +
                           " channels, " + std::to_string(input.wBitsPerSample) + "-bit, " +
                           std::to_string(input.nSamplesPerSec) + " Hz; " + DescribeResult(hr) + ")");
    }
    // The second query runs only if the first succeeds, and both store into `hr`, so the message
    // describes the one that failed.
    if (FAILED(hr = job->graph->QueryInterface(IID_IMediaControl, job->control.ReceiveVoid())) ||
        FAILED(hr = job->graph->QueryInterface(IID_IMediaEvent, job->events.ReceiveVoid()))) {
        return Failure(kExitEncoderFailed, "the graph has no media control (" + DescribeResult(hr) + ")");
    }
    return {};
}

// Walks every filter and, for each, its output pins. A connection has one output end, so looking
// only at outputs lists it once. The pairs come in the enumerator's order, which need not be the
// order in which the audio flows. A graph that cannot be enumerated gives an empty text.
std::string DescribeGraph(IGraphBuilder* graph) {
    std::string text;
    ComPtr<IEnumFilters> filters;
    if (FAILED(graph->EnumFilters(filters.Receive()))) {
        return text;
    }
    ComPtr<IBaseFilter> filter;
    // Next returns S_FALSE at the end of the list, which SUCCEEDED would accept, so only S_OK may
    // keep this loop and the pin loop going.
    while (filters->Next(1, filter.Receive(), nullptr) == S_OK) {
        ComPtr<IEnumPins> pins;
        if (FAILED(filter->EnumPins(pins.Receive()))) {
            continue;
        }
        ComPtr<IPin> pin;
        while (pins->Next(1, pin.Receive(), nullptr) == S_OK) {
            PIN_DIRECTION direction;
            ComPtr<IPin> peer;
            // ConnectedTo fails on an unconnected pin, which is how such pins drop out.
            if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT ||
                FAILED(pin->ConnectedTo(peer.Receive()))) {
                continue;
            }
            PIN_INFO peerInfo = {};
            // QueryPinInfo hands back the owning filter with a reference added, so it is released
            // below, after its name has been read.
            if (SUCCEEDED(peer->QueryPinInfo(&peerInfo)) && peerInfo.pFilter) {
                text += (text.empty() ? "" : ", ") + FilterName(filter.Get()) + " -> " +
                        FilterName(peerInfo.pFilter);
                peerInfo.pFilter->Release();
            }
        }
    }
    return text;
}

} // namespace scrivane_encode
