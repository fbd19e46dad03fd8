// CMediaBinWnd: the media bin page of the library: the thumbnail and list views of the current
// document's media bin above a toolbar of four buttons (import, delete, thumbnail view, list
// view). It runs the import and delete flows, switches the views and takes the media bin's
// messages (an item probed, items added or removed, the order changed, an import beginning).
// Main thread only.
#pragma once

#include "controls/RFButton.h"
#include "controls/RFCheckButton.h"
#include "library/MediaBinSubWnd.h"
#include "library/TabPageItemBaseWnd.h"

#include <memory>

// Shows the import button without its highlight.
inline constexpr UINT kMsgMediaImportButtonDimmed = 1235;

inline constexpr UINT kMediaBinImportButtonId = 2054;
inline constexpr UINT kMediaBinDeleteButtonId = 2055;
inline constexpr UINT kMediaBinThumbButtonId = 2056;
inline constexpr UINT kMediaBinListButtonId = 2057;

class CMediaBinWnd : public CTabPageItemBaseWnd {
public:
    CMediaBinWnd();
    ~CMediaBinWnd() override;

    void Refresh() override;
    void ReloadContent() override;
    void LayoutChildren(const RECT& client) override;

    // 1 shows the thumbnails, 0 the list.
    void SetViewMode(int thumbnails);
    int GetThumbnailMode() const { return m_thumbnailMode; }
    // The Add Media Files dialog, then the import of the new files it gave.
    void OnImportMedia();
    // Removes the selected items no clip uses; the guard message when some are in use.
    void OnDeleteMedia();

    CMediaBinSubWnd* GetCurrentView() const { return m_currentView; }
    CMediaBinThumView* GetThumbView() const { return m_thumbView.get(); }
    CMediaBinListView* GetListView() const { return m_listView.get(); }
    CRFButton& GetImportButton() { return m_importButton; }
    CRFButton& GetDeleteButton() { return m_deleteButton; }
    CRFCheckButton& GetThumbButton() { return m_thumbButton; }
    CRFCheckButton& GetListButton() { return m_listButton; }
    const CRect& GetToolbarRect() const { return m_toolbarRect; }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateButtons();
    // Both views laid out again, then the current one redrawn (erased or not).
    void RelayoutViews(bool erase);
    void OnItemProbed(int id);

    CMediaBinSubWnd* m_currentView = nullptr;
    std::unique_ptr<CMediaBinThumView> m_thumbView;
    std::unique_ptr<CMediaBinListView> m_listView;
    CRFButton m_importButton;
    CRFButton m_deleteButton;
    CRFCheckButton m_thumbButton;
    CRFCheckButton m_listButton;
    CRect m_toolbarRect{0, 0, 0, 0};
    int m_thumbnailMode = 1;
};
