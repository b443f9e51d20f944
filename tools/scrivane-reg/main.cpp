// SPDX-License-Identifier: LGPL-2.1-or-later
// scrivane-reg: exports the Linux registry stores as REGEDIT4 .reg text, imports such text, and prints one
// key.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/scrivane-reg/Export.h"
#include "tools/scrivane-reg/Import.h"
#include "tools/scrivane-reg/RegKeyPath.h"

namespace {

const char kUsage[] =
    "usage: scrivane-reg export [KEY [FILE]]  write KEY and its tree (default: HKEY_LOCAL_MACHINE and\n"
    "                                         HKEY_CURRENT_USER) as REGEDIT4 text to FILE or standard "
    "output\n"
    "       scrivane-reg import FILE          read REGEDIT4 text from FILE (- for standard input)\n"
    "       scrivane-reg query KEY            print KEY's values and the paths of its subkeys\n"
    "KEY is ROOT\\path with ROOT one of HKEY_LOCAL_MACHINE (HKLM), HKEY_CURRENT_USER (HKCU),\n"
    "HKEY_CLASSES_ROOT (HKCR).\n"
    "       scrivane-reg --version            print the version\n"
    "       scrivane-reg -h, --help           print this text\n";

// A mistake on the command line: one sentence and where to read more.
int Usage(const std::string& mistake) {
    std::fprintf(stderr, "scrivane-reg: %s\nTry 'scrivane-reg --help' for more information.\n", mistake.c_str());
    return 2;
}

int Failure(const std::string& message) {
    std::fprintf(stderr, "scrivane-reg: %s\n", message.c_str());
    return 1;
}

bool ReadAll(std::FILE* file, std::string& text) {
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        text.append(chunk, got);
    }
    return !std::ferror(file);
}

bool WriteAll(std::FILE* file, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

int Export(int count, char** args) {
    if (count > 2) {
        return Usage("export takes at most a KEY and a FILE");
    }
    std::string text = "REGEDIT4\n\n";
    std::string error;
    if (count == 0) {
        for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"}) {
            KeyPath path;
            ParseKeyPath(root, path);
            if (!ExportKey(path, true, text, error)) {
                return Failure(error);
            }
        }
    } else {
        KeyPath path;
        if (!ParseKeyPath(args[0], path)) {
            return Failure(std::string(args[0]) + ": unknown root key");
        }
        if (!ExportKey(path, true, text, error)) {
            return Failure(error);
        }
    }
    if (count < 2) {
        return WriteAll(stdout, text) ? 0 : Failure(std::string("standard output: ") + std::strerror(errno));
    }
    std::FILE* file = std::fopen(args[1], "wb");
    if (!file) {
        return Failure(std::string(args[1]) + ": " + std::strerror(errno));
    }
    const bool written = WriteAll(file, text);
    const int savedErrno = errno;
    if (std::fclose(file) != 0 || !written) {
        return Failure(std::string(args[1]) + ": " + std::strerror(written ? errno : savedErrno));
    }
    return 0;
}

int Import(int count, char** args) {
    if (count != 1) {
        return Usage(count == 0 ? "import needs a FILE (- for standard input)" : "import takes one FILE");
    }
    const bool standardInput = std::strcmp(args[0], "-") == 0;
    std::FILE* file = standardInput ? stdin : std::fopen(args[0], "rb");
    if (!file) {
        return Failure(std::string(args[0]) + ": " + std::strerror(errno));
    }
    std::string text;
    const bool read = ReadAll(file, text);
    if (!standardInput) {
        std::fclose(file);
    }
    if (!read) {
        return Failure(std::string(args[0]) + ": cannot be read");
    }
    std::string error;
    return ImportText(text, standardInput ? "standard input" : args[0], error) ? 0 : Failure(error);
}

int Query(int count, char** args) {
    if (count != 1) {
        return Usage(count == 0 ? "query needs a KEY" : "query takes one KEY");
    }
    KeyPath path;
    if (!ParseKeyPath(args[0], path)) {
        return Failure(std::string(args[0]) + ": unknown root key");
    }
    std::string text, error;
    if (!QueryKey(path, text, error)) {
        return Failure(error);
    }
    return WriteAll(stdout, text) ? 0 : Failure(std::string("standard output: ") + std::strerror(errno));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage("no command given: export, import or query");
    }
    const std::string command = argv[1];
    if (command == "-h" || command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("scrivane-reg %s\n", SCRIVANE_VERSION);
        return 0;
    }
    if (command == "export") {
        return Export(argc - 2, argv + 2);
    }
    if (command == "import") {
        return Import(argc - 2, argv + 2);
    }
    if (command == "query") {
        return Query(argc - 2, argv + 2);
    }
    return Usage((command[0] == '-' ? "unknown option " : "unknown command ") + command +
                 " (the commands are export, import and query)");
}
