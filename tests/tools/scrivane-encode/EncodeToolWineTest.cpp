// SPDX-License-Identifier: LGPL-2.1-or-later
// scrivane-encode.exe under Wine: the tool builds its graph in Wine's own filter graph manager, and the
// recording runtime beside it must receive every byte of the WAV file's audio, in order; the empty file it
// leaves is not kept. A file of another kind goes through the system's own source and decoders, as far as
// Wine has them, and its tags and cover reach the runtime as the file's attributes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <fstream>
#include <process.h>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32.h"
#include "tests/tools/scrivane-encode/TagInputs.h"
#include "tests/support/AsfSkeleton.h"
#include "tests/support/PcmFormat.h"
#include "tests/support/WaveFile.h"

namespace {

// Asks Windows for the path of the running test program and cuts it after the last slash of either
// kind. The separator stays on, so callers append a bare file name: "Z:\bin\tests.exe" gives
// "Z:\bin\". The tool is looked up in this same directory.
std::string ExecutableDirectory() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text = path;
    return text.substr(0, text.find_last_of("\\/") + 1);
}

// One second of 16-bit stereo at 44100 Hz whose bytes count up, so a lost or repeated byte shows.
std::string MakeWav(std::string* audio) {
    audio->clear();
    for (uint32_t i = 0; i < 44100 * 4; ++i) {
        // Multiplying by 7 alone would repeat every 256 bytes. Adding i >> 8 shifts each block by
        // one, so byte 0 is 0 but byte 256 is 1792 + 1, which is 1 after truncation. The pattern
        // then repeats only every 65536 bytes.
        audio->push_back(char(i * 7 + (i >> 8)));
    }
    return PcmWaveHeader(PcmFormat(2, 16, 44100), uint32_t(audio->size())) + *audio;
}

// The bytes of every WriteSample call in the recording runtime's log, in call order.
std::string SampleBytes(const std::string& log) {
    std::string bytes;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // A match at position 0 is a prefix test, so lines that merely mention the call further on
        // are passed over.
        if (line.rfind("Writer.WriteSample", 0) != 0) {
            continue;
        }
        const size_t data = line.find(" data=");
        if (data == std::string::npos) {
            continue;
        }
        // The hex digits start 6 characters on, past " data=", and run to the next space. Without
        // a later space, find gives npos, the count becomes huge and substr stops at the end of
        // the line.
        const std::string hex = line.substr(data + 6, line.find(' ', data + 6) - data - 6);
        // Two digits make one byte, so "07ff" yields 7 and 255. An odd last character is left out,
        // and a pair that does not start with a hex digit makes stoi throw.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
    }
    return bytes;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string HexBytes(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The value after `key=` in a log line, up to the next space.
std::string Field(const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) {
        return std::string();
    }
    const size_t start = at + key.size() + 2;
    return line.substr(start, line.find(' ', start) - start);
}

// The attributes the recording runtime was given, the text ones as ASCII text and numbers in decimal, and
// the picture's image.
tag_inputs::Attributes RecordedAttributes(const std::string& log, std::string* picture) {
    tag_inputs::Attributes attributes;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("HeaderInfo.SetAttribute", 0) != 0) {
            continue;
        }
        const std::string name = Field(line, "name"), type = Field(line, "type");
        if (name == "WM/Picture") {
            *picture = HexBytes(Field(line, "data"));
        } else if (type == "1") {
            std::string text;
            const std::string wide = HexBytes(Field(line, "value"));
            for (size_t i = 0; i + 1 < wide.size() && wide[i] != '\0'; i += 2) {
                text.push_back(wide[i]);
            }
            attributes[name] = text;
        } else {
            attributes[name] = Field(line, "value");
        }
    }
    return attributes;
}

