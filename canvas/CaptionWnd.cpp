/*
 * Runs the caption pane as a hub between its pop-up, the caption options and the document. Pop-up
 * messages enter through WindowProc, change the options under their lock, and then either refresh
 * the captions or issue an edit command with the old and new value. The last committed font size
 * and opacity are kept here, because live changes have already overwritten the options by the time
 * a commit arrives. While the pop-up is open a mouse hook may report clicks, and one outside both
 * windows closes it. Hiding saves the options and removes the hook, so it also comes first when
 * the pane is destroyed.
 */
#include "canvas/CaptionWnd.h"

#include "canvas/CaptionEditOptionDialog.h"
#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/PopupMouseHook.h"
#include "controls/UITheme.h"
#include "controls/WndLayoutManager.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TextInfo.h"
#include "editing/CaptionCommands.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "settings/CaptionOptions.h"
#include "settings/Options.h"
#include "shell/FallbackRegKey.h"
#include "shell/MultiLanguage.h"

namespace {

int SX(int value) {
    return CDpiScale::ScaleXByStep(value);
}
int SY(int value) {
    return CDpiScale::ScaleYByStep(value);
}

constexpr COLORREF kWarningColor = RGB(198, 169, 9);

// Notification kinds the pane follows: caption text changed, captions restyled.
constexpr int kCaptionTextChanged = 1;
constexpr int kCaptionsRestyled = 2;

} // namespace

// Gives the first font size or opacity commit an old value to compare with and to undo to; without
// settings both stay 0.
CCaptionWnd::CCaptionWnd() {
    WithCaptionOptions([this](CCaptionOptions& captions) {
        m_lastFontSize = captions.fontSize;
        m_lastOpacity = captions.opacity;
    });
}

CCaptionWnd::~CCaptionWnd() {
    // A pop-up still there (the pane went without WM_DESTROY) is destroyed and deletes itself.
    if (m_popup && m_popup->GetSafeHwnd())
        m_popup->DestroyWindow();
    m_popup = nullptr;
}

// The change runs while the group is locked, so callers keep it short and refresh or issue
// commands after the call. On failure it does not run at all, which is why callers give the
// variables it fills a starting value.
bool CCaptionWnd::WithCaptionOptions(const std::function<void(CCaptionOptions&)>& change) {
    COptions* options = GetOptions();
    if (!options) {
        LogWarning("canvas", "caption pane: there are no settings");
        return false;
    }
    LockedHolderGuard<CCaptionOptions> guard(options->GetCaptionOptions());
    CCaptionOptions* captions = guard.LockOptionsGroup();
    if (!captions) {
        LogWarning("canvas", "caption pane: the caption option group is gone");
        return false;
    }
    change(*captions);
    return true;
}

void CCaptionWnd::RefreshCaptions() {
    if (CTDocument* document = GetCurrentDocument())
        document->RefreshCaptionElements();
}

// Only a failed base call stops the creation. A refused button, editor or pop-up leaves the pane
// alive without it, so later code checks each handle. The controls start with empty rectangles and
// get their places in OnSize.
int CCaptionWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CCustomWnd::OnCreate(cs) == -1)
        return -1;
    m_splitterEnabled = 1;
    m_splitterSide = kSideTop;
    if (!m_optionsButton.GetSafeHwnd()) {
        if (m_optionsButton.Create(L"Edit Options", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW,
                                   CRect(0, 0, 0, 0), this, kOptionsButtonId)) {
            const StripImage image = StripImage::Of(CUITheme::GetCaptionEditOptionImage());
            m_optionsButton.SetImage(image.bitmap, image.size, image.stateCount, image.horizontal,
                                     CUITheme::GetColor048(), CUITheme::GetColor049(),
                                     CUITheme::GetColor051(), CUITheme::GetColor050(),
                                     CUITheme::GetColor052(), L"Edit Options");
        } else {
            LogError("canvas", "caption pane: the options button was refused");
        }
    }
    if (!m_editor.GetSafeHwnd() && !m_editor.Create(this, CRect(0, 0, 0, 0), kEditorId))
        LogError("canvas", "caption pane: the text editor was refused");
    if (!m_popup) {
        auto* popup = new CCaptionEditOptionDialog(this);
        if (popup->CreatePopup())
            m_popup = popup;
        else
            delete popup; // no window, so it cannot delete itself
    }
    return 0;
}

// Hiding comes first, so that the options are saved and the hook is gone while the pane's window
// still exists. The pop-up deletes itself when its window is destroyed, so the pointer is only
// cleared, not deleted.
void CCaptionWnd::OnDestroy() {
    if (IsPopupVisible())
        HidePopup();
    if (m_popup && m_popup->GetSafeHwnd())
        m_popup->DestroyWindow();
    m_popup = nullptr;
    CCustomWnd::OnDestroy();
}

