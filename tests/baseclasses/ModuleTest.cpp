// SPDX-License-Identifier: LGPL-2.1-or-later
// The module side of the base classes: the class factory's rules, aggregation, DllGetClassObject and
// DllCanUnloadNow over a factory table, and the entry point's initialisation routines.
#include "tests/support/dshow/TestFilters.h"
#include "tests/support/dshow/GraphChecks.h"

namespace dshowtest {
namespace {

// Tests class creation over a small factory table: looking up a class factory, creating objects
// plain and aggregated, deciding whether the module may unload, and calling the table's
// initialisation routines. The table pairs the working test sink with a class whose creation
// function is steered by two globals, which a test sets before it calls CreateInstance. The counts
// of objects and locks belong to the whole module, so the tests give back everything they create
// and check that the object count returns to 0.
constexpr GUID CLSID_Failing = {0x6a1f3c22, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};
// Stands in no entry of the table, so looking it up must fail.
constexpr GUID CLSID_Missing = {0x6a1f3c23, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};

// Creation functions that fail in the ways the factory must tell apart.
HRESULT g_storedFailure = S_OK;
// Together with g_storedFailure this selects the outcome of CreateFailing, and both keep their
// values until they are set again.
bool g_returnObject = false;

CUnknown* WINAPI CreateFailing(LPUNKNOWN outer, HRESULT* phr) {
    *phr = g_storedFailure;
    // Returning an object while a failure is already stored is deliberate: the factory must look
    // at the stored result as well as the pointer. The sink's creation gets the same phr.
    return g_returnObject ? TestSink::CreateInstance(outer, phr) : nullptr;
}

int g_initCalls[2] = {}; // [unloading, loading]
// Counts calls for the test sink's class only. Any loading value other than 0 counts as loading,
// as a BOOL may hold more than 0 and 1.
void WINAPI CountInit(BOOL loading, const CLSID* classId) {
    if (IsEqualCLSID(*classId, CLSID_TestSink)) {
        ++g_initCalls[loading ? 1 : 0];
    }
}

// Only the first entry has an initialisation routine; the null in the second must be accepted and
// skipped when the module loads or unloads.
const CFactoryTemplate g_templates[] = {
    {WIDE("Test sink"), &CLSID_TestSink, TestSink::CreateInstance, CountInit, nullptr},
    {WIDE("Failing"), &CLSID_Failing, CreateFailing, nullptr, nullptr},
};
// Must equal the number of entries in g_templates, as the module functions get the table as a bare
// pointer.
const int g_templateCount = 2;

// Comes back empty if the class factory cannot be had, so the tests assert the result before they
// use it.
ComPtr<IClassFactory> Factory(REFCLSID classId) {
    ComPtr<IClassFactory> factory;
    EXPECT_HR(S_OK, ModuleGetClassObject(g_templates, g_templateCount, classId, IID_IClassFactory,
                                         factory.ReceiveVoid()));
    return factory;
}

// An outer object that aggregates one inner object and hands out its interfaces as its own.
class Outer : public IUnknown {
public:
    // Answers IUnknown itself, so the aggregate has one identity, and passes any other interface
    // on to the inner object. Inner must be set before such a query arrives.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(riid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Only counts and never deletes, as the test keeps the object on the stack.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }

