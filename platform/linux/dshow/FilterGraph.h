// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to the platform library: the filter graph manager (CLSID_FilterGraph) and the
// system reference clock (CLSID_SystemClock), built-in classes of CoCreateInstance.
//
// The graph offers IGraphBuilder with IFilterGraph, IMediaControl, IMediaFilter, IMediaEventEx,
// IMediaEventSink, IMediaSeeking and IMediaPosition. Connect, Render and RenderFile build chains as
// intelligent connect does and AddSourceFilter picks a file's source by its contents (GraphBuilding.h;
// Reconnect answers E_NOTIMPL). Seeking asks the renderers, which pass it upstream; the current position is
// the stream time while the graph runs. The graph changes state downstream filters first, picks a clock
// unless the application set one (a filter's clock, searched from the renderers upstream, else the system
// clock), and passes EC_COMPLETE to the application once every renderer has sent it in the run. A
// renderer is a filter that says so through IAMFilterMiscFlags, or, without that interface, one with input
// pins and no output pins that answers IMediaSeeking or IMediaPosition.
#pragma once

#include "platform/linux/sdk/dshow.h"

namespace platform {

HRESULT CreateFilterGraph(IUnknown* outer, REFIID riid, void** object);
HRESULT CreateSystemClock(IUnknown* outer, REFIID riid, void** object);

} // namespace platform
