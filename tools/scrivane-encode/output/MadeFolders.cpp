// SPDX-License-Identifier: LGPL-2.1-or-later
#include "tools/scrivane-encode/output/MadeFolders.h"

namespace scrivane_encode {

namespace fs = std::filesystem;

bool MadeFolders::Make(const fs::path& directory, std::error_code* error) {
    std::vector<fs::path> missing; // innermost first
    for (fs::path level = directory; !level.empty(); level = level.parent_path()) {
        std::error_code examined;
        if (fs::exists(level, examined) || level == level.parent_path()) {
            break;
        }
        missing.push_back(level);
    }
    const size_t before = made_.size();
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        if (fs::create_directory(*level, *error)) {
            made_.push_back(*level);
            continue;
        }
        // Another run may have made the same level meanwhile: that one is there to use, and not ours.
        std::error_code examined;
        if (!*error && fs::is_directory(*level, examined)) {
            continue;
        }
        if (!*error) {
            *error = std::make_error_code(std::errc::not_a_directory);
        }
        while (made_.size() > before) {
            std::error_code ignored;
            fs::remove(made_.back(), ignored);
            made_.pop_back();
        }
        return false;
    }
    error->clear();
    return true;
}

void MadeFolders::Remove() {
    while (!made_.empty()) {
        std::error_code ignored;
        // remove() takes a directory only when it is empty.
        fs::remove(made_.back(), ignored);
        made_.pop_back();
    }
}

} // namespace scrivane_encode
