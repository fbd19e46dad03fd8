// CCaptionEditWnd: the text box below the canvas in which the user types and styles the text of
// one caption. It edits the caption's own text object and records every keystroke, cut, paste
// and style switch as an undoable command; the document's notification of that command brings
// the panel back to RelayoutAndRedraw. It lays the text out with the caption box limits, so the
// characters that fall outside the box are drawn dark grey, tells its parent after every layout
// whether the text is taller than the box, and draws with Direct2D into a swap chain of its own.
// Main thread only.
#pragma once

#include "controls/RFScrollControl.h"
#include "platform/d2d/ComBase.h"
#include "platform/d2d/D2DInterfaces.h"
#include "platform/d2d/Dxgi.h"
#include "platform/mfc/Wnd.h"

#include <memory>

class CDirect2DContextWrapper;
class CTCaption;
class CTextInfo;
struct IDWriteFactory;

// Sent to the parent after every layout: wParam 1 when the text is taller than the caption
// box, else 0; lParam 0.
constexpr UINT kMsgCaptionOverHeight = WM_USER + 300;
// The editor's id in the panel and its scroll bar's id.
constexpr UINT kCaptionEditWndId = 2108;
constexpr UINT kCaptionEditScrollBarId = 2110;

class CCaptionEditWnd : public CWnd {
public:
    CCaptionEditWnd();
    ~CCaptionEditWnd() override;

    using CWnd::Create;
    // The editor as a visible child of the panel, with its own window class.
    BOOL Create(CWnd* parent, const RECT& rect, UINT id = kCaptionEditWndId);

    // Takes the caption and its text (a text without paragraphs gets its first one), puts the
    // caret at the end and, with focus non-zero, takes the focus and shows the caret. A null
    // caption detaches the editor: it then paints its background only.
    void SetCaption(std::shared_ptr<CTCaption> caption, int focus);
    const std::shared_ptr<CTCaption>& GetCaption() const { return m_caption; }
    // Lays the text out, updates the scroll bar and, while focused, the caret; repaints.
    void RelayoutAndRedraw();
    // Bold (which 0), italic (1) or underline (2) on the selected characters, remembered for
    // the text and recorded as one command.
    void ApplyCharacterStyle(int which, int value);

    // --- layout and scrolling -------------------------------------------------------------------
    // Lays the text out in the client area less the scroll bar at the display-area scale, takes
    // the caret point and sends kMsgCaptionOverHeight to the parent.
    void Relayout();
    // One line of the caption font at the client width's scale; 0 without a text factory or a
    // display area.
    int GetLineHeight();
    void EnsureCaretVisible();
    // Scroll bar range and offset for the position; the bar shows only while the text is taller
    // than the client area.
    void SetScrollPosition(int position);
    int GetScrollOffset() const { return m_scrollOffset; }
    // The caret in text coordinates (before scrolling).
    POINT GetCaretPoint() const { return POINT{m_caretX, m_caretY}; }
    int IsCaretShown() const { return m_caretShown; }
    bool IsScrollBarShown() const;
    CRFScrollControl& GetScrollBar() { return m_scrollBar; }

    // --- drawing --------------------------------------------------------------------------------
    // One Direct2D frame presented into the window; false when nothing could be drawn that way
    // (the paint then fills the background with GDI+).
    bool DrawEditText();
    bool HasDeviceResources() const { return m_renderContext != nullptr; }
    void ReleaseDeviceResources();

    // Control consumes every key while the editor has the focus (Ctrl+A, C, X and V act); the
    // caret keys and Delete act here.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
    void OnMouseLeave() override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnChar(UINT ch, UINT repeatCount, UINT flags) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool EnsureRenderTarget();
    bool EnsureDWriteFactory();
    void DrawPlaceholder(ID2D1DeviceContext* dc, const RECT& area);
    void DrawSelection(ID2D1DeviceContext* dc);
    void FillWithGdiPlus(CDC& dc, const CRect& client);
    // The layout box (client area less the scroll bar, cut to the caption box height) and the
    // scale; false while the client area or the display area is empty.
    bool ComputeLayoutBox(CRect& box, float& scale) const;
    void OnVScroll(UINT code, int position);
    // The caret at (caret x, caret y - scroll offset), shown.
    void PlaceCaret();
    void Repaint();

    // --- editing --------------------------------------------------------------------------------
    void TypeCodePoint(char32_t codePoint, const CTextInfo& before);
    void InsertCodePoint(char32_t codePoint);
    void IssueEdit(const CTextInfo& before, int kind);
    void SelectAll();
    void CopySelection();
    void CutSelection();
    void PasteClipboard();
    // Inserts the clipboard's Unicode text at the caret: "\r\n" splits the paragraph.
    void PasteText();
    void MoveCaretByKey(UINT key);
    void DeleteForward();

    std::shared_ptr<CTCaption> m_caption;
    CTextInfo* m_text = nullptr; // the caption's text object
    std::shared_ptr<CDirect2DContextWrapper> m_renderContext;
    ComPtr<IDXGISwapChain1> m_swapChain;
    ComPtr<ID2D1Bitmap1> m_target;
    ComPtr<IDWriteFactory> m_dwriteFactory;
    int m_caretX = 0;
    int m_caretY = 0;
    int m_mouseTracking = 0;
    int m_mouseDown = 0;
    int m_caretShown = 0;
    CRFScrollControl m_scrollBar;
    int m_scrollOffset = 0;
    // A UTF-16 high surrogate that arrived alone, waiting for its low half.
    char32_t m_pendingHighSurrogate = 0;
};
