// SPDX-License-Identifier: LGPL-2.1-or-later
// The filter mapper's monikers, their property bags and the two enumerators of EnumMatchingFilters.
#include "dshow/FilterMapperMoniker.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "platform/ComGuard.h"
#include "platform/ComObject.h"
#include "dshow/VectorEnumerator.h"

namespace platform {
namespace {

// {4315D437-5B8C-11D0-BD3B-00A0C911CE86}: the class of the platform's device monikers.
DEFINE_GUID(CLSID_CDeviceMoniker, 0x4315D437, 0x5B8C, 0x11D0, 0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86);

std::string LowerAnsiName(LPCOLESTR name) {
    std::string result;
    for (; *name; ++name) {
        result.push_back(*name < 0x80 ? static_cast<char>(std::tolower(static_cast<int>(*name))) : '?');
    }
    return result;
}

class FilterPropertyBag final : public SingleInterfaceObject<IPropertyBag> {
public:
    explicit FilterPropertyBag(const FilterValues& values) : values(values) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return QueryOwn(riid, IID_IPropertyBag, object);
    }

    // The caller's VT_EMPTY takes the value's own type; a requested type must be that type.
    HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* value, IErrorLog* /*log*/) override {
        return GuardedCall([&] {
            if (!name || !value) {
                return E_POINTER;
            }
            std::string key = LowerAnsiName(name);
            auto text = values.strings.find(key);
            if (text != values.strings.end()) {
                if (value->vt != VT_EMPTY && value->vt != VT_BSTR) {
                    return DISP_E_TYPEMISMATCH;
                }
                BSTR copy = SysAllocStringLen(text->second.data(), static_cast<UINT>(text->second.size()));
                if (!copy) {
                    return E_OUTOFMEMORY;
                }
                value->vt = VT_BSTR;
                value->bstrVal = copy;
                return S_OK;
            }
            auto number = values.dwords.find(key);
            if (number != values.dwords.end()) {
                if (value->vt != VT_EMPTY && value->vt != VT_I4) {
                    return DISP_E_TYPEMISMATCH;
                }
                value->vt = VT_I4;
                value->lVal = static_cast<LONG>(number->second);
                return S_OK;
            }
            return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        });
    }

    // The bag is a view of the registration: the mapper writes it, not its readers.
    HRESULT STDMETHODCALLTYPE Write(LPCOLESTR /*name*/, VARIANT* /*value*/) override { return E_NOTIMPL; }

private:
    const FilterValues values;
};

