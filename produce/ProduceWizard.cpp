/*
 * Runs the assistant as three child pages under shared Back, Next and Cancel buttons: output type,
 * file, then upload. m_pageIndex names the current page, and OnNext is the one way forward: each
 * page must accept its input before the index moves or the dialog ends. A file production ends on
 * the second page with IDOK, while an upload first passes a service check and a modal sign-in.
 * GetResult then assembles the outcome from the pages and the stored produce options, so the
 * wizard object must outlive its dialog.
 */
#include "produce/ProduceWizard.h"

#include "controls/DpiScale.h"
#include "controls/OwnerDraw.h"
#include "controls/StartupLayout.h"
#include "controls/UITheme.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinUser.h"
#include "platform/win/Log.h"
#include "produce/OAuth2LoginDlg.h"
#include "produce/UploadServiceConfig.h"
#include "settings/OptionPageText.h"
#include "settings/Options.h"
#include "settings/ProduceOptions.h"
#include "shell/MultiLanguage.h"

namespace {

// Identifiers, not display texts: TargetOfType compares them exactly, case included, so they must
// match the identifiers of the output profiles.
constexpr wchar_t kFileType[] = L"IDS_GENERAL_PC_FORMAT";
constexpr wchar_t kVimeoType[] = L"IDS_SHARE_TO_VIMEO";

CString Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(L"ProduceWizard", key, english);
}

// An index outside the list, such as -1, or 3 in a list of three, gives an empty text, so a
// profile that lacks a setting needs no check by the caller.
CString Entry(const CProfileParamList& list) {
    return list.current >= 0 && list.current < static_cast<int>(list.values.size())
               ? list.values[static_cast<size_t>(list.current)]
               : CString();
}

CString Lower(CString text) {
    text.MakeLower();
    return text;
}

} // namespace

CProduceWizard::CProduceWizard(CWnd* parent, const CString& programFolder)
    : CCustomBaseDlg(IDD, parent), m_welcomePage(this, programFolder), m_savePage(this),
      m_uploadPage(this) {
    // The project's canvas size replaces the frame size kept from the last production, before any
    // page window exists. A canvas of 1920 by 1080 is stored as "1920x1080"; without a canvas
    // setting the kept size stays.
    if (const auto canvas = GetCanvasScaleSetting()) {
        CString size;
        size.Format(L"%dx%d", canvas->width, canvas->height);
        WithOptionsGroup<CProduceOptions>(&COptions::GetProduceOptions, [&](CProduceOptions& o) {
            o.outputVideoFrameSize = size;
        });
    }
}

// Whatever is neither of the two known identifiers counts as YouTube, an empty one included.
ProduceTarget CProduceWizard::TargetOfType(const CString& typeId) {
    if (typeId == kFileType)
        return ProduceTarget::File;
    return typeId == kVimeoType ? ProduceTarget::Vimeo : ProduceTarget::YouTube;
}

CProduceSettings CProduceWizard::BuildProduceSettings(const CProfileParams& params,
                                                      const CString& storedFrameSize,
                                                      const CString& outputPath) {
    const CProfileParamList& sizes = params.frameSizes;
    // Index 0 does not take its text from the list: like an index out of range, it uses the stored
    // size. With four sizes, index 2 gives values[2], while 0, -1 and 4 give storedFrameSize.
    const CString frameSize =
        sizes.current > 0 && sizes.current < static_cast<int>(sizes.values.size())
            ? sizes.values[static_cast<size_t>(sizes.current)]
            : storedFrameSize;
    CProduceSettings settings;
    SplitFrameSize(frameSize, settings.width, settings.height);
    settings.videoCodec = Lower(Entry(params.videoCodecs));
    settings.videoBitrate = LeadingOptionInteger(Entry(params.videoBitrates));
    // Stays text, unlike the bit rates and the sample rate, which become integers.
    settings.frameRate = Entry(params.frameRates);
    settings.audioCodec = Lower(Entry(params.audioCodecs));
    settings.audioSampleRate = LeadingOptionInteger(Entry(params.audioSampleRates));
    const CString channels = Entry(params.audioChannels);
    // "5.1" needs its own case: it means six channels, but its leading integer is 5. Other texts,
    // such as "2", go by their number.
    settings.audioChannels =
        channels.CompareNoCase(L"5.1") == 0 ? 6 : LeadingOptionInteger(channels);
    settings.audioBitrate = LeadingOptionInteger(Entry(params.audioBitrates));
    settings.container = params.fileExt;
    settings.loopCount = params.loopCount;
    settings.outputPath = outputPath;
    return settings;
}

