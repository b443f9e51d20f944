// SPDX-License-Identifier: LGPL-2.1-or-later
// scrivane.ax as a COM server, loaded the way COM loads it: the class object and factory rules with
// aggregation, DllCanUnloadNow, the registry and filter-mapper contents that registration leaves (by the
// entry points, by regsvr32 under Wine, by scrivane-regsvr on Linux), creation by class ID afterwards, and
// the module's version data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "scrivane/OrvellScrivane.h"
#include "filter/ModuleVersion.h"
#include "tests/support/dshow/GraphChecks.h"
#include "tests/filter/FilterTestSupport.h"

namespace {

using namespace filtertest;

// These types are matched to the exports by hand. GetProcAddress returns an untyped address, so
// the compiler cannot notice a wrong signature or calling convention.
typedef HRESULT(STDAPICALLTYPE* PlainEntry)();
typedef HRESULT(STDAPICALLTYPE* ClassObjectEntry)(REFCLSID, REFIID, void**);

constexpr GUID kOtherClass = {0x6a1f3c30, 0x4b7e, 0x4d61, {0x9a, 0x0c, 0x2e, 0x51, 0x7d, 0x90, 0x13, 0xa1}};

// The class's key relative to HKEY_CLASSES_ROOT. A GUID in braces takes 38 characters plus the
// terminator, so 40 is enough.
std::string ClassKey() {
    WCHAR text[40];
    StringFromGUID2(CLSID_OrvellScrivane, text, 40);
    return "CLSID\\" + Narrow(text);
}

// A REG_SZ value, or "<missing>".
std::string RegistryString(HKEY root, const std::string& key, const char* value) {
    // Passing null as the value name further down reads the key's default value, which is where
    // COM keeps the class name and the server path.
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return "<missing>";
    }
    char data[1024] = {};
    // One byte of the zeroed buffer is held back because registry strings may be stored without a
    // terminator. Text that does not fit makes the query fail and so counts as missing.
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    const LONG error = RegQueryValueExA(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(opened);
    if (error != ERROR_SUCCESS || type != REG_SZ) {
        return "<missing>";
    }
    return data;
}

// What the mapper lists of this filter for one query: FriendlyName by CLSID.
struct MapperQuery {
    // The defaults form the one query that should find the filter. ExpectRegistered departs from
    // them to show what hides it.
    DWORD merit = MERIT_DO_NOT_USE;
    const GUID* inputMajorType = &MEDIATYPE_Audio; // null: no input needed
    bool outputNeeded = false;
};

std::string PropertyText(IPropertyBag* bag, const WCHAR* name) {
    VARIANT value = {};
    // The type set beforehand asks the bag for a string. The BSTR it returns belongs to the
    // caller, hence SysFreeString once the text is copied.
    value.vt = VT_BSTR;
    if (FAILED(bag->Read(name, &value, nullptr)) || value.vt != VT_BSTR) {
        return "";
    }
    std::string text = Narrow(value.bstrVal);
    SysFreeString(value.bstrVal);
    return text;
}

// The friendly names of the listed filters whose class ID is ours.
std::vector<std::string> Listed(const MapperQuery& query) {
    ComPtr<IFilterMapper2> mapper;
    EXPECT_HR(S_OK, CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                     mapper.ReceiveVoid()));
    std::vector<std::string> names;
    // A function that returns a value cannot use the ASSERT macros, so after a recorded failure it
    // has to leave by itself before using the null pointer.
    if (!mapper) {
        return names;
    }
    // The mapper reads input types as pairs of major type and subtype. The count of 1 passed below
    // means one pair, and GUID_NULL as the subtype matches any subtype. When no input is asked
    // for, the major type is GUID_NULL too.
    const GUID inputTypes[2] = {query.inputMajorType ? *query.inputMajorType : GUID_NULL, GUID_NULL};
    ComPtr<IEnumMoniker> monikers;
    EXPECT_HR(S_OK,
              mapper->EnumMatchingFilters(monikers.Receive(), 0, FALSE, query.merit,
                                          query.inputMajorType != nullptr, 1, inputTypes, nullptr, nullptr,
                                          FALSE, query.outputNeeded, 0, nullptr, nullptr, nullptr));
    if (!monikers) {
        return names;
    }
    WCHAR ours[40];
    StringFromGUID2(CLSID_OrvellScrivane, ours, 40);
    IMoniker* moniker = nullptr;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
        // Next hands over a reference to the moniker. Holding it here releases it on the continue
        // path as well.
        ComPtr<IMoniker> held;
        held.Attach(moniker);
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, bag.ReceiveVoid()))) {
            continue;
        }
        // Compared without regard to case, because the hexadecimal digits of a class ID may be
        // written either way.
        if (lstrcmpiA(PropertyText(bag.Get(), WIDE("CLSID")).c_str(), Narrow(ours).c_str()) == 0) {
            names.push_back(PropertyText(bag.Get(), WIDE("FriendlyName")));
        }
    }
    return names;
}

