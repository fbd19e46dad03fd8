// Dialogs run from a template held in memory, with a dialog procedure instead of a CDialog
// class: the counterpart of DialogBoxIndirectParam for templates the caller has edited.
#pragma once

#include "platform/mfc/Resources.h"
#include "platform/mfc/WinUser.h"

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// GetSystemMetrics: nonzero on double-byte character systems; ours never is.
constexpr int SM_DBCSENABLED = 42;

// The module's dialog template of that number; null for a null module, a name that is not a
// number (MAKEINTRESOURCE) or a missing dialog. Valid until the resources change.
const rf::mfc::DialogTemplate* FindDialogTemplate(HINSTANCE module, LPCWSTR name);

// Runs the template modally. The procedure gets WM_INITDIALOG with the parameter, then the
// dialog's messages; it alone handles WM_COMMAND and ends the dialog with EndDialog. Returns the
// code given to EndDialog, or -1 when the dialog cannot be made.
INT_PTR DialogBoxIndirectParam(HINSTANCE module, const rf::mfc::DialogTemplate* dialogTemplate,
                               HWND owner, DLGPROC procedure, LPARAM parameter);

// Ends a dialog from inside its procedure; FALSE when the window is no dialog.
BOOL EndDialog(HWND dialog, INT_PTR result);
