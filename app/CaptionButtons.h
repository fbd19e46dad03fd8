// The caption buttons of the editor's own title bar: objects without windows that know their
// rectangle in the frame's window coordinates, draw themselves and react to the mouse events the
// frame's non-client handlers pass on. A click is reported to the owner as message 1226 with the
// button's id. The title-bar manager creates, owns, places and hit-tests them. Main thread only.
#pragma once

#include "platform/mfc/WinGdi.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

class CDC;
class CFont;
class CMenu;
class CThemeImage;
class CWnd;

// To the owner on button up: wParam the button id.
inline constexpr UINT WM_CAPTION_BUTTON_CLICKED = WM_USER + 202;
// To the main window: repaint the non-client area.
inline constexpr UINT WM_REPAINT_TITLE_BAR = WM_USER + 201;
// To the main window: show or hide the properties pane.
inline constexpr UINT WM_TOGGLE_PROPERTY_PANE = WM_USER + 233;

// The hover tip's timings.
inline constexpr int kCaptionTipDelayMs = 1200;
inline constexpr int kCaptionTipShownMs = 4000;

class CCaptionButton {
public:
    CCaptionButton() = default;
    virtual ~CCaptionButton() = default;
    CCaptionButton(const CCaptionButton&) = delete;
    CCaptionButton& operator=(const CCaptionButton&) = delete;

    virtual void Create(CWnd* owner, CString text, CString tipTitle, CString tipBody, int id,
                        int visible, int enabled, int menuId);
    // Moves every rectangle of the button so that rect's top-left becomes the point.
    virtual void MoveTo(POINT point);
    virtual void OnLButtonDown();
    virtual void OnLButtonUp();
    virtual void OnMouseEnter();
    // Paints when visible and, with a non-empty clip, when rect meets it.
    virtual void Draw(CDC* dc, const RECT& clip);
    // Then the main window repaints the title bar.
    virtual void SetText(CString text);

    const CString& GetKindName() const { return m_kindName; }
    const CString& GetText() const { return m_text; }
    const CString& GetTipTitle() const { return m_tipTitle; }
    const CString& GetTipBody() const { return m_tipBody; }
    CWnd* GetOwner() const { return m_owner; }
    int GetId() const { return m_id; }
    int GetMenuId() const { return m_menuId; }
    const CRect& GetRect() const { return m_rect; }
    int IsVisible() const { return m_visible; }
    void SetVisible(int visible) { m_visible = visible; }
    int IsEnabled() const { return m_enabled; }
    void SetEnabled(int enabled) { m_enabled = enabled; }
    int IsHover() const { return m_hover; }
    int IsPressed() const { return m_pressed; }
    void ClearHotState() { m_hover = m_pressed = 0; }
    void SetFont(CFont* font) { m_font = font; }

protected:
    // Whether Draw should paint at all.
    bool ShouldDraw(const RECT& clip) const;
    // The owner's window rectangle's top-left plus the point: a screen point below the button.
    POINT BelowLeftOnScreen() const;
    void ShowTip() const;
    static void HideTip();
    void SendClicked() const;
    static void RepaintTitleBar();

    CString m_kindName = L"CAPTION_BUTTON";
    CString m_text;
    CString m_tipTitle;
    CString m_tipBody;
    CWnd* m_owner = nullptr;
    int m_visible = 1;
    int m_enabled = 1;
    int m_hover = 0;
    int m_pressed = 0;
    int m_id = 0;
    int m_menuId = -1;
    CRect m_rect;
    CFont* m_font = nullptr;
};

// The application icon at the top left; opens the system menu.
class CCaptionIconButton : public CCaptionButton {
public:
    CCaptionIconButton();
    ~CCaptionIconButton() override;

    virtual void CreateIcon(CWnd* owner, CString text, int id, int visible, int enabled);
    void MoveTo(POINT point) override;
    void OnLButtonDown() override;
    void Draw(CDC* dc, const RECT& clip) override;

    HICON GetIcon() const { return m_icon; }

    // Closes the system menu on a click elsewhere; every event goes on to the next hook.
    static LRESULT SystemMenuMouseHook(int code, WPARAM event, LPARAM data);

private:
    HICON m_icon = nullptr;
};

// Close, maximise, restore, minimise, the messages button and the display-area size button.
class CCaptionSimpleImageButton : public CCaptionButton {
public:
    CCaptionSimpleImageButton();

