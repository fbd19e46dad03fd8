// dialog_gallery [dpi] [page]: the Options dialog on one of its pages (duration, advanced,
// display, watermark or snapshots; duration unless given), a message box with an icon and the
// do-not-show-again box, and the rename dialog, each as the user meets it, at the DPI given (96
// unless given: 120, 144, 192, ...). The page "timeline" shows the timeline's questions instead:
// the duration dialog with a value out of range and its hint, the same in freeze-frame mode, and
// the clip-speed conflict question with its second option picked. The page "produce" shows the
// produce settings: the detailed settings of the shipped MP4 profile with its own size typed out
// of range and its tip, the GIF settings with a loop count, the dimension warning and a link
// under the mouse. The page "progress" shows the production progress window three times: rendering
// at 45 %, complete with its link, and a failed upload with the service's message; the page
// "rendering" really renders: a short production to its end, then a long one that is still
// rendering when the photograph is taken (both of an empty 640 x 360 timeline into the temporary
// folder). The page "upload" shows the upload page filled in for YouTube (a category and Private)
// and for Vimeo (the password privacy with its field). The page "signin" shows the output type
// page with YouTube chosen on an installation that has not set it up (no client secret), and the
// sign-in window when its web view cannot start (the engine's sandbox refused for the
// super-user). Each page shows
// something worth looking at: a range hint as typed, the locked custom size with its bracket, a
// watermark placed and half transparent. The settings live in a registry of their own under the
// temporary folder, so the user's are never touched.
#include "controls/DpiScale.h"
#include "controls/HyperLink.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "controls/WebApp.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TDocument.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/RangeControls.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/web/WebBrowser.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"
#include "produce/DlgProduceDetailedSetting.h"
#include "produce/DlgProduceDimensionWarning.h"
#include "produce/DlgProduceGIFDetailedSetting.h"
#include "produce/DlgProduceProcess.h"
#include "produce/OAuth2LoginDlg.h"
#include "produce/ProduceUploadPage.h"
#include "produce/ProduceWelcomePage.h"
#include "produce/ProfileManager.h"
#include "produce/UploadServiceConfig.h"
#include "property_panel/ClipSpeedExceptionDlg.h"
#include "settings/CanvasOptions.h"
#include "settings/CustomMsgBox.h"
#include "settings/OptionDlg.h"
#include "settings/Options.h"
#include "settings/RenameTrackDlg.h"
#include "settings/WatermarkOptions.h"
#include "timeline_view/DurationSettingDlg.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr wchar_t kProductKey[] = L"Software\\Qor Systems\\Kestra Reelforge\\40";

class CGalleryApp : public CWinApp {
public:
    CGalleryApp(int dpi, std::string page)
        : CWinApp(L"dialog_gallery"), m_dpi(dpi), m_page(std::move(page)) {}

