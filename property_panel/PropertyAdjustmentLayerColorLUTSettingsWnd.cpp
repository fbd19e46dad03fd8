/*
 * Keeps a remembered set of LUT files in two places that must agree: a map of entries ordered by
 * key, and a sorted combo box whose items carry those keys as item data. Files come in from the
 * stored list or the file dialog, and picking one reads its table and commits it to the layers.
 * Workers check the files in the background and report by window message, so changes to the list
 * box stay on the window's thread. The map is shared with the workers and guarded by one
 * non-recursive lock, which several methods take themselves and others expect to be held already.
 */
#include "property_panel/PropertyAdjustmentLayerColorLUTSettingsWnd.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/UITheme.h"
#include "effects/AdjustmentLayerSettings.h"
#include "library/HoveredControlTip.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/WinControls.h"
#include "platform/win/Log.h"
#include "properties/LUTFileReader.h"

#include <ctime>
#include <vector>

namespace {

constexpr const char* kLog = "property_panel";

int X(int value) {
    return CDpiScale::ScaleX(value);
}
int Y(int value) {
    return CDpiScale::ScaleY(value);
}

// Keys grow by one for every entry made in this run, so the map's order is the order of adding.
std::int64_t NextEntryKey() {
    static std::uint64_t counter = 0;
    return static_cast<std::int64_t>(counter++);
}

// The file name without its folder and its extension.
CString NameOfPath(const CString& path) {
    const std::wstring& text = path.str();
    const std::size_t slash = text.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? text : text.substr(slash + 1);
    if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0)
        name.erase(dot);
    return CString(name.c_str());
}

} // namespace

CPropertyAdjustmentLayerColorLUTSettingsWnd::CPropertyAdjustmentLayerColorLUTSettingsWnd(
    CPropertyWnd* pane)
    : CPropertyAdjustmentLayerSettings(pane, kType) {}

CPropertyAdjustmentLayerColorLUTSettingsWnd::~CPropertyAdjustmentLayerColorLUTSettingsWnd() {
    // Members are destroyed in reverse order of declaration, which would take the map and the lock
    // before the workers that use them. Both kinds of worker are therefore ended here by hand.
    StopWorker(true);
    // Before the map and its lock go: a retired worker may still be taking its snapshot.
    m_retiredWorkers.clear();
}

int CPropertyAdjustmentLayerColorLUTSettingsWnd::GetContentHeight() {
    return X(22) + Y(5) + Y(50) + Y(26);
}

// --- controls ----------------------------------------------------------------------------------

