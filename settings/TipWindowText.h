// The shared hint window of the main frame, driven by text.
#pragma once

#include "platform/win/Rect.h"
#include "platform/win/String.h"

class CTipWindow;

// The body as the window shows it: each two-character sequence backslash-n becomes a line break
// (language texts carry line breaks that way) and carriage returns are dropped.
CString MakeTipWindowBody(const CString& body);

// Hides the window when it exists, gives it the title and MakeTipWindowBody(body) without
// repainting and shows it at the point after firstTime milliseconds for secondTime
// milliseconds. Provided with the tip-window control; main thread only.
void ShowTipWindowText(CTipWindow* window, POINT point, const CString& body, const CString& title,
                       int firstTime, int secondTime, int styleFlag);
// Hides the window (its timers stop, capture is released) when it exists.
void HideTipWindowText(CTipWindow* window);