CProduceSettings CProduceWizard::BuildProduceSettings() const {
    // Read at the time of the call, so that a size stored since the wizard opened is the one used.
    const CString stored = ReadOptionsField<CProduceOptions>(
        &COptions::GetProduceOptions, &CProduceOptions::outputVideoFrameSize, CString());
    return BuildProduceSettings(m_welcomePage.GetProfileParams(), stored, m_savePage.GetFullPath());
}

ProduceWizardResult CProduceWizard::GetResult() const {
    ProduceWizardResult result;
    result.settings.CopyFrom(BuildProduceSettings());
    result.target = Target();
    if (result.target != ProduceTarget::File) {
        result.upload = m_uploadPage.GetUploadSettings();
        // The upload takes its path from the render settings, so that the file sent is the file
        // rendered.
        result.upload.filePath = result.settings.outputPath;
    }
    return result;
}

void CProduceWizard::DoDataExchange(CDataExchange* dx) {
    CCustomBaseDlg::DoDataExchange(dx);
    DDX_Control(dx, kBackId, m_btnBack);
    DDX_Control(dx, kNextId, m_btnNext);
    DDX_Control(dx, kCancelId, m_btnCancel);
}

BOOL CProduceWizard::OnInitDialog() {
    // Must come first: the data exchange it runs attaches the three buttons that CreatePages and
    // LayoutControls work on.
    CCustomBaseDlg::OnInitDialog();
    SetWindowText(Text(L"IDS_PRODUCE_ASSISTANT_TITLE", L"Production Assistant"));
    // The size is set before centring and before the client rectangle is read, since both depend
    // on it. The move to 0, 0 is undone by CenterWindow.
    SetWindowPos(nullptr, 0, 0, CDpiScale::ScaleXByStep(640), CDpiScale::ScaleYByStep(520),
                 SWP_NOZORDER);
    CenterWindow();
    CreatePages();
    CRect client;
    GetClientRect(&client);
    // The title band lies inside the client area, so the pages start below it.
    client.top += CDpiScale::ScaleYByStep(kTitleHeight);
    client.right -= 1;
    LayoutControls(client);
    m_btnBack.EnableWindow(FALSE);
    ShowPage(0);
    FocusNext();
    // FALSE keeps the focus that FocusNext has set; TRUE would let the dialog manager give it to
    // the first control.
    return FALSE;
}

void CProduceWizard::CreatePages() {
    // The pages are created once as modeless children and afterwards shown or hidden, so their
    // windows persist while the user goes back and forth.
    m_welcomePage.Create(CProduceWelcomePage::IDD, this);
    m_savePage.Create(CProduceSavePage::IDD, this);
    m_uploadPage.Create(CProduceUploadPage::IDD, this);
    m_btnBack.SetWindowText(Text(L"IDS_PRODUCE_BACKBUTTON", L"< Back"));
    m_btnNext.SetWindowText(Text(L"IDS_PRODUCE_NEXTBUTTON", L"Next >"));
    m_btnCancel.SetWindowText(Text(L"IDS_CANCEL", L"Cancel"));
    for (CThemedButton* button : {&m_btnBack, &m_btnNext, &m_btnCancel}) {
        button->SetTheme(CThemedButton::kDarkTheme);
        button->SetFont(CUITheme::FontArial14);
    }
}

