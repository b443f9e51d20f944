// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to the filter graph: building a graph as intelligent connect does. A connection is
// tried directly first, then through the filters already in the graph, then through filters the mapper
// finds for the output pin's media types (above MERIT_DO_NOT_USE, highest merit first), each added to the
// graph while it is tried and removed again when the chain through it fails, down to a few levels. The
// application's own filters (Orvell Scrivane, registered as MERIT_DO_NOT_USE) are found only by being in
// the graph already.
//
// Every function works through the graph's own IFilterGraph methods (AddFilter, RemoveFilter, ConnectDirect,
// EnumFilters), which the graph serialises; they are called with its lock held and take it again.
#pragma once

#include "platform/linux/sdk/dshow.h"

namespace platform {

// IGraphBuilder::Connect: `output` to `input`, through intermediate filters where needed.
// VFW_E_CANNOT_CONNECT when no chain takes them.
HRESULT ConnectThroughGraph(IFilterGraph* graph, IPin* output, IPin* input);

// IGraphBuilder::Render: `output` to a filter that ends the stream. S_OK, VFW_S_PARTIAL_RENDER when some
// output of the chain stays unconnected, VFW_E_CANNOT_RENDER when nothing takes the pin.
HRESULT RenderPin(IFilterGraph* graph, IPin* output);

// Renders every unconnected output pin of the filter: S_OK, VFW_S_PARTIAL_RENDER, VFW_E_CANNOT_RENDER.
HRESULT RenderOutputs(IFilterGraph* graph, IBaseFilter* filter);

// IGraphBuilder::AddSourceFilter: the source filter of the file's contents (platform/linux/helpers/SourceTypes.h), loaded
// with the file and added under `name` (the file's name when null). The file's own error when it cannot be
// read, VFW_E_UNKNOWN_FILE_TYPE when no source type matches, VFW_E_CANNOT_LOAD_SOURCE_FILTER when the source
// cannot be made.
HRESULT AddSourceForFile(IFilterGraph* graph, LPCWSTR file, LPCWSTR name, IBaseFilter** filter);

} // namespace platform
