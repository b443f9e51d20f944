// SPDX-License-Identifier: LGPL-2.1-or-later
// The writer filter: the base filter with the filter object's one pin.
#include "filter/WriterFilter.h"

#include "filter/AudioInputPin.h"
#include "filter/WriterFilterObject.h"

WriterFilter::WriterFilter(WriterFilterObject* filterObject, LPUNKNOWN owner, CCritSec* lock, HRESULT* phr)
    : CBaseFilter(nullptr, owner, lock, CLSID_FileWriter, phr), filterObject(filterObject) {}

CBasePin* WriterFilter::GetPin(int index) {
    return index == 0 ? filterObject->Pin() : nullptr;
}
