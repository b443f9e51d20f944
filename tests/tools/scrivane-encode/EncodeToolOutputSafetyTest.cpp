// SPDX-License-Identifier: LGPL-2.1-or-later
// The user's files under scrivane-encode: what is at the output path is replaced only when it may be, a
// failed write names its cause and leaves nothing behind, and two runs at one name end with one whole file.
#include "tests/tools/scrivane-encode/EncodeToolFixture.h"

#include <sstream>

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace encode_test {
namespace {

// Output targets: what the tool does with what is already at the output path.
struct TargetCase {
    const char* name;
    const char* options;
    int status;
    const char* phrase;           // part of standard error; "" when anything goes
    const char* leaves;           // what is at the output path afterwards (see CheckLeft)
    const char* answer = nullptr; // typed on a terminal (util-linux's script gives the tool one)
};

constexpr const char* kOldBytes = "a file the user had before";

class EncodeToolTargetTest : public EncodeToolTest, public ::testing::WithParamInterface<TargetCase> {
protected:
    // Makes what the case finds at the output; returns the output argument (a shell word).
    std::string Prepare(const std::string& name, const std::string& input) {
        const std::string output = PathOf("out.wma");
        if (name.rfind("ExistingFile", 0) == 0) {
            std::ofstream(output) << kOldBytes;
            fs::permissions(output, fs::perms(0640));
        } else if (name == "CharacterDeviceNode") {
            // The null device's numbers, in the scratch directory: nothing real is at stake.
            if (mknod(output.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                return "";
            }
        } else if (name == "Fifo") {
            EXPECT_EQ(mkfifo(output.c_str(), 0666), 0);
        } else if (name == "EmptyDirectory") {
            fs::create_directory(output);
        } else if (name == "SymlinkToAFile") {
            std::ofstream(PathOf("target.wma")) << kOldBytes;
            fs::create_symlink("target.wma", output);
        } else if (name == "SymlinkToNothing") {
            fs::create_symlink("missing.wma", output);
        } else if (name == "SameAsInputSpelledOtherwise") {
            fs::create_directory(PathOf("sub"));
            return judge::Quote(PathOf("sub/../in.wav"));
        } else if (name == "SameAsInputThroughAHardLink") {
            fs::create_hard_link(input, output);
        } else if (name == "SameAsInputOnStandardInput") {
            return judge::Quote(input) + " < " + judge::Quote(input);
        } else if (name == "InsideAPlainFile") {
            std::ofstream(PathOf("plain-file")) << "x";
            return judge::Quote(PathOf("plain-file") + "/out.wma");
        }
        return judge::Quote(output);
    }

    void CheckLeft(const std::string& leaves, const std::string& input, const std::string& inputBytes) {
        const std::string output = PathOf("out.wma");
        struct stat info = {};
        lstat(output.c_str(), &info);
        if (leaves == "a new file") {
            EXPECT_EQ(judge::Probe(output).codec, "wmav2");
        } else if (leaves == "the new file, with the old one's permissions") {
            EXPECT_EQ(judge::Probe(output).codec, "wmav2");
            EXPECT_EQ(info.st_mode & 0777, 0640u);
        } else if (leaves == "the old file") {
            EXPECT_EQ(ReadBytes(output), kOldBytes);
        } else if (leaves == "the device") {
            EXPECT_TRUE(S_ISCHR(info.st_mode));
            EXPECT_EQ(info.st_rdev, makedev(1, 3));
        } else if (leaves == "the fifo") {
            EXPECT_TRUE(S_ISFIFO(info.st_mode));
        } else if (leaves == "the empty directory") {
            EXPECT_TRUE(fs::is_directory(output));
            EXPECT_TRUE(fs::is_empty(output));
        } else if (leaves == "the link, to the new file") {
            EXPECT_TRUE(S_ISLNK(info.st_mode));
            EXPECT_EQ(fs::read_symlink(output), "target.wma");
            EXPECT_EQ(judge::Probe(PathOf("target.wma")).codec, "wmav2");
        } else if (leaves == "the dangling link") {
            EXPECT_TRUE(S_ISLNK(info.st_mode));
            EXPECT_FALSE(fs::exists(PathOf("missing.wma")));
        } else if (leaves == "the input's second name") {
            EXPECT_EQ(ReadBytes(output), inputBytes);
        } else if (leaves == "nothing") {
            EXPECT_FALSE(fs::exists(output));
        } else {
            ADD_FAILURE() << "no check for " << leaves;
        }
        EXPECT_EQ(ReadBytes(input), inputBytes) << "the input is untouched";
    }
};

TEST_P(EncodeToolTargetTest, NeverReplacesWhatItMayNot) {
    const TargetCase& c = GetParam();
    const std::string input = WriteWav("in.wav", WavFormat{});
    const std::string inputBytes = ReadBytes(input);
    const std::string output = Prepare(c.name, input);
    if (output.empty()) {
        GTEST_SKIP() << "mknod needs privileges this run does not have";
    }
    const bool ownInput = output.find(" < ") != std::string::npos;
    const std::string arguments =
        std::string(c.options) + " " + (ownInput ? "- " : judge::Quote(input) + " ") + output;
    ToolRun run;
    if (c.answer) {
        // On a terminal the question and everything after it come back on the terminal's one stream.
        run.errors =
            judge::Capture("printf '%s\\n' " + judge::Quote(c.answer) + " | script -qec " +
                               judge::Quote(judge::Quote(ToolPath()) + " " + arguments) + " /dev/null",
                           &run.status);
    } else {
        run = Run(arguments);
    }
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_NE(run.errors.find(c.phrase), std::string::npos) << run.errors;
    EXPECT_TRUE(Leftovers().empty());
    CheckLeft(c.leaves, input, inputBytes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeToolTargetTest,
    ::testing::Values(
        TargetCase{"NewFile", "", 0, "", "a new file"},
        TargetCase{"ExistingFile", "", 11, "out.wma already exists; it is kept (give -y", "the old file"},
        TargetCase{"ExistingFileWithNoOverwrite", "-n", 11, "already exists; -n keeps it", "the old file"},
        TargetCase{"ExistingFileWithOverwrite", "-y", 0, "", "the new file, with the old one's permissions"},
        TargetCase{"ExistingFileAnsweredYes", "", 0, "out.wma already exists. Overwrite? [y/N]",
                   "the new file, with the old one's permissions", "y"},
        TargetCase{"ExistingFileAnsweredNo", "", 11, "out.wma already exists. Overwrite? [y/N]",
                   "the old file", "n"},
        TargetCase{"CharacterDeviceNode", "-y", 7, "out.wma is a character device, not a regular file",
                   "the device"},
        TargetCase{"Fifo", "-y", 7, "out.wma is a FIFO (named pipe), not a regular file", "the fifo"},
        TargetCase{"EmptyDirectory", "-y", 7, "out.wma is a directory, not a regular file",
                   "the empty directory"},
        TargetCase{"SymlinkToAFile", "-y", 0, "", "the link, to the new file"},
        TargetCase{"SymlinkToNothing", "-y", 7, "out.wma is a symbolic link to a missing file",
                   "the dangling link"},
        TargetCase{"SameAsInputSpelledOtherwise", "-y", 7, "is the input file itself", "nothing"},
        TargetCase{"SameAsInputThroughAHardLink", "-y", 7, "is the input file itself",
                   "the input's second name"},
        TargetCase{"SameAsInputOnStandardInput", "-y", 7, "is the input file itself", "nothing"},
        TargetCase{"InsideAPlainFile", "", 7, "cannot create", "nothing"}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

// The tool and the filter in the test's directory, beside the recording runtime, which takes every call and
// writes nothing into the file it makes.
void CopyToolBesideTheRecordingRuntime(const fs::path& directory) {
    for (const char* name : {"scrivane-encode", "scrivane.ax", "libscrivane-platform.so.3"}) {
        fs::copy_file(BinaryDirectory() / name, directory / name);
    }
    fs::copy_file(BinaryDirectory() / "recording" / "wmvcore.dll", directory / "wmvcore.dll");
}

TEST_F(EncodeToolTest, WriteFailureIsReportedAndLeavesNoOutput) {
    // Scripted to refuse the second sample (of a second each).
    CopyToolBesideTheRecordingRuntime(directory);
    const std::string input = WriteWav("in.wav", WavFormat{});
    const std::string output = PathOf("out.wma");
    setenv("SCRIVANE_RECORDING_FAIL", "Writer.WriteSample:1", 1);
    const ToolRun run = Run(judge::Quote(input) + " " + judge::Quote(output), PathOf("scrivane-encode"));
    unsetenv("SCRIVANE_RECORDING_FAIL");
    EXPECT_EQ(run.status, 8) << run.errors;
    EXPECT_NE(run.errors.find("encoding failed while writing " + output + ": the Windows Media runtime refused the audio (0x80004005)"),
              std::string::npos)
        << run.errors;
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(Leftovers().empty());
}

// A runtime that answers every call with success and writes nothing has not encoded the audio: the tool
// checks the file before it keeps it, and a file it would have replaced stays as it was.
TEST_F(EncodeToolTest, AFileWithoutHeaderAndPacketsIsNotKept) {
    CopyToolBesideTheRecordingRuntime(directory);
    const std::string input = WriteWav("in.wav", WavFormat{44100, 2, 16, 0.5});
    const std::string kept = PathOf("kept.wma");
    std::ofstream(kept, std::ios::binary) << "the user's old file";
    const struct {
        const char* what;
        std::string arguments;
        std::string output;
        std::string before; // the output's bytes before the run, "" for none
    } cases[] = {
        {"a new file", judge::Quote(input) + " " + judge::Quote(PathOf("new.wma")), PathOf("new.wma"), ""},
        {"a replaced file", "-y " + judge::Quote(input) + " " + judge::Quote(kept), kept, "the user's old file"},
        {"a batch", "-o " + judge::Quote(PathOf("batch")) + " " + judge::Quote(input), PathOf("batch/in.wma"),
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = Run(c.arguments, PathOf("scrivane-encode"));
        EXPECT_EQ(run.status, 10) << run.errors;
        EXPECT_NE(run.errors.find("the Windows Media runtime did not write a whole file for " + c.output +
                                  ": it is empty; nothing is kept"),
                  std::string::npos)
            << run.errors;
        EXPECT_EQ(run.output.find("Wrote"), std::string::npos) << run.output;
        EXPECT_EQ(fs::exists(c.output) ? ReadBytes(c.output) : "", c.before);
        EXPECT_TRUE(Leftovers().empty());
        if (fs::exists(PathOf("batch"))) {
            EXPECT_TRUE(fs::is_empty(PathOf("batch")));
        }
    }
}

// A write that the file system refuses names the system's reason; nothing is left behind.
struct FullCase {
    const char* name;
    const char* setup; // a shell prefix that runs the tool with less room; {} is the scratch directory
    const char* cause;
};

// Runs the tool ($1), then lists what it left in the directory ($0), which a private mount hides afterwards.
#define LIST_AFTER "eval \"$1\"; status=$?; ls -A \"$0\" | sed \"s/^/left: /\"; exit $status"

class EncodeToolFullTest : public EncodeToolTest, public ::testing::WithParamInterface<FullCase> {};

TEST_P(EncodeToolFullTest, NamesTheCause) {
    const FullCase& c = GetParam();
    const std::string input = WriteWav("in.wav", WavFormat{});
    fs::create_directory(PathOf("small"));
    std::string setup = c.setup;
    setup.replace(setup.find("{}"), 2, judge::Quote(PathOf("small")));
    const std::string output = PathOf("small/out.wma");
    const std::string command =
        judge::Quote(ToolPath()) + " " + judge::Quote(input) + " " + judge::Quote(output);
    int status = -1;
    const std::string errors = judge::Capture(setup + " " + judge::Quote(command) + " 2>&1", &status);
    if (errors.find("cannot mount") != std::string::npos) {
        GTEST_SKIP() << "this machine has no user namespaces to mount a small file system in";
    }
    EXPECT_EQ(status, 8) << errors;
    EXPECT_NE(errors.find("encoding failed while writing " + output + ": " + c.cause), std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("left: "), std::string::npos) << "no output and no temporary file: " << errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeToolFullTest,
    ::testing::Values(
        // A 32 KiB tmpfs, mounted in a namespace of the test's own so the machine's mounts are untouched.
        FullCase{"DiskFull",
                 "unshare -rm sh -c 'mount -t tmpfs -o size=32k none \"$0\" 2>/dev/null || "
                 "{ echo cannot mount; exit 0; }; " LIST_AFTER "' {}",
                 "there is no space left on the disk"},
        FullCase{"FileSizeLimit", "sh -c 'ulimit -f 20; " LIST_AFTER "' {}",
                 "the file has reached the largest size the system allows it"}),
    [](const ::testing::TestParamInfo<FullCase>& info) { return std::string(info.param.name); });

// Six files encoded at once into a file system too small for them: each failure names the full disk, as the
// writer said when it failed, even when the room freed by the failures before it would let a later look
// at the disk succeed.
TEST_F(EncodeToolTest, EveryFailureOfABatchThatFillsTheDiskNamesTheFullDisk) {
    std::string inputs;
    for (int i = 0; i < 6; ++i) {
        inputs += " " + judge::Quote(WriteWav("in" + std::to_string(i) + ".wav", WavFormat{}));
    }
    fs::create_directory(PathOf("small"));
    const std::string command =
        judge::Quote(ToolPath()) + " --quiet -j 6 -o " + judge::Quote(PathOf("small")) + inputs;
    int status = -1;
    const std::string errors =
        judge::Capture("unshare -rm sh -c 'mount -t tmpfs -o size=96k none \"$0\" 2>/dev/null || "
                       "{ echo cannot mount; exit 0; }; " LIST_AFTER "' " +
                           judge::Quote(PathOf("small")) + " " + judge::Quote(command) + " 2>&1",
                       &status);
    if (errors.find("cannot mount") != std::string::npos) {
        GTEST_SKIP() << "this machine has no user namespaces to mount a small file system in";
    }
    // A file that found the disk full while writing fails with 8; one that found it full at its start, with
    // its header, with 10.
    EXPECT_TRUE(status == 8 || status == 10) << status << "\n" << errors;
    size_t failures = 0;
    std::istringstream lines(errors);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("encoding failed") != std::string::npos ||
            line.find("cannot start writing") != std::string::npos) {
            ++failures;
            EXPECT_NE(line.find("there is no space left"), std::string::npos) << line;
        }
        if (line.rfind("left: ", 0) == 0) {
            EXPECT_EQ(line.find("scrivane-partial"), std::string::npos) << "no temporary file is left: " << line;
        }
    }
    EXPECT_GE(failures, 1u) << errors;
    EXPECT_NE(errors.find(std::to_string(failures) + " failed"), std::string::npos) << errors;
}

// Two runs into one new output at once. With -y both succeed and the last to finish wins; without it the
// first file at the name is kept and the other run says so. Either way the file is whole.
struct RaceCase {
    const char* name;
    const char* options;
    const char* statuses; // the two exit statuses, sorted
};

class EncodeToolRaceTest : public EncodeToolTest, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(EncodeToolRaceTest, TwoRunsAtOnceEndWithOneWholeFile) {
    const RaceCase& c = GetParam();
    const std::string shortInput = WriteWav("short.wav", WavFormat{44100, 2, 16, 1.0});
    const std::string longInput = WriteWav("long.wav", WavFormat{44100, 2, 16, 3.0});
    const std::string output = judge::Quote(PathOf("out.wma"));
    const std::string tool = judge::Quote(ToolPath()) + " --quiet " + c.options + " ";
    const std::string statuses = judge::Capture(
        "( { " + tool + judge::Quote(longInput) + " " + output + " 2>/dev/null; echo $?; } & { " + tool +
        judge::Quote(shortInput) + " " + output + " 2>/dev/null; echo $?; } & wait ) | sort");
    EXPECT_EQ(statuses, c.statuses);
    const double seconds = judge::Probe(PathOf("out.wma")).duration;
    EXPECT_TRUE(std::fabs(seconds - 1.0) < 0.1 || std::fabs(seconds - 3.0) < 0.1) << seconds;
    EXPECT_TRUE(Leftovers().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodeToolRaceTest,
                         ::testing::Values(RaceCase{"Overwrite", "-y", "0\n0\n"},
                                           RaceCase{"NoOverwrite", "", "0\n11\n"}),
                         [](const ::testing::TestParamInfo<RaceCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(EncodeToolTest, BrokenStandardOutputAndErrorLeaveTheFileAndNoTemporary) {
    const std::string input = WriteWav("in.wav", WavFormat{});
    const std::string output = PathOf("out.wma");
    // Both streams go into a pipe whose reader is gone before the tool writes its summary.
    int status = -1;
    const std::string result =
        judge::Capture("exec 3>&1; { " + judge::Quote(ToolPath()) + " " + judge::Quote(input) + " " +
                           judge::Quote(output) + "; echo $? >&3; } 2>&1 | (exec 0<&-)",
                       &status);
    EXPECT_EQ(result, "0\n");
    EXPECT_EQ(judge::Probe(output).codec, "wmav2");
    EXPECT_TRUE(Leftovers().empty());
}

} // namespace
} // namespace encode_test
