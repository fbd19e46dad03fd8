/*
 * Fills and lays out a GIF profile's settings on top of the shared produce settings dialog,
 * couples the loop edit, its spin buttons and the forever check box, and stores the picks on OK. A
 * loop count of 0 in m_params and in the produce options means forever, while the edit works with
 * kMinLoops to kMaxLoops; FillLists translates from the stored form and OnOK back to it.
 * OnLoopForever and OnLoopSpin keep the three loop controls in step in between.
 */
#include "produce/DlgProduceGIFDetailedSetting.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinControls.h"
#include "settings/OptionPage.h"
#include "settings/OptionPageText.h"
#include "settings/Options.h"
#include "settings/ProduceOptions.h"

namespace page = rf::options::page;

CDlgProduceGIFDetailedSetting::CDlgProduceGIFDetailedSetting(CWnd* parent)
    : CProduceSettingDlgBase(IDD, parent) {
    // OnCtlColor hands out this brush's handle without giving it away, so it has to live as long
    // as the dialog.
    m_backgroundBrush.CreateSolidBrush(CUITheme::GetColor086());
}

void CDlgProduceGIFDetailedSetting::DoDataExchange(CDataExchange* dx) {
    CProduceSettingDlgBase::DoDataExchange(dx);
    DDX_Control(dx, kLoopLabelId, m_lblLoop);
    DDX_Control(dx, kLoopEditId, m_editLoop);
    DDX_Control(dx, kLoopForeverId, m_chkLoopForever);
    DDX_Text(dx, kLoopEditId, m_nLoop);
}

void CDlgProduceGIFDetailedSetting::InitControls() {
    // The label columns are measured over the detailed dialog's texts, so that both dialogs
    // line up alike.
    InitCommonControls({ProduceDetailedText(L"IDS_STATIC_FORMAT", L"Format:"),
                        ProduceDetailedText(L"IDS_STATIC_VIDEO_CODEC", L"Codec:"),
                        ProduceDetailedText(L"IDS_STATIC_VIDEO_BITRATE", L"Bitrate:"),
                        ProduceDetailedText(L"IDS_STATIC_AUDIO_CODEC", L"Codec:"),
                        ProduceDetailedText(L"IDS_STATIC_CHANNEL", L"Channel:")},
                       {ProduceDetailedText(L"IDS_STATIC_SIZE", L"Size:"),
                        ProduceDetailedText(L"IDS_STATIC_FRAMERATE", L"Frame rate:"),
                        ProduceDetailedText(L"IDS_STATIC_SAMPLERATE", L"Sample rate:"),
                        ProduceDetailedText(L"IDS_STATIC_AUDIO_BITRATE", L"Bitrate:")});
    SetUpLabel(m_lblLoop, ProduceDetailedText(L"IDS_OUTPUT_LOOP", L"Loops:"));
    page::SetUpSpin(m_spinLoop, *this, kLoopSpinId, 0, kMaxLoops, m_editLoop);
    m_editLoop.SetMode(CRFNumberEdit::kInteger);
    m_editLoop.SetFont(CUITheme::FontArial14);
    m_editLoop.SetIntRange(kMinLoops, kMaxLoops, 1, 1);
    page::SetUpCheckBox(m_chkLoopForever, ProduceDetailedText(L"IDS_LOOP_FOREVER", L"Loop Forever"),
                        CUITheme::FontArial14);
}

void CDlgProduceGIFDetailedSetting::FillLists() {
    m_stcFormatName.SetText(m_params.fileExt);
    const auto unchanged = [](const CString& value) { return value; };
    FillList(m_cbVideoCodec, m_params.videoCodecs, unchanged);
    FillSizeList(unchanged);
    // The unit is added for display alone: a rate stored as 15 is listed as "15 fps". The lambda
    // holds unit by reference, so FillList has to finish with it before this method returns.
    const CString unit = ProduceDetailedText(L"IDS_FRAME_RATE_UNIT", L"fps");
    FillList(m_cbFrameRate, m_params.frameRates,
             [&unit](const CString& value) { return value + L" " + unit; });
    // The edit has no value for forever, so a stored 0 gives m_nLoop 1, a checked box and disabled
    // edit and spin. A stored 5 gives 5, an unchecked box and both enabled.
    const bool forever = m_params.loopCount == 0;
    m_nLoop = forever ? kMinLoops : m_params.loopCount;
    m_chkLoopForever.SetChecked(forever ? TRUE : FALSE);
    m_editLoop.EnableWindow(forever ? FALSE : TRUE);
    m_spinLoop.EnableWindow(forever ? FALSE : TRUE);
}

BOOL CDlgProduceGIFDetailedSetting::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == kLoopForeverId && HIWORD(wParam) == BN_CLICKED) {
        OnLoopForever();
        return TRUE;
    }
    return CProduceSettingDlgBase::OnCommand(wParam, lParam);
}

