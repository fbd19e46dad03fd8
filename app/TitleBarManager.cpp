/*
 * Builds the buttons of the main window's title bar, places them in two rows, finds them by id or
 * point, and draws the title and the display area size between them. CreateButtons has to fill the
 * list before Layout can place anything, and HitTest and the text drawing then work from the
 * rectangles Layout leaves. The manager owns the buttons through m_buttons; its other button
 * pointers only refer to them. One shared manager is built on first use and lasts until it is
 * deleted.
 */
#include "app/TitleBarManager.h"

#include "app/CaptionButtons.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinControls.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

#include <algorithm>

namespace {

constexpr UINT kLibraryPaneItem = 34146;

std::unique_ptr<CTitleBarManager>& Instance() {
    static std::unique_ptr<CTitleBarManager> manager;
    return manager;
}

} // namespace

// After DeleteTitleBarManager the next call builds a new manager, which has no buttons until
// CreateButtons runs on it.
CTitleBarManager* GetTitleBarManager() {
    std::unique_ptr<CTitleBarManager>& manager = Instance();
    if (!manager)
        manager = std::make_unique<CTitleBarManager>();
    return manager.get();
}

// The buttons go while the manager is still the shared one. reset() empties the pointer before it
// runs the destructor, so a call to GetTitleBarManager from a button being destroyed there would
// build a second manager.
void DeleteTitleBarManager() {
    std::unique_ptr<CTitleBarManager>& manager = Instance();
    if (manager)
        manager->DestroyButtons();
    manager.reset();
}

CTitleBarManager::~CTitleBarManager() {
    DestroyButtons();
}

void CTitleBarManager::AddButton(std::unique_ptr<CCaptionButton> button) {
    m_buttons.push_back(std::move(button));
}

// The plain pointers and the tool group are dropped before m_buttons frees the buttons, so none of
// them is left pointing at a freed one. A second call finds empty lists and does nothing, which
// lets the destructor repeat it.
void CTitleBarManager::DestroyButtons() {
    m_activeMenuButton = nullptr;
    m_nextMenuButton = nullptr;
    m_menuRects.clear();
    m_toolGroup.clear();
    m_buttons.clear();
}

// Returns the first button with the id in the order they were added, or null, which callers have
// to check.
CCaptionButton* CTitleBarManager::FindButton(int id) const {
    for (const auto& b : m_buttons)
        if (b->GetId() == id)
            return b.get();
    return nullptr;
}

// Ids without a picture here, such as the menus, give null.
CThemeImage* CTitleBarManager::GetButtonImage(int id) const {
    switch (id) {
    case kClose:
        return CUITheme::GetCaptionCloseImage();
    case kMaximize:
        return CUITheme::GetCaptionMaxImage();
    case kRestore:
        return CUITheme::GetCaptionRestoreImage();
    case kMinimize:
        return CUITheme::GetCaptionMinImage();
    case kRecord:
        return CUITheme::GetCaptionRecordImage();
    case kZoom:
        return CUITheme::GetCaptionPercentageImage();
    case kToolEdit:
        return CUITheme::GetCaptionEditImage();
    case kToolPan:
        return CUITheme::GetCaptionPanImage();
    case kToolCrop:
        return CUITheme::GetCaptionCropImage();
    case kProduce:
        return CUITheme::GetCaptionShareImage();
    case kProperties:
        return CUITheme::GetPropertySwitchImage();
    // The picture depends on the button's state: a badge of exactly 1 selects the message picture.
    // A missing button or one of another type makes the cast null and gets the plain picture.
    case kMessages: {
        const auto* b = dynamic_cast<const CCaptionSimpleImageButton*>(FindButton(kMessages));
        return b && b->GetBadge() == 1 ? CUITheme::GetCaptionKestraMessageImage()
                                       : CUITheme::GetCaptionKestraImage();
    }
    case kDimension:
        return CUITheme::GetCaptionDimensionImage();
    default:
        return nullptr;
    }
}

// Hidden buttons are skipped, which matters because maximise and restore lie at the same place:
// the visible one of the two gets the hit.
int CTitleBarManager::HitTest(POINT windowPoint) const {
    for (const auto& b : m_buttons)
        if (b->IsVisible() && b->GetRect().PtInRect(windowPoint))
            return b->GetId();
    return kNone;
}

