// SPDX-License-Identifier: LGPL-2.1-or-later
// Linux-only, private to the platform library: the filter mapper, the built-in class behind
// CLSID_FilterMapper2 and CLSID_FilterMapper, which answers both IFilterMapper2 and IFilterMapper.
//
// Registry layout (under HKEY_CLASSES_ROOT), as DirectShow keeps it:
//   CLSID\{category}\Instance\{instance}   FriendlyName, CLSID (REG_SZ), FilterData (REG_BINARY, the
//                                           REGFILTER2 record; see FilterMapperData.h); the instance is
//                                           the filter's class ID unless the caller names one
//   CLSID\{DA4E3DA0-D07D-11D0-BD50-00A0C911CE86}\Instance\{category}   a category of CreateCategory:
//                                           FriendlyName, CLSID, Merit (REG_DWORD)
//   Filter\{clsid}                           IFilterMapper: the default value is the filter's name
//   CLSID\{clsid}                            IFilterMapper: default value the name, Merit (REG_DWORD)
//   CLSID\{clsid}\Pins\{pin}                 IFilterMapper: Direction (1 for output), IsRendered,
//                                           AllowedZero, AllowedMany (REG_DWORD), ConnectsToFilter,
//                                           ConnectsToPin (REG_SZ), and subkeys Types\{major}\{subtype}
//
// EnumMatchingFilters searches the DirectShow filters category, the categories of CreateCategory whose
// merit reaches the asked merit, and the filters registered through IFilterMapper, each filter once, in
// descending merit. The property bags of its monikers answer a filter's string and DWORD values (not the
// binary FilterData); RegisterFilterInstance and UnregisterFilterInstance are not offered (E_NOTIMPL).
#pragma once

#include "platform/linux/sdk/dshow.h"

namespace platform {

HRESULT CreateFilterMapper(IUnknown* outer, REFIID riid, void** object);

} // namespace platform
