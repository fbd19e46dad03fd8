// CRFComboBox: the dark drop-down selector. The box paints itself (border, arrow strip, and for
// a read-only edit child the selected item's icon and text or the cue text); the edit child is
// hidden and the dropped list draws its own items and frame. A right click released over the
// list reaches the parent as 1029 with the item index, -1 for none.
#pragma once

#include "controls/ComboboxDataManager.h"
#include "controls/OwnerDraw.h"
#include "controls/RFComboBox_Edit.h"
#include "controls/RFComboBox_ListBox.h"
#include "platform/mfc/ComboBox.h"

#include <memory>

constexpr UINT WM_RFCOMBO_RCLICK = WM_USER + 5;

class CRFComboBox : public CComboBox {
public:
    CRFComboBox();
    ~CRFComboBox() override;

    void SetArrowImage(HBITMAP image, CSize imageSize, int stateCount, int horizontal);
    void SetFont(CFont* font);
    void SetEditReadOnly();
    void SetCueText(const CString& text);
    void SetPromptText(const CString& text) { SetCueText(text); }
    void SetItemHeight(int height) { m_itemHeight = height; }
    void SetHasIcons(BOOL hasIcons) { m_dataManager->SetHasIcons(hasIcons); }
    void SetItemIcon(int index, HICON icon) { m_dataManager->SetItemIcon(index, icon); }
    HICON GetItemIcon(int index) const { return m_dataManager->GetItemIcon(index); }
    void ClearItemIcons() { m_dataManager->ClearItemIcons(); }
    void SetDisabledLook(BOOL disabledLook);
    BOOL IsDisabledLook() const { return m_disabledLook; }
    // The fill of the box and of its list.
    void SetBkColor(COLORREF color) { m_backgroundColor = color; }
    COLORREF GetBkColor() const { return m_backgroundColor; }

    // Client point over the arrow (anywhere for a box without an editable field).
    bool ArrowHitTest(CPoint point) const;
    // What the next paint shows.
    int CurrentArrowFrame() const { return m_disabledLook ? 0 : m_hot ? 1 : 2; }
    COLORREF CurrentTextColor() const;
    BOOL IsHot() const { return m_hot; }
    BOOL HasFocusFlag() const { return m_hasFocus; }
    const CRect& ArrowRect() const { return m_arrowRect; }
    CRFComboBox_Edit& EditChild() { return m_edit; }
    CRFComboBox_ListBox& ListChild() { return m_list; }
    // The dropped width the list gets on opening.
    int ComputeDroppedWidth();

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void PreSubclassWindow() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    LRESULT OnEditEnter(WPARAM, LPARAM);
    LRESULT OnEditLeave(WPARAM, LPARAM);
    LRESULT OnListHidden(WPARAM, LPARAM);
    LRESULT OnListRightClick(WPARAM, LPARAM);
    void OnFocusReflect();
    void OnKillFocusReflect();
    BOOL OnDropDownReflect();

    DECLARE_MESSAGE_MAP()

private:
    void AttachChildren();
    // The edit child, the arrow area and the list, once the edit child and the arrow exist.
    void Layout();
    bool CursorOutside() const;
    void RedrawAll() { RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW); }

    int m_hot = 0;
    int m_tracking = 0;
    int m_arrowHot = 0;
    int m_arrowFrameWidth = 16;
    int m_arrowFrameHeight = 16;
    int m_itemHeight;
    CRect m_arrowRect{0, 0, 0, 0};
    BLENDFUNCTION m_blend = kControlBlend;
    CFont* m_font;
    COLORREF m_backgroundColor = RGB(0x14, 0x1A, 0x20);
    COLORREF m_textColor = RGB(0xFF, 0xFF, 0xFF);
    COLORREF m_dimTextColor = RGB(0x64, 0x64, 0x64);
    COLORREF m_borderColor = RGB(0x49, 0x5A, 0x69);
    COLORREF m_hotBorderColor = RGB(0x36, 0x8A, 0xD3);
    // Declared before the children, so that it outlives the list that reads it.
    std::unique_ptr<CComboboxDataManager> m_dataManager;
    CRFComboBox_Edit m_edit;
    CRFComboBox_ListBox m_list;
    HBITMAP m_arrowImage = nullptr;
    CSize m_arrowImageSize{0, 0};
    int m_arrowStateCount = 1;
    int m_arrowHorizontal = 1;
    int m_hasFocus = 0;
    int m_disabledLook = 0;
};
