// SPDX-License-Identifier: LGPL-2.1-or-later
// Fitting a request to the runtime's formats.
#include "tools/scrivane-encode/job/FormatDefaults.h"

#include <algorithm>
#include <cstdlib>

namespace scrivane_encode {

namespace {

bool IsVbr(const EncoderRequest& request) {
    return request.settings.vbrQuality != 0;
}

// Offered formats of the request's codec, mode, channels and width; of its sample rate too when
// `sameRate`.
std::vector<OfferedFormat> Matching(const std::vector<OfferedFormat>& offered, const EncoderRequest& request,
                                    bool sameRate) {
    std::vector<OfferedFormat> matching;
    for (const OfferedFormat& format : offered) {
        if (format.formatTag == request.formatTag && format.vbr == IsVbr(request) &&
            format.channels == request.channels && format.bitsPerSample == request.bitsPerSample &&
            (!sameRate || format.sampleRate == request.sampleRate)) {
            matching.push_back(format);
        }
    }
    return matching;
}

std::string Layout(const EncoderRequest& request) {
    return std::to_string(request.sampleRate) + " Hz " + ChannelsName(WORD(request.channels));
}

// The offered value nearest `want`; of two as near, the lower.
DWORD Nearest(const std::vector<DWORD>& values, DWORD want) {
    DWORD best = values.front();
    for (DWORD value : values) {
        const long long gap = std::llabs((long long)value - want),
                        bestGap = std::llabs((long long)best - want);
        if (gap < bestGap || (gap == bestGap && value < best)) {
            best = value;
        }
    }
    return best;
}

// The highest offered bit rate not above `target`, else the lowest offered.
DWORD NearestFromBelow(const std::vector<DWORD>& values, DWORD target) {
    const DWORD lowest = *std::min_element(values.begin(), values.end());
    DWORD best = 0;
    for (DWORD value : values) {
        if (value <= target && value > best) {
            best = value;
        }
    }
    return best ? best : lowest;
}

// An input above every offered rate is encoded at the highest one where the converter in the path converts
// to it: whether it does is the filter's plan to say, not the tool's to predict.
void FitSampleRate(const std::vector<OfferedFormat>& offered, const EncodingChoices& encoding,
                   const WAVEFORMATEX& input, EncoderRequest* request, std::vector<std::string>* notes) {
    if (encoding.rate) {
        return;
    }
    DWORD highest = 0;
    for (const OfferedFormat& format : Matching(offered, *request, false)) {
        highest = std::max(highest, format.sampleRate);
    }
    if (highest == 0 || request->sampleRate <= highest) {
        return;
    }
    EncoderRequest fitted = *request;
    fitted.override.sampleRate = highest;
    fitted.override.flags |= OVERRIDE_RATE;
    PlanEncodedFormat(input, &fitted);
    if (fitted.sampleRate != highest) {
        return;
    }
    notes->push_back(std::to_string(request->sampleRate) + " Hz is above the highest rate offered (" +
                     std::to_string(highest) + " Hz); the " + (encoding.ownConversion ? "filter" : "writer") +
                     " converts the audio to it");
    *request = fitted;
}

} // namespace

std::vector<std::string> FitRequestToOffered(const std::vector<OfferedFormat>& offered,
                                             const EncodingChoices& encoding, const WAVEFORMATEX& input,
                                             EncoderRequest* request) {
    std::vector<std::string> notes;
    FitSampleRate(offered, encoding, input, request, &notes);
    const std::vector<OfferedFormat> formats = Matching(offered, *request, true);
    if (formats.empty()) {
        return notes;
    }
    std::vector<DWORD> values;
    for (const OfferedFormat& format : formats) {
        values.push_back(IsVbr(*request) ? format.quality : format.bitRate);
    }
    if (IsVbr(*request)) {
        const DWORD quality = request->settings.vbrQuality & 0xFF;
        const DWORD fitted = Nearest(values, quality);
        if (fitted != quality) {
            notes.push_back("quality " + std::to_string(quality) + " is not offered for " + Layout(*request) +
                            "; using quality " + std::to_string(fitted));
            request->settings.vbrQuality = 0x100 | fitted;
        }
        return notes;
    }
    if (!encoding.bitRate) {
        request->settings.bitRate = NearestFromBelow(values, kDefaultBitRate);
        return notes;
    }
    const DWORD fitted = Nearest(values, *encoding.bitRate);
    if (fitted != *encoding.bitRate) {
        notes.push_back(std::to_string(*encoding.bitRate) + " b/s is not offered for " + Layout(*request) +
                        "; using " + std::to_string(fitted) + " b/s");
        request->settings.bitRate = fitted;
    }
    return notes;
}

} // namespace scrivane_encode
