// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tests/tools/scrivane-encode/EncodeToolFixture.h"

#include <cmath>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

#include "tests/support/PcmFormat.h"
#include "tests/support/WaveFile.h"

// Builds WAV files in memory, patches their bytes, and starts and reaps the processes behind piped
// runs of the tool. SpawnPipeline hands a shell command to a source process whose standard output
// feeds the tool, and returns both pids. The caller then passes the tool's pid to WaitForExit and
// must reap the source itself. SineGenerator and StallingSource only build command text for that
// source.
extern char** environ;

namespace encode_test {

namespace {

double Tone(int channel, long long frame, int rate) {
    return 0.3162 * std::sin(2 * M_PI * (440.0 + 220.0 * channel) * double(frame) / rate);
}

} // namespace

fs::path BinaryDirectory() {
    // Resolves the running test binary, so the tool is found beside it whatever the working
    // directory.
    return fs::read_symlink("/proc/self/exe").parent_path();
}

std::string MakeWav(const WavFormat& format, std::vector<float>* reference) {
    const long long frames = llround(format.seconds * format.rate);
    const int bytesPerSample = format.bits / 8;
    // Half a second at 44100 Hz, stereo, 16 bits: 22050 frames * 2 * 2 = 88200 bytes.
    const uint32_t dataBytes = uint32_t(frames * format.channels * bytesPerSample);
    std::string out = PcmWaveHeader(PcmFormat(WORD(format.channels), WORD(format.bits), DWORD(format.rate)),
                                    format.unknownSizes ? kUnknownWaveSize : dataBytes);
    if (reference) {
        reference->clear();
    }
    for (long long i = 0; i < frames; ++i) {
        for (int c = 0; c < format.channels; ++c) {
            const double value = Tone(c, i, format.rate);
            if (format.bits == 8) {
                // 8-bit WAV samples are unsigned with silence at 128, so the tone's peak of 0.3162
                // becomes 40 + 128 = 168.
                const int v = int(lround(value * 127)) + 128;
                PutLittleEndian(out, uint32_t(v), 1);
            } else {
                const double scale = double((1LL << (format.bits - 1)) - 1);
                // Going through int32_t keeps negative samples in two's complement, of which the
                // low bytes are written. At 16 bits the scale is 32767 and the peak 10361.
                PutLittleEndian(out, uint32_t(int32_t(llround(value * scale))), bytesPerSample);
            }
            if (reference) {
                // The reference takes the value before rounding, interleaved by channel.
                reference->push_back(float(value));
            }
        }
    }
    return out;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void PutAt(std::string& bytes, size_t offset, uint32_t value, int size) {
    // Overwrites in place, low byte first; offset + size must lie within the string, which never
    // grows.
    for (int i = 0; i < size; ++i) {
        bytes[offset + size_t(i)] = char(value >> (8 * i));
    }
}

// Where the data chunk's header starts.
size_t DataChunk(const std::string& wav) {
    // The search starts past the 12 bytes of RIFF, size and WAVE.
    const size_t at = wav.find("data", 12);
    EXPECT_NE(at, std::string::npos);
    return at;
}

// Spawns `ffmpeg | scrivane-encode - OUTPUT`; returns the tool's pid and, through `source`, ffmpeg's.
pid_t SpawnPipeline(const std::string& generator, const std::vector<std::string>& toolArguments,
                    pid_t* source) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1;
    }
    auto spawn = [&](std::vector<std::string> words, int in, int out) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (in >= 0) {
            posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
        }
        if (out >= 0) {
            posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        }
        // File actions run in order, so the ends are closed after being duplicated. A tool still
        // holding the write end would never see end of input.
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        std::vector<char*> argv;
        for (std::string& word : words) {
            // These pointers reach into the lambda's own copy of the words, which outlives the
            // spawn call.
            argv.push_back(&word[0]);
        }
        argv.push_back(nullptr);
        pid_t pid = -1;
        posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    };
    *source = spawn({"sh", "-c", generator}, -1, pipeEnds[1]);
    std::vector<std::string> tool = {(BinaryDirectory() / "scrivane-encode").string()};
    tool.insert(tool.end(), toolArguments.begin(), toolArguments.end());
    const pid_t pid = spawn(tool, pipeEnds[0], -1);
    // The parent drops its ends too, or the pipe would stay open after the source exits.
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return pid;
}

std::string SineGenerator(int seconds) {
    return "ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=22050:duration=" +
           std::to_string(seconds) + " -ac 1 -f wav -";
}

// Waits (up to a minute) for the tool to end; kills it outright when it does not, so the test cannot hang.
int WaitForExit(pid_t pid) {
    int raw = 0;
    for (int i = 0; i < 600; ++i) {
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            // -1 means a signal ended the tool, -2 below that time ran out.
            return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        usleep(100000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
    return -2;
}

// A WAV header and one second of audio, then a source that stalls without closing the pipe.
std::string StallingSource(const std::string& wav, size_t bytes) {
    // With exec, sleep takes over the shell's pid and its open pipe end, so killing the source's
    // pid ends the stall.
    return "head -c " + std::to_string(bytes) + " " + judge::Quote(wav) + "; exec sleep 600";
}

} // namespace encode_test
