/*
 * Shows the facts of one media item in a dialog driven by two tables, m_groups and m_rows. A
 * derived constructor fills the tables with ids, captions and unscaled positions; DoDataExchange
 * then makes and binds one control per entry. OnInitDialog has the derived Fill write the values
 * into the rows, and after that StyleControls copies them to the controls and LayoutControls
 * places them. Fill runs once, so the item has to be set before the dialog opens and must stay
 * alive until then. Rows are found by the id of their label control.
 */
#include "library/MediaDetailsDialogs.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "document/MediaInfo.h"
#include "document/TextHelpers.h"
#include "document/TimeCode.h"
#include "shell/MultiLanguage.h"

#include <cmath>

namespace {

CString MediaText(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(L"LibrarayMedia", key, english);
}

CString NotAvailable() {
    return GetMultiLanguage()->GetString(L"ProduceWelcomePage", L"IDS_STATIC_NOT_AVAILABLE",
                                         L"N/A");
}

// The format must hold exactly one conversion, for an int.
CString Number(LPCWSTR format, int value) {
    CString text;
    text.Format(format, value);
    return text;
}

CTimeStamp DurationTime(double seconds) {
    const double whole = std::floor(seconds);
    return CTimeStamp(std::int32_t(whole), std::int32_t((seconds - whole) * 30), 0, 30);
}

// Ids of the rows every dialog shares.
constexpr UINT kSourceGroup = 323, kSourceFile = 324, kDuration = 326, kSize = 328, kModified = 330;
// Row ids go up in twos because the value control's id is the label's plus 1: 333 labels the audio
// rate and 334 shows it. Group ids stand alone.
constexpr UINT kAudioGroup = 332, kAudioRate = 333, kAudioBitrate = 335, kChannels = 337,
               kAudioFormat = 339;
constexpr UINT kVideoGroup = 341, kWidth = 342, kHeight = 344, kVideoBitrate = 346,
               kVideoRate = 348, kVideoFormat = 350;
constexpr UINT kImageGroup = 354, kDimension = 355, kColors = 357, kImageFormat = 359;

CString SourceFileLabel() {
    return MediaText(L"IDS_LIBRARY_MEDIA_MEDIA_SOURCE_FILE", L"Source File:");
}

} // namespace

CString ColorsText(int bitDepth) {
    if (bitDepth > 8)
        return Number(L"%db", bitDepth);
    // Depth 8 gives 256 and depth 1 gives 2. A negative depth counts as 0 and gives 1, as shifting
    // by a negative number is undefined.
    return Number(L"%d", 1 << std::max(0, bitDepth));
}

CString ChannelsText(int channels) {
    if (channels == 1)
        return L"1 (" + MediaText(L"IDS_LIBRARY_MEDIA_MEDIA_MONO", L"mono") + L")";
    if (channels == 2)
        return L"2 (" + MediaText(L"IDS_LIBRARY_MEDIA_MEDIA_STEREO", L"stereo") + L")";
    return Number(L"%d", channels);
}

// Both measures are unscaled. The height is that of the whole window, title strip included, while
// okTop counts from below the strip.
CMediaDetailsDialogBase::CMediaDetailsDialogBase(UINT templateId, int height, int okTop,
                                                 CWnd* parent)
    : CCustomBaseDlg(templateId, parent), m_height(height), m_okTop(okTop) {}

// Runs again on each UpdateData, so the controls are made only the first time. The tables must be
// complete by then: a row added later would have no control at its index.
void CMediaDetailsDialogBase::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    // Made here, once the rows are known, so that each control object has a stable address.
    if (m_groupBoxes.size() != m_groups.size()) {
        // Controls match table entries by index, here and in StyleControls and LayoutControls.
        m_groupBoxes.resize(m_groups.size());
        m_labels.resize(m_rows.size());
        m_values.resize(m_rows.size());
    }
    for (size_t i = 0; i < m_groups.size(); ++i)
        DDX_Control(dx, int(m_groups[i].id), m_groupBoxes[i]);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        DDX_Control(dx, int(m_rows[i].labelId), m_labels[i]);
        DDX_Control(dx, int(m_rows[i].valueId), m_values[i]);
    }
    DDX_Control(dx, IDOK, m_ok);
}

