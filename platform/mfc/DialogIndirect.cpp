#include "platform/mfc/DialogIndirect.h"

#include "platform/mfc/Dialog.h"
#include "platform/win/TextConversion.h"

#include <cstdio>
#include <string>

using namespace rf::mfc;

namespace {

// Templates being run are lent to the resource set under ids above the 16-bit range, which no
// resource file and no MAKEINTRESOURCE can name; nested dialogs take the next id.
constexpr UINT kLentIdBase = 0x10000;
UINT g_lentDepth = 0;

std::string Quoted(const std::wstring& text) {
    std::string out = "\"";
    for (const char c : WideToUtf8(text)) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

std::string Hex(DWORD value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", static_cast<unsigned>(value));
    return buffer;
}

bool IsPlainWord(const std::wstring& word) {
    if (word.empty())
        return false;
    for (const wchar_t c : word)
        if (c <= L' ' || c == L'"' || c == L'#' || c == L'|')
            return false;
    return true;
}

std::string ResourceText(const DialogTemplate& t, UINT id) {
    std::string s = "DIALOG " + std::to_string(id) + " " + std::to_string(t.x) + " " +
                    std::to_string(t.y) + " " + std::to_string(t.cx) + " " + std::to_string(t.cy) +
                    "\n";
    s += "CAPTION " + Quoted(t.caption) + "\n";
    s += "STYLE " + Hex(t.style) + "\nEXSTYLE " + Hex(t.exStyle) + "\n";
    s += "FONT " + std::to_string(t.pointSize) + " " + Quoted(t.fontName) + "\n";
    for (const DialogItemTemplate& item : t.items) {
        // A class the text form cannot spell is no class the dialog could create either.
        if (!IsPlainWord(item.className))
            continue;
        s += "CONTROL " + std::to_string(item.id) + " " + WideToUtf8(item.className) + " " +
             Quoted(item.text) + " " + std::to_string(item.x) + " " + std::to_string(item.y) + " " +
             std::to_string(item.cx) + " " + std::to_string(item.cy) + " " + Hex(item.style) +
             " EXSTYLE " + Hex(item.exStyle) + "\n";
    }
    return s + "END\n";
}

class LentTemplate {
public:
    LentTemplate() : m_id(kLentIdBase + g_lentDepth++) {}
    ~LentTemplate() { --g_lentDepth; }
    LentTemplate(const LentTemplate&) = delete;
    LentTemplate& operator=(const LentTemplate&) = delete;
    bool Lend(const DialogTemplate& t) { return ProgramResources().AddText(ResourceText(t, m_id)); }
    UINT Id() const { return m_id; }

private:
    UINT m_id;
};

class ProcedureDialog : public CDialog {
public:
    ProcedureDialog(UINT templateId, CWnd* owner, DLGPROC procedure, LPARAM parameter)
        : CDialog(templateId, owner), m_procedure(procedure), m_parameter(parameter) {}

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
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
    if (!module || id == 0 || id > 0xFFFF)
        return nullptr;
    return ProgramResources().FindDialog(static_cast<UINT>(id));
}

INT_PTR DialogBoxIndirectParam(HINSTANCE, const DialogTemplate* dialogTemplate, HWND owner,
                               DLGPROC procedure, LPARAM parameter) {
    if (!dialogTemplate)
        return -1;
    LentTemplate lent;
    if (!lent.Lend(*dialogTemplate))
        return -1;
    ProcedureDialog dialog(lent.Id(), owner ? CWnd::FromHandle(owner) : nullptr, procedure,
                           parameter);
    return dialog.DoModal();
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
    auto* d = dynamic_cast<CDialog*>(CWnd::FromHandle(dialog));
    if (!d)
        return FALSE;
    d->EndDialog(static_cast<int>(result));
    return TRUE;
}
