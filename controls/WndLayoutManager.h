// CWndLayoutManager: the sizes of the main frame's panes for one run and the frame's placement
// between runs. The restored and the maximised window keep their own library width and edit
// height, so maximising and restoring each return to their own splitter positions. The frame's
// placement ("ModeWndPos") and two pane sizes at 96 DPI ("EditWndHeight", "TabPageTitleWidth")
// live under the product key. A process-wide object made by its first user. Main thread only.
#pragma once

#include "platform/win/WinTypes.h"

#include <memory>

class CWnd;

inline constexpr const wchar_t* kFramePlacementValue = L"ModeWndPos";
inline constexpr const wchar_t* kEditHeightValue = L"EditWndHeight";
inline constexpr const wchar_t* kTabTitleWidthValue = L"TabPageTitleWidth";
inline constexpr DWORD kDefaultEditHeight = 343;
inline constexpr DWORD kDefaultTabTitleWidth = 160;
// The library pane's width beside its tab title strip, at 96 DPI.
inline constexpr int kLibraryWidthBesideTabs = 296;

class CWndLayoutManager {
public:
    virtual ~CWndLayoutManager() = default;
    CWndLayoutManager(const CWndLayoutManager&) = delete;
    CWndLayoutManager& operator=(const CWndLayoutManager&) = delete;

    // The one object, made on first use.
    static CWndLayoutManager* GetInstance();
    // Deletes it; the next GetInstance makes a fresh one (tests, and the end of the program).
    static void DeleteInstance();

    // Shows the frame as "ModeWndPos" says: maximised when the value is missing, not exactly one
    // placement long, or maximised; otherwise the stored placement, a hidden or minimised one
    // shown normal. The show command used.
    int RestoreFramePlacement(CWnd* frame);
    // Writes the frame's placement, its normal position taken from the window itself while it
    // shows normal.
    void SaveFramePlacement(CWnd* frame);
    // The base edit height, tab title width and library width from the registry, scaled.
    void LoadLayoutSizes();
    void LoadPaneSizes() { LoadLayoutSizes(); }
    // The base edit height and tab title width back at 96 DPI, written; the library width starts
    // afresh every run.
    void SaveLayoutSizes();
    void SavePaneSizes() { SaveLayoutSizes(); }

    // The edit height and library width the window state uses, each taken from the base on
    // first use.
    int EditHeightFor(int maximized);
    int LibraryWidthFor(int maximized);

    // Device pixels.
    int m_libraryWidth = 0;
    int m_tabTitleWidth = 0;
    int m_editHeight = 0;
    int m_restoredLibraryWidth = 0;
    int m_restoredEditHeight = 0;
    int m_maximizedLibraryWidth = 0;
    int m_maximizedEditHeight = 0;

private:
    CWndLayoutManager() = default;

    static std::unique_ptr<CWndLayoutManager>& Instance();
};