// The base call binds the controls, so it comes first. Fill precedes StyleControls, which copies
// the row values, and LayoutControls, because Fill may hide or move a row. The explicit layout at
// the end does not depend on the resize having sent a size message.
BOOL CMediaDetailsDialogBase::OnInitDialog() {
    CCustomBaseDlg::OnInitDialog();
    SetWindowText(MediaText(L"IDS_LIBRARY_MEDIA_MEDIA_DETAILS", L"Media Details"));
    Fill();
    StyleControls();
    SetWindowPos(nullptr, 0, 0, CDpiScale::ScaleX(480), CDpiScale::ScaleY(m_height),
                 SWP_NOZORDER | SWP_NOMOVE);
    CenterWindow();
    LayoutControls();
    return TRUE;
}

CMediaDetailsDialogBase::Row& CMediaDetailsDialogBase::RowOf(UINT labelId) {
    for (Row& row : m_rows)
        if (row.labelId == labelId)
            return row;
    // An unknown id yields this shared spare row, so callers can write without checking; what is
    // written there is not displayed. Use FindRow to learn whether a row exists.
    static Row none{0, 0, 0, {}, {}, false};
    return none;
}

const CMediaDetailsDialogBase::Row* CMediaDetailsDialogBase::FindRow(UINT labelId) const {
    for (const Row& row : m_rows)
        if (row.labelId == labelId)
            return &row;
    return nullptr;
}

CString CMediaDetailsDialogBase::ValueOf(UINT labelId) const {
    const Row* row = FindRow(labelId);
    return row ? row->value : CString();
}

void CMediaDetailsDialogBase::FillSource(const CMediaInfo& item, bool withDuration) {
    RowOf(kSourceFile).value = item.GetPath();
    // The still dialog has no Duration row and passes false.
    if (withDuration)
        RowOf(kDuration).value = FormatTimeCode(DurationTime(item.GetDuration()));
    RowOf(kSize).value = FormatFileSize(item.GetFileSize(), true);
    RowOf(kModified).value = item.GetModifiedTimeText();
}

// A null sound is a normal case, a video without an audio track. The flag decides how an empty
// format text is shown: the video dialog turns it into "N/A", the audio dialog leaves it blank.
void CMediaDetailsDialogBase::FillSound(const CAudioInfo* sound, bool emptyFormatUnavailable) {
    if (!sound) {
        for (UINT id : {kAudioRate, kAudioBitrate, kChannels, kAudioFormat})
            RowOf(id).value = NotAvailable();
        return;
    }
    RowOf(kAudioRate).value = Number(L"%d Hz", sound->GetSampleRate());
    // Whole kilobits, rounded down: 128500 shows as 128 kbps.
    RowOf(kAudioBitrate).value = Number(L"%d kbps", sound->GetBitRate() / 1000);
    RowOf(kChannels).value = ChannelsText(sound->GetChannels());
    const CString format = sound->GetFormatText();
    RowOf(kAudioFormat).value =
        format.IsEmpty() && emptyFormatUnavailable ? NotAvailable() : format;
}

// Copies captions, texts and visibility from the tables into the controls. A later change to a row
// stays unseen until this runs again.
void CMediaDetailsDialogBase::StyleControls() {
    for (size_t i = 0; i < m_groups.size(); ++i)
        m_groupBoxes[i].SetCaption(m_groups[i].caption, CUITheme::GetColor087(),
                                   CUITheme::GetColor088());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // Label and value get the same look, and a hidden row hides both of them.
        for (auto [control, text] :
             {std::pair<CRFStatic*, const CString*>{&m_labels[i], &m_rows[i].label},
              {&m_values[i], &m_rows[i].value}}) {
            control->SetBkColor(CUITheme::GetColor086());
            control->SetTextColors(CUITheme::GetColor089(), RGB(255, 255, 255));
            control->SetEndEllipsis(TRUE);
            control->SetText(*text);
            control->ShowWindow(m_rows[i].shown ? SW_SHOW : SW_HIDE);
        }
    }
    m_ok.SetWindowText(GetMultiLanguage()->GetString(L"Common", L"IDS_APP_OK", L"OK"));
    m_ok.SetTheme(CThemedButton::kDarkTheme);
    m_ok.SetChecked(FALSE);
}

void CMediaDetailsDialogBase::OnSize(UINT type, int cx, int cy) {
    CCustomBaseDlg::OnSize(type, cx, cy);
    LayoutControls();
}