    void Create(CWnd* owner, CString text, CString tipTitle, CString tipBody, int id, int visible,
                int enabled, int menuId) override;
    void MoveTo(POINT point) override;
    void OnLButtonDown() override;
    void OnMouseEnter() override;
    void Draw(CDC* dc, const RECT& clip) override;
    virtual void CalcLayout();

    const CRect& GetImageRect() const { return m_imageRect; }
    int GetBadge() const { return m_badge; }
    void SetBadge(int badge) { m_badge = badge; }
    void SetCloseStyle(int on) { m_closeStyle = on; }
    void SetWindowStyle(int on) { m_windowStyle = on; }
    void SetCompact(int on) { m_compact = on; }

protected:
    // The image of the button's id, or null.
    const CThemeImage* Image() const;
    // Blends the frame of the image into the image rectangle.
    void BlendFrame(CDC* dc, const CThemeImage& image, int frame) const;

    int m_badge = 0;
    CRect m_imageRect;
    int m_closeStyle = 0;
    int m_windowStyle = 0;
    int m_compact = 0;
    BLENDFUNCTION m_blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
};

// The canvas tools: one of the manager's tool group is checked.
class CCaptionCheckImageButton : public CCaptionSimpleImageButton {
public:
    CCaptionCheckImageButton();

    void OnLButtonUp() override;
    void Draw(CDC* dc, const RECT& clip) override;
    void CalcLayout() override;

    int IsChecked() const { return m_checked; }
    void SetChecked(int checked) { m_checked = checked; }

private:
    int m_checked = 0;
};

// Record, Produce and Share, and the properties-pane toggle.
class CCaptionTextImageButton : public CCaptionSimpleImageButton {
public:
    enum Placement : int { kImageLeft = 0, kTextLeft = 1, kImageAbove = 2, kTextAbove = 3 };

    CCaptionTextImageButton();

    void MoveTo(POINT point) override;
    void OnLButtonUp() override;
    void Draw(CDC* dc, const RECT& clip) override;
    void CalcLayout() override;

    const CRect& GetTextRect() const { return m_textRect; }
    void SetShowText(int on) { m_showText = on; }
    void SetPlacement(int placement) { m_placement = placement; }
    int IsHighlighted() const { return m_highlighted; }
    void SetHighlighted(int on) { m_highlighted = on; }
    void SetToggle(int on) { m_toggle = on; }

private:
    CRect m_textRect;
    int m_showText = 1;
    int m_placement = kImageLeft;
    int m_highlighted = 0;
    int m_toggle = 0;
};

// The display-area zoom with its drop-down menu.
class CCaptionComboboxButton : public CCaptionButton {
public:
    CCaptionComboboxButton();

    void Create(CWnd* owner, CString text, CString tipTitle, CString tipBody, int id, int visible,
                int enabled, int menuId) override;
    void MoveTo(POINT point) override;
    void OnLButtonDown() override;
    void OnMouseEnter() override;
    void Draw(CDC* dc, const RECT& clip) override;

    const CRect& GetTextRect() const { return m_textRect; }
    const CRect& GetImageRect() const { return m_imageRect; }

private:
    CRect m_textRect;
    CRect m_imageRect;
    BLENDFUNCTION m_blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
};

// A title of the menu bar.
class CCaptionMenuButton : public CCaptionButton {
public:
    CCaptionMenuButton();

    void CreateMenuButton(CWnd* owner, CString text, int id, int menuId);
    void MoveTo(POINT point) override;
    void OnLButtonDown() override;
    void OnMouseEnter() override;
    void Draw(CDC* dc, const RECT& clip) override;

    // The first sub-menu of the frame's loaded menu of the button's menu id; null for any id
    // other than the five menu-bar menus.
    CMenu* GetPopupMenu() const;

    const CRect& GetBackgroundRect() const { return m_backgroundRect; }
    const CRect& GetTextRect() const { return m_textRect; }

    // Ends the open menu bar's state on a click outside the open title.
    static LRESULT MenuBarMouseHook(int code, WPARAM event, LPARAM data);

private:
    // Foreground, active title, title-bar repaint and the pop-up below the title.
    void OpenMenu(CMenu* menu);

    CRect m_backgroundRect;
    CRect m_textRect;
};
