/*
 * Runs the page for the recording frame rate and the audio format. The constructor takes the
 * stored list positions, OnInitDialog fills the lists from fixed frame rates and the profile
 * index, and positions outside a list fall back to 0. ApplyToOptions stores the positions and,
 * through a second profile file, turns the chosen audio property into channels, bits and sample
 * rate. The audio controls are hidden but still filled and applied.
 */
#include "recorder/InputDlg.h"

#include "controls/DpiScale.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "recorder/AudioProfiles.h"
#include "recorder/InputOptions.h"
#include "recorder/LangText.h"

namespace recorder {

namespace {

constexpr wchar_t kSection[] = L"InputOptionDlg";
// The trailing space separates the number from the unit added in FillLists, giving "60 fps". The
// options store the position, not the rate, so 1 means 60 and reordering would change what saved
// settings mean.
constexpr const wchar_t* kFrameRateNumbers[CInputDlg::kFrameRateCount] = {L"120 ", L"60 ", L"30 ",
                                                                          L"15 ",  L"10 ", L"1 "};

int X(int n) {
    return CDpiScale::ScaleX(n);
}
int Y(int n) {
    return CDpiScale::ScaleY(n);
}

template <typename Use>
void WithInput(Use&& use) {
    WithAppGroup<CInputOptions>(&COptions::GetInputOptions, std::forward<Use>(use));
}

} // namespace

// These positions are taken as stored; FillLists checks them once the lists have entries.
CInputDlg::CInputDlg(CWnd* parent) : COptionPage(IDD, parent) {
    WithInput([&](CInputOptions& g) { m_propertySel = g.GetAudioPropertySel(); });
    WithInput([&](CInputOptions& g) { m_formatSel = g.GetAudioFormatSel(); });
    WithInput([&](CInputOptions& g) { m_frameRateSel = g.GetVideoFrameRateSel(); });
}

CInputDlg::~CInputDlg() = default;

CString CInputDlg::ProfileFolder() const {
    // A folder set in m_profileFolder wins over the one below the program folder.
    if (!m_profileFolder.IsEmpty())
        return m_profileFolder;
    const CKestraCaptureApp* app = GetKestraCaptureApp();
    return (app ? app->GetProgramFolder() : CString()) + L"/Profiles";
}

void CInputDlg::DoDataExchange(CDataExchange* dx) {
    COptionPage::DoDataExchange(dx);
    DDX_Control(dx, 1228, m_videoGroup);
    DDX_Control(dx, 1229, m_frameRateLabel);
    DDX_Control(dx, 1101, m_frameRateList);
    DDX_Control(dx, 1230, m_audioGroup);
    DDX_Control(dx, 1231, m_formatLabel);
    DDX_Control(dx, 1167, m_formatList);
    DDX_Control(dx, 1232, m_propertyLabel);
    DDX_Control(dx, 1233, m_propertyList);
}

BOOL CInputDlg::OnInitDialog() {
    COptionPage::OnInitDialog();
    InitTexts();
    FillLists();
    return TRUE;
}

void CInputDlg::InitTexts() {
    SetUpGroupBox(m_videoGroup,
                  LoadLangIniString(kSection, L"IDS_STATIC_INPUT_OPTION_VIDEO_GROUP", L"Video"));
    SetUpGroupBox(m_audioGroup,
                  LoadLangIniString(kSection, L"IDS_STATIC_INPUT_OPTION_AUDIO_GROUP", L"Audio"));
    SetUpLabel(m_frameRateLabel,
               LoadLangIniString(kSection, L"IDS_STATIC_INPUT_OPTION_LIMIT_RATE",
                                 L"Limit screen recording frame rate to:"),
               0xFFFFFF);
    SetUpLabel(m_formatLabel,
               LoadLangIniString(kSection, L"IDS_STATIC_INPUT_OPTION_AUDIO_FORMAT", L"Format:"),
               0xFFFFFF);
    SetUpLabel(m_propertyLabel,
               LoadLangIniString(kSection, L"IDS_STATIC_INPUT_OPTION_AUDIO_PROPERTY", L"Property:"),
               0xFFFFFF);
    m_formatLabel.SetLeftAligned(TRUE);
    m_propertyLabel.SetLeftAligned(TRUE);
    for (CRFComboBox* list : {&m_frameRateList, &m_formatList, &m_propertyList})
        SetUpComboBox(*list);
    // Hiding leaves the lists and their selections usable, which FillLists and ApplyToOptions
    // depend on.
    for (CWnd* hidden : std::initializer_list<CWnd*>{&m_audioGroup, &m_formatLabel, &m_formatList,
                                                     &m_propertyLabel, &m_propertyList})
        hidden->ShowWindow(SW_HIDE);
}

void CInputDlg::FillLists() {
    const CString fps = LoadLangIniString(kSection, L"IDS_STATIC_INPUT_OPTION_FPS", L"fps");
    m_frameRates.clear();
    for (const wchar_t* number : kFrameRateNumbers)
        m_frameRates.push_back(CString(number) + fps);
    FillComboBox(m_frameRateList, m_frameRates);
    // A stored 7 does not fit the six entries and becomes 0, the 120 fps entry.
    if (m_frameRateSel < 0 || m_frameRateSel >= m_frameRateList.GetCount())
        m_frameRateSel = 0;
    m_frameRateList.SetCurSel(m_frameRateSel);

    OpenProfileIndex();
    // The formats must come first, because the property list is built for the chosen format.
    // m_formatSel is not yet checked here; ChosenFormat falls back to entry 0 by itself, the same
    // entry the check below selects.
    FillFormatList();
    FillPropertyList();
    if (m_formatSel < 0 || m_formatSel >= m_formatList.GetCount())
        m_formatSel = 0;
    m_formatList.SetCurSel(m_formatSel);
    if (m_propertySel < 0 || m_propertySel >= m_propertyList.GetCount())
        m_propertySel = 0;
    m_propertyList.SetCurSel(m_propertySel);
}

void CInputDlg::OpenProfileIndex() {
    m_profiles.Open(ProfileFolder() + L"/Index_sc.xml");
}

void CInputDlg::FillFormatList() {
    m_formatNames = m_profiles.FormatNames();
    FillComboBox(m_formatList, m_formatNames);
}

// Empty when the index gave no formats, which makes FillPropertyList stop with no ids.
CString CInputDlg::ChosenFormat() const {
    if (m_formatNames.empty())
        return CString();
    const bool inside = m_formatSel >= 0 && m_formatSel < static_cast<int>(m_formatNames.size());
    return m_formatNames[inside ? static_cast<size_t>(m_formatSel) : 0];
}

void CInputDlg::FillPropertyList() {
    m_propertyIds.clear();
    const CString format = ChosenFormat();
    if (format.IsEmpty())
        return;
    m_propertyIds = m_profiles.PropertyIds(format);
    std::vector<CString> labels;
    // The format name serves as the section and the id as the key, and the id is also the default,
    // so a property without a text shows its id. Labels and m_propertyIds share their order: the
    // selected position finds the id in ApplyToOptions.
    for (const CString& id : m_propertyIds)
        labels.push_back(LoadLangIniString(format.GetString(), id.GetString(), id.GetString()));
    FillComboBox(m_propertyList, labels);
}

void CInputDlg::ApplyToOptions() {
    const int frameRate = m_frameRateList.GetCurSel();
    // Stored before the data file is opened, so the frame rate is kept even if the audio profiles
    // cannot be read.
    WithInput([&](CInputOptions& g) { g.SetVideoFrameRateSel(frameRate); });

    CAudioProfileData data;
    if (!data.Open(ProfileFolder() + L"/Data_sc.xml"))
        return;
    const int formatSel = m_formatList.GetCurSel();
    WithInput([&](CInputOptions& g) { g.SetAudioFormatSel(formatSel); });
    const CString formatText = SelectedText(m_formatList);
    const int propertySel = m_propertyList.GetCurSel();
    WithInput([&](CInputOptions& g) { g.SetAudioPropertySel(propertySel); });
    // The position is -1 without a selection; it must be ruled out before the cast to size_t,
    // which would turn it into a huge index.
    if (propertySel < 0 || propertySel >= static_cast<int>(m_propertyIds.size()))
        return;
    const std::optional<AudioFormatValues> values =
        data.Values(formatText, m_propertyIds[static_cast<size_t>(propertySel)]);
    // Without values for this format and property, the stored channels, bits and sample rate stay
    // as they were.
    if (!values)
        return;
    WithInput([&](CInputOptions& g) { g.SetAudioChannel(values->channels); });
    WithInput([&](CInputOptions& g) { g.SetAudioBitPerSample(values->bitsPerSample); });
    WithInput([&](CInputOptions& g) { g.SetAudioSamplePerSecond(values->samplesPerSecond); });
}

BOOL CInputDlg::PreTranslateMessage(MSG* msg) {
    // Enter is consumed here so that it does not reach the dialog's default button.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN)
        return TRUE;
    return COptionPage::PreTranslateMessage(msg);
}

void CInputDlg::LayoutControls() {
    if (!m_videoGroup.GetSafeHwnd() || !m_audioGroup.GetSafeHwnd())
        return;
    CRect r;
    GetClientRect(&r);
    const int L = r.left + X(5);
    const int T = r.top + Y(5);
    const int RR = r.right - X(5);
    const int L2 = L + X(16);
    m_videoGroup.MoveWindow(L, T, RR - L, Y(97), TRUE);
    m_frameRateLabel.MoveWindow(L2, T + Y(29), RR - X(16) - L2, Y(30), TRUE);
    m_frameRateList.MoveWindow(L2, T + Y(29) + Y(30) + Y(6), RR - X(16) - L2, Y(22), TRUE);
    // Unscaled in a client area starting at 0, the video group runs from 5 to 102 and the audio
    // group from 122 to 217, with its rows at 149 and 182. The hidden audio controls are placed as
    // well.
    const int A = T + Y(97) + Y(20);
    m_audioGroup.MoveWindow(L, A, RR - L, Y(95), TRUE);
    const int B = A + Y(27);
    const int listLeft = L2 + X(70);
    m_formatLabel.MoveWindow(L2, B, X(70), Y(22), TRUE);
    m_formatList.MoveWindow(listLeft, B, RR - X(16) - listLeft, Y(22), TRUE);
    const int P = B + Y(22) + Y(11);
    m_propertyLabel.MoveWindow(L2, P, X(70), Y(22), TRUE);
    m_propertyList.MoveWindow(listLeft, P, RR - X(16) - listLeft, Y(22), TRUE);
}

} // namespace recorder
