/*
 * Runs the page on which the user picks the watermark picture, its position and its opacity.
 * Opening the page builds the controls, then copies the stored options into them. After that,
 * browsing and slider moves change only the controls and previews, until ApplyToOptions reads the
 * controls back into the options. Option access goes through WithAnnotation, with window calls
 * kept outside its lambdas. The slider factory defined here also serves the webcam page.
 */
#include "recorder/WatermarkDlg.h"

#include "controls/DpiScale.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/WinUser.h"
#include "recorder/AnnotationOptions.h"
#include "recorder/LangText.h"

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"WatermarkOptionDlg";

int X(int n) {
    return CDpiScale::ScaleX(n);
}
int Y(int n) {
    return CDpiScale::ScaleY(n);
}

CString Text(const wchar_t* key, const wchar_t* english) {
    return LoadLangIniString(kSection, key, english);
}

// The sign is appended after formatting, so the format string needs no escaped percent: 40 becomes
// "40%".
CString Percent(int value) {
    CString text;
    text.Format(L"%d", value);
    return text + L"%";
}

} // namespace

BEGIN_MESSAGE_MAP(CWatermarkDlg, COverlayPage)
ON_MESSAGE(WM_RFSLIDER_POSITION, OnOpacityChanged)
END_MESSAGE_MAP()

void CreateOverlaySlider(CRFSlider& slider, CWnd* parent, UINT id, int minimum, int maximum) {
    // Without an application object the slider is still created and given its range, only without
    // the skin pictures. The skin is set before the window exists.
    if (CKestraCaptureApp* app = GetKestraCaptureApp()) {
        const SkinImage left = app->GetSliderLeftImage();
        const SkinImage right = app->GetSliderRightImage();
        const SkinImage head = app->GetSliderHeadImage();
        slider.SetSkin(kRecorderBackgroundColor, left.bitmap, right.bitmap, head.bitmap,
                       head.Extent(), left.Extent(), TRUE);
    }
    slider.Create(WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS,
                  CRect(0, 0, CDpiScale::ScaleX(89), CDpiScale::ScaleY(14)), parent, id);
    // LoadFromOptions reads this range back to check the stored value, so the numbers passed in
    // here are also the limits for that check.
    slider.SetRange(minimum, maximum);
}

CWatermarkDlg::CWatermarkDlg(CWnd* parent) : COverlayPage(IDD, 1201, parent) {}

CWatermarkDlg::~CWatermarkDlg() = default;

void CWatermarkDlg::DoDataExchange(CDataExchange* dx) {
    // Binds the controls of the dialog template. The slider is absent because InitTexts creates it
    // in code.
    COverlayPage::DoDataExchange(dx);
    DDX_Control(dx, 1122, m_pageGroup);
    DDX_Control(dx, 1197, m_pathLabel);
    DDX_Control(dx, 1198, m_pathField);
    DDX_Control(dx, kBrowseId, m_browseButton);
    DDX_Control(dx, 1200, m_positionGroup);
    DDX_Control(dx, 1210, m_positionPreview);
    DDX_Control(dx, 1211, m_opacityGroup);
    DDX_Control(dx, 1212, m_percentLabel);
    DDX_Control(dx, 1213, m_opacityPreview);
}

BOOL CWatermarkDlg::OnInitDialog() {
    // The order matters: the base call comes first so that the controls are attached, InitTexts
    // then creates the slider, and LoadFromOptions needs that slider's range.
    COverlayPage::OnInitDialog();
    InitTexts();
    LoadFromOptions();
    return TRUE;
}

