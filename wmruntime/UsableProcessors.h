// SPDX-License-Identifier: LGPL-2.1-or-later
// How many processors this process may run on: the processors of its affinity mask (sched_getaffinity;
// GetProcessAffinityMask on Windows), fewer where a cgroup CPU limit (cgroup v2 cpu.max, v1
// cpu.cfs_quota_us) gives it less time than that, and at least one.
#pragma once

#include <string>

namespace wmruntime {

unsigned UsableProcessors();

// The processors' worth of time that the cgroup of `membership` (the text of /proc/self/cgroup) is given
// under `root` (where the cgroup file systems are mounted): the tightest limit of its cgroup and those
// above it, rounded up; 0 when none is set or none can be read.
unsigned CgroupProcessorLimit(const std::string& root, const std::string& membership);

} // namespace wmruntime
