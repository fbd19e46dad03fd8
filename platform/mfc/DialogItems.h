// A dialog's controls by id: text, numbers and check states, and moving points between windows.
// Main thread only.
#pragma once

#include "platform/mfc/WinUser.h"

// Null when the window has no child of that id.
HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemText(HWND dialog, int id, LPCWSTR text);
// The characters copied, without the terminator.
UINT GetDlgItemText(HWND dialog, int id, LPWSTR buffer, int maxCount);
// The number in decimal; with isSigned a negative one gets its sign.
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// Leading blanks are skipped and the number stops at the first character that is not a digit.
// 0 with *translated FALSE when there is no number, or it does not fit.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks the button check and unchecks the others from first to last.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
// Client points of from to client points of to (null: the screen). The low word of the result
// is the horizontal offset, the high word the vertical one.
int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
