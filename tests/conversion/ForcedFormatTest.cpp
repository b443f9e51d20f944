// SPDX-License-Identifier: LGPL-2.1-or-later
// Tests of merging, checking and applying the output format override.
#include "conversion/ForcedFormat.h"
#include "tests/support/PcmFormat.h"

#include <gtest/gtest.h>

namespace {

// Runs tables of cases through the functions that handle an output format override. MergeOverride
// takes a caller's record into a stored one, here the empty record from Stored, and
// ValidateOverride then judges the merged result. OverrideDiffers and ApplyOverride set a stored
// record against a wave format; their cases supply ready-made records, so they do not depend on
// merging. Throughout, a value counts only if its flag is set.
OutputFormatOverride Stored() {
    return OutputFormatOverride{20, 0, 0, 0, 0};
}

// The field valid belongs to the merged record, not to the caller's: a bad value that merging
// leaves out does no harm.
struct MergeCase {
    const char* name;
    OutputFormatOverride caller;
    OutputFormatOverride stored; // expected after MergeOverride
    bool valid;
};

// The limits of 8 channels, 32 bits and 192000 Hz are inclusive, and only upper bounds are
// checked, so 0 channels pass. Merging does not reject: a flagged 192001 is stored and fails
// validation afterwards. Flags are copied whole, so 0x100 is kept although it selects no value,
// and 0x104 still selects the rate. The stored cbSize stays 20 whatever size the caller gives.
const MergeCase kMergeCases[] = {
    {"all at their limits", {20, 8, 32, 192000, 7}, {20, 8, 32, 192000, 7}, true},
    {"rate one above its limit",
     {20, 2, 16, 192001, OVERRIDE_RATE},
     {20, 0, 0, 192001, OVERRIDE_RATE},
     false},
    {"channels above the limit but not flagged",
     {20, 9, 16, 44100, OVERRIDE_BITS | OVERRIDE_RATE},
     {20, 0, 16, 44100, OVERRIDE_BITS | OVERRIDE_RATE},
     true},
    {"channels above the limit", {20, 9, 0, 0, OVERRIDE_CHANNELS}, {20, 9, 0, 0, OVERRIDE_CHANNELS}, false},
    {"bits above the limit", {20, 0, 33, 0, OVERRIDE_BITS}, {20, 0, 33, 0, OVERRIDE_BITS}, false},
    {"no flags", {20, 99, 99, 999999, 0}, {20, 0, 0, 0, 0}, true},
    {"a flag above the lowest byte", {20, 99, 99, 999999, 0x100}, {20, 0, 0, 0, 0x100}, true},
    {"high byte with rate", {20, 0, 0, 192001, 0x104}, {20, 0, 0, 192001, 0x104}, false},
    {"zero channels", {20, 0, 0, 0, OVERRIDE_CHANNELS}, {20, 0, 0, 0, OVERRIDE_CHANNELS}, true},
    {"larger record", {24, 1, 8, 8000, 7}, {20, 1, 8, 8000, 7}, true},
    // A shorter record's flags would lie beyond its end.
    {"short record", {16, 1, 8, 8000, 7}, {20, 0, 0, 0, 0}, true},
};

TEST(ForcedFormatTest, MergesAndValidates) {
    for (const MergeCase& c : kMergeCases) {
        SCOPED_TRACE(c.name);
        // A new empty record for each case; otherwise values merged earlier would show up where 0
        // is expected.
        OutputFormatOverride stored = Stored();
        MergeOverride(&stored, &c.caller);
        EXPECT_EQ(stored.cbSize, c.stored.cbSize);
        EXPECT_EQ(stored.channels, c.stored.channels);
        EXPECT_EQ(stored.bitsPerSample, c.stored.bitsPerSample);
        EXPECT_EQ(stored.sampleRate, c.stored.sampleRate);
        EXPECT_EQ(stored.flags, c.stored.flags);
        EXPECT_EQ(ValidateOverride(&stored), c.valid);
    }
}

struct DiffersCase {
    const char* name;
    OutputFormatOverride stored;
    bool differs; // from stereo 16-bit 44100 Hz
};

// In the cases named "same", the unflagged values differ from the format on purpose, so a
// comparison that ignored the flags would fail. A flagged 0 counts as a real value and differs
// from 2 channels.
const DiffersCase kDiffersCases[] = {
    {"no flags", {20, 1, 8, 8000, 0}, false},
    {"flag above the lowest byte", {20, 1, 8, 8000, 0x100}, false},
    {"same channels", {20, 2, 8, 8000, OVERRIDE_CHANNELS}, false},
    {"other channels", {20, 1, 16, 44100, OVERRIDE_CHANNELS}, true},
    {"zero channels", {20, 0, 16, 44100, OVERRIDE_CHANNELS}, true},
    {"same bits", {20, 1, 16, 8000, OVERRIDE_BITS}, false},
    {"other bits", {20, 2, 24, 44100, OVERRIDE_BITS}, true},
    // 65552 would equal 16 if the format's 16-bit field were compared in 16 bits.
    {"bits beyond 16 bits", {20, 2, 65552, 44100, OVERRIDE_BITS}, true},
    {"same rate", {20, 1, 8, 44100, OVERRIDE_RATE}, false},
    {"other rate", {20, 2, 16, 48000, OVERRIDE_RATE}, true},
    {"all the same", {20, 2, 16, 44100, 7}, false},
};

TEST(ForcedFormatTest, DiffersOnlyInFlaggedValues) {
    const WAVEFORMATEX format = PcmFormat(2, 16, 44100);
    for (const DiffersCase& c : kDiffersCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OverrideDiffers(&format, &c.stored), c.differs);
    }
}

