// SPDX-License-Identifier: LGPL-2.1-or-later
// The processors that the encoder's threads may use.
#include "wmruntime/UsableProcessors.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace wmruntime {

namespace {

// Counts the processors in the affinity mask, then lowers that count to what the cgroup CPU quota
// pays for. UsableProcessors drives it: it passes the text of the membership file to
// CgroupProcessorLimit, which finds the process's cgroup on each line and walks up the tree from
// there. Throughout the helpers 0 means no limit or not known, so an unreadable file or a failed
// call drops out of the comparison instead of winning it as the smallest value.
std::string FileText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return file ? text.str() : std::string();
}

// Processors' worth of a quota of `quota` microseconds every `period`, rounded up; 0 for no limit.
unsigned QuotaProcessors(long long quota, long long period) {
    // The v1 quota of -1 for no limit ends here, as does a zero period that would otherwise divide
    // by zero.
    if (quota <= 0 || period <= 0) {
        return 0;
    }
    // A quota of 150000 over 100000 gives 249999 / 100000 = 2, so one and a half processors count
    // as two. The cap comes before the cast, which would otherwise drop high bits.
    return static_cast<unsigned>(std::min<long long>((quota + period - 1) / period, UINT32_MAX));
}

// cgroup v2: "max 100000" or "QUOTA PERIOD".
unsigned CpuMaxLimit(const std::string& text) {
    std::istringstream fields(text);
    std::string quota;
    long long period = 0;
    // The quota is read as text because it may be the word max, which would fail to parse as a
    // number.
    if (!(fields >> quota >> period) || quota == "max") {
        return 0;
    }
    return QuotaProcessors(std::atoll(quota.c_str()), period);
}

// cgroup v1: cpu.cfs_quota_us (-1 for none) over cpu.cfs_period_us.
unsigned CfsQuotaLimit(const std::string& directory) {
    const std::string quota = FileText(directory + "/cpu.cfs_quota_us");
    const std::string period = FileText(directory + "/cpu.cfs_period_us");
    if (quota.empty() || period.empty()) {
        return 0;
    }
    return QuotaProcessors(std::atoll(quota.c_str()), std::atoll(period.c_str()));
}

// The tightest of the limits of `path` and every cgroup above it, as `limitAt` reads them.
template <typename LimitAt> unsigned TightestOnPath(std::string path, LimitAt limitAt) {
    unsigned tightest = 0;
    for (;;) {
        const unsigned limit = limitAt(path);
        // The first limit found replaces 0; after that only a smaller one does.
        if (limit != 0 && (tightest == 0 || limit < tightest)) {
            tightest = limit;
        }
        // From /a/b the walk reads /a/b, then /a, then the empty path, which is the mount itself,
        // and stops there as no slash is left.
        const size_t slash = path.find_last_of('/');
        if (path.empty() || slash == std::string::npos) {
            return tightest;
        }
        path.erase(slash);
    }
}

bool NamesController(const std::string& controllers, const std::string& name) {
    std::istringstream list(controllers);
    std::string controller;
    while (std::getline(list, controller, ',')) {
        // Whole names are compared, so cpuacct or cpuset does not pass for cpu.
        if (controller == name) {
            return true;
        }
    }
    return false;
}

unsigned AffinityProcessors() {
#ifdef _WIN32
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        return 0;
    }
    unsigned count = 0;
    // Each step clears the lowest set bit: 1011 becomes 1010, 1000, then 0, which counts 3.
    for (; process != 0; process &= process - 1) {
        ++count;
    }
    return count;
#else
    // The set grows until it holds every processor the kernel knows.
    for (int size = 1024; size <= 1 << 20; size *= 2) {
        cpu_set_t* set = CPU_ALLOC(size);
        if (!set) {
            return 0;
        }
        const size_t bytes = CPU_ALLOC_SIZE(size);
        const bool read = sched_getaffinity(0, bytes, set) == 0;
        const int count = read ? CPU_COUNT_S(bytes, set) : 0;
        CPU_FREE(set);
        if (read) {
            return static_cast<unsigned>(count);
        }
        // EINVAL says the set is smaller than the kernel's mask, so a set twice the size is tried;
        // any other error would not be cured by more room.
        if (errno != EINVAL) {
            return 0;
        }
    }
    return 0;
#endif
}

} // namespace

unsigned CgroupProcessorLimit(const std::string& root, const std::string& membership) {
    unsigned tightest = 0;
    std::istringstream lines(membership);
    std::string line;
    while (std::getline(lines, line)) {
        // "hierarchy-ID:controllers:path"; cgroup v2 has ID 0 and no controllers.
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) {
            // A line without two colons is skipped, and the rest are still read.
            continue;
        }
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        // The root cgroup's "/" becomes empty, so root + path + "/cpu.max" has no doubled slash
        // and the walk reads the root once.
        if (!path.empty() && path.back() == '/') {
            path.pop_back();
        }
        unsigned limit = 0;
        // For "0::/a" the colons are at 1 and 2: the ID is 0, the controller list is empty and the
        // path is /a.
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            limit = TightestOnPath(
                path, [&](const std::string& at) { return CpuMaxLimit(FileText(root + at + "/cpu.max")); });
        } else if (NamesController(controllers, "cpu")) {
            // The v1 hierarchy is mounted under the name of its controllers, often joined with cpuacct.
            for (const char* mount : {"/cpu", "/cpu,cpuacct", "/cpuacct,cpu"}) {
                limit = TightestOnPath(
                    path, [&](const std::string& at) { return CfsQuotaLimit(root + mount + at); });
                // A mount name that does not exist also reads as 0, so the next spelling is tried.
                if (limit != 0) {
                    break;
                }
            }
        }
        // A host may list v1 and v2 hierarchies together; the smallest limit over all lines
        // counts.
        if (limit != 0 && (tightest == 0 || limit < tightest)) {
            tightest = limit;
        }
    }
    return tightest;
}

unsigned UsableProcessors() {
    unsigned processors = AffinityProcessors();
    if (processors == 0) {
        processors = std::thread::hardware_concurrency();
    }
#ifndef _WIN32
    const unsigned limit = CgroupProcessorLimit("/sys/fs/cgroup", FileText("/proc/self/cgroup"));
    // A quota can only lower the count: 8 processors with a limit of 2 give 2, with a limit of 16
    // stay 8. If the count is still unknown, the limit stands in for it.
    if (limit != 0 && (processors == 0 || limit < processors)) {
        processors = limit;
    }
#endif
    // hardware_concurrency may itself return 0, so callers are assured at least one.
    return std::max(1u, processors);
}

} // namespace wmruntime