void CWatermarkDlg::InitTexts() {
    SetUpGroupBox(m_pageGroup, Text(L"IDS_STATIC_WATERMARK_OPTION_WATERMARK_GROUP", L"Watermark"));
    SetUpGroupBox(m_positionGroup,
                  Text(L"IDS_STATIC_WATERMARK_OPTION_POSITION_GROUP", L"Position"));
    SetUpGroupBox(m_opacityGroup, Text(L"IDS_STATIC_WATERMARK_OPTION_OPACITY_GROUP", L"Opacity"));
    // Both labels share one style and start empty. The path label gets its caption just below, the
    // percent label its number in LoadFromOptions.
    for (CRFStatic* label : {&m_pathLabel, &m_percentLabel}) {
        label->SetLeftAligned(TRUE);
        SetUpLabel(*label, CString(), 0xFFFFFF);
    }
    m_pathLabel.SetText(Text(L"IDS_STATIC_WATERMARK_OPTION_WATERMARK", L"Watermark:"));
    m_browseButton.SetWindowText(L"...");
    m_browseButton.SetTheme(CThemedButton::kDarkTheme);
    m_positions.InitImages();
    m_opacityPreview.SetMode(CRFTextPosWnd::kModeCentred);
    // With a range of 0 to 100 the slider's position is the opacity in percent, with no offset to
    // add or remove.
    CreateOverlaySlider(m_slider, this, kSliderId, 0, 100);
}

void CWatermarkDlg::LoadFromOptions() {
    CString path;
    // The path is copied to a local, so the edit field and both previews are filled after the
    // lambda has ended.
    WithAnnotation([&](CAnnotationOptions& g) { path = g.GetWatermarkPath(); });
    m_pathField.SetWindowText(path);
    // This starting value stays in force unless the lambda assigns another.
    int position = 5;
    WithAnnotation([&](CAnnotationOptions& g) { position = g.GetWatermarkPosition(); });
    SelectPosition(position);
    m_positionPreview.SetImageFile(path);
    int minimum = 0;
    int maximum = 0;
    m_slider.GetRange(minimum, maximum);
    int opacity = 0;
    WithAnnotation([&](CAnnotationOptions& g) {
        opacity = g.GetWatermarkOpacity();
        // A value outside the slider's range becomes the maximum, whichever side it missed: with 0
        // to 100, both 130 and -5 turn into 100. The result is written back at once, so options
        // and slider agree even if the page is never applied.
        if (opacity < minimum || opacity > maximum) {
            opacity = maximum;
            g.SetWatermarkOpacity(opacity);
        }
    });
    m_slider.SetPosition(opacity);
    m_percentLabel.SetText(Percent(opacity));
    m_opacityPreview.SetImageFile(path);
    m_opacityPreview.SetOpacity(opacity);
}

// Changes the display only. The stored opacity stays as it was until ApplyToOptions reads the
// slider.
void CWatermarkDlg::ShowOpacity(int opacity) {
    m_opacityPreview.SetOpacity(opacity);
    m_percentLabel.SetText(Percent(opacity));
}

LRESULT CWatermarkDlg::OnOpacityChanged(WPARAM position, LPARAM) {
    ShowOpacity(static_cast<int>(position));
    return 1;
}

// Accepts both kinds of slash and drops the separator itself: "C:\pics\logo.png" gives "C:\pics".
// A bare "logo.png" has no separator and gives an empty string.
CString CWatermarkDlg::InitialFolderOf(const CString& path) {
    const std::wstring text = path.str();
    const size_t separator = text.find_last_of(L"/\\");
    return separator == std::wstring::npos ? CString() : CString(text.substr(0, separator));
}

void CWatermarkDlg::OnBrowse() {
    // One filter entry: the text shown, a bar, then the patterns. The extensions stand in both
    // halves, so a new format has to be added twice.
    const CString filter =
        Text(L"IDS_STATIC_WATERMARK_OPTION_FORMATS", L"Supported Watermark Formats") +
        L" (*.png;*.bmp;*.gif)" + L"|*.png;*.bmp;*.gif|";
    const CString title =
        Text(L"IDS_STATIC_WATERMARK_OPTION_FILE_DIALOG_TITLE", L"Choose Watermark File");
    CString field;
    m_pathField.GetWindowText(field);
    const CString folder = InitialFolderOf(field);
    // OFN_NODEREFERENCELINKS makes the dialog return a chosen shortcut itself instead of its
    // target. The extension test below depends on that, as it would otherwise see the target's
    // extension.
    CFileDialog dialog(TRUE, nullptr, nullptr,
                       OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST |
                           OFN_NODEREFERENCELINKS,
                       filter.GetString(), this, 0, TRUE);
    // The structure takes raw pointers, so title and folder are named locals that live until
    // DoModal has returned.
    dialog.m_ofn.lpstrTitle = title.GetString();
    // Null, not an empty string, says that no starting folder is given, as when the field is empty
    // or holds a bare file name.
    dialog.m_ofn.lpstrInitialDir = folder.IsEmpty() ? nullptr : folder.GetString();
    if (dialog.DoModal() != IDOK)
        return;
    const CString chosen = dialog.GetPathName();
    // A shortcut is neither followed nor taken.
    if (dialog.GetFileExt().CompareNoCase(L"lnk") == 0)
        return;
    // The field is what ApplyToOptions later stores; the options themselves are not touched here.
    m_pathField.SetWindowText(chosen);
    m_positionPreview.SetImageFile(chosen);
    m_opacityPreview.SetImageFile(chosen);
}

