// SPDX-License-Identifier: LGPL-2.1-or-later
// libFuzzer target for the channel adapters: a FormatConverter or an LfeInserter with formats taken from
// the input (within the output format override's limits, and beyond them where the converters must refuse),
// fed the rest of the input in buffers of arbitrary sizes. Every buffer is allocated to its exact size, so
// the sanitizers catch any read or write beyond it; the produced counts must stay within the bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "conversion/FormatConverter.h"
#include "conversion/LfeInserter.h"
#include "conversion/ForcedFormat.h"
#include "tests/support/PcmFormat.h"

namespace {

// Bounds above this are skipped: they are correct but slow to fill, and the fuzzer should keep its pace.
constexpr DWORD kLargestOutput = 1 << 18;

// Reads the input front to back; past its end every value is 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    DWORD Byte() { return offset < size ? data[offset++] : 0; }
    DWORD Word() { return Byte() | (Byte() << 8); }
    DWORD Triple() { return Word() | (Byte() << 16); }
    size_t Left() const { return size - offset; }
    const uint8_t* Take(size_t count) {
        const uint8_t* at = data + offset;
        offset += count;
        return at;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
};

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Widths the system meets, plus ones the converters must refuse.
WORD Width(DWORD choice) {
    static const WORD kWidths[] = {8, 16, 24, 32, 12, 0, 20, 4};
    return kWidths[choice % 8];
}

// A buffer of exactly `size` bytes holding the next input bytes (zeros past the end).
std::vector<uint8_t> Chunk(Reader& reader, DWORD size) {
    std::vector<uint8_t> chunk(size);
    const size_t available = reader.Left() < size ? reader.Left() : size;
    if (available > 0) {
        std::memcpy(chunk.data(), reader.Take(available), available);
    }
    return chunk;
}

void FuzzFormatConverter(Reader& reader) {
    const WORD inChannels = static_cast<WORD>(reader.Byte() % 4);
    const WORD inBits = Width(reader.Byte());
    const DWORD inRate = 1 + reader.Triple() % kOverrideMaxRate;
    const WORD outChannels = static_cast<WORD>(reader.Byte() % (kOverrideMaxChannels + 1));
    const DWORD bitsChoice = reader.Byte();
    const WORD outBits =
        bitsChoice < 128 ? Width(bitsChoice) : static_cast<WORD>(bitsChoice % (kOverrideMaxBits + 1));
    const DWORD rateChoice = reader.Triple();
    // Mostly the common rates, so that the interesting ratios come up often.
    static const DWORD kRates[] = {8000, 11025, 22050, 44100, 48000, 96000, 192000, 1};
    const DWORD outRate =
        rateChoice & 0x800000 ? kRates[rateChoice % 8] : rateChoice % (kOverrideMaxRate + 1);

    const WAVEFORMATEX input = PcmFormat(inChannels, inBits, inRate);
    const WAVEFORMATEX target = PcmFormat(outChannels, outBits, outRate);
    FormatConverter converter;
    if (converter.Init(&input, &target) != 0) {
        return;
    }
    while (reader.Left() > 0) {
        const DWORD length = 1 + reader.Word() % 4096;
        const std::vector<uint8_t> source = Chunk(reader, length);
        const DWORD bound = converter.EstimateOutputSize(length);
        if (bound == 0 || bound > kLargestOutput) {
            continue;
        }
        std::vector<uint8_t> out(bound);
        DWORD count = bound;
        if (converter.Convert(source.data(), length, out.data(), &count) == 0) {
            Check(count <= bound);
        }
    }
    converter.Reset();
}

void FuzzLfeInserter(Reader& reader) {
    const WORD channels = static_cast<WORD>(reader.Byte() % (kOverrideMaxChannels + 1));
    const WORD bits = static_cast<WORD>(reader.Byte() % (kOverrideMaxBits + 1));
    const LfeInserter inserter(channels, bits);
    while (reader.Left() > 0) {
        const DWORD length = reader.Word() % 8192;
        const DWORD room = reader.Word() % 10000;
        const std::vector<uint8_t> source = Chunk(reader, length);
        std::vector<uint8_t> out(room);
        DWORD consumed = 0xFFFFFFFF, produced = 0xFFFFFFFF;
        inserter.Insert(source.data(), length, out.data(), room, &consumed, &produced);
        Check(consumed <= length && produced <= room);
        const DWORD sample = bits / 8;
        if (consumed > 0) {
            const DWORD frames = consumed / (channels * sample);
            Check(frames * channels * sample == consumed && produced == frames * (channels + 1) * sample);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader reader(data, size);
    if (reader.Byte() % 2 == 0) {
        FuzzFormatConverter(reader);
    } else {
        FuzzLfeInserter(reader);
    }
    return 0;
}
