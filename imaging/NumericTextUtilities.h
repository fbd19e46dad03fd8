// Small helpers the imaging code shares: a rational approximation of a ratio and an in-place
// trim of a set of characters.
#pragma once

// The last continued-fraction convergent of x whose denominator is at most maxDenominator
// (taken as 1 when below): always a convergent, never a fraction between two. A value beyond
// the int range, or not finite, gives the clamped whole part over 1.
void ApproximateRational(double x, int maxDenominator, int* numerator, int* denominator);

// Removes, in place, every leading and trailing character of text that occurs in set.
void TrimChars(wchar_t* text, const wchar_t* set);
