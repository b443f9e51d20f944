// SPDX-License-Identifier: LGPL-2.1-or-later
// The filter graph manager: membership, direct connection, state changes downstream first, the clock, and
// the event queue (see FilterGraph.h).
#include "dshow/FilterGraph.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/ComPtr.h"
#include "com/BuiltinClassFactory.h"
#include "platform/ComGuard.h"
#include "platform/ComObject.h"
#include "dshow/FilterGraphEnumFilters.h"
#include "dshow/FilterGraphEvents.h"
#include "dshow/GraphBuilding.h"
#include "platform/linux/sdk/kernel.h"

namespace platform {
namespace {

using WideString = std::basic_string<WCHAR>;

// Filters start this long after Run, so each has a moment to get going before its first sample is due.
constexpr REFERENCE_TIME kStartDelay = 10 * 10000;
// This is the one flag SetNotifyFlags accepts; GetNotifyFlags gives it back while notification is
// off.
constexpr LONG AM_MEDIAEVENT_NONOTIFY = 0x01;

// COM requires an object to answer IID_IUnknown with the same pointer through any of its
// interfaces, so two identities compare equal exactly when the objects are the same. Other
// interface pointers to one object may differ and must not be compared directly. A null object
// gives a null identity.
ComPtr<IUnknown> Identity(IUnknown* object) {
    ComPtr<IUnknown> identity;
    if (object) {
        object->QueryInterface(IID_IUnknown, identity.ReceiveVoid());
    }
    return identity;
}

// Calls visit with each pin of the filter until it returns false. Allocates nothing, so a filter can leave
// the graph (and the graph can go) when memory has run out.
template <class Visit> void ForEachPin(IBaseFilter* filter, Visit visit) {
    ComPtr<IEnumPins> enumerator;
    if (FAILED(filter->EnumPins(enumerator.Receive())) || !enumerator) {
        return;
    }
    ComPtr<IPin> pin;
    // One pin is asked for at a time, and only S_OK means that one was delivered. S_FALSE at the
    // end of the list and an error both end the walk, so visit may see fewer pins than the filter
    // has if the enumerator fails midway.
    while (enumerator->Next(1, pin.Receive(), nullptr) == S_OK) {
        if (!visit(pin.Get())) {
            return;
        }
    }
}

PIN_DIRECTION Direction(IPin* pin) {
    // Input is the starting value, so a pin that fails the query without writing an answer counts
    // as an input.
    PIN_DIRECTION direction = PINDIR_INPUT;
    pin->QueryDirection(&direction);
    return direction;
}

ComPtr<IBaseFilter> FilterOf(IPin* pin) {
    ComPtr<IBaseFilter> filter;
    PIN_INFO info;
    if (SUCCEEDED(pin->QueryPinInfo(&info))) {
        // QueryPinInfo hands its caller a reference on pFilter. Attaching takes that reference
        // over; adding another would leak the filter. When the query fails the result is null,
        // which callers must expect.
        filter.Attach(info.pFilter);
    }
    return filter;
}

// A filter that exposes IAMFilterMiscFlags settles the question by its flag alone, and its pins
// are not looked at. Otherwise it counts as a renderer when it has at least one input pin, no
// output pin, and offers IMediaSeeking or IMediaPosition. RunFrom uses the answer to pick the
// filters whose end of stream counts, and ForSeekers to pick the filters to ask about positions.
bool IsRenderer(IBaseFilter* filter) {
    ComPtr<IAMFilterMiscFlags> flags;
    if (SUCCEEDED(filter->QueryInterface(IID_IAMFilterMiscFlags, flags.ReceiveVoid())) && flags) {
        return (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER) != 0;
    }
    bool inputs = false;
    bool outputs = false;
    ForEachPin(filter, [&](IPin* pin) {
        (Direction(pin) == PINDIR_OUTPUT ? outputs : inputs) = true;
        // The first output pin settles the answer, so the walk ends there. For pins input, output,
        // input the third is never looked at.
        return !outputs;
    });
    ComPtr<IUnknown> seeking;
    return inputs && !outputs &&
           (SUCCEEDED(filter->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid())) ||
            SUCCEEDED(filter->QueryInterface(IID_IMediaPosition, seeking.ReceiveVoid())));
}

// One COM object behind several interfaces. The graph holds its filters as members, moves them
// between stopped, paused and running, and keeps the times from which positions are worked out.
// Calls that read or change the members, the state or the clock take the mutex; the event calls go
// straight to the event queue without it.
class FilterGraph final : public ComObject<IGraphBuilder, IMediaControl, IMediaFilter, IMediaEventEx,
                                           IMediaEventSink, IMediaSeeking, IMediaPosition> {
public:
    FilterGraph() = default;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        // Several bases derive from IUnknown, so a plain cast to it would be ambiguous.
        // IID_IUnknown has to yield the same pointer on every query, and the IGraphBuilder base is
        // the one chosen for it.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFilterGraph) ||
            IsEqualIID(riid, IID_IGraphBuilder)) {
            *object = static_cast<IGraphBuilder*>(this);
        } else if (IsEqualIID(riid, IID_IMediaControl) || IsEqualIID(riid, IID_IDispatch)) {
            *object = static_cast<IMediaControl*>(this);
        } else if (IsEqualIID(riid, IID_IMediaFilter) || IsEqualIID(riid, IID_IPersist)) {
            *object = static_cast<IMediaFilter*>(this);
        } else if (IsEqualIID(riid, IID_IMediaEvent) || IsEqualIID(riid, IID_IMediaEventEx)) {
            *object = static_cast<IMediaEventEx*>(this);
        } else if (IsEqualIID(riid, IID_IMediaEventSink)) {
            *object = static_cast<IMediaEventSink*>(this);
        } else if (IsEqualIID(riid, IID_IMediaSeeking)) {
            *object = static_cast<IMediaSeeking*>(this);
        } else if (IsEqualIID(riid, IID_IMediaPosition)) {
            *object = static_cast<IMediaPosition*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // The reference belongs to the caller. It is taken only after an interface was matched;
        // the E_NOINTERFACE path leaves the count alone.
        AddRef();
        return S_OK;
    }

