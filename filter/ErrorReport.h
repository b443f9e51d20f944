// SPDX-License-Identifier: LGPL-2.1-or-later
// The cause of a failure, handed to the application as COM hands it: an error object on the calling thread
// (SetErrorInfo) whose description is one sentence naming what failed and the path or format concerned.
// The filter object answers ISupportErrorInfo for the interfaces whose methods set one.
#pragma once

#include <string>

#include "platform/com.h"

// Sets the calling thread's error object for a failure of a method of `iid` and returns `result`. The
// description is text in the ANSI code page. When no object can be made, the thread's is cleared, so that
// no stale description is taken for this failure's.
HRESULT ReportError(REFIID iid, HRESULT result, const std::string& description);

// Whether the methods of `iid` report their failures through error objects.
bool ReportsErrors(REFIID iid);
