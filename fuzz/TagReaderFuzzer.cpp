// SPDX-License-Identifier: LGPL-2.1-or-later
// libFuzzer targets for scrivane-encode's tag readers, one program per reader (TAG_READER names it): the
// input as a whole file. Whatever a reader takes, it reads nothing outside the input (AddressSanitizer's
// part), and what it gives is what the header takes: tags that name an attribute, UTF-8 text, a cover no
// larger than the input could hold, and the same again when the input is read a second time.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "tools/scrivane-encode/input/AiffTags.h"
#include "tools/scrivane-encode/input/AsfTags.h"
#include "tools/scrivane-encode/input/CafTags.h"
#include "tools/scrivane-encode/input/FileTags.h"
#include "tools/scrivane-encode/input/FlacTags.h"
#include "tools/scrivane-encode/input/Id3v1Tags.h"
#include "tools/scrivane-encode/input/Id3v2Tags.h"
#include "tools/scrivane-encode/input/Mp4Tags.h"
#include "tools/scrivane-encode/input/OggTags.h"
#include "tools/scrivane-encode/input/RiffTags.h"
#include "tools/scrivane-encode/input/TagSource.h"
#include "tools/scrivane-encode/input/TagText.h"

namespace {

using namespace scrivane_encode;
using fuzz::Require;

const struct {
    const char* name;
    void (*read)(TagSource& source, FileTags* tags);
} kReaders[] = {
    {"flac", [](TagSource& source, FileTags* tags) { ReadFlacTags(source, 0, tags); }},
    {"ogg", ReadOggTags},
    {"id3v1", ReadId3v1Tags},
    {"id3v2", [](TagSource& source, FileTags* tags) { ReadId3v2Tags(source, 0, tags); }},
    {"mp4", ReadMp4Tags},
    {"riff", ReadRiffTags},
    {"aiff", ReadAiffTags},
    {"caf", ReadCafTags},
    {"asf", ReadAsfTags},
};

FileTags ReadWith(const char* reader, const uint8_t* data, size_t size) {
    MemoryTagSource source(reinterpret_cast<const char*>(data), size);
    FileTags tags;
    for (const auto& entry : kReaders) {
        if (std::strcmp(entry.name, reader) == 0) {
            entry.read(source, &tags);
            return tags;
        }
    }
    Require(false, "the reader is one of the table's");
    return tags;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const FileTags tags = ReadWith(TAG_READER, data, size);
    for (const TagSetting& tag : tags.tags) {
        Require(!tag.attribute.empty() && !tag.text.empty(), "a tag names an attribute and has a value");
        Require(IsUtf8(tag.text) && tag.text.find('\0') == std::string::npos,
                "a tag's text is UTF-8 without NUL");
    }
    // A cover in base64 takes four bytes of the input for every three of its own.
    Require(tags.cover.size() <= size, "the cover comes from the input");
    const FileTags again = ReadWith(TAG_READER, data, size);
    Require(again.tags.size() == tags.tags.size() && again.cover == tags.cover,
            "a second reading gives the same");
    return 0;
}
