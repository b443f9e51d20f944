// SPDX-License-Identifier: LGPL-2.1-or-later
// Whether a finished output is a Windows Media file worth keeping: a whole ASF header, the data object after
// it and, when audio reached the encoder, at least one whole data packet. The runtime's word that it finished
// is not enough: a runtime that accepts every call and writes nothing must not leave an empty file behind
// as the user's encoded audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace scrivane_encode {

// Reads `size` bytes of the file at `offset`; false when the file does not have them all.
typedef std::function<bool(uint64_t offset, void* data, size_t size)> FileReader;

// What the file of `fileSize` bytes lacks, as the end of a sentence ("it holds no data packet for the audio
// that arrived"); empty when it is whole.
std::string AsfFileShortfall(const FileReader& read, uint64_t fileSize, bool audioArrived);

// The bytes of a file's start that an ASF header needs to tell its own size.
const size_t kAsfHeaderSizeBytes = 24;

// The size the ASF Header Object at the start of a file declares (its tags and pictures included), from the
// file's first `size` bytes; 0 when they are fewer than kAsfHeaderSizeBytes or not an ASF header.
uint64_t AsfHeaderSize(const unsigned char* start, size_t size);

} // namespace scrivane_encode
