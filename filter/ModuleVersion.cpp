// SPDX-License-Identifier: LGPL-2.1-or-later
// The version data of scrivane.ax on Linux, where an ELF module has no version resource. The block lists the
// same data as the Windows resource (scrivane.rc) as "name=value" entries, each zero-terminated, the last one
// followed by an empty entry; the string entries are named by their resource path. It sits in the module's
// own section ".scrivane_version", so `readelf -p .scrivane_version scrivane.ax` shows it without loading the
// module, and it is exported as the data symbol "ScrivaneVersionInfo" for programs that load the module.
#include "filter/ModuleVersion.h"

#include "platform/win32.h"

#define SCRIVANE_STRING_ENTRY(name, value)                                                                   \
    "StringFileInfo\\" SCRIVANE_VERSION_STRING_TABLE "\\" name "=" value "\0"

extern "C" DECLSPEC_EXPORT __attribute__((section(".scrivane_version"), used))
const char ScrivaneVersionInfo[] =
    "FileVersion=" SCRIVANE_FILEVERSION_TEXT "\0"
    "ProductVersion=" SCRIVANE_PRODUCTVERSION_TEXT "\0"
    "FileType=VFT_DLL\0"
    "Translation=" SCRIVANE_VERSION_STRING_TABLE
    "\0" SCRIVANE_STRING_ENTRY("FileDescription", SCRIVANE_FILE_DESCRIPTION)
        SCRIVANE_STRING_ENTRY("InternalName", SCRIVANE_INTERNAL_NAME)
            SCRIVANE_STRING_ENTRY("OriginalFilename", SCRIVANE_ORIGINAL_FILENAME)
                SCRIVANE_STRING_ENTRY("PrivateBuild", SCRIVANE_PRIVATE_BUILD)
                    SCRIVANE_STRING_ENTRY("ProductName", SCRIVANE_PRODUCT_NAME);
