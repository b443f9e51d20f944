// SPDX-License-Identifier: LGPL-2.1-or-later
/* The version data of scrivane.ax, shared by the Windows version resource (scrivane.rc) and the Linux version
   block (ModuleVersion.cpp). Preprocessor definitions only, so the resource compiler reads it too. */
#pragma once

#define SCRIVANE_FILEVERSION 3, 0, 8, 0
#define SCRIVANE_FILEVERSION_TEXT "3.0.8.0"
#define SCRIVANE_PRODUCTVERSION 3, 0, 0, 0
#define SCRIVANE_PRODUCTVERSION_TEXT "3.0.0.0"

/* US English, Unicode code page: the string table "040904b0". */
#define SCRIVANE_VERSION_LANGUAGE 0x0409
#define SCRIVANE_VERSION_CODEPAGE 1200
#define SCRIVANE_VERSION_STRING_TABLE "040904b0"

#define SCRIVANE_FILE_DESCRIPTION "Scrivane"
#define SCRIVANE_INTERNAL_NAME "Scrivane"
#define SCRIVANE_PRODUCT_NAME "Scrivane"
#define SCRIVANE_ORIGINAL_FILENAME "scrivane.ax"
#define SCRIVANE_PRIVATE_BUILD "25"