void CPropertyAdjustmentLayerColorLUTSettingsWnd::CreateControls() {
    // A second call does nothing, so the buttons and the first worker are made once as well.
    if (m_list)
        return;
    const int left = (PageWidth() - SliderWidth()) / 2;
    const int top = HeaderHeight() + m_smallGap;

    m_list = std::make_shared<CRFComboBox>();
    if (!m_list->Create(WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_SORT |
                            CBS_HASSTRINGS | WS_CHILD,
                        CRect(left, top, left + X(240), top + X(18)), this, kListId)) {
        LogError(kLog, "colour LUT page: the list was refused");
        // Other methods take a non-null m_list to mean that the list window exists, so a refused
        // one must not be left behind. Without the list the page makes no buttons either, whereas
        // a refused button is only logged.
        m_list.reset();
        return;
    }
    // CBS_DROPDOWN brings an edit field; making it read-only leaves picking a listed item as the
    // way to choose.
    m_list->SetEditReadOnly();
    const StripImage arrow = StripImage::Of(CUITheme::GetComboBoxArrowImage());
    m_list->SetArrowImage(arrow.bitmap, arrow.size, arrow.stateCount, arrow.horizontal);
    // Index -1 addresses the selection field of the combo box instead of an item. The qualified
    // call goes straight to the base class's version.
    m_list->CComboBox::SetItemHeight(-1, static_cast<UINT>(X(18)));
    m_list->SetPromptText(PageText(kAdvancePageTextSection, L"IDS_LUT_SELECT", L"Select a LUT"));
    FillList();
    m_currentKey = -1;
    m_list->ShowWindow(SW_SHOW);

    m_loadButton = std::make_shared<CThemedButton>();
    if (m_loadButton->Create(
            PageText(kAdvancePageTextSection, L"IDS_LUT_LOAD", L"Load LUTs"), WS_CHILD | WS_VISIBLE,
            CRect(CPoint(left, top + Y(15) + X(18)), CSize(X(100), Y(20))), this, kLoadButtonId)) {
        // The font is a stock object, which belongs to the system and needs no deletion here.
        m_loadButton->SetFont(
            CFont::FromHandle(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT))), TRUE);
        m_loadButton->SetTheme(CThemedButton::kDarkTheme);
    } else {
        LogError(kLog, "colour LUT page: the load button was refused");
    }

    m_refreshButton = std::make_shared<CRFButton>();
    const CString refreshText =
        PageText(kAdvancePageTextSection, L"IDS_LUT_REFRESH_LIST", L"Refresh List");
    if (m_refreshButton->Create(
            refreshText, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
            CRect(CPoint(left + X(240) + X(4), top + Y(2)), CSize(X(20), Y(20))), this,
            kRefreshButtonId)) {
        const StripImage strip = StripImage::Of(CUITheme::GetAudioRecorderRefreshImage());
        m_refreshButton->SetImage(strip.bitmap, strip.size, strip.stateCount, strip.horizontal,
                                  CUITheme::GetColor048(), CUITheme::GetColor049(),
                                  CUITheme::GetColor051(), CUITheme::GetColor050(),
                                  CUITheme::GetColor052(), refreshText);
    } else {
        LogError(kLog, "colour LUT page: the refresh button was refused");
    }
    // Started last, when the entries to be checked are already in the map.
    StartWorker();
}

// --- the list ----------------------------------------------------------------------------------

void CPropertyAdjustmentLayerColorLUTSettingsWnd::FillList() {
    {
        // The lock is confined to this block because AddFile below takes it again, and a
        // std::mutex locked twice by one thread would hang or worse.
        const std::lock_guard lock(m_listLock);
        m_list->ResetContent();
        m_entries.clear();
    }
    std::vector<RecentLUTInfo> stored;
    int selected = -1;
    // The stored list is read whole into a local vector before anything is added, since AddFile
    // writes the stored list anew after each new entry.
    LoadRecentLUTs(stored, selected);
    for (const RecentLUTInfo& entry : stored)
        AddFile(entry.filePath, entry.lastUsedTime);
}

int CPropertyAdjustmentLayerColorLUTSettingsWnd::AddItem(const CString& name, std::int64_t key) {
    // The list is sorted, so the returned index is the place the name was sorted to and every item
    // after it moves down by one. Indexes are thus short-lived; the key in the item data is what
    // identifies an item.
    const int index = m_list->AddString(name);
    if (index < 0) {
        LogError(kLog, "colour LUT page: \"%ls\" could not be listed", name.GetString());
        return index;
    }
    m_list->CComboBox::SetItemHeight(index, static_cast<UINT>(X(18)));
    m_list->SetItemData(index, static_cast<DWORD_PTR>(key));
    return index;
}

std::int64_t CPropertyAdjustmentLayerColorLUTSettingsWnd::ItemKey(int index) const {
    return static_cast<std::int64_t>(m_list->GetItemData(index));
}

// A linear search through the item data. It gives -1 when the entry has no item, which is normal
// for a file found missing.
int CPropertyAdjustmentLayerColorLUTSettingsWnd::FindItemOfKey(std::int64_t key) const {
    if (!m_list)
        return -1;
    for (int i = 0; i < m_list->GetCount(); ++i)
        if (ItemKey(i) == key)
            return i;
    return -1;
}

