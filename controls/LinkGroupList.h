// CLinkGroupList: a list of captioned groups of link items, each item with an identifier, a
// selection mark and hot tracking. A click on an item sends 10220 to the parent with code 1 in
// wParam and the item in lParam; the parent's answer is returned to nobody.
#pragma once

#include "platform/mfc/Wnd.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <memory>
#include <vector>

constexpr UINT WM_LINKGROUP_NOTIFY = 10220;
constexpr WPARAM LINKGROUP_NOTIFY_CLICK = 1;

class CLinkGroupItem {
public:
    CLinkGroupItem(int id, const CString& caption) : m_id(id), m_caption(caption) {}
    int GetID() const { return m_id; }
    const CString& GetCaption() const { return m_caption; }
    BOOL IsItemSelected() const { return m_selected; }
    void SetItemSelected(BOOL selected) { m_selected = selected; }
    const CRect& GetRect() const { return m_rect; }

private:
    friend class CLinkGroupList;
    int m_id;
    CString m_caption;
    BOOL m_selected = FALSE;
    CRect m_rect{0, 0, 0, 0};
};

class CLinkGroup {
public:
    explicit CLinkGroup(const CString& caption) : m_caption(caption) {}
    CLinkGroupItem* AddLinkItem(int id, const CString& caption);
    const CString& GetCaption() const { return m_caption; }
    void SetCaption(const CString& caption) { m_caption = caption; }
    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    CLinkGroupItem* GetAt(int index) const;
    const CRect& GetCaptionRect() const { return m_captionRect; }

private:
    friend class CLinkGroupList;
    CString m_caption;
    std::vector<std::unique_ptr<CLinkGroupItem>> m_items;
    CRect m_captionRect{0, 0, 0, 0};
};

class CLinkGroupList : public CWnd {
public:
    using CWnd::Create;
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    CLinkGroup* AddGroup(const CString& caption);
    int GetGroupCount() const { return static_cast<int>(m_groups.size()); }
    CLinkGroup* GetAt(int index) const;
    // Places the captions and items top to bottom and repaints.
    void Reposition();
    // Marks the items with the identifier, and only them, as selected, and repaints.
    void SelectOnly(int identifier);
    // The item under a client point; nullptr when none.
    CLinkGroupItem* HitTestItem(CPoint point) const;
    CLinkGroupItem* GetHotItem() const { return m_hot; }
    void SetFont(CFont* font) { m_font = font; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnSize(UINT type, int cx, int cy) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;

private:
    std::vector<std::unique_ptr<CLinkGroup>> m_groups;
    CLinkGroupItem* m_hot = nullptr;
    CLinkGroupItem* m_pressed = nullptr;
    CFont* m_font = nullptr;
    bool m_tracking = false;
};
