// SPDX-License-Identifier: LGPL-2.1-or-later
// Intelligent connect and the source of a file.
#include "dshow/GraphBuilding.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "dshow/FilterMapper.h"
#include "platform/linux/helpers/SourceTypes.h"
#include "platform/AnsiText.h"
#include "platform/ComGuard.h"
#include "platform/ComPtr.h"
#include "platform/linux/helpers/paths.h"

namespace platform {
namespace {

// Filters chained between a pin and the end of its stream, at most; deeper chains are given up.
constexpr int kDeepestChain = 4;

// The pins are gathered into a vector of references first, so callers can connect and disconnect
// while walking the list without upsetting a live enumerator. Next ends the loop on anything but
// S_OK, so an enumerator error just shortens the list; a failing EnumPins gives an empty one.
std::vector<ComPtr<IPin>> Pins(IBaseFilter* filter, PIN_DIRECTION wanted) {
    std::vector<ComPtr<IPin>> pins;
    ComPtr<IEnumPins> enumerator;
    if (FAILED(filter->EnumPins(enumerator.Receive())) || !enumerator) {
        return pins;
    }
    ComPtr<IPin> pin;
    while (enumerator->Next(1, pin.Receive(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted) {
            pins.push_back(pin);
        }
    }
    return pins;
}

// An unconnected pin answers ConnectedTo with a failure code, so both the result and the returned
// peer are checked.
bool IsConnected(IPin* pin) {
    ComPtr<IPin> peer;
    return SUCCEEDED(pin->ConnectedTo(peer.Receive())) && peer;
}

ComPtr<IBaseFilter> FilterOf(IPin* pin) {
    ComPtr<IBaseFilter> filter;
    PIN_INFO info;
    if (SUCCEEDED(pin->QueryPinInfo(&info))) {
        // QueryPinInfo hands over a counted reference in pFilter. Attach takes that reference as
        // it is; adding another would leak the filter.
        filter.Attach(info.pFilter);
    }
    return filter;
}

// COM promises one IUnknown pointer per object, whichever interface one starts from. Other
// interface pointers of the same object may differ, so ThroughMembers compares these instead.
ComPtr<IUnknown> Identity(IUnknown* object) {
    ComPtr<IUnknown> identity;
    object->QueryInterface(IID_IUnknown, identity.ReceiveVoid());
    return identity;
}

// Copied out before use, because the tries made while walking the list add and remove filters,
// which would put a live enumerator out of step with the graph.
std::vector<ComPtr<IBaseFilter>> Members(IFilterGraph* graph) {
    std::vector<ComPtr<IBaseFilter>> members;
    ComPtr<IEnumFilters> enumerator;
    if (FAILED(graph->EnumFilters(enumerator.Receive())) || !enumerator) {
        return members;
    }
    ComPtr<IBaseFilter> filter;
    while (enumerator->Next(1, filter.Receive(), nullptr) == S_OK) {
        members.push_back(filter);
    }
    return members;
}

// The major types and subtypes the pin offers, pairwise; an open pair when it offers none.
std::vector<GUID> OfferedTypes(IPin* pin) {
    std::vector<GUID> types;
    ComPtr<IEnumMediaTypes> enumerator;
    if (SUCCEEDED(pin->EnumMediaTypes(enumerator.Receive())) && enumerator) {
        AM_MEDIA_TYPE* type = nullptr;
        while (enumerator->Next(1, &type, nullptr) == S_OK) {
            types.push_back(type->majortype);
            types.push_back(type->subtype);
            // The enumerator passes ownership of the structure, its format block and its pUnk to
            // the caller. The GUIDs have been copied by now, so all three are given back here, the
            // structure last.
            if (type->pbFormat) {
                CoTaskMemFree(type->pbFormat);
            }
            if (type->pUnk) {
                type->pUnk->Release();
            }
            CoTaskMemFree(type);
        }
    }
    // GUID_NULL stands for any type in the mapper's search. The pair keeps the list at one entry
    // at least, so a pin that offers nothing can still be matched against filters.
    if (types.empty()) {
        types = {GUID_NULL, GUID_NULL};
    }
    return types;
}

// Gives an empty string when the value is missing or is not a string. The BSTR belongs to the
// caller of Read, so it is freed once its text has been copied.
std::basic_string<WCHAR> ReadBagString(IPropertyBag* bag, LPCOLESTR name) {
    VARIANT value = {};
    value.vt = VT_BSTR;
    std::basic_string<WCHAR> text;
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal) {
        text = value.bstrVal;
        SysFreeString(value.bstrVal);
    }
    return text;
}

// A depth-first search that uses the graph itself as its working state. Continue looks for a taker
// of one output pin; ThroughMembers and ThroughNewFilters connect a candidate and call Onwards,
// which comes back to Continue for the candidate's own outputs one level deeper. A branch that
// fails undoes its connection before the next candidate is tried.
class Builder {
public:
    explicit Builder(IFilterGraph* graph) : graph_(graph) {}