void CCaptionWnd::OnSize(UINT type, int cx, int cy) {
    CCustomWnd::OnSize(type, cx, cy);
    if (!m_optionsButton.GetSafeHwnd() || !m_editor.GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    // With unscaled values and a client area of 600 x 200, the button covers rows 173 to 195 and
    // the editor starts at row 28 with a height of 200 - 28 - 10 - 22 - 5 = 135, ending 10 above
    // the button.
    m_optionsButton.SetWindowPos(nullptr, client.left + SX(18), client.bottom - SY(5) - SY(22),
                                 SX(39), SY(22), SWP_NOZORDER | SWP_SHOWWINDOW);
    m_editor.SetWindowPos(
        nullptr, client.left + SX(17), client.top + SY(28), client.Width() - 2 * SX(17),
        client.Height() - SY(28) - SY(10) - SY(22) - SY(5), SWP_NOZORDER | SWP_SHOWWINDOW);
}

void CCaptionWnd::OnPaint() {
    CPaintDC paintDc(this);
    CRect client;
    GetClientRect(&client);
    CMemoryPaint paint(paintDc, client);
    CDC& dc = paint.dc();
    // The whole area must be filled here, since OnEraseBkgnd paints nothing. The warning goes into
    // the top 28 units that OnSize leaves free above the editor.
    dc.FillSolidRect(paint.Rect(), CUITheme::GetColor083());
    if (m_overHeight) {
        const auto language = GetMultiLanguage();
        const CString text =
            language ? language->GetString(L"CaptionWnd", L"IDS_CAPTION_OVERHEIRGHT",
                                           L"*The text has exceeded the height of Caption box.")
                     : CString(L"*The text has exceeded the height of Caption box.");
        CFont* old = dc.SelectObject(CUITheme::FontTahoma14);
        dc.SetTextColor(kWarningColor);
        dc.SetBkMode(TRANSPARENT);
        CRect rect(SX(17), 0, SX(350), SY(28));
        dc.DrawText(text, &rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        dc.SelectObject(old);
    }
    paint.Flush();
}

BOOL CCaptionWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kOptionsButtonId && HIWORD(wParam) == BN_CLICKED) {
        if (m_popup) {
            if (IsPopupVisible())
                HidePopup();
            else
                ShowPopup();
        }
        return TRUE;
    }
    return CCustomWnd::OnCommand(wParam, lParam);
}

bool CCaptionWnd::IsPopupVisible() const {
    return m_popup && m_popup->GetSafeHwnd() && m_popup->IsWindowVisible();
}

CPoint CCaptionWnd::PopupPosition() const {
    CRect pane;
    GetClientRect(&pane);
    ClientToScreen(&pane);
    CRect main(0, 0, 0, 0);
    CWnd* mainWnd = AfxGetMainWnd();
    const bool hasMain = mainWnd && mainWnd->GetSafeHwnd();
    if (hasMain)
        mainWnd->GetWindowRect(&main);
    // Unscaled, with the pane's bottom at 800: a main window ending at 1000 leaves 200, less than
    // 313, so the pop-up goes to row 765; one ending at 1200 leaves 400 and gives row 790.
    if (hasMain && main.bottom - pane.bottom < SY(313))
        return CPoint(pane.left + SX(60), pane.bottom - SY(35));
    return CPoint(pane.left + SX(33), pane.bottom - SY(10));
}

void CCaptionWnd::StyleStates(int& bold, int& italic, int& underline) const {
    bold = m_rememberedBold;
    italic = m_rememberedItalic;
    underline = m_rememberedUnderline;
    const std::shared_ptr<CTCaption>& caption = m_editor.GetCaption();
    if (!caption)
        return;
    const CTextInfo* text = &caption->GetTextInfo();
    // A style counts as on only if the whole selection has it, so a mixed selection shows 0. If
    // neither branch applies, the remembered flags set above stand.
    if (!text->GetText().IsEmpty() && text->HasSelection()) {
        bold = text->SelectionHasNonBold() ? 0 : 1;
        italic = text->SelectionHasNonItalic() ? 0 : 1;
        underline = text->SelectionHasNonUnderline() ? 0 : 1;
    } else if (text->HasCharacterAtCaret()) {
        bold = text->GetBoldAtCaret();
        italic = text->GetItalicAtCaret();
        underline = text->GetUnderlineAtCaret();
    }
}

void CCaptionWnd::ShowPopup() {
    if (!m_popup || !m_popup->GetSafeHwnd())
        return;
    const CPoint at = PopupPosition();
    int bold = 0, italic = 0, underline = 0;
    StyleStates(bold, italic, underline);
    m_popup->SetStyleStates(bold, italic, underline);
    m_popup->ShowAt(at.x, at.y);
    PopupHookConfig& hook = GetPopupHookConfig();
    if (hook.enabled && !hook.installed) {
        // The target is set before the hook is installed, so that its clicks reach this window,
        // where WindowProc passes them to OnHookClick.
        hook.target = m_hWnd;
        InstallPopupMouseHook();
    }
}

