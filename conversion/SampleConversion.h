// SPDX-License-Identifier: LGPL-2.1-or-later
// Conversions between integer PCM samples (8-bit unsigned, 16- and 24-bit signed little-endian) and floats
// in -1..+1. Into float every conversion is exact; out of float every one truncates toward zero and clamps.
// `count` is in samples; `stride` is the distance between consecutive samples, in samples, on both sides.
#pragma once

#include "platform/audio.h"

void Pcm8ToFloat(const BYTE* source, float* target, DWORD count, DWORD stride);
void Pcm16ToFloat(const BYTE* source, float* target, DWORD count, DWORD stride);
void Pcm24ToFloat(const BYTE* source, float* target, DWORD count, DWORD stride);
void FloatToPcm8(const float* source, BYTE* target, DWORD count, DWORD stride);
void FloatToPcm16(const float* source, BYTE* target, DWORD count, DWORD stride);
void FloatToPcm24(const float* source, BYTE* target, DWORD count, DWORD stride);

// One 24-bit sample each way, for the channel step that averages at that width.
float Pcm24SampleToFloat(const BYTE* sample);
void FloatToPcm24Sample(float value, BYTE* sample);