// The path of a module of this process, as GetModuleFileNameA gives it.
std::string ModulePath(HMODULE module) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(module, path, MAX_PATH);
    return path;
}

// Loads the module once for the suite and looks up its entry points anew for each test. Tests must
// start and end with no live object or lock in the module: SetUp and TearDown both ask
// DllCanUnloadNow, so a leaked reference shows up in the test that caused it.
class ModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitialize(nullptr);
        module = LoadLibraryA("scrivane.ax");
    }

    void SetUp() override {
        ASSERT_NE(module, nullptr) << "scrivane.ax did not load, error " << GetLastError();
        // The step through void (*)() is for GCC, whose cast-function-type warning accepts that
        // type as a match for any function pointer.
        getClassObject = reinterpret_cast<ClassObjectEntry>(
            reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
        canUnloadNow = Entry("DllCanUnloadNow");
        registerServer = Entry("DllRegisterServer");
        unregisterServer = Entry("DllUnregisterServer");
        ASSERT_TRUE(getClassObject && canUnloadNow && registerServer && unregisterServer);
        ASSERT_HR(S_OK, canUnloadNow()) << "no object of the module is alive between tests";
    }

    void TearDown() override {
        // TearDown runs even when SetUp stopped at a failed ASSERT, and the pointer may then still
        // be null. Local ComPtrs of the test body are already gone by this time.
        if (canUnloadNow) {
            EXPECT_HR(S_OK, canUnloadNow()) << "every object of the module is gone";
        }
    }

    PlainEntry Entry(const char* name) {
        return reinterpret_cast<PlainEntry>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    }

    ComPtr<IClassFactory> Factory() {
        ComPtr<IClassFactory> factory;
        EXPECT_HR(S_OK, getClassObject(CLSID_OrvellScrivane, IID_IClassFactory, factory.ReceiveVoid()));
        return factory;
    }

    // Checks a registration from three sides: the registry keys, the filter mapper's list and
    // creation through COM. It serves both the entry points and the registration tool, so the two
    // routes must leave the same result. An ASSERT failing in here ends this helper but not the
    // calling test, which still goes on to unregister.
    void ExpectRegistered(const std::string& modulePath) {
        EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, ClassKey(), nullptr), "Orvell Scrivane");
        const std::string server =
            RegistryString(HKEY_CLASSES_ROOT, ClassKey() + "\\InprocServer32", nullptr);
        // Windows file names ignore case, so a path that differs only in case names the same
        // module.
        EXPECT_EQ(lstrcmpiA(server.c_str(), modulePath.c_str()), 0) << server << " for " << modulePath;
        EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, ClassKey() + "\\InprocServer32", "ThreadingModel"),
                  "Both");

        // Listed once, as a filter that takes audio, at merit MERIT_DO_NOT_USE and no higher, without
        // outputs.
        EXPECT_EQ(Listed(MapperQuery{}), std::vector<std::string>{"Orvell Scrivane"});
        // Each of these queries changes the default in one respect, which makes that change the
        // reason for the empty list. The merit given is a minimum, so a filter at MERIT_DO_NOT_USE
        // drops out when one more is asked for.
        EXPECT_TRUE(Listed(MapperQuery{MERIT_DO_NOT_USE + 1}).empty());
        EXPECT_TRUE(Listed(MapperQuery{MERIT_DO_NOT_USE, &MEDIATYPE_Video}).empty());
        EXPECT_TRUE(Listed(MapperQuery{MERIT_DO_NOT_USE, nullptr, true}).empty());

        // COM now finds the module by its class ID.
        ComPtr<IBaseFilter> filter;
        ASSERT_HR(S_OK, CoCreateInstance(CLSID_OrvellScrivane, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                         filter.ReceiveVoid()));
        ComPtr<IPin> pin;
        EXPECT_HR(S_OK, filter->FindPin(WIDE("Input"), pin.Receive()));
    }

    void ExpectUnregistered() {
        EXPECT_EQ(RegistryString(HKEY_CLASSES_ROOT, ClassKey(), nullptr), "<missing>");
        EXPECT_TRUE(Listed(MapperQuery{}).empty());
        ComPtr<IBaseFilter> filter;
        // The module is still loaded in this process, yet creation must fail, because COM goes by
        // the registry and not by what is loaded.
        EXPECT_HR(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_OrvellScrivane, nullptr, CLSCTX_INPROC_SERVER,
                                                        IID_IBaseFilter, filter.ReceiveVoid()));
    }

    static HMODULE module;
    ClassObjectEntry getClassObject = nullptr;
    PlainEntry canUnloadNow = nullptr;
    PlainEntry registerServer = nullptr;
    PlainEntry unregisterServer = nullptr;
};

