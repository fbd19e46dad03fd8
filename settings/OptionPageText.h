// Numbers and range hints of the option pages: how a page writes and reads a number, and how it
// shows the hint of a field whose value lies outside its range in the shared tip window.
#pragma once

#include "platform/win/String.h"

class CTipWindow;
class CWnd;

// Whole numbers (within 1e-8) as "%d" of their integer part, others as "%.2f"; never depends
// on the locale.
CString FormatOptionNumber(double value);
// Always "%.2f", in the C locale.
CString FormatOptionDecimal(double value);
// The leading decimal number of the text, as the C runtime's _wtof reads it (blanks, a sign,
// digits, one point, an exponent), whatever the locale; 0 when the text starts with none.
double ParseOptionNumber(const CString& text);
// True when the number has no fraction (within 1e-8).
bool IsWholeOptionNumber(double value);
// The whole text as one decimal integer (blanks around it and a sign allowed), whatever the
// locale; false for an empty text or one with anything else, and `value` is then unchanged.
// Numbers beyond the 32-bit range give its ends.
bool ParseOptionInteger(const CString& text, int& value);
// The leading decimal integer of the text, as the C runtime's _wtoi reads it; 0 when the text
// starts with none. Numbers beyond the 32-bit range give its ends.
int LeadingOptionInteger(const CString& text);
// An integer as "%d".
CString FormatOptionInteger(int value);
// The other side of a size whose ratio is locked, from its exact value, when that is a side
// within [minimum, maximum]; false, and `side` unchanged, otherwise. The double is tested before
// it becomes an integer, so no ratio can overflow the conversion.
bool LockedRatioSide(double exact, int minimum, int maximum, int& side);

// The hint text with its two placeholders filled with the range's ends, each written the way
// its placeholder asks ("%d": the integer part, "%.2f": two decimals). The text is never used
// as a format.
CString FillRangeHint(const CString& hint, double minimum, double maximum);

// Shows the hint at the top-right corner of the field's window: in place, with an empty title,
// when the tip is visible already, else through the shared tip-window helper. A null or
// windowless tip shows nothing.
void ShowFieldRangeTip(CTipWindow* tip, const CWnd& field, const CString& hint);
// Hides the shared tip window when it has a window.
void HideFieldRangeTip(CTipWindow* tip);
