// SPDX-License-Identifier: LGPL-2.1-or-later
// Starting this test program again as a child: CreateProcessA on Windows, posix_spawn on Linux.
#include "tests/platform/support/ChildProcess.h"

#include <cstring>
#include <map>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves this declaration to the program. It is passed on so that the child gets the
// parent's environment.
extern char** environ;
#endif

namespace childprocess {
namespace {

// The map is built on the first call, so Register also works from a static initializer in another
// file, whatever the order.
std::map<std::string, ChildMain>& Entries() {
    static std::map<std::string, ChildMain> entries;
    return entries;
}

} // namespace

// The result lets a call initialize a variable. A name registered twice keeps the later function.
bool Register(const char* name, ChildMain main) {
    Entries()[name] = main;
    return true;
}

// False means this is no child run, and exitCode is left alone. True means the caller should exit
// with exitCode, which is 125 for an unknown name. The child's function gets the words after the
// name, from argv[3] on.
bool Dispatch(int argc, char** argv, int& exitCode) {
    if (argc < 3 || std::strcmp(argv[1], "--child") != 0) {
        return false;
    }
    auto found = Entries().find(argv[2]);
    if (found == Entries().end()) {
        exitCode = 125;
        return true;
    }
    exitCode = found->second(std::vector<std::string>(argv + 3, argv + argc));
    return true;
}

Child Child::Start(const std::string& name, const std::vector<std::string>& args) {
    Child child;
#ifdef _WIN32
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string commandLine = std::string("\"") + program + "\" --child " + name;
    for (const std::string& arg : args) {
        commandLine += " \"" + arg + "\"";
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(program, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
        CloseHandle(process.hThread);
        child.handle_ = process.hProcess;
    }
#else
    std::vector<std::string> words = {"/proc/self/exe", "--child", name};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings in words, which must not change until the spawn call has
    // returned.
    for (std::string& word : words) {
        argv.push_back(&word[0]);
    }
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) == 0) {
        child.pid_ = pid;
    }
#endif
    return child;
}

Child::Child(Child&& other) noexcept
    : handle_(other.handle_), pid_(other.pid_), waited_(other.waited_), exitCode_(other.exitCode_) {
    // The source gives up the process, so that its destructor does not wait for a child it no
    // longer owns.
    other.handle_ = nullptr;
    other.pid_ = -1;
}

Child::~Child() {
    Wait();
}

// Waits once and remembers the result; later calls, the destructor's included, return it. If the
// child did not start or was ended by a signal, exitCode_ keeps its earlier value.
int Child::Wait() {
    if (waited_) {
        return exitCode_;
    }
    waited_ = true;
#ifdef _WIN32
    if (handle_) {
        DWORD code = 0;
        if (WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(handle_, &code)) {
            exitCode_ = static_cast<int>(code);
        }
        CloseHandle(handle_);
        handle_ = nullptr;
    }
#else
    if (pid_ > 0) {
        int status = 0;
        if (waitpid(static_cast<pid_t>(pid_), &status, 0) == pid_ && WIFEXITED(status)) {
            exitCode_ = WEXITSTATUS(status);
        }
        pid_ = -1;
    }
#endif
    return exitCode_;
}

int Run(const std::string& name, const std::vector<std::string>& args) {
    return Child::Start(name, args).Wait();
}

} // namespace childprocess
