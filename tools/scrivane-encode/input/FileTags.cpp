// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/input/FileTags.h"

#include <cstdio>

#include "tools/scrivane-encode/input/TagMapping.h"

#ifdef _WIN32
#include "tools/scrivane-encode/input/InfoChunkTags.h"
#else
extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}
#endif

namespace scrivane_encode {

#ifdef _WIN32

FileTags ReadFileTags(const std::string& path) {
    FileTags found;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        found.tags = ReadInfoTags(file);
        std::fclose(file);
    }
    return found;
}

#else

namespace {

// Owns the opened container.
class Container {
public:
    explicit Container(const std::string& path) {
        av_log_set_level(AV_LOG_QUIET);
        if (avformat_open_input(&context_, path.c_str(), nullptr, nullptr) < 0) {
            context_ = nullptr;
        }
    }
    ~Container() { avformat_close_input(&context_); }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    AVFormatContext* Get() const { return context_; }

private:
    AVFormatContext* context_ = nullptr;
};

void AddTags(const AVDictionary* dictionary, std::vector<TagSetting>* tags) {
    const AVDictionaryEntry* entry = nullptr;
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        AttributesOfFileTag(entry->key, entry->value, tags);
    }
}

// The front cover where the file says which picture it is, else the first picture.
std::string Cover(const AVFormatContext* container) {
    const AVStream* first = nullptr;
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        const AVStream* stream = container->streams[i];
        if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) || stream->attached_pic.size <= 0) {
            continue;
        }
        const AVDictionaryEntry* kind = av_dict_get(stream->metadata, "comment", nullptr, 0);
        if (kind && std::string(kind->value) == "Cover (front)") {
            first = stream;
            break;
        }
        if (!first) {
            first = stream;
        }
    }
    if (!first) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(first->attached_pic.data), size_t(first->attached_pic.size));
}

} // namespace

FileTags ReadFileTags(const std::string& path) {
    FileTags found;
    Container container(path);
    if (!container.Get()) {
        return found;
    }
    AddTags(container.Get()->metadata, &found.tags);
    // Ogg keeps its comments with the stream.
    for (unsigned i = 0; i < container.Get()->nb_streams; ++i) {
        const AVStream* stream = container.Get()->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            AddTags(stream->metadata, &found.tags);
        }
    }
    found.cover = Cover(container.Get());
    return found;
}

#endif

} // namespace scrivane_encode
