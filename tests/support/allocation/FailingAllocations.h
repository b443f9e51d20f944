// SPDX-License-Identifier: LGPL-2.1-or-later
// Test helper: replaces the program's global operator new so that a test can let the next N allocations made
// by the code under test succeed and fail the one after (std::bad_alloc, or null for the non-throwing
// forms). Allocations whose caller is the test program's own code (the test, its helpers, GoogleTest) are
// never failed, so a test drives the modules it loads (the runtime, the platform library, libstdc++ on their
// behalf) as memory runs out, not itself. Include it in exactly one source file of a program that runs alone.
#pragma once

#include <atomic>

namespace failingallocations {

// Lets allowed allocations succeed, then fails every later one until Disarm.
void Arm(long allowed);
// Ends the failures; true when some allocation was failed since Arm.
bool Disarm();

} // namespace failingallocations
