// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/TagSource.h"

#include <cstring>
#include <limits>
#include <utility>

namespace scrivane_encode {

namespace {

// 64-bit positions on both targets: a WAV file's tags may follow gigabytes of audio.
bool SeekTo(std::FILE* file, uint64_t offset, int whence) {
    // A larger offset would turn negative in the casts below.
    if (offset > uint64_t(std::numeric_limits<int64_t>::max())) {
        return false;
    }
#ifdef _WIN32
    return _fseeki64(file, int64_t(offset), whence) == 0;
#else
    return fseeko(file, off_t(offset), whence) == 0;
#endif
}

int64_t Position(std::FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return ftello(file);
#endif
}

} // namespace

bool TagSource::Read(uint64_t offset, uint64_t count, std::string* bytes) {
    const uint64_t size = Size();
    // The order matters: the first test keeps `size - offset` from wrapping, and subtracting
    // avoids a sum `offset + count` that could overflow. With size 100 and offset 90, a count of
    // 11 exceeds the 10 left.
    if (offset > size || count > size - offset || count > kLargestTagBlock) {
        return false;
    }
    std::string read(size_t(count), '\0');
    if (count > 0 && !ReadInside(offset, size_t(count), &read[0])) {
        return false;
    }
    *bytes = std::move(read);
    return true;
}

FileTagSource::FileTagSource(std::FILE* file) : file_(file) {
    // The size is measured once, here. If seeking or telling fails it stays 0, and Read then
    // grants nothing but an empty read at offset 0.
    if (SeekTo(file_, 0, SEEK_END)) {
        const int64_t end = Position(file_);
        size_ = end > 0 ? uint64_t(end) : 0;
    }
}

bool FileTagSource::ReadInside(uint64_t offset, size_t count, char* to) {
    // Seeks before every read, so reads may come in any order; the caller's file position moves
    // with them.
    return SeekTo(file_, offset, SEEK_SET) && std::fread(to, 1, count, file_) == count;
}

bool MemoryTagSource::ReadInside(uint64_t offset, size_t count, char* to) {
    std::memcpy(to, bytes_ + offset, count);
    return true;
}

} // namespace scrivane_encode
