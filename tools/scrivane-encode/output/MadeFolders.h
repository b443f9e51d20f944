// SPDX-License-Identifier: LGPL-2.1-or-later
// The folders a run makes on the way to its output, so that a run that keeps nothing takes them away again:
// a refused or failed run leaves the disk as it found it.
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace scrivane_encode {

class MadeFolders {
public:
    // Makes every missing level of `directory`, outermost first. On failure `error` says why, and the levels
    // this call made are removed again.
    bool Make(const std::filesystem::path& directory, std::error_code* error);

    // Removes the folders made, innermost first, each only while it is empty: what another program put
    // there meanwhile stays, and so do the folders holding it.
    void Remove();

private:
    std::vector<std::filesystem::path> made_; // outermost first
};

} // namespace scrivane_encode