HMODULE ModuleTest::module = nullptr;

TEST_F(ModuleTest, ClassObjectOnlyForItsClassAsAFactory) {
    struct Case {
        const char* name;
        const CLSID* classId;
        const IID* iid;
        HRESULT result;
    } cases[] = {
        {"factory", &CLSID_OrvellScrivane, &IID_IClassFactory, S_OK},
        {"unknown", &CLSID_OrvellScrivane, &IID_IUnknown, S_OK},
        {"dispatch", &CLSID_OrvellScrivane, &IID_IDispatch, E_NOINTERFACE},
        {"other class", &kOtherClass, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"file writer's class", &CLSID_FileWriter, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Case& c : cases) {
        // A non-null marker: on failure DllGetClassObject has to clear the output itself, or the
        // null check below fails.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_HR(c.result, getClassObject(*c.classId, *c.iid, &object)) << c.name;
        if (SUCCEEDED(c.result)) {
            // Any COM interface begins with the IUnknown methods, so the untyped pointer can be
            // released without knowing which interface was asked for.
            static_cast<IUnknown*>(object)->Release();
        } else {
            EXPECT_EQ(object, nullptr) << c.name;
        }
    }
    EXPECT_HR(E_POINTER, getClassObject(CLSID_OrvellScrivane, IID_IClassFactory, nullptr));
}

// An outer object that aggregates the filter and hands out its interfaces as its own.
class Outer : public IUnknown {
public:
    // IUnknown is answered by the outer object itself, which keeps the pair to one identity. Other
    // interfaces come from the filter's own IUnknown, and the references taken on them land on
    // this object's count.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!IsEqualIID(riid, IID_IUnknown)) {
            return inner->QueryInterface(riid, object);
        }
        *object = static_cast<IUnknown*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Does not delete at zero: the object lives on the test's stack and the count exists to be
    // inspected.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    // The first reference stands for the test that owns the object.
    ULONG references = 1;
    ComPtr<IUnknown> inner; // the filter's own IUnknown
};

TEST_F(ModuleTest, TheFactoryAggregatesOnlyThroughIUnknown) {
    ComPtr<IClassFactory> factory = Factory();
    EXPECT_HR(E_POINTER, factory->CreateInstance(nullptr, IID_IBaseFilter, nullptr));

    Outer outer;
    ComPtr<IBaseFilter> refused;
    // COM allows an aggregated object to be created only through IUnknown, as that is how the
    // outer object gets the inner one's own IUnknown. Any other interface would already delegate
    // to the outer object.
    EXPECT_HR(E_NOINTERFACE, factory->CreateInstance(&outer, IID_IBaseFilter, refused.ReceiveVoid()));
    EXPECT_FALSE(refused);
    EXPECT_HR(S_OK, factory->CreateInstance(&outer, IID_IUnknown, outer.inner.ReceiveVoid()));
    ASSERT_TRUE(outer.inner);

    // Every interface of the aggregated filter counts on the outer object and names it as the identity.
    ComPtr<IFileSinkFilter> sink;
    ASSERT_HR(S_OK, outer.QueryInterface(IID_IFileSinkFilter, sink.ReceiveVoid()));
    // The count goes from 1 to 2 with sink and to 3 with filter. It was still 1 after creation, so
    // being aggregated does not by itself hold a reference on the outer object.
    EXPECT_EQ(outer.references, 2u);
    ComPtr<IBaseFilter> filter = Query<IBaseFilter>(sink.Get(), IID_IBaseFilter);
    EXPECT_EQ(outer.references, 3u);
    // The temporary from Query gives its reference back at the end of the statement, so the count
    // is not disturbed.
    EXPECT_EQ(Query<IUnknown>(filter.Get(), IID_IUnknown).Get(), static_cast<IUnknown*>(&outer));
    ComPtr<IReferenceClock> clock = Query<IReferenceClock>(filter.Get(), IID_IReferenceClock);
    ASSERT_TRUE(clock);
    EXPECT_EQ(Query<IUnknown>(clock.Get(), IID_IUnknown).Get(), static_cast<IUnknown*>(&outer));
    clock.Reset();
    filter.Reset();
    sink.Reset();
    // With the delegated interfaces released the count is back at 1, but the filter is still held
    // through inner, hence S_FALSE from the module below.
    EXPECT_EQ(outer.references, 1u);
    EXPECT_HR(S_FALSE, canUnloadNow());
    // Lets go of the filter while the outer object is still whole. TearDown then expects the
    // module to be free of objects.
    outer.inner.Reset();
}

