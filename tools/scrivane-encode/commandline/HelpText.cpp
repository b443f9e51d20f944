// SPDX-License-Identifier: LGPL-2.1-or-later
// The help text. The statuses are listed from the enumeration's values, so the numbers cannot drift.
#include "tools/scrivane-encode/commandline/HelpText.h"

#include "tools/scrivane-encode/commandline/ExitStatus.h"
#include "tools/scrivane-encode/commandline/Options.h"

namespace scrivane_encode {

namespace {

struct StatusLine {
    ExitStatus status;
    const char* meaning;
};

const StatusLine kStatusLines[] = {
    {kExitOk, "the file is written (with -o: every file written or skipped)"},
    {kExitUsage, "the command line is wrong"},
    {kExitInputUnreadable, "an input (or the picture) cannot be opened or read"},
    {kExitInputNotWav, "the input is not an audio file the tool reads, or a broken one"},
    {kExitFormatRefused, "the WAV format is one the encoder does not take"},
    {kExitNoCodecFormat, "the runtime offers no codec, codec format or pass count for the request"},
    {kExitOutputNotCreatable, "the output cannot be created, is not a regular file, or is the input"},
    {kExitWriteFailed, "the encoder failed while writing (the cause is named); nothing is kept"},
    {kExitRuntimeMissing, "the Windows Media runtime cannot be loaded"},
    {kExitEncoderFailed, "the filter or the graph failed otherwise"},
    {kExitOutputExists, "the output exists and is kept (no -y, -n, or the answer was no)"},
    {kExitAudioMissing, "the input ended early or failed to read; what arrived is encoded and kept"},
    {kExitHungUp, "stopped by SIGHUP; what was encoded is finished and kept"},
    {kExitInterrupted, "stopped by Ctrl-C (SIGINT); what was encoded is finished and kept"},
    {kExitTerminated, "stopped by SIGTERM; what was encoded is finished and kept"},
};

const char kExamples[] =
    "\n"
    "examples:\n"
    "  scrivane-encode talk.wav talk.wma\n"
    "      at the offered bit rate nearest 128 kb/s for the recording's rate and channels\n"
    "  scrivane-encode --artist 'The Band' --album 'First' --picture cover.jpg \\\n"
    "      -o album/ -j 4 *.wav\n"
    "      a tagged album, four files at a time, skipping the ones already in album/\n"
    "  scrivane-encode --quality 90 - - < in.wav | ffplay -\n"
    "      from standard input to standard output\n";

} // namespace

std::string HelpText() {
    std::string text =
        UsageText() + kExamples + "\nexit statuses (with -o, the highest of any file):\n";
    for (const StatusLine& line : kStatusLines) {
        const std::string number = std::to_string(line.status);
        text += "  " + std::string(4 - number.size(), ' ') + number + "  " + line.meaning + "\n";
    }
    return text;
}

} // namespace scrivane_encode
