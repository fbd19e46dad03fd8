// CEditToolbarWnd: the strip of image buttons above the tracks in the timeline pane: zoom out,
// the zoom slider and zoom in, undo and redo, split, cut, copy and paste, the three seek buttons
// and the two playhead buttons. It runs these on the current document, keeps the enabled look
// of the clipboard and history buttons in step, and keeps the slider, the timeline zoom scale
// and the stored "TimeLineZoomFactor" equal. Main thread only.
#pragma once

#include "controls/RFButton.h"
#include "controls/RFSlider.h"
#include "platform/mfc/Wnd.h"

#include <array>

constexpr UINT kEditToolbarId = 2016;
constexpr UINT kEditZoomSliderId = 2017;
// The toolbar's commands, in button order.
constexpr UINT kCmdEditZoomOut = 2005;
constexpr UINT kCmdEditZoomIn = 2006;
constexpr UINT kCmdEditUndo = 2007;
constexpr UINT kCmdEditRedo = 2008;
constexpr UINT kCmdEditSplit = 2009;
constexpr UINT kCmdEditCut = 2010;
constexpr UINT kCmdEditCopy = 2011;
constexpr UINT kCmdEditPaste = 2012;
constexpr UINT kCmdEditSeekSelectionStart = 2013;
constexpr UINT kCmdEditSeekSelectionEnd = 2014;
constexpr UINT kCmdEditSeekPlayhead = 2015;
constexpr UINT kCmdEditPlayheadHome = 3043;
constexpr UINT kCmdEditPlayheadEnd = 3044;
// Sent by the toolbar to its parent, the timeline pane, which runs the history step.
constexpr UINT kMsgEditPaneUndo = 0x0400 + 213; // 1237
constexpr UINT kMsgEditPaneRedo = 0x0400 + 214; // 1238

class CTDocument;
class CTrackViewer;

class CEditToolbarWnd : public CWnd {
public:
    enum Button : int {
        kZoomOut = 0,
        kZoomIn,
        kUndo,
        kRedo,
        kSplit,
        kCut,
        kCopy,
        kPaste,
        kSeekSelectionStart,
        kSeekSelectionEnd,
        kSeekPlayhead,
        kPlayheadHome,
        kPlayheadEnd,
        kButtonCount
    };
    static constexpr int kSeparatorCount = 4;

    CEditToolbarWnd();
    ~CEditToolbarWnd() override;

    using CWnd::Create;
    // A child of the platform's default class, empty text, WS_CHILD | WS_VISIBLE |
    // WS_CLIPCHILDREN.
    BOOL Create(CWnd* parent, const RECT& rect, UINT id = kEditToolbarId);

    // The enabled look of Copy, Cut, Split, Paste, Undo and Redo from the current document, its
    // clipboard and the history; a button is told only when its look changes.
    void UpdateButtonStates();
    void RefreshButtonStates() { UpdateButtonStates(); }

    // --- the commands ----------------------------------------------------------------------
    void OnZoomOut();
    void OnZoomIn();
    void OnUndo();
    void OnRedo();
    void OnSplit();
    void OnCut();
    void OnCopy();
    void OnPaste();
    // The time selection or the selected elements onto the clipboard, or else the selected
    // animations; the frame's Copy does the same.
    static void CopySelection(CTDocument& document);
    void OnSeekSelectionStart();
    void OnSeekSelectionEnd();
    void OnSeekPlayhead();
    void OnPlayheadHome();
    void OnPlayheadEnd();

    // 2024 from the zoom slider: 0 for a position outside its range, else 1. A position equal
    // to the stored zoom costs nothing.
    LRESULT OnZoomSliderChanged(WPARAM, LPARAM);
    // WM_HSCROLL naming a slider: code 0 zooms in, code 1 zooms out.
    LRESULT OnHScroll(WPARAM wParam, LPARAM lParam);
    // 3024 (wParam the button) and 3025 from the buttons: the shared tip shows and hides.
    LRESULT OnButtonHover(WPARAM button, LPARAM);
    LRESULT OnButtonLeave(WPARAM, LPARAM);

    CRFButton& GetButton(int index) { return m_buttons[static_cast<size_t>(index)]; }
    const CRFButton& GetButton(int index) const { return m_buttons[static_cast<size_t>(index)]; }
    CRFSlider& GetZoomSlider() { return m_zoomSlider; }
    const std::array<CRect, kSeparatorCount>& GetSeparatorRects() const { return m_separatorRects; }
    const CString& GetTipText(int index) const { return m_tips[static_cast<size_t>(index)]; }
    // The command id of a button.
    static UINT CommandOf(int index);
    // The toolbar's height in the pane: 38 scaled by step.
    static int Height();

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    void OnLButtonDown(UINT flags, CPoint point) override;

    DECLARE_MESSAGE_MAP()

private:
    void CreateControls();
    void LayoutControls();
    // Level = the slider position + step; nothing outside the range or equal to the stored one.
    void StepZoom(int step);
    // Makes the level the slider's, the scale's and the stored one.
    void ApplyZoomLevel(int level);
    // Scrolls the timeline to newOffset unless the content x lies inside the track view.
    void SeekTo(int x, int newOffset);
    // The timeline pane's track viewer, a sibling; null without one.
    CTrackViewer* Viewer() const;
    static int StoredZoomLevel();
    static void StoreZoomLevel(int level);

    std::array<CRFButton, kButtonCount> m_buttons;
    CRFSlider m_zoomSlider;
    std::array<CRect, kSeparatorCount> m_separatorRects{};
    std::array<CString, kButtonCount> m_tips;
};
