// SPDX-License-Identifier: LGPL-2.1-or-later
// Another local user against a run in a shared folder: a sticky, world-writable folder (as /tmp is) inside
// the test's scratch folder, where a second uid plants symbolic links to a victim file that only root may
// read. The run writes only the file it names or creates, never through a link, and a planted link makes
// it fail with a sentence; the victim keeps its bytes, its mode and its owner. The tool's temporary file is
// born with the permissions of the file it replaces. Needs root (to be the victim and to become the other
// user with setpriv); skipped otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/linux/helpers/paths.h"
#include "tests/support/dshow/GraphChecks.h"
#include "tests/support/dshow/TestFilters.h"
#include "tests/filter/FilterTestSupport.h"
#include "tests/support/ffmpeg/ShellCommand.h"

namespace {

namespace fs = std::filesystem;
using namespace filtertest;
using dshowtest::TestSource;

constexpr uid_t kOtherUser = 65534; // nobody
const char kVictimBytes[] = "root's own secret\n";

fs::path BinaryDirectory() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

int Shell(const std::string& command) {
    int status = -1;
    shell::Capture(command, &status);
    return status;
}

// Runs a shell command as the other user; its exit status.
int AsOtherUser(const std::string& command) {
    return Shell("setpriv --reuid=" + std::to_string(kOtherUser) + " --regid=" + std::to_string(kOtherUser) +
                 " --clear-groups -- sh -c " + shell::Quote(command) + " 2>/dev/null");
}

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct FileState {
    std::string bytes;
    mode_t mode = 0;
    uid_t owner = 0;
    bool operator==(const FileState& other) const {
        return bytes == other.bytes && mode == other.mode && owner == other.owner;
    }
};

FileState StateOf(const std::string& path) {
    struct stat status = {};
    lstat(path.c_str(), &status);
    return FileState{Bytes(path), mode_t(status.st_mode & 07777), status.st_uid};
}

class OtherUserTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (getuid() != 0) {
            GTEST_SKIP() << "needs root: the victim is root's file and the other user is made with setpriv";
        }
        if (Shell("command -v setpriv >/dev/null") != 0) {
            GTEST_SKIP() << "setpriv (util-linux) is not installed";
        }
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        scratch = fs::absolute("other-user-" +
                               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(scratch);
        fs::create_directories(scratch / "shared");
        fs::permissions(scratch, fs::perms(0755));
        fs::permissions(scratch / "shared", fs::perms(01777));
        victim = (scratch / "victim").string();
        std::ofstream(victim) << kVictimBytes;
        chmod(victim.c_str(), 0600);
        before = StateOf(victim);
    }
    void TearDown() override {
        if (!scratch.empty()) {
            EXPECT_EQ(StateOf(victim), before) << "the victim file was touched";
            fs::remove_all(scratch);
        }
    }

    std::string Shared(const std::string& name) const { return (scratch / "shared" / name).string(); }