// The class ID used for creation and the one reported differ: a filter made by the
// CLSID_OrvellScrivane factory answers CLSID_FileWriter, a class the module itself declines to
// serve.
TEST_F(ModuleTest, MakesFiltersThatReportTheFileWritersClassId) {
    ComPtr<IBaseFilter> filter;
    ASSERT_HR(S_OK, Factory()->CreateInstance(nullptr, IID_IBaseFilter, filter.ReceiveVoid()));
    CLSID classId = GUID_NULL;
    EXPECT_HR(S_OK, filter->GetClassID(&classId));
    EXPECT_TRUE(IsEqualCLSID(classId, CLSID_FileWriter));
}

TEST_F(ModuleTest, CanUnloadOnlyWithoutObjectsOrLocks) {
    ComPtr<IClassFactory> factory = Factory();
    EXPECT_HR(S_FALSE, canUnloadNow()) << "a factory is alive";
    ASSERT_HR(S_OK, factory->LockServer(TRUE));
    // Releases the factory but keeps the lock, which leaves the lock as the sole reason for the
    // next S_FALSE.
    factory.Detach()->Release();
    EXPECT_HR(S_FALSE, canUnloadNow()) << "a lock is held";
    // The lock belongs to the module and not to the factory that took it, so a new factory can
    // undo it. It is lifted before the filter is made, and the factory is dropped before the next
    // check, to leave the filter as the sole reason there.
    ASSERT_HR(S_OK, getClassObject(CLSID_OrvellScrivane, IID_IClassFactory, factory.ReceiveVoid()));
    ASSERT_HR(S_OK, factory->LockServer(FALSE));

    ComPtr<IBaseFilter> filter;
    ASSERT_HR(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, filter.ReceiveVoid()));
    factory.Reset();
    EXPECT_HR(S_FALSE, canUnloadNow()) << "a filter is alive";
    filter.Reset();
    EXPECT_HR(S_OK, canUnloadNow());
}

TEST_F(ModuleTest, RegistersOnceAndUnregistersCleanly) {
    EXPECT_HR(S_OK, unregisterServer()) << "unregistering what was never registered succeeds";
    ASSERT_HR(S_OK, registerServer());
    // Registering again must succeed and replace the entry, not add another; ExpectRegistered
    // looks for exactly one.
    ASSERT_HR(S_OK, registerServer());
    ExpectRegistered(ModulePath(module));
    ASSERT_HR(S_OK, unregisterServer());
    ExpectUnregistered();
    EXPECT_HR(S_OK, unregisterServer());
    // CoCreateInstance made COM load the module for itself, and this lets COM drop that load. The
    // suite's own handle keeps the entry points valid for later tests.
    CoFreeUnusedLibraries();
}

// Runs a command line to its end; its exit status, or -1 when it did not start.
int RunCommand(const std::string& commandLine) {
#ifdef _WIN32
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessA takes a writable buffer for the command line, hence the copy.
    std::string line = commandLine;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return -1;
    }
    // Without the wait, GetExitCodeProcess could report STILL_ACTIVE instead of the tool's status.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
#else
    const int status = std::system(commandLine.c_str());
    // std::system returns a wait status, not an exit code. WEXITSTATUS has a meaning only after a
    // normal exit, so an end by signal becomes -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// The registration tool of the platform: regsvr32 on Windows, scrivane-regsvr beside the tests on Linux.
#ifdef _WIN32
std::string RegistrationTool() {
    return "regsvr32.exe";
}
#else
// The Windows path of the directory of the test program, where the build puts modules and tools.
std::string BinDirectory() {
    // A null module handle stands for the program itself. Cutting at the last backslash turns
    // Z:\\bin\\tests into Z:\\bin.
    const std::string program = ModulePath(nullptr);
    return program.substr(0, program.rfind('\\'));
}

std::string RegistrationTool() {
    // The command goes through the shell, which needs the host's form of the path; the single
    // quotes keep spaces in it together.
    return "'" + HostPath(BinDirectory() + "\\scrivane-regsvr") + "'";
}
#endif

