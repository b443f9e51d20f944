// Header attributes from tags, through the filter's IWMHeaderInfo.
#include "tools/scrivane-encode/job/HeaderTags.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/ComPtr.h"
#include "tools/scrivane-encode/commandline/ErrorText.h"
#include "tools/scrivane-encode/input/FileTags.h"
#include "tools/scrivane-encode/input/PictureRecord.h"
#include "tools/scrivane-encode/commandline/WideText.h"

namespace scrivane_encode {

namespace {

const WORD kFileStream = 0;
const size_t kLargestAttribute = 0xFFFF; // SetAttribute takes a WORD length

std::basic_string<WCHAR> Utf16(const std::string& utf8) {
    return WideFromMultiByte(CP_UTF8, utf8);
}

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
    attribute.value.assign(bytes, bytes + (text.size() + 1) * sizeof(WCHAR));
    return attribute;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

bool AttributesFromTags(const std::vector<TagSetting>& tags, std::vector<HeaderAttribute>* attributes,
                        std::string* error) {
    for (const TagSetting& tag : tags) {
        const std::basic_string<WCHAR> name = Utf16(tag.attribute);
        attributes->erase(std::remove_if(attributes->begin(), attributes->end(),
                                         [&](const HeaderAttribute& kept) { return kept.name == name; }),
                          attributes->end());
        if (tag.text.empty()) {
            continue;
        }
        HeaderAttribute attribute = AttributeOf(tag);
        if (attribute.value.size() > kLargestAttribute) {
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
    std::error_code notRegular;
    // A pipe is read once, by the audio's reader.
    if (!encoding.noCopyTags && std::filesystem::is_regular_file(input, notRegular)) {
        FileTags found = ReadFileTags(input);
        cover = std::move(found.cover);
        // What the input carries must not end the job: a value too long for an attribute is left out.
        for (TagSetting& tag : found.tags) {
            if (AttributeOf(tag).value.size() > kLargestAttribute) {
                notes->push_back("the input's " + tag.attribute + " is longer than a header attribute holds; " +
                                 "it is left out");
            } else {
                tags.push_back(std::move(tag));
            }
        }
    }
    tags.insert(tags.end(), encoding.tags.begin(), encoding.tags.end());
    attributes->clear();
    if (!AttributesFromTags(tags, attributes, error)) {
        *status = kExitUsage;
        return false;
    }
    if (!encoding.picture.empty()) {
        if (!ReadWholeFile(encoding.picture, &cover)) {
            *status = kExitInputUnreadable;
            *error = "cannot read the picture " + encoding.picture + ": " + std::strerror(errno);
            return false;
        }
        HeaderAttribute picture{Utf16("WM/Picture"), WMT_TYPE_BINARY, {}};
        if (!BuildPictureRecord(cover, &picture.value, error)) {
            *status = kExitUsage;
            *error = encoding.picture + ": " + *error;
            return false;
        }
        attributes->push_back(std::move(picture));
    } else if (!cover.empty()) {
        HeaderAttribute picture{Utf16("WM/Picture"), WMT_TYPE_BINARY, {}};
        std::string why;
        if (BuildPictureRecord(cover, &picture.value, &why)) {
            attributes->push_back(std::move(picture));
        } else {
            notes->push_back("the input's cover is left out: " + why);
        }
    }
    return true;
}

bool SetHeaderAttributes(IBaseFilter* filter, const std::vector<HeaderAttribute>& attributes,
                         bool userGaveTags, std::string* note, std::string* error) {
    if (attributes.empty()) {
        return true;
    }
    ComPtr<IWMHeaderInfo> header;
    HRESULT hr = filter->QueryInterface(IID_IWMHeaderInfo, header.ReceiveVoid());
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
        hr = header->SetAttribute(kFileStream, attribute.name.c_str(), attribute.type, attribute.value.data(),
                                  static_cast<WORD>(attribute.value.size()));
        if (FAILED(hr)) {
            std::string name;
            for (WCHAR c : attribute.name) {
                name.push_back(c < 0x80 ? char(c) : '?');
            }
            *error = "the filter refuses the attribute " + name + " (" + DescribeResult(hr) + ")";
            return false;
        }
    }
    return true;
}

} // namespace scrivane_encode
