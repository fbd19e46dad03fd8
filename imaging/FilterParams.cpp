/*
 * Resets and compares the fields of the base record; unlike the comparison in CFilterParamsOf,
 * this one counts band rows, progress and scale too.
 */
#include "imaging/FilterParams.h"

#include <cstring>

void CFilterParams::Reset() {
    allowBanding = 1;
    allowFormatConversion = 1;
    bandTarget.DropRef();
    firstRow = 0;
    endRow = 0;
    progress = nullptr;
    progressUser = nullptr;
    progressFrom = 0.0;
    progressTo = 1.0;
    reservedA = 0;
    inPlace = 0;
    scale = 1.0f;
    reservedB = 0;
}

// Floating-point fields are compared with ==, so a NaN scale makes a record unequal even to
// itself.
bool CFilterParams::Equals(const CFilterParams& other) const {
    return allowBanding == other.allowBanding &&
           allowFormatConversion == other.allowFormatConversion &&
           bandTarget.IsSame(other.bandTarget) && firstRow == other.firstRow &&
           endRow == other.endRow && progress == other.progress &&
           progressUser == other.progressUser && progressFrom == other.progressFrom &&
           progressTo == other.progressTo && reservedA == other.reservedA &&
           inPlace == other.inPlace && scale == other.scale && reservedB == other.reservedB;
}

int Equal4Bytes(const void* a, const void* b) {
    // Reads exactly four bytes from each pointer, so neither may be null.
    return std::memcmp(a, b, 4) == 0 ? 1 : 0;
}
