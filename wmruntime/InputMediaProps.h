// The properties of a writer input (IWMInputMediaProps): a copy of the input's media type that the caller
// reads, changes and hands back to IWMWriter::SetInputProps.
#pragma once

#include <string>

#include "wmruntime/ComObject.h"
#include "wmruntime/MediaType.h"

namespace wmruntime {

class InputMediaProps final : public IWMInputMediaProps, public ComObject<InputMediaProps> {
public:
    // A new object with one reference, or null when memory runs out.
    static InputMediaProps* Create(const MediaType& type, const std::u16string& connectionName);

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }

    // IWMMediaProps
    STDMETHODIMP GetType(GUID* type) override;
    STDMETHODIMP GetMediaType(WM_MEDIA_TYPE* type, DWORD* size) override;
    STDMETHODIMP SetMediaType(WM_MEDIA_TYPE* type) override;

    // IWMInputMediaProps; inputs have no group.
    STDMETHODIMP GetConnectionName(WCHAR* name, WORD* length) override;
    STDMETHODIMP GetGroupName(WCHAR* name, WORD* length) override;

private:
    friend class ComObject<InputMediaProps>;
    InputMediaProps(const MediaType& type, const std::u16string& connection)
        : mediaType(type), connectionName(connection) {}
    ~InputMediaProps() = default;

    MediaType mediaType;
    std::u16string connectionName;
};

} // namespace wmruntime
