/*
 * Builds the system message box on Qt and maps its result back to the ID codes callers expect. The
 * low bits of the type choose a button list, and that one list then supplies the labels, the
 * default button and the returned code. Each box is recorded before a scripted answer is looked
 * for, so tests can inspect a box that never appears on screen. The AfxMessageBox forms only fill
 * in caption, owner and text, then end in MessageBox.
 */
#include "platform/mfc/MessageBox.h"

#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/Resources.h"
#include "platform/mfc/ToolkitTexts.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
#include "platform/mfc/detail/ModalWatch.h"
#include "platform/mfc/detail/WndAccess.h"
#include "platform/mfc/detail/WndState.h"
#include "platform/mfc/detail/WndWidget.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

using namespace rf::mfc::detail;

namespace {

struct ButtonCode {
    QMessageBox::StandardButton button;
    int code;
    const wchar_t* textKey; // the toolkit text of its label
};

// The order of each list matters: MessageBox pairs labels with buttons by position and counts the
// default button from the front. MB_OK and unlisted values of the type field both give a lone OK.
std::vector<ButtonCode> ButtonsOf(UINT type) {
    using namespace rf::mfc;
    const ButtonCode ok{QMessageBox::Ok, IDOK, kToolkitTextOk};
    const ButtonCode cancel{QMessageBox::Cancel, IDCANCEL, kToolkitTextCancel};
    const ButtonCode yes{QMessageBox::Yes, IDYES, kToolkitTextYes};
    const ButtonCode no{QMessageBox::No, IDNO, kToolkitTextNo};
    const ButtonCode retry{QMessageBox::Retry, IDRETRY, kToolkitTextRetry};
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {ok, cancel};
    case MB_ABORTRETRYIGNORE:
        return {{QMessageBox::Abort, IDABORT, kToolkitTextAbort},
                retry,
                {QMessageBox::Ignore, IDIGNORE, kToolkitTextIgnore}};
    case MB_YESNOCANCEL:
        return {yes, no, cancel};
    case MB_YESNO:
        return {yes, no};
    case MB_RETRYCANCEL:
        return {retry, cancel};
    default:
        return {ok};
    }
}

// The icon field holds a number, not separate flags: MB_ICONEXCLAMATION (0x30) contains the bits
// of both MB_ICONHAND (0x10) and MB_ICONQUESTION (0x20), so the whole masked field is compared.
QMessageBox::Icon IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    const std::vector<ButtonCode> buttons = ButtonsOf(type);
    std::vector<std::wstring> labels;
    for (const ButtonCode& b : buttons)
        labels.push_back(rf::mfc::ToolkitText(b.textKey));
    RecordMessageBox(text, caption, type, labels);
    // A scripted answer is returned as it stands, without checking that the box has such a button.
    if (std::optional<int> answer = TakeMessageBoxAnswer())
        return *answer;
    // Qt widgets need a QApplication; before one exists the call returns 0, which is no button's
    // code.
    if (!QApplication::instance())
        return 0;
    CWnd* wnd = CWnd::FromHandle(owner);
    QWidget* parent = wnd ? static_cast<QWidget*>(WndAccess::State(wnd).widget) : nullptr;
    QMessageBox box(IconOf(type), QString::fromWCharArray(caption ? caption : L""),
                    QString::fromWCharArray(text ? text : L""), QMessageBox::NoButton, parent);
    for (std::size_t i = 0; i < buttons.size(); ++i)
        box.addButton(buttons[i].button)->setText(QString::fromStdWString(labels[i]));
    // MB_YESNO | MB_DEFBUTTON3 gives index 2 in a list of two, so the check below leaves the
    // default to Qt.
    const std::size_t defaultIndex = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    if (defaultIndex < buttons.size())
        box.setDefaultButton(buttons[defaultIndex].button);
    const int pressed =
        ExecDialog(box, std::wstring(caption ? caption : L"") + L": " + (text ? text : L""));
    for (const ButtonCode& b : buttons)
        if (b.button == pressed)
            return b.code;
    // Closed without a button: Cancel where there is one, else the only button.
    for (const ButtonCode& b : buttons)
        if (b.code == IDCANCEL)
            return IDCANCEL;
    // Reached only when the list has no Cancel: a lone OK gives IDOK, while Yes/No and
    // Abort/Retry/Ignore give IDCANCEL although they show no such button.
    return buttons.size() == 1 ? buttons.front().code : IDCANCEL;
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
    CWinApp* app = AfxGetApp();
    CWnd* main = AfxGetMainWnd();
    return MessageBox(main ? main->GetSafeHwnd() : nullptr, text,
                      app ? app->m_pszAppName.GetString() : L"", type);
}

// An id without a string resource still shows a box, with empty text.
int AfxMessageBox(UINT promptId, UINT type, UINT helpId) {
    const std::wstring* text = rf::mfc::ProgramResources().FindString(promptId);
    return AfxMessageBox(text ? text->c_str() : L"", type, helpId);
}
