// CCaptionWnd: the caption edit pane below the canvas. It holds the in-place text editor and
// the "Edit Options" button that opens the style pop-up, turns the pop-up's reports into
// caption option writes and undoable commands (live changes only refresh the captions, the
// committed ones record), warns when the text is taller than the caption box, and keeps the
// editor laid out when the document reports caption changes. Its top edge is a splitter. The
// frame makes it (hidden, id 2109), shows it and hands the editor its caption. Main thread only.
#pragma once

#include "canvas/CaptionEditWnd.h"
#include "controls/CustomWnd.h"
#include "controls/RFButton.h"
#include "document/Observable.h"

#include <functional>

class CCaptionEditOptionDialog;
class CCaptionOptions;

// To the parent at the end of a splitter drag: lParam a POINT* with the drag offset.
constexpr UINT WM_CAPTION_SPLITTER_MOVED = WM_USER + 246; // 1270

class CCaptionWnd : public CCustomWnd, public CObserver {
public:
    static constexpr UINT kPaneId = 2109;
    static constexpr UINT kOptionsButtonId = 2106;
    static constexpr UINT kEditorId = kCaptionEditWndId;

    CCaptionWnd();
    ~CCaptionWnd() override;

    CCaptionEditWnd& GetEditor() { return m_editor; }
    CRFButton& GetOptionsButton() { return m_optionsButton; }
    // Null before creation or when the pop-up could not be made.
    CCaptionEditOptionDialog* GetPopup() const { return m_popup; }
    bool IsPopupVisible() const;
    int IsOverHeight() const { return m_overHeight; }
    int GetLastFontSize() const { return m_lastFontSize; }
    int GetLastOpacity() const { return m_lastOpacity; }

    // The pop-up's top-left in screen coordinates: under the pane's lower edge, higher up and
    // further in when the main window ends less than the pop-up's height below the pane.
    CPoint PopupPosition() const;
    // What the three style buttons show: the selection's common styles, else the character
    // after the caret, else the flags the pop-up last sent.
    void StyleStates(int& bold, int& italic, int& underline) const;
    void ShowPopup();
    // Saves the caption options, hides the pop-up and removes the click hook.
    void HidePopup();

    // The edit pane's height the splitter keeps clear above the canvas: the layout manager's
    // unless a source is given (tests).
    void SetEditPaneHeightSource(std::function<int()> source) {
        m_editPaneHeight = std::move(source);
    }

    int Notify(CObservable* source, CObserverNotificationData* data) override;
    void BeginSplitterDrag() override;
    void EndSplitterDrag(UINT flags, CPoint point) override;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT OnHookClick(WPARAM wParam, LPARAM lParam);
    LRESULT OnPopupMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void OnFontChosen(const CString& family);
    // Runs the change on the caption option group under its lock; false without one.
    static bool WithCaptionOptions(const std::function<void(CCaptionOptions&)>& change);
    static void RefreshCaptions();
    // The layout manager's edit height, first read from the registry while it is 0.
    static int LayoutEditPaneHeight();

    CRFButton m_optionsButton;
    CCaptionEditWnd m_editor;
    CCaptionEditOptionDialog* m_popup = nullptr;
    int m_lastFontSize = 0;
    int m_lastOpacity = 0;
    int m_overHeight = 0;
    int m_rememberedBold = 0;
    int m_rememberedItalic = 0;
    int m_rememberedUnderline = 0;
    std::function<int()> m_editPaneHeight;
};
