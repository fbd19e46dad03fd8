// The frame's menu texts, the toolkit's language, the Help menu's commands and the notices
// client's badge.
#include "app/CaptionButtons.h"
#include "app/HelpAboutDlg.h"
#include "app/HelpLinks.h"
#include "app/MenuTexts.h"
#include "app/ReelforgeFrame.h"
#include "app/TitleBarManager.h"
#include "notices/HeraldClient.h"
#include "platform/mfc/Menu.h"
#include "platform/win/Log.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

namespace {

// Milliseconds. Timers set with SetTimer repeat, so each goes on firing at its interval until it
// is killed.
constexpr UINT kNoticeSoonMs = 1000;
constexpr UINT kNoticeLaterMs = 10000;

} // namespace

// Rewrites the texts in place, one table row at a time. A row that fails is logged and the loop
// goes on, so one bad entry costs only its own text.
void CReelforgeFrame::LocalizeMenus() {
    // Stands if the options callback does not run: the library then counts as shown.
    int libraryShown = 1;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& o) {
        libraryShown = o.showTabpageContainer;
    });
    const std::shared_ptr<CMultiLanguage> language = GetMultiLanguage();
    for (const MenuTextRow& row : MenuTextTable()) {
        // Rows bound to the opposite state are dropped: with libraryShown 0, kLibraryShown rows
        // are skipped and kLibraryHidden rows go through. Rows with another condition apply in
        // both states.
        if ((row.condition == MenuTextRow::kLibraryShown && !libraryShown) ||
            (row.condition == MenuTextRow::kLibraryHidden && libraryShown))
            continue;
        CMenu* menu = GetLoadedMenu(row.menuId);
        CMenu* popup = menu ? menu->GetSubMenu(0) : nullptr;
        if (!popup) {
            LogWarning("app", "menu %d has no pop-up: its texts stay English", row.menuId);
            continue;
        }
        const CString text = MenuItemText(*language, row);
        bool done = false;
        if (row.position >= 0) {
            // The item keeps its sub-menu: only its id and text change.
            const HMENU handle = popup->GetSafeHmenu();
            MENUITEMINFOW info;
            info.fMask = MIIM_ID | MIIM_STRING;
            info.wID = row.command;
            info.dwTypeData = const_cast<LPWSTR>(text.GetString());
            done = ::GetSubMenu(handle, row.position) &&
                   ::SetMenuItemInfoW(handle, static_cast<UINT>(row.position), TRUE, &info);
        } else {
            // Passing the same command as the new id keeps the item's command routing intact.
            done = popup->ModifyMenu(row.command, MF_BYCOMMAND | MF_STRING, row.command, text);
        }
        if (!done)
            LogWarning("app", "menu %d: item %u not found for its text", row.menuId, row.command);
    }
}

// The result tells whether the language is among the toolkit's modules, not whether its texts
// loaded: a failed load is logged and still returns true.
bool CReelforgeFrame::LoadToolkitLanguage(UINT command) {
    // The language is a table entry: no library is loaded to learn it.
    const LANGID language = ToolkitLanguageIdOfCode(static_cast<int>(command));
    const auto& modules = m_toolkitLanguage.GetModules();
    if (language == 0 || modules.find(language) == modules.end())
        return false;
    if (!m_toolkitLanguage.LoadLanguageCode(static_cast<int>(command)))
        LogWarning("app", "the toolkit's texts of language %u cannot be read: English stays",
                   static_cast<unsigned>(language));
    return true;
}

// Drops the result: for a language that is not listed, the toolkit keeps its current one.
void CReelforgeFrame::SetToolkitLanguage(UINT command) {
    LoadToolkitLanguage(command);
}

// m_newMessages is a flag, not a count: 5 unread messages give 1, and no client gives 0.
void CReelforgeFrame::UpdateMessagesIndicator() {
    QorID::IQorIDHerald* herald = QorID::HeraldClient::GetHerald();
    m_newMessages = herald && herald->GetUnreadMessageCount() != 0 ? 1 : 0;
    if (auto* button = dynamic_cast<CCaptionSimpleImageButton*>(
            GetTitleBarManager()->FindButton(CTitleBarManager::kMessages)))
        button->SetBadge(m_newMessages);
    // The title bar lies in the non-client area, so it is painted directly for the badge to show
    // at once.
    if (GetSafeHwnd() && IsWindowVisible())
        OnNcPaint();
}

// Setting a timer whose id is already running replaces it, so a repeated command restarts both
// delays instead of adding timers.
void CReelforgeFrame::StartNoticeTimers() {
    if (!GetSafeHwnd())
        return;
    SetTimer(kMessagesRefreshSoonTimerId, kNoticeSoonMs, nullptr);
    SetTimer(kMessagesRefreshLaterTimerId, kNoticeLaterMs, nullptr);
}

void CReelforgeFrame::OnCheckForUpdates() {
    QorID::HeraldClient::CheckForUpdates(GetSafeHwnd(), QorID::kManualUpdateCheck, true);
    StartNoticeTimers();
}

// With no client the message center is skipped, but the timers still start.
void CReelforgeFrame::OnCheckForMessages() {
    if (QorID::IQorIDHerald* herald = QorID::HeraldClient::GetHerald())
        herald->ShowMessageCenter();
    StartNoticeTimers();
}

void CReelforgeFrame::OnHelpLink(UINT id) {
    OpenWebAddress(HelpLinkAddress(id));
}

void CReelforgeFrame::OnAbout() {
    CHelpAboutDlg about(this);
    about.DoModal();
}