// The members after stored are the format expected once the override is applied.
struct ApplyCase {
    const char* name;
    WAVEFORMATEX before;
    OutputFormatOverride stored;
    WORD channels, bits, blockAlign;
    DWORD rate, bytesPerSecond;
};

// The block is channels * bits / 8 and the byte rate is block * rate: 2 * 16 / 8 = 4 and 4 * 48000
// = 192000. At 12 bits the product must come before the division: 2 * 12 / 8 = 3, whereas 12 / 8
// first would give 2. The channel count is a 16-bit field in the format, so 0x10001 arrives as 1.
const ApplyCase kApplyCases[] = {
    {"all flags on mono 8-bit", PcmFormat(1, 8, 22050), {20, 2, 16, 48000, 7}, 2, 16, 4, 48000, 192000},
    {"bits only, 12", PcmFormat(2, 16, 44100), {20, 6, 12, 8000, OVERRIDE_BITS}, 2, 12, 3, 44100, 132300},
    {"no flags still recomputes", PcmFormat(2, 16, 44100), {20, 1, 8, 8000, 0}, 2, 16, 4, 44100, 176400},
    {"low 16 bits of channels",
     PcmFormat(2, 16, 44100),
     {20, 0x10001, 16, 0, OVERRIDE_CHANNELS},
     1,
     16,
     2,
     44100,
     88200},
    {"short stored copy is ignored", PcmFormat(2, 16, 44100), {16, 1, 8, 8000, 7}, 2, 16, 4, 44100, 176400},
};

TEST(ForcedFormatTest, AppliesAndRecomputesTheBlock) {
    for (const ApplyCase& c : kApplyCases) {
        SCOPED_TRACE(c.name);
        WAVEFORMATEX format = c.before;
        // Set to the values of an extensible format, so the checks at the end show that
        // ApplyOverride leaves the tag and the extra size alone.
        format.cbSize = 22;
        format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        ApplyOverride(&format, &c.stored);
        EXPECT_EQ(format.nChannels, c.channels);
        EXPECT_EQ(format.wBitsPerSample, c.bits);
        EXPECT_EQ(format.nSamplesPerSec, c.rate);
        EXPECT_EQ(format.nBlockAlign, c.blockAlign);
        EXPECT_EQ(format.nAvgBytesPerSec, c.bytesPerSecond);
        EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(format.cbSize, 22);
    }
}

} // namespace
