// SPDX-License-Identifier: LGPL-2.1-or-later
// Bounded reads of an input whose tags are read: the tag readers parse outside input, so every length a file
// claims is checked against what the input holds before anything is read or allocated for it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace scrivane_encode {

// No tag block is read whole beyond this: one that large holds a cover beyond the 64 MiB an attribute takes,
// even written in base64.
const uint64_t kLargestTagBlock = uint64_t(96) << 20;

class TagSource {
public:
    virtual ~TagSource() = default;

    // The input's size in bytes.
    virtual uint64_t Size() const = 0;

    // The `count` bytes at `offset` into `bytes`; false, with `bytes` untouched, when the input does not hold
    // them all, they are more than kLargestTagBlock, or they cannot be read.
    bool Read(uint64_t offset, uint64_t count, std::string* bytes);

protected:
    // Reads `count` bytes at `offset`, which lie inside the input, into `to`.
    virtual bool ReadInside(uint64_t offset, size_t count, char* to) = 0;
};

// A seekable file, read where a reader asks; the file stays its caller's.
class FileTagSource : public TagSource {
public:
    explicit FileTagSource(std::FILE* file);
    uint64_t Size() const override { return size_; }

private:
    bool ReadInside(uint64_t offset, size_t count, char* to) override;

    std::FILE* file_; // not owned
    uint64_t size_ = 0;
};

// Bytes in memory (a tag block already read, or a fuzzer's input); they must outlive the source.
class MemoryTagSource : public TagSource {
public:
    MemoryTagSource(const char* bytes, size_t size) : bytes_(bytes), size_(size) {}
    explicit MemoryTagSource(const std::string& bytes) : MemoryTagSource(bytes.data(), bytes.size()) {}
    uint64_t Size() const override { return size_; }

private:
    bool ReadInside(uint64_t offset, size_t count, char* to) override;

    const char* bytes_;
    size_t size_;
};

} // namespace scrivane_encode
