/*
 * Runs the options dialog: a tree pane on the left, five child pages sharing one rectangle on the
 * right, and the Reset, OK and Cancel buttons below. OnInitDialog makes the controls and then
 * sizes the window, and OnSize leads to LayoutControls, which places everything. ShowPage switches
 * pages by hiding and showing them, so all pages that could be made exist for the dialog's whole
 * life. OK has every page store its values; Reset restores the options first and then refreshes
 * the pages.
 */
#include "settings/OptionDlg.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/win/Log.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

COptionDlg::COptionDlg() : CCustomBaseDlg(IDD, nullptr) {}

COptionDlg::~COptionDlg() = default;

void COptionDlg::SetTipWindow(CTipWindow* tip) {
    m_pageDisplayArea.SetTipWindow(tip);
    m_pageDuration.SetTipWindow(tip);
    m_pageAdvanced.SetTipWindow(tip);
}

// Gives null for an unknown identifier. The loops over the page range rely on this and test the
// result before they use it.
CWnd* COptionDlg::PageWindow(int identifier) {
    switch (identifier) {
    case kPageDuration:
        return &m_pageDuration;
    case kPageAdvanced:
        return &m_pageAdvanced;
    case kPageDisplayArea:
        return &m_pageDisplayArea;
    case kPageWatermark:
        return &m_pageWatermark;
    case kPageSnapshots:
        return &m_pageSnapshots;
    default:
        return nullptr;
    }
}

void COptionDlg::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_btnOK);
    DDX_Control(dx, IDCANCEL, m_btnCancel);
    DDX_Control(dx, kResetButtonId, m_btnReset);
}

BOOL COptionDlg::OnInitDialog() {
    // In MFC the base call runs DoDataExchange, which binds the three buttons that InitControls
    // then writes to.
    CCustomBaseDlg::OnInitDialog();
    SetWindowText(GetMultiLanguage()->GetString(L"OptionDlg", L"IDS_OPTION_TITLE", L"Options"));
    InitControls();
    // Comes after InitControls, because the resulting size message lays out the pane and pages
    // made there.
    MoveWindow(0, 0, CDpiScale::ScaleX(545), CDpiScale::ScaleY(419), TRUE);
    CenterWindow();
    return TRUE;
}

void COptionDlg::InitControls() {
    const auto language = GetMultiLanguage();
    const struct {
        CThemedButton& button;
        LPCWSTR section;
        LPCWSTR key;
        LPCWSTR english;
    } buttons[] = {
        {m_btnReset, L"OptionDlg", L"IDS_OPTION_RESET", L"Reset to Default"},
        {m_btnOK, L"Common", L"IDS_APP_OK", L"OK"},
        {m_btnCancel, L"Common", L"IDS_APP_CANCEL", L"Cancel"},
    };
    for (const auto& entry : buttons) {
        entry.button.SetWindowText(language->GetString(entry.section, entry.key, entry.english));
        entry.button.SetTheme(CThemedButton::kDarkTheme);
        entry.button.SetChecked(FALSE);
        entry.button.Invalidate();
    }

    // Without a pane the dialog still opens: LayoutControls tests the pane's window before moving
    // it.
    if (m_wndTreePane.CreatePane(this)) {
        m_wndTreePane.SetOwner(this);
        m_wndTreePane.SetFont(CUITheme::FontArial14);
        m_wndTreePane.TaskPanel().SetFont(CUITheme::FontArial14);
    }

    const struct {
        CDialog& page;
        UINT templateId;
        const char* name;
    } pages[] = {
        {m_pageDisplayArea, CCanvasSettingOptionDlg::IDD, "display area"},
        {m_pageDuration, CTimingOptionDlg::IDD, "duration"},
        {m_pageAdvanced, CAdvancedOptionDlg::IDD, "advanced"},
        {m_pageWatermark, CWatermarkOptionDlg::IDD, "watermark"},
        {m_pageSnapshots, CSnapshotOptionDlg::IDD, "snapshots"},
    };
    // A page that fails is logged and the others are still made. Layout and ShowPage skip it
    // because it has no window.
    for (const auto& entry : pages)
        if (!entry.page.Create(entry.templateId, this))
            LogError("settings", "options dialog: the %s page %u could not be made", entry.name,
                     entry.templateId);
}

void COptionDlg::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    LayoutControls();
}