    // IFilterGraph
    HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) override {
        if (!filter) {
            return E_POINTER;
        }
        return GuardedCall([&] {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            // The comparison is by identity, so a filter already in the graph is refused even when
            // it arrives through a different interface pointer.
            if (Find(filter) != members.end()) {
                return E_INVALIDARG;
            }
            // A null name and an empty one are treated alike: both start from "Filter".
            WideString wanted = name && *name ? WideString(name) : WideString(u"Filter");
            WideString unique = wanted;
            // Numbers are tried from 1 until a name is free. With "Filter" taken the next is
            // "Filter 0001", then "Filter 0002". The suffix goes on the wanted name and not on the
            // previous attempt, so suffixes don't pile up.
            for (unsigned n = 1; NameTaken(unique); ++n) {
                // A space, at most ten digits of a 32-bit unsigned and the terminator make 12
                // characters, so 16 are enough even once the number outgrows its four-digit
                // padding.
                char suffix[16];
                int length = std::snprintf(suffix, sizeof(suffix), " %04u", n);
                // The range constructor widens the characters one by one, which is correct because
                // the suffix holds only a space and ASCII digits.
                unique = wanted + WideString(suffix, suffix + length);
            }
            // Everything that allocates happens before the filter joins: a filter that joined must become a
            // member, or it would keep a graph that forgot it.
            Member joining{ComPtr<IBaseFilter>(filter), Identity(filter), unique};
            // With the room reserved here, the push_back after the join has no need to reallocate
            // and so cannot fail for lack of memory.
            members.reserve(members.size() + 1);
            HRESULT hr = filter->JoinFilterGraph(this, unique.c_str());
            if (FAILED(hr)) {
                return hr;
            }
            members.push_back(std::move(joining));
            // A filter that joins late gets the clock the others already use. If it refuses the
            // clock it still stays a member, as the answer is not looked at.
            if (clock) {
                filter->SetSyncSource(clock.Get());
            }
            // The duplicate-name success code is given only when the caller chose a name and got
            // another. A numbered "Filter" for an unnamed filter is plain S_OK.
            return name && *name && unique != wanted ? VFW_S_DUPLICATE_NAME : S_OK;
        });
    }

    // Removal is allowed in any state: Detach stops the filter first when the graph is not
    // stopped. The other members keep their state.
    HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) override {
        if (!filter) {
            return E_POINTER;
        }
        return GuardedCall([&] {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            auto member = Find(filter);
            if (member == members.end()) {
                return VFW_E_NOT_FOUND;
            }
            // The member is moved out before the erase so that its references outlive its place in
            // the list. By the time Detach runs, the filter is no longer a member, so a clock
            // change made there goes to the remaining filters only.
            Member leaving = std::move(*member);
            members.erase(member);
            Detach(leaving);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** filters) override {
        if (!filters) {
            return E_POINTER;
        }
        return GuardedCall([&] {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            // The enumerator gets a list of its own with references to the filters, in the order
            // they were added, so filters can join or leave the graph while a caller is still
            // enumerating.
            std::vector<ComPtr<IBaseFilter>> snapshot;
            for (const Member& member : members) {
                snapshot.push_back(member.filter);
            }
            *filters = CreateFilterEnumerator(std::move(snapshot));
            return *filters ? S_OK : E_OUTOFMEMORY;
        });
    }

    HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** filter) override {
        if (!name || !filter) {
            return E_POINTER;
        }
        *filter = nullptr;
        return GuardedCall([&] {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            for (const Member& member : members) {
                // The match is exact, including case, against the name the graph assigned.
                // AddFilter keeps the names unique, so the first match is the only one. When
                // nothing matches, the caller's pointer has already been set to null.
                if (member.name == name) {
                    *filter = member.filter.CopyOut();
                    return S_OK;
                }
            }
            return VFW_E_NOT_FOUND;
        });
    }

    HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) override {
        if (!output || !input) {
            return E_POINTER;
        }
        return GuardedCall([&] {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            if (state != State_Stopped) {
                return VFW_E_NOT_STOPPED;
            }
            ComPtr<IBaseFilter> from = FilterOf(output);
            ComPtr<IBaseFilter> to = FilterOf(input);
            // Both pins must belong to filters of this graph. A pin that cannot name its filter is
            // reported the same way as one whose filter is elsewhere.
            if (!from || !to || Find(from.Get()) == members.end() || Find(to.Get()) == members.end()) {
                return VFW_E_NOT_IN_GRAPH;
            }
            // The pins are not swapped when given the wrong way round; the caller has to pass the
            // output first.
            if (Direction(output) != PINDIR_OUTPUT || Direction(input) != PINDIR_INPUT) {
                return VFW_E_INVALID_DIRECTION;
            }
            // In DirectShow the output pin drives the connection and calls the input pin itself,
            // so one call joins both ends. A null type leaves the choice of media type to the
            // pins.
            return output->Connect(input, type);
        });
    }

    HRESULT STDMETHODCALLTYPE Reconnect(IPin*) override { return E_NOTIMPL; }

    // Only the given pin's end is broken. To undo a connection fully, the caller makes a second
    // call for the peer pin, as Detach does for both ends.
    HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) override {
        if (!pin) {
            return E_POINTER;
        }
        return pin->Disconnect();
    }

    HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override {
        return GuardedCall([&] {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            if (state != State_Stopped) {
                return VFW_E_NOT_STOPPED;
            }
            HRESULT hr = ChooseDefaultClock();
            // On success the chosen clock counts as the application's choice, and PauseGraph will
            // not choose again. After a failure the flag is false, so the next pause from stopped
            // tries to find a clock itself.
            clockSetByApplication = SUCCEEDED(hr);
            return hr;
        });
    }

    // IGraphBuilder: intelligent connect (GraphBuilding.h), while the graph is stopped.
    HRESULT STDMETHODCALLTYPE Connect(IPin* output, IPin* input) override {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // The lock stays held for the whole of the graph building. The helper is handed this graph
        // and may call back into methods such as AddFilter and ConnectDirect on the same thread,
        // which works because the mutex is recursive.
        return state != State_Stopped ? VFW_E_NOT_STOPPED : ConnectThroughGraph(this, output, input);
    }
    HRESULT STDMETHODCALLTYPE Render(IPin* output) override {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        return state != State_Stopped ? VFW_E_NOT_STOPPED : RenderPin(this, output);
    }
    // The file's source and the chains after each of its outputs; a source whose outputs all stay
    // unconnected leaves the graph again.
    HRESULT STDMETHODCALLTYPE RenderFile(LPCWSTR file, LPCWSTR) override {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (state != State_Stopped) {
            return VFW_E_NOT_STOPPED;
        }
        ComPtr<IBaseFilter> source;
        HRESULT hr = AddSourceForFile(this, file, nullptr, source.Receive());
        if (FAILED(hr)) {
            return hr;
        }
        hr = RenderOutputs(this, source.Get());
        if (FAILED(hr)) {
            // The caller gets the reason rendering failed, not the result of the removal. The
            // local reference keeps the source alive until this method returns.
            RemoveFilter(source.Get());
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) override {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // Unlike RenderFile this does not ask for a stopped graph: it adds a filter without
        // connecting anything, and AddFilter has no such condition either.
        return AddSourceForFile(this, file, name, filter);
    }
    HRESULT STDMETHODCALLTYPE SetLogFile(DWORD_PTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Abort() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShouldOperationContinue() override { return E_NOTIMPL; }

    // IDispatch, for IMediaControl and IMediaEventEx: no type information.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (!count) {
            return E_POINTER;
        }
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info) {
            *info = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    // IMediaControl; Stop and Pause are also IMediaFilter's.
    HRESULT STDMETHODCALLTYPE Run() override {
        // Null means that no start time was given, so RunFrom derives one from the clock.
        return GuardedCall([&] { return RunFrom(nullptr); });
    }

    HRESULT STDMETHODCALLTYPE Pause() override {
        return GuardedCall([&] { return PauseGraph(); });
    }

    HRESULT STDMETHODCALLTYPE Stop() override {
        return GuardedCall([&] {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            return StopGraph();
        });
    }

    HRESULT STDMETHODCALLTYPE GetState(LONG milliseconds, OAFilterState* graphState) override {
        if (!graphState) {
            return E_POINTER;
        }
        FILTER_STATE current;
        // The cast turns -1 into 0xFFFFFFFF, which is INFINITE, so the automation form of an
        // endless wait reaches the filters unchanged.
        HRESULT hr = GetState(static_cast<DWORD>(milliseconds), &current);
        *graphState = current;
        return hr;
    }

    HRESULT STDMETHODCALLTYPE RenderFile(BSTR file) override { return RenderFile(file, nullptr); }
    HRESULT STDMETHODCALLTYPE AddSourceFilter(BSTR, IDispatch** filter) override {
        if (filter) {
            *filter = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_FilterCollection(IDispatch** collection) override {
        if (collection) {
            *collection = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_RegFilterCollection(IDispatch** collection) override {
        if (collection) {
            *collection = nullptr;
        }
        return E_NOTIMPL;
    }

    // Cues the filters and stops again.
    HRESULT STDMETHODCALLTYPE StopWhenReady() override {
        // Stop is called whether or not the pause succeeded. A failure to pause is reported ahead
        // of anything Stop returns.
        HRESULT hr = Pause();
        HRESULT stopped = Stop();
        return FAILED(hr) ? hr : stopped;
    }

    // IMediaFilter
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override {
        if (!classId) {
            return E_POINTER;
        }
        *classId = CLSID_FilterGraph;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override {
        return GuardedCall([&] { return RunFrom(&start); });
    }

    // The graph's state; VFW_S_STATE_INTERMEDIATE while a filter is still on its way there.
    HRESULT STDMETHODCALLTYPE GetState(DWORD milliseconds, FILTER_STATE* graphState) override {
        if (!graphState) {
            return E_POINTER;
        }
        return GuardedCall([&] {
            // The filters are copied under the lock and asked after it is released. A filter may
            // block for the whole timeout, and holding the mutex that long would keep other
            // threads from stopping the graph. The copied references keep the filters alive if
            // they are removed meanwhile.
            std::vector<ComPtr<IBaseFilter>> filters;
            {
                std::lock_guard<std::recursive_mutex> lock(mutex);
                *graphState = state;
                for (const Member& member : members) {
                    filters.push_back(member.filter);
                }
            }
            HRESULT result = S_OK;
            for (const ComPtr<IBaseFilter>& filter : filters) {
                FILTER_STATE filterState;
                // The timeout applies to each filter in turn and not to the call as a whole: three
                // filters and 100 ms can take up to 300 ms. Only the two "not there yet" answers
                // change the result, the last one winning.
                HRESULT hr = filter->GetState(milliseconds, &filterState);
                if (hr == VFW_S_STATE_INTERMEDIATE || hr == VFW_S_CANT_CUE) {
                    result = hr;
                }
            }
            return result;
        });
    }

    HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* newClock) override {
        return GuardedCall([&] {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            if (state != State_Stopped) {
                return VFW_E_NOT_STOPPED;
            }
            // Null is a valid choice too: it means running without a clock. The flag is what tells
            // that apart from "nothing chosen yet", so PauseGraph does not replace it with a
            // default.
            clockSetByApplication = true;
            return UseClock(newClock);
        });
    }

    HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** current) override {
        if (!current) {
            return E_POINTER;
        }
        std::lock_guard<std::recursive_mutex> lock(mutex);
        *current = clock.CopyOut();
        // A graph without a clock also answers S_OK, with a null pointer, so the caller has to
        // check the pointer.
        return S_OK;
    }

    // IMediaEvent
    HRESULT STDMETHODCALLTYPE GetEventHandle(OAEVENT* handle) override {
        if (!handle) {
            return E_POINTER;
        }
        *handle = reinterpret_cast<OAEVENT>(events.Handle());
        return events.Handle() ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2,
                                       LONG milliseconds) override {
        return events.Get(code, param1, param2, milliseconds);
    }
    HRESULT STDMETHODCALLTYPE WaitForCompletion(LONG milliseconds, LONG* code) override {
        if (!code) {
            return E_POINTER;
        }
        *code = 0;
        {
            // The lock covers only the state check and is gone before the wait. If it were held,
            // another thread could not stop the graph until the wait ended. A paused graph counts
            // as the wrong state, because only a run can complete.
            std::lock_guard<std::recursive_mutex> lock(mutex);
            if (state != State_Running) {
                return VFW_E_WRONG_STATE;
            }
        }
        return events.WaitForCompletion(milliseconds, code);
    }
    HRESULT STDMETHODCALLTYPE CancelDefaultHandling(LONG code) override {
        return events.SetDefaultHandling(code, false);
    }
    HRESULT STDMETHODCALLTYPE RestoreDefaultHandling(LONG code) override {
        return events.SetDefaultHandling(code, true);
    }
    // EC_OLE_EVENT carries two strings; the other events carry nothing to free.
    HRESULT STDMETHODCALLTYPE FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) override {
        if (code == EC_OLE_EVENT) {
            SysFreeString(reinterpret_cast<BSTR>(param1));
            SysFreeString(reinterpret_cast<BSTR>(param2));
        }
        return S_OK;
    }

    // IMediaEventEx: there are no windows to post to; the event handle serves instead.
    HRESULT STDMETHODCALLTYPE SetNotifyWindow(OAHWND window, LONG, LONG_PTR) override {
        // A null window asks for messages to be turned off, which already holds here, so that
        // succeeds while a real window is refused.
        return window ? E_NOTIMPL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetNotifyFlags(LONG flags) override {
        // Bits other than the known flag are refused: 0 and 1 pass, while 2 leaves a bit after the
        // mask and fails.
        if (flags & ~AM_MEDIAEVENT_NONOTIFY) {
            return E_INVALIDARG;
        }
        events.SetNotificationOff(flags != 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetNotifyFlags(LONG* flags) override {
        if (!flags) {
            return E_POINTER;
        }
        *flags = events.NotificationOff() ? AM_MEDIAEVENT_NONOTIFY : 0;
        return S_OK;
    }

    // IMediaEventSink
    HRESULT STDMETHODCALLTYPE Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override {
        // The graph's mutex is deliberately not needed here. Filters report from their own
        // streaming threads, and StopGraph holds the mutex while a filter's Stop may be waiting
        // for such a thread; taking it here could make the two wait for each other.
        return events.Notify(code, param1, param2);
    }

    // IMediaSeeking, in media time: the renderers' answers (each passes the question upstream), and the
    // current position from the stream time while the graph runs.
    HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* capabilities) override {
        if (!capabilities) {
            return E_POINTER;
        }
        // The graph can do only what each renderer asked can do, so the masks are combined with
        // AND: 7 and then 5 leave 5. The first answer replaces the caller's value, which is not
        // initialised beforehand.
        return ForSeekers([&](IMediaSeeking* seeking, bool first) {
            DWORD these = 0;
            const HRESULT hr = seeking->GetCapabilities(&these);
            *capabilities = first ? these : *capabilities & these;
            return hr;
        });
    }
    HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* capabilities) override {
        if (!capabilities) {
            return E_POINTER;
        }
        DWORD offered = 0;
        const HRESULT hr = GetCapabilities(&offered);
        if (FAILED(hr)) {
            return hr;
        }
        const DWORD asked = *capabilities;
        *capabilities &= offered;
        // The value goes in as what is wanted and comes out as what is available. Asking for 3
        // when 1 is offered leaves 1 and gives S_FALSE; when 4 is offered, 0 is left and the
        // answer is E_FAIL. Asking for nothing is S_OK.
        return *capabilities == asked ? S_OK : *capabilities ? S_FALSE : E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* format) override {
        if (!format) {
            return E_POINTER;
        }
        return IsEqualGUID(*format, TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* format) override { return GetTimeFormat(format); }
    HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* format) override {
        if (!format) {
            return E_POINTER;
        }
        *format = TIME_FORMAT_MEDIA_TIME;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* format) override {
        // Media time is the only format, so "supported" and "in use" are the same question.
        return IsFormatSupported(format);
    }
    HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* format) override {
        const HRESULT hr = IsFormatSupported(format);
        // S_FALSE is a success code, so passing it on would make a caller believe that the format
        // had been set.
        return hr == S_FALSE ? E_INVALIDARG : hr;
    }
    // The longest of the renderers' streams.
    HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* duration) override {
        if (!duration) {
            return E_POINTER;
        }
        *duration = 0;
        return ForSeekers([&](IMediaSeeking* seeking, bool) {
            LONGLONG these = 0;
            const HRESULT hr = seeking->GetDuration(&these);
            if (SUCCEEDED(hr) && these > *duration) {
                *duration = these;
            }
            return hr;
        });
    }
    HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* stop) override {
        if (!stop) {
            return E_POINTER;
        }
        return ForSeekers([&](IMediaSeeking* seeking, bool first) {
            LONGLONG these = 0;
            const HRESULT hr = seeking->GetStopPosition(&these);
            // The latest stop position wins. The first answer is taken unconditionally because the
            // caller's variable may hold any value, and comparing with that could hide the real
            // answer.
            if (SUCCEEDED(hr) && (first || these > *stop)) {
                *stop = these;
            }
            return hr;
        });
    }
    // Where the stream has got to: the position the run started from plus the stream time, which stands
    // still while paused; never past the stop position, where a completed run stays.
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* current) override {
        if (!current) {
            return E_POINTER;
        }
        std::lock_guard<std::recursive_mutex> lock(mutex);
        REFERENCE_TIME streamTime = 0;
        // A running graph without a clock and a stopped graph both keep a stream time of 0, so
        // they report the position last sought to.
        if (state == State_Running && clock) {
            // Right after Run the start time still lies in the future because of the start delay,
            // and the difference is negative; it is held at 0. With a start of 500,000,000, a
            // clock of 515,000,000 and a seek position of 20,000,000, the stream time is
            // 15,000,000 and the position 35,000,000, or 3.5 seconds.
            streamTime = std::max<REFERENCE_TIME>(0, ClockTime() - startTime);
        } else if (state == State_Paused) {
            streamTime = pausedStreamTime;
        }
        LONGLONG stop = 0;
        *current = seekStart + streamTime;
        // The query takes the recursive mutex again on this thread. If no renderer can answer,
        // there is no limit to apply and the computed position stands.
        if (SUCCEEDED(GetStopPosition(&stop)) && (*current > stop || events.RunCompleted())) {
            *current = stop;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                                const GUID* sourceFormat) override {
        if (!target) {
            return E_POINTER;
        }
        // A null format stands for the current one, which is media time. With both sides in the
        // same format the conversion is a plain copy.
        if ((targetFormat && !IsEqualGUID(*targetFormat, TIME_FORMAT_MEDIA_TIME)) ||
            (sourceFormat && !IsEqualGUID(*sourceFormat, TIME_FORMAT_MEDIA_TIME))) {
            return E_INVALIDARG;
        }
        *target = source;
        return S_OK;
    }
    // Every renderer's stream is moved; the stream time of a running graph starts again from the new
    // position.
    HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                           DWORD stopFlags) override {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // The mode shares its word with modifier bits such as AM_SEEKING_ReturnTime, so it is
        // masked out before it is compared.
        const DWORD currentHow = currentFlags & AM_SEEKING_PositioningBitsMask;
        if (currentHow != AM_SEEKING_NoPositioning && !current) {
            return E_POINTER;
        }
        LONGLONG from = 0;
        // A relative move is turned into an absolute one here, against the graph's own position,
        // so that the renderers are all sent to the same place. At 30,000,000 with a move of
        // -10,000,000 each is asked for 20,000,000.
        if (currentHow == AM_SEEKING_RelativePositioning) {
            GetCurrentPosition(&from);
        }
        const LONGLONG wanted = currentHow == AM_SEEKING_NoPositioning ? 0 : from + *current;
        HRESULT hr = ForSeekers([&](IMediaSeeking* seeking, bool) {
            // Each renderer gets fresh copies. The return-time flag lets a filter write the
            // position it actually reached, and with a shared variable the next renderer would be
            // sent there instead of to the wanted position.
            LONGLONG position = wanted;
            LONGLONG end = stop ? *stop : 0;
            return seeking->SetPositions(currentHow == AM_SEEKING_NoPositioning ? nullptr : &position,
                                         currentHow == AM_SEEKING_NoPositioning
                                             ? AM_SEEKING_NoPositioning
                                             : AM_SEEKING_AbsolutePositioning | AM_SEEKING_ReturnTime,
                                         stop ? &end : nullptr, stopFlags);
        });
        if (FAILED(hr)) {
            return hr;
        }
        if (currentHow != AM_SEEKING_NoPositioning) {
            // Positions are counted from this point on: the stream time is reset along with it,
            // otherwise time played before the seek would be added to the new position. StopGraph
            // leaves this value alone, so it outlasts a stop.
            seekStart = wanted;
            pausedStreamTime = 0;
            if (state == State_Running && clock) {
                startTime = ClockTime();
            }
            if (currentFlags & AM_SEEKING_ReturnTime) {
                *current = wanted;
            }
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* current, LONGLONG* stop) override {
        // Either pointer may be null when the caller does not want that value. A failure on the
        // current position ends the call before the stop position is asked for.
        HRESULT hr = current ? GetCurrentPosition(current) : S_OK;
        return SUCCEEDED(hr) && stop ? GetStopPosition(stop) : hr;
    }
    HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
        if (earliest) {
            *earliest = 0;
        }
        return latest ? GetDuration(latest) : S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRate(double rate) override {
        return ForSeekers([&](IMediaSeeking* seeking, bool) { return seeking->SetRate(rate); });
    }
    HRESULT STDMETHODCALLTYPE GetRate(double* rate) override {
        if (!rate) {
            return E_POINTER;
        }
        *rate = 1.0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* preroll) override {
        if (!preroll) {
            return E_POINTER;
        }
        *preroll = 0;
        return S_OK;
    }

    // IMediaPosition: the same in seconds.
    HRESULT STDMETHODCALLTYPE get_Duration(REFTIME* length) override {
        return InSeconds(length, [this](LONGLONG* time) { return GetDuration(time); });
    }
    HRESULT STDMETHODCALLTYPE put_CurrentPosition(REFTIME time) override {
        // The conversion drops any fraction of a unit: 1.5 seconds becomes 15,000,000.
        LONGLONG position = LONGLONG(time * kUnitsPerSecond);
        return SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }
    HRESULT STDMETHODCALLTYPE get_CurrentPosition(REFTIME* time) override {
        return InSeconds(time, [this](LONGLONG* position) { return GetCurrentPosition(position); });
    }
    HRESULT STDMETHODCALLTYPE get_StopTime(REFTIME* time) override {
        return InSeconds(time, [this](LONGLONG* stop) { return GetStopPosition(stop); });
    }
    HRESULT STDMETHODCALLTYPE put_StopTime(REFTIME time) override {
        LONGLONG stop = LONGLONG(time * kUnitsPerSecond);
        // With no positioning for the current position, only the stop position moves, and the
        // stream time bookkeeping in SetPositions is left as it is.
        return SetPositions(nullptr, AM_SEEKING_NoPositioning, &stop, AM_SEEKING_AbsolutePositioning);
    }
    HRESULT STDMETHODCALLTYPE get_PrerollTime(REFTIME* time) override {
        if (!time) {
            return E_POINTER;
        }
        *time = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_PrerollTime(REFTIME) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Rate(double rate) override { return SetRate(rate); }
    HRESULT STDMETHODCALLTYPE get_Rate(double* rate) override { return GetRate(rate); }
    HRESULT STDMETHODCALLTYPE CanSeekForward(LONG* canSeek) override {
        return CanSeek(canSeek, AM_SEEKING_CanSeekForwards);
    }
    HRESULT STDMETHODCALLTYPE CanSeekBackward(LONG* canSeek) override {
        return CanSeek(canSeek, AM_SEEKING_CanSeekBackwards);
    }

private:
    // Media time counts in units of 100 nanoseconds, so ten million make a second.
    static constexpr LONGLONG kUnitsPerSecond = 10000000;

    // Asks each renderer's IMediaSeeking; E_NOTIMPL when no renderer has one, else the first failure.
    HRESULT ForSeekers(const std::function<HRESULT(IMediaSeeking*, bool first)>& ask) {
        return GuardedCall([&] {
            std::lock_guard<std::recursive_mutex> lock(mutex);
            HRESULT result = E_NOTIMPL;
            bool first = true;
            for (const Member& member : members) {
                ComPtr<IMediaSeeking> seeking;
                // Filters further upstream are skipped, as they would answer for the same streams
                // again. The interface is queried only on a renderer, and past this test the
                // pointer is ready to use.
                if (!IsRenderer(member.filter.Get()) ||
                    FAILED(member.filter->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid()))) {
                    continue;
                }
                const HRESULT hr = ask(seeking.Get(), first);
                // This marks the first renderer asked, not the first member, so callbacks can
                // start their result from it even when sources and decoders were added earlier.
                first = false;
                if (FAILED(hr)) {
                    // Renderers after the failing one are not asked.
                    return hr;
                }
                result = S_OK;
            }
            return result;
        });
    }

    HRESULT InSeconds(REFTIME* seconds, const std::function<HRESULT(LONGLONG*)>& get) {
        if (!seconds) {
            return E_POINTER;
        }
        LONGLONG time = 0;
        const HRESULT hr = get(&time);
        *seconds = SUCCEEDED(hr) ? double(time) / kUnitsPerSecond : 0;
        return hr;
    }

    HRESULT CanSeek(LONG* canSeek, DWORD capability) {
        if (!canSeek) {
            return E_POINTER;
        }
        DWORD capabilities = 0;
        const HRESULT hr = GetCapabilities(&capabilities);
        *canSeek = SUCCEEDED(hr) && (capabilities & capability) ? -1 : 0; // OATRUE, OAFALSE
        return hr;
    }

    // What the graph remembers about a filter. The identity is fetched once on joining so that
    // Find can compare without querying each member again, and the name is the unique one that
    // AddFilter settled on.
    struct Member {
        ComPtr<IBaseFilter> filter;
        ComPtr<IUnknown> identity;
        WideString name;
    };

    // Leaving, the graph takes every filter out: the connections between them hold references both ways.
    // Without the memory for the downstream-first order, each filter is stopped as it leaves.
    ~FilterGraph() {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        // The result is ignored, since the members have to be let go either way. If the stop fails
        // before it changes the state, Detach still sees a graph that is not stopped and stops
        // each filter itself.
        GuardedCall([this] { return StopGraph(); });
        while (!members.empty()) {
            Member leaving = std::move(members.back());
            members.pop_back();
            Detach(leaving);
        }
    }

    // Call this with the mutex held; the iterator is good only until the list changes. A null
    // filter has a null identity and so matches no member, which lets callers pass on the result
    // of FilterOf unchecked.
    std::vector<Member>::iterator Find(IBaseFilter* filter) {
        ComPtr<IUnknown> identity = Identity(filter);
        return std::find_if(members.begin(), members.end(),
                            [&](const Member& member) { return member.identity.Get() == identity.Get(); });
    }

    bool NameTaken(const WideString& name) const {
        return std::any_of(members.begin(), members.end(),
                           [&](const Member& member) { return member.name == name; });
    }

    // Stops a filter that leaves, breaks its connections and its tie to the graph and its clock. Allocates
    // nothing.
    void Detach(const Member& leaving) {
        IBaseFilter* filter = leaving.filter.Get();
        // The stop comes before the disconnecting because DirectShow pins commonly refuse to
        // disconnect while their filter is active.
        if (state != State_Stopped) {
            filter->Stop();
        }
        ForEachPin(filter, [](IPin* pin) {
            ComPtr<IPin> peer;
            // The peer has to be fetched first, since a pin that has been disconnected can no
            // longer name it. Each Disconnect clears only its own end, hence the two calls.
            if (SUCCEEDED(pin->ConnectedTo(peer.Receive())) && peer) {
                peer->Disconnect();
                pin->Disconnect();
            }
            return true;
        });
        filter->SetSyncSource(nullptr);
        // By convention a filter holds a plain pointer to its graph without a reference, so it
        // must be told to drop it before the graph can go away.
        filter->JoinFilterGraph(nullptr, nullptr);
        // The clock came from the filter that left: the others must not keep it, nor it them.
        if (clock && Identity(clock.Get()).Get() == leaving.identity.Get()) {
            // The choice is open again, so the next pause from stopped picks a default clock among
            // the remaining filters. The test above compares identities because the clock
            // interface and the filter interface of one object are different pointers.
            clockSetByApplication = false;
            UseClock(nullptr);
            events.Notify(EC_CLOCK_UNSET, 0, 0);
        }
    }

    // The members, every filter before the filters upstream of it.
    std::vector<IBaseFilter*> DownstreamFirst() {
        // A depth-first walk along connected output pins that lists a filter only after what lies
        // below it. For source, decoder and renderer added in that order, the walk goes down to
        // the renderer and the result is renderer, decoder, source. The plain pointers hold no
        // references, so they are good only while the mutex keeps the members in place.
        std::vector<IBaseFilter*> order;
        std::vector<bool> visited(members.size(), false);
        std::function<void(size_t)> visit = [&](size_t index) {
            // Marking happens before going deeper, so branches that meet again list a filter once,
            // and a loop in the connections cannot recurse without end.
            visited[index] = true;
            ForEachPin(members[index].filter.Get(), [&](IPin* pin) {
                ComPtr<IPin> peer;
                if (Direction(pin) != PINDIR_OUTPUT || FAILED(pin->ConnectedTo(peer.Receive())) || !peer) {
                    return true;
                }
                auto downstream = Find(FilterOf(peer.Get()).Get());
                // A peer that is not a member of this graph is passed over.
                if (downstream != members.end() && !visited[size_t(downstream - members.begin())]) {
                    visit(size_t(downstream - members.begin()));
                }
                return true;
            });
            order.push_back(members[index].filter.Get());
        };
        for (size_t index = 0; index < members.size(); ++index) {
            if (!visited[index]) {
                visit(index);
            }
        }
        return order;
    }

    HRESULT UseClock(IReferenceClock* newClock) {
        // The graph keeps the new clock even if some filter refuses it, and the remaining filters
        // are still told. The first failure is the answer. Null takes the clock away from the
        // filters.
        clock.Assign(newClock);
        HRESULT result = S_OK;
        for (const Member& member : members) {
            HRESULT hr = member.filter->SetSyncSource(newClock);
            if (FAILED(hr) && SUCCEEDED(result)) {
                result = hr;
            }
        }
        return result;
    }

    HRESULT ChooseDefaultClock() {
        // Going downstream first means that a clock offered by a renderer, such as an audio
        // device's, is preferred to one offered further upstream.
        for (IBaseFilter* filter : DownstreamFirst()) {
            ComPtr<IReferenceClock> offered;
            if (SUCCEEDED(filter->QueryInterface(IID_IReferenceClock, offered.ReceiveVoid())) && offered) {
                return UseClock(offered.Get());
            }
        }
        // The system clock is only the fallback. It is created when first needed and then kept, so
        // later runs use the same object.
        if (!systemClock) {
            HRESULT hr = CreateSystemClock(nullptr, IID_IReferenceClock, systemClock.ReceiveVoid());
            if (FAILED(hr)) {
                return hr;
            }
        }
        return UseClock(systemClock.Get());
    }

    REFERENCE_TIME ClockTime() {
        // Without a clock the time is 0, so callers that need a real time check for a clock first.
        REFERENCE_TIME now = 0;
        if (clock) {
            clock->GetTime(&now);
        }
        return now;
    }

    HRESULT StopGraph() {
        HRESULT result = S_OK;
        // Stopping the renderers first frees the samples they hold, so filters upstream that are
        // blocked delivering to them can finish. A failure does not end the loop: the rest are
        // stopped too, and the first failure is returned.
        for (IBaseFilter* filter : DownstreamFirst()) {
            HRESULT hr = filter->Stop();
            if (FAILED(hr) && SUCCEEDED(result)) {
                result = hr;
            }
        }
        // The graph counts as stopped even if a filter failed to stop. Clearing the paused time
        // makes the next run begin at stream time 0, and the event queue is told that the run is
        // over.
        state = State_Stopped;
        pausedStreamTime = 0;
        events.EndRun();
        return result;
    }

    // Asks every filter in order to change state. The first failure stops the whole graph and is the
    // answer; otherwise the last answer other than S_OK (a filter still on its way), else S_OK.
    HRESULT ChangeFilters(const std::vector<IBaseFilter*>& order,
                          const std::function<HRESULT(IBaseFilter*)>& change) {
        HRESULT result = S_OK;
        for (IBaseFilter* filter : order) {
            HRESULT hr = change(filter);
            if (FAILED(hr)) {
                // This also reaches filters that were not asked yet and sets the state to stopped,
                // so callers can return the error without undoing anything.
                StopGraph();
                return hr;
            }
            if (hr != S_OK) {
                result = hr;
            }
        }
        return result;
    }

    HRESULT PauseGraph() {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (state == State_Paused) {
            return S_OK;
        }
        // A clock is chosen only on the way out of stopped. A pause during a run keeps the clock,
        // since the start time is expressed in its time and would mean nothing on another.
        if (state == State_Stopped && !clockSetByApplication) {
            HRESULT hr = ChooseDefaultClock();
            if (FAILED(hr)) {
                return hr;
            }
        }
        if (state == State_Running) {
            // The stream time is read before the filters are asked to pause, so the time they take
            // to do so is not counted as played.
            pausedStreamTime = clock ? ClockTime() - startTime : 0;
        }
        HRESULT result =
            ChangeFilters(DownstreamFirst(), [](IBaseFilter* filter) { return filter->Pause(); });
        if (FAILED(result)) {
            return result;
        }
        // The state changes even when a filter is still cueing and the answer is S_FALSE; GetState
        // is the way to wait for it.
        state = State_Paused;
        return result;
    }

    // Runs from now (the stream continuing where a pause left it), or from the given start time.
    HRESULT RunFrom(const REFERENCE_TIME* start) {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (state == State_Running) {
            return S_OK;
        }
        HRESULT result = S_OK;
        // A stopped graph goes through pause first, so that the clock is chosen and the filters
        // are cued before they run. PauseGraph locks the mutex again on this thread.
        if (state == State_Stopped) {
            result = PauseGraph();
            if (FAILED(result)) {
                return result;
            }
        }
        // Subtracting the paused time moves the start back so that the stream goes on where it
        // was. Paused at 100,000,000 and resumed at clock 900,000,000, the start is 800,100,000;
        // when the clock reads 900,100,000 the stream time is 100,000,000 again. A given start is
        // used as it stands, and without a clock it is 0.
        startTime = start ? *start : clock ? ClockTime() + kStartDelay - pausedStreamTime : 0;
        std::vector<IBaseFilter*> order = DownstreamFirst();
        std::vector<IBaseFilter*> renderers;
        for (IBaseFilter* filter : order) {
            if (IsRenderer(filter)) {
                renderers.push_back(filter);
            }
        }
        // Counting starts before the filters run: a renderer that has its end of stream already reports it
        // from its Run.
        events.StartRun(renderers);
        // On failure ChangeFilters has already stopped the graph, which ends the counting begun
        // above as well.
        HRESULT hr = ChangeFilters(order, [this](IBaseFilter* filter) { return filter->Run(startTime); });
        if (FAILED(hr)) {
            return hr;
        }
        if (hr != S_OK) {
            result = hr;
        }
        state = State_Running;
        // Any success code other than S_OK, whether from cueing or from running, is reported as
        // S_FALSE: the graph runs, but some filter was not ready yet.
        return result == S_OK ? S_OK : S_FALSE;
    }

    // Guards the fields below, apart from the event queue, which is also used without it. It is
    // recursive because public methods call each other while holding it, and filters called under
    // it may call back into the graph.
    std::recursive_mutex mutex;
    std::vector<Member> members; // in the order they were added
    FILTER_STATE state = State_Stopped;
    ComPtr<IReferenceClock> clock;
    // Kept apart from the clock in use, so it survives a switch to another clock and can be taken
    // up again.
    ComPtr<IReferenceClock> systemClock;
    // True once the application has settled the clock, including the choice of none; PauseGraph
    // then leaves it alone.
    bool clockSetByApplication = false;
    REFERENCE_TIME startTime = 0;        // the start time the filters were given, in clock time
    REFERENCE_TIME pausedStreamTime = 0; // the stream time at which a pause stopped the run
    LONGLONG seekStart = 0;              // the media time the streams were last moved to
    GraphEvents events;
};

} // namespace

// A new graph is stopped, has no filters and has no clock. Unless the application sets one, the
// clock is chosen on the first pause or run.
HRESULT CreateFilterGraph(IUnknown* outer, REFIID riid, void** object) {
    return CreateBuiltinObject<FilterGraph>(outer, riid, object);
}

} // namespace platform
