// SPDX-License-Identifier: LGPL-2.1-or-later
// The properties of a writer input (IWMInputMediaProps): a copy of the input's media type that the caller
// reads, changes and hands back to IWMWriter::SetInputProps.
#pragma once

#include <string>

#include "platform/ComObject.h"
#include "wmruntime/WmMediaType.h"
#include "wmruntime/WideString.h"

namespace wmruntime {

class InputMediaProps final : public ComObject<IWMInputMediaProps> {
public:
    // A new object with one reference, or null when memory runs out.
    static InputMediaProps* Create(const MediaType& type, const WideString& connectionName);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;

    // IWMMediaProps
    STDMETHODIMP GetType(GUID* type) override;
    STDMETHODIMP GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override;
    STDMETHODIMP SetMediaType(WM_MEDIA_TYPE* type) override;

    // IWMInputMediaProps; inputs have no group.
    STDMETHODIMP GetConnectionName(WCHAR* name, WORD* length) override;
    STDMETHODIMP GetGroupName(WCHAR* name, WORD* length) override;

private:
    InputMediaProps(const MediaType& type, const WideString& connection)
        : mediaType(type), connectionName(connection) {}
    ~InputMediaProps() = default;

    MediaType mediaType;
    WideString connectionName;
};

} // namespace wmruntime
