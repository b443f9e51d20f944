// SPDX-License-Identifier: LGPL-2.1-or-later
// Everything of the base classes in one include, for filter modules.
#pragma once

#include "baseclasses/BaseFilter.h"
#include "baseclasses/BaseInputPin.h"
#include "baseclasses/BaseOutputPin.h"
#include "baseclasses/BasePin.h"
#include "baseclasses/BaseReferenceClock.h"
#include "baseclasses/ClassFactory.h"
#include "platform/ComPtr.h"
#include "platform/CritSec.h"
#include "baseclasses/EnumMediaTypes.h"
#include "baseclasses/EnumPins.h"
#include "baseclasses/FactoryTemplate.h"
#include "baseclasses/FilterRegistration.h"
#include "baseclasses/MediaSample.h"
#include "baseclasses/MediaType.h"
#include "baseclasses/MemAllocator.h"
#include "baseclasses/Module.h"
#include "baseclasses/PosPassThru.h"
#include "baseclasses/RenderedInputPin.h"
#include "baseclasses/Schedule.h"
#include "baseclasses/Unknown.h"