    ULONG refs = 1;
    IUnknown* inner = nullptr; // the inner object's non-delegating IUnknown
};

TEST(ModuleTest, GetClassObjectAnswersTheTablesClassesForTheFactoryInterfaces) {
    struct Case {
        const char* what;
        const GUID* classId;
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {"class factory", &CLSID_TestSink, &IID_IClassFactory, S_OK},
        {"IUnknown", &CLSID_TestSink, &IID_IUnknown, S_OK},
        {"IDispatch", &CLSID_TestSink, &IID_IDispatch, E_NOINTERFACE},
        {"other class", &CLSID_Missing, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Case& c : cases) {
        // Starts out as a pointer that is not null, to show that a failing call clears it.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_HR(c.expected, ModuleGetClassObject(g_templates, g_templateCount, *c.classId, *c.iid, &object))
            << c.what;
        if (SUCCEEDED(c.expected)) {
            ASSERT_TRUE(object) << c.what;
            // A factory counts as an active object, so each one handed out is released for the
            // count at the end to reach 0.
            static_cast<IUnknown*>(object)->Release();
        } else {
            EXPECT_FALSE(object) << c.what;
        }
    }
    EXPECT_HR(E_POINTER,
              ModuleGetClassObject(g_templates, g_templateCount, CLSID_TestSink, IID_IClassFactory, nullptr));
    EXPECT_EQ(0, CBaseObject::ObjectsActive());
}

TEST(ModuleTest, FactoryReportsTheCreationFunctionsFailures) {
    ComPtr<IClassFactory> factory = Factory(CLSID_Failing);
    ASSERT_TRUE(factory);
    struct Case {
        const char* what;
        HRESULT stored;
        bool object;
        HRESULT expected;
    } cases[] = {
        {"no object, no failure stored", S_OK, false, E_OUTOFMEMORY},
        {"no object, failure stored", E_ACCESSDENIED, false, E_ACCESSDENIED},
        {"an object with a failure", E_OUTOFMEMORY, true, E_OUTOFMEMORY},
        {"an object", S_OK, true, S_OK},
    };
    // Includes the factory held during the loop, so the comparison in the loop sees only the
    // created objects.
    LONG before = CBaseObject::ObjectsActive();
    for (const Case& c : cases) {
        g_storedFailure = c.stored;
        g_returnObject = c.object;
        ComPtr<IBaseFilter> filter;
        EXPECT_HR(c.expected, factory->CreateInstance(nullptr, IID_IBaseFilter, filter.ReceiveVoid()))
            << c.what;
        EXPECT_EQ(SUCCEEDED(c.expected), static_cast<bool>(filter)) << c.what;
        filter.Reset();
        EXPECT_EQ(before, CBaseObject::ObjectsActive()) << c.what << ": the object must be gone";
    }
    // Creation itself succeeds from here on, so only the missing interface can make the next call
    // fail.
    g_returnObject = true;
    g_storedFailure = S_OK;
    ComPtr<IBaseFilter> filter;
    EXPECT_HR(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IClassFactory, filter.ReceiveVoid()));
    EXPECT_FALSE(filter);
    EXPECT_EQ(before, CBaseObject::ObjectsActive()) << "an object that lacks the interface is destroyed";
    EXPECT_HR(E_POINTER, factory->CreateInstance(nullptr, IID_IBaseFilter, nullptr));
    factory.Reset();
    EXPECT_EQ(0, CBaseObject::ObjectsActive());
}

TEST(ModuleTest, AnAggregatedObjectDelegatesToItsOuterObject) {
    ComPtr<IClassFactory> factory = Factory(CLSID_TestSink);
    ASSERT_TRUE(factory);
    Outer outer;
    void* object = reinterpret_cast<void*>(1);
    // An object created as part of an aggregate may be asked for IUnknown only, because the outer
    // object needs the inner one's own unknown to control it.
    EXPECT_HR(E_NOINTERFACE, factory->CreateInstance(&outer, IID_IBaseFilter, &object));
    EXPECT_FALSE(object);
    ASSERT_HR(S_OK, factory->CreateInstance(&outer, IID_IUnknown, &object));
    outer.inner = static_cast<IUnknown*>(object);
    // Creating the inner object takes no reference on the outer one. If it did, the two would keep
    // each other alive.
    EXPECT_EQ(1u, outer.refs);

    // The inner unknown's own interfaces count on the outer object; the inner unknown counts for itself.
    ComPtr<IBaseFilter> filter;
    ASSERT_HR(S_OK, outer.inner->QueryInterface(IID_IBaseFilter, filter.ReceiveVoid()));
    // One for the test and one for filter: an interface of the inner object counts on the outer
    // object, while the count of inner stays at 1.
    EXPECT_EQ(2u, outer.refs);
    EXPECT_EQ(1u, RefCount(outer.inner));
    ComPtr<IUnknown> identity;
    ASSERT_HR(S_OK, filter->QueryInterface(IID_IUnknown, identity.ReceiveVoid()));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), identity.Get()) << "the filter's identity is the outer object";
    identity.Reset();
    ComPtr<IMediaSeeking> seeking;
    ASSERT_HR(S_OK, filter->QueryInterface(IID_IMediaSeeking, seeking.ReceiveVoid()));
    // The test, filter and seeking hold one reference each; identity has been released already.
    EXPECT_EQ(3u, outer.refs);
    ComPtr<IUnknown> innerAgain;
    ASSERT_HR(S_OK, outer.inner->QueryInterface(IID_IUnknown, innerAgain.ReceiveVoid()));
    // The inner unknown answers for itself here, unlike the filter interface, which leads to the
    // outer object.
    EXPECT_EQ(outer.inner, innerAgain.Get());
    innerAgain.Reset();
    seeking.Reset();
    filter.Reset();
    EXPECT_EQ(1u, outer.refs);
    // The last reference to the inner object, so it is destroyed and outer.inner must not be used
    // afterwards.
    EXPECT_EQ(0u, outer.inner->Release());
    factory.Reset();
    EXPECT_EQ(0, CBaseObject::ObjectsActive());
}