void CProduceWizard::LayoutControls(const CRect& area) {
    const ProduceWizardLayout& w = GetStartupLayout().produceWizard;
    const int pageBottom = area.bottom - w.wizardButtonBandHeight;
    const int inset = w.wizardSideInset;
    // Layout hides every page, so ShowPage has to follow it.
    const UINT flags = SWP_NOZORDER | SWP_HIDEWINDOW;
    // This page has a fixed width and sits at the right, leaving the left side to the banner from
    // OnPaint; the other two span the area between the insets.
    m_welcomePage.SetWindowPos(nullptr, area.right - inset - w.wizardRightWindowWidth, area.top,
                               w.wizardRightWindowWidth, pageBottom - area.top, flags);
    for (CDialog* page : {static_cast<CDialog*>(&m_savePage), static_cast<CDialog*>(&m_uploadPage)})
        page->SetWindowPos(nullptr, area.left + inset, area.top, area.Width() - 2 * inset,
                           pageBottom - area.top, flags);
    const int top = pageBottom + (w.wizardButtonBandHeight - w.wizardButtonHeight) / 2;
    const int gap = CDpiScale::ScaleXByStep(10);
    // The buttons are placed from the right edge leftwards. Unscaled, with area.right 639 and a
    // button width of 90, Cancel starts at 509, Next at 409, and Back, 98 wide, at 301.
    const int cancelLeft = area.right - CDpiScale::ScaleXByStep(40) - w.wizardButtonWidth;
    const int nextLeft = cancelLeft - gap - w.wizardButtonWidth;
    const int backWidth = w.wizardButtonWidth + CDpiScale::ScaleXByStep(8);
    m_btnCancel.MoveWindow(cancelLeft, top, w.wizardButtonWidth, w.wizardButtonHeight);
    m_btnNext.MoveWindow(nextLeft, top, w.wizardButtonWidth, w.wizardButtonHeight);
    m_btnBack.MoveWindow(nextLeft - gap - backWidth, top, backWidth, w.wizardButtonHeight);
}

// Leaves m_pageIndex alone; callers set it themselves, and the two must agree.
void CProduceWizard::ShowPage(int index) {
    m_welcomePage.ShowWindow(index == 0 ? SW_SHOW : SW_HIDE);
    m_savePage.ShowWindow(index == 1 ? SW_SHOW : SW_HIDE);
    m_uploadPage.ShowWindow(index == 2 ? SW_SHOW : SW_HIDE);
    // Next reads "Produce" on the step that ends the wizard: the upload page, or already the save
    // page when the target is a file.
    const bool produces = index == 2 || (index == 1 && Target() == ProduceTarget::File);
    m_btnNext.SetWindowText(produces ? Text(L"IDS_BUTTON_COMPLETE", L"Produce")
                                     : Text(L"IDS_PRODUCE_NEXTBUTTON", L"Next >"));
    Invalidate();
}

void CProduceWizard::FocusNext() {
    m_btnBack.SetChecked(FALSE);
    m_btnNext.SetChecked(TRUE);
    m_btnNext.SetFocus();
    // The buttons draw their text, state and look only when asked to.
    for (CThemedButton* button : {&m_btnBack, &m_btnNext, &m_btnCancel})
        button->Invalidate();
}

