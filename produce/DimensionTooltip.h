// The range of an output frame size typed by hand, and the tip that names it while a typed side
// lies outside it. Main thread only.
#pragma once

#include "platform/win/String.h"

class CTipWindow;
class CWnd;

inline constexpr int kMinOutputDimension = 52;
inline constexpr int kMaxOutputDimension = 4096;

// "Please enter a number between 52 and 4096", from the language file.
CString DimensionTooltipText();
// The range tip at the edit's top right corner in the shared tip window, or only its text
// replaced when the tip is up already; nothing without a tip window.
void ShowDimensionTooltip(CTipWindow* tip, const CWnd& edit);
// The side clamped into the range.
int ClampOutputDimension(int side);
