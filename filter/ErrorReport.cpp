// SPDX-License-Identifier: LGPL-2.1-or-later
// Error objects of the filter: made with CreateErrorInfo, named after the filter, given to SetErrorInfo.
#include "filter/ErrorReport.h"

#include <vector>

#include "platform/ComPtr.h"
#include "platform/dshow.h"
#include "scrivane/IEncoderConfig.h"
#include "scrivane/OrvellScrivane.h"

namespace {

// The interfaces whose failures carry a description: the file name, the settings and the state changes.
const IID* const kReportingInterfaces[] = {&IID_IFileSinkFilter, &IID_IEncoderConfig, &IID_IBaseFilter,
                                           &IID_IMediaFilter};

std::vector<OLECHAR> WideText(const std::string& text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::vector<OLECHAR> wide(length > 0 ? length : 1, 0);
    if (length > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    }
    return wide;
}

} // namespace

HRESULT ReportError(REFIID iid, HRESULT result, const std::string& description) {
    ComPtr<ICreateErrorInfo> created;
    ComPtr<IErrorInfo> info;
    if (SUCCEEDED(CreateErrorInfo(created.Receive()))) {
        OLECHAR source[] = SCRIVANE_FILTER_NAME;
        std::vector<OLECHAR> text = WideText(description);
        created->SetGUID(iid);
        created->SetSource(source);
        created->SetDescription(text.data());
        created->QueryInterface(IID_IErrorInfo, info.ReceiveVoid());
    }
    SetErrorInfo(0, info.Get());
    return result;
}

bool ReportsErrors(REFIID iid) {
    for (const IID* reporting : kReportingInterfaces) {
        if (IsEqualIID(iid, *reporting)) {
            return true;
        }
    }
    return false;
}
