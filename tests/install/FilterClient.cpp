// SPDX-License-Identifier: LGPL-2.1-or-later
// An application of the filter that is built against an installed tree alone (its headers through
// pkg-config, its platform library). `filter-client class-id` creates the filter by its class ID, as an
// application does once the filter is registered; `filter-client module` loads scrivane.ax by bare name,
// which the module search finds beside the installed platform library, and creates the filter from the
// module's class factory. Either way it sets the filter up through the interfaces of the public headers.
// Every platform header is included, so a header that the installed tree lacks fails the build. Prints one
// line per failed step and exits 1; exits 0 when all pass.
#include "platform/initguid.h"

#include "platform/ComPtr.h"
#include "platform/audio.h"
#include "platform/com.h"
#include "platform/dshow.h"
#include "platform/mlang.h"
#include "platform/win32.h"
#include "platform/wmsdk.h"
#include <scrivane/IEncoderConfig.h>
#include <scrivane/IWriterFlag.h>
#include <scrivane/OrvellScrivane.h>
#include <scrivane/OutputFormatOverride.h>

#include <cstdio>
#include <string>

namespace {

int failures = 0;

void Expect(const char* step, HRESULT got, HRESULT expected) {
    if (got != expected) {
        std::printf("%s: 0x%08X, expected 0x%08X\n", step, unsigned(got), unsigned(expected));
        ++failures;
    }
}

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFunction)(REFCLSID, REFIID, void**);

ComPtr<IBaseFilter> FilterFromModule(HMODULE module) {
    ComPtr<IBaseFilter> filter;
    auto getClassObject = reinterpret_cast<GetClassObjectFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!getClassObject) {
        std::printf("scrivane.ax exports no DllGetClassObject\n");
        ++failures;
        return filter;
    }
    ComPtr<IClassFactory> factory;
    Expect("DllGetClassObject",
           getClassObject(CLSID_OrvellScrivane, IID_IClassFactory, factory.ReceiveVoid()), S_OK);
    if (factory) {
        Expect("CreateInstance", factory->CreateInstance(nullptr, IID_IBaseFilter, filter.ReceiveVoid()),
               S_OK);
    }
    return filter;
}

ComPtr<IBaseFilter> FilterFromClassId() {
    ComPtr<IBaseFilter> filter;
    Expect("CoCreateInstance(CLSID_OrvellScrivane)",
           CoCreateInstance(CLSID_OrvellScrivane, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            filter.ReceiveVoid()),
           S_OK);
    return filter;
}

void SetUpFilter(const ComPtr<IBaseFilter>& filter) {
    ComPtr<IEncoderConfig> config;
    ComPtr<IWriterFlag> flag;
    if (!filter || FAILED(filter.As(IID_IEncoderConfig, config)) ||
        FAILED(filter.As(IID_IWriterFlag, flag))) {
        std::printf("no filter that answers IEncoderConfig and IWriterFlag by the public IDs\n");
        ++failures;
        return;
    }

    EncoderSettings settings = {ENCODER_SETTINGS_SIZE, 0, 64000, 0, 0, 0, ENCODER_CODEC_WMA, 0, 0};
    Expect("SetEncoderSettings", config->SetEncoderSettings(&settings), S_OK);
    settings.cbSize = 20;
    Expect("SetEncoderSettings with a wrong size", config->SetEncoderSettings(&settings), E_INVALIDARG);
    OutputFormatOverride formatOverride = {20, 2, 16, 44100,
                                           OVERRIDE_CHANNELS | OVERRIDE_BITS | OVERRIDE_RATE};
    Expect("SetOutputFormatOverride", config->SetOutputFormatOverride(&formatOverride), S_OK);
    Expect("SetWriterFlag", flag->SetWriterFlag(1), S_OK);
}

} // namespace

int main(int argc, char** argv) {
    const std::string how = argc == 2 ? argv[1] : "";
    if (how != "class-id" && how != "module") {
        std::fprintf(stderr, "usage: filter-client class-id|module\n");
        return 2;
    }
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Expect("CoInitializeEx", initialised, S_OK);
    if (how == "class-id") {
        SetUpFilter(FilterFromClassId());
    } else {
        HMODULE module = LoadLibraryA("scrivane.ax");
        if (!module) {
            std::printf("LoadLibraryA(\"scrivane.ax\") failed: %u\n", unsigned(GetLastError()));
            return 1;
        }
        SetUpFilter(FilterFromModule(module));
        FreeLibrary(module);
    }
    if (SUCCEEDED(initialised)) {
        CoUninitialize();
    }
    return failures == 0 ? 0 : 1;
}
