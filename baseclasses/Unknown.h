// SPDX-License-Identifier: LGPL-2.1-or-later
// The root of every COM object of a module built on the base classes: CBaseObject counts the module's live
// objects (DllCanUnloadNow consults the count), CUnknown is the non-delegating IUnknown that supports
// aggregation. An aggregated object hands its IUnknown methods to the outer object; its own reference count
// and interface list stay behind INonDelegatingUnknown.
#pragma once

#include "platform/com.h"

class CBaseObject {
public:
    // The name only helps debugging; it may be null and is not copied.
    explicit CBaseObject(LPCSTR name);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    // The number of objects of this module alive now, from any thread.
    static LONG ObjectsActive();

private:
    [[maybe_unused]] LPCSTR m_pName;
};

// The three IUnknown methods under other names, so one object can offer both its own IUnknown and the outer
// object's (through GetOwner).
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // With a null outer object, the object is its own owner. The reference count starts at 0.
    CUnknown(LPCSTR name, LPUNKNOWN outer);
    // The same; the HRESULT is left as it is (derived constructors store their failures in it).
    CUnknown(LPCSTR name, LPUNKNOWN outer, HRESULT* phr);
    ~CUnknown() override;

    // The outer object when aggregated, else this object's own non-delegating IUnknown. No reference held.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    // IUnknown answers IUnknown only; derived classes add their interfaces and end with this.
    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    // Deletes the object when the count reaches 0.
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

protected:
    volatile LONG m_cRef;

private:
    // The object's own IUnknown: a real IUnknown whose methods are the non-delegating ones. It is what an
    // aggregating outer object holds and what GetOwner gives when there is none.
    class NonDelegatingIUnknown final : public IUnknown {
    public:
        explicit NonDelegatingIUnknown(INonDelegatingUnknown& object) : m_object(object) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
            return m_object.NonDelegatingQueryInterface(riid, object);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return m_object.NonDelegatingAddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return m_object.NonDelegatingRelease(); }

    private:
        INonDelegatingUnknown& m_object; // the object this is part of
    };

    NonDelegatingIUnknown m_nonDelegating;
    const LPUNKNOWN m_pUnknown;
};

// Stores an interface pointer into a QueryInterface result with one reference for the caller.
HRESULT GetInterface(LPUNKNOWN unknown, void** object);

// The IUnknown methods of every interface of a CUnknown-derived class: they go to the owner.
#define DECLARE_IUNKNOWN                                                                                     \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {                          \
        return GetOwner()->QueryInterface(riid, object);                                                     \
    }                                                                                                        \
    ULONG STDMETHODCALLTYPE AddRef() override {                                                              \
        return GetOwner()->AddRef();                                                                         \
    }                                                                                                        \
    ULONG STDMETHODCALLTYPE Release() override {                                                             \
        return GetOwner()->Release();                                                                        \
    }
