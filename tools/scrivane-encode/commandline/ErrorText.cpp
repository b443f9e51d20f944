// SPDX-License-Identifier: LGPL-2.1-or-later
// The result codes that reach the tool, named once here so that no sentence ends in a bare number.
#include "tools/scrivane-encode/commandline/ErrorText.h"

#include <cstdio>

#include "platform/ComPtr.h"

#include "platform/wmsdk.h"

namespace scrivane_encode {

namespace {

struct NamedResult {
    uint32_t code;
    const char* words;
};

// The codes the filter, the graph and the runtime give back; a code missing here is still shown in hex.
const NamedResult kResults[] = {
    {0x80004001, "not implemented"},
    {0x80004002, "interface not supported"},
    {0x80004003, "invalid pointer"},
    {0x80004005, "unspecified failure"},
    {0x8000FFFF, "unexpected failure"},
    {0x80070005, "access denied"},
    {0x8007000E, "out of memory"},
    {0x80070057, "invalid argument"},
    {0x80070002, "file not found"},
    {0x80070003, "path not found"},
    {0x80070070, "No space left on device"},
    {0x80070027, "No space left on device"},
    {0x8007007E, "module not found"},
    {0x8007007F, "entry point not found"},
    {0x80040154, "class not registered"},
    {0x80040207, "no media type the pins both accept"},
    {0x8004022A, "media type not accepted"},
    {0x80040216, "not found"},
    {0xC00D0018, "the runtime cannot write the file"},
    {0xC00D001D, "the runtime cannot open the file"},
    {0xC00D003C, "invalid stream"},
    {0xC00D0BB8, "input format not accepted"},
    {0xC00D0BBB, "output format not accepted"},
    {uint32_t(NS_E_AUDIO_CODEC_NOT_INSTALLED), "no such codec is installed"},
    {0xC00D0BD5, "number of passes not supported"},
    {0xC00D0BD6, "the attribute is computed by the writer and cannot be set"},
    {0xC00D0BD7, "the attribute is not allowed here"},
};

} // namespace

std::string DescribeResult(HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof(code), "0x%08X", static_cast<unsigned>(hr));
    for (const NamedResult& named : kResults) {
        if (named.code == static_cast<uint32_t>(hr)) {
            return std::string(named.words) + ", code " + code;
        }
    }
    return std::string("failure code ") + code;
}

std::string RuntimeMissingSentence(HRESULT hr) {
    return "the Windows Media runtime (wmvcore.dll) cannot be loaded (" + DescribeResult(hr) + ")";
}

std::string TakeErrorDescription(IUnknown* object, REFIID iid) {
    ComPtr<IErrorInfo> info;
    const HRESULT taken = GetErrorInfo(0, info.Receive());
    ComPtr<ISupportErrorInfo> support;
    if (taken != S_OK || !object ||
        FAILED(object->QueryInterface(IID_ISupportErrorInfo, support.ReceiveVoid())) ||
        support->InterfaceSupportsErrorInfo(iid) != S_OK) {
        return std::string();
    }
    BSTR description = nullptr;
    if (FAILED(info->GetDescription(&description)) || !description) {
        return std::string();
    }
    const UINT length = SysStringLen(description);
    std::string text;
    const int bytes = WideCharToMultiByte(CP_ACP, 0, description, int(length), nullptr, 0, nullptr, nullptr);
    if (bytes > 0) {
        text.resize(size_t(bytes));
        WideCharToMultiByte(CP_ACP, 0, description, int(length), &text[0], bytes, nullptr, nullptr);
    }
    SysFreeString(description);
    return text;
}

std::string DescribeFailure(IUnknown* object, REFIID iid, HRESULT hr) {
    const std::string description = TakeErrorDescription(object, iid);
    return description.empty() ? DescribeResult(hr) : description + " (" + DescribeResult(hr) + ")";
}

} // namespace scrivane_encode
