// CLibraryCategoryBar and CLibraryCategoryPage: the band above a library grid that narrows it to
// one category: a "Type:" label and a read-only drop-down of the categories in display order. A new
// choice is sent to the parent page as its message with the category id; the page (the transition
// and the overlay library) narrows its store and lays its grid out again. Main thread only.
#pragma once

#include "controls/RFComboBox.h"
#include "controls/RFStatic.h"
#include "library/LibraryGridPage.h"
#include "platform/mfc/Wnd.h"

#include <memory>
#include <utility>
#include <vector>

struct LibraryCategoryBarIds {
    UINT label;
    UINT combo;
    UINT message; // sent to the parent with WPARAM = the chosen id
};

class CLibraryCategoryBar : public CWnd {
public:
    // (id, display text) in display order.
    using Entries = std::vector<std::pair<int, CString>>;

    CLibraryCategoryBar(const LibraryCategoryBarIds& ids, Entries entries);

    // The label at 10, 35 wide, and the combo box from 45 to 10 short of the right edge, 24
    // high and vertically centred (at 100 %, through the exact factors).
    void LayoutControls();
    // Selects the entry of that id and sends the bar's message as a user's choice would; false
    // for an id without an entry.
    bool ChooseCategory(int id);

    const Entries& GetEntries() const { return m_entries; }
    CRFComboBox& GetComboBox() { return m_combo; }
    CRFStatic& GetLabel() { return m_label; }
    // The id of the selected entry; -1 without a selection.
    int GetSelectedCategory() const;

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void NotifyChoice();

    LibraryCategoryBarIds m_ids;
    Entries m_entries;
    CRFStatic m_label;
    CRFComboBox m_combo;
};

class CLibraryCategoryPage : public CLibraryGridPage {
public:
    CLibraryCategoryPage(UINT itemsId, UINT barId, UINT message);
    ~CLibraryCategoryPage() override;

    // The category bar below the header, full width and 40 high; the grid below it.
    void LayoutChildren(const RECT& client) override;

    CLibraryCategoryBar* GetCategoryBar() const { return m_bar.get(); }

protected:
    virtual std::unique_ptr<CLibraryCategoryBar> MakeCategoryBar() = 0;
    // The store's visible list for the chosen category.
    virtual void ApplyCategory(int id) = 0;
    int GridTop() const override;

    int OnCreate(LPCREATESTRUCT cs) override;
    // The bar's message: narrows the store, then lays out and repaints the grid; answers 1.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    UINT m_barId;
    UINT m_message;
    std::unique_ptr<CLibraryCategoryBar> m_bar;
};
