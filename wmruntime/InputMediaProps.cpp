// SPDX-License-Identifier: LGPL-2.1-or-later
// The properties of a writer input.
#include "wmruntime/InputMediaProps.h"

#include <new>

#include "platform/ComGuard.h"
#include "wmruntime/CallerText.h"
#include "wmruntime/OutParameter.h"

namespace wmruntime {

InputMediaProps* InputMediaProps::Create(const MediaType& type, const WideString& connectionName) {
    return new (std::nothrow) InputMediaProps(type, connectionName);
}

STDMETHODIMP InputMediaProps::QueryInterface(REFIID iid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (iid != IID_IUnknown && iid != IID_IWMMediaProps && iid != IID_IWMInputMediaProps) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    *object = static_cast<IWMInputMediaProps*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP InputMediaProps::GetType(GUID* type) {
    return StoreResult(type, mediaType.MajorType());
}

STDMETHODIMP InputMediaProps::GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) {
    return mediaType.CopyOut(type, size);
}

// The writer checks the type when the properties come back through SetInputProps.
STDMETHODIMP InputMediaProps::SetMediaType(WM_MEDIA_TYPE* type) {
    return GuardedCall([&] { return MediaType::FromCaller(type, &mediaType); });
}

STDMETHODIMP InputMediaProps::GetConnectionName(WCHAR* name, WORD* length) {
    return CopyWideText(connectionName, name, length);
}

STDMETHODIMP InputMediaProps::GetGroupName(WCHAR* name, WORD* length) {
    return CopyWideText(WideString(), name, length);
}

} // namespace wmruntime