void CProduceWizard::OnNext() {
    switch (m_pageIndex) {
    case 0: {
        if (!m_welcomePage.ValidateAndStore())
            return;
        m_pageIndex = 1;
        ShowPage(1);
        m_btnBack.EnableWindow(TRUE);
        FocusNext();
        // The proposed name takes the focus, selected, so that typing replaces it.
        CString extension = m_welcomePage.GetProfileParams().fileExt;
        extension.MakeLower();
        // The dot is added here and the case lowered: a profile extension "MP4" reaches the page
        // as ".mp4".
        m_savePage.SetExtension(L"." + extension);
        return;
    }
    case 1: {
        if (!m_savePage.Validate())
            return;
        const ProduceTarget target = Target();
        if (target == ProduceTarget::File) {
            EndDialog(IDOK);
            return;
        }
        // The configuration is loaded afresh on each attempt, and before m_pageIndex moves on, so
        // that a refusal leaves from the save page.
        if (!CUploadServiceConfig::Load().IsConfigured(static_cast<int>(target))) {
            // The first page says what is missing; no sign-in window opens.
            LogWarning("produce", "wizard: service %d is not set up; back to the output type",
                       static_cast<int>(target));
            OnBack();
            // The settings changed since the first page was left: it says so again.
            m_welcomePage.ShowServiceState();
            return;
        }
        m_pageIndex = 2;
        m_uploadPage.SetServiceMode(static_cast<int>(target));
        ShowPage(2);
        COAuth2LoginDlg signIn(this);
        signIn.SetServiceKind(target);
        const auto signedIn = signIn.DoModal();
        // This test must precede the general one below: both see a result other than IDOK, and the
        // general one would close the wizard.
        if (signedIn != IDOK && signIn.IsSignInUnavailable()) {
            // Back from a window that could show no sign-in: to the file's page, not out.
            LogInfo("produce", "wizard: no sign-in page could be shown; back to the save page");
            m_pageIndex = 1;
            ShowPage(1);
            FocusNext();
            return;
        }
        if (signedIn != IDOK) {
            LogInfo("produce", "wizard: the sign-in did not end with OK; nothing is produced");
            EndDialog(IDCANCEL);
            return;
        }
        // Handed over here because signIn ends with this block; GetResult later delivers the code
        // within the upload settings.
        m_uploadPage.SetAuthorizationCode(signIn.GetAuthorizationCode());
        m_btnBack.EnableWindow(TRUE);
        FocusNext();
        return;
    }
    default:
        // A refused commit keeps the wizard open on the upload page.
        if (m_uploadPage.CommitUploadSettings()) {
            EndDialog(IDOK);
            return;
        }
        m_btnBack.EnableWindow(TRUE);
        FocusNext();
        return;
    }
}

void CProduceWizard::OnBack() {
    // The upload page also goes back to the first page, not to the save page, so the way forward
    // again repeats the service check and the sign-in. On the first page just the focus is reset.
    if (m_pageIndex == 1 || m_pageIndex == 2) {
        m_pageIndex = 0;
        ShowPage(0);
        m_btnBack.EnableWindow(FALSE);
    }
    FocusNext();
}

BOOL CProduceWizard::PreTranslateMessage(MSG* msg) {
    // While a window of its own (a warning) is up, the assistant is disabled and takes no keys:
    // an Enter that still reaches it would ask a second time, behind the first.
    if (!IsWindowEnabled() && msg->message == WM_KEYDOWN &&
        (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE))
        return TRUE;
    // Enter means Next whichever control it was meant for, and is consumed here so that the
    // dialog's default handling does not act on it too.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        OnNext();
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
        EndDialog(IDCANCEL);
        return TRUE;
    }
    return CCustomBaseDlg::PreTranslateMessage(msg);
}

BOOL CProduceWizard::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kBackId:
            OnBack();
            return TRUE;
        case kNextId:
            OnNext();
            return TRUE;
        case kCancelId:
            EndDialog(IDCANCEL);
            return TRUE;
        default:
            break;
        }
    }
    return CCustomBaseDlg::OnCommand(wParam, lParam);
}

void CProduceWizard::OnPaint() {
    CPaintDC dc(this);
    PaintFrame(&dc);
    const StripImage banner = StripImage::Of(CUITheme::GetAppBannerImage());
    if (banner.bitmap)
        banner.DrawPart(dc, CRect(CPoint(1, CDpiScale::ScaleYByStep(kTitleHeight)), banner.size),
                        CRect(CPoint(0, 0), banner.size), *CUITheme::GetAlphaBlendFunction(255));
    CRect client;
    GetClientRect(&client);
    // The same band height as in LayoutControls puts this line exactly where the pages end: a
    // client height of 520 and a band of 60 give 460 in both. One pixel at each side is left free.
    const int y = client.bottom - GetStartupLayout().produceWizard.wizardButtonBandHeight;
    dc.FillSolidRect(1, y, client.Width() - 2, 1, CUITheme::GetColor087());
}