    // A run of two seconds of a test source through the filter into `host`, as an application builds it.
    // The Pause's result, and the error object's description when it failed.
    HRESULT RunInto(const std::string& host, std::string* cause) {
        ComPtr<IGraphBuilder> graph;
        EXPECT_HR(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                         graph.ReceiveVoid()));
        ComPtr<IMediaControl> control;
        ComPtr<IMediaEvent> events;
        graph.As(IID_IMediaControl, control);
        graph.As(IID_IMediaEvent, events);
        ComPtr<IBaseFilter> filter = CreateFilter();
        ComPtr<IFileSinkFilter> sink = Query<IFileSinkFilter>(filter.Get(), IID_IFileSinkFilter);
        EXPECT_HR(S_OK, sink->SetFileName(Wide(platform::WindowsPathFromHost(host)).c_str(), nullptr));
        plantAfterNaming();
        TestSource::Settings settings;
        settings.format = dshowtest::PcmFormat(44100, 2);
        settings.samples = 20;
        settings.framesPerBuffer = 4410;
        ComPtr<IBaseFilter> source;
        source.Attach(TestSource::Create(settings));
        EXPECT_HR(S_OK, graph->AddFilter(source.Get(), WIDE("source")));
        EXPECT_HR(S_OK, graph->AddFilter(filter.Get(), WIDE("Orvell Scrivane")));
        EXPECT_HR(S_OK, graph->ConnectDirect(FirstPin(source.Get(), PINDIR_OUTPUT).Get(),
                                             InputPin(filter.Get()).Get(), nullptr));
        const HRESULT hr = control->Run();
        if (FAILED(hr)) {
            ComPtr<IErrorInfo> info;
            BSTR description = nullptr;
            if (GetErrorInfo(0, info.Receive()) == S_OK && SUCCEEDED(info->GetDescription(&description))) {
                *cause = Narrow(description);
                SysFreeString(description);
            }
        } else {
            LONG code = 0;
            EXPECT_HR(S_OK, events->WaitForCompletion(20000, &code));
        }
        control->Stop();
        return hr;
    }

    fs::path scratch;
    std::string victim;
    FileState before;
    std::function<void()> plantAfterNaming = [] {};
};

// Each row: what the other user plants, at which name, and how the run ends.
struct PlantCase {
    const char* name;
    bool ownFileFirst;    // the application created the file exclusively first, as scrivane-encode does
    bool linkTakes;       // the planted link is in place when the run starts
    HRESULT result;       // of the run
    const char* sentence; // in the error object's description
};

class PlantedLinkTest : public OtherUserTest, public ::testing::WithParamInterface<PlantCase> {};