int CPropertyAdjustmentLayerColorLUTSettingsWnd::AddFile(const CString& path, std::int64_t time) {
    if (!m_list)
        return -1;
    const CString name = NameOfPath(path);
    const std::lock_guard lock(m_listLock);
    // The path is compared without regard to case, as Windows file names are. A match reuses its
    // key, and its item is made again if a check or a failed read had removed it.
    for (const auto& [key, entry] : m_entries) {
        if (entry->filePath.CompareNoCase(path) != 0)
            continue;
        entry->lastUsedTime = time;
        entry->state = RecentLUTInfo::kPresent;
        const int index = FindItemOfKey(key);
        return index >= 0 ? index : AddItem(entry->label, key);
    }
    const std::int64_t key = NextEntryKey();
    const int index = AddItem(name, key);
    // The entry is stored even when the list refused the item, so a later AddFile of the same path
    // or a check that finds the file present can try the item again.
    m_entries.emplace(key, std::make_shared<RecentLUTInfo>(name, path, time));
    SaveList();
    return index;
}

// The caller holds the list lock, because the whole map is read here.
void CPropertyAdjustmentLayerColorLUTSettingsWnd::SaveList() {
    SaveRecentLUTs(m_entries, m_currentKey);
}

std::size_t CPropertyAdjustmentLayerColorLUTSettingsWnd::GetEntryCount() const {
    const std::lock_guard lock(m_listLock);
    return m_entries.size();
}

// Takes the list lock itself, so it must not be called with the lock held. The shared pointer
// keeps the entry alive for the caller even if it is erased from the map meanwhile.
std::shared_ptr<RecentLUTInfo>
CPropertyAdjustmentLayerColorLUTSettingsWnd::GetItemEntry(int index) const {
    if (!m_list || index < 0 || index >= m_list->GetCount())
        return nullptr;
    const std::lock_guard lock(m_listLock);
    const auto found = m_entries.find(ItemKey(index));
    return found == m_entries.end() ? nullptr : found->second;
}

// --- applying and choosing ---------------------------------------------------------------------

bool CPropertyAdjustmentLayerColorLUTSettingsWnd::ApplyFile(const CString& path) {
    auto settings = MakeSharedColorLUTSettings();
    LutDimensions dimensions;
    CString title;
    std::int32_t removeFromList = 0;
    if (ReadLUTFile(path.str(), settings->Data, dimensions, title, removeFromList)) {
        settings->Extents00 = dimensions.red;
        settings->Extents01 = dimensions.green;
        settings->Extents02 = dimensions.blue;
        settings->Title = title;
        settings->FilePath = path;
        CommitSettings(settings);
        return true;
    }
    {
        const std::lock_guard lock(m_listLock);
        if (const int selected = m_list ? m_list->GetCurSel() : -1; selected >= 0) {
            const std::int64_t key = ItemKey(selected);
            m_list->DeleteString(static_cast<UINT>(selected));
            // Without the removal flag only the item goes: the entry stays in the map, and a later
            // check that finds the file present lists it again.
            if (removeFromList) {
                m_entries.erase(key);
                SaveList();
            }
        }
    }
    UpdateDefaultState(settings);
    return false;
}

void CPropertyAdjustmentLayerColorLUTSettingsWnd::OnLUTSelected() {
    const int index = m_list ? m_list->GetCurSel() : -1;
    if (index < 0 || index >= m_list->GetCount())
        return;
    const std::int64_t key = ItemKey(index);
    // Picking the entry already in use would only read the file again and commit the same LUT a
    // second time.
    if (key == m_currentKey)
        return;
    const std::shared_ptr<RecentLUTInfo> entry = GetItemEntry(index);
    // ApplyFile gets a reference into the entry and may erase that entry from the map; the local
    // shared pointer keeps the path valid throughout the call.
    if (entry && ApplyFile(entry->filePath)) {
        m_currentKey = key;
        return;
    }
    // The pick failed, so the selection goes back to the entry whose LUT is still applied.
    SelectCurrentEntry();
}

