// scrivane-encode.exe under Wine: the tool builds its graph in Wine's own filter graph manager, and the
// recording runtime beside it must receive every byte of the WAV file's audio, in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <process.h>
#include <sstream>
#include <string>

#include "platform/win32.h"

namespace {

std::string ExecutableDirectory() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text = path;
    return text.substr(0, text.find_last_of("\\/") + 1);
}

void Put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(char(value >> (8 * i)));
    }
}

// One second of 16-bit stereo at 44100 Hz whose bytes count up, so a lost or repeated byte shows.
std::string MakeWav(std::string* audio) {
    audio->clear();
    for (uint32_t i = 0; i < 44100 * 4; ++i) {
        audio->push_back(char(i * 7 + (i >> 8)));
    }
    std::string out = "RIFF";
    Put(out, 36 + uint32_t(audio->size()), 4);
    out += "WAVEfmt ";
    Put(out, 16, 4);
    Put(out, 1, 2);
    Put(out, 2, 2);
    Put(out, 44100, 4);
    Put(out, 176400, 4);
    Put(out, 4, 2);
    Put(out, 16, 2);
    out += "data";
    Put(out, uint32_t(audio->size()), 4);
    return out + *audio;
}

// The bytes of every WriteSample call in the recording runtime's log, in call order.
std::string SampleBytes(const std::string& log) {
    std::string bytes;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Writer.WriteSample", 0) != 0) {
            continue;
        }
        const size_t data = line.find(" data=");
        if (data == std::string::npos) {
            continue;
        }
        const std::string hex = line.substr(data + 6, line.find(' ', data + 6) - data - 6);
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
    }
    return bytes;
}

TEST(EncodeToolWineTest, TheRecordingRuntimeReceivesAllTheAudio) {
    const std::string directory = ExecutableDirectory();
    const std::string input = directory + "wine-tool-in.wav";
    const std::string output = directory + "wine-tool-out.wma";
    const std::string log = directory + "wine-tool-recording.log";
    std::string audio;
    std::ofstream(input, std::ios::binary) << MakeWav(&audio);
    std::remove(log.c_str());

    _putenv(("SCRIVANE_RECORDING_LOG=" + log).c_str());
    const std::string tool = directory + "scrivane-encode.exe";
    const intptr_t status = _spawnl(_P_WAIT, tool.c_str(), "scrivane-encode.exe", "--quiet", input.c_str(),
                                    output.c_str(), nullptr);
    _putenv("SCRIVANE_RECORDING_LOG=");
    EXPECT_EQ(status, 0);

    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Writer.BeginWriting"), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("Writer.EndWriting"), std::string::npos) << "the tool finishes the file";
    const std::string received = SampleBytes(text);
    EXPECT_EQ(received.size(), audio.size());
    EXPECT_TRUE(received == audio) << "the audio arrives whole and in order";

    in.close();
    std::remove(input.c_str());
    std::remove(output.c_str());
    std::remove(log.c_str());
}

} // namespace
