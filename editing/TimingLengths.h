// The default lengths of the timing option group as timeline times.
#pragma once

#include "document/TimeStamp.h"
#include "settings/TimingOptions.h"

// The field of the timing option group (its default without a settings object), read under the
// group's lock: whole seconds, then the fraction as frames at 30 per second, truncated.
CTimeStamp TimingLength(double CTimingDefaults::*field);
