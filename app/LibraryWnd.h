// CLibraryWnd: the pane on the left of the main frame that holds the library's tab page (the tab
// strip and the page shown). It sizes and frames the tab page, leaving a dark separator column
// on its right, and passes caption text changes on to the Captions page. The library's width
// changes through the strip's splitter, after which the frame resizes this pane. Main thread
// only.
#pragma once

#include "controls/CustomWnd.h"
#include "document/Observable.h"

#include <memory>

class CTabPage;
class CTabPageItem;
class CTabPageItemBaseWnd;

// The page ids of the library's tabs that others address.
inline constexpr int kMediaPageId = 1;
inline constexpr int kCaptionsPageId = 2;
inline constexpr int kAudioRecorderPageId = 3;

class CLibraryWnd : public CCustomWnd, public CObserver {
public:
    CLibraryWnd();
    ~CLibraryWnd() override;

    // Kind 1 (a caption's text changed) reloads the Captions page; other kinds are ignored.
    int Notify(CObservable* source, CObserverNotificationData* data) override;
    // Reloads the page of the first tab with the id from the document, when that tab has a
    // page window.
    void RefreshPage(int pageId);
    // Redraws that page's items at once.
    void RedrawPage(int pageId);
    // Empties the page of the first tab with the id, when that tab has a page window.
    void ResetPage(int pageId);
    // The first tab with the page id, or null.
    CTabPageItem* FindItem(int pageId) const;
    // The frame's close: the audio recorder page hears that the application closes and stops
    // a recording that runs.
    void StopAudioRecording();
    // The frame's page commands (the id is the command minus 34133): false when that tab is
    // already selected; otherwise it is selected, its page shown, and the caller expands the
    // library.
    bool SelectTab(int pageId);
    // The media import shows the first page without expanding a collapsed library.
    void SelectFirstTab();
    // The Captions page is the selected one and a caption of its list is selected.
    bool IsCaptionEditingOpen() const;

    CTabPage* GetTabPage() const { return m_tabPage.get(); }

protected:
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnPaint() override;

private:
    CTabPageItemBaseWnd* FindPageWindow(int pageId) const;

    std::unique_ptr<CTabPage> m_tabPage;
};

// Makes the library pane as the frame's child with the frame's pane class, id and styles and an
// empty rectangle. Null, logged, when the window was refused.
CLibraryWnd* CreateLibraryPane(CWnd* frame);
