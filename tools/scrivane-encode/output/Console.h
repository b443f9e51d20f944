// SPDX-License-Identifier: LGPL-2.1-or-later
// The terminal side of scrivane-encode: whether standard input and error are terminals, and the progress
// line.
#pragma once

#include <cstdint>
#include <string>

namespace scrivane_encode {

bool StandardInputIsTerminal();
bool StandardOutputIsTerminal();
bool StandardErrorIsTerminal();

// "1:02:03.4" or "3:25.4".
std::string FormatDuration(double seconds);
// "3.1 MiB", "812 KiB", "950 bytes".
std::string FormatSize(uint64_t bytes);

// Redraws one progress line on standard error, at most a few times a second.
class ProgressLine {
public:
    // totalSeconds < 0 when the length of the input is unknown.
    explicit ProgressLine(double totalSeconds);
    // Seconds of audio encoded so far; redraws when enough time passed since the last redraw.
    void Update(double encodedSeconds);
    // Ends the line so the summary starts on its own.
    void Finish();
    // At the end of the audio: a line that was drawn is drawn once more, at 100%, and ended.
    void Complete(double encodedSeconds);

private:
    void Draw(double encodedSeconds, int64_t now);

    double totalSeconds_;
    int64_t startTicks_;
    int64_t lastDrawTicks_ = 0;
    bool drawn_ = false;
};

} // namespace scrivane_encode
