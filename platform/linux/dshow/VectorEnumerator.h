// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to the platform library: the IEnumXxx enumerators (IEnumFilters, IEnumMoniker,
// IEnumRegFilters) over a snapshot of elements taken when the enumeration began.
#pragma once

#include <new>
#include <utility>
#include <vector>

#include "platform/ComGuard.h"
#include "platform/ComObject.h"

namespace platform {

// Interface is the enumerator's interface, whose Next hands out Item pointers, one made from each Element
// by the make function (which returns null when it cannot, and Next stops there). A clone copies the
// snapshot and the position.
template <class Interface, class Item, class Element>
class VectorEnumerator final : public SingleInterfaceObject<Interface> {
public:
    typedef Item* (*MakeItem)(const Element& element);

    VectorEnumerator(const IID& iid, MakeItem make, std::vector<Element> elements, size_t position = 0)
        : iid(iid), make(make), elements(std::move(elements)), position(position) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        return this->QueryOwn(riid, iid, object);
    }
    HRESULT STDMETHODCALLTYPE Next(ULONG count, Item** items, ULONG* fetched) override {
        if (!items || (!fetched && count != 1)) {
            return E_POINTER;
        }
        ULONG done = 0;
        while (done < count && position < elements.size()) {
            Item* item = MakeOrNull(elements[position]);
            if (!item) {
                break;
            }
            ++position;
            items[done++] = item;
        }
        if (fetched) {
            *fetched = done;
        }
        return done == count ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
        if (count > elements.size() - position) {
            position = elements.size();
            return S_FALSE;
        }
        position += count;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        position = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(Interface** clone) override {
        if (!clone) {
            return E_POINTER;
        }
        *clone = nullptr;
        // Copying the snapshot allocates too.
        return GuardedCall([&] {
            *clone = new VectorEnumerator(iid, make, elements, position);
            return S_OK;
        });
    }

private:
    ~VectorEnumerator() = default;

    // The make functions copy element data; running out of memory there ends the enumeration step.
    Item* MakeOrNull(const Element& element) const {
        Item* item = nullptr;
        GuardedCall([&] {
            item = make(element);
            return S_OK;
        });
        return item;
    }

    const IID iid;
    const MakeItem make;
    const std::vector<Element> elements;
    size_t position;
};

} // namespace platform