void CTitleBarManager::ClearHot() {
    for (const auto& b : m_buttons)
        b->ClearHotState();
    m_hotId = kNone;
}

// Besides storing the button, this rewrites the library item each time the View menu becomes the
// active one, so its text matches the option at that moment. Null just clears the active button.
void CTitleBarManager::SetActiveMenuButton(CCaptionMenuButton* button) {
    m_activeMenuButton = button;
    if (!button || button->GetId() != kMenuView)
        return;
    CMenu* view = button->GetPopupMenu();
    if (!view)
        return;
    int showLibrary = 0;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& o) {
        showLibrary = o.showTabpageContainer;
    });
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    // The text names what the command will do: a shown library offers "Hide Library Pane". The tab
    // character added next puts the shortcut in the menu's right-hand column.
    CString text =
        showLibrary
            ? language->GetString(L"Menu", L"IDS_VIEW_MENU_HIDE_LIBRARY", L"Hide Library Pane")
            : language->GetString(L"Menu", L"IDS_VIEW_MENU_SHOW_LIBRARY", L"Show Library Pane");
    text += L"\t";
    text += language->GetString(L"Menu", L"IDS_VIEW_MENU_HIDE_LIBRARY_SHORTCUT", L"Ctrl+1");
    // The item is found by its command id and given the same id again, because ModifyMenu replaces
    // the id along with the text.
    view->ModifyMenu(kLibraryPaneItem, MF_BYCOMMAND | MF_STRING, kLibraryPaneItem, text);
}

namespace {

int SX(int n) {
    return CDpiScale::ScaleXByStep(n);
}
int SY(int n) {
    return CDpiScale::ScaleYByStep(n);
}

// DT_NOPREFIX keeps an ampersand in a title as a character instead of an underline for the next
// letter.
constexpr UINT kTitleFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
constexpr int kTitleRowHeight = 28;

CString TitleText(const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(L"Application_Title", id, english);
}
CString MenuText(const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(L"Menu", id, english);
}

} // namespace

