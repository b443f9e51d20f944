// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/job/JobPlan.h"

#include <vector>

#include "encoding/ProfileBuilder.h"
#include "encoding/RuntimeAccess.h"
#include "conversion/ForcedFormat.h"
#include "encoding/StreamRequest.h"
#include "platform/ComPtr.h"
#include "tools/scrivane-encode/commandline/ErrorText.h"
#include "tools/scrivane-encode/job/FormatCatalog.h"
#include "tools/scrivane-encode/job/FormatDefaults.h"

namespace scrivane_encode {

namespace {

// Two passes are asked of the runtime only when it lists formats for them.
JobResult CheckPasses(const EncoderRequest& request) {
    // Only pass mode 1 stands for two passes here; MakeEncoderRequest sets 1 for two passes and 0
    // otherwise.
    if (request.settings.passMode != 1) {
        return {};
    }
    DWORD twoPassFormats = 0;
    // Formats are counted for the kind of encoding requested, variable or constant rate. A failed
    // count is treated like a count of zero.
    const HRESULT counted = CountTwoPassFormats(request.settings.vbrQuality != 0, &twoPassFormats);
    if (FAILED(counted) || twoPassFormats == 0) {
        return Failure(kExitNoCodecFormat, "two-pass encoding is not offered by the runtime in use");
    }
    return {};
}

// The runtime must offer a codec format for what will be encoded; the search is the encoder's own.
JobResult CheckCodecFormat(const EncoderRequest& request) {
    // Any nonzero value means VBR. Quality 0 still counts, because MakeEncoderRequest stores it as
    // 0x100.
    const bool vbr = request.settings.vbrQuality != 0;
    WAVEFORMATEX encoded = {};
    encoded.nSamplesPerSec = request.sampleRate;
    encoded.nChannels = WORD(request.channels);
    encoded.wBitsPerSample = WORD(request.bitsPerSample);
    const StreamRequest stream = MakeStreamRequest(request.settings, encoded);
    ComPtr<IWMProfile> profile;
    // Building the profile is itself the test. The profile is not used afterwards; only the result
    // code matters.
    HRESULT hr = ProfileBuilder::BuildProfile(profile.Receive(), &stream, GetSystemDefaultLCID());
    if (SUCCEEDED(hr)) {
        return {};
    }
    // Describes the request in the catalogue's terms, for the messages and the search for near
    // matches. VBR has no bit rate to compare, so it is 0, and the mask takes off the 0x100
    // marker: 0x15A gives quality 90.
    OfferedFormat want = {request.formatTag,
                          request.sampleRate,
                          WORD(request.channels),
                          WORD(request.bitsPerSample),
                          vbr,
                          vbr ? 0 : request.settings.bitRate,
                          request.settings.vbrQuality & 0xFF};
    // Only this code means that no format was found. Any other failure is the encoder's and gets a
    // different exit status.
    if (hr != NS_E_AUDIO_CODEC_NOT_INSTALLED) {
        return Failure(kExitEncoderFailed, "the Windows Media runtime cannot build a profile for " +
                                               DescribeFormat(want) + " (" + DescribeResult(hr) + ")");
    }
    std::vector<OfferedFormat> offered;
    // With only the format tag set, the filter asks whether the codec is there at all, whatever
    // the rate or channels. If the listing fails, the test stops at its first half and the more
    // general message below is used.
    if (SUCCEEDED(ListOfferedFormats(&offered)) &&
        MatchingFormats(offered, FormatFilter{request.formatTag, {}, {}}).empty()) {
        return Failure(kExitNoCodecFormat, "the Windows Media runtime in use offers no " +
                                               CodecName(request.formatTag) + " codec");
    }
    std::string message = "the Windows Media runtime offers no format for " + DescribeFormat(want);
    // Alternatives can be named only when the listing gave some; otherwise the sentence ends with
    // the format that was wanted.
    if (!offered.empty()) {
        const std::vector<OfferedFormat> nearest = NearestFormats(offered, want, 5);
        if (nearest.empty()) {
            message += "; it offers no " + CodecName(request.formatTag) +
                       (vbr ? " VBR" : " constant bit rate") + " formats at all";
        } else {
            message += "; the nearest it offers are:";
            for (const OfferedFormat& format : nearest) {
                message += "\n    " + DescribeFormat(format);
            }
        }
    }
    return Failure(kExitNoCodecFormat, message);
}

} // namespace

// Starts from a zeroed record, so override fields that are not flagged stay 0. ListFormats also
// calls this with an empty WAVEFORMATEX when there is no input file, and then uses nothing but the
// format tag. Example without own conversion: a 6-channel, 24-bit, 48000 Hz input to standard WMA
// with no choices made gives an override of 2 channels, 16 bits and 48000 Hz, with all three flags
// set.
EncoderRequest MakeEncoderRequest(const EncodingChoices& encoding, const WAVEFORMATEX& input) {
    EncoderRequest request = {};
    request.override.cbSize = sizeof(request.override);
    // The size doubles as the mode switch: PlanEncodedFormat reads own conversion back from it, so
    // it has to be set before that call.
    request.settings.cbSize = encoding.ownConversion ? ENCODER_SETTINGS_SHORT_SIZE : ENCODER_SETTINGS_SIZE;
    // The 0x100 bit keeps a chosen quality of 0 apart from no quality at all: 90 becomes 0x15A, 0
    // becomes 0x100, and 0 means constant bit rate.
    request.settings.vbrQuality = encoding.quality ? (0x100 | *encoding.quality) : 0;
    request.settings.bitRate = encoding.bitRate.value_or(kDefaultBitRate);
    request.settings.passMode = encoding.passes == 2 ? 1 : 0;
    request.settings.drmEnabled = encoding.drm ? 1 : 0;
    request.settings.codec = encoding.codec == Codec::Professional ? ENCODER_CODEC_WMA_PRO
                             : encoding.codec == Codec::Lossless   ? ENCODER_CODEC_WMA_LOSSLESS
                                                                  : ENCODER_CODEC_WMA;
    request.settings.bufferWindow = encoding.bufferWindow;
    request.formatTag = FormatTagOfCodec(request.settings.codec);
    // Windows Media Audio proper is 16-bit mono or stereo; the other codecs keep what arrives.
    const bool standardWma = encoding.codec == Codec::Wma;
    // A 24-bit input becomes 16 for standard WMA and stays 24 for the other codecs.
    const DWORD defaultBits = standardWma ? 16 : input.wBitsPerSample;
    // Six channels become 2 for standard WMA, while mono stays 1, as nothing is mixed up to
    // stereo.
    const DWORD defaultChannels = standardWma && input.nChannels > 2 ? 2 : input.nChannels;

    if (encoding.ownConversion) {
        // The filter converts only what is flagged, and only for at most two input channels.
        if (encoding.channels) {
            request.override.channels = *encoding.channels;
            request.override.flags |= OVERRIDE_CHANNELS;
        }
        // The width is flagged even when the user chose none, if the input differs from what the
        // codec takes: 24-bit input to standard WMA sets 16 bits here, while 16-bit input leaves
        // the flag clear.
        if (encoding.bits || input.wBitsPerSample != defaultBits) {
            request.override.bitsPerSample = encoding.bits ? *encoding.bits : defaultBits;
            request.override.flags |= OVERRIDE_BITS;
        }
        if (encoding.rate) {
            request.override.sampleRate = *encoding.rate;
            request.override.flags |= OVERRIDE_RATE;
        }
    } else {
        // The writer encodes to the override as it stands, so every field is given.
        request.override.channels = encoding.channels ? *encoding.channels : defaultChannels;
        request.override.bitsPerSample = encoding.bits ? *encoding.bits : defaultBits;
        request.override.sampleRate = encoding.rate ? *encoding.rate : input.nSamplesPerSec;
        request.override.flags = OVERRIDE_CHANNELS | OVERRIDE_BITS | OVERRIDE_RATE;
    }
    // What will be encoded is what the filter plans for these settings, this override and this input.
    PlanEncodedFormat(input, &request);
    return request;
}

// The filter keeps the override as it merges it into a cleared record, and plans the run's formats from that.
void PlanEncodedFormat(const WAVEFORMATEX& input, EncoderRequest* request) {
    OutputFormatOverride stored = {};
    stored.cbSize = sizeof(stored);
    MergeOverride(&stored, &request->override);
    const bool ownConversion = request->settings.cbSize == ENCODER_SETTINGS_SHORT_SIZE;
    // A null override tells the planner that none is set, which differs from passing a record full
    // of zeros.
    const RunFormats plan = PlanRunFormats(ownConversion, request->override.flags ? &stored : nullptr, input);
    // These three fields are what CheckCodecFormat tests against the runtime, so they must follow
    // the plan and not the raw input.
    request->sampleRate = plan.encoded.nSamplesPerSec;
    request->channels = plan.encoded.nChannels;
    request->bitsPerSample = plan.encoded.wBitsPerSample;
}

JobResult CheckRuntime(const EncoderRequest& request) {
    // The address is not used; finding the export only proves that the runtime loads.
    FARPROC runtimeExport = nullptr;
    const HRESULT hr = LoadRuntimeExport("WMCreateWriter", &runtimeExport);
    if (FAILED(hr)) {
        return Failure(kExitRuntimeMissing, RuntimeMissingSentence(hr));
    }
    // Returns the first check that fails, so a missing two-pass mode is reported before the codec
    // search is tried.
    JobResult check = CheckPasses(request);
    if (check.status == kExitOk) {
        check = CheckCodecFormat(request);
    }
    return check;
}

} // namespace scrivane_encode
