// Showing a dialog of a module's resources with a dialog procedure, in the font the system
// would choose for it (see ApplyDialogFontRules).
#pragma once

#include "platform/mfc/DialogIndirect.h"

// The code the procedure ended the dialog with; -1, without a dialog, when the module is null
// or has no such dialog.
INT_PTR ShowResourceDialog(HINSTANCE module, LPCWSTR name, HWND owner, DLGPROC procedure,
                           LPARAM parameter);
