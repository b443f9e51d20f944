// SPDX-License-Identifier: LGPL-2.1-or-later
// Header attributes from tags, through the filter's IWMHeaderInfo.
#include "tools/scrivane-encode/job/HeaderTags.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/ComPtr.h"
#include "platform/WmContract.h"
#include "tools/scrivane-encode/commandline/ErrorText.h"
#include "tools/scrivane-encode/commandline/ShownText.h"
#include "tools/scrivane-encode/input/FileTags.h"
#include "tools/scrivane-encode/input/PictureRecord.h"
#include "tools/scrivane-encode/commandline/WideText.h"

namespace scrivane_encode {

namespace {

// Builds the list of header attributes for one input and hands it to the filter. Tags read from
// the input are cut to size first, then the tag options are appended, so that the conversion,
// which lets a later name replace an earlier one, gives the options precedence. The picture is
// added last and skips the size limit put on tags. Problems with what the input carries become
// notes, while problems with what the user gave fail with a status and a sentence. Setting the
// list on the filter is a separate, later step that takes the finished attributes.
const WORD kFileStream = 0;
const WORD kNoLanguage = 0; // the language index of attributes that name none

std::basic_string<WCHAR> Utf16(const std::string& utf8) {
    return WideFromMultiByte(CP_UTF8, utf8);
}

// A number is stored only when the attribute is a numeric one and its text parses; otherwise the
// text is kept as a string, so an unparsable track number is not lost.
HeaderAttribute AttributeOf(const TagSetting& tag) {
    HeaderAttribute attribute{Utf16(tag.attribute), WMT_TYPE_STRING, {}};
    unsigned long number = 0;
    if (IsNumberAttribute(tag.attribute) && ParseTrackNumber(tag.text, &number)) {
        attribute.type = WMT_TYPE_DWORD;
        const DWORD value = static_cast<DWORD>(number);
        const BYTE* bytes = reinterpret_cast<const BYTE*>(&value);
        attribute.value.assign(bytes, bytes + sizeof(value));
        return attribute;
    }
    const std::basic_string<WCHAR> text = Utf16(tag.text);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    // The byte count includes the terminator: "Abc" gives (3 + 1) * 2 = 8 bytes.
    attribute.value.assign(bytes, bytes + (text.size() + 1) * sizeof(WCHAR));
    return attribute;
}

// A text of the input that a header attribute cannot hold is cut to what it can, at a character boundary.
void FitToAttribute(TagSetting* tag, std::vector<std::string>* notes) {
    // UTF-16 with its terminator under a 16-bit byte count.
    const size_t kLongestText = kMaxAttributeBytes / sizeof(WCHAR) - 1;
    size_t units = 0, at = 0;
    // Walks the UTF-8 by lead byte while counting UTF-16 units, because the limit is in units but
    // the cut is made in bytes. "é" advances `at` by 2 and `units` by 1; an emoji advances them by
    // 4 and 2. Stopping before a code point that does not fit keeps sequences and surrogate pairs
    // whole.
    while (at < tag->text.size()) {
        const unsigned char lead = static_cast<unsigned char>(tag->text[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const size_t needed = length == 4 ? 2 : 1; // a code point beyond the BMP takes a surrogate pair
        if (units + needed > kLongestText) {
            break;
        }
        units += needed;
        at += length;
    }
    if (at >= tag->text.size()) {
        return;
    }
    // Counted before the resize, since the note reports the original length. Like `units`, it is
    // in UTF-16 units.
    const size_t characters = WideFromMultiByte(CP_UTF8, tag->text).size();
    tag->text.resize(at);
    notes->push_back("the input's " + tag->attribute + " tag of " + std::to_string(characters) +
                     " characters is cut to the " + std::to_string(units) + " a header attribute holds");
}

// The file's bytes; false with errno set when it cannot be read (a directory gives EISDIR).
bool ReadWholeFile(const std::string& path, std::string* bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    char chunk[65536];
    size_t got = 0;
    bytes->clear();
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes->append(chunk, got);
    }
    const bool failed = std::ferror(file) != 0;
    // fclose may change errno, so the value left by the read is saved and put back for the
    // caller's message.
    const int error = errno;
    std::fclose(file);
    errno = error;
    return !failed;
}

} // namespace

// Appends to the list it is given, so replacement also reaches attributes already there. On
// failure the attributes converted before the bad one stay in the list.
bool AttributesFromTags(const std::vector<TagSetting>& tags, std::vector<HeaderAttribute>* attributes,
                        std::string* error) {
    for (const TagSetting& tag : tags) {
        const std::basic_string<WCHAR> name = Utf16(tag.attribute);
        // The erase comes before the empty-text test, which is how an empty text removes a tag:
        // "Title=A" followed by "Title=" leaves no Title. Names are compared exactly, including
        // case.
        attributes->erase(std::remove_if(attributes->begin(), attributes->end(),
                                         [&](const HeaderAttribute& kept) { return kept.name == name; }),
                          attributes->end());
        if (tag.text.empty()) {
            continue;
        }
        HeaderAttribute attribute = AttributeOf(tag);
        // The size checked includes the string's terminator. Input tags were already shortened, so
        // in practice this catches long values from the tag options.
        if (attribute.value.size() > kMaxAttributeBytes) {
            *error = "the value of " + tag.attribute + " is " + std::to_string(attribute.value.size()) +
                     " bytes; a header attribute holds at most 65535";
            return false;
        }
        attributes->push_back(std::move(attribute));
    }
    return true;
}

bool CollectHeaderAttributes(const std::string& input, const EncodingChoices& encoding,
                             std::vector<HeaderAttribute>* attributes, std::vector<std::string>* notes,
                             ExitStatus* status, std::string* error) {
    std::vector<TagSetting> tags;
    std::string cover;
    // Passing an error code selects the overload that does not throw; a path that cannot be
    // examined just counts as not regular, and its tags are skipped.
    std::error_code notRegular;
    // A pipe is read once, by the audio's reader.
    if (!encoding.noCopyTags && std::filesystem::is_regular_file(input, notRegular)) {
        FileTags found = ReadFileTags(input);
        cover = std::move(found.cover);
        // What the input carries must not end the job: a value too long for an attribute is cut to fit.
        for (TagSetting& tag : found.tags) {
            FitToAttribute(&tag, notes);
            tags.push_back(std::move(tag));
        }
    }
    // Options go after the input's tags so that they replace, or with an empty text remove, what
    // the input carries.
    tags.insert(tags.end(), encoding.tags.begin(), encoding.tags.end());
    attributes->clear();
    if (!AttributesFromTags(tags, attributes, error)) {
        *status = kExitUsage;
        return false;
    }
    if (!encoding.picture.empty()) {
        // Reading into `cover` overwrites the input's own cover, so at most one picture is added
        // here.
        if (!ReadWholeFile(encoding.picture, &cover)) {
            *status = kExitInputUnreadable;
            *error = "cannot read the picture " + Shown(encoding.picture) + ": " + std::strerror(errno);
            return false;
        }
        HeaderAttribute picture{g_wszWMPicture, WMT_TYPE_BINARY, {}};
        if (!BuildPictureRecord(cover, &picture.value, error)) {
            *status = kExitUsage;
            *error = encoding.picture + ": " + *error;
            return false;
        }
        attributes->push_back(std::move(picture));
    } else if (!cover.empty()) {
        // Unlike a picture the user named, a cover that cannot be turned into a record does not
        // fail the job; the reason goes into a note.
        HeaderAttribute picture{g_wszWMPicture, WMT_TYPE_BINARY, {}};
        std::string why;
        if (BuildPictureRecord(cover, &picture.value, &why)) {
            attributes->push_back(std::move(picture));
        } else {
            notes->push_back("the input's cover is left out: " + why);
        }
    }
    return true;
}

// Attributes are set one at a time, and the first refusal ends the loop without undoing those
// already set.
bool SetHeaderAttributes(IBaseFilter* filter, const std::vector<HeaderAttribute>& attributes,
                         bool userGaveTags, std::string* note, std::string* error) {
    if (attributes.empty()) {
        return true;
    }
    // IWMHeaderInfo3 takes values beyond 64 KB (a cover of a few MB); IWMHeaderInfo the rest.
    ComPtr<IWMHeaderInfo3> longHeader;
    ComPtr<IWMHeaderInfo> header;
    HRESULT hr = filter->QueryInterface(IID_IWMHeaderInfo3, longHeader.ReceiveVoid());
    if (FAILED(hr)) {
        hr = filter->QueryInterface(IID_IWMHeaderInfo, header.ReceiveVoid());
    }
    // Only a plain lack of the interface is forgiven, and only for copied tags. Another failure
    // code is an error even when the user gave none.
    if (hr == E_NOINTERFACE && !userGaveTags) {
        *note = "the filter takes no tags; the WAV file's own are left out";
        return true;
    }
    if (FAILED(hr)) {
        *error = "the filter takes no tags (it has no IWMHeaderInfo, " + DescribeResult(hr) +
                 "); encode without the tag and picture options";
        return false;
    }
    for (const HeaderAttribute& attribute : attributes) {
        const DWORD length = static_cast<DWORD>(attribute.value.size());
        std::string name;
        for (WCHAR c : attribute.name) {
            // The narrowed name is used only in error messages; the filter gets the wide one.
            // Units outside ASCII become '?'.
            name.push_back(c < 0x80 ? char(c) : '?');
        }
        if (longHeader) {
            WORD index = 0;
            hr = longHeader->AddAttribute(kFileStream, attribute.name.c_str(), &index, attribute.type,
                                          kNoLanguage, attribute.value.data(), length);
        } else if (length <= kMaxAttributeBytes) {
            // The length test above makes the cast to WORD lossless; without it a longer value
            // would be passed with a truncated size.
            hr = header->SetAttribute(kFileStream, attribute.name.c_str(), attribute.type,
                                      attribute.value.data(), static_cast<WORD>(length));
        } else {
            *error = "the filter takes no value over " + std::to_string(kMaxAttributeBytes) +
                     " bytes (it has no IWMHeaderInfo3), and " + name + " is " + std::to_string(length);
            return false;
        }
        if (FAILED(hr)) {
            *error = "the filter refuses the attribute " + name + " (" + DescribeResult(hr) + ")";
            return false;
        }
    }
    return true;
}

} // namespace scrivane_encode