    // Connects `output` onwards: to `target` when given, else to the end of a stream. True when done.
    HRESULT Continue(IPin* output, IPin* target, int depth) {
        if (target && SUCCEEDED(graph_->ConnectDirect(output, target, nullptr))) {
            return S_OK;
        }
        if (!target) {
            const HRESULT hr = ThroughMembers(output, depth);
            // VFW_S_PARTIAL_RENDER is a success code too, so a partial render through the graph's
            // own filters is accepted and no new filters are tried to better it.
            if (SUCCEEDED(hr)) {
                return hr;
            }
        }
        // Depth starts at 0, so new filters can be added at depths 0 to 3. At depth 4 the output
        // can still be connected directly or to a filter already in the graph, but nothing more is
        // created for it.
        if (depth < kDeepestChain) {
            const HRESULT hr = ThroughNewFilters(output, target, depth);
            if (SUCCEEDED(hr)) {
                return hr;
            }
        }
        return target ? VFW_E_CANNOT_CONNECT : VFW_E_CANNOT_RENDER;
    }

    // Connected outputs are left out of the count. With two free outputs, two full renders give
    // S_OK, one gives VFW_S_PARTIAL_RENDER and none gives VFW_E_CANNOT_RENDER.
    HRESULT RenderAll(IBaseFilter* filter, int depth) {
        int tried = 0;
        int rendered = 0;
        bool partial = false;
        for (const ComPtr<IPin>& pin : Pins(filter, PINDIR_OUTPUT)) {
            if (IsConnected(pin.Get())) {
                continue;
            }
            ++tried;
            const HRESULT hr = Continue(pin.Get(), nullptr, depth);
            if (SUCCEEDED(hr)) {
                ++rendered;
                // A chain that was only partly rendered further down counts as rendered, but it
                // keeps this level from reporting S_OK.
                partial = partial || hr != S_OK;
            }
        }
        // No free output means there is nothing left to carry on. This is how the recursion ends
        // well at a renderer, which has input pins only.
        if (tried == 0 || (rendered == tried && !partial)) {
            return S_OK;
        }
        return rendered > 0 ? VFW_S_PARTIAL_RENDER : VFW_E_CANNOT_RENDER;
    }

private:
    // What comes after a pin that has just been connected into `filter`.
    HRESULT Onwards(IBaseFilter* filter, IPin* target, int depth) {
        // Without a target, all free outputs of the filter are to be rendered. With one, a single
        // output that reaches it is enough, and the filter's other outputs stay as they are.
        if (!target) {
            return RenderAll(filter, depth + 1);
        }
        for (const ComPtr<IPin>& next : Pins(filter, PINDIR_OUTPUT)) {
            if (!IsConnected(next.Get()) && SUCCEEDED(Continue(next.Get(), target, depth + 1))) {
                return S_OK;
            }
        }
        return VFW_E_CANNOT_CONNECT;
    }