void CMediaDetailsDialogBase::LayoutControls() {
    // Size messages can arrive while the dialog is still being created, before the controls are
    // bound; there is nothing to place then.
    if (!m_ok.GetSafeHwnd() || m_groupBoxes.size() != m_groups.size())
        return;
    const int title = CDpiScale::ScaleYByStep(kTitleHeight);
    // Takes edges, not sizes, and scales each edge before subtracting. A label's right edge and
    // its value's left edge are both 120, so they land on the same pixel at any scale. The title
    // strip is added to the top only and leaves the height alone.
    const auto place = [title](CWnd& control, int left, int top, int right, int bottom) {
        if (control.GetSafeHwnd())
            control.MoveWindow(CDpiScale::ScaleX(left), CDpiScale::ScaleY(top) + title,
                               CDpiScale::ScaleX(right) - CDpiScale::ScaleX(left),
                               CDpiScale::ScaleY(bottom) - CDpiScale::ScaleY(top), TRUE);
    };
    for (size_t i = 0; i < m_groups.size(); ++i)
        place(m_groupBoxes[i], 15, m_groups[i].top, 465, m_groups[i].bottom);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        place(m_labels[i], 25, m_rows[i].top, 120, m_rows[i].top + 15);
        place(m_values[i], 120, m_rows[i].top, 460, m_rows[i].top + 15);
    }
    place(m_ok, 390, m_okTop, 465, m_okTop + 23);
}

namespace {

using Row = CMediaDetailsDialogBase::Row;

// Relies on the value control's id following the label's. The value stays empty until Fill.
Row MakeRow(UINT labelId, int top, LPCWSTR key, LPCWSTR english) {
    return Row{labelId, labelId + 1, top, MediaText(key, english), {}, true};
}

// Rows are 20 apart: 30, 50, 70 and 90 with a duration, 30, 50 and 70 without. That is why the
// still dialog's Source group ends at 95 and the others at 115.
std::vector<Row> SourceRows(bool withDuration) {
    std::vector<Row> rows{Row{kSourceFile, kSourceFile + 1, 30, SourceFileLabel(), {}, true}};
    int top = 50;
    if (withDuration) {
        rows.push_back(MakeRow(kDuration, top, L"IDS_LIBRARY_MEDIA_MEDIA_DURATION", L"Duration:"));
        top += 20;
    }
    rows.push_back(MakeRow(kSize, top, L"IDS_LIBRARY_MEDIA_MEDIA_SIZE", L"Size:"));
    rows.push_back(MakeRow(kModified, top + 20, L"IDS_LIBRARY_MEDIA_MEDIA_MODIFIED", L"Modified:"));
    return rows;
}

// Format, Rate, Bitrate, Channels from the group's first row.
void AddSoundRows(std::vector<Row>& rows, int first) {
    rows.push_back(MakeRow(kAudioFormat, first, L"IDS_LIBRARY_MEDIA_MEDIA_FORMAT", L"Format:"));
    rows.push_back(MakeRow(kAudioRate, first + 20, L"IDS_LIBRARY_MEDIA_MEDIA_RATE", L"Rate:"));
    rows.push_back(
        MakeRow(kAudioBitrate, first + 40, L"IDS_LIBRARY_MEDIA_MEDIA_BITRATE", L"Bitrate:"));
    rows.push_back(
        MakeRow(kChannels, first + 60, L"IDS_LIBRARY_MEDIA_MEDIA_CHANNELS", L"Channels:"));
}

CMediaDetailsDialogBase::Group SourceGroup(int bottom) {
    return {kSourceGroup, 10, bottom, MediaText(L"IDS_LIBRARY_MEDIA_MEDIA_SOURCE", L"Source")};
}

CMediaDetailsDialogBase::Group AudioGroup(int top, int bottom) {
    return {kAudioGroup, top, bottom, MediaText(L"IDS_LIBRARY_MEDIA_MEDIA_AUDIO", L"Audio")};
}

} // namespace