// The pop-up's handlers change the options without saving them; the save happens here, whether the
// button, an outside click, the eyedropper or the pane's end closes the pop-up.
void CCaptionWnd::HidePopup() {
    WithCaptionOptions([](CCaptionOptions& captions) { captions.Save(); });
    if (m_popup && m_popup->GetSafeHwnd())
        m_popup->ShowWindow(SW_HIDE);
    if (GetPopupHookConfig().installed)
        UninstallPopupMouseHook();
}

LRESULT CCaptionWnd::OnHookClick(WPARAM wParam, LPARAM lParam) {
    if (!m_popup || !m_popup->GetSafeHwnd() || wParam != WM_LBUTTONDOWN || !lParam)
        return 1;
    // lParam is read as a pointer, so the message has to be sent, not posted, with the point alive
    // during the call. The point is in screen coordinates, like both window rectangles.
    const POINT point = *reinterpret_cast<const POINT*>(lParam);
    CRect pane, popup;
    GetWindowRect(&pane);
    m_popup->GetWindowRect(&popup);
    // A click inside the pane must not close the pop-up: the options button would then find it
    // hidden when its own click arrives and open it again instead of closing it.
    if (!pane.PtInRect(point) && !popup.PtInRect(point))
        HidePopup();
    return 1;
}

void CCaptionWnd::OnFontChosen(const CString& family) {
    CString old;
    bool installed = false;
    // The old name is read under the same lock as the check and the write. Without settings
    // installed stays false, so no command is recorded then either.
    WithCaptionOptions([&](CCaptionOptions& captions) {
        old = captions.fontType;
        installed = captions.IsFontInstalled(family);
        if (installed)
            captions.fontType = family;
    });
    // A family that is not installed would leave the options as they are while its command's
    // redo stored the missing name: nothing is recorded.
    if (!installed) {
        LogWarning("canvas", "caption font \"%ls\" is not installed; nothing changes",
                   family.GetString());
        return;
    }
    if (CTDocument* document = GetCurrentDocument())
        document->ChangeCaptionFont(old, family);
}

LRESULT CCaptionWnd::OnPopupMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const int value = static_cast<int>(wParam);
    switch (message) {
    case WM_CAPTIONPOPUP_STYLE:
        if (lParam == kCaptionStyleBold)
            m_rememberedBold = value;
        else if (lParam == kCaptionStyleItalic)
            m_rememberedItalic = value;
        else if (lParam == kCaptionStyleUnderline)
            m_rememberedUnderline = value;
        m_editor.ApplyCharacterStyle(static_cast<int>(lParam), value);
        break;
    case WM_CAPTIONPOPUP_FONT:
        if (wParam)
            OnFontChosen(CString(reinterpret_cast<LPCWSTR>(wParam)));
        break;
    case WM_CAPTIONPOPUP_FONT_SIZE:
        // A live change leaves m_lastFontSize alone so that the commit can still name the value
        // before the drag. From 36, live changes to 40 and 44 and a commit of 44 issue one command
        // from 36 to 44. Opacity works the same way.
        if (lParam == 0) {
            WithCaptionOptions([value](CCaptionOptions& c) { c.fontSize = value; });
            RefreshCaptions();
        } else if (value != m_lastFontSize) {
            WithCaptionOptions([value](CCaptionOptions& c) { c.fontSize = value; });
            IssueEditCaptionFontSizeCommand(m_lastFontSize, value);
            m_lastFontSize = value;
        }
        break;
    case WM_CAPTIONPOPUP_OPACITY:
        if (lParam == 1) {
            if (value != m_lastOpacity) {
                const int previous = m_lastOpacity;
                m_lastOpacity = value;
                WithCaptionOptions([value](CCaptionOptions& c) { c.opacity = value; });
                IssueEditCaptionOpacityCommand(previous, value);
            }
        } else if (lParam == 0) {
            WithCaptionOptions([value](CCaptionOptions& c) { c.opacity = value; });
            RefreshCaptions();
        }
        break;
    case WM_CAPTIONPOPUP_TEXT_COLOR:
    case WM_CAPTIONPOPUP_TEXT_COMMIT: {
        // The new colour comes from the pop-up itself. On a commit wParam carries the old colour
        // for the undo, because live changes have already replaced it in the options.
        const COLORREF colour = m_popup ? m_popup->GetTextColor() : 0;
        WithCaptionOptions([colour](CCaptionOptions& c) { c.textColor = colour; });
        if (message == WM_CAPTIONPOPUP_TEXT_COLOR)
            RefreshCaptions();
        else
            IssueEditCaptionTextColorCommand(static_cast<COLORREF>(wParam), colour);
        break;
    }
    case WM_CAPTIONPOPUP_BK_COLOR:
    case WM_CAPTIONPOPUP_BK_COMMIT: {
        const COLORREF colour = m_popup ? m_popup->GetBkColor() : 0;
        WithCaptionOptions([colour](CCaptionOptions& c) { c.bkgColor = colour; });
        if (message == WM_CAPTIONPOPUP_BK_COLOR)
            RefreshCaptions();
        else
            IssueEditCaptionBkColorCommand(static_cast<COLORREF>(wParam), colour);
        break;
    }
    case WM_CAPTIONPOPUP_ALIGNMENT: {
        int old = 0;
        // There is no live stage for alignment or position, so the old value can be taken from the
        // options in the same locked step that replaces it.
        WithCaptionOptions([&](CCaptionOptions& c) {
            old = c.alignmentPreset;
            c.alignmentPreset = value;
        });
        IssueEditCaptionAlignmentCommand(old, value);
        break;
    }
    case WM_CAPTIONPOPUP_POSITION: {
        int old = 0;
        WithCaptionOptions([&](CCaptionOptions& c) {
            old = c.position;
            c.position = value;
        });
        IssueEditCaptionPositionCommand(old, value);
        break;
    }
    case WM_CAPTIONPOPUP_EYEDROPPER:
        HidePopup();
        break;
    default:
        break;
    }
    return 1;
}