class FilterMoniker final : public SingleInterfaceObject<IMoniker> {
public:
    explicit FilterMoniker(const FilterValues& values) : values(values) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object && (IsEqualIID(riid, IID_IPersist) || IsEqualIID(riid, IID_IPersistStream))) {
            *object = static_cast<IMoniker*>(this);
            AddRef();
            return S_OK;
        }
        return QueryOwn(riid, IID_IMoniker, object);
    }

    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override {
        if (!classId) {
            return E_POINTER;
        }
        *classId = CLSID_CDeviceMoniker;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx*, IMoniker* left, REFIID riid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        *object = nullptr;
        if (left) {
            return E_INVALIDARG;
        }
        return CoCreateInstance(values.classId, nullptr, CLSCTX_INPROC_SERVER, riid, object);
    }
    HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx*, IMoniker* left, REFIID riid, void** object) override {
        return GuardedCall([&] {
            if (!object) {
                return E_POINTER;
            }
            *object = nullptr;
            if (left) {
                return E_INVALIDARG;
            }
            if (!IsEqualIID(riid, IID_IPropertyBag)) {
                return E_NOINTERFACE;
            }
            auto* bag = new (std::nothrow) FilterPropertyBag(values);
            if (!bag) {
                return E_OUTOFMEMORY;
            }
            *object = static_cast<IPropertyBag*>(bag);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** reduced) override {
        if (!reduced) {
            return E_POINTER;
        }
        *reduced = this;
        AddRef();
        return MK_S_REDUCED_TO_SELF;
    }
    HRESULT STDMETHODCALLTYPE ComposeWith(IMoniker*, BOOL, IMoniker** composite) override {
        if (composite) {
            *composite = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Enum(BOOL, IEnumMoniker** enumerator) override {
        if (!enumerator) {
            return E_POINTER;
        }
        *enumerator = nullptr; // a simple moniker has no parts
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsEqual(IMoniker* other) override {
        if (!other) {
            return E_INVALIDARG;
        }
        LPOLESTR name = nullptr;
        if (FAILED(other->GetDisplayName(nullptr, nullptr, &name)) || !name) {
            return S_FALSE;
        }
        bool equal = values.displayName == name;
        CoTaskMemFree(name);
        return equal ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Hash(DWORD* hash) override {
        if (!hash) {
            return E_POINTER;
        }
        DWORD value = 2166136261u;
        for (WCHAR unit : values.displayName) {
            value = (value ^ unit) * 16777619u;
        }
        *hash = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Inverse(IMoniker** inverse) override {
        if (inverse) {
            *inverse = nullptr;
        }
        return MK_E_NOINVERSE;
    }
    HRESULT STDMETHODCALLTYPE CommonPrefixWith(IMoniker*, IMoniker** prefix) override {
        if (prefix) {
            *prefix = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RelativePathTo(IMoniker*, IMoniker** path) override {
        if (path) {
            *path = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* displayName) override {
        if (!displayName) {
            return E_POINTER;
        }
        size_t bytes = (values.displayName.size() + 1) * sizeof(WCHAR);
        *displayName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*displayName) {
            return E_OUTOFMEMORY;
        }
        std::copy(values.displayName.begin(), values.displayName.end(), *displayName);
        (*displayName)[values.displayName.size()] = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*,
                                               IMoniker** result) override {
        if (result) {
            *result = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE IsSystemMoniker(DWORD* kind) override {
        if (!kind) {
            return E_POINTER;
        }
        *kind = 0; // MKSYS_NONE
        return S_FALSE;
    }

private:
    static constexpr HRESULT MK_S_REDUCED_TO_SELF = 0x000401E2;
    static constexpr HRESULT MK_E_NOINVERSE = static_cast<HRESULT>(0x800401EC);
    const FilterValues values;
};

// The record and its name in one task-allocator block, which the caller frees with one CoTaskMemFree.
REGFILTER* MakeRegFilter(const FilterValues& values) {
    auto name = values.strings.find("friendlyname");
    std::basic_string<WCHAR> text = name != values.strings.end() ? name->second : std::basic_string<WCHAR>();
    size_t bytes = sizeof(REGFILTER) + (text.size() + 1) * sizeof(WCHAR);
    auto* filter = static_cast<REGFILTER*>(CoTaskMemAlloc(bytes));
    if (!filter) {
        return nullptr;
    }
    filter->Clsid = values.classId;
    filter->Name = reinterpret_cast<LPWSTR>(filter + 1);
    std::copy(text.begin(), text.end(), filter->Name);
    filter->Name[text.size()] = 0;
    return filter;
}

} // namespace

IMoniker* CreateFilterMoniker(const FilterValues& values) {
    return new (std::nothrow) FilterMoniker(values);
}

IEnumMoniker* CreateMonikerEnumerator(std::vector<FilterValues> filters) {
    return new (std::nothrow) VectorEnumerator<IEnumMoniker, IMoniker, FilterValues>(
        IID_IEnumMoniker, CreateFilterMoniker, std::move(filters));
}

IEnumRegFilters* CreateRegFilterEnumerator(std::vector<FilterValues> filters) {
    return new (std::nothrow) VectorEnumerator<IEnumRegFilters, REGFILTER, FilterValues>(
        IID_IEnumRegFilters, MakeRegFilter, std::move(filters));
}

} // namespace platform
