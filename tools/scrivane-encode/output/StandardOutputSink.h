// SPDX-License-Identifier: LGPL-2.1-or-later
// Standard output as the encoder's output file. The runtime writes to a path, so the sink gives it one: a
// FIFO in a private directory, whose bytes a thread copies to standard output. The runtime finds that it
// cannot seek and writes the file as a stream: its header, with the sizes unknown, first, and each packet
// once; nothing is patched afterwards. A reader of standard output that goes away fails the copy's write,
// which the run reports, since InstallStopHandlers ignores SIGPIPE.
//
// Standard output redirected to a regular file (`scrivane-encode in.wav - > out.wma`) gets what a named
// output gets, a header with its sizes and duration: the runtime writes a seekable file at the same private
// path, copied whole to standard output when the run ends.
//
// Threads: the job's thread calls every method; the copy runs on the sink's own thread, which ends when the
// last writer closes the FIFO (Finish) or when the sink is destroyed.
#pragma once

#include <cstdint>
#include <string>
#include <thread>

#include "tools/scrivane-encode/output/AsfFileCheck.h"

#ifndef _WIN32
#include "platform/linux/helpers/FileDescriptor.h"
#endif

namespace scrivane_encode {

class StandardOutputSink {
public:
    StandardOutputSink() = default;
    ~StandardOutputSink(); // stops the copy and removes the FIFO and its directory
    StandardOutputSink(const StandardOutputSink&) = delete;
    StandardOutputSink& operator=(const StandardOutputSink&) = delete;

    // Makes the private directory and names the FIFO in it, which is what the filter is given. False with
    // one sentence when that cannot be done (or on a platform whose runtime cannot write a stream).
    bool Reserve(std::string* error);
    const std::string& Path() const { return path_; }

    // Makes the FIFO and starts the copy (for a regular file, nothing: the runtime makes the file). Called
    // before the graph runs, which opens the file: the filter writes into the FIFO it finds there.
    bool Open(std::string* error);

    // Waits until the runtime has closed the file and every byte has gone to standard output. False with
    // one sentence when standard output refused them; `bytes` is what it took.
    bool Finish(uint64_t* bytes, std::string* error);

    // The size of the stream's ASF header, once Finish returned; 0 when its start did not come through.
    uint64_t HeaderSize() const;

private:
    void Copy();
    // The runtime's finished file to a standard output that is a regular file; copyError_ says a failure.
    void CopyWholeFile();
    // Writes to standard output without blocking past a stop: once a stop signal came, a reader that takes
    // nothing for half a second ends the copy (false, stalled_ set).
    bool WriteToStandardOutput(const char* data, size_t size);
    // Keeps the stream's first bytes, which tell its header's size.
    void KeepStart(const char* data, size_t size);

    std::string directory_;
    std::string path_;
#ifndef _WIN32
    platform::FileDescriptor readEnd_;
    platform::FileDescriptor
        heldWriteEnd_; // keeps the FIFO from reading as ended before the runtime opens it
    platform::FileDescriptor stopRead_, stopWrite_;
#endif
    bool toRegularFile_ = false; // standard output is a regular file: the whole file is copied at the end
    std::thread copier_;
    uint64_t copied_ = 0;  // written by the copier, read after it is joined
    unsigned char start_[kAsfHeaderSizeBytes] = {}; // the stream's first bytes, kept as copied_ grows
    int copyError_ = 0;    // errno of a failed write to standard output
    bool stalled_ = false; // the copy gave up on a reader that stopped reading after a stop signal
};

} // namespace scrivane_encode
