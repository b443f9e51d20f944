// SPDX-License-Identifier: LGPL-2.1-or-later
// Writes an ASF file of one audio stream frame by frame, so that a process that dies, even in the middle of
// a write, leaves a file that readers play up to the last batch of frames written.
//
// The header goes out first as the header of a finished file with no packets. Every packet holds one media
// object of whole encoded frames. A packet is written in full, padding included, when its first frame
// arrives; each further frame goes into its padding and only then does the packet's header claim it. A
// batch of frames is written the same way: what fits the open packet goes into its padding and its header
// claims it, then the rest goes out as whole packets in one write; and only after that write does the
// header count the new packets (the Data Object's size and packet count, the file's size, packet count and
// durations). A kill can cut a write short anywhere, so the bytes past the counted packets may be a packet
// in part; readers stop at the end of the Data Object the header states and never see them. Until the
// header counts a packet they read to the end of the file, so the first packet goes out alone and within
// one page of the file, which a kill cannot cut (the system copies a write page by page and stops only
// between pages); the header is padded to make it so where needed, and no packet is larger than a page.
// The file on disk is therefore a valid ASF file at every moment. Finish cuts the file to the packets it
// counts and writes the final durations.
//
// A stream (a pipe) cannot be rewritten: its header says it is a broadcast whose sizes are unknown, and
// each packet goes out once, whole.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "wmruntime/AsfHeader.h"
#include "wmruntime/OutputFile.h"
#include "wmruntime/SequentialOutput.h"

namespace wmruntime {

class AsfWriter {
public:
    struct StreamTiming {
        DWORD sampleRate; // Hz
        int frameSamples; // samples per channel of one frame
        int framesPerPacket;
        // Where frames carry different lengths of audio: the samples per channel of a frame, from its bytes.
        std::function<int(const BYTE* frame)> samplesOf = nullptr;
    };

    // Creates (or empties) the file of a Windows file name (see OutputFile) and writes its header. The
    // packet size in info must be AsfWriter::PacketSize of the frames per packet and block size.
    static HRESULT Create(const WideString& fileName, const AsfFileInfo& info, const StreamTiming& timing,
                          std::unique_ptr<AsfWriter>* writer);
    ~AsfWriter();
    AsfWriter(const AsfWriter&) = delete;
    AsfWriter& operator=(const AsfWriter&) = delete;

    // The bytes of a packet that holds that many frames.
    static DWORD PacketSize(int framesPerPacket, WORD blockAlign);

    // How many frames a packet holds: enough for some 3200 bytes of payload, which keeps the 28 bytes of
    // packet overhead near 1% and the padding of the last packet (all that packets cost a file otherwise)
    // small; never more than a second of audio or the stream's buffer window, and at least one frame.
    static int FramesPerPacket(WORD blockAlign, int frameSamples, DWORD sampleRate, DWORD bufferWindow);

    // Encoded frames of blockAlign bytes each, count of them one after another; they are in the file and
    // counted by its header when this returns, written with at most five system calls.
    HRESULT AddFrames(const BYTE* frames, size_t count);

    // For a stream whose rate is known only at its end: what Finish states as the format's byte rate and
    // the stream's average bit rate, in place of those of the header first written.
    void StateRates(DWORD formatByteRate, DWORD averageBitrate);

    // Completes and closes the file: duration is the stream's playing time in 100 ns units. A close that
    // fails is a failed write: the last bytes may not have reached the disk.
    HRESULT Finish(uint64_t duration);

    uint64_t FramesWritten() const { return frames; }

private:
    AsfWriter(std::unique_ptr<OutputFile> file, const AsfFileInfo& info, const StreamTiming& timing,
              AsfHeaderLayout layout);

    HRESULT WriteAt(uint64_t offset, const BYTE* data, size_t size);
    std::vector<BYTE> PacketHeader(uint64_t packetNumber, uint64_t firstSample, uint64_t sampleCount,
                                   int frameCount) const;
    uint64_t SamplesOf(const BYTE* frames, size_t count) const;

    HRESULT CloseFile();
    // The header image's counts for the packets written and the duration (100 ns units), with the flags
    // of a finished, seekable file; WriteCounts also puts them in the file.
    void StateCounts(uint64_t duration);
    HRESULT WriteCounts(uint64_t duration);
    uint64_t FramesDuration() const; // of the frames written, in 100 ns units

    std::unique_ptr<OutputFile> file;         // closed by Finish, else when the writer goes
    std::unique_ptr<SequentialOutput> stream; // set when the file cannot seek; writes to `file`
    DWORD preroll;
    DWORD packetSize;
    WORD blockAlign;
    BYTE streamNumber;
    StreamTiming timing;
    AsfHeaderLayout layout;

    uint64_t packets = 0;          // packets in the file, the open one included
    int framesInPacket = 0;        // frames of the open packet; 0 when there is none
    uint64_t packetFirstSample = 0; // the open packet's first sample
    uint64_t packetSamples = 0;     // and its samples
    uint64_t frames = 0;            // frames written
    uint64_t samples = 0;           // their samples per channel
    bool ratesStated = false;       // StateRates was called: the two fields below go into the header
    DWORD formatByteRate = 0;
    DWORD averageBitrate = 0;
};

} // namespace wmruntime