LRESULT CCaptionWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Relies on the pop-up's message numbers lying between these two; a new one outside the range
    // would never reach OnPopupMessage.
    if (message >= WM_CAPTIONPOPUP_STYLE && message <= WM_CAPTIONPOPUP_EYEDROPPER)
        return OnPopupMessage(message, wParam, lParam);
    switch (message) {
    case WM_POPUP_HOOK_CLICK:
        return OnHookClick(wParam, lParam);
    case kMsgCaptionOverHeight: {
        // Reduced to 0 or 1 so that repeated reports of the same state cause no repaint.
        const int over = wParam ? 1 : 0;
        if (over != m_overHeight) {
            m_overHeight = over;
            Invalidate(FALSE);
        }
        return 0;
    }
    default:
        return CCustomWnd::WindowProc(message, wParam, lParam);
    }
}

int CCaptionWnd::Notify(CObservable*, CObserverNotificationData* data) {
    if (!data || (data->kind != kCaptionTextChanged && data->kind != kCaptionsRestyled))
        return 0;
    // A hidden pane skips the layout work.
    if (GetSafeHwnd() && IsWindowVisible())
        m_editor.RelayoutAndRedraw();
    return 0;
}

int CCaptionWnd::LayoutEditPaneHeight() {
    CWndLayoutManager* layout = CWndLayoutManager::GetInstance();
    if (!layout)
        return 0;
    // 0 means not read yet. The registry value is scaled once on reading, and the scaled height is
    // what the layout manager keeps.
    if (layout->m_editHeight == 0) {
        const CFallbackRegKey key(HKEY_CURRENT_USER, kProductRegistryKey);
        layout->m_editHeight = CDpiScale::ScaleYByStep(
            static_cast<int>(key.GetDword(kEditHeightValue, kDefaultEditHeight)));
    }
    return layout->m_editHeight;
}

void CCaptionWnd::BeginSplitterDrag() {
    CCustomWnd::BeginSplitterDrag();
    CRect band = m_splitterRect;
    ClientToScreen(&band);
    CRect pane, parent(0, 0, 0, 0);
    GetClientRect(&pane);
    if (CWnd* owner = GetParent())
        owner->GetClientRect(&parent);
    const int editPaneHeight = m_editPaneHeight ? m_editPaneHeight() : LayoutEditPaneHeight();
    // Unscaled example: band 700 to 705, pane 250 high, parent 900, edit pane 200. The top limit
    // is 700 + 250 - 900 + 200 + 300 = 550: 150 further up the pane is 400 high and 500 remain
    // above it. The bottom limit is 705 + 250 - 193 = 762: 57 further down the pane is 193 high.
    m_trackLimits.top = band.top + pane.Height() - parent.Height() + editPaneHeight + SY(300);
    m_trackLimits.bottom = band.bottom + pane.Height() - SY(193);
}

void CCaptionWnd::EndSplitterDrag(UINT flags, CPoint point) {
    // Read before the base class ends the drag, so the parent gets this drag's offset whatever
    // that call resets. SendMessage returns after the parent has handled it, so pointing to a
    // local is fine; a posted message would outlive it.
    POINT offset = TrackOffset();
    CCustomWnd::EndSplitterDrag(flags, point);
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_CAPTION_SPLITTER_MOVED, 0, reinterpret_cast<LPARAM>(&offset));
}
