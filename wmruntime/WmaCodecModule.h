// SPDX-License-Identifier: LGPL-2.1-or-later
// The module that holds FFmpeg's wmav2 encoder, the reference of the codec seam (WmaCodec): the runtime loads
// it, and so libavcodec and the libraries it needs, only once that encoder is chosen, so that a process
// that encodes with ours never maps them. Found beside the runtime by the module search.
#pragma once

#include "wmruntime/wma/Codecs.h"

namespace wmruntime {

const char kWmaCodecModule[] = "wmalibavcodec.dll";
// Its one export: `const wma::CodecDescriptor* WINAPI WmaCodecDescriptor()`, the encoder's describe and
// create; the module stays loaded for the rest of the process, as the contexts it creates need it.
const char kWmaCodecEntry[] = "WmaCodecDescriptor";
using WmaCodecEntry = const wma::CodecDescriptor*(WINAPI*)();

} // namespace wmruntime
