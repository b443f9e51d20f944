// SPDX-License-Identifier: LGPL-2.1-or-later
// Finding the module file of a registered component.
#pragma once

#include "scrivane/ComponentLibrary.h"

namespace componentlib {

// The component's "File" value, as the file to load: a bare file name is looked for beside the calling
// process's executable; a path is replaced by the executable's directory and its file name when the
// executable has a ".sxs" marker beside it and the file is there too. OVRESULT_NOT_REGISTERED for a missing
// or unreadable value, OVRESULT_LOAD_FAILED when the resulting path would not fit.
tagOVINTRFCRESULT FindComponentFile(REFGUID classId, char (&file)[MAX_PATH]);

} // namespace componentlib