// Meant to run once per manager: it adds to the list without emptying it, and after a second run
// FindButton would still return the buttons of the first.
void CTitleBarManager::CreateButtons(CWnd* frame) {
    struct ImageButton {
        int id;
        const wchar_t* textId = nullptr;
        const wchar_t* text = nullptr;
        const wchar_t* tipTitleId = nullptr;
        const wchar_t* tipTitle = nullptr;
        const wchar_t* tipBodyId = nullptr;
        const wchar_t* tipBody = nullptr;
    };
    // The raw pointer is taken before the move and keeps the button's own type, so the setters of
    // that class can still be called. It stays valid until DestroyButtons.
    auto add = [this](auto button) {
        auto* raw = button.get();
        AddButton(std::move(button));
        return raw;
    };
    add(std::make_unique<CCaptionIconButton>())->CreateIcon(frame, L"", kIcon, 1, 1);

    const ImageButton windowButtons[] = {
        {kClose, L"IDS_APPLICATION_TITLE_CLOSE", L"Close"},
        {kMaximize, L"IDS_APPLICATION_TITLE_MAX", L"Maximize"},
        {kRestore, L"IDS_APPLICATION_TITLE_RESTORE", L"Restore Down"},
        {kMinimize, L"IDS_APPLICATION_TITLE_MIN", L"Minimize"},
    };
    for (const ImageButton& w : windowButtons) {
        auto* b = add(std::make_unique<CCaptionSimpleImageButton>());
        if (w.id == kClose)
            b->SetCloseStyle(1);
        else
            b->SetWindowStyle(1);
        b->Create(frame, TitleText(w.textId, w.text), L"", L"", w.id, 1, 1, -1);
    }

    // The order of this table does not set the order of the menu bar; Layout places the menus by
    // rising id.
    const struct {
        int id;
        const wchar_t *textId, *text;
        int menuId;
    } menus[] = {
        {kMenuFile, L"IDS_MENUBAR_FILE", L"File", 131},
        {kMenuEdit, L"IDS_MENUBAR_EDIT", L"Edit", 132},
        {kMenuTools, L"IDS_MENUBAR_TOOLS", L"Tools", 133},
        {kMenuView, L"IDS_MENUBAR_VIEW", L"View", 34145},
        {kMenuHelp, L"IDS_MENUBAR_HELP", L"Help", 134},
    };
    for (const auto& m : menus)
        add(std::make_unique<CCaptionMenuButton>())
            ->CreateMenuButton(frame, MenuText(m.textId, m.text), m.id, m.menuId);

    auto textImage = [&](const ImageButton& t) {
        auto* b = add(std::make_unique<CCaptionTextImageButton>());
        b->Create(frame, TitleText(t.textId, t.text), TitleText(t.tipTitleId, t.tipTitle),
                  TitleText(t.tipBodyId, t.tipBody), t.id, 1, 1, -1);
        return b;
    };
    textImage({kRecord, L"IDS_APPLICATION_TITLE_RECORD", L"Record",
               L"IDS_APPLICATION_TITLE_RECORD_TOOLTIP_TITLE", L"Record the Screen",
               L"IDS_APPLICATION_TITLE_RECORD_TOOLTIP_CONTENT",
               L"Record your voice, your screen, or yourself with your webcam."});

    add(std::make_unique<CCaptionComboboxButton>())
        ->Create(
            frame, L"100%",
            TitleText(L"IDS_APPLICATION_TITLE_DISPLAY_SETTING_TOOLTIP_TITLE", L"Display Settings"),
            TitleText(L"IDS_APPLICATION_TITLE_DISPLAY_SETTING_TOOLTIP_CONTENT",
                      L"Use the Project Display Area Settings to\\ncustomize Display Area "
                      L"dimensions and\\nbackground color."),
            kZoom, 1, 1, 379);

    const ImageButton tools[] = {
        {kToolEdit, nullptr, nullptr, L"IDS_APPLICATION_TITLE_EDIT_TOOLTIP_TITLE",
         L"Edit (Ctrl+Shift+E)", L"IDS_APPLICATION_TITLE_EDIT_TOOLTIP_CONTENT",
         L"Use the Edit tool to move and resize media\\nin the Display Area."},
        {kToolPan, nullptr, nullptr, L"IDS_APPLICATION_TITLE_PAN_TOOLTIP_TITLE",
         L"Pan (Ctrl+Shift+P)", L"IDS_APPLICATION_TITLE_PAN_TOOLTIP_CONTENT",
         L"Use the Pan tool to move the media and\\nDisplay Area without resizing."},
        {kToolCrop, nullptr, nullptr, L"IDS_APPLICATION_TITLE_CROP_TOOLTIP_TITLE",
         L"Crop (Ctrl+Shift+C)", L"IDS_APPLICATION_TITLE_CROP_TOOLTIP_CONTENT",
         L"Use the Crop tool to remove unwanted parts of media."},
    };
    // The three tools join one group, and Edit alone starts checked.
    for (const ImageButton& t : tools) {
        auto* b = add(std::make_unique<CCaptionCheckImageButton>());
        AddToToolGroup(b);
        b->Create(frame, L"", TitleText(t.tipTitleId, t.tipTitle),
                  TitleText(t.tipBodyId, t.tipBody), t.id, 1, 1, -1);
        b->SetChecked(t.id == kToolEdit);
    }

    textImage({kProduce, L"IDS_APPLICATION_TITLE_PRODUCE", L"Produce and Share",
               L"IDS_APPLICATION_TITLE_PRODUCE_SHARE_TOOLTIP_TITLE", L"Produce and Share (Ctrl+P)",
               L"IDS_APPLICATION_TITLE_PRODUCE_SHARE_TOOLTIP_CONTENT",
               L"Configure and render your media."});
    auto* properties =
        textImage({kProperties, L"IDS_APPLICATION_TITLE_PROPERTY", L"Properties",
                   L"IDS_APPLICATION_TITLE_PROPERTIES_TOOLTIP_TITLE", L"Properties pane (Ctrl+2)",
                   L"IDS_APPLICATION_TITLE_PROPERTIES_TOOLTIP_CONTENT",
                   L"Adjust the audio-visual properties of your media."});
    properties->SetToggle(1);
    // The highlight starts from the option for the properties pane, so the button agrees with it
    // from the start.
    int shown = 0;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                      [&](CGenericOptions& o) { shown = o.showPropertyWnd; });
    properties->SetHighlighted(shown);

    add(std::make_unique<CCaptionSimpleImageButton>())
        ->Create(frame, L"Kestra", L"", L"", kMessages, 1, 1, -1);
    // The button has no text of its own. DrawTitleTexts writes the size to its right, and Layout
    // keeps room for it there.
    auto* size = add(std::make_unique<CCaptionSimpleImageButton>());
    size->SetCompact(1);
    size->Create(frame, L"",
                 TitleText(L"IDS_APPLICATION_TITLE_DIMENSION_TOOLTIP_TITLE", L"Display Area Size"),
                 TitleText(L"IDS_APPLICATION_TITLE_DIMENSION_TOOLTIP_CONTENT",
                           L"Set the width and height of the Display Area."),
                 kDimension, 1, 1, -1);
}