BOOL CWatermarkDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The browse click is fully handled here; other commands go on to the base page.
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == kBrowseId) {
        OnBrowse();
        return TRUE;
    }
    return COverlayPage::OnCommand(wParam, lParam);
}

void CWatermarkDlg::OnEnter(HWND focus) {
    // The null test matters: while the button has no window its safe handle is null too, and a
    // null focus would otherwise count as a match.
    if (focus && focus == m_browseButton.GetSafeHwnd())
        OnBrowse();
}

void CWatermarkDlg::StorePosition(int position) {
    WithAnnotation([&](CAnnotationOptions& g) { g.SetWatermarkPosition(position); });
}

void CWatermarkDlg::ApplyToOptions() {
    CString path;
    // Path and opacity are taken from the controls themselves, so there is no cached copy to keep
    // in step with them.
    m_pathField.GetWindowText(path);
    WithAnnotation([&](CAnnotationOptions& g) { g.SetWatermarkPath(path); });
    const int opacity = m_slider.GetPos();
    WithAnnotation([&](CAnnotationOptions& g) { g.SetWatermarkOpacity(opacity); });
}

void CWatermarkDlg::LayoutControls() {
    // The slider is created at the end of InitTexts, so a layout asked for earlier returns without
    // moving anything.
    if (!m_slider.GetSafeHwnd() || !m_pageGroup.GetSafeHwnd() || !m_positionGroup.GetSafeHwnd() ||
        !m_opacityGroup.GetSafeHwnd())
        return;
    CRect r;
    GetClientRect(&r);
    const int L = r.left;
    const int T = r.top;
    const int W = r.right - r.left;
    // Distances are unscaled units passed through X or Y and added to the client origin. The group
    // keeps 5 units free on either side: at a scale of 1 and a client width of 400 it runs from 5
    // to 395.
    m_pageGroup.MoveWindow(L + X(5), T + Y(5), W - X(10), Y(324), TRUE);
    m_pathLabel.MoveWindow(L + X(25), T + Y(34), X(94), Y(22), TRUE);
    m_pathField.MoveWindow(L + X(120), T + Y(34), X(193), Y(22), TRUE);
    m_browseButton.MoveWindow(L + X(318), T + Y(34), X(20), Y(22), TRUE);
    m_positionGroup.MoveWindow(L + X(25), T + Y(71), W - X(50), Y(113), TRUE);
    // Three column lefts and three row tops make the nine cells. The step is 27 units and a cell
    // is 24, which leaves gaps of 3.
    m_positions.Place({L + X(44), L + X(71), L + X(98)}, {T + Y(93), T + Y(120), T + Y(147)},
                      CSize(X(24), Y(24)));
    m_positionPreview.MoveWindow(L + X(192), T + Y(83), X(132), Y(95), TRUE);
    m_opacityGroup.MoveWindow(L + X(25), T + Y(199), W - X(50), Y(111), TRUE);
    m_slider.MoveWindow(L + X(39), T + Y(251), X(89), Y(14), TRUE);
    m_percentLabel.MoveWindow(L + X(136), T + Y(251), X(32), Y(14), TRUE);
    m_opacityPreview.MoveWindow(L + X(194), T + Y(211), X(132), Y(93), TRUE);
}

} // namespace recorder
