// SPDX-License-Identifier: LGPL-2.1-or-later
// Writing an ASF file frame by frame.
#include "wmruntime/AsfWriter.h"

#include <algorithm>
#include <utility>

#include "platform/ComGuard.h"
#include "platform/WmContract.h"
#include "wmruntime/ByteWriter.h"

namespace wmruntime {

namespace {

// The packet layout: error correction data (3 bytes), payload parsing information (10 bytes) and one
// payload header (15 bytes: stream, media object number, offset, replicated data of size and time).
const BYTE kErrorCorrectionFlags = 0x82; // present, two bytes of data
const BYTE kLengthTypeFlags = 0x10;      // padding length is a WORD; packet length absent: the fixed size
const BYTE kPropertyFlags = 0x5D;        // replicated data length BYTE, offset DWORD, object number BYTE
const BYTE kKeyFrame = 0x80;
const BYTE kReplicatedDataLength = 8;
const DWORD kPacketHeaderSize = 28;
// The bytes from the padding length to the end of the media object size: what changes as a packet grows.
const size_t kGrowingFieldsAt = 5;
const size_t kGrowingFieldsEnd = 24;

const DWORD kPacketPayloadTarget = 3200;
const DWORD kLongestPacket = 1000; // milliseconds

uint32_t Milliseconds(uint64_t samples, DWORD sampleRate) {
    return static_cast<uint32_t>(samples * 1000 / sampleRate);
}

} // namespace

DWORD AsfWriter::PacketSize(int framesPerPacket, WORD blockAlign) {
    return kPacketHeaderSize + static_cast<DWORD>(framesPerPacket) * blockAlign;
}

int AsfWriter::FramesPerPacket(WORD blockAlign, int frameSamples, DWORD sampleRate, DWORD bufferWindow) {
    if (blockAlign == 0 || frameSamples < 1) {
        return 1;
    }
    const uint64_t bySize = std::min<uint64_t>((kPacketPayloadTarget + blockAlign - 1) / blockAlign,
                                               (kAsfPageSize - kPacketHeaderSize) / blockAlign);
    const uint64_t longest = std::min(kLongestPacket, bufferWindow);
    const uint64_t byDuration = longest * sampleRate / (1000 * static_cast<uint64_t>(frameSamples));
    return static_cast<int>(std::max<uint64_t>(1, std::min(bySize, byDuration)));
}

HRESULT AsfWriter::Create(const WideString& fileName, const AsfFileInfo& info, const StreamTiming& timing,
                          std::unique_ptr<AsfWriter>* writer) {
    if (timing.framesPerPacket < 1 ||
        info.packetSize != PacketSize(timing.framesPerPacket, info.blockAlign) ||
        info.packetSize - kPacketHeaderSize > 0xFFFF || timing.sampleRate == 0 || timing.frameSamples < 1) {
        return E_INVALIDARG;
    }
    std::unique_ptr<OutputFile> file;
    const HRESULT opened = OutputFile::Open(fileName, &file);
    if (FAILED(opened)) {
        return opened;
    }
    const bool seekable = file->Seekable();
    // The header and the writer allocate; the file stays owned until the writer holds it.
    return GuardedCall([&] {
        std::unique_ptr<AsfWriter> created(
            new AsfWriter(std::move(file), info, timing, BuildAsfHeader(info)));
        if (!seekable) {
            // Only the open packet is ever rewritten, so one packet is all that must wait.
            created->stream.reset(new SequentialOutput(created->file.get(), info.packetSize));
        } else {
            // A file starts as a finished file of no packets, and counts its packets as they come.
            created->StateCounts(0);
        }
        const HRESULT hr = created->WriteAt(0, created->layout.bytes.data(), created->layout.bytes.size());
        if (FAILED(hr)) {
            return hr;
        }
        *writer = std::move(created);
        return S_OK;
    });
}

AsfWriter::AsfWriter(std::unique_ptr<OutputFile> outputFile, const AsfFileInfo& info,
                     const StreamTiming& streamTiming, AsfHeaderLayout headerLayout)
    : file(std::move(outputFile)), preroll(info.preroll), packetSize(info.packetSize),
      blockAlign(info.blockAlign), streamNumber(static_cast<BYTE>(info.streamNumber)), timing(streamTiming),
      layout(std::move(headerLayout)) {}

AsfWriter::~AsfWriter() {
    // A run that ends without Finish still gives a pipe its last frames: the open packet is valid as it is.
    if (stream) {
        stream->Flush();
    }
}

HRESULT AsfWriter::CloseFile() {
    return file->Close();
}

HRESULT AsfWriter::WriteAt(uint64_t offset, const BYTE* data, size_t size) {
    if (stream) {
        return stream->WriteAt(offset, data, size);
    }
    return file->WriteAt(offset, data, size);
}

uint64_t AsfWriter::SamplesOf(const BYTE* data, size_t count) const {
    if (!timing.samplesOf) {
        return count * static_cast<uint64_t>(timing.frameSamples);
    }
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        total += static_cast<uint64_t>(timing.samplesOf(data + i * blockAlign));
    }
    return total;
}