// Positions are fixed by hand, so a new row means moving everything below it, the group edges, the
// OK button and the window height.
CVideoDetailsDialog::CVideoDetailsDialog(CWnd* parent)
    : CMediaDetailsDialogBase(IDD, 440, 375, parent) {
    m_groups = {SourceGroup(115),
                {kVideoGroup, 125, 250, MediaText(L"IDS_LIBRARY_MEDIA_MEDIA_VIDEO", L"Video")},
                AudioGroup(260, 365)};
    m_rows = SourceRows(true);
    m_rows.push_back(MakeRow(kVideoFormat, 145, L"IDS_LIBRARY_MEDIA_MEDIA_FORMAT", L"Format:"));
    m_rows.push_back(MakeRow(kWidth, 165, L"IDS_LIBRARY_MEDIA_MEDIA_WIDTH", L"Width:"));
    m_rows.push_back(MakeRow(kHeight, 185, L"IDS_LIBRARY_MEDIA_MEDIA_HEIGHT", L"Height:"));
    m_rows.push_back(MakeRow(kVideoBitrate, 205, L"IDS_LIBRARY_MEDIA_MEDIA_BITRATE", L"Bitrate:"));
    m_rows.push_back(MakeRow(kVideoRate, 225, L"IDS_LIBRARY_MEDIA_MEDIA_RATE", L"Rate:"));
    // Puts the sound rows at 280, 300, 320 and 340. Each is 15 high, so the last ends at 355,
    // inside the group's bottom of 365.
    AddSoundRows(m_rows, 280);
}

void CVideoDetailsDialog::Fill() {
    // Without an item the dialog still opens, with labels and empty values.
    if (!m_item)
        return;
    FillSource(*m_item, true);
    RowOf(kWidth).value = Number(L"%d pixels", m_item->GetWidth());
    RowOf(kHeight).value = Number(L"%d pixels", m_item->GetHeight());
    const int kbps = m_item->GetBitRate() / 1000;
    RowOf(kVideoBitrate).value = Number(L"%d kbps", kbps);
    // True for any bit rate under 1000, which would otherwise read "0 kbps".
    if (kbps < 1) {
        // The Rate row takes the hidden Bitrate row's place.
        RowOf(kVideoBitrate).shown = false;
        RowOf(kVideoRate).top = 205;
    }
    CString rate;
    rate.Format(L"%.2f ", m_item->GetFrameRate());
    RowOf(kVideoRate).value =
        rate + GetMultiLanguage()->GetString(L"ProduceDetailedDlg", L"IDS_FRAME_RATE_UNIT", L"fps");
    RowOf(kVideoFormat).value = m_item->GetFormatText();
    // The pointer is used only during this call and is not kept.
    FillSound(m_item->GetAudioInfo().get(), true);
}

CAudioDetailsDialog::CAudioDetailsDialog(CWnd* parent)
    : CMediaDetailsDialogBase(IDD, 310, 240, parent) {
    m_groups = {SourceGroup(115), AudioGroup(125, 230)};
    m_rows = SourceRows(true);
    AddSoundRows(m_rows, 145);
}

// The sound file is both the source and the sound, so the same item feeds both calls and the "N/A"
// rows for a missing sound do not arise.
void CAudioDetailsDialog::Fill() {
    if (!m_item)
        return;
    FillSource(*m_item, true);
    FillSound(m_item, false);
}

// With no Duration row, the Image Info group and all below it sit 20 higher than a group after a
// full Source section would.
CImageDetailsDialog::CImageDetailsDialog(CWnd* parent)
    : CMediaDetailsDialogBase(IDD, 265, 200, parent) {
    m_groups = {
        SourceGroup(95),
        {kImageGroup, 105, 190, MediaText(L"IDS_LIBRARY_MEDIA_MEDIA_IMAGE", L"Image Info")}};
    m_rows = SourceRows(false);
    m_rows.push_back(MakeRow(kImageFormat, 125, L"IDS_LIBRARY_MEDIA_MEDIA_FORMAT", L"Format:"));
    m_rows.push_back(MakeRow(kDimension, 145, L"IDS_LIBRARY_MEDIA_MEDIA_DIMENSION", L"Dimension:"));
    m_rows.push_back(MakeRow(kColors, 165, L"IDS_LIBRARY_MEDIA_MEDIA_COLORS", L"Colors:"));
}

void CImageDetailsDialog::Fill() {
    if (!m_item)
        return;
    FillSource(*m_item, false);
    CString dimension;
    dimension.Format(L"%dx%d", m_item->GetWidth(), m_item->GetHeight());
    RowOf(kDimension).value = dimension;
    // A depth of 24 shows as "24b", a depth of 8 as "256".
    RowOf(kColors).value = ColorsText(m_item->GetBitDepth());
    RowOf(kImageFormat).value = m_item->GetFormatText();
}