    BOOL InitInstance() override {
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        m_options = std::make_unique<COptions>(kProductKey);
        SetOptions(m_options.get());
        PrepareSettings();

        m_owner = std::make_unique<CWnd>();
        m_owner->CreateEx(0, AfxRegisterWndClass(0), L"owner", WS_POPUP, CRect(0, 0, 1, 1), nullptr,
                          0);
        m_tip = std::make_unique<CTipWindow>();
        m_tip->Create(m_owner.get());

        const int gap = CDpiScale::ScaleX(20);
        if (m_page == "timeline")
            return ShowTimelineDialogs(gap);
        if (m_page == "produce")
            return ShowProduceDialogs(gap);
        if (m_page == "progress")
            return ShowProgressWindows(gap);
        if (m_page == "rendering")
            return ShowRenderingWindows(gap);
        if (m_page == "upload")
            return ShowUploadPages(gap);
        if (m_page == "signin")
            return ShowSignInUnavailable(gap);
        m_optionDlg = std::make_unique<COptionDlg>();
        m_optionDlg->SetTipWindow(m_tip.get());
        if (!m_optionDlg->Create(COptionDlg::IDD, nullptr))
            return FALSE;
        m_pMainWnd = m_optionDlg.get();
        m_optionDlg->SetWindowPos(nullptr, gap, gap, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_optionDlg->ShowWindow(SW_SHOW);
        CRect options;
        m_optionDlg->GetWindowRect(&options);
        m_message = std::make_unique<CCustomMsgBox>();
        m_message->m_strCaption = L"Kestra Reelforge 4";
        m_message->m_strText = L"The project has changed.\nDo you want to save the changes "
                               L"before closing it?";
        m_message->m_nButtonSet = CCustomMsgBox::kYesNoCancel;
        m_message->m_hIconBitmap = CUITheme::GetMsgWarningImage()->GetBitmap();
        m_message->m_bShowAgainOption = 1;
        if (m_message->Create(CCustomMsgBox::IDD, nullptr)) {
            m_message->SetWindowPos(nullptr, options.right + gap, gap, 0, 0,
                                    SWP_NOSIZE | SWP_NOZORDER);
            m_message->ShowWindow(SW_SHOWNOACTIVATE);
        }
        CRect message;
        m_message->GetWindowRect(&message);

        m_rename = std::make_unique<CRenameTrackDlg>(L"Voice over");
        if (m_rename->Create(CRenameTrackDlg::IDD, nullptr)) {
            m_rename->SetWindowPos(nullptr, options.right + gap, message.bottom + gap, 0, 0,
                                   SWP_NOSIZE | SWP_NOZORDER);
            m_rename->ShowWindow(SW_SHOWNOACTIVATE);
        }
        // Last, so that no other dialog takes the focus from it.
        ShowChosenPage();
        return TRUE;
    }

    int ExitInstance() override {
        // A production still running stops before the document it was made from goes.
        m_progressWindows.clear();
        SetCurrentDocument(nullptr);
        SetMainFrameTipWindow(nullptr);
        SetOptions(nullptr);
        return CWinApp::ExitInstance();
    }

private:
    BOOL ShowTimelineDialogs(int gap) {
        // The hint window is the main window's: the owner stands in for the frame.
        m_pMainWnd = m_owner.get();
        SetMainFrameTipWindow(m_tip.get());
        m_freeze = std::make_unique<CDurationSettingDlg>(0, CTimeStamp(2, 0), CTimeStamp(0, 1),
                                                         CTimeStamp(3600, 0));
        m_freeze->SetFreezeFrameMode(1);
        m_conflict = std::make_unique<CClipSpeedExceptionDlg>(nullptr);
        m_duration = std::make_unique<CDurationSettingDlg>(1, CTimeStamp(4, 0), CTimeStamp(0, 15),
                                                           CTimeStamp(10, 0));
        if (!m_duration->Create(CDurationSettingDlg::IDD, nullptr))
            return FALSE;
        m_duration->SetWindowPos(nullptr, gap, gap, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_duration->ShowWindow(SW_SHOW);
        CRect duration;
        m_duration->GetWindowRect(&duration);
        if (m_freeze->Create(CDurationSettingDlg::IDD, nullptr)) {
            m_freeze->SetWindowPos(nullptr, gap, duration.bottom + 3 * gap, 0, 0,
                                   SWP_NOSIZE | SWP_NOZORDER);
            m_freeze->ShowWindow(SW_SHOWNOACTIVATE);
        }
        if (m_conflict->Create(CClipSpeedExceptionDlg::IDD, nullptr)) {
            m_conflict->SetWindowPos(nullptr, duration.right + 2 * gap, duration.bottom + 3 * gap,
                                     0, 0, SWP_NOSIZE | SWP_NOZORDER);
            m_conflict->ShowWindow(SW_SHOWNOACTIVATE);
            m_conflict->NewTrackOption().SendMessage(BM_CLICK);
        }
        // Last: a value out of range as typed, with its hint at the edit's corner.
        m_duration->DurationEdit().SetFocus();
        m_duration->DurationEdit().SetWindowText(L"12");
        return TRUE;
    }

    // The shipped profile of the category's format, as the welcome page loads it.
    static CProfileParams ShippedProfile(const wchar_t* type, int format) {
        CProfileManager profiles;
        CProfileParams params;
        params.ResetLists();
        std::vector<CString> formats, names, icons;
        if (profiles.Load() && profiles.ReadCategoryProfiles(type, formats, names, icons) &&
            format < static_cast<int>(names.size()))
            profiles.LoadProfile(names[format], profiles.GetCategoryDefinitionFile(type), params);
        return params;
    }

    BOOL ShowProduceDialogs(int gap) {
        m_pMainWnd = m_owner.get();
        SetMainFrameTipWindow(m_tip.get());
        m_document = std::make_unique<CTDocument>();
        m_document->NewDocument();
        SetCurrentDocument(m_document.get());

        m_detailed = std::make_unique<CDlgProduceDetailedSetting>();
        m_detailed->GetProfileParams() = ShippedProfile(L"IDS_GENERAL_PC_FORMAT", 0);
        m_detailed->GetProfileParams().frameSizes.defaultIndex = -1; // a size of one's own
        if (!m_detailed->Create(CDlgProduceDetailedSetting::IDD, nullptr))
            return FALSE;
        m_detailed->SetWindowPos(nullptr, gap, gap, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_detailed->ShowWindow(SW_SHOW);
        CRect detailed;
        m_detailed->GetWindowRect(&detailed);

        m_gif = std::make_unique<CDlgProduceGIFDetailedSetting>();
        m_gif->GetProfileParams() = ShippedProfile(L"IDS_GENERAL_PC_FORMAT", 2);
        m_gif->GetProfileParams().loopCount = 3;
        if (m_gif->Create(CDlgProduceGIFDetailedSetting::IDD, nullptr)) {
            m_gif->SetWindowPos(nullptr, detailed.right + gap, gap, 0, 0,
                                SWP_NOSIZE | SWP_NOZORDER);
            m_gif->ShowWindow(SW_SHOWNOACTIVATE);
        }
        m_warning = std::make_unique<CDlgProduceDimensionWarning>();
        if (m_warning->Create(CDlgProduceDimensionWarning::IDD, nullptr)) {
            m_warning->SetWindowPos(nullptr, gap, detailed.bottom + gap, 0, 0,
                                    SWP_NOSIZE | SWP_NOZORDER);
            m_warning->ShowWindow(SW_SHOWNOACTIVATE);
        }
        CRect warning;
        m_warning->GetWindowRect(&warning);

        // A link on the dark body, as the progress window shows its result.
        m_linkHost = std::make_unique<CWnd>();
        const CRect host(warning.right + gap, detailed.bottom + gap,
                         warning.right + gap + CDpiScale::ScaleX(300),
                         detailed.bottom + gap + CDpiScale::ScaleY(60));
        m_linkBrush.CreateSolidBrush(CUITheme::GetColor086());
        if (m_linkHost->CreateEx(0,
                                 AfxRegisterWndClass(0, nullptr, static_cast<HBRUSH>(m_linkBrush)),
                                 L"link", WS_POPUP | WS_VISIBLE, host, nullptr, 0)) {
            m_link = std::make_unique<CHyperLink>();
            m_link->Create(m_linkHost.get(),
                           CRect(CDpiScale::ScaleX(12), CDpiScale::ScaleY(10),
                                 CDpiScale::ScaleX(290), CDpiScale::ScaleY(26)),
                           32851);
            m_link->SetBackgroundColor(CUITheme::GetColor086());
            m_link->SetColors(RGB(0x23, 0x70, 0xC1), RGB(0x23, 0x70, 0xC1), RGB(0x37, 0xA6, 0xD5));
            m_link->SetLinkText(L"Show file in the file manager.");
            m_link->SetTooltip(L"Show file in the file manager.");
            m_second = std::make_unique<CHyperLink>();
            m_second->Create(m_linkHost.get(),
                             CRect(CDpiScale::ScaleX(12), CDpiScale::ScaleY(32),
                                   CDpiScale::ScaleX(290), CDpiScale::ScaleY(48)),
                             33884);
            m_second->SetBackgroundColor(CUITheme::GetColor086());
            m_second->SetColors(RGB(0x23, 0x70, 0xC1), RGB(0x23, 0x70, 0xC1),
                                RGB(0x37, 0xA6, 0xD5));
            m_second->SetLinkText(L"YouTube Terms of Service");
            m_second->SetVisited(TRUE);
        }
        // Last: a width out of range as typed, with its tip at the edit's corner.
        m_detailed->WidthEdit().SetFocus();
        m_detailed->WidthEdit().SetWindowText(L"30");
        return TRUE;
    }

    BOOL ShowUploadPages(int gap) {
        int left = gap;
        for (const int mode : {1, 2}) {
            auto host = std::make_unique<CWnd>();
            const CRect placed(left, gap, left + CDpiScale::ScaleX(540),
                               gap + CDpiScale::ScaleY(420));
            if (!host->CreateEx(0, AfxRegisterWndClass(0),
                                mode == 1 ? L"Upload page: YouTube" : L"Upload page: Vimeo",
                                WS_POPUP | WS_CAPTION | WS_VISIBLE, placed, nullptr, 0))
                return FALSE;
            auto page = std::make_unique<CProduceUploadPage>();
            if (!page->Create(CProduceUploadPage::IDD, host.get()))
                return FALSE;
            CRect client;
            host->GetClientRect(&client);
            page->MoveWindow(&client);
            page->SetServiceMode(mode);
            page->ShowWindow(SW_SHOW);
            page->TitleEdit().SetWindowText(L"A walk by the sea");
            page->DescriptionEdit().SetWindowText(L"Waves, gulls and a lighthouse at dusk.");
            page->KeywordsEdit().SetWindowText(L"sea,walk,dusk");
            // YouTube with a category and Private; Vimeo with the password privacy chosen.
            page->List().SetCurSel(mode == 1 ? 13 : CProduceUploadPage::kPasswordPrivacy);
            page->SendMessage(WM_COMMAND, MAKEWPARAM(CProduceUploadPage::kListId, CBN_SELCHANGE),
                              reinterpret_cast<LPARAM>(page->List().GetSafeHwnd()));
            (mode == 1 ? page->PrivateBox() : page->TwitterBox()).SetCheck(BST_CHECKED);
            if (mode == 2)
                page->PasswordEdit().SetWindowText(L"hidden");
            left = placed.right + gap;
            if (!m_pMainWnd)
                m_pMainWnd = host.get();
            m_uploadPages.push_back(std::move(page));
            m_uploadHosts.push_back(std::move(host));
        }
        return TRUE;
    }

    BOOL ShowSignInUnavailable(int gap) {
        m_pMainWnd = m_owner.get();
        m_document = std::make_unique<CTDocument>();
        m_document->NewDocument();
        SetCurrentDocument(m_document.get());
        // YouTube's hosts and client without its secret: the sign-in could open, the upload not.
        CUploadServiceConfig config;
        CUploadServiceEndpoints& tube = config.Service(CUploadServiceConfig::kYouTube);
        tube.authorizationHost = L"accounts.tube.example";
        tube.tokenHost = L"oauth.tube.example";
        tube.apiHost = tube.uploadHost = L"api.tube.example";
        tube.webHost = L"www.tube.example";
        tube.clientId = L"gallery-client";
        tube.redirectAddress = kYouTubeOutOfBandRedirect;
        config.Save();
        CWebApp::SetBrowserFactory(&CreateEmbeddedWebBrowser);
        ::unsetenv("QTWEBENGINE_DISABLE_SANDBOX");

        m_welcomeHost = std::make_unique<CWnd>();
        const CRect placed(gap, gap, gap + CDpiScale::ScaleX(430), gap + CDpiScale::ScaleY(470));
        if (!m_welcomeHost->CreateEx(0, AfxRegisterWndClass(0), L"Output type: YouTube not set up",
                                     WS_POPUP | WS_CAPTION | WS_VISIBLE, placed, nullptr, 0))
            return FALSE;
        m_welcome = std::make_unique<CProduceWelcomePage>();
        if (!m_welcome->Create(CProduceWelcomePage::IDD, m_welcomeHost.get()))
            return FALSE;
        CRect client;
        m_welcomeHost->GetClientRect(&client);
        m_welcome->MoveWindow(&client);
        m_welcome->TypeList().SetCurSel(1);
        m_welcome->SendMessage(WM_COMMAND,
                               MAKEWPARAM(CProduceWelcomePage::kTypeListId, CBN_SELCHANGE),
                               reinterpret_cast<LPARAM>(m_welcome->TypeList().GetSafeHwnd()));
        m_welcome->ShowWindow(SW_SHOW);

        m_signIn = std::make_unique<COAuth2LoginDlg>();
        m_signIn->SetServiceKind(ProduceTarget::YouTube);
        if (!m_signIn->Create(COAuth2LoginDlg::IDD, nullptr))
            return FALSE;
        m_signIn->SetWindowPos(nullptr, placed.right + gap, gap, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_signIn->ShowWindow(SW_SHOW);
        return TRUE;
    }

    BOOL ShowProgressWindows(int gap) {
        m_pMainWnd = m_owner.get();
        struct Shown {
            ProduceProcessState state;
            ProduceTarget target;
            const wchar_t* failure;
        };
        int top = gap;
        for (const Shown& shown : {Shown{ProduceProcessState::Rendering, ProduceTarget::File, L""},
                                   Shown{ProduceProcessState::Complete, ProduceTarget::File, L""},
                                   Shown{ProduceProcessState::UploadFailed, ProduceTarget::YouTube,
                                         L"Internet Connection Error."}}) {
            auto window = std::make_unique<CDlgProduceProcess>();
            if (!window->CreateProgressWindow(m_owner.get()))
                return FALSE;
            window->SetTarget(shown.target);
            CProduceSettings settings;
            settings.outputPath = CString(GetHomeFolder().c_str()) + L"/movie.mp4";
            window->SetProduceSettings(settings);
            window->SetWindowPos(nullptr, gap, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            window->ShowWindow(SW_SHOWNOACTIVATE);
            window->ResetForNewRun();
            const auto send = [&window](ProduceProcessState state, const wchar_t* text) {
                window->SendMessage(WM_PRODUCE_STATE, static_cast<WPARAM>(state),
                                    reinterpret_cast<LPARAM>(text));
            };
            send(ProduceProcessState::Preparing, L"");
            send(shown.state == ProduceProcessState::UploadFailed ? ProduceProcessState::Uploading
                                                                  : ProduceProcessState::Rendering,
                 L"");
            window->Progress().SendMessage(PBM_SETPOS, 45, 0);
            if (shown.state != ProduceProcessState::Rendering)
                send(shown.state, shown.failure);
            CRect placed;
            window->GetWindowRect(&placed);
            top = placed.bottom + gap;
            m_progressWindows.push_back(std::move(window));
        }
        return TRUE;
    }

    BOOL ShowRenderingWindows(int gap) {
        m_pMainWnd = m_owner.get();
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        InstallElementFactories();
        m_document = std::make_unique<CTDocument>();
        m_document->NewDocument();
        m_document->GetCanvasSettings().width = 640;
        m_document->GetCanvasSettings().height = 360;
        SetCurrentDocument(m_document.get());
        char folder[] = "/tmp/rf-rendering-XXXXXX";
        if (!mkdtemp(folder))
            return FALSE;
        int top = gap;
        for (const int seconds : {1, 600}) {
            auto window = std::make_unique<CDlgProduceProcess>();
            if (!window->CreateProgressWindow(m_owner.get()))
                return FALSE;
            m_document->SetSavedRange(CTimeStamp(), CTimeStamp(seconds, 0));
            CProduceSettings settings;
            settings.container = L"mp4";
            settings.videoCodec = L"h264";
            settings.audioCodec = L"aac";
            settings.frameRate = L"30";
            settings.videoBitrate = 2000;
            settings.width = 640;
            settings.height = 360;
            settings.outputPath = CString(
                Utf8ToWide(std::string(folder) + "/" + std::to_string(seconds) + ".mp4").c_str());
            window->SetTarget(ProduceTarget::File);
            window->SetProduceSettings(settings);
            window->SetWindowPos(nullptr, gap, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            window->ShowWindow(SW_SHOWNOACTIVATE);
            window->ResetForNewRun();
            window->SendMessage(WM_PRODUCE_STATE,
                                static_cast<WPARAM>(ProduceProcessState::Preparing),
                                reinterpret_cast<LPARAM>(L""));
            window->StartRender();
            CRect placed;
            window->GetWindowRect(&placed);
            top = placed.bottom + gap;
            // The engine runs one production at a time: the short one ends before the long one.
            if (seconds == 1)
                WaitServingSentMessages([&window] { return !window->IsTaskRunning(); });
            m_progressWindows.push_back(std::move(window));
        }
        return TRUE;
    }

    // Stored values that make each page show its interesting state.
    void PrepareSettings() {
        if (m_page == "display") {
            LockedHolderGuard<CCanvasOptions> guard(m_options->GetCanvasOptions());
            if (CCanvasOptions* canvas = guard.LockOptionsGroup()) {
                canvas->width = 1000;
                canvas->height = 500;
                canvas->lockRatio = 1;
                canvas->showMatchDimMsgBox = 1;
                canvas->matchMediaDim = 0;
            }
        } else if (m_page == "watermark") {
            LockedHolderGuard<CWatermarkOptions> guard(m_options->GetWatermarkOptions());
            if (CWatermarkOptions* watermark = guard.LockOptionsGroup()) {
                watermark->enabled = 1;
                watermark->position = 8;
                watermark->opacity = 50;
            }
        }
    }

    // The page chosen on the command line, marked in the tree, with its own touch.
    void ShowChosenPage() {
        const struct {
            const char* name;
            int identifier;
        } pages[] = {{"duration", COptionDlg::kPageDuration},
                     {"advanced", COptionDlg::kPageAdvanced},
                     {"display", COptionDlg::kPageDisplayArea},
                     {"watermark", COptionDlg::kPageWatermark},
                     {"snapshots", COptionDlg::kPageSnapshots}};
        int identifier = COptionDlg::kPageDuration;
        for (const auto& page : pages)
            if (m_page == page.name)
                identifier = page.identifier;
        m_optionDlg->ShowPage(identifier);
        CLinkGroupList& tree = m_optionDlg->TreePane().TaskPanel();
        for (int g = 0; g < tree.GetGroupCount(); ++g)
            for (int i = 0; i < tree.GetAt(g)->GetItemCount(); ++i)
                tree.GetAt(g)->GetAt(i)->SetItemSelected(tree.GetAt(g)->GetAt(i)->GetID() ==
                                                         identifier);
        tree.Invalidate();

        switch (identifier) {
        case COptionDlg::kPageDuration: {
            // A value out of range, as typed, with its hint at the field's corner.
            CRFNumberEdit& images = m_optionDlg->DurationPage().Edit(1);
            images.SetFocus();
            images.SetWindowText(L"75");
            break;
        }
        case COptionDlg::kPageAdvanced: {
            CRFNumberEdit& interval = m_optionDlg->AdvancedPage().IntervalEdit();
            interval.SetFocus();
            interval.SetWindowText(L"75");
            break;
        }
        case COptionDlg::kPageDisplayArea:
            m_optionDlg->DisplayAreaPage().WidthEdit().SetFocus();
            break;
        default:
            m_optionDlg->OkButton().SetFocus();
            break;
        }
    }

    int m_dpi;
    std::string m_page;
    std::unique_ptr<COptions> m_options;
    std::unique_ptr<CWnd> m_owner;
    std::unique_ptr<CTipWindow> m_tip;
    std::unique_ptr<COptionDlg> m_optionDlg;
    std::unique_ptr<CCustomMsgBox> m_message;
    std::unique_ptr<CRenameTrackDlg> m_rename;
    std::unique_ptr<CDurationSettingDlg> m_duration;
    std::unique_ptr<CDurationSettingDlg> m_freeze;
    std::unique_ptr<CClipSpeedExceptionDlg> m_conflict;
    std::unique_ptr<CTDocument> m_document;
    std::unique_ptr<CDlgProduceDetailedSetting> m_detailed;
    std::unique_ptr<CDlgProduceGIFDetailedSetting> m_gif;
    std::unique_ptr<CDlgProduceDimensionWarning> m_warning;
    std::vector<std::unique_ptr<CDlgProduceProcess>> m_progressWindows;
    std::vector<std::unique_ptr<CWnd>> m_uploadHosts;
    std::vector<std::unique_ptr<CProduceUploadPage>> m_uploadPages;
    std::unique_ptr<CWnd> m_welcomeHost;
    std::unique_ptr<CProduceWelcomePage> m_welcome;
    std::unique_ptr<COAuth2LoginDlg> m_signIn;
    CBrush m_linkBrush;
    std::unique_ptr<CWnd> m_linkHost;
    std::unique_ptr<CHyperLink> m_link;
    std::unique_ptr<CHyperLink> m_second;
};

} // namespace

int main(int argc, char** argv) {
    // The settings of this run only.
    const std::string registry = "/tmp/dialog_gallery-" + std::to_string(::getpid()) + ".sqlite3";
    ::setenv("QOR_REGISTRY_PATH", registry.c_str(), 1);
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    CGalleryApp app(dpi > 0 ? dpi : 96, argc > 2 ? argv[2] : "duration");
    const int result = AfxWinMain(argc, argv);
    ::unlink(registry.c_str());
    return result;
}