void CPropertyAdjustmentLayerColorLUTSettingsWnd::SelectCurrentEntry() {
    // The lock is held to the end, so the loop reads keys through ItemKey; GetItemEntry would lock
    // again.
    const std::lock_guard lock(m_listLock);
    if (m_currentKey < 0 || !m_entries.count(m_currentKey))
        return;
    for (int i = 0; i < m_list->GetCount(); ++i)
        if (ItemKey(i) == m_currentKey)
            m_list->SetCurSel(i);
    UpdateDefaultState(nullptr);
}

void CPropertyAdjustmentLayerColorLUTSettingsWnd::OnLoadLUTs() {
    CFileDialog dialog(TRUE, L"", L"*.*", OFN_ALLOWMULTISELECT | OFN_EXPLORER,
                       L"LUT Files (*.cube; *.3dl)|*.cube; *.3dl|CUBE Files (*.cube)|*.cube|3DL "
                       L"Files (*.3dl)|*.3dl||",
                       this, 0, TRUE);
    // The list is tested after the dialog because a modal dialog runs its own message loop, in
    // which the page's state can change.
    if (dialog.DoModal() != IDOK || !m_list)
        return;
    // Windows allows one window at a time to be locked this way, so the call can fail; the result
    // decides whether there is a lock of our own to release below.
    const BOOL locked = m_list->LockWindowUpdate();
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    int smallest = -1;
    for (POSITION at = dialog.GetStartPosition(); at;) {
        const int index = AddFile(dialog.GetNextPathName(at), now);
        // The smallest index stays right although later names shift earlier ones. With A and M
        // listed, adding K gives 1; adding C then gives 1 too and pushes K to 2, so index 1 is now
        // C, the first of the added names.
        if (index >= 0 && (smallest < 0 || index < smallest))
            smallest = index;
    }
    if (smallest >= 0) {
        // A combo box sends CBN_SELCHANGE for the user's picks, not for SetCurSel, so the file has
        // to be applied explicitly below.
        m_list->SetCurSel(smallest);
        const std::int64_t key = ItemKey(smallest);
        const std::shared_ptr<RecentLUTInfo> entry = GetItemEntry(smallest);
        if (entry && ApplyFile(entry->filePath))
            m_currentKey = key;
    }
    if (locked)
        m_list->UnlockWindowUpdate();
    m_list->Invalidate();
    MessageBox(nullptr, L"The selected LUT(s) have been added to the list.", L"",
               MB_ICONINFORMATION);
}

// --- the file checks ---------------------------------------------------------------------------

void CPropertyAdjustmentLayerColorLUTSettingsWnd::OnRefreshList() {
    // The old worker is set aside without waiting. If it were still in m_worker, StartWorker's
    // assignment would destroy it and hold up the window until it ended.
    StopWorker(false);
    StartWorker();
}

bool CPropertyAdjustmentLayerColorLUTSettingsWnd::IsCheckRunning() const {
    return m_worker && !m_worker->IsDone();
}

void CPropertyAdjustmentLayerColorLUTSettingsWnd::StartWorker() {
    if (!GetSafeHwnd())
        return;
    // Each worker gets a flag of its own, so that raising the old worker's flag cannot stop the
    // new one.
    m_stop = std::make_shared<std::atomic<bool>>(false);
    // The previous worker, if any, is waited for as it goes.
    m_worker = std::make_unique<CLUTFileCheckWorker>(GetSafeHwnd(), m_listLock, m_entries, m_stop);
}

void CPropertyAdjustmentLayerColorLUTSettingsWnd::StopWorker(bool wait) {
    if (!m_worker)
        return;
    if (m_stop)
        m_stop->store(true);
    // Only the page's share of the flag is dropped here; a worker holding its own share can still
    // read the raised value.
    m_stop.reset();
    if (wait) {
        m_worker.reset();
        return;
    }
    // Finished workers are cleared out on each retirement, so repeated refreshes do not pile them
    // up.
    m_retiredWorkers.remove_if([](const auto& worker) { return worker->IsDone(); });
    m_retiredWorkers.push_back(std::move(m_worker));
}

