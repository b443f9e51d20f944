// SPDX-License-Identifier: LGPL-2.1-or-later
// How the runtime spreads the encoding of one file over threads, kept as a Windows component keeps its
// settings: the registry value EncoderThreads (REG_DWORD) under HKEY_CURRENT_USER\Software\Scrivane\Runtime,
// overridden by the environment variable SCRIVANE_ENCODER_THREADS.
#pragma once

namespace wmruntime {

struct EncoderThreading {
    // Threads that encode one file. 1 encodes every frame on the writer's caller as it completes; more cut
    // the stream into segments encoded side by side (see SegmentedEncoder).
    unsigned threads = 1;
    // Samples (per channel) of a segment's own, rounded down to whole codec frames: counted in samples, so
    // that a codec with long frames holds no more audio in flight than one with short ones. Each segment's
    // encoder is primed with the frames before it, work that is thrown away: 131072 samples are 64 frames of
    // 2048, which keep that near 1.5% for such a codec. A segment keeps the float samples of its frames
    // (1 MiB of 44.1 kHz stereo), and two segments per thread are in flight, so sixteen threads need some
    // 32 MiB whatever the input's length; and at some 30 ms of work a segment is short enough that the last
    // one, which the end of the stream waits for alone, costs little.
    int segmentSamples = 131072;

    // The settings of this process and user; a thread count that is missing, 0 or unreadable falls back to
    // the next source, and in the end to the processors this process may run on (UsableProcessors).
    static EncoderThreading Read();
};

} // namespace wmruntime