std::vector<BYTE> AsfWriter::PacketHeader(uint64_t packetNumber, uint64_t firstSample, uint64_t sampleCount,
                                          int frameCount) const {
    const uint32_t mediaTime = Milliseconds(firstSample, timing.sampleRate);
    const DWORD payloadSize = static_cast<DWORD>(frameCount) * blockAlign;

    ByteWriter header;
    header.Byte(kErrorCorrectionFlags);
    header.Byte(0);
    header.Byte(0);
    header.Byte(kLengthTypeFlags);
    header.Byte(kPropertyFlags);
    header.Word(static_cast<uint16_t>(packetSize - kPacketHeaderSize - payloadSize));
    header.Dword(mediaTime); // send time: data is sent when its audio begins
    header.Word(static_cast<uint16_t>(Milliseconds(sampleCount, timing.sampleRate)));
    header.Byte(static_cast<BYTE>(streamNumber | kKeyFrame));
    header.Byte(static_cast<BYTE>(packetNumber & 0xFF));
    header.Dword(0); // the whole media object is in this packet
    header.Byte(kReplicatedDataLength);
    header.Dword(payloadSize);
    header.Dword(preroll + mediaTime); // presentation times are offset by the preroll
    return header.Bytes();
}

void AsfWriter::StateRates(DWORD byteRate, DWORD bitrate) {
    ratesStated = true;
    formatByteRate = byteRate;
    averageBitrate = bitrate;
}

void AsfWriter::StateCounts(uint64_t duration) {
    const uint64_t fileSize = layout.bytes.size() + packets * packetSize;
    struct Field {
        size_t at;
        uint64_t value;
    };
    const Field fields[] = {
        {layout.dataObjectSizeAt,
         (layout.bytes.size() - layout.dataObjectSizeAt + 16) + packets * packetSize},
        {layout.totalDataPacketsAt, packets},
        {layout.fileSizeAt, fileSize},
        {layout.dataPacketsCountAt, packets},
        {layout.playDurationAt, duration + preroll * kUnitsPerMillisecond},
        {layout.sendDurationAt, duration},
    };
    for (const Field& field : fields) {
        for (int i = 0; i < 8; ++i) {
            layout.bytes[field.at + i] = static_cast<BYTE>(field.value >> (8 * i));
        }
    }
    const DWORD flags = kAsfSeekable;
    for (int i = 0; i < 4; ++i) {
        layout.bytes[layout.flagsAt + i] = static_cast<BYTE>(flags >> (8 * i));
    }
}