// The message carries a key and not an index, since the sorted list may have changed before it
// arrives. A missing file, or an entry erased in the meantime, loses its item; a present one
// without an item gets it back; any other state leaves the list as it is.
LRESULT CPropertyAdjustmentLayerColorLUTSettingsWnd::OnFileChecked(WPARAM wParam) {
    if (!m_list)
        return 1;
    const auto key = static_cast<std::int64_t>(wParam);
    const int index = FindItemOfKey(key);
    const std::lock_guard lock(m_listLock);
    const auto found = m_entries.find(key);
    const bool shown = found != m_entries.end() && found->second->state != RecentLUTInfo::kMissing;
    if (shown) {
        if (found->second->state == RecentLUTInfo::kPresent && index < 0)
            AddItem(found->second->label, key);
    } else if (index >= 0 && index != m_list->GetCurSel()) {
        // The selected item stays even when its file is gone.
        m_list->DeleteString(static_cast<UINT>(index));
    }
    return 1;
}

// --- settings ----------------------------------------------------------------------------------

void CPropertyAdjustmentLayerColorLUTSettingsWnd::LoadSettings(const SettingsPtr& settings) {
    if (!m_list || !m_list->GetSafeHwnd())
        return;
    const auto lut = DynamicCastToColorLUTSettings(settings);
    // A record of another type or with an empty path takes the else branch, where index -1 clears
    // the selection.
    if (lut && !lut->FilePath.IsEmpty()) {
        for (int i = 0; i < m_list->GetCount(); ++i) {
            const std::shared_ptr<RecentLUTInfo> entry = GetItemEntry(i);
            if (entry && entry->filePath == lut->FilePath) {
                m_list->SetCurSel(i);
                // Kept in step with the selection, so that picking the same item again counts as
                // no change in OnLUTSelected.
                m_currentKey = ItemKey(i);
                break;
            }
        }
    } else {
        m_list->SetCurSel(-1);
        m_currentKey = -1;
    }
    m_list->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    UpdateDefaultState(settings);
}

// The record is ignored and the selection decides, which is why callers may pass null or the
// record of a failed read.
void CPropertyAdjustmentLayerColorLUTSettingsWnd::UpdateDefaultState(const SettingsPtr&) {
    m_isDefault = !m_list || m_list->GetCurSel() < 0 ? 1 : 0;
    UpdateUndoButton();
}

void CPropertyAdjustmentLayerColorLUTSettingsWnd::ResetToDefaults() {
    CPropertyAdjustmentLayerSettings::ResetToDefaults();
    // With the key cleared, the LUT that was just reset can be picked again; OnLUTSelected would
    // otherwise take it for the current one.
    m_currentKey = -1;
}

// --- messages ----------------------------------------------------------------------------------

BOOL CPropertyAdjustmentLayerColorLUTSettingsWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kListId && code == CBN_SELCHANGE) {
        OnLUTSelected();
        return TRUE;
    }
    if (id == kLoadButtonId && code == BN_CLICKED) {
        OnLoadLUTs();
        return TRUE;
    }
    if (id == kRefreshButtonId) {
        OnRefreshList();
        return TRUE;
    }
    return CPropertyAdjustmentLayerSettings::OnCommand(wParam, lParam);
}

LRESULT CPropertyAdjustmentLayerColorLUTSettingsWnd::WindowProc(UINT message, WPARAM wParam,
                                                                LPARAM lParam) {
    switch (message) {
    case WM_LUT_FILE_CHECKED:
        return OnFileChecked(wParam);
    case WM_RFBUTTON_HOVER:
        // Compared with our own button before it is used: the message names it by address.
        return ShowHoveredControlTip(reinterpret_cast<CWnd*>(wParam) == m_refreshButton.get()
                                         ? m_refreshButton.get()
                                         : nullptr);
    case WM_RFBUTTON_LEAVE:
        return HideHoveredControlTip();
    default:
        return CPropertyAdjustmentLayerSettings::WindowProc(message, wParam, lParam);
    }
}
