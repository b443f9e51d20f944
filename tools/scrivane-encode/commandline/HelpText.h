// SPDX-License-Identifier: LGPL-2.1-or-later
// What --help prints: the usage, a few examples and the exit statuses.
#pragma once

#include <string>

namespace scrivane_encode {

std::string HelpText();

} // namespace scrivane_encode