HRESULT AsfWriter::WriteCounts(uint64_t duration) {
    StateCounts(duration);
    // Two writes of the header image: the Data Object's size and packet count, and the file properties
    // from the file size to the flags. The bytes between the fields go out unchanged.
    const size_t ranges[][2] = {
        {layout.dataObjectSizeAt, layout.totalDataPacketsAt + 8},
        {layout.fileSizeAt, layout.flagsAt + 4},
    };
    for (const auto& range : ranges) {
        const HRESULT hr = WriteAt(range[0], layout.bytes.data() + range[0], range[1] - range[0]);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

uint64_t AsfWriter::FramesDuration() const {
    return samples * kUnitsPerSecond / timing.sampleRate;
}

HRESULT AsfWriter::AddFrames(const BYTE* data, size_t count) {
    const size_t perPacket = static_cast<size_t>(timing.framesPerPacket);
    // The first packet goes out alone, within its page (see BuildAsfHeader), and is counted before any
    // other follows it: until the header counts a packet, readers look to the end of the file.
    if (!stream && packets == 0 && count > perPacket) {
        const HRESULT hr = AddFrames(data, perPacket);
        return FAILED(hr) ? hr : AddFrames(data + perPacket * blockAlign, count - perPacket);
    }
    const uint64_t packetsStart = layout.bytes.size();
    // The file must hold a beginning of the stream at every moment: the frames that fit the open packet
    // go into its padding and its header claims them before any packet after it is written.
    const size_t intoOpen =
        framesInPacket == 0 ? 0 : std::min(count, perPacket - static_cast<size_t>(framesInPacket));
    if (intoOpen > 0) {
        const uint64_t packetStart = packetsStart + (packets - 1) * packetSize;
        HRESULT hr =
            WriteAt(packetStart + kPacketHeaderSize + static_cast<uint64_t>(framesInPacket) * blockAlign,
                    data, intoOpen * blockAlign);
        if (FAILED(hr)) {
            return hr;
        }
        // The frames lie in the padding until the header counts them.
        const uint64_t added = SamplesOf(data, intoOpen);
        const std::vector<BYTE> header = PacketHeader(packets - 1, packetFirstSample, packetSamples + added,
                                                      framesInPacket + static_cast<int>(intoOpen));
        hr = WriteAt(packetStart + kGrowingFieldsAt, header.data() + kGrowingFieldsAt,
                     kGrowingFieldsEnd - kGrowingFieldsAt);
        if (FAILED(hr)) {
            return hr;
        }
        framesInPacket += static_cast<int>(intoOpen);
        frames += intoOpen;
        samples += added;
        packetSamples += added;
    }
    if (intoOpen == count) {
        return stream ? S_OK : WriteCounts(FramesDuration());
    }
    // The rest goes out as whole packets, padding included, in one write.
    std::vector<BYTE> bytes;
    bytes.reserve((count - intoOpen + perPacket - 1) / perPacket * packetSize);
    uint64_t newPackets = 0;
    size_t lastPacketFrames = 0;
    uint64_t newSamples = 0;
    uint64_t lastPacketSamples = 0;
    for (size_t at = intoOpen; at < count; at += perPacket) {
        lastPacketFrames = std::min(perPacket, count - at);
        lastPacketSamples = SamplesOf(data + at * blockAlign, lastPacketFrames);
        const std::vector<BYTE> header = PacketHeader(packets + newPackets, samples + newSamples, lastPacketSamples,
                                                      static_cast<int>(lastPacketFrames));
        newSamples += lastPacketSamples;
        const size_t packetAt = bytes.size();
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.insert(bytes.end(), data + at * blockAlign, data + (at + lastPacketFrames) * blockAlign);
        bytes.resize(packetAt + packetSize, 0);
        ++newPackets;
    }
    const HRESULT hr = WriteAt(packetsStart + packets * packetSize, bytes.data(), bytes.size());
    if (FAILED(hr)) {
        return hr;
    }
    packets += newPackets;
    frames += count - intoOpen;
    samples += newSamples;
    framesInPacket = static_cast<int>(lastPacketFrames);
    packetSamples = lastPacketSamples;
    packetFirstSample = samples - lastPacketSamples;
    // Only now does the header count the new packets: until then a write cut short by a kill lies past
    // what the header counts, where readers do not look.
    return stream ? S_OK : WriteCounts(FramesDuration());
}

HRESULT AsfWriter::Finish(uint64_t duration) {
    // A stream's header went out first, with its sizes unknown, and stays the broadcast header it is.
    if (stream) {
        const HRESULT flushed = stream->Flush();
        return FAILED(flushed) ? flushed : CloseFile();
    }
    // A write that failed part way may have left bytes beyond the last packet the file counts.
    const uint64_t fileSize = layout.bytes.size() + packets * packetSize;
    HRESULT hr = file->Truncate(fileSize);
    if (FAILED(hr)) {
        return hr;
    }
    hr = WriteCounts(duration);
    if (SUCCEEDED(hr) && ratesStated) {
        for (const auto& field : {std::make_pair(layout.formatByteRateAt, formatByteRate),
                                  std::make_pair(layout.averageBitrateAt, averageBitrate)}) {
            BYTE bytes[4];
            for (int i = 0; i < 4; ++i) {
                bytes[i] = static_cast<BYTE>(field.second >> (8 * i));
            }
            hr = FAILED(hr) ? hr : WriteAt(field.first, bytes, sizeof(bytes));
        }
    }
    return FAILED(hr) ? hr : CloseFile();
}

} // namespace wmruntime