// The order of the moves matters, since many positions are read from buttons placed just before. A
// missing button counts as zero width and its move does nothing. The DC is needed only to measure
// the size text.
void CTitleBarManager::Layout(CDC* dc, const RECT& titleRect) {
    CRect r = titleRect;
    r.DeflateRect(SY(2), SY(2));
    auto button = [this](int id) { return FindButton(id); };
    auto width = [&](int id) {
        const CCaptionButton* b = button(id);
        return b ? b->GetRect().Width() : 0;
    };
    auto move = [&](int id, int x, int y) {
        if (CCaptionButton* b = button(id))
            b->MoveTo(POINT{x, y});
    };
    auto left = [&](int id) {
        const CCaptionButton* b = button(id);
        return b ? b->GetRect().left : 0;
    };

    move(kIcon, r.left + SY(4), r.top + SY(2));
    // The window buttons are placed from the right edge inwards. With r.right at 1000 and each
    // button 40 wide, close starts at 960, maximise and restore at 920 and minimise at 880.
    move(kClose, r.right - width(kClose), r.top);
    // Maximise and restore share one place, by the maximise button's width.
    const int maxLeft = r.right - width(kClose) - width(kMaximize);
    move(kMaximize, maxLeft, r.top);
    move(kRestore, maxLeft, r.top);
    move(kMinimize, maxLeft - width(kMinimize), r.top);
    move(kMessages, left(kMinimize) - width(kMessages) - SX(4), r.top);

    m_menuRects.clear();
    const CCaptionButton* icon = button(kIcon);
    int x = (icon ? icon->GetRect().right : r.left) + SX(1);
    // This needs the menu ids to be consecutive from File to Help. A missing menu leaves no gap
    // and no entry in m_menuRects, and each rectangle is stored after its move.
    for (int id = kMenuFile; id <= kMenuHelp; ++id) {
        CCaptionButton* b = button(id);
        if (!b)
            continue;
        b->MoveTo(POINT{x, r.top + SY(1)});
        m_menuRects.push_back(b->GetRect());
        x += b->GetRect().Width() + SX(1);
    }

    const int row2 = r.top + SY(kTitleRowHeight);
    move(kRecord, r.left + SY(4), row2);

    // The font must be the one DrawTitleTexts uses, or the room kept for the size text would not
    // match its drawn width.
    CFont* old = CUITheme::FontTahoma16 ? dc->SelectObject(CUITheme::FontTahoma16) : nullptr;
    const int sw = dc->GetTextExtent(GetDisplayAreaSizeText()).cx;
    if (old)
        dc->SelectObject(old);
    // The three gaps lie before the zoom box, before the size button and before the size text.
    // With tools of 30 each, zoom 60, size button 20, gaps of 6 and text of 72, the group is 260
    // wide; around a centre of 500 it starts at 370, zoom lands at 466, the size button at 532 and
    // the text runs from 558 to 630.
    const int group = width(kZoom) + width(kToolEdit) + width(kToolPan) + width(kToolCrop) +
                      width(kDimension) + 3 * SX(6) + sw;
    const int x0 = (r.left + r.right) / 2 - group / 2;
    move(kToolEdit, x0, row2);
    move(kToolPan, left(kToolEdit) + width(kToolEdit), row2);
    move(kToolCrop, left(kToolPan) + width(kToolPan), row2);
    move(kZoom, left(kToolCrop) + width(kToolCrop) + SX(6), row2 + SY(1));
    move(kDimension, left(kZoom) + width(kZoom) + SX(6), row2 + SY(1));

    move(kProperties, r.right - width(kProperties) - SY(4), row2);
    move(kProduce, left(kProperties) - width(kProduce) - SX(6), row2);
}

