// SPDX-License-Identifier: LGPL-2.1-or-later
// libFuzzer target for scrivane-encode's WAV reader, through its public interface only: the input read as
// a file (its size known) and as a pipe (its size unknown). Whatever the reader takes, it delivers audio in
// whole frames and never more than the data chunk declares.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "tools/scrivane-encode/input/InputStream.h"
#include "tools/scrivane-encode/input/WavReader.h"

namespace {

using fuzz::Require;
using scrivane_encode::InputStream;
using scrivane_encode::WavReader;
using scrivane_encode::WavStatus;

void ReadAll(InputStream& stream) {
    WavReader reader(stream);
    std::string error;
    if (reader.Open(&error) != WavStatus::Ok) {
        Require(!error.empty(), "a refused stream says why");
        return;
    }
    const WAVEFORMATEX& format = reader.Format().Format;
    Require(format.nBlockAlign > 0 && format.nChannels > 0, "an accepted format has frames");
    // Odd request sizes, so that frames straddle them.
    const size_t requests[] = {1, 7, static_cast<size_t>(format.nBlockAlign) * 3 + 1, 4093};
    std::vector<BYTE> buffer(4096 + static_cast<size_t>(format.nBlockAlign) * 3 + 1);
    uint64_t total = 0;
    for (size_t turn = 0;; ++turn) {
        const size_t asked = requests[turn % 4];
        const size_t got = reader.Read(buffer.data(), asked);
        if (got == 0 && asked >= format.nBlockAlign) {
            break;
        }
        Require(got <= asked && got % format.nBlockAlign == 0, "audio comes in whole frames");
        total += got;
        if (turn > 100000) {
            break;
        }
    }
    Require(total == reader.BytesRead(), "the bytes read are counted");
    Require(reader.DeclaredDataBytes() < 0 || total <= static_cast<uint64_t>(reader.DeclaredDataBytes()),
            "no more audio than the data chunk declares");
}

void AsFile(const uint8_t* data, size_t size) {
    std::FILE* file = std::tmpfile();
    Require(file != nullptr, "a temporary file");
    std::fwrite(data, 1, size, file);
    std::fflush(file);
    Require(lseek(fileno(file), 0, SEEK_SET) == 0, "the file read from its start");
    InputStream stream(fileno(file), static_cast<int64_t>(size), false);
    ReadAll(stream);
    std::fclose(file);
}

void AsPipe(const uint8_t* data, size_t size) {
    int ends[2];
    Require(pipe(ends) == 0, "a pipe");
    std::thread writer([&] {
        for (size_t at = 0; at < size;) {
            const ssize_t put = write(ends[1], data + at, size - at);
            if (put <= 0) {
                break; // the reader stopped early and closed its end
            }
            at += static_cast<size_t>(put);
        }
        close(ends[1]);
    });
    {
        InputStream stream(ends[0], -1, true);
        ReadAll(stream);
    } // closes the read end, so a writer still waiting on a full pipe ends
    writer.join();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    signal(SIGPIPE, SIG_IGN); // a reader that stops early leaves the writer a closed pipe
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AsFile(data, size);
    AsPipe(data, size);
    return 0;
}
