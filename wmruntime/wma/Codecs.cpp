// SPDX-License-Identifier: LGPL-2.1-or-later
// The encoders' descriptors and the setting that chooses one.
#include "wmruntime/wma/Codecs.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/win32.h"
#include "wmruntime/WmaCodecModule.h"
#include "wmruntime/wma/Encoder.h"

namespace wmruntime::wma {

namespace {

const WORD kWmaVersion2Tag = 0x0161;
const char kSettingsKey[] = "Software\\Scrivane\\Runtime";
const char kEncoderValue[] = "Encoder";
const char kEncoderVariable[] = "SCRIVANE_ENCODER";

bool DescribeOwn(CodecFormat* format) {
    PacketTiming timing;
    if (!DescribeStream(static_cast<int>(format->sampleRate), format->channels, format->EncoderBitrate(), &timing,
                        format->longestPacket, static_cast<int>(format->quality))) {
        return false;
    }
    format->blockAlign = static_cast<WORD>(timing.blockAlign);
    format->frameSamples = timing.frameLength * timing.framesPerPacket;
    format->codecData = timing.codecData;
    format->leadingFrames = 0;
    format->closingFrames = 0; // the encoder ends its stream itself
    format->primingFrames = timing.primingPackets;
    format->lookaheadFrames = timing.lookaheadPackets;
    format->framePerPayload = true;
    // The stream's first packets, and with a quality every packet, carry the frames their headers count.
    format->superframeFrameSamples = timing.frameLength;
    return true;
}

HRESULT CreateOwn(const CodecFormat& format, std::unique_ptr<FrameEncoder>* encoder) {
    return Encoder::Create(static_cast<int>(format.sampleRate), format.channels, format.EncoderBitrate(), encoder,
                           format.longestPacket, static_cast<int>(format.quality));
}

// The reference encoder's module, loaded on first use and kept; null where it cannot be loaded. A load that
// ran out of memory throws std::bad_alloc and is tried again next time.
const CodecDescriptor* LoadedLibavcodec() {
    static std::mutex lock;
    static bool tried = false;
    static const CodecDescriptor* loaded = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (!tried) {
        const HMODULE module = LoadLibraryA(kWmaCodecModule);
        if (!module && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) {
            throw std::bad_alloc();
        }
        const auto entry = module ? reinterpret_cast<WmaCodecEntry>(
                                        reinterpret_cast<void*>(GetProcAddress(module, kWmaCodecEntry)))
                                  : nullptr;
        if (module && !entry && GetLastError() == ERROR_NOT_ENOUGH_MEMORY) {
            FreeLibrary(module);
            throw std::bad_alloc();
        }
        loaded = entry ? entry() : nullptr;
        tried = true;
    }
    return loaded;
}

bool DescribeLibavcodec(CodecFormat* format) {
    const CodecDescriptor* loaded = LoadedLibavcodec();
    return loaded && loaded->describe(format);
}

HRESULT CreateLibavcodec(const CodecFormat& format, std::unique_ptr<FrameEncoder>* encoder) {
    const CodecDescriptor* loaded = LoadedLibavcodec();
    return loaded ? loaded->create(format, encoder) : NS_E_AUDIO_CODEC_NOT_INSTALLED;
}

const CodecDescriptor kOwn = {"own", kWmaVersion2Tag, DescribeOwn, CreateOwn};
const CodecDescriptor kLibavcodec = {"libavcodec", kWmaVersion2Tag, DescribeLibavcodec, CreateLibavcodec};
// Ours grades higher than the reference at the rates we measured, and decodes without a warning.
const CodecDescriptor& kDefault = kOwn;
#ifdef _WIN32
// The Windows test runtime has ours alone: FFmpeg has no 32-bit Windows build here.
const CodecDescriptor* const kCodecs[] = {&kOwn};
#else
const CodecDescriptor* const kCodecs[] = {&kOwn, &kLibavcodec};
#endif

std::string FromRegistry() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return {};
    }
    char text[32] = {};
    DWORD type = 0;
    DWORD size = sizeof(text) - 1;
    const LONG result = RegQueryValueExA(key, kEncoderValue, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_SZ ? std::string(text) : std::string();
}

const CodecDescriptor& Select() {
    const char* variable = std::getenv(kEncoderVariable);
    const CodecDescriptor* chosen = variable && *variable ? FindCodec(variable) : nullptr;
    if (!chosen) {
        chosen = FindCodec(FromRegistry().c_str());
    }
    return chosen ? *chosen : kDefault;
}

} // namespace

const CodecDescriptor& OwnEncoder() {
    return kOwn;
}

const CodecDescriptor& LibavcodecEncoder() {
    return kLibavcodec;
}

const CodecDescriptor* FindCodec(const char* name) {
    for (const CodecDescriptor* codec : kCodecs) {
        if (std::strcmp(codec->name, name) == 0) {
            return codec;
        }
    }
    return nullptr;
}

const CodecDescriptor& SelectedCodec() {
    static const CodecDescriptor& selected = Select();
    return selected;
}

} // namespace wmruntime::wma
