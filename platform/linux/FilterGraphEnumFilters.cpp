// IEnumFilters over the filters a graph held when the enumeration began.
#include "platform/linux/FilterGraphEnumFilters.h"

#include <atomic>
#include <new>

namespace platform {
namespace {

class FilterEnumerator : public IEnumFilters {
public:
    FilterEnumerator(std::vector<ComPtr<IBaseFilter>> filters, size_t position)
        : filters(std::move(filters)), position(position) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) {
            return E_POINTER;
        }
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IEnumFilters)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IEnumFilters*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE Next(ULONG count, IBaseFilter** out, ULONG* fetched) override {
        if (!out || (!fetched && count != 1)) {
            return E_POINTER;
        }
        ULONG done = 0;
        while (done < count && position < filters.size()) {
            out[done++] = filters[position++].CopyOut();
        }
        if (fetched) {
            *fetched = done;
        }
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        if (count > filters.size() - position) {
            position = filters.size();
            return S_FALSE;
        }
        position += count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IEnumFilters** clone) override {
        if (!clone) {
            return E_POINTER;
        }
        *clone = new (std::nothrow) FilterEnumerator(filters, position);
        return *clone ? S_OK : E_OUTOFMEMORY;
    }

private:
    virtual ~FilterEnumerator() = default;

    std::atomic<ULONG> refs{1};
    const std::vector<ComPtr<IBaseFilter>> filters;
    size_t position;
};

} // namespace

IEnumFilters* CreateFilterEnumerator(std::vector<ComPtr<IBaseFilter>> filters) {
    return new (std::nothrow) FilterEnumerator(std::move(filters), 0);
}

} // namespace platform
