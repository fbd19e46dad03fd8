#include "app/TitleBarManager.h"

#include "app/CaptionButtons.h"
#include "controls/UITheme.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinControls.h"
#include "settings/MultiLanguage.h"
#include "settings/Options.h"

namespace {

constexpr int kViewMenuId = 34145;
constexpr UINT kLibraryPaneItem = 34146;

std::unique_ptr<CTitleBarManager>& Instance() {
    static std::unique_ptr<CTitleBarManager> manager;
    return manager;
}

} // namespace

CTitleBarManager* GetTitleBarManager() {
    std::unique_ptr<CTitleBarManager>& manager = Instance();
    if (!manager)
        manager = std::make_unique<CTitleBarManager>();
    return manager.get();
}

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

void CTitleBarManager::DestroyButtons() {
    m_activeMenuButton = nullptr;
    m_menuRects.clear();
    m_toolGroup.clear();
    m_buttons.clear();
}

CCaptionButton* CTitleBarManager::FindButton(int id) const {
    for (const auto& b : m_buttons)
        if (b->GetId() == id)
            return b.get();
    return nullptr;
}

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
    CString text =
        showLibrary
            ? language->GetString(L"Menu", L"IDS_VIEW_MENU_HIDE_LIBRARY", L"Hide Library Pane")
            : language->GetString(L"Menu", L"IDS_VIEW_MENU_SHOW_LIBRARY", L"Show Library Pane");
    text += L"\t";
    text += language->GetString(L"Menu", L"IDS_VIEW_MENU_HIDE_LIBRARY_SHORTCUT", L"Ctrl+1");
    view->ModifyMenu(kLibraryPaneItem, MF_BYCOMMAND | MF_STRING, kLibraryPaneItem, text);
}