void COptionDlg::LayoutControls() {
    // Size messages can arrive while the dialog is being created, before the buttons are bound.
    if (!m_btnOK.GetSafeHwnd() || !m_btnCancel.GetSafeHwnd() || !m_btnReset.GetSafeHwnd())
        return;
    using S = CDpiScale;
    CRect client;
    GetClientRect(&client);

    CClientDC dc(this);
    // Text is measured in the dialog's own font. The earlier font is put back before the device
    // context goes.
    CFont* previous = GetFont() ? dc.SelectObject(GetFont()) : nullptr;
    const auto widthOf = [&dc](CThemedButton& button, int least) {
        CString text;
        button.GetWindowText(text);
        const int w = dc.GetTextExtent(text).cx;
        // Text width plus 10, but at least the minimum. Unscaled, with a minimum of 75, a text of
        // 60 gives 75 and one of 90 gives 100.
        return S::ScaleX(10) + w < least ? least : w + S::ScaleX(10);
    };
    const int resetWidth = widthOf(m_btnReset, S::ScaleX(75) + S::ScaleX(30));
    const int okWidth = widthOf(m_btnOK, S::ScaleX(75));
    const int cancelWidth = widthOf(m_btnCancel, S::ScaleX(75));
    if (previous)
        dc.SelectObject(previous);

    const int height = S::ScaleY(23);
    // The button row is set from the bottom up, and the pane and pages end 15 above it. Unscaled,
    // a client height of 419 gives u = 419 - 15 - 23 = 381, so they end at 366.
    const int u = client.bottom - S::ScaleY(15) - height;
    m_btnReset.MoveWindow(client.left + S::ScaleX(15), u, resetWidth, height, TRUE);
    const int cancelRight = client.right - S::ScaleX(15);
    m_btnCancel.MoveWindow(cancelRight - cancelWidth, u, cancelWidth, height, TRUE);
    // OK is placed leftwards from Cancel: with a client width of 545 and Cancel 75 wide, Cancel
    // starts at 455 and OK ends at 443.
    const int okRight = cancelRight - cancelWidth - S::ScaleX(12);
    m_btnOK.MoveWindow(okRight - okWidth, u, okWidth, height, TRUE);

    const int pageTop = client.top + S::ScaleYByStep(kTitleHeight);
    if (m_wndTreePane.GetSafeHwnd()) {
        const int top = pageTop + S::ScaleY(15);
        m_wndTreePane.MoveWindow(client.left + S::ScaleX(15), top, S::ScaleX(180),
                                 u - S::ScaleY(15) - top, TRUE);
    }
    // The left edge clears the margin, the tree pane and a gap: 15 + 180 + 15 = 210 unscaled.
    const CRect pageRect(client.left + S::ScaleX(15) + S::ScaleX(180) + S::ScaleX(15), pageTop,
                         client.right - S::ScaleX(15), u - S::ScaleY(15));
    // SWP_SHOWWINDOW makes every page visible while it is placed, so the next loop is needed to
    // leave just one showing.
    for (int id = kPageDuration; id <= kPageSnapshots; ++id)
        if (CWnd* page = PageWindow(id); page && page->GetSafeHwnd())
            page->SetWindowPos(nullptr, pageRect.left, pageRect.top, pageRect.Width(),
                               pageRect.Height(), SWP_SHOWWINDOW);
    // Every layout pass opens on the Duration page.
    for (int id = kPageDuration; id <= kPageSnapshots; ++id)
        if (CWnd* page = PageWindow(id); page && page->GetSafeHwnd())
            page->ShowWindow(id == kPageDuration ? SW_SHOW : SW_HIDE);
    m_wndTreePane.TaskPanel().SelectOnly(kPageDuration);
}

// The other pages are hidden first, since all of them cover the same rectangle. The tree's
// selection is then set to match, also when the page has no window.
void COptionDlg::ShowPage(int identifier) {
    if (identifier < kPageDuration || identifier > kPageSnapshots)
        return;
    for (int id = kPageDuration; id <= kPageSnapshots; ++id) {
        CWnd* page = PageWindow(id);
        if (id != identifier && page && page->GetSafeHwnd() && page->IsWindowVisible())
            page->ShowWindow(SW_HIDE);
    }
    if (CWnd* page = PageWindow(identifier); page && page->GetSafeHwnd())
        page->ShowWindow(SW_SHOW);
    m_wndTreePane.TaskPanel().SelectOnly(identifier);
}

void COptionDlg::OnPaint() {
    CPaintDC dc(this);
    PaintFrame(&dc);
}

// Only OK and Reset clicks are taken here; Cancel and everything else go on to the base class.
BOOL COptionDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDOK:
            OnOk();
            return TRUE;
        case kResetButtonId:
            OnResetToDefault();
            return TRUE;
        default:
            break;
        }
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

// Every page stores its values, whether it was visited or not, before the base class handles OK.
void COptionDlg::OnOk() {
    m_pageDuration.StoreValues();
    m_pageDisplayArea.StoreValues();
    m_pageAdvanced.StoreValues();
    m_pageWatermark.StoreValues();
    m_pageSnapshots.StoreValues();
    CCustomBaseDlg::OnOK();
}

// The options change at once, without waiting for OK. They are reset before the pages refresh, so
// that a page reading them finds the defaults.
void COptionDlg::OnResetToDefault() {
    if (COptions* options = GetOptions())
        options->ResetAllToDefaults();
    m_pageAdvanced.ResetValues();
    m_pageDisplayArea.ResetValues();
    m_pageDuration.LoadValues();
    m_pageWatermark.ReloadValues();
    m_pageSnapshots.LoadValues();
}

BOOL COptionDlg::PreTranslateMessage(MSG* msg) {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        const HWND focus = ::GetFocus();
        // The null test matters: with no focus and a button without a window, both handles would
        // be null and compare equal.
        if (focus && focus == m_btnOK.GetSafeHwnd()) {
            OnOk();
            return TRUE;
        }
        if (focus && focus == m_btnCancel.GetSafeHwnd()) {
            OnCancel();
            return TRUE;
        }
    }
    return CCustomBaseDlg::PreTranslateMessage(msg);
}
