// SPDX-License-Identifier: LGPL-2.1-or-later
// Stop signals on both targets: the handler only stores the signal's number; the run polls for it.
#include "tools/scrivane-encode/output/StopSignals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

#ifdef _WIN32
#include <windows.h>
#endif

namespace scrivane_encode {

namespace {

// The number of the first stop signal that arrived, 0 before any.
std::atomic<int> stopSignal{0};

void NoteStop(int signal) {
    int none = 0;
    stopSignal.compare_exchange_strong(none, signal);
}

#ifdef _WIN32
BOOL WINAPI OnConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        NoteStop(SIGINT);
        return TRUE;
    }
    return FALSE;
}
#else
void OnStopSignal(int signal) {
    NoteStop(signal);
}
#endif

} // namespace

void InstallStopHandlers() {
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit then fails the write with EFBIG, which the tool reports, instead of killing it.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool StopRequested() {
    return stopSignal.load() != 0;
}

ExitStatus StopStatus() {
    switch (stopSignal.load()) {
    case 0:
        return kExitOk;
    case SIGTERM:
        return kExitTerminated;
#ifndef _WIN32
    case SIGHUP:
        return kExitHungUp;
#endif
    default:
        return kExitInterrupted;
    }
}

const char* StopReason() {
    switch (StopStatus()) {
    case kExitTerminated:
        return "terminated";
    case kExitHungUp:
        return "hung up";
    default:
        return "interrupted";
    }
}

} // namespace scrivane_encode