// The font is selected before TitleTextRect is called, because that method measures with whatever
// font the DC holds. Font, background mode and text colour are put back at the end for the caller.
void CTitleBarManager::DrawTitleTexts(CDC* dc, const RECT& clip, const CString& title) {
    CFont* old = CUITheme::FontTahoma16 ? dc->SelectObject(CUITheme::FontTahoma16) : nullptr;
    const int mode = dc->SetBkMode(TRANSPARENT);
    const COLORREF color = dc->SetTextColor(CUITheme::GetColor000());

    CRect text = TitleTextRect(dc, clip, title);
    dc->DrawText(title, &text, kTitleFormat | DT_WORD_ELLIPSIS);

    if (const CCaptionButton* size = FindButton(kDimension)) {
        const CString sizeText = GetDisplayAreaSizeText();
        const CSize s = dc->GetTextExtent(sizeText);
        const CRect& b = size->GetRect();
        // The text is centred on the button's height: a top of 30, a height of 24 and text 16 high
        // give 34.
        CRect where(b.right + SX(6), b.top + (b.Height() - s.cy) / 2, 0, 0);
        where.right = where.left + s.cx;
        where.bottom = where.top + s.cy;
        dc->DrawText(sizeText, &where, kTitleFormat | DT_WORD_ELLIPSIS);
    }

    dc->SetTextColor(color);
    dc->SetBkMode(mode);
    if (old)
        dc->SelectObject(old);
}

CRect CTitleBarManager::TitleTextRect(CDC* dc, const RECT& clip, const CString& title) const {
    const CSize t = dc->GetTextExtent(title);
    const CCaptionButton* help = FindButton(kMenuHelp);
    const CCaptionButton* minimise = FindButton(kMinimize);
    CRect text;
    // Centred on the window, but never over the menu bar or the window buttons.
    text.left = (clip.left + clip.right) / 2 - t.cx / 2;
    if (help)
        text.left = std::max<int>(text.left, help->GetRect().right + SX(6));
    // The right edge follows from the left one after its limit. For a clip from 0 to 1000, a title
    // 800 wide, Help ending at 300, minimise starting at 880 and gaps of 6, left moves from 100 to
    // 306 and right is cut from 1106 to 874; the ellipsis format then shortens the title.
    text.right = text.left + t.cx;
    if (minimise)
        text.right = std::min<int>(text.right, minimise->GetRect().left - SX(6));
    text.top = (minimise ? minimise->GetRect().top : clip.top) + SY(2);
    text.bottom = text.top + t.cy;
    return text;
}

// Gives, for example, "1920x1080", or an empty text when there are no canvas settings.
CString CTitleBarManager::GetDisplayAreaSizeText() {
    CString text;
    if (const std::shared_ptr<CCanvasDimensionSettings> canvas = GetCanvasScaleSetting())
        text.Format(L"%dx%d", canvas->width, canvas->height);
    return text;
}

// Splits the part of the window outside its client area into top, bottom, left and right bands
// that do not overlap; both rectangles must use the same coordinates. A window of (0, 0, 1000,
// 700) with a client of (8, 60, 992, 692) gives a top band 60 high and a bottom band 8 high, both
// of full width, and side bands 8 wide from y 60 to 692.
std::array<CRect, 4> NonClientBands(const CRect& window, const CRect& client) {
    CRect inner;
    // With an empty client area, or one wholly outside the window, the first band is the whole
    // window and the others are empty.
    if (!inner.IntersectRect(&window, &client))
        return {window, CRect(), CRect(), CRect()};
    return {CRect(window.left, window.top, window.right, inner.top),
            CRect(window.left, inner.bottom, window.right, window.bottom),
            CRect(window.left, inner.top, inner.left, inner.bottom),
            CRect(inner.right, inner.top, window.right, inner.bottom)};
}
