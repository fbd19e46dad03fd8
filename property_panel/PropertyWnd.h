// CPropertyWnd: the properties pane right of the canvas. It makes every page of its page table
// once and, for each selection the document reports, shows one page per run of properties of
// one type, stacked and scrolled; with nothing to show it shows a line of help text. The document
// reaches it as an observer. Main thread, except kind 8, which it takes from any thread.
#pragma once

#include "controls/RFScrollControl.h"
#include "controls/RFStatic.h"
#include "platform/mfc/Wnd.h"
#include "property_panel/PropertySubWnd.h"
#include "document/Observable.h"

#include <atomic>
#include <memory>
#include <vector>

class CTObject;

constexpr UINT kPropertyScrollBarId = 2060;
constexpr UINT kPropertyDefaultTextId = 65535;

// One row of the page table: the page's control id and type, how to make it, and its height
// (null for filter pages: their content height).
struct PropertyPageRow {
    UINT id;
    int type;
    std::unique_ptr<CPropertySubWnd> (*make)(CPropertyWnd* pane);
    int (*height)();
};

// The program's pages, in stacking order of the table.
const std::vector<PropertyPageRow>& PropertyPageTable();

class CPropertyWnd : public CWnd, public CObserver {
public:
    // Tests give a table of their own.
    explicit CPropertyWnd(const std::vector<PropertyPageRow>& table = PropertyPageTable());
    ~CPropertyWnd() override;

    using CWnd::Create;
    // Registers the class when needed and makes the pane as a child of the parent.
    BOOL Create(LPCWSTR className, CWnd* parent, const RECT& rect, UINT id, DWORD style);

    int Notify(CObservable* source, CObserverNotificationData* data) override {
        return OnModelChanged(source, data);
    }
    int OnModelChanged(CObservable* source, CObserverNotificationData* data);
    // The first page of the type; null when none.
    CPropertySubWnd* FindPage(int type) const;

    int GetScrollOffset() const { return m_scrollOffset; }
    const std::vector<CPropertySubWnd*>& GetShownPages() const { return m_shownPages; }
    const PropertyList& GetShownProperties() const { return m_shownProperties; }
    size_t GetPageCount() const { return m_pages.size(); }
    CRFScrollControl& GetScrollBar() { return m_scrollBar; }
    CRFStatic& GetDefaultText() { return m_defaultText; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    void OnDestroy() override;
    void OnLButtonDown(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint screenPoint) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    LRESULT OnVScroll(UINT code, int position);

private:
    void CreatePages();
    void CreateDefaultText();
    void CreateScrollBar();
    void Rebind(const CObserverNotificationData& data);
    bool SelectionDiffers(const PropertyList& properties) const;
    void BuildPages();
    void ShowDefaultText();
    void UpdateScrollBar();
    void LayoutPages();
    void DestroyPages();
    void RefreshPage(int type, const CObserverNotificationData& data);
    bool ScrollBarShown() const;

    int m_scrollOffset = 0;
    CRFScrollControl m_scrollBar;
    CRFStatic m_defaultText;
    std::vector<std::unique_ptr<CPropertySubWnd>> m_pages;
    std::vector<CPropertySubWnd*> m_shownPages;
    PropertyList m_shownProperties;
    CTObject* m_currentClip = nullptr; // not owned; only compared
    const std::vector<PropertyPageRow>& m_table;
    // Where kind 8 from a playback thread is posted; null outside the window's life.
    std::atomic<HWND> m_postTarget{nullptr};
};