// Temporary files of the tool in a directory: its partial outputs, or those of `pattern`.
int Leftovers(const std::string& directory, const char* pattern = "*.scrivane-partial") {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((directory + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int count = 0;
    do {
        ++count;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

// Runs the tool on `input` and `output`; its status, with what it wrote to standard error in `errors`. The
// tool inherits this process's standard error, pointed at a file for the run.
intptr_t RunCapturingErrors(const std::string& input, const std::string& output, std::string* errors) {
    const std::string errorFile = ExecutableDirectory() + "wine-tool-stderr.txt";
    std::fflush(stderr);
    const int saved = _dup(2);
    const int file = _open(errorFile.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    _dup2(file, 2);
    _close(file);
    const std::string tool = ExecutableDirectory() + "scrivane-encode.exe";
    const intptr_t status = _spawnl(_P_WAIT, tool.c_str(), "scrivane-encode.exe", input.c_str(), output.c_str(),
                                    nullptr);
    _dup2(saved, 2);
    _close(saved);
    *errors = ReadFileBytes(errorFile);
    DeleteFileA(errorFile.c_str());
    return status;
}

// The tool's word on a runtime that takes the audio and writes nothing, and on one that refuses it: the
// cause as the filter took it at the failure, through Wine's filter graph, and no output kept.
TEST(EncodeToolWineTest, AFailedRunNamesItsCauseAndKeepsNothing) {
    const std::string directory = ExecutableDirectory();
    const std::string input = directory + "wine-tool-cause.wav";
    const std::string output = directory + "wine-tool-cause.wma";
    std::string audio;
    std::ofstream(input, std::ios::binary) << MakeWav(&audio);
    const struct {
        const char* what;
        const char* failure; // SCRIVANE_RECORDING_FAIL
        intptr_t status;
        std::string sentence;
    } cases[] = {
        {"nothing written", "", 10,
         "the Windows Media runtime did not write a whole file for " + output + ": it is empty; nothing is kept"},
        {"the audio refused", "Writer.WriteSample:0", 8,
         "encoding failed while writing " + output +
             ": the Windows Media runtime refused the audio (0x80004005)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        _putenv((std::string("SCRIVANE_RECORDING_FAIL=") + c.failure).c_str());
        std::string errors;
        EXPECT_EQ(RunCapturingErrors(input, output, &errors), c.status) << errors;
        _putenv("SCRIVANE_RECORDING_FAIL=");
        EXPECT_NE(errors.find(c.sentence), std::string::npos) << errors;
        EXPECT_EQ(GetFileAttributesA(output.c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(Leftovers(directory), 0);
    }
    DeleteFileA(input.c_str());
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
    // The recording runtime writes nothing into the file, which the tool refuses to keep.
    EXPECT_EQ(status, 10);
    EXPECT_EQ(GetFileAttributesA(output.c_str()), INVALID_FILE_ATTRIBUTES);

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

// The Windows side of the output rules: CreateFile's exclusive creation, MoveFileEx, file identities.
TEST(EncodeToolWineTest, OutputTargetsAreGuardedOnWindowsToo) {
    const std::string directory = ExecutableDirectory() + "wine-tool-targets\\";
    CreateDirectoryA(directory.c_str(), nullptr);
    const std::string input = directory + "in.wav";
    const std::string output = directory + "out.wma";
    std::string audio;
    std::ofstream(input, std::ios::binary) << MakeWav(&audio);
    const std::string inputBytes = ReadFileBytes(input);
    const std::string tool = ExecutableDirectory() + "scrivane-encode.exe";
    auto run = [&](const char* option, const std::string& target) {
        return _spawnl(_P_WAIT, tool.c_str(), "scrivane-encode.exe", "--quiet", option, input.c_str(),
                       target.c_str(), nullptr);
    };
    const char kOld[] = "a file the user had before";

    std::ofstream(output, std::ios::binary) << kOld;
    EXPECT_EQ(run("--bitrate=128000", output), 11) << "an existing file is kept without -y";
    EXPECT_EQ(ReadFileBytes(output), kOld);
    EXPECT_EQ(run("-n", output), 11);
    EXPECT_EQ(ReadFileBytes(output), kOld);
    EXPECT_EQ(run("-y", output), 10) << "the recording runtime leaves an empty file, which is not kept";
    EXPECT_EQ(ReadFileBytes(output), kOld);
    // Given a file of a header and a packet to write, the runtime's output replaces the old file.
    const std::string contents = directory + "contents.asf";
    std::ofstream(contents, std::ios::binary) << asf_skeleton::WholeFile();
    _putenv(("SCRIVANE_RECORDING_CONTENTS=" + contents).c_str());
    EXPECT_EQ(run("-y", output), 0);
    _putenv("SCRIVANE_RECORDING_CONTENTS=");
    EXPECT_EQ(ReadFileBytes(output), asf_skeleton::WholeFile()) << "replaced by the runtime's file";

    // The input under another spelling of its path, and through a second name.
    CreateDirectoryA((directory + "sub").c_str(), nullptr);
    EXPECT_EQ(run("-y", directory + "sub\\..\\in.wav"), 7);
    EXPECT_EQ(run("-y", directory + "sub/../IN.WAV"), 7);
    const std::string hardLink = directory + "second-name.wav";
    ASSERT_TRUE(CreateHardLinkA(hardLink.c_str(), input.c_str(), nullptr));
    EXPECT_EQ(run("-y", hardLink), 7);
    EXPECT_EQ(ReadFileBytes(input), inputBytes) << "the input is untouched";

    const std::string folder = directory + "folder";
    CreateDirectoryA(folder.c_str(), nullptr);
    EXPECT_EQ(run("-y", folder), 7);
    EXPECT_TRUE(GetFileAttributesA(folder.c_str()) & FILE_ATTRIBUTE_DIRECTORY);

    EXPECT_EQ(Leftovers(directory), 0);
    for (const std::string& name : {input, output, hardLink, contents}) {
        DeleteFileA(name.c_str());
    }
    for (const std::string& name : {folder, directory + "sub", directory}) {
        RemoveDirectoryA(name.c_str());
    }
}

// A FLAC file: Wine's AddSourceFilter and intelligent connect find its decoder, and the runtime receives the
// audio FFmpeg decodes from it, whole. A file that is no audio is refused as such.
TEST(EncodeToolWineTest, OtherFilesGoThroughTheSystemsFilters) {
    const std::string directory = ExecutableDirectory();
    const std::string log = directory + "wine-tool-flac.log";
    const std::string output = directory + "wine-tool-flac.wma";
    const std::string notes = directory + "wine-tool-notes.mp3";
    std::ofstream(notes, std::ios::binary) << "a shopping list, not a song\n";
    const std::string decoded = ReadFileBytes(directory + "wine-tool-in.flac.pcm");
    ASSERT_EQ(decoded.size(), 44100u * 4) << "FFmpeg's decoding, made with the test";
    // The recording runtime writes nothing into the file, which the tool refuses to keep (10).
    const struct {
        std::string input;
        intptr_t status;
        bool audio; // reaches the runtime
    } cases[] = {
        {directory + "wine-tool-in.flac", 10, true},
        {notes, 4, false},
    };
    const std::string tool = directory + "scrivane-encode.exe";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::remove(log.c_str());
        _putenv(("SCRIVANE_RECORDING_LOG=" + log).c_str());
        const intptr_t status = _spawnl(_P_WAIT, tool.c_str(), "scrivane-encode.exe", "--quiet", "-y",
                                        c.input.c_str(), output.c_str(), nullptr);
        _putenv("SCRIVANE_RECORDING_LOG=");
        EXPECT_EQ(status, c.status);
        if (c.audio) {
            const std::string received = SampleBytes(ReadFileBytes(log));
            EXPECT_EQ(received.size(), decoded.size());
            EXPECT_TRUE(received == decoded) << "the audio FFmpeg decodes, whole and in order";
        }
    }
    for (const std::string& name : {notes, output, log}) {
        std::remove(name.c_str());
    }
}

// The tags and cover of the kinds of file Wine decodes reach the runtime whole, read by the tool itself.
TEST(EncodeToolWineTest, TheInputsTagsAndCoverReachTheRuntime) {
    const std::string directory = ExecutableDirectory();
    const std::string log = directory + "wine-tool-tags.log";
    const std::string output = directory + "wine-tool-tags.wma";
    const std::string wavWithId3 = directory + "wine-tool-id3.wav";
    std::ofstream(wavWithId3, std::ios::binary) << tag_inputs::WavWithId3Chunk();
    const std::string cover = ReadFileBytes(tag_inputs::InputPath("cover.png"));
    ASSERT_FALSE(cover.empty()) << "the inputs made with the build";
    const std::string tool = directory + "scrivane-encode.exe";
    for (const tag_inputs::TagInput& c : tag_inputs::TagInputFiles()) {
        if (!c.wineDecodes) {
            continue; // its tag reader is tested alone
        }
        const std::string input = c.file ? tag_inputs::InputPath(c.file) : wavWithId3;
        SCOPED_TRACE(input);
        std::remove(log.c_str());
        _putenv(("SCRIVANE_RECORDING_LOG=" + log).c_str());
        const intptr_t status = _spawnl(_P_WAIT, tool.c_str(), "scrivane-encode.exe", "--quiet", "-y",
                                        input.c_str(), output.c_str(), nullptr);
        _putenv("SCRIVANE_RECORDING_LOG=");
        EXPECT_EQ(status, 10) << "the recording runtime writes no file";
        std::string picture;
        EXPECT_EQ(RecordedAttributes(ReadFileBytes(log), &picture), c.tags);
        EXPECT_TRUE(picture == (c.cover ? cover : std::string())) << picture.size() << " bytes of picture";
    }
    for (const std::string& name : {wavWithId3, output, log}) {
        std::remove(name.c_str());
    }
}

// How standard input reaches the tool: a pipe of unknown length that this process fills, or a file.
enum class Feed { Pipe, File };

// Runs the tool with `arguments` and `input` on its standard input, recording runtime's log in `log`; its
// status, with what it wrote to standard error in `errors`.
intptr_t RunWithStandardInput(const std::vector<std::string>& arguments, const std::string& input, Feed feed,
                              const std::string& log, std::string* errors) {
    const std::string directory = ExecutableDirectory();
    const std::string errorFile = directory + "wine-tool-stdin-stderr.txt";
    const std::string inputFile = directory + "wine-tool-stdin-input.bin";
    std::fflush(stderr);
    const int savedInput = _dup(0);
    const int savedErrors = _dup(2);
    const int errorsTo =
        _open(errorFile.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    _dup2(errorsTo, 2);
    _close(errorsTo);
    int writeEnd = -1;
    if (feed == Feed::Pipe) {
        int ends[2];
        // The tool inherits only the duplicate of the read end, so closing the write end ends its input.
        _pipe(ends, 1 << 16, _O_BINARY | _O_NOINHERIT);
        _dup2(ends[0], 0);
        _close(ends[0]);
        writeEnd = ends[1];
    } else {
        std::ofstream(inputFile, std::ios::binary) << input;
        const int file = _open(inputFile.c_str(), _O_RDONLY | _O_BINARY);
        _dup2(file, 0);
        _close(file);
    }
    std::vector<const char*> argv = {"scrivane-encode.exe"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    argv.push_back(nullptr);
    _putenv(("SCRIVANE_RECORDING_LOG=" + log).c_str());
    const std::string tool = directory + "scrivane-encode.exe";
    const intptr_t process = _spawnv(_P_NOWAIT, tool.c_str(), argv.data());
    _putenv("SCRIVANE_RECORDING_LOG=");
    _dup2(savedInput, 0);
    _close(savedInput);
    _dup2(savedErrors, 2);
    _close(savedErrors);
    if (writeEnd >= 0) {
        // In pieces, as a decoder upstream would write.
        for (size_t at = 0; at < input.size(); at += 4096) {
            const size_t piece = std::min<size_t>(4096, input.size() - at);
            if (_write(writeEnd, input.data() + at, unsigned(piece)) != int(piece)) {
                break;
            }
        }
        _close(writeEnd);
    }
    int status = -1;
    if (process == -1 || _cwait(&status, process, 0) == -1) {
        status = -1;
    }
    *errors = ReadFileBytes(errorFile);
    DeleteFileA(errorFile.c_str());
    DeleteFileA(inputFile.c_str());
    return status;
}

// Standard input of another format than WAV goes through the same parsers and decoders as the file: the
// runtime receives what FFmpeg decodes from a FLAC stream, piped or from a file, and of an MP3 or Ogg stream
// what the same file by name brings. A cut stream keeps what arrived and says so; text is refused.
TEST(EncodeToolWineTest, StandardInputTakesWhatTheFileTakes) {
    const std::string directory = ExecutableDirectory();
    const std::string log = directory + "wine-tool-stdin.log";
    const std::string output = directory + "wine-tool-stdin.wma";
    const std::string flac = ReadFileBytes(directory + "wine-tool-in.flac");
    const std::string decoded = ReadFileBytes(directory + "wine-tool-in.flac.pcm");
    ASSERT_FALSE(flac.empty());
    // The runtime writes a file of a header and a packet, which the tool keeps.
    const std::string contents = directory + "wine-tool-stdin-contents.asf";
    std::ofstream(contents, std::ios::binary) << asf_skeleton::WholeFile();
    _putenv(("SCRIVANE_RECORDING_CONTENTS=" + contents).c_str());
    ASSERT_EQ(decoded.size(), 44100u * 4) << "FFmpeg's decoding, made with the test";
    // What the file by name brings, through the same system filters.
    auto byName = [&](const std::string& file) {
        std::string errors;
        std::remove(log.c_str());
        _putenv(("SCRIVANE_RECORDING_LOG=" + log).c_str());
        const std::string tool = directory + "scrivane-encode.exe";
        const intptr_t status = _spawnl(_P_WAIT, tool.c_str(), "scrivane-encode.exe", "--quiet", "-y",
                                        file.c_str(), output.c_str(), nullptr);
        _putenv("SCRIVANE_RECORDING_LOG=");
        EXPECT_EQ(status, 0) << file;
        return SampleBytes(ReadFileBytes(log));
    };
    const std::string mp3ByName = byName(directory + "wine-tool-in.mp3");
    const std::string oggByName = byName(directory + "wine-tool-in.ogg");
    ASSERT_GT(mp3ByName.size(), decoded.size() / 2);
    ASSERT_GT(oggByName.size(), decoded.size() / 2);

    const struct {
        const char* what;
        std::string input;
        Feed feed;
        intptr_t status;
        std::string audio;
        const char* sentence; // in what the tool says
    } cases[] = {
        {"FLAC piped", flac, Feed::Pipe, 0, decoded, ""},
        {"FLAC from a file", flac, Feed::File, 0, decoded, ""},
        {"MP3 piped", ReadFileBytes(directory + "wine-tool-in.mp3"), Feed::Pipe, 0, mp3ByName, ""},
        {"Ogg piped", ReadFileBytes(directory + "wine-tool-in.ogg"), Feed::Pipe, 0, oggByName, ""},
        {"FLAC cut", flac.substr(0, flac.size() * 6 / 10), Feed::Pipe, 12, "", "missing"},
        {"text", "a shopping list, not a song\n", Feed::Pipe, 4, "",
         "standard input: the input is not an audio file the system reads"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(log.c_str());
        std::string errors;
        const intptr_t status = RunWithStandardInput({"-y", "-", output}, c.input, c.feed, log, &errors);
        EXPECT_EQ(status, c.status) << errors;
        EXPECT_NE(errors.find(c.sentence), std::string::npos) << errors;
        const std::string received = SampleBytes(ReadFileBytes(log));
        if (!c.audio.empty()) {
            EXPECT_EQ(received.size(), c.audio.size());
            EXPECT_TRUE(received == c.audio) << "whole and in order";
        } else if (c.status == 12) {
            EXPECT_GT(received.size(), 0u) << "what arrived is kept";
            EXPECT_LT(received.size(), decoded.size());
            EXPECT_EQ(received, decoded.substr(0, received.size()));
        }
    }
    _putenv("SCRIVANE_RECORDING_CONTENTS=");
    EXPECT_EQ(Leftovers(directory), 0);
    char temporary[MAX_PATH + 1];
    ASSERT_GT(GetTempPathA(MAX_PATH + 1, temporary), 0u);
    EXPECT_EQ(Leftovers(temporary, "scrivane-stdin-*"), 0) << "the spool files are gone with their runs";
    for (const std::string& name : {output, log, contents}) {
        std::remove(name.c_str());
    }
}

} // namespace
