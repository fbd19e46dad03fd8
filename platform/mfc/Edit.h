// CEdit: single- and multi-line text entry with the edit control's messages (EM_*) and its
// notifications to the parent (EN_CHANGE, EN_UPDATE, EN_SETFOCUS, EN_KILLFOCUS, EN_MAXTEXT).
// WM_COPY, WM_CUT, WM_PASTE and WM_CLEAR (and Ctrl+C, Ctrl+X, Ctrl+V) go through the clipboard's
// Unicode text; a password field gives nothing out. A focused single-line field shows its caret
// and selection; the mouse places the caret and drags a selection, Shift with the arrows, Home
// and End extends it. Colours come from the parent's
// WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC when read-only or disabled).
// A multi-line field with WS_VSCROLL shows a vertical bar and scrolls by line with the wheel,
// EM_LINESCROLL and clicks on the bar (a page above or below its thumb).
// Its behaviour is its window procedure, so subclasses that call Default() keep it.
#pragma once

#include "platform/mfc/WinControls.h"
#include "platform/mfc/Wnd.h"

class CDC;

#include <string>

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)

public:
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE);
    void SetLimitText(UINT max);
    UINT GetLimitText() const;
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    BOOL GetModify() const;
    void SetModify(BOOL modified = TRUE);
    // One level, as the system's edit: typing and undoable replacements can be taken back, and
    // undoing again restores them; setting the text forgets it.
    BOOL CanUndo() const;
    BOOL Undo();
    void EmptyUndoBuffer();

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    // Replaces the selection as typing would; false when the limit or the style refuses it.
    bool TypeText(std::wstring text, bool undoable = true);
    void Changed();
    void Paint();
    // Single-line fields: the text as shown, where it starts, and the position nearest x.
    std::wstring Shown() const;
    int TextLeft(CDC& dc, const std::wstring& shown, const RECT& client) const;
    int PositionAt(int x);
    std::wstring Text() const;
    std::wstring SelectedText() const;
    void SetText(const std::wstring& text);
    // Multi-line fields: moves the view by pixels, within the text.
    void ScrollBy(int pixels);
    bool HasVerticalBar() const;
    void PaintMultiLine(CDC& dc, const RECT& client, const std::wstring& shown, UINT format);

    int m_selStart = 0;
    int m_selEnd = 0;
    UINT m_limit = 30000;
    bool m_modified = false;
    wchar_t m_passwordChar = L'*';
    bool m_canUndo = false;
    bool m_typingRun = false; // characters typed in a row undo together
    bool m_selecting = false; // the mouse drags a selection
    int m_scrollTop = 0;      // multi-line: pixels of text above the view
    int m_contentHeight = 0;  // multi-line: the text's height at the last paint
    int m_lineHeight = 16;    // multi-line: one line at the last paint
    std::wstring m_undoText;
    int m_undoSelStart = 0;
    int m_undoSelEnd = 0;
};
