// SPDX-License-Identifier: LGPL-2.1-or-later
// Test helper: runs this test program again as a child process for checks that need two processes. The child
// runs `program --child NAME ARGS...`; ChildProcessMain.cpp dispatches it to the function registered under NAME.
#pragma once

#include <string>
#include <vector>

namespace childprocess {

using ChildMain = int (*)(const std::vector<std::string>& args);

// Registers a child entry point; use through CHILD_PROCESS_MAIN.
bool Register(const char* name, ChildMain main);

// Runs the entry point named by the command line; false when the command line does not ask for a child.
bool Dispatch(int argc, char** argv, int& exitCode);

class Child {
public:
    // Starts the child without waiting for it. It inherits this process's environment.
    static Child Start(const std::string& name, const std::vector<std::string>& args = {});
    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    Child(const Child&) = delete;
    ~Child();

    // The child's exit code, or -1 when it could not be started or did not exit normally.
    int Wait();

private:
    Child() = default;
    void* handle_ = nullptr; // the process handle on Windows
    long pid_ = -1;          // the process id on Linux
    bool waited_ = false;
    int exitCode_ = -1;
};

// Starts a child and waits for it.
int Run(const std::string& name, const std::vector<std::string>& args = {});

} // namespace childprocess

#define CHILD_PROCESS_MAIN(name, function)                                                                   \
    static const bool childprocess_registered_##function = childprocess::Register(name, function)
