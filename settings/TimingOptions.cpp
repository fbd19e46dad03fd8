/*
 * Keeps the six durations in step with the registry from one table that pairs each member with its
 * value names. Load and Save both walk that table, so a row added there is read and written
 * without further code. Members hold seconds and the registry milliseconds; ReadDuration and
 * ToMilliseconds convert between them.
 */
#include "settings/TimingOptions.h"

#include <cmath>
#include <cstdint>

namespace {

struct Row {
    double CTimingDefaults::*field;
    LPCWSTR name;
    LPCWSTR olderName; // the new name again where there is no older one
};

// Where both names are equal, the second lookup asks for the same missing value again, so a
// millisecond number is not taken for seconds.
constexpr Row kRows[] = {
    {&CTimingDefaults::transitionDuration, L"TransitionDuration", L"TransitionTiming"},
    {&CTimingDefaults::imageDuration, L"ImageDuration", L"ImageTiming"},
    {&CTimingDefaults::captionDuration, L"CaptionDuration", L"CaptionTiming"},
    {&CTimingDefaults::animationDuration, L"AnimationDuration", L"AnimationDuration"},
    {&CTimingDefaults::freezeFrameDuration, L"FreezeFrameDuration", L"FreezeFrameDuration"},
    {&CTimingDefaults::annotationDuration, L"AnnotationDuration", L"AnnotationDuration"},
};

} // namespace

double CTimingOptions::ReadDuration(const CFallbackRegKey& key, LPCWSTR name, LPCWSTR olderName,
                                    double defaultSeconds) {
    DWORD value = 0;
    // A stored 2500 gives 2.5 s.
    if (rf::options::ReadDword(key, name, value))
        return value / 1000.0;
    if (rf::options::ReadDword(key, olderName, value))
        return value;
    return defaultSeconds;
}

DWORD CTimingOptions::ToMilliseconds(double seconds) {
    // The page's decimal texts are not exact in binary (0.29 s is 289.99999... ms): a margin far
    // below one millisecond keeps such values whole before the cut.
    const double milliseconds = std::trunc(seconds * 1000.0 + (seconds < 0 ? -1e-6 : 1e-6));
    // Casting a negative double straight to an unsigned type is undefined; by way of the 64-bit
    // integer, -1 s becomes -1000 and wraps in a defined manner.
    return static_cast<DWORD>(static_cast<std::int64_t>(milliseconds));
}

void CTimingOptions::Load() {
    const CTimingDefaults defaults;
    const CFallbackRegKey key = OpenKey();
    for (const Row& row : kRows)
        this->*row.field = ReadDuration(key, row.name, row.olderName, defaults.*row.field);
}

void CTimingOptions::Save() {
    CFallbackRegKey key = OpenKey();
    for (const Row& row : kRows)
        key.SetDword(row.name, ToMilliseconds(this->*row.field));
}

void CTimingOptions::ResetToDefaults() {
    // Assigns the durations' base part alone, so the registry key stays; nothing is written until
    // Save.
    static_cast<CTimingDefaults&>(*this) = CTimingDefaults();
}
