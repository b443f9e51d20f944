// SPDX-License-Identifier: LGPL-2.1-or-later
// Settings that fit the input: the request is moved onto a format the runtime offers before it is checked,
// so a 16 kHz mono recording encodes without the user reading the format list.
#pragma once

#include <string>
#include <vector>

#include "platform/WmContract.h"
#include "tools/scrivane-encode/job/JobPlan.h"
#include "tools/scrivane-encode/job/FormatCatalog.h"

namespace scrivane_encode {

// Fits the request to the offered formats of its codec and mode, and returns one line for every change the
// user should hear of:
// - an input rate above the highest offered for its channels and width, with no --rate, is encoded at that
//   highest rate where the filter's plan for this input converts to it (the writer does; in own-conversion
//   mode the filter converts no more than two input channels);
// - without --bitrate, the offered bit rate nearest kDefaultBitRate (128 kb/s) from below is taken (the
//   lowest when all are above), silently;
// - a --bitrate or --quality that is not offered becomes the nearest offered one.
// Where nothing is offered for the rate, channels and width, the request is left for the codec check to
// refuse with the nearest formats.
std::vector<std::string> FitRequestToOffered(const std::vector<OfferedFormat>& offered,
                                             const EncodingChoices& encoding, const WAVEFORMATEX& input,
                                             EncoderRequest* request);

} // namespace scrivane_encode
