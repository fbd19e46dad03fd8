/*
 * Loads a dialog resource into an editable template, lets the font rules adjust it for the
 * system's double-byte setting, and runs it as a modal dialog.
 */
#include "imaging/ResourceDialog.h"

#include "imaging/DialogFontTemplate.h"

INT_PTR ShowResourceDialog(HINSTANCE module, LPCWSTR name, HWND owner, DLGPROC procedure,
                           LPARAM parameter) {
    const rf::mfc::DialogTemplate* resource = FindDialogTemplate(module, name);
    if (!resource)
        return -1;
    CDialogFontTemplate edited;
    edited.SetTemplate(*resource);
    ApplyDialogFontRules(edited, GetSystemMetrics(SM_DBCSENABLED) != 0);
    return DialogBoxIndirectParam(module, &edited.Template(), owner, procedure, parameter);
}
