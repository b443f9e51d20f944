// SPDX-License-Identifier: LGPL-2.1-or-later
// Integer PCM to float and back, by the fixed rules the converters share.
#include "conversion/SampleConversion.h"

#include <cstdint>

void Pcm8ToFloat(const BYTE* source, float* target, DWORD count, DWORD stride) {
    for (DWORD i = 0; i < count; ++i) {
        target[i * stride] = static_cast<float>(static_cast<int>(source[i * stride]) - 128) / 128.0f;
    }
}

void Pcm16ToFloat(const BYTE* source, float* target, DWORD count, DWORD stride) {
    for (DWORD i = 0; i < count; ++i) {
        const BYTE* sample = source + 2 * i * stride;
        const int16_t value = static_cast<int16_t>(sample[0] | (sample[1] << 8));
        target[i * stride] = static_cast<float>(value) / 32768.0f;
    }
}

float Pcm24SampleToFloat(const BYTE* sample) {
    // The three bytes go to the top of a 32-bit integer, so the sign comes with them.
    const uint32_t bits =
        (uint32_t{sample[0]} << 8) | (uint32_t{sample[1]} << 16) | (uint32_t{sample[2]} << 24);
    return static_cast<float>(static_cast<int32_t>(bits)) / 2147483648.0f;
}

void Pcm24ToFloat(const BYTE* source, float* target, DWORD count, DWORD stride) {
    for (DWORD i = 0; i < count; ++i) {
        target[i * stride] = Pcm24SampleToFloat(source + 3 * i * stride);
    }
}

void FloatToPcm8(const float* source, BYTE* target, DWORD count, DWORD stride) {
    for (DWORD i = 0; i < count; ++i) {
        float scaled = source[i * stride] * 128.0f;
        // Clamped before the conversion to int, which is undefined outside int's range; every value in
        // [127, 128) truncates to 127 anyway.
        scaled = scaled >= 127.0f ? 127.0f : (scaled <= -128.0f ? -128.0f : scaled);
        target[i * stride] = static_cast<BYTE>(static_cast<int>(scaled) + 128);
    }
}

void FloatToPcm16(const float* source, BYTE* target, DWORD count, DWORD stride) {
    for (DWORD i = 0; i < count; ++i) {
        float scaled = source[i * stride] * 32768.0f;
        scaled = scaled >= 32767.0f ? 32767.0f : (scaled <= -32768.0f ? -32768.0f : scaled);
        const uint16_t bits = static_cast<uint16_t>(static_cast<int16_t>(scaled));
        BYTE* sample = target + 2 * i * stride;
        sample[0] = static_cast<BYTE>(bits & 0xFF);
        sample[1] = static_cast<BYTE>(bits >> 8);
    }
}

void FloatToPcm24Sample(float value, BYTE* sample) {
    const double clamped = value > 1.0f ? 1.0 : (value < -1.0f ? -1.0 : static_cast<double>(value));
    int64_t scaled = static_cast<int64_t>(clamped * 2147483648.0);
    if (scaled > 2147483647) {
        scaled = 2147483647;
    }
    // Bits 8 to 31 of the 32-bit value, least significant first.
    const uint32_t bits = static_cast<uint32_t>(scaled);
    sample[0] = static_cast<BYTE>(bits >> 8);
    sample[1] = static_cast<BYTE>(bits >> 16);
    sample[2] = static_cast<BYTE>(bits >> 24);
}

void FloatToPcm24(const float* source, BYTE* target, DWORD count, DWORD stride) {
    for (DWORD i = 0; i < count; ++i) {
        FloatToPcm24Sample(source[i * stride], target + 3 * i * stride);
    }
}