TEST_P(PlantedLinkTest, TheRunWritesOnlyItsOwnFile) {
    const PlantCase& row = GetParam();
    const std::string output = Shared("out.wma");
    if (row.ownFileFirst) {
        const int file = open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        ASSERT_GE(file, 0);
        close(file);
    }
    // Between naming and running: the gap in which a name deleted early could be taken.
    plantAfterNaming = [&] {
        EXPECT_EQ(AsOtherUser("ln -s " + shell::Quote(victim) + " " + shell::Quote(output)) == 0,
                  row.linkTakes);
    };
    std::string cause;
    EXPECT_HR(row.result, RunInto(output, &cause));
    EXPECT_NE(cause.find(row.sentence), std::string::npos) << cause;
    struct stat status = {};
    ASSERT_EQ(lstat(output.c_str(), &status), 0);
    EXPECT_EQ(S_ISLNK(status.st_mode), row.linkTakes);
    if (!row.linkTakes) {
        EXPECT_EQ(status.st_uid, 0u);
        EXPECT_GT(status.st_size, 10000) << "the run's own file holds the audio";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlantedLinkTest,
                         ::testing::Values(PlantCase{"AtANewName", false, true, E_FAIL, "is a symbolic link"},
                                           PlantCase{"AtTheFileTheApplicationMade", true, false, S_OK, ""}),
                         [](const ::testing::TestParamInfo<PlantCase>& info) {
                             return std::string(info.param.name);
                         });

// scrivane-encode replacing a 0600 file in the shared folder: its temporary file is 0600 from its creation,
// the result keeps the mode and the owner, and a link the other user keeps planting at every name the run
// uses never receives a byte.
TEST_F(OtherUserTest, TheToolsTemporaryFileIsBornWithTheReplacedFilesMode) {
    const std::string output = Shared("song.wma");
    std::ofstream(output) << "the old song";
    chmod(output.c_str(), 0600);
    const std::string input = (scratch / "in.wav").string();
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -f lavfi -i sine=duration=3 -ac 2 " + shell::Quote(input)), 0);
    const std::string tool = (BinaryDirectory() / "scrivane-encode").string();
    // The input arrives slowly, so the run is seen while its temporary file exists.
    const std::string command = "{ head -c 100000 " + shell::Quote(input) + "; sleep 1; tail -c +100001 " +
                                shell::Quote(input) + "; } | " + shell::Quote(tool) + " --quiet -y - " +
                                shell::Quote(output);
    std::thread run([&] { EXPECT_EQ(Shell(command), 0); });
    mode_t seen = 0;
    for (int i = 0; i < 200 && seen == 0; ++i) {
        for (const fs::directory_entry& entry : fs::directory_iterator(scratch / "shared")) {
            if (entry.path().string().find(".scrivane-partial") != std::string::npos) {
                struct stat status = {};
                if (lstat(entry.path().c_str(), &status) == 0) {
                    seen = status.st_mode & 07777;
                }
                AsOtherUser("rm -f " + shell::Quote(entry.path().string()) + "; ln -s " +
                            shell::Quote(victim) + " " + shell::Quote(entry.path().string()));
            }
        }
        usleep(10000);
    }
    run.join();
    EXPECT_EQ(seen, mode_t(0600)) << "the temporary file while the run wrote it";
    const FileState result = StateOf(output);
    EXPECT_EQ(result.mode, mode_t(0600));
    EXPECT_EQ(result.owner, 0u);
    EXPECT_GT(result.bytes.size(), 10000u);
}

// Root replacing another user's file with -y, as an administrator re-encodes a user's song: the result is
// still that user's, with its group and mode, not root's.
TEST_F(OtherUserTest, AReplacedFileKeepsItsOwnerAndGroup) {
    const std::string output = Shared("theirs.wma");
    ASSERT_EQ(AsOtherUser("echo 'their old song' > " + shell::Quote(output) + " && chmod 0640 " +
                          shell::Quote(output)),
              0);
    const std::string input = (scratch / "in.wav").string();
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -f lavfi -i sine=duration=1 -ac 2 " + shell::Quote(input)), 0);
    const std::string tool = (BinaryDirectory() / "scrivane-encode").string();
    ASSERT_EQ(Shell(shell::Quote(tool) + " --quiet -y " + shell::Quote(input) + " " + shell::Quote(output)), 0);
    struct stat status = {};
    ASSERT_EQ(lstat(output.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kOtherUser);
    EXPECT_EQ(status.st_gid, gid_t(kOtherUser));
    EXPECT_EQ(status.st_mode & 07777, mode_t(0640));
    EXPECT_GT(Bytes(output).size(), 10000u) << "the new audio";
}

// A link the other user planted at the output name in the shared folder is never followed, even with -y; a
// link of root's own there still is, as the tool documents.
TEST_F(OtherUserTest, TheToolFollowsNoLinkAnotherUserPlantedAtTheOutputName) {
    const std::string input = (scratch / "in.wav").string();
    ASSERT_EQ(Shell("ffmpeg -nostdin -v error -f lavfi -i sine=duration=1 -ac 2 " + shell::Quote(input)), 0);
    const std::string tool = (BinaryDirectory() / "scrivane-encode").string();
    const std::string planted = Shared("song.wma");
    ASSERT_EQ(AsOtherUser("ln -s " + shell::Quote(victim) + " " + shell::Quote(planted)), 0);
    EXPECT_EQ(Shell(shell::Quote(tool) + " --quiet -y " + shell::Quote(input) + " " + shell::Quote(planted)), 7);
    EXPECT_TRUE(fs::is_symlink(planted)) << "the planted link is left as it was";

    const std::string mine = (scratch / "mine.wma").string();
    std::ofstream(mine) << "root's old song";
    const std::string ownLink = Shared("own.wma");
    fs::create_symlink(mine, ownLink);
    EXPECT_EQ(Shell(shell::Quote(tool) + " --quiet -y " + shell::Quote(input) + " " + shell::Quote(ownLink)), 0);
    EXPECT_GT(Bytes(mine).size(), 10000u) << "root's own link leads to root's file";
}

} // namespace
