/*
 * Runs the page that sets the webcam picture's position and size. The slider counts from 0 while
 * options, label and preview use percent, so kSizeOffset is added or removed wherever a value
 * crosses between them. Opening the page creates the slider, corrects and loads the stored values
 * and shows them. Dragging then updates only the label and preview, and ApplyToOptions stores the
 * size.
 */
#include "recorder/WebcamDlg.h"

#include "controls/DpiScale.h"
#include "recorder/LangText.h"
#include "recorder/WatermarkDlg.h"
#include "recorder/WebCamOptions.h"

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"WebcamOptionDlg";
// The slider's position p stands for p + 10 percent.
constexpr int kSizeOffset = 10;

int X(int n) {
    return CDpiScale::ScaleX(n);
}
int Y(int n) {
    return CDpiScale::ScaleY(n);
}

// The page's one way to the webcam options; each call is a separate access, so two values read in
// two calls are not one snapshot.
template <typename Use>
void WithWebcam(Use&& use) {
    WithAppGroup<CWebCamOptions>(&COptions::GetWebCamOptions, std::forward<Use>(use));
}

} // namespace

BEGIN_MESSAGE_MAP(CWebcamDlg, COverlayPage)
ON_MESSAGE(WM_RFSLIDER_POSITION, OnSizeChanged)
END_MESSAGE_MAP()

CWebcamDlg::CWebcamDlg(CWnd* parent) : COverlayPage(IDD, 1251, parent) {}

CWebcamDlg::~CWebcamDlg() = default;

void CWebcamDlg::DoDataExchange(CDataExchange* dx) {
    COverlayPage::DoDataExchange(dx);
    DDX_Control(dx, 1162, m_webcamGroup);
    DDX_Control(dx, 1250, m_positionGroup);
    DDX_Control(dx, 1260, m_sizeGroup);
    DDX_Control(dx, 1261, m_preview);
    DDX_Control(dx, 1262, m_sizeLabel);
}

BOOL CWebcamDlg::OnInitDialog() {
    COverlayPage::OnInitDialog();
    // Has to run before LoadFromOptions, which asks the slider created here for its range.
    InitTexts();
    LoadFromOptions();
    return TRUE;
}

void CWebcamDlg::InitTexts() {
    SetUpGroupBox(m_webcamGroup,
                  LoadLangIniString(kSection, L"IDS_STATIC_WEBCAM_OPTION_WEBCAM_GROUP", L"Webcam"));
    SetUpGroupBox(
        m_positionGroup,
        LoadLangIniString(kSection, L"IDS_STATIC_WEBCAM_OPTION_POSITION_GROUP", L"Position"));
    SetUpGroupBox(m_sizeGroup,
                  LoadLangIniString(kSection, L"IDS_STATIC_WEBCAM_OPTION_SIZE_GROUP", L"Size"));
    m_positions.InitImages();
    // Positions 0 to 40 plus the offset of 10 give 10 to 50 percent. A change to either number
    // shifts the sizes the user can choose.
    CreateOverlaySlider(m_slider, this, kSliderId, 0, 40);
    m_sizeLabel.SetBkColor(kRecorderBackgroundColor);
    m_sizeLabel.SetTextColors(kRecorderTextColor, 0xFFFFFF);
}

void CWebcamDlg::LoadFromOptions() {
    int position = 4;
    WithWebcam([&](CWebCamOptions& g) { position = g.GetPosition(); });
    SelectPosition(position);
    int minimum = 0;
    int maximum = 0;
    m_slider.GetRange(minimum, maximum);
    int size = kSizeOffset;
    WithWebcam([&](CWebCamOptions& g) {
        size = g.GetSize();
        // The stored percent is compared as a slider position. A stored 5 gives -5 and a stored 80
        // gives 70, both outside 0 to 40, and either one becomes 10 percent. Unlike the
        // watermark's opacity, a bad value falls to the minimum, and it too is written back at
        // once.
        if (size - kSizeOffset < minimum || size - kSizeOffset > maximum) {
            size = minimum + kSizeOffset;
            g.SetSize(size);
        }
    });
    // The slider takes the position and ShowSize the percent: a size of 30 puts the slider at 20
    // and the label at "30%".
    m_slider.SetPosition(size - kSizeOffset);
    CString theme;
    if (CKestraCaptureApp* app = GetKestraCaptureApp())
        theme = app->GetThemeFolder();
    // No separator is added between folder and file, so the folder text has to bring its own.
    // Without an application object it is empty and the path is relative.
    m_preview.SetImageFile(theme + L"Screen Capture/Screen_Capture_Camera_View.png");
    ShowSize(size);
}

// Expects percent, not a slider position, so callers add the offset first.
void CWebcamDlg::ShowSize(int size) {
    CString text;
    text.Format(L"%d%%", size);
    m_sizeLabel.SetText(text);
    m_preview.SetSizePercent(size);
}

LRESULT CWebcamDlg::OnSizeChanged(WPARAM position, LPARAM) {
    ShowSize(static_cast<int>(position) + kSizeOffset);
    return 1;
}

void CWebcamDlg::StorePosition(int position) {
    WithWebcam([&](CWebCamOptions& g) { g.SetPosition(position); });
}

void CWebcamDlg::ApplyToOptions() {
    // A slider at 25 is stored as 35 percent.
    const int size = m_slider.GetPos() + kSizeOffset;
    WithWebcam([&](CWebCamOptions& g) { g.SetSize(size); });
}

void CWebcamDlg::LayoutControls() {
    // Until the group boxes are attached and InitTexts has created the slider, a layout request
    // does nothing.
    if (!m_webcamGroup.GetSafeHwnd() || !m_positionGroup.GetSafeHwnd() ||
        !m_sizeGroup.GetSafeHwnd() || !m_slider.GetSafeHwnd())
        return;
    CRect r;
    GetClientRect(&r);
    // The webcam group's top left corner is the origin for the controls inside it. The preview
    // alone takes its left edge from the client area: 21 units, which lines up with the position
    // group at 5 + 16.
    const int x0 = r.left + X(5);
    const int y0 = r.top + Y(5);
    m_webcamGroup.MoveWindow(x0, y0, r.right - X(5) - x0, Y(370), TRUE);
    m_positionGroup.MoveWindow(x0 + X(16), y0 + Y(22), X(158), Y(114), TRUE);
    m_positions.Place({x0 + X(59), x0 + X(86), x0 + X(113)}, {y0 + Y(48), y0 + Y(75), y0 + Y(102)},
                      CSize(X(24), Y(24)));
    // The width is the wanted right edge minus the left edge, so the box grows with the dialog and
    // ends 21 units from the right, level with the preview.
    m_sizeGroup.MoveWindow(x0 + X(186), y0 + Y(22), r.right - X(21) - (x0 + X(186)), Y(114), TRUE);
    m_slider.MoveWindow(x0 + X(205), y0 + Y(73), X(89), Y(14), TRUE);
    m_sizeLabel.MoveWindow(x0 + X(298), y0 + Y(73), X(26), Y(14), TRUE);
    m_preview.MoveWindow(r.left + X(21), y0 + Y(151), r.right - r.left - X(42), Y(203), TRUE);
}

} // namespace recorder
