// SPDX-License-Identifier: LGPL-2.1-or-later
// Error objects: CreateErrorInfo makes one object with both faces (ICreateErrorInfo to fill it, IErrorInfo to
// read it), and each thread keeps at most one of them for its caller, as COM keeps it per thread.
#include <new>
#include <string>

#include "platform/ComObject.h"
#include "platform/ComPtr.h"
#include "platform/linux/sdk/combase.h"

namespace {

class ErrorObject final : public ComObject<IErrorInfo, ICreateErrorInfo> {
public:
    ErrorObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IErrorInfo)) {
            *object = static_cast<IErrorInfo*>(this);
        } else if (IsEqualIID(riid, IID_ICreateErrorInfo)) {
            *object = static_cast<ICreateErrorInfo*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetGUID(GUID* guid) override {
        if (!guid) {
            return E_INVALIDARG;
        }
        *guid = guid_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSource(BSTR* source) override { return Copy(source_, source); }
    HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) override {
        return Copy(description_, description);
    }
    HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* helpFile) override { return Copy(helpFile_, helpFile); }
    HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* helpContext) override {
        if (!helpContext) {
            return E_INVALIDARG;
        }
        *helpContext = helpContext_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE SetGUID(REFGUID guid) override {
        guid_ = guid;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR source) override { return Store(source, &source_); }
    HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR description) override {
        return Store(description, &description_);
    }
    HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR helpFile) override { return Store(helpFile, &helpFile_); }
    HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD helpContext) override {
        helpContext_ = helpContext;
        return S_OK;
    }

private:
    typedef std::basic_string<OLECHAR> Text;

    // A null text is stored as none, which reads back as a null string.
    static HRESULT Store(LPCOLESTR given, Text* stored) {
        try {
            stored->assign(given ? given : u"");
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    static HRESULT Copy(const Text& stored, BSTR* copy) {
        if (!copy) {
            return E_INVALIDARG;
        }
        *copy = nullptr;
        if (stored.empty()) {
            return S_OK;
        }
        *copy = SysAllocStringLen(stored.data(), static_cast<UINT>(stored.size()));
        return *copy ? S_OK : E_OUTOFMEMORY;
    }

    GUID guid_ = GUID_NULL;
    Text source_;
    Text description_;
    Text helpFile_;
    DWORD helpContext_ = 0;
};

// The thread's error object; released when the thread ends, as COM does at CoUninitialize.
thread_local ComPtr<IErrorInfo> threadError;

} // namespace

extern "C" HRESULT STDAPICALLTYPE CreateErrorInfo(ICreateErrorInfo** created) {
    if (!created) {
        return E_INVALIDARG;
    }
    *created = nullptr;
    return HandOutNewObject(new (std::nothrow) ErrorObject(), IID_ICreateErrorInfo,
                            reinterpret_cast<void**>(created));
}

extern "C" HRESULT STDAPICALLTYPE SetErrorInfo(ULONG reserved, IErrorInfo* info) {
    if (reserved != 0) {
        return E_INVALIDARG;
    }
    threadError.Assign(info);
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE GetErrorInfo(ULONG reserved, IErrorInfo** info) {
    if (reserved != 0 || !info) {
        return E_INVALIDARG;
    }
    *info = threadError.Detach();
    return *info ? S_OK : S_FALSE;
}