BOOL CDlgProduceGIFDetailedSetting::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header && header->code == UDN_DELTAPOS && header->idFrom == kLoopSpinId) {
        OnLoopSpin(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
        // UDN_DELTAPOS arrives before the spin control moves its position, and 0 lets that move go
        // ahead.
        if (result)
            *result = 0;
        return TRUE;
    }
    return CProduceSettingDlgBase::OnNotify(wParam, lParam, result);
}

HBRUSH CDlgProduceGIFDetailedSetting::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    if ((ctlColor == CTLCOLOR_STATIC || ctlColor == CTLCOLOR_BTN) && dc) {
        dc->SetTextColor(CUITheme::GetColor089());
        dc->SetBkColor(CUITheme::GetColor086());
        return static_cast<HBRUSH>(m_backgroundBrush);
    }
    return CProduceSettingDlgBase::OnCtlColor(dc, wnd, ctlColor);
}

// Neither m_nLoop nor the edit's text is touched, so unchecking the box brings back the count that
// was there before.
void CDlgProduceGIFDetailedSetting::OnLoopForever() {
    const BOOL counted = m_chkLoopForever.IsChecked() ? FALSE : TRUE;
    m_editLoop.EnableWindow(counted);
    m_spinLoop.EnableWindow(counted);
}

void CDlgProduceGIFDetailedSetting::OnLoopSpin(int delta) {
    // Fetches a number typed since the last exchange, so that the step starts from what the user
    // sees.
    UpdateData(TRUE);
    // Just the sign of delta counts: from 41 a delta of 3 gives 42. At 100 a step up, or at 1 a
    // step down, leaves the count as it is.
    if (delta > 0 && m_nLoop < kMaxLoops)
        ++m_nLoop;
    else if (delta < 0 && m_nLoop > kMinLoops)
        --m_nLoop;
    m_editLoop.SetWindowText(FormatOptionInteger(m_nLoop));
}

void CDlgProduceGIFDetailedSetting::OnOK() {
    // On false the dialog stays open, and neither the frame rate nor the loop count is stored.
    if (!StoreCodecAndConfirmedSize())
        return;
    StoreChoice(m_cbFrameRate, m_params.frameRates, &CProduceOptions::outputVideoFrameRate);
    m_params.loopCount = m_chkLoopForever.IsChecked() ? 0 : m_nLoop;
    // m_params already has the loop count here, so the dialog's own choices are updated even when
    // the options cannot be reached or locked. The guard's scope ends before the dialog closes.
    if (COptions* options = GetOptions()) {
        LockedHolderGuard<CProduceOptions> guard(options->GetProduceOptions());
        if (CProduceOptions* produce = guard.LockOptionsGroup())
            produce->outputLoopCount = m_params.loopCount;
    }
    EndDialog(IDOK);
}

void CDlgProduceGIFDetailedSetting::LayoutControls() {
    const auto X = [](int n) { return CDpiScale::ScaleX(n); };
    const auto Y = [](int n) { return CDpiScale::ScaleY(n); };
    const Grid grid = ComputeGrid();
    PlaceGroup(m_grpFormat, 50, 57);
    // The format group ends at 50 + 57 = 107, and 15 more leaves the gap between the groups, so
    // this one starts at 122.
    PlaceGroup(m_grpVideo, 50 + 57 + 15, 130);
    PlaceRow(grid, 69, &m_lblFormat, &m_stcFormatName, nullptr, nullptr);
    PlaceRow(grid, 146, &m_lblVideoCodec, &m_cbVideoCodec, &m_lblSize, &m_cbSize);
    PlaceCustomSizeRow(grid, 146);
    // The loop row passes no list control, because the edit and the spin share that column and are
    // placed by hand below.
    PlaceRow(grid, 198, &m_lblLoop, nullptr, &m_lblFrameRate, &m_cbFrameRate);
    const int listEnd = grid.leftList + 2 * grid.unit;
    // The grid's values are already in pixels, so only the design numbers go through X and Y. The
    // spin takes the last 22 units of the list column and the edit the rest.
    const int spinLeft = listEnd - X(22);
    m_editLoop.MoveWindow(grid.leftList, Y(198), spinLeft - grid.leftList, Y(28), TRUE);
    m_spinLoop.MoveWindow(spinLeft, Y(198), X(22), Y(28), TRUE);
    // 198 + 28 + 6 = 232 puts the box 6 units under the edit; the sum is scaled once, so rounding
    // does not add up.
    m_chkLoopForever.MoveWindow(grid.leftLabel, Y(198 + 28 + 6), listEnd - grid.leftLabel, Y(22),
                                TRUE);
    PlaceOkCancel();
}
