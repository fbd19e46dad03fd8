// CCaptionLibraryWnd: the Captions page of the library: the project's captions in the order they
// show, above a bar with two buttons that add a caption at the playhead (or behind the caption
// being edited) and remove the selected captions. The buttons' tips show in the main frame's tip
// window. Main thread only.
#pragma once

#include "controls/RFButton.h"
#include "library/CaptionLibrarySubWnd.h"
#include "library/TabPageItemBaseWnd.h"

#include <memory>

inline constexpr UINT kCaptionLibraryAddButtonId = 2103;
inline constexpr UINT kCaptionLibraryRemoveButtonId = 2104;

class CCaptionLibraryWnd : public CTabPageItemBaseWnd {
public:
    CCaptionLibraryWnd();
    ~CCaptionLibraryWnd() override;

    // Repaints the list.
    void Refresh() override;
    // Rebuilds the list from the current document.
    void ReloadContent() override;
    // 1, after telling the document that the animation state changed, when a caption of the
    // list is selected; else 0.
    int NotifySelection() override;
    void ClearContent() override;
    void LayoutChildren(const RECT& client) override;

    // Add Caption: behind the caption being edited when it can take one, else at the playhead.
    void OnAddCaption();
    // Remove Caption: the selected captions, as one undo step.
    void OnRemoveCaptions();

    CCaptionLibrarySubWnd* GetList() const { return m_list.get(); }
    CRFButton& GetAddButton() { return m_addButton; }
    CRFButton& GetRemoveButton() { return m_removeButton; }
    const CRect& GetBottomBarRect() const { return m_bottomBar; }
    // The tips the buttons show, from the language file.
    static CString AddButtonTip();
    static CString RemoveButtonTip();

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateButtons();
    // 3024: the hovered button's tip at its bottom-right corner.
    void ShowButtonTip(const CWnd* button);

    CRFButton m_addButton;
    CRFButton m_removeButton;
    std::unique_ptr<CCaptionLibrarySubWnd> m_list;
    CRect m_bottomBar{0, 0, 0, 0};
};
