/*
 * Fills the time stamp options page from the saved annotation options and shows a sample stamp in
 * the chosen look. Opening the page sets the texts and then loads the options; the preview copies
 * its font and colours from the loaded style, so that load has to come first. Later edits of the
 * style stay in the page's own style object until they are stored on request. The time comes from
 * a replaceable function, which lets the sample text be fixed.
 */
#include "recorder/SystemTimeStampDlg.h"

#include "controls/DpiScale.h"
#include "recorder/AnnotationOptions.h"
#include "recorder/LangText.h"

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"SystemTimeStampOptionDlg";

int X(int n) {
    return CDpiScale::ScaleX(n);
}
int Y(int n) {
    return CDpiScale::ScaleY(n);
}

// One field with its pattern below 10 and otherwise.
void AppendField(CString& text, int value, const wchar_t* small, const wchar_t* large) {
    CString piece;
    piece.Format(value < 10 ? small : large, value);
    text += piece;
}

} // namespace

CSystemTimeStampDlg::CSystemTimeStampDlg(CWnd* parent)
    : CTextOverlayPage(IDD, 1183, 1193, 1194, 1195, parent),
      m_clock([] { return std::time(nullptr); }) {}

CSystemTimeStampDlg::~CSystemTimeStampDlg() = default;

void CSystemTimeStampDlg::DoDataExchange(CDataExchange* dx) {
    CTextOverlayPage::DoDataExchange(dx);
    DDX_Control(dx, 1181, m_pageGroup);
    DDX_Control(dx, 1182, m_positionGroup);
    DDX_Control(dx, 1192, m_textGroup);
    DDX_Control(dx, 1196, m_preview);
}

BOOL CSystemTimeStampDlg::OnInitDialog() {
    // The base initialisation comes first: in MFC that is where DoDataExchange attaches the
    // control members the next two calls use.
    CTextOverlayPage::OnInitDialog();
    InitTexts();
    LoadFromOptions();
    return TRUE;
}

CString CSystemTimeStampDlg::FormatCurrentTime() const {
    const std::time_t now = m_clock();
    std::tm local{};
    localtime_r(&now, &local);
    CString text;
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 give 2026 and 03.
    text.Format(L"%d", local.tm_year + 1900);
    // The separators sit inside the patterns, and the day's pattern ends in the space before the
    // hour: the pieces "2026", "-03", "-07 ", "09", ":05" and ":03" join up.
    AppendField(text, local.tm_mon + 1, L"-0%d", L"-%d");
    AppendField(text, local.tm_mday, L"-0%d ", L"-%d ");
    AppendField(text, local.tm_hour, L"0%d", L"%d");
    AppendField(text, local.tm_min, L":0%d", L":%d");
    AppendField(text, local.tm_sec, L":0%d", L":%d");
    return text;
}

void CSystemTimeStampDlg::InitTexts() {
    SetUpGroupBox(m_pageGroup,
                  LoadLangIniString(kSection,
                                    L"IDS_STATIC_SYSTEM_TIMESTAMP_OPTION_SYSTEM_TIMESTAMP_GROUP",
                                    L"System Time Stamp"));
    SetUpGroupBox(m_positionGroup,
                  LoadLangIniString(kSection, L"IDS_STATIC_SYSTEM_TIMESTAMP_OPTION_POSITION_GROUP",
                                    L"Position"));
    SetUpGroupBox(
        m_textGroup,
        LoadLangIniString(kSection, L"IDS_STATIC_SYSTEM_TIMESTAMP_OPTION_TEXT_GROUP", L"Text"));
    m_positions.InitImages();
    m_style.InitTexts(
        LoadLangIniString(kSection, L"IDS_STATIC_SYSTEM_TIMESTAMP_OPTION_TEXT_FONT", L"Font"),
        LoadLangIniString(kSection, L"IDS_STATIC_SYSTEM_TIMESTAMP_OPTION_TEXT_BACKGROUND",
                          L"Background Color"),
        LoadLangIniString(kSection, L"IDS_STATIC_SYSTEM_TIMESTAMP_OPTION_TEXT_TRANSPARENT",
                          L"Transparent background"));
}

void CSystemTimeStampDlg::LoadFromOptions() {
    int position = 5;
    WithAnnotation([&](CAnnotationOptions& g) { position = g.GetTimeStampPosition(); });
    SelectPosition(position);
    m_style.Load(kTimeStampStyle);

    m_preview.SetText(FormatCurrentTime());
    // Needs m_style.Load to have run, as the colours and the font are read from it.
    m_preview.SetBkColor(m_style.BackgroundColor());
    m_preview.SetTextColor(m_style.TextColor());
    m_preview.SetFont(m_style.Font());
    WithAnnotation([&](CAnnotationOptions& g) { position = g.GetTimeStampPosition(); });
    m_preview.SetPosition(position);
    int transparent = 0;
    WithAnnotation([&](CAnnotationOptions& g) { transparent = g.GetTimeStampBkTransparent(); });
    m_preview.SetTransparent(transparent);
}

void CSystemTimeStampDlg::StorePosition(int position) {
    WithAnnotation([&](CAnnotationOptions& g) { g.SetTimeStampPosition(position); });
}

void CSystemTimeStampDlg::ApplyToOptions() {
    m_style.Store(kTimeStampStyle);
}

void CSystemTimeStampDlg::LayoutControls() {
    // The handles are null until DoDataExchange has attached the controls, so an earlier layout
    // request does nothing.
    if (!m_positionGroup.GetSafeHwnd() || !m_textGroup.GetSafeHwnd() || !m_preview.GetSafeHwnd())
        return;
    CRect r;
    GetClientRect(&r);
    const int L = r.left;
    const int T = r.top;
    const int W = r.right - r.left;
    m_pageGroup.MoveWindow(L + X(5), T + Y(5), W - X(10), Y(371), TRUE);
    m_positionGroup.MoveWindow(L + X(21), T + Y(28), X(120), Y(115), TRUE);
    m_positions.Place({L + X(41), L + X(68), L + X(95)}, {T + Y(54), T + Y(81), T + Y(108)},
                      CSize(X(24), Y(24)));
    // The width is chosen so that the box ends 21 units before the right edge, matching the left
    // margin. With unscaled units and W = 600 it runs from 153 to 579, and the buttons inside from
    // 163 to 569.
    m_textGroup.MoveWindow(L + X(153), T + Y(28), W - X(174), Y(115), TRUE);
    m_style.FontButton().MoveWindow(L + X(163), T + Y(54), W - X(194), Y(24), TRUE);
    m_style.BackgroundButton().MoveWindow(L + X(163), T + Y(81), W - X(194), Y(24), TRUE);
    m_style.TransparentBox().MoveWindow(L + X(163), T + Y(108), W - X(194), Y(20), TRUE);
    m_preview.MoveWindow(L + X(21), T + Y(160), W - X(42), Y(205), TRUE);
}

} // namespace recorder