// Both live objects and server locks keep the module loaded. The test takes them away one after
// the other and expects S_OK only when neither is left.
TEST(ModuleTest, CanUnloadNowOnlyWithoutObjectsAndLocks) {
    EXPECT_HR(S_OK, ModuleCanUnloadNow());
    ComPtr<IClassFactory> factory = Factory(CLSID_TestSink);
    ASSERT_TRUE(factory);
    EXPECT_HR(S_FALSE, ModuleCanUnloadNow()) << "a factory is an object of the module";
    ASSERT_HR(S_OK, factory->LockServer(TRUE));
    ASSERT_HR(S_OK, factory->LockServer(TRUE));
    ComPtr<IBaseFilter> filter;
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, filter.ReceiveVoid()));
    factory.Reset();
    EXPECT_HR(S_FALSE, ModuleCanUnloadNow()) << "a filter and two locks";
    filter.Reset();
    EXPECT_HR(S_FALSE, ModuleCanUnloadNow()) << "two locks";
    // The locks belong to the module and not to the factory that set them, so a new factory can
    // undo them. Two locks need two calls with FALSE.
    factory = Factory(CLSID_TestSink);
    ASSERT_HR(S_OK, factory->LockServer(FALSE));
    ASSERT_HR(S_OK, factory->LockServer(FALSE));
    factory.Reset();
    EXPECT_HR(S_OK, ModuleCanUnloadNow());
    EXPECT_EQ(0, CBaseObject::ObjectsActive());
}

TEST(ModuleTest, EntryPointRecordsTheModuleAndCallsTheInitRoutines) {
    // The handle of the test program itself, which the entry point must store for ModuleInstance.
    HINSTANCE self = GetModuleHandleA(nullptr);
    EXPECT_TRUE(ModuleEntryPoint(g_templates, g_templateCount, self, DLL_PROCESS_ATTACH));
    // The counters start at 0 and are not reset, so this expects that no other test has run the
    // entry point. Only the loading counter moves on attach, and the detach below moves the other.
    EXPECT_EQ(1, g_initCalls[1]);
    EXPECT_EQ(0, g_initCalls[0]);
    EXPECT_EQ(self, ModuleInstance());
    EXPECT_EQ(GetVersion(), ModulePlatformVersion());
    EXPECT_TRUE(ModuleEntryPoint(g_templates, g_templateCount, self, DLL_PROCESS_DETACH));
    EXPECT_EQ(1, g_initCalls[0]);
}

} // namespace
} // namespace dshowtest
