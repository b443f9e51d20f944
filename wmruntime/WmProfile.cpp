// SPDX-License-Identifier: LGPL-2.1-or-later
// A profile and the streams it holds.
#include "wmruntime/WmProfile.h"

#include <new>

#include "platform/ComGuard.h"
#include "wmruntime/StreamConfig.h"
#include "wmruntime/CallerText.h"
#include "wmruntime/OutParameter.h"

namespace wmruntime {

namespace {

// A stream configuration of this runtime, or null for anyone else's: a profile copies only what it can read.
const StreamConfig* OwnConfig(IWMStreamConfig* config) {
    // The cast gives null for a null pointer as well as for another implementation's object, so
    // the callers need one check for both and answer E_INVALIDARG.
    return dynamic_cast<StreamConfig*>(config);
}

} // namespace

Profile* Profile::Create(WMT_VERSION version) {
    return new (std::nothrow) Profile(version);
}

STDMETHODIMP Profile::QueryInterface(REFIID iid, void** object) {
    return QueryOwn(iid, IID_IWMProfile, object);
}

// A linear search by number, not by position. At most one stream can match, because AddStream
// refuses a number already present and ReconfigStream overwrites a stream under its own number.
// Adding or erasing a stream may invalidate the iterator, so use it before the list changes.
std::vector<StreamSettings>::iterator Profile::FindStream(WORD streamNumber) {
    auto stream = streams.begin();
    while (stream != streams.end() && stream->streamNumber != streamNumber) {
        ++stream;
    }
    return stream;
}

// Builds a new StreamConfig on each call, so asking twice for the same stream gives two objects. A
// caller's edits go back into the profile through ReconfigStream.
HRESULT Profile::HandOutStream(const StreamSettings& settings, IWMStreamConfig** config) {
    return HandOutNewObject(StreamConfig::Create(settings), IID_IWMStreamConfig,
                            reinterpret_cast<void**>(config));
}

STDMETHODIMP Profile::GetVersion(WMT_VERSION* profileVersion) {
    return StoreResult(profileVersion, version);
}

STDMETHODIMP Profile::GetName(WCHAR* text, DWORD* length) {
    return CopyWideText(name, text, length);
}

STDMETHODIMP Profile::SetName(const WCHAR* text) {
    return GuardedCall([&]() -> HRESULT {
        if (!text) {
            return E_POINTER;
        }
        // Null is refused before this point, so that failure leaves the previous name in place.
        name = WideText(text);
        return S_OK;
    });
}

STDMETHODIMP Profile::GetDescription(WCHAR* text, DWORD* length) {
    return CopyWideText(description, text, length);
}

STDMETHODIMP Profile::SetDescription(const WCHAR* text) {
    return GuardedCall([&]() -> HRESULT {
        if (!text) {
            return E_POINTER;
        }
        description = WideText(text);
        return S_OK;
    });
}

STDMETHODIMP Profile::GetStreamCount(DWORD* count) {
    return StoreResult(count, static_cast<DWORD>(streams.size()));
}

STDMETHODIMP Profile::GetStream(DWORD index, IWMStreamConfig** config) {
    return GuardedCall([&]() -> HRESULT {
        if (!config) {
            return E_POINTER;
        }
        *config = nullptr;
        // The index is a position in the order of adding, not a stream number: after adding
        // streams 5 and 2, index 0 gives stream 5, index 1 gives stream 2, and index 2 is refused.
        if (index >= streams.size()) {
            return E_INVALIDARG;
        }
        return HandOutStream(streams[index], config);
    });
}

STDMETHODIMP Profile::GetStreamByNumber(WORD streamNumber, IWMStreamConfig** config) {
    return GuardedCall([&]() -> HRESULT {
        if (!config) {
            return E_POINTER;
        }
        *config = nullptr;
        auto stream = FindStream(streamNumber);
        if (stream == streams.end()) {
            return NS_E_INVALID_STREAM;
        }
        return HandOutStream(*stream, config);
    });
}

STDMETHODIMP Profile::RemoveStream(IWMStreamConfig* config) {
    return GuardedCall([&]() -> HRESULT {
        const StreamConfig* own = OwnConfig(config);
        if (!own) {
            return E_INVALIDARG;
        }
        // Only the number decides what is removed; the other settings are not compared. A
        // configuration numbered 0 matches nothing, since AddStream never lets that number in.
        return RemoveStreamByNumber(own->Settings().streamNumber);
    });
}

STDMETHODIMP Profile::RemoveStreamByNumber(WORD streamNumber) {
    return GuardedCall([&]() -> HRESULT {
        auto stream = FindStream(streamNumber);
        if (stream == streams.end()) {
            return NS_E_INVALID_STREAM;
        }
        // Later streams move down one place, so an index obtained before a removal may name
        // another stream afterwards; stream numbers stay valid.
        streams.erase(stream);
        return S_OK;
    });
}

STDMETHODIMP Profile::AddStream(IWMStreamConfig* config) {
    return GuardedCall([&]() -> HRESULT {
        const StreamConfig* own = OwnConfig(config);
        if (!own) {
            return E_INVALIDARG;
        }
        const StreamSettings& settings = own->Settings();
        // A stream needs its number and its media type; two streams never share a number.
        if (settings.streamNumber == 0 || !settings.mediaType.IsSet() ||
            FindStream(settings.streamNumber) != streams.end()) {
            return NS_E_INVALID_STREAM;
        }
        // Appending keeps the indexes of the streams already held.
        streams.push_back(settings);
        return S_OK;
    });
}

STDMETHODIMP Profile::ReconfigStream(IWMStreamConfig* config) {
    return GuardedCall([&]() -> HRESULT {
        const StreamConfig* own = OwnConfig(config);
        if (!own) {
            return E_INVALIDARG;
        }
        // The number is the key, so this cannot renumber a stream. A configuration changed from 1
        // to 2 replaces stream 2 if there is one and fails otherwise; stream 1 is untouched either
        // way. The replaced stream keeps its index.
        auto stream = FindStream(own->Settings().streamNumber);
        if (stream == streams.end() || !own->Settings().mediaType.IsSet()) {
            return NS_E_INVALID_STREAM;
        }
        *stream = own->Settings();
        return S_OK;
    });
}

STDMETHODIMP Profile::CreateNewStream(REFGUID streamType, IWMStreamConfig** config) {
    return GuardedCall([&]() -> HRESULT {
        if (!config) {
            return E_POINTER;
        }
        *config = nullptr;
        // This runtime encodes audio only.
        if (streamType != WMMEDIATYPE_Audio) {
            // Video is a known type without support here, so it gets a different answer from an
            // unknown GUID.
            return streamType == WMMEDIATYPE_Video ? E_NOTIMPL : E_INVALIDARG;
        }
        // The new configuration is not yet part of the profile: AddStream takes it once it has a
        // nonzero number and a media type.
        return HandOutStream(StreamSettings(), config);
    });
}

STDMETHODIMP Profile::GetMutualExclusionCount(DWORD* count) {
    return StoreResult(count, 0);
}

STDMETHODIMP Profile::GetMutualExclusion(DWORD, IWMMutualExclusion**) {
    // With a count of zero, no index is in range.
    return E_INVALIDARG;
}

STDMETHODIMP Profile::RemoveMutualExclusion(IWMMutualExclusion*) {
    // AddMutualExclusion accepts nothing, so no object passed here can belong to the profile.
    return E_INVALIDARG;
}

STDMETHODIMP Profile::AddMutualExclusion(IWMMutualExclusion*) {
    return E_NOTIMPL;
}

STDMETHODIMP Profile::CreateNewMutualExclusion(IWMMutualExclusion**) {
    return E_NOTIMPL;
}

} // namespace wmruntime
