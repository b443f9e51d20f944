// SPDX-License-Identifier: LGPL-2.1-or-later
// Converted audio's buffers, passed round again.
#include "wmruntime/AudioBuffers.h"

#include <new>

namespace wmruntime {

PlanarAudio AudioBuffers::Take() {
    std::lock_guard<std::mutex> guard(lock);
    if (spare.empty()) {
        return {};
    }
    PlanarAudio audio = std::move(spare.back());
    spare.pop_back();
    return audio;
}

void AudioBuffers::GiveBack(PlanarAudio audio) noexcept {
    std::lock_guard<std::mutex> guard(lock);
    try {
        spare.push_back(std::move(audio));
    } catch (const std::bad_alloc&) {
    }
}

std::shared_ptr<const PlanarAudio> AudioBuffers::Share(PlanarAudio audio) {
    const std::shared_ptr<AudioBuffers> self = shared_from_this();
    PlanarAudio* shared = new PlanarAudio(std::move(audio));
    // Should the share itself find no memory, the deleter still runs and the buffer comes back.
    return std::shared_ptr<const PlanarAudio>(shared, [self](const PlanarAudio* done) {
        self->GiveBack(std::move(*const_cast<PlanarAudio*>(done)));
        delete done;
    });
}

} // namespace wmruntime
