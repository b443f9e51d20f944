// SPDX-License-Identifier: LGPL-2.1-or-later
// Buffers of converted audio that come back instead of being freed: the converter fills one, the encoder (or
// the segments that read their frames from it) uses it, and once nothing reads it any more it is there for
// the converter's next call, so steady encoding allocates, and faults in, no memory for audio.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "wmruntime/PcmConverter.h"

namespace wmruntime {

class AudioBuffers : public std::enable_shared_from_this<AudioBuffers> {
public:
    static std::shared_ptr<AudioBuffers> Create() { return std::shared_ptr<AudioBuffers>(new AudioBuffers); }
    AudioBuffers(const AudioBuffers&) = delete;
    AudioBuffers& operator=(const AudioBuffers&) = delete;

    // One that came back, or a new empty one; throws std::bad_alloc.
    PlanarAudio Take();
    // From any thread; one that finds no room is freed instead.
    void GiveBack(PlanarAudio audio) noexcept;
    // Shared by every holder of the result, and given back when the last one lets go; throws std::bad_alloc.
    std::shared_ptr<const PlanarAudio> Share(PlanarAudio audio);

private:
    AudioBuffers() = default;

    std::mutex lock;
    std::vector<PlanarAudio> spare;
};

} // namespace wmruntime
