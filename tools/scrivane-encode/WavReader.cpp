// RIFF/WAVE parsing: the chunks are walked in order, unknown ones skipped (with their pad byte), until the
// data chunk; every size is checked against what the stream can hold before it is trusted.
#include "tools/scrivane-encode/WavReader.h"

#include <cstring>

namespace scrivane_encode {

namespace {

// The RIFF size fields that streaming writers put in a header they cannot go back to.
bool IsUnknownSize(uint32_t size) {
    return size == 0 || size == 0xFFFFFFFFu;
}

uint32_t ReadLittle32(const BYTE* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

uint16_t ReadLittle16(const BYTE* bytes) {
    return uint16_t(bytes[0] | bytes[1] << 8);
}

// KSDATAFORMAT_SUBTYPE_PCM: the format tag 1 in the first field and the fixed audio-subtype tail.
bool IsPcmSubFormat(const GUID& guid) {
    static const BYTE tail[8] = {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
    return guid.Data1 == WAVE_FORMAT_PCM && guid.Data2 == 0x0000 && guid.Data3 == 0x0010 &&
           std::memcmp(guid.Data4, tail, sizeof(tail)) == 0;
}

} // namespace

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

WavReader::WavReader(std::FILE* stream, int64_t streamSize) : stream_(stream), streamSize_(streamSize) {}

bool WavReader::ReadExact(void* target, size_t bytes) {
    const size_t got = std::fread(target, 1, bytes, stream_);
    position_ += static_cast<int64_t>(got);
    return got == bytes;
}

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

WavStatus WavReader::ParseFormat(uint32_t chunkSize, std::string* error) {
    if (chunkSize < 16) {
        *error =
            "the format chunk is " + std::to_string(chunkSize) + " bytes, shorter than a PCM format record";
        return WavStatus::Malformed;
    }
    BYTE block[40] = {};
    const uint32_t kept = chunkSize < sizeof(block) ? chunkSize : sizeof(block);
    if (!ReadExact(block, kept) || !Skip(uint64_t(chunkSize - kept) + (chunkSize & 1))) {
        *error = "the file ends inside its format chunk";
        return WavStatus::Malformed;
    }
    WAVEFORMATEX& wave = format_.Format;
    wave.wFormatTag = ReadLittle16(block);
    wave.nChannels = ReadLittle16(block + 2);
    wave.nSamplesPerSec = ReadLittle32(block + 4);
    wave.nAvgBytesPerSec = ReadLittle32(block + 8);
    wave.nBlockAlign = ReadLittle16(block + 12);
    wave.wBitsPerSample = ReadLittle16(block + 14);
    wave.cbSize = 0;

    bool extensible = false;
    if (wave.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        if (chunkSize < 40 || ReadLittle16(block + 16) < 22) {
            *error = "the extensible format chunk is too short to hold its channel mask and subformat";
            return WavStatus::Malformed;
        }
        format_.Samples.wValidBitsPerSample = ReadLittle16(block + 18);
        format_.dwChannelMask = ReadLittle32(block + 20);
        std::memcpy(&format_.SubFormat, block + 24, sizeof(GUID));
        if (!IsPcmSubFormat(format_.SubFormat)) {
            *error = "the extensible format's subformat is not integer PCM";
            return WavStatus::Unsupported;
        }
        extensible = true;
    } else if (wave.wFormatTag != WAVE_FORMAT_PCM) {
        *error = "the audio is not PCM (format tag " + std::to_string(wave.wFormatTag) + ")";
        return WavStatus::Unsupported;
    }

    if (wave.nChannels < 1 || wave.nChannels > 8) {
        *error = "the file has " + std::to_string(wave.nChannels) + " channels; 1 to 8 are supported";
        return WavStatus::Unsupported;
    }
    const WORD bits = wave.wBitsPerSample;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        *error =
            "the file has " + std::to_string(bits) + "-bit samples; 8, 16, 24 and 32-bit PCM are supported";
        return WavStatus::Unsupported;
    }
    if (wave.nSamplesPerSec == 0) {
        *error = "the file's sample rate is 0";
        return WavStatus::Malformed;
    }
    if (wave.nBlockAlign != wave.nChannels * bits / 8) {
        *error = "the file's block alignment " + std::to_string(wave.nBlockAlign) + " does not match " +
                 std::to_string(wave.nChannels) + " channels of " + std::to_string(bits) + " bits";
        return WavStatus::Malformed;
    }
    wave.nAvgBytesPerSec = wave.nSamplesPerSec * wave.nBlockAlign;

    // More than two channels always travel as WAVEFORMATEXTENSIBLE, so the channel order is never guessed.
    if (extensible || wave.nChannels > 2) {
        if (!extensible) {
            format_.Samples.wValidBitsPerSample = bits;
            format_.dwChannelMask = DefaultChannelMask(wave.nChannels);
            format_.SubFormat =
                GUID{WAVE_FORMAT_PCM, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
        }
        wave.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        wave.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    }
    return WavStatus::Ok;
}

WavStatus WavReader::Open(std::string* error) {
    BYTE riff[12];
    const size_t got = std::fread(riff, 1, sizeof(riff), stream_);
    position_ = static_cast<int64_t>(got);
    if (got == 0 && std::ferror(stream_)) {
        *error = "the input cannot be read";
        return WavStatus::Unreadable;
    }
    if (got < 4 || std::memcmp(riff, "RIFF", 4) != 0 ||
        (got == sizeof(riff) && std::memcmp(riff + 8, "WAVE", 4))) {
        *error = "the input is not a WAV file (no RIFF/WAVE header)";
        return WavStatus::NotWav;
    }
    if (got < sizeof(riff)) {
        *error = "the file ends inside its RIFF header";
        return WavStatus::Malformed;
    }
    const uint32_t riffSize = ReadLittle32(riff + 4);
    const bool sizesKnown = !IsUnknownSize(riffSize);
    if (sizesKnown && streamSize_ >= 0 && int64_t(riffSize) + 8 > streamSize_) {
        *error = "the RIFF header declares " + std::to_string(riffSize + 8ull) +
                 " bytes but the file holds " + std::to_string(streamSize_);
        return WavStatus::Malformed;
    }

    bool haveFormat = false;
    for (;;) {
        BYTE header[8];
        if (!ReadExact(header, sizeof(header))) {
            *error = haveFormat ? "the file has no data chunk" : "the file ends before its format chunk";
            return WavStatus::Malformed;
        }
        const uint32_t chunkSize = ReadLittle32(header + 4);
        if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFormat) {
                *error = "the data chunk comes before the format chunk";
                return WavStatus::Malformed;
            }
            // A zero data size is a placeholder only where the writer could not seek back to fill it in.
            const bool unknown =
                !sizesKnown || chunkSize == 0xFFFFFFFFu || (chunkSize == 0 && streamSize_ < 0);
            if (unknown) {
                dataBytes_ = -1;
            } else if (streamSize_ >= 0 && position_ + int64_t(chunkSize) > streamSize_) {
                *error = "the data chunk declares " + std::to_string(chunkSize) + " bytes but only " +
                         std::to_string(streamSize_ - position_) + " follow";
                return WavStatus::Malformed;
            } else {
                dataBytes_ = chunkSize - chunkSize % format_.Format.nBlockAlign;
            }
            return WavStatus::Ok;
        }
        if (streamSize_ >= 0 && position_ + int64_t(chunkSize) > streamSize_) {
            *error = "a chunk declares " + std::to_string(chunkSize) + " bytes, past the end of the file";
            return WavStatus::Malformed;
        }
        if (std::memcmp(header, "fmt ", 4) == 0) {
            const WavStatus status = ParseFormat(chunkSize, error);
            if (status != WavStatus::Ok) {
                return status;
            }
            haveFormat = true;
        } else if (!Skip(uint64_t(chunkSize) + (chunkSize & 1))) {
            *error = "the file ends inside a chunk before its audio";
            return WavStatus::Malformed;
        }
    }
}

size_t WavReader::Read(BYTE* buffer, size_t bytes) {
    const size_t frame = format_.Format.nBlockAlign;
    if (dataBytes_ >= 0) {
        const uint64_t left = uint64_t(dataBytes_) - bytesRead_;
        if (bytes > left) {
            bytes = static_cast<size_t>(left);
        }
    }
    bytes -= bytes % frame;
    if (bytes == 0) {
        return 0;
    }
    size_t got = std::fread(buffer, 1, bytes, stream_);
    position_ += static_cast<int64_t>(got);
    got -= got % frame;
    bytesRead_ += got;
    return got;
}

} // namespace scrivane_encode