TEST_F(ModuleTest, TheRegistrationToolRegistersTheModule) {
    const std::string path = ModulePath(module);
    const std::string tool = RegistrationTool();
    // Double quotes work for both platforms: they hold a path with spaces together, and a Linux
    // shell leaves a backslash before an ordinary character as it is.
    const std::string quoted = "\"" + path + "\"";
    // The tool runs as another process, so this also shows that what it writes to the registry can
    // be seen from here.
    ASSERT_EQ(RunCommand(tool + " /s " + quoted), 0);
    ExpectRegistered(path);
    ASSERT_EQ(RunCommand(tool + " /u /s " + quoted), 0);
    ExpectUnregistered();
    CoFreeUnusedLibraries();
}

#ifndef _WIN32
TEST_F(ModuleTest, TheRegistrationToolReportsEachFailingStep) {
    const std::string tool = RegistrationTool();
    // The statuses tell the stages apart: 1 for a bad command line, 3 for a module that cannot be
    // loaded, 4 for one that loads but lacks the entry point.
    struct Case {
        const char* name;
        std::string arguments;
        int status;
    } cases[] = {
        {"no module", "", 1},
        {"unknown option", "-x scrivane.ax", 1},
        {"missing module", "'Z:\\nowhere\\missing.ax'", 3},
        // The platform library is a module, but no COM server.
        {"no entry point", "'" + BinDirectory() + "\\libscrivane-platform.so'", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunCommand(tool + " -s " + c.arguments + " 2>/dev/null"), c.status) << c.name;
    }
}
#endif

// The version data: the Windows resource, or on Linux the module's exported version block.
std::map<std::string, std::string> VersionData(HMODULE module) {
    // Both platform branches fill in the same key names, so one expected map serves for both.
    std::map<std::string, std::string> entries;
#ifdef _WIN32
    const std::string path = ModulePath(module);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    std::vector<BYTE> block(size);
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, block.data())) {
        return entries;
    }
    // VerQueryValueA returns pointers into block, so the values are copied into the map before
    // block goes away.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length)) {
        char text[64];
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
                      LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                      LOWORD(fixed->dwFileVersionLS));
        entries["FileVersion"] = text;
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(fixed->dwProductVersionMS),
                      LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                      LOWORD(fixed->dwProductVersionLS));
        entries["ProductVersion"] = text;
        entries["FileType"] = fixed->dwFileType == VFT_DLL ? "VFT_DLL" : "other";
    }
    WORD* translation = nullptr;
    if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                       &length) &&
        length >= 4) {
        char text[16];
        // Two words, language and code page: 0x0409 and 0x04b0 print as 040904b0, the name of the
        // string table queried below. The length check makes sure both words are there.
        std::snprintf(text, sizeof text, "%04x%04x", translation[0], translation[1]);
        entries["Translation"] = text;
    }
    for (const char* name :
         {"FileDescription", "InternalName", "OriginalFilename", "PrivateBuild", "ProductName"}) {
        const std::string query = std::string("\\StringFileInfo\\040904b0\\") + name;
        char* value = nullptr;
        // A string that is absent adds no entry, and the comparison with the expected map then
        // reports it.
        if (VerQueryValueA(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) {
            entries[std::string("StringFileInfo\\040904b0\\") + name] = value;
        }
    }
#else
    const char* block = reinterpret_cast<const char*>(GetProcAddress(module, "ScrivaneVersionInfo"));
    for (const char* entry = block; entry && *entry; entry += std::strlen(entry) + 1) {
        const std::string text = entry;
        // Splits at the first equals sign, so a value may contain further ones.
        entries[text.substr(0, text.find('='))] = text.substr(text.find('=') + 1);
    }
#endif
    return entries;
}

TEST_F(ModuleTest, CarriesItsVersionData) {
    const std::map<std::string, std::string> expected = {
        {"FileVersion", "3.0.8.0"},
        {"ProductVersion", "3.0.0.0"},
        {"FileType", "VFT_DLL"},
        {"Translation", "040904b0"},
        {"StringFileInfo\\040904b0\\FileDescription", "Scrivane"},
        {"StringFileInfo\\040904b0\\InternalName", "Scrivane"},
        {"StringFileInfo\\040904b0\\OriginalFilename", "scrivane.ax"},
        {"StringFileInfo\\040904b0\\PrivateBuild", "25"},
        {"StringFileInfo\\040904b0\\ProductName", "Scrivane"},
    };
    // Whole maps are compared, so an unexpected extra entry fails just as a missing or different
    // one does.
    EXPECT_EQ(VersionData(module), expected);
}

} // namespace
