// SPDX-License-Identifier: LGPL-2.1-or-later
// RIFF/WAVE parsing: the chunks are walked in order, unknown ones skipped (with their pad byte), until the
// data chunk. A data chunk that declares more than arrives is read as far as it goes and the shortfall
// reported; the RIFF size is not trusted for anything, as writers often get it wrong by a pad byte.
#include "tools/scrivane-encode/input/WavReader.h"

#include <algorithm>
#include <cstring>

#include "tools/scrivane-encode/input/FloatSamples.h"

namespace scrivane_encode {

namespace {

// The RIFF size fields that streaming writers put in a header they cannot go back to.
bool IsUnknownSize(uint32_t size) {
    return size == 0 || size == 0xFFFFFFFFu;
}

// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would be
// shifted into the sign bit. The bytes 44 AC 00 00 give 0xAC44, 44100.
uint32_t ReadLittle32(const BYTE* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint64_t ReadLittle64(const BYTE* bytes) {
    return uint64_t(ReadLittle32(bytes)) | uint64_t(ReadLittle32(bytes + 4)) << 32;
}

uint16_t ReadLittle16(const BYTE* bytes) {
    return uint16_t(bytes[0] | bytes[1] << 8);
}

// The KSDATAFORMAT_SUBTYPE_ audio subformats: a format tag in the first field and a fixed tail.
bool IsAudioSubFormat(const GUID& guid, WORD tag) {
    static const BYTE tail[8] = {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    return guid.Data1 == tag && guid.Data2 == 0x0000 && guid.Data3 == 0x0010 &&
           std::memcmp(guid.Data4, tail, sizeof(tail)) == 0;
}

} // namespace

// Each mask has as many bits set as there are channels. The low-frequency speaker is present for 6
// and 8 channels but not for 7, which has the side pair in addition to the layout for 5. Any other
// count gives 0.
DWORD DefaultChannelMask(WORD channels) {
    switch (channels) {
    case 1:
        return SPEAKER_FRONT_CENTER;
    case 2:
        return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    case 3:
        return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER;
    case 4:
        return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
    case 5:
        return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_BACK_LEFT |
               SPEAKER_BACK_RIGHT;
    case 6:
        return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY |
               SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT;
    case 7:
        return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_BACK_LEFT |
               SPEAKER_BACK_RIGHT | SPEAKER_SIDE_LEFT | SPEAKER_SIDE_RIGHT;
    case 8:
        return SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT | SPEAKER_FRONT_CENTER | SPEAKER_LOW_FREQUENCY |
               SPEAKER_BACK_LEFT | SPEAKER_BACK_RIGHT | SPEAKER_SIDE_LEFT | SPEAKER_SIDE_RIGHT;
    default:
        return 0;
    }
}

WavReader::WavReader(InputStream& stream) : stream_(stream) {}

// position_ advances by what really arrived, even on a short read, so it keeps matching the
// stream's place.
bool WavReader::ReadExact(void* target, size_t bytes) {
    const size_t got = stream_.ReadFully(target, bytes);
    position_ += static_cast<int64_t>(got);
    return got == bytes;
}

// Reads and discards instead of seeking, so it works on a pipe as well. 10000 bytes go in steps of
// 4096, 4096 and 1808.
bool WavReader::Skip(uint64_t bytes) {
    BYTE scratch[4096];
    while (bytes > 0) {
        const size_t step = bytes < sizeof(scratch) ? static_cast<size_t>(bytes) : sizeof(scratch);
        if (!ReadExact(scratch, step)) {
            return false;
        }
        bytes -= step;
    }
    return true;
}

std::string WavReader::FileSampleDescription() const {
    return std::to_string(fileBits_) + (floatSamples_ ? "-bit float" : "-bit");
}

// Fills the fields that describe the file's samples, checks them, and builds the delivered format
// last. The later code divides by the frame size and the sample rate, and relies on the checks
// here to keep both above zero.
WavStatus WavReader::ParseFormat(uint32_t chunkSize, std::string* error) {
    if (chunkSize < 16) {
        *error =
            "the format chunk is " + std::to_string(chunkSize) + " bytes, shorter than a PCM format record";
        return WavStatus::Malformed;
    }
    BYTE block[40] = {};
    // At most 40 bytes are kept, enough for the extensible record. The rest is skipped along with
    // the pad byte that follows an odd size: a chunk of 41 bytes keeps 40 and skips 2.
    const uint32_t kept = chunkSize < sizeof(block) ? chunkSize : sizeof(block);
    if (!ReadExact(block, kept) || !Skip(uint64_t(chunkSize - kept) + (chunkSize & 1))) {
        *error = "the file ends inside its format chunk";
        return WavStatus::Malformed;
    }
    WORD tag = ReadLittle16(block);
    channels_ = ReadLittle16(block + 2);
    sampleRate_ = ReadLittle32(block + 4);
    const WORD blockAlign = ReadLittle16(block + 12);
    fileBits_ = ReadLittle16(block + 14);
    fileValidBits_ = fileBits_;

    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        // The basic record takes 18 bytes including its extension size, and the extension needs 22
        // more, which makes the 40. Both the chunk and the declared extension must be long enough.
        if (chunkSize < 40 || ReadLittle16(block + 16) < 22) {
            *error = "the extensible format chunk is too short to hold its channel mask and subformat";
            return WavStatus::Malformed;
        }
        const WORD validBits = ReadLittle16(block + 18);
        channelMask_ = ReadLittle32(block + 20);
        GUID subFormat;
        std::memcpy(&subFormat, block + 24, sizeof(GUID));
        // From here on `tag` holds the real sample type, so the checks below treat extensible and
        // plain files alike.
        if (IsAudioSubFormat(subFormat, WAVE_FORMAT_PCM)) {
            tag = WAVE_FORMAT_PCM;
        } else if (IsAudioSubFormat(subFormat, WAVE_FORMAT_IEEE_FLOAT)) {
            tag = WAVE_FORMAT_IEEE_FLOAT;
        } else {
            *error = "the extensible format's subformat is neither integer PCM nor IEEE float";
            return WavStatus::Unsupported;
        }
        if (validBits > fileBits_) {
            *error = "the extensible format declares " + std::to_string(validBits) + " valid bits in " +
                     std::to_string(fileBits_) + "-bit samples";
            return WavStatus::Malformed;
        }
        if (validBits != 0) { // 0: the writer did not say, so every bit counts
            fileValidBits_ = validBits;
        }
        extensible_ = true;
    }
    floatSamples_ = tag == WAVE_FORMAT_IEEE_FLOAT;
    if (tag != WAVE_FORMAT_PCM && !floatSamples_) {
        *error = "the audio is neither PCM nor IEEE float (format tag " + std::to_string(tag) + ")";
        return WavStatus::Unsupported;
    }

    if (channels_ < 1 || channels_ > 8) {
        *error = "the file has " + std::to_string(channels_) + " channels; 1 to 8 are supported";
        return WavStatus::Unsupported;
    }
    // The sizes allowed depend on the sample type: 24 bits pass as integers but are refused as
    // floats, and 64 bits the other way round.
    if (floatSamples_ ? fileBits_ != 32 && fileBits_ != 64
                      : fileBits_ != 8 && fileBits_ != 16 && fileBits_ != 24 && fileBits_ != 32) {
        *error = "the file has " + FileSampleDescription() +
                 " samples; 8, 16, 24 and 32-bit PCM and 32 and 64-bit float are supported";
        return WavStatus::Unsupported;
    }
    if (sampleRate_ == 0) {
        *error = "the file's sample rate is 0";
        return WavStatus::Malformed;
    }
    if (sampleRate_ > kHighestSampleRate) {
        *error = "the file's sample rate of " + std::to_string(sampleRate_) + " Hz is above the " +
                 std::to_string(kHighestSampleRate) + " Hz this tool encodes";
        return WavStatus::Unsupported;
    }
    // Two channels of 24 bits make 6 bytes. A file whose own block alignment differs is refused,
    // since every read and every length below is counted in these frames.
    fileFrameBytes_ = DWORD(channels_) * fileBits_ / 8;
    if (blockAlign != fileFrameBytes_) {
        *error = "the file's block alignment " + std::to_string(blockAlign) + " does not match " +
                 std::to_string(channels_) + " channels of " + std::to_string(fileBits_) + " bits";
        return WavStatus::Malformed;
    }
    // An extensible file keeps the mask it gave, even a mask of 0; the default is only for files
    // that have no field for one.
    if (!extensible_) {
        channelMask_ = DefaultChannelMask(channels_);
    }
    // Float samples are delivered as 24-bit integers. Integer samples keep their width unless
    // DeliverAtMost24Bits is called later.
    SetDeliveredFormat(floatSamples_ ? 24 : fileBits_);
    return WavStatus::Ok;
}

// Runs once from ParseFormat and perhaps again from DeliverAtMost24Bits, so it starts from a
// zeroed structure and leaves nothing of an earlier format behind. Stereo at 48000 Hz and 24 bits
// gives a block of 6 bytes and 288000 bytes per second.
void WavReader::SetDeliveredFormat(WORD bits) {
    deliveredBits_ = bits;
    format_ = WAVEFORMATEXTENSIBLE{};
    WAVEFORMATEX& wave = format_.Format;
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = channels_;
    wave.nSamplesPerSec = sampleRate_;
    wave.nBlockAlign = WORD(channels_ * bits / 8);
    // Below kHighestSampleRate x 8 channels x 4 bytes: the product fits its 32 bits.
    wave.nAvgBytesPerSec = DWORD(uint64_t(sampleRate_) * wave.nBlockAlign);
    wave.wBitsPerSample = bits;
    // More than two channels always travel as WAVEFORMATEXTENSIBLE, so the channel order is never guessed.
    if (extensible_ || channels_ > 2) {
        // Converted samples use all their bits. Unconverted ones keep the file's count, such as 20
        // valid bits in 24-bit samples.
        format_.Samples.wValidBitsPerSample = Converts() ? bits : fileValidBits_;
        format_.dwChannelMask = channelMask_;
        format_.SubFormat =
            GUID{WAVE_FORMAT_PCM, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
        wave.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        wave.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    }
}

void WavReader::DeliverAtMost24Bits() {
    // Float files already deliver 24 bits. For 32-bit integers the block size shrinks from 4 to 3
    // bytes a channel, so whoever reads Format has to do so after this call.
    if (!floatSamples_ && fileBits_ == 32) {
        SetDeliveredFormat(24);
    }
}

WavStatus WavReader::ParseDs64(uint32_t chunkSize, std::string* error) {
    // riffSize, dataSize and sampleCount (64 bits each), then a table of other chunks' sizes: not needed.
    BYTE sizes[24];
    // The size is tested first, which keeps the subtraction in the Skip below from wrapping.
    if (chunkSize < sizeof(sizes) || !ReadExact(sizes, sizeof(sizes)) ||
        !Skip(uint64_t(chunkSize) - sizeof(sizes) + (chunkSize & 1))) {
        *error = "the ds64 chunk of the RF64 file is too short or cut off";
        return WavStatus::Malformed;
    }
    ds64DataBytes_ = ReadLittle64(sizes + 8);
    return WavStatus::Ok;
}

// Called with position_ at the first audio byte. Sets dataBytes_ to the declared audio in whole
// frames, or to -1 for reading until the stream ends.
WavStatus WavReader::ParseDataSize(uint32_t chunkSize, bool sizesKnown, std::string* error) {
    const bool seekable = stream_.Size() >= 0;
    uint64_t declared = chunkSize;
    bool unknown = !sizesKnown || chunkSize == 0xFFFFFFFFu;
    // In an RF64 file, all ones in the chunk mean that the ds64 size counts. Any other chunk size
    // is used as it stands.
    if (rf64_ && chunkSize == 0xFFFFFFFFu) {
        declared = ds64DataBytes_;
        unknown = false;
    }
    // A zero size (in the chunk, or in the ds64 chunk of an RF64 file) is a placeholder when audio follows
    // it (or may, on a pipe): a writer that could not go back to fill it in.
    if (declared == 0 && (!seekable || stream_.Size() > position_)) {
        unknown = true;
    }
    if (unknown) {
        dataBytes_ = -1;
        if (seekable) {
            notes_.push_back("the data chunk gives no size; the audio is read to the end of the file");
        }
        return WavStatus::Ok;
    }
    // Must come before the conversion below, where a larger value would turn negative and could
    // pass for an unknown size.
    if (declared > uint64_t(INT64_MAX)) {
        *error = "the data chunk declares " + std::to_string(declared) + " bytes, more than any file holds";
        return WavStatus::Malformed;
    }
    // A partial frame at the end is left out: 1003 bytes in frames of 4 become 1000.
    dataBytes_ = int64_t(declared - declared % fileFrameBytes_);
    // A shortfall is only noted. Read stops where the stream does, and MissingSeconds then tells
    // how much never came.
    if (seekable && stream_.Size() - position_ < dataBytes_) {
        notes_.push_back("the data chunk declares " + std::to_string(declared) +
                         " bytes but the file holds " + std::to_string(stream_.Size() - position_));
    }
    return WavStatus::Ok;
}

// Walks the chunks until both format and audio are found. On Ok the stream stands at the first
// audio byte, ready for Read, and format_ and dataBytes_ are set.
WavStatus WavReader::Open(std::string* error) {
    BYTE riff[12];
    const size_t got = stream_.ReadFully(riff, sizeof(riff));
    position_ = static_cast<int64_t>(got);
    // Only an error before the first byte counts as unreadable; a stream that fails later is
    // judged by the header bytes that did arrive.
    if (got == 0 && !stream_.Error().empty()) {
        *error = "the input cannot be read: " + stream_.Error();
        return WavStatus::Unreadable;
    }
    rf64_ = got >= 4 && (std::memcmp(riff, "RF64", 4) == 0 || std::memcmp(riff, "BW64", 4) == 0);
    // The WAVE mark is tested only when all 12 bytes arrived. An input cut after "RIFF" is thus
    // reported below as a truncated header and not as some other kind of file.
    if (got < 4 || (std::memcmp(riff, "RIFF", 4) != 0 && !rf64_) ||
        (got == sizeof(riff) && std::memcmp(riff + 8, "WAVE", 4))) {
        *error = "the input is not a WAV file (no RIFF/WAVE header)";
        return WavStatus::NotWav;
    }
    if (got < sizeof(riff)) {
        *error = "the file ends inside its RIFF header";
        return WavStatus::Malformed;
    }
    // An RF64 header has its real sizes in the ds64 chunk, so a placeholder here says nothing
    // about them. In a plain RIFF file it marks the data size as unknown too.
    const bool sizesKnown = rf64_ || !IsUnknownSize(ReadLittle32(riff + 4));

    bool haveFormat = false;
    // A data chunk met before the format chunk, in a file that can seek: its header's end and its size.
    int64_t dataBefore = -1;
    uint32_t dataBeforeSize = 0;
    // `first` holds for one chunk only, and `continue` clears it as well. The loop ends at the
    // audio or at an error, at the latest when no further 8-byte header can be read.
    for (bool first = true;; first = false) {
        BYTE header[8];
        if (!ReadExact(header, sizeof(header))) {
            *error = haveFormat ? "the file has no data chunk" : "the file ends before its format chunk";
            return WavStatus::Malformed;
        }
        const uint32_t chunkSize = ReadLittle32(header + 4);
        if (rf64_ && first) {
            if (std::memcmp(header, "ds64", 4) != 0) {
                *error = "the RF64 file does not start with its ds64 chunk";
                return WavStatus::Malformed;
            }
            const WavStatus status = ParseDs64(chunkSize, error);
            if (status != WavStatus::Ok) {
                return status;
            }
            continue;
        }
        // Handled ahead of the size check below, so that a data chunk longer than the file reaches
        // ParseDataSize, which accepts it with a note.
        if (std::memcmp(header, "data", 4) == 0) {
            if (haveFormat) {
                return ParseDataSize(chunkSize, sizesKnown, error);
            }
            // A file can be read in any order, as FFmpeg reads it: the format is looked for after the audio,
            // which is read from its place once the format is known. A pipe cannot go back.
            const bool skippable = sizesKnown && !rf64_ && stream_.Size() >= 0 &&
                                   position_ + int64_t(chunkSize) <= stream_.Size();
            // The place of the next chunk, pad byte included: audio of 1001 bytes starting at 20
            // leads to 1022. The sum is done in 64 bits because a chunk size can fill all 32.
            const int64_t next = position_ + int64_t(chunkSize) + (chunkSize & 1);
            // `skippable` is tested first, so a pipe is never asked to seek. A second data chunk
            // before the format is refused, as only one place is remembered.
            if (!skippable || dataBefore >= 0 || !stream_.SeekTo(next)) {
                *error = stream_.Size() < 0 ? "the data chunk comes before the format chunk, which a pipe "
                                              "cannot go back for; give the file itself"
                                            : "the data chunk comes before the format chunk";
                return WavStatus::Malformed;
            }
            // Saved before position_ moves on: this is where the audio starts, and the way back
            // once the format is known.
            dataBefore = position_;
            dataBeforeSize = chunkSize;
            position_ = next;
            continue;
        }
        // Refuses an impossible size at once when the file's length is known. On a pipe it shows
        // only when the reads run dry.
        if (stream_.Size() >= 0 && position_ + int64_t(chunkSize) > stream_.Size()) {
            *error = "a chunk declares " + std::to_string(chunkSize) + " bytes, past the end of the file";
            return WavStatus::Malformed;
        }
        if (std::memcmp(header, "fmt ", 4) == 0) {
            const WavStatus status = ParseFormat(chunkSize, error);
            if (status != WavStatus::Ok) {
                return status;
            }
            haveFormat = true;
            if (dataBefore >= 0) {
                if (!stream_.SeekTo(dataBefore)) {
                    *error = "the input cannot go back to its audio, which comes before its format chunk";
                    return WavStatus::Unreadable;
                }
                // ParseDataSize measures what is left of the file from position_, so it has to
                // follow the seek back.
                position_ = dataBefore;
                return ParseDataSize(dataBeforeSize, sizesKnown, error);
            }
        } else if (!Skip(uint64_t(chunkSize) + (chunkSize & 1))) {
            *error = "the file ends inside a chunk before its audio";
            return WavStatus::Malformed;
        }
    }
}

// Counted in the file's own frames, so a conversion does not change the result: 705600 bytes in
// frames of 4 at 44100 Hz are 4 seconds.
double WavReader::DeclaredSeconds() const {
    return dataBytes_ < 0 ? -1 : double(dataBytes_) / fileFrameBytes_ / sampleRate_;
}

double WavReader::MissingSeconds() const {
    // Besides the unknown size, this rules out a wrap in the unsigned subtraction below.
    if (dataBytes_ < 0 || fileBytesRead_ >= uint64_t(dataBytes_)) {
        return 0;
    }
    return double(uint64_t(dataBytes_) - fileBytesRead_) / fileFrameBytes_ / sampleRate_;
}

// The one place where audio is taken from the stream, for both paths of Read. It counts in file
// bytes, while Read counts what it delivers.
size_t WavReader::ReadFileFrames(BYTE* target, size_t frames) {
    if (dataBytes_ >= 0) {
        // Stops at the end of the data chunk, so that chunks after it are not played as audio.
        // With 1000 bytes declared, 900 read and frames of 4, at most 25 frames are left.
        frames =
            size_t(std::min<uint64_t>(frames, (uint64_t(dataBytes_) - fileBytesRead_) / fileFrameBytes_));
    }
    size_t got = stream_.ReadFully(target, frames * fileFrameBytes_);
    position_ += static_cast<int64_t>(got);
    // position_ has counted the partial frame, because the stream is past it, but fileBytesRead_
    // stays a multiple of the frame size.
    got -= got % fileFrameBytes_;
    fileBytesRead_ += got;
    return got;
}

// The request is rounded down to delivered frames: 10 bytes with a block of 4 ask for 2 frames,
// and a request smaller than one frame returns 0.
size_t WavReader::Read(BYTE* buffer, size_t bytes) {
    const size_t frames = bytes / format_.Format.nBlockAlign;
    if (!Converts()) {
        // With no conversion the file's frames are the delivered frames, so they go straight into
        // the caller's buffer.
        const size_t got = ReadFileFrames(buffer, frames);
        bytesRead_ += got;
        return got;
    }
    // Through the scratch buffer in slices, so its size stays bounded whatever the caller asks for, and
    // large, so that the file is read in few calls.
    constexpr size_t kSliceBytes = 256 * 1024;
    // Stereo 32-bit float has frames of 8 bytes, which makes slices of 32768 frames. Since the
    // frame size is fixed after Open, the resize changes nothing after the first call.
    const size_t sliceFrames = std::max<size_t>(1, kSliceBytes / fileFrameBytes_);
    scratch_.resize(sliceFrames * fileFrameBytes_);
    const size_t fileSampleBytes = fileBits_ / 8;
    const size_t deliveredSampleBytes = deliveredBits_ / 8;
    size_t delivered = 0;
    for (size_t done = 0; done < frames;) {
        const size_t want = std::min(sliceFrames, frames - done);
        const size_t got = ReadFileFrames(scratch_.data(), want);
        const size_t samples = got / fileSampleBytes;
        BYTE* out = buffer + delivered;
        if (floatSamples_) {
            // Returns how many samples of this slice were clipped; the total is kept over all
            // calls.
            clipped_ += FloatSamplesTo24(scratch_.data(), samples, unsigned(fileSampleBytes), out);
        } else {
            // 32-bit integers: their top 24 bits, exactly.
            for (size_t i = 0; i < samples; ++i) {
                // The samples are little-endian, so starting one byte in drops the lowest eight
                // bits: 0x12345678 is stored as 78 56 34 12, and 56 34 12 is copied, 0x123456.
                std::memcpy(out + i * deliveredSampleBytes, scratch_.data() + i * fileSampleBytes + 1, 3);
            }
        }
        delivered += samples * deliveredSampleBytes;
        done += got / fileFrameBytes_;
        // A short slice means nothing more will come for this call. The frames that did arrive are
        // already converted and counted in `delivered`.
        if (got < want * fileFrameBytes_) {
            break; // the audio or the stream ended, or a stop was requested
        }
    }
    bytesRead_ += delivered;
    return delivered;
}

} // namespace scrivane_encode
