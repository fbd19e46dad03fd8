// CTitleBarManager: the one owner of the frame's caption buttons. It keeps them in creation
// order (the painting and hit-testing order), finds them by id, and holds the title bar's shared
// state: the open menu title, the hot button, whether the system menu or a menu-bar pop-up is
// open and whether pointer moves update the hot button. Main thread only.
#pragma once

#include "platform/win/Rect.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CCaptionButton;
class CDC;
class CString;
class CWnd;
class CCaptionCheckImageButton;
class CCaptionMenuButton;
class CMenu;
class CThemeImage;
class CTipWindow;

class CTitleBarManager {
public:
    // The ids of the buttons.
    enum ButtonId : int {
        kIcon = 0,
        kClose = 1,
        kMaximize = 2,
        kRestore = 3,
        kMinimize = 4,
        kMenuFile = 5,
        kMenuEdit = 6,
        kMenuTools = 7,
        kMenuView = 8,
        kMenuHelp = 9,
        kRecord = 10,
        kZoom = 11,
        kToolEdit = 12,
        kToolPan = 13,
        kToolCrop = 14,
        kProduce = 15,
        kProperties = 16,
        kMessages = 18,
        kDimension = 19,
    };
    static constexpr int kNone = -1;

    CTitleBarManager() = default;
    ~CTitleBarManager();
    CTitleBarManager(const CTitleBarManager&) = delete;
    CTitleBarManager& operator=(const CTitleBarManager&) = delete;

    // The whole button set in creation order, its texts from the language file.
    void CreateButtons(CWnd* frame);
    // Places every button inside the title rectangle (window coordinates).
    void Layout(CDC* dc, const RECT& titleRect);
    // The window title between the menu bar and the window buttons, and the display-area size
    // beside its button.
    void DrawTitleTexts(CDC* dc, const RECT& clip, const CString& title);
    // Where DrawTitleTexts puts the title, with the DC's font selected.
    CRect TitleTextRect(CDC* dc, const RECT& clip, const CString& title) const;
    // "<width>x<height>" of the current document's display area; empty without a document.
    static CString GetDisplayAreaSizeText();

    // Takes ownership; appends to the painting and hit-testing order.
    void AddButton(std::unique_ptr<CCaptionButton> button);
    void AddToToolGroup(CCaptionCheckImageButton* button) { m_toolGroup.push_back(button); }
    // Deletes every button and empties the lists.
    void DestroyButtons();

    CCaptionButton* FindButton(int id) const;
    // The theme image of a button id; null for the icon and the menu titles.
    CThemeImage* GetButtonImage(int id) const;
    // The first visible button, in list order, whose rect holds the window point; kNone if none.
    int HitTest(POINT windowPoint) const;
    // Hover and pressed off on every button; no hot button.
    void ClearHot();
    void SetActiveMenuButton(CCaptionMenuButton* button);

    const std::vector<std::unique_ptr<CCaptionButton>>& Buttons() const { return m_buttons; }
    const std::vector<CCaptionCheckImageButton*>& ToolGroup() const { return m_toolGroup; }
    std::vector<CRect>& MenuRects() { return m_menuRects; }

    CCaptionMenuButton* m_activeMenuButton = nullptr;
    int m_hotId = kNone;
    int m_systemMenuOpen = 0;
    int m_menuTracking = 0;
    // The title whose menu opens once the open one has closed (the pointer moved onto it).
    CCaptionMenuButton* m_nextMenuButton = nullptr;
    int m_hoverTracking = 1;

    // What the frame lends the buttons: its shared tip window and its loaded menus by resource
    // id (null when that menu is not loaded).
    CTipWindow* m_tipWindow = nullptr;
    std::function<CMenu*(int menuId)> m_loadedMenu;

private:
    std::vector<CRect> m_menuRects;
    std::vector<CCaptionCheckImageButton*> m_toolGroup;
    std::vector<std::unique_ptr<CCaptionButton>> m_buttons;
};

// Made on first use.
CTitleBarManager* GetTitleBarManager();
// The frame's destructor: buttons, then the manager.
void DeleteTitleBarManager();

// The parts of the window's rectangle outside the client rectangle (both in window
// coordinates): the bands above and below it across the whole width, then those left and right
// of it. An empty band is an empty rectangle.
std::array<CRect, 4> NonClientBands(const CRect& window, const CRect& client);
