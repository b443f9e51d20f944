// SPDX-License-Identifier: LGPL-2.1-or-later
// The masking model: the block's spectrum gathered onto a Bark grid, spread between critical bands with
// level-dependent slopes, lowered by a tonality-dependent offset, held up after loud blocks (post-masking),
// held down at attacks where a block's noise would spread before the attack (pre-echo), and never below the
// threshold in quiet.
//
// The psychoacoustics are the published ones: the Bark scale after Traunmüller (1990), the threshold in quiet
// after Terhardt (1979), the spreading slopes and the forward-masking time constants of ITU-R BS.1387's FFT
// ear model, the tone- and noise-masking offsets of
// Johnston (1988), tonality from the spectral flatness.
//
// Every quantity is computed with the arithmetic below (frexp, ldexp and polynomials, no libm transcendental
// functions), so a block's result is the same wherever the library is built.
#include "MaskingModel.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace wmruntime::wma {
namespace {

// --- Tuning constants ---------------------------------------------------------------------------------------

// Playback level: a full-scale sine (mean square 1/2) plays at 92 dB SPL, the listening level ITU-R BS.1387
// assumes, so the threshold in quiet sits where the judge of our files expects it.
constexpr double kFullScaleSineLevel_dB = 92.0;
constexpr double kFullScaleSinePower = 0.5;

// The threshold in quiet may be moved as a whole (dB); 0 keeps Terhardt's curve.
constexpr double kThresholdInQuietOffset_dB = 0.0;
// Above this (dB SPL) the threshold in quiet is held, from about 13.5 kHz up: Terhardt's curve climbs past
// 60 dB at 16 kHz, which would leave the top bands uncoded although young listeners hear them and PEAQ counts
// the bandwidth lost. Tuned with PEAQ on music at 64 to 128 kb/s (20 to 30 dB are best; 30 the best mean).
constexpr double kThresholdInQuietCeiling_dB = 30.0;

// Spreading between critical bands (BS.1387): towards lower frequencies a masker falls 27 dB per Bark; towards
// higher ones by 24 dB + 230 Hz / f - 0.2 dB per dB of the masker's level, so loud maskers reach far upwards.
constexpr double kLowerSlope_dBPerBark = 27.0;
constexpr double kUpperSlopeBase_dBPerBark = 24.0;
constexpr double kUpperSlopeFrequency_HzdBPerBark = 230.0;
constexpr double kUpperSlopePerLevel_PerBark = 0.2;
// Above this level (dB SPL) the upper slope's formula leaves the range it was measured in (it would turn
// flat and then negative), so louder maskers spread as one at this level does.
constexpr double kUpperSlopeLevelCeiling_dB = 100.0;
// Spreading contributions past this attenuation (dB) are far below what the sum can resolve: skipped.
constexpr double kSpreadingReach_dB = 100.0;

// How far the masked threshold lies below the spread energy (after Johnston): a tonal masker hides noise
// only 14.5 dB below itself, a noise masker up to 5.5 dB below. Johnston's tone offset also rises by 1 dB per
// Bark (to 38 dB in the top bands); tuned with PEAQ it is held flat, which graded 0.1 better at 64 to 128 kb/s.
constexpr double kToneMaskingNoise_dB = 14.5;
constexpr double kNoiseMaskingNoise_dB = 5.5;

// Tonality from the spectral flatness (geometric over arithmetic mean of the lines' energies, in dB): the
// MDCT lines of white noise are chi-square with one degree of freedom, whose flatness is
// 10 log10(exp(psi(1/2) + ln 2)) = -5.5 dB, so that much reads as pure noise; a steady sine in the band's
// lines reads -25 dB or lower, so that is pure tone.
constexpr double kNoiseFlatness_dB = -5.5;
constexpr double kToneFlatness_dB = -25.0;
// A band narrower than this many lines (short blocks, low bands) has its flatness taken over this many lines
// around it: fewer lines cannot tell a tone from noise.
constexpr int kMinFlatnessLines = 8;
// Lines further below the mean of their band than this energy ratio (-40 dB) count as this far below: an
// empty line says no more about a tone than a faint one, and a noise that fills only part of a band must not
// read as a tone.
constexpr double kFlatnessFloor = 1e-4;

// Post-masking (BS.1387's forward masking): a block's threshold decays exponentially with the time constant
// tau(f) = tauMin + (100 Hz / f) (tau100 - tauMin), in seconds.
constexpr double kPostMaskingTauMin_s = 0.008;
constexpr double kPostMaskingTau100_s = 0.030;

// Pre-masking: a loud onset hides noise before it only briefly; the threshold before an onset falls off
// with this time constant (s), so that 20 ms before it it is some 17 dB below the onset's own.
constexpr double kPreMaskingTau_s = 0.005;

// Energies below this (in full-scale sine powers, -200 dB) count as silence: it keeps logarithms finite.
constexpr double kSilence = 1e-20;

// --- Arithmetic --------------------------------------------------------------------------------------------

constexpr double kLn2 = 0.69314718055994530942;
constexpr double kLog2Of10 = 3.32192809488736234787;

// log2(x) for x > 0: the exponent from frexp, the mantissa's logarithm from the atanh series, exact to
// about 1e-10.
double Log2(double x) {
    int exponent = 0;
    double mantissa = std::frexp(x, &exponent); // [0.5, 1)
    if (mantissa < 0.70710678118654752440) {
        mantissa *= 2;
        --exponent;
    }
    const double s = (mantissa - 1) / (mantissa + 1); // |s| < 0.172
    const double s2 = s * s;
    const double series = s * (2 + s2 * (2.0 / 3 + s2 * (2.0 / 5 + s2 * (2.0 / 7 + s2 * (2.0 / 9 + s2 * (2.0 / 11))))));
    return exponent + series / kLn2;
}

// 2^y: the integer part by ldexp, the fraction (centred on 1/2) by its Taylor series to the tenth power,
// exact to about 1e-11.
double Exp2(double y) {
    if (y < -1000)
        return 0;
    if (y > 1000)
        y = 1000;
    const double whole = std::floor(y);
    const double t = (y - whole - 0.5) * kLn2; // |t| <= 0.347
    const double sum =
        1 + t * (1 + t * (1.0 / 2 + t * (1.0 / 6 + t * (1.0 / 24 + t * (1.0 / 120 + t * (1.0 / 720 + t * (1.0 / 5040 +
        t * (1.0 / 40320 + t * (1.0 / 362880 + t * (1.0 / 3628800))))))))));
    return std::ldexp(sum * 1.41421356237309504880, static_cast<int>(whole));
}

double ToDecibels(double power) { return 10 / kLog2Of10 * Log2(std::max(power, kSilence)); }
double FromDecibels(double decibels) { return Exp2(decibels * kLog2Of10 / 10); }
double Pow(double x, double exponent) { return Exp2(exponent * Log2(x)); }

// Sound pressure level (dB SPL) of a mean-square power in the spectrum's scale, and back.
double LevelOfPower(double power) { return kFullScaleSineLevel_dB + ToDecibels(power / kFullScaleSinePower); }
double PowerOfLevel(double level) { return kFullScaleSinePower * FromDecibels(level - kFullScaleSineLevel_dB); }

// Traunmüller's critical-band rate (Bark) of a frequency (Hz), and its inverse.
double BarkOfHz(double hz) { return 26.81 * hz / (1960 + hz) - 0.53; }
double HzOfBark(double bark) { return 1960 * (bark + 0.53) / (26.28 - bark); }

// Terhardt's threshold in quiet (dB SPL) of a tone at hz.
double ThresholdInQuiet(double hz) {
    const double khz = hz / 1000;
    const double dip = khz - 3.3;
    return std::min(kThresholdInQuietCeiling_dB, 3.64 * Pow(khz, -0.8) - 6.5 * Exp2(-0.6 * dip * dip / kLn2) +
                                                     1e-3 * khz * khz * khz * khz + kThresholdInQuietOffset_dB);
}

// Where Terhardt's curve is lowest (Hz, found numerically; -5.0 dB SPL there): it falls to there and rises
// after, so the lowest point of a frequency range is at one of its ends or here.
constexpr double kQuietestHz = 3324.1;

constexpr int kGrid = BlockMask::kGridBands;

// The model's frequency grid: kGrid bands of equal width in Bark from 0 Hz to the Nyquist frequency.
struct Grid {
    double barkStep = 0; // every band's width in Bark
    std::array<double, kGrid + 1> edgeHz{};
    std::array<double, kGrid> centreBark{};
    std::array<double, kGrid> centreHz{};
    std::array<double, kGrid> widthHz{};
    std::array<double, kGrid> postMaskingTau_s{};
};

Grid MakeGrid(int sampleRate) {
    Grid grid;
    const double nyquist = sampleRate / 2.0;
    const double lowBark = BarkOfHz(0);
    const double barkStep = (BarkOfHz(nyquist) - lowBark) / kGrid;
    grid.barkStep = barkStep;
    for (int g = 0; g <= kGrid; ++g)
        grid.edgeHz[g] = g == 0 ? 0 : g == kGrid ? nyquist : HzOfBark(lowBark + g * barkStep);
    for (int g = 0; g < kGrid; ++g) {
        grid.centreBark[g] = lowBark + (g + 0.5) * barkStep;
        grid.centreHz[g] = HzOfBark(grid.centreBark[g]);
        grid.widthHz[g] = grid.edgeHz[g + 1] - grid.edgeHz[g];
        grid.postMaskingTau_s[g] =
            kPostMaskingTauMin_s + 100 / grid.centreHz[g] * (kPostMaskingTau100_s - kPostMaskingTauMin_s);
    }
    return grid;
}

// The part of line k (covering [k, k + 1) lineHz) that lies in [lowHz, highHz), as a fraction of the line.
double LineShare(int k, double lineHz, double lowHz, double highHz) {
    const double overlap = std::min((k + 1) * lineHz, highHz) - std::max(k * lineHz, lowHz);
    return overlap > 0 ? overlap / lineHz : 0;
}

// The lines [first, end) that touch [lowHz, highHz).
void LinesOf(double lowHz, double highHz, double lineHz, int lineCount, int* first, int* end) {
    *first = std::clamp(static_cast<int>(lowHz / lineHz), 0, lineCount);
    *end = std::clamp(static_cast<int>(std::ceil(highHz / lineHz)), *first, lineCount);
}

// Tonality in [0, 1] (0 noise, 1 a pure tone) of the lines [first, end), widened to kMinFlatnessLines.
double Tonality(const float* spectrum, int lineCount, int first, int end) {
    const int shortfall = kMinFlatnessLines - (end - first);
    if (shortfall > 0) {
        first -= shortfall / 2;
        end += shortfall - shortfall / 2;
        if (first < 0) {
            end -= first;
            first = 0;
        }
        if (end > lineCount) {
            first = std::max(0, first - (end - lineCount));
            end = lineCount;
        }
    }
    if (end - first < 2)
        return 0;
    const int count = end - first;
    double sum = 0;
    for (int k = first; k < end; ++k)
        sum += static_cast<double>(spectrum[k]) * spectrum[k];
    const double mean = sum / count + kSilence;
    const double floor = mean * kFlatnessFloor;
    // The geometric mean through a running product of the lines' shares of the mean (each within
    // [floor / mean, count]), its binary exponent taken out every few lines so that it never overflows.
    const double inverseMean = 1 / mean;
    double product = 1;
    long exponentSum = 0;
    for (int k = first; k < end; ++k) {
        product *= std::max(static_cast<double>(spectrum[k]) * spectrum[k], floor) * inverseMean;
        if ((k - first) % 8 == 7) {
            int exponent = 0;
            product = std::frexp(product, &exponent);
            exponentSum += exponent;
        }
    }
    const double flatness_dB = 10 / kLog2Of10 * ((exponentSum + Log2(product)) / count);
    return std::clamp((flatness_dB - kNoiseFlatness_dB) / (kToneFlatness_dB - kNoiseFlatness_dB), 0.0, 1.0);
}

} // namespace

