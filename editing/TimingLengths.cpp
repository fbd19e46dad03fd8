/*
 * Turns a length option held in fractional seconds into a timeline time.
 */
#include "editing/TimingLengths.h"

#include "settings/Options.h"

#include <cmath>

CTimeStamp TimingLength(double CTimingDefaults::*field) {
    double seconds = CTimingDefaults().*field;
    if (COptions* options = GetOptions()) {
        LockedHolderGuard<CTimingOptions> guard(options->GetTimingOptions());
        if (const CTimingOptions* timing = guard.LockOptionsGroup())
            seconds = timing->*field;
    }
    const double whole = std::trunc(seconds);
    // 2.5 s becomes 2 whole seconds and 0.5 * 30 = 15 frames.
    return CTimeStamp(static_cast<int>(whole), static_cast<int>((seconds - whole) * 30));
}
