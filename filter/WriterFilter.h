// SPDX-License-Identifier: LGPL-2.1-or-later
// WriterFilter: the DirectShow filter proper of the filter object, a base filter with one pin. It adds
// nothing to the base filter's state machine: the encoding run opens and closes with the pin's activation
// and deactivation, which the base filter drives. Its IUnknown methods are the filter object's.
#pragma once

#include "baseclasses/BaseFilter.h"

class AudioInputPin;
class WriterFilterObject;

class WriterFilter : public CBaseFilter {
public:
    // owner is the filter object's owner unknown; lock its filter lock. GetClassID reports the file writer's
    // class ID {8596E5F0-0DA5-11D0-BD21-00A0C911CE86}, not the one the module registers.
    WriterFilter(WriterFilterObject* filterObject, LPUNKNOWN owner, CCritSec* lock, HRESULT* phr);

    int GetPinCount() override { return 1; }
    // The filter object's pin for index 0, none for any other index.
    CBasePin* GetPin(int index) override;

private:
    WriterFilterObject* const filterObject; // no reference held: it owns this filter
};