    // Undoes the connections a failed chain made below `filter` and the one into it.
    void Undo(IPin* output, IPin* input, IBaseFilter* filter) {
        for (const ComPtr<IPin>& next : Pins(filter, PINDIR_OUTPUT)) {
            ComPtr<IPin> peer;
            if (SUCCEEDED(next->ConnectedTo(peer.Receive())) && peer) {
                graph_->Disconnect(peer.Get());
                graph_->Disconnect(next.Get());
            }
        }
        // Disconnect breaks only the side of the pin it is given, so both ends need a call of
        // their own.
        graph_->Disconnect(input);
        graph_->Disconnect(output);
    }

    // A filter already in the graph takes the stream: the application's own come first.
    HRESULT ThroughMembers(IPin* output, int depth) {
        // The filter that owns the output is passed over below, or its stream could be led back
        // into one of its own inputs.
        const ComPtr<IUnknown> own = Identity(FilterOf(output).Get());
        for (const ComPtr<IBaseFilter>& member : Members(graph_)) {
            if (Identity(member.Get()).Get() == own.Get()) {
                continue;
            }
            for (const ComPtr<IPin>& input : Pins(member.Get(), PINDIR_INPUT)) {
                if (IsConnected(input.Get()) || FAILED(graph_->ConnectDirect(output, input.Get(), nullptr))) {
                    continue;
                }
                const HRESULT hr = Onwards(member.Get(), nullptr, depth);
                if (SUCCEEDED(hr)) {
                    return hr;
                }
                // The output has to be free again before the next input is tried, since a
                // connected pin refuses a second connection.
                Undo(output, input.Get(), member.Get());
            }
        }
        return VFW_E_CANNOT_RENDER;
    }

    // A filter the mapper offers for the pin's types, made and added for the try.
    HRESULT ThroughNewFilters(IPin* output, IPin* target, int depth) {
        ComPtr<IFilterMapper2> mapper;
        HRESULT hr = CreateFilterMapper(nullptr, IID_IFilterMapper2, mapper.ReceiveVoid());
        if (FAILED(hr)) {
            return hr;
        }
        const std::vector<GUID> types = OfferedTypes(output);
        ComPtr<IEnumMoniker> monikers;
        // The merit is a lower bound that includes its own value, so adding 1 shuts out filters
        // registered as MERIT_DO_NOT_USE. The count is in pairs: two offered types make four GUIDs
        // and are passed as 2. TRUE asks for filters with an input pin.
        hr = mapper->EnumMatchingFilters(monikers.Receive(), 0, FALSE, MERIT_DO_NOT_USE + 1, TRUE,
                                         DWORD(types.size() / 2), types.data(), nullptr, nullptr, FALSE,
                                         FALSE, 0, nullptr, nullptr, nullptr);
        if (FAILED(hr)) {
            return hr;
        }
        ComPtr<IMoniker> moniker;
        while (monikers->Next(1, moniker.Receive(), nullptr) == S_OK) {
            ComPtr<IPropertyBag> bag;
            ComPtr<IBaseFilter> filter;
            // A registered filter that cannot be created is no reason to give up, so the search
            // moves on to the next moniker.
            if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid())) ||
                FAILED(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, filter.ReceiveVoid()))) {
                continue;
            }
            const std::basic_string<WCHAR> name = ReadBagString(bag.Get(), u"FriendlyName");
            if (FAILED(graph_->AddFilter(filter.Get(), name.empty() ? nullptr : name.c_str()))) {
                continue;
            }
            // The filter must be in the graph before ConnectDirect is called on its pins. Its
            // inputs need no IsConnected check, as it was created just now.
            for (const ComPtr<IPin>& input : Pins(filter.Get(), PINDIR_INPUT)) {
                if (FAILED(graph_->ConnectDirect(output, input.Get(), nullptr))) {
                    continue;
                }
                hr = Onwards(filter.Get(), target, depth);
                // On success the filter stays in the graph as part of the chain.
                if (SUCCEEDED(hr)) {
                    return hr;
                }
                Undo(output, input.Get(), filter.Get());
            }
            // Reached only when no input of this filter led to a finished chain. Undo has cut the
            // connections by then, so the filter can leave.
            graph_->RemoveFilter(filter.Get());
        }
        return target ? VFW_E_CANNOT_CONNECT : VFW_E_CANNOT_RENDER;
    }

    IFilterGraph* const graph_; // no reference held: the graph calls us
};

} // namespace