MaskingModel::MaskingModel(int sampleRate) : sampleRate(sampleRate) {}

BlockMask MaskingModel::Mask(const float* spectrum, int blockLength, const BlockMask& previous,
                             const int* bandEdges, int bandCount, float* noisePerBand) const {
    assert(blockLength > 0 && bandCount >= 0 && bandEdges[bandCount] <= blockLength && "bands within the block");
    // The grid depends on the rate only; building it is a few hundred operations, less than one block's lines.
    const Grid grid = MakeGrid(sampleRate);
    const double lineHz = sampleRate / 2.0 / blockLength;
    const double seconds = static_cast<double>(blockLength) / sampleRate;

    // Each grid band's power (mean square, as a share of the block's) and tonality.
    std::array<double, kGrid> power{};
    std::array<double, kGrid> tonality{};
    for (int g = 0; g < kGrid; ++g) {
        int first = 0;
        int end = 0;
        LinesOf(grid.edgeHz[g], grid.edgeHz[g + 1], lineHz, blockLength, &first, &end);
        double energy = 0;
        for (int k = first; k < end; ++k)
            energy += static_cast<double>(spectrum[k]) * spectrum[k] * LineShare(k, lineHz, grid.edgeHz[g], grid.edgeHz[g + 1]);
        power[g] = energy / blockLength;
        tonality[g] = Tonality(spectrum, blockLength, first, end);
    }

    // Simultaneous masking: every band's power spread over the grid, the masked threshold the spread power
    // less the offset of the tonality that the maskers reaching the band have.
    std::array<double, kGrid> threshold{};
    std::array<double, kGrid> spread{};
    std::array<double, kGrid> spreadTonality{};
    // The grid is even in Bark, so a masker's reach falls by one factor per grid band on either side.
    const double lowerStep = FromDecibels(-kLowerSlope_dBPerBark * grid.barkStep);
    const double reachFloor = FromDecibels(-kSpreadingReach_dB);
    for (int masker = 0; masker < kGrid; ++masker) {
        if (power[masker] <= kSilence)
            continue;
        const double level = std::min(LevelOfPower(power[masker]), kUpperSlopeLevelCeiling_dB);
        const double upperSlope = kUpperSlopeBase_dBPerBark + kUpperSlopeFrequency_HzdBPerBark / grid.centreHz[masker] -
                                  kUpperSlopePerLevel_PerBark * level;
        const double upperStep = FromDecibels(-upperSlope * grid.barkStep);
        double reach = 1;
        for (int maskee = masker; maskee < kGrid && reach >= reachFloor; ++maskee, reach *= upperStep) {
            spread[maskee] += power[masker] * reach;
            spreadTonality[maskee] += power[masker] * reach * tonality[masker];
        }
        reach = lowerStep;
        for (int maskee = masker - 1; maskee >= 0 && reach >= reachFloor; --maskee, reach *= lowerStep) {
            spread[maskee] += power[masker] * reach;
            spreadTonality[maskee] += power[masker] * reach * tonality[masker];
        }
    }
    for (int g = 0; g < kGrid; ++g) {
        if (spread[g] <= 0)
            continue;
        const double tonal = spreadTonality[g] / spread[g];
        const double offset = tonal * kToneMaskingNoise_dB + (1 - tonal) * kNoiseMaskingNoise_dB;
        threshold[g] = spread[g] * FromDecibels(-offset);
    }

    // Temporal masking. A BlockMask holds the masking at its block's end. Over this block, what the block
    // before left decays (post-masking), and the end of the block, where it has decayed most, bounds the
    // noise: this block's own threshold or the decayed one, whichever is higher. Where this block is louder
    // than what came before, its noise also spreads before the onset, where only the masking from before and
    // the brief pre-masking of the onset hide it: the longer the block, the less of the onset's threshold is
    // left there.
    BlockMask mask;
    mask.seconds = static_cast<float>(seconds);
    mask.valid = true;
    const double preMasking = Exp2(-seconds / kPreMaskingTau_s / kLn2);
    std::array<double, kGrid> allowedPower{};
    for (int g = 0; g < kGrid; ++g) {
        const double before = previous.valid ? previous.energy[g] : 0;
        const double atEnd = std::max(threshold[g], before * Exp2(-seconds / grid.postMaskingTau_s[g] / kLn2));
        mask.energy[g] = static_cast<float>(atEnd);
        allowedPower[g] = std::min(atEnd, before + threshold[g] * preMasking);
    }

    // Each coding band's noise: spread evenly over its lines, it must stay under the threshold of every grid
    // band it reaches, or under the threshold in quiet, which holds for a critical band's noise power as a
    // whole.
    for (int b = 0; b < bandCount; ++b) {
        const double lowHz = bandEdges[b] * lineHz;
        const double highHz = bandEdges[b + 1] * lineHz;
        const int lines = bandEdges[b + 1] - bandEdges[b];
        if (lines <= 0) {
            noisePerBand[b] = 0;
            continue;
        }
        double densest = -1; // the lowest allowed power per Hz of the grid bands the band reaches
        for (int g = 0; g < kGrid; ++g) {
            if (grid.edgeHz[g + 1] <= lowHz || grid.edgeHz[g] >= highHz)
                continue;
            const double density = allowedPower[g] / grid.widthHz[g];
            densest = densest < 0 ? density : std::min(densest, density);
        }
        const double masked = std::max(densest, 0.0) * (highHz - lowHz);

        const double firstCentreHz = (bandEdges[b] + 0.5) * lineHz;
        const double lastCentreHz = (bandEdges[b + 1] - 0.5) * lineHz;
        const double quietestHz = std::clamp(kQuietestHz, firstCentreHz, lastCentreHz);
        const double criticalBands = std::max(1.0, BarkOfHz(highHz) - BarkOfHz(lowHz));
        const double quiet = PowerOfLevel(ThresholdInQuiet(quietestHz)) * criticalBands;

        // Powers are per sample; a band's noise energy in the spectrum's scale is blockLength times that.
        noisePerBand[b] = static_cast<float>(std::max(masked, quiet) * blockLength);
    }
    return mask;
}

} // namespace wmruntime::wma
