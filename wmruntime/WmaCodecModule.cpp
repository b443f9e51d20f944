// SPDX-License-Identifier: LGPL-2.1-or-later
// wmalibavcodec.dll: FFmpeg's wmav2 encoder behind the codec seam.
#include "wmruntime/WmaCodecModule.h"

#include "wmruntime/WmaCodec.h"

namespace {

HRESULT CreateWmaCodec(const wmruntime::CodecFormat& format, std::unique_ptr<wmruntime::FrameEncoder>* encoder) {
    std::unique_ptr<wmruntime::WmaCodec> codec;
    const HRESULT hr = wmruntime::WmaCodec::Create(format, &codec);
    if (SUCCEEDED(hr)) {
        *encoder = std::move(codec);
    }
    return hr;
}

} // namespace

extern "C" DECLSPEC_EXPORT const wmruntime::wma::CodecDescriptor* WINAPI WmaCodecDescriptor() {
    // The name and format tag are the runtime's; only the two functions are used.
    static const wmruntime::wma::CodecDescriptor descriptor = {"libavcodec", 0x0161, wmruntime::WmaCodec::Describe,
                                                               CreateWmaCodec};
    return &descriptor;
}
