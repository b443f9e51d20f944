// SPDX-License-Identifier: LGPL-2.1-or-later
// An application's own filter, built against the installed tree alone through pkg-config
// (scrivane-baseclasses): a filter with no pins derived from CBaseFilter walks its states, and a function of
// the component registry library links from the installed filter module. Prints one line per failed step
// and exits 1; exits 0 when all pass.
#include "platform/initguid.h"

#include <baseclasses/BaseFilter.h>
#include <scrivane/ComponentLibrary.h>
#include <scrivane/OrvellScrivane.h>

#include <cstdio>
#include <cstring>

namespace {

// {5C0B6E52-3A8F-4E0C-9E4B-1D2F3A4B5C6D}: this test's own class.
DEFINE_GUID(CLSID_NoPinsFilter, 0x5C0B6E52, 0x3A8F, 0x4E0C, 0x9E, 0x4B, 0x1D, 0x2F, 0x3A, 0x4B, 0x5C, 0x6D);

class NoPinsFilter : public CBaseFilter {
public:
    explicit NoPinsFilter(HRESULT* phr) : CBaseFilter("no pins", nullptr, &lock, CLSID_NoPinsFilter, phr) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }

private:
    CCritSec lock;
};

int failures = 0;

void Expect(const char* step, long got, long expected) {
    if (got != expected) {
        std::printf("%s: 0x%08lX, expected 0x%08lX\n", step, static_cast<unsigned long>(got),
                    static_cast<unsigned long>(expected));
        ++failures;
    }
}

} // namespace

int main() {
    HRESULT hr = S_OK;
    auto* filter = new NoPinsFilter(&hr);
    filter->NonDelegatingAddRef();
    Expect("construction", hr, S_OK);
    Expect("Pause", filter->Pause(), S_OK);
    Expect("Run", filter->Run(0), S_OK);
    FILTER_STATE state = State_Stopped;
    Expect("GetState", filter->GetState(0, &state), S_OK);
    Expect("the state", state, State_Running);
    Expect("Stop", filter->Stop(), S_OK);
    Expect("the last Release", static_cast<long>(filter->NonDelegatingRelease()), 0);

    char text[39];
    Expect("OVConvertCLSIDToString", OVConvertCLSIDToString(CLSID_OrvellScrivane, text, sizeof text),
           OVRESULT_OK);
    Expect("the class ID's text", std::strcmp(text, "{C3CA19EC-09CD-4E72-A5E3-46ED72AB434C}"), 0);
    Expect("a short buffer", OVConvertCLSIDToString(CLSID_OrvellScrivane, text, 8),
           OVRESULT_BUFFER_TOO_SMALL);
    return failures == 0 ? 0 : 1;
}
