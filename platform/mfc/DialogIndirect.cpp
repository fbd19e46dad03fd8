/*
 * Adapts a plain dialog procedure to CDialog: a private subclass passes window messages to the
 * procedure before the base class sees them. DialogBoxIndirectParam builds that subclass on the
 * stack and blocks in DoModal. The procedure ends the loop through the free EndDialog, which maps
 * the handle back to the CDialog and passes the code on.
 */
#include "platform/mfc/DialogIndirect.h"

#include "platform/mfc/Dialog.h"

using namespace rf::mfc;

namespace {

class ProcedureDialog : public CDialog {
public:
    ProcedureDialog(const DialogTemplate& dialogTemplate, CWnd* owner, DLGPROC procedure,
                    LPARAM parameter)
        : CDialog(dialogTemplate, owner), m_procedure(procedure), m_parameter(parameter) {}

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        // The caller's parameter takes the place of lParam here. The base class does not get this
        // message, and without a procedure the answer is TRUE.
        if (message == WM_INITDIALOG) {
            const INT_PTR focus =
                m_procedure ? m_procedure(m_hWnd, message, wParam, m_parameter) : TRUE;
            if (result)
                *result = focus;
            return TRUE;
        }
        if (message == WM_COMMAND) {
            // Without a procedure's say, OK and Cancel do nothing, as in the system's dialogs.
            if (m_procedure)
                m_procedure(m_hWnd, message, wParam, lParam);
            return TRUE;
        }
        // Nonzero from the procedure ends the handling and leaves *result as it was; zero passes
        // the message on to CDialog.
        if (m_procedure && m_procedure(m_hWnd, message, wParam, lParam))
            return TRUE;
        return CDialog::OnWndMsg(message, wParam, lParam, result);
    }

private:
    DLGPROC m_procedure;
    LPARAM m_parameter;
};

} // namespace

const DialogTemplate* FindDialogTemplate(HINSTANCE module, LPCWSTR name) {
    const auto id = reinterpret_cast<UINT_PTR>(name);
    // A value above 0xFFFF is a pointer to a string name, which is not looked up.
    if (!module || id == 0 || id > 0xFFFF)
        return nullptr;
    return ProgramResources().FindDialog(static_cast<UINT>(id));
}

INT_PTR DialogBoxIndirectParam(HINSTANCE, const DialogTemplate* dialogTemplate, HWND owner,
                               DLGPROC procedure, LPARAM parameter) {
    if (!dialogTemplate)
        return -1;
    ProcedureDialog dialog(*dialogTemplate, owner ? CWnd::FromHandle(owner) : nullptr, procedure,
                           parameter);
    return dialog.DoModal();
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    // The cast also yields null for a window that is not a CDialog, so such a handle gives FALSE.
    auto* d = dynamic_cast<CDialog*>(CWnd::FromHandle(dialog));
    if (!d)
        return FALSE;
    d->EndDialog(static_cast<int>(result));
    return TRUE;
}
