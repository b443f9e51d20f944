// SPDX-License-Identifier: LGPL-2.1-or-later
// lavtags.dll: a file's tags and cover through libavformat.
#include "tools/scrivane-encode/input/LibavTagsModule.h"

#include <string_view>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

// Owns the opened container.
class Container {
public:
    // Opens the container and reads its header. A failed open leaves the context null, and Get()
    // then tells the caller so.
    explicit Container(const char* path) {
        // The level is global to libavutil, so this silences the library for the whole process,
        // not for this file alone.
        av_log_set_level(AV_LOG_QUIET);
        if (avformat_open_input(&context_, path, nullptr, nullptr) < 0) {
            context_ = nullptr;
        }
    }
    // avformat_close_input accepts a null context, so a failed open needs no case of its own here.
    ~Container() { avformat_close_input(&context_); }
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;
    AVFormatContext* Get() const { return context_; }

private:
    AVFormatContext* context_ = nullptr;
};

void HandTags(const AVDictionary* dictionary, const scrivane_encode::LibavTagsReceiver& receiver) {
    const AVDictionaryEntry* entry = nullptr;
    // Starting from null gives the first entry, and passing the last one back goes on after it.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        // Key and value still belong to the container's dictionary, which ends with the container,
        // so a receiver must copy what it keeps.
        receiver.tag(receiver.context, entry->key, entry->value);
    }
}

// The front cover where the file says which picture it is, else the first picture.
const AVStream* Cover(const AVFormatContext* container) {
    const AVStream* first = nullptr;
    for (unsigned i = 0; i < container->nb_streams; ++i) {
        const AVStream* stream = container->streams[i];
        // A picture is a stream flagged as attached, its bytes in one packet. An empty packet is
        // passed over, so a cover handed on has at least one byte.
        if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC) || stream->attached_pic.size <= 0) {
            continue;
        }
        const AVDictionaryEntry* kind = av_dict_get(stream->metadata, "comment", nullptr, 0);
        if (kind && std::string_view(kind->value) == "Cover (front)") {
            return stream;
        }
        // Kept while the search goes on: of a back cover and then a front cover the second is
        // returned, of two unmarked pictures the first.
        if (!first) {
            first = stream;
        }
    }
    return first;
}

} // namespace

extern "C" DECLSPEC_EXPORT BOOL WINAPI ReadLibavTags(const char* path,
                                                     const scrivane_encode::LibavTagsReceiver* receiver) {
    const Container container(path);
    if (!container.Get()) {
        // Neither callback has been called at this point.
        return FALSE;
    }
    HandTags(container.Get()->metadata, *receiver);
    // Ogg keeps its comments with the stream.
    for (unsigned i = 0; i < container.Get()->nb_streams; ++i) {
        const AVStream* stream = container.Get()->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            HandTags(stream->metadata, *receiver);
        }
    }
    if (const AVStream* cover = Cover(container.Get())) {
        receiver->cover(receiver->context, reinterpret_cast<const char*>(cover->attached_pic.data),
                        static_cast<size_t>(cover->attached_pic.size));
    }
    // TRUE says only that the container opened; it may have held no tags.
    return TRUE;
}