HRESULT ConnectThroughGraph(IFilterGraph* graph, IPin* output, IPin* input) {
    if (!output || !input) {
        return E_POINTER;
    }
    return GuardedCall([&] { return Builder(graph).Continue(output, input, 0); });
}

HRESULT RenderPin(IFilterGraph* graph, IPin* output) {
    if (!output) {
        return E_POINTER;
    }
    // Only a free output pin can start a render; these checks give the caller a precise error
    // before anything in the graph is touched.
    PIN_DIRECTION direction;
    if (FAILED(output->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) {
        return VFW_E_INVALID_DIRECTION;
    }
    if (IsConnected(output)) {
        return VFW_E_ALREADY_CONNECTED;
    }
    return GuardedCall([&] { return Builder(graph).Continue(output, nullptr, 0); });
}

// Unlike RenderPin, this accepts outputs that are already connected and skips them, so a filter
// with nothing left to render gives S_OK.
HRESULT RenderOutputs(IFilterGraph* graph, IBaseFilter* filter) {
    return GuardedCall([&] { return Builder(graph).RenderAll(filter, 0); });
}

// Picks the source from the file, creates it, adds it to the graph and loads it, in that order.
// `*filter` is cleared first and set only at the very end, so it stays null on failure.
HRESULT AddSourceForFile(IFilterGraph* graph, LPCWSTR file, LPCWSTR name, IBaseFilter** filter) {
    if (!file || !filter) {
        return E_POINTER;
    }
    *filter = nullptr;
    return GuardedCall([&] {
        const std::string host = HostPathFromWindows(AnsiFromWide(file).c_str());
        struct stat status;
        if (host.empty() || stat(host.c_str(), &status) != 0) {
            // errno is looked at only after stat has failed, since an empty host path settles the
            // choice first. A file used as a directory in the path gives ERROR_PATH_NOT_FOUND;
            // other stat errors give ERROR_FILE_NOT_FOUND.
            return HRESULT_FROM_WIN32(host.empty() || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                                       : ERROR_FILE_NOT_FOUND);
        }
        SourceType type;
        if (!FindSourceType(host, &type)) {
            return VFW_E_UNKNOWN_FILE_TYPE;
        }
        ComPtr<IBaseFilter> source;
        ComPtr<IFileSourceFilter> load;
        if (FAILED(CoCreateInstance(type.source, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                    source.ReceiveVoid())) ||
            FAILED(source.As(IID_IFileSourceFilter, load))) {
            return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
        }
        HRESULT hr = graph->AddFilter(source.Get(), name ? name : file);
        if (FAILED(hr)) {
            return hr;
        }
        // Passing the types already found spares the source from working them out again:
        // AsyncReaderFilter::Load searches only when it is given no type.
        AM_MEDIA_TYPE loadedAs = {};
        loadedAs.majortype = type.majorType;
        loadedAs.subtype = type.subtype;
        hr = load->Load(file, &loadedAs);
        if (FAILED(hr)) {
            // The source was added before loading, so it has to be taken out again, or the graph
            // would keep a source without a file.
            graph->RemoveFilter(source.Get());
            return hr;
        }
        *filter = source.Detach();
        return S_OK;
    });
}

} // namespace platform
