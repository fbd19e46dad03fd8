/*
 * Brings the editor up and takes it down again around one application object. InitInstance makes
 * the services in the order they need each other: the language texts and engine first, then
 * settings and theme, then the document, and the main frame near the end. Stages leave a pointer
 * or flag behind, and ExitInstance reads these to decide what to undo, so it also fits a start
 * that ended early. Step records stages by name and serves waiting messages while the splash is
 * up, so handlers can run in the middle of start-up.
 */
#include "app/ReelforgeApp.h"

#include "app/AutoSave.h"
#include "app/ReelforgeFrame.h"
#include "app/SingleInstance.h"
#include "app/WindowMessagePoster.h"
#include "controls/PopupMouseHook.h"
#include "controls/UITheme.h"
#include "controls/WebApp.h"
#include "controls/WndLayoutManager.h"
#include "document/AdvanceLibraryStore.h"
#include "document/AnimationLibraryStore.h"
#include "document/AppServices.h"
#include "document/BehaviorPresetManager.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/EngineMediaProber.h"
#include "document/LegacyProjectConverter.h"
#include "document/MediaBinLinks.h"
#include "document/MediaInfoManager.h"
#include "document/OverlayLibraryStore.h"
#include "document/StillImageProber.h"
#include "document/TDocument.h"
#include "document/Timeline.h"
#include "document/TransitionLibraryStore.h"
#include "editing/CommandHistory.h"
#include "effects/Direct2DManager.h"
#include "effects/FilterGpuRunner.h"
#include "engine_api/Engine.h"
#include "imaging/DIBFactory.h"
#include "notices/HeraldClient.h"
#include "platform/d2d/WindowPresenter.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/WinUser.h"
#include "platform/web/WebBrowser.h"
#include "platform/win/KernelObject.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"
#include "playback/PreviewEngine.h"
#include "plugins/PlugInManager.h"
#include "settings/Options.h"
#include "settings/UsageReport.h"
#include "settings/WheelForwardHook.h"
#include "shell/MultiLanguage.h"
#include "shell/OsVersion.h"
#include "shell/ProductName.h"

namespace {

// Set by the constructor, so the object made last is the one that GetReelforgeApp returns.
CReelforgeApp* g_reelforgeApp = nullptr;

constexpr int kMainEngineModel = 2;
constexpr DWORD kFramePause = 1000;

CReelforgeApp::Services DefaultServices() {
    CReelforgeApp::Services services;
    services.startEngine = [](int model) { return QorVE::GetQorVedioEngine(model); };
    services.stopEngine = [] { QorVE::ShutdownQorVedioEngine(); };
    return services;
}

// Runs use on one settings group; the member pointer picks which holder to lock. When the group
// cannot be locked, use is skipped silently. The guard ends with this call, so the reference must
// not be kept beyond it.
template <typename Group, typename Use>
void WithGroup(COptions& options, LockedHolderHandle (COptions::*holder)(), Use&& use) {
    LockedHolderGuard<Group> guard((options.*holder)());
    if (Group* group = guard.LockOptionsGroup())
        use(*group);
}

} // namespace

CReelforgeApp* GetReelforgeApp() {
    return g_reelforgeApp;
}

CReelforgeApp::CReelforgeApp() : CReelforgeApp(DefaultServices()) {}

// An empty startEngine or stopEngine gets the default, so later code calls both without a test and
// a caller may replace just one of them.
CReelforgeApp::CReelforgeApp(Services services)
    : CWinApp(kProductName), m_registryRoot(kProductRegistryKey), m_services(std::move(services)) {
    // Restart support only, and the application user model id: Windows shell registrations
    // that have nothing to stand for here.
    if (!m_services.startEngine)
        m_services.startEngine = DefaultServices().startEngine;
    if (!m_services.stopEngine)
        m_services.stopEngine = DefaultServices().stopEngine;
    g_reelforgeApp = this;
}

// Clears the global only when it still points here, so destroying an older object leaves a newer
// one registered.
CReelforgeApp::~CReelforgeApp() {
    if (g_reelforgeApp == this)
        g_reelforgeApp = nullptr;
}

// Because messages may be served here, members that message handlers read must be consistent
// before a stage calls this.
void CReelforgeApp::Step(const char* name) {
    m_stepTrace.emplace_back(name);
    // The splash is painted by the event loop between the long steps.
    if (m_splash.GetThread())
        AfxServePendingMessages();
}

// The handle from WaitForRunningInstanceToEnd doubles as the answer: null means the other instance
// still runs. There are at most two waits, one of kSingleInstanceWaitMs and, after the message
// box, one of 0.
bool CReelforgeApp::TakeOverFromSilentInstance() {
    if (ForwardToRunningInstance(m_startupFiles)) {
        Step("hand-over to the running instance");
        return false;
    }
    // The running one is hung, or still starting or closing: once it is gone we start as the
    // first instance, instead of vanishing without a word.
    HANDLE own = WaitForRunningInstanceToEnd(kSingleInstanceWaitMs);
    if (!own) {
        MessageBox(nullptr,
                   L"Kestra Reelforge 4 is already running but does not answer. Close it, then "
                   L"choose OK to start Kestra Reelforge 4.",
                   kProductName, MB_ICONWARNING | MB_OK);
        // No further waiting: the user had the whole time of the message box to close the other
        // instance, so only its present state counts.
        own = WaitForRunningInstanceToEnd(0);
    }
    if (!own) {
        LogWarning("app", "the running instance does not answer and still runs: not starting");
        Step("the running instance does not answer");
        return false;
    }
    LogInfo("app", "the running instance ended: starting as the first");
    // The handle made at the start of InitInstance is closed before the new one takes its place,
    // which leaves one handle for ExitInstance to close.
    if (m_instanceSemaphore)
        CloseHandle(m_instanceSemaphore);
    m_instanceSemaphore = own;
    Step("the running instance ended");
    return true;
}

// FALSE comes from three places: another instance keeps the role, the main engine does not start,
// or the start-up checks ask to close. What was made by then is left in the members for
// ExitInstance to release.
BOOL CReelforgeApp::InitInstance() {
    InstallCrashHandling(m_services.crashHandling);
    Step("crash handling");

    bool otherRunning = false;
    m_instanceSemaphore = CreateInstanceSemaphore(&otherRunning);
    Step("instance semaphore");

    SetTopLevelExceptionFilter();
    Step("exception filter");

    {
        // The framework's own reading; the files come from the program's reading below.
        CCommandLineInfo standard;
        ParseCommandLine(standard);
    }
    if (m_services.arguments.empty())
        ParseAppCommandLine(m_startupFiles);
    else
        ParseAppCommandLine(m_startupFiles, m_services.arguments);
    Step("command line");

    if (otherRunning && !TakeOverFromSilentInstance())
        return FALSE;

    // Set only past the instance test. ExitInstance relies on it to leave the usage report
    // library, the undo history and the preview engine alone after a start that handed over.
    m_firstInstance = true;
    // The texts come before the engine because the engine's failure message is looked up in them.
    m_language = std::make_shared<CMultiLanguage>();
    m_language->ResolveLanguagesFolder();
    m_language->UseProgramTextFile();
    SetMultiLanguage(m_language);
    Step("language module");

    m_engine = m_services.startEngine(kMainEngineModel);
    Step("main engine");
    if (!m_engine) {
        // Everything after this point needs the engine: tell the user and end.
        const CString text = m_language->GetString(
            L"ReelforgeDlg", L"IDS_ENGINE_START_FAILED",
            L"The video engine cannot be started. Kestra Reelforge 4 will close now.");
        LogError("app", "the main engine (model %d) did not start", kMainEngineModel);
        MessageBox(nullptr, text, kProductName, MB_ICONERROR | MB_OK);
        return FALSE;
    }

    // Owned here through a raw pointer and shared through SetOptions; ShutdownSettings withdraws
    // the shared pointer before deleting the object.
    m_options = new COptions(m_registryRoot);
    SetOptions(m_options);
    Step("settings");

    m_programFolder = ::GetProgramFolder();
    m_themeFolder = m_programFolder + L"/theme";
    Step("program folder");

    // The folder is set before Initialize picks the theme by its id, and the menu colours are read
    // after that, since they come from the theme.
    CUITheme::SetThemeFolder(m_themeFolder);
    WithGroup<CGenericOptions>(*m_options, &COptions::GetGenericOptions,
                               [](CGenericOptions& generic) {
                                   CUITheme::Initialize(generic.themeID);
                                   // What produces killed part-way left where they write.
                                   QorVE::RemoveProduceLeftovers(generic.outputFolder.GetString());
                               });
    const PopupMenuColors menuColors{CUITheme::GetColor003(), CUITheme::GetColor116(),
                                     CUITheme::GetColor082(), CUITheme::GetColor080(),
                                     CUITheme::GetColor000(), CUITheme::GetColor052()};
    SetPopupMenuColors(&menuColors);
    Step("theme");

    if (!m_legacyConverter)
        m_legacyConverter = new CLegacyProjectConverter();
    Step("legacy converter");

    if (CString recovered; PromptRecoverAutoSave(recovered)) {
        // The recovered project replaces whatever the command line named.
        m_startupFiles = CommandLineFiles();
        m_startupFiles.hasFiles = 1;
        m_startupFiles.projectPath = recovered;
        m_startupFiles.kinds = kCommandLineKindProject;
        m_startupFiles.fromRecovery = 1;
        Step("recovery prompt");
        m_splash.ShowSplash(RUNTIME_CLASS(CLoomSplashWnd), 0);
        Step("splash");
    } else {
        Step("recovery prompt");
        // A start with files on the command line shows no splash, so its later steps serve no
        // messages either. A recovered project shows one even though hasFiles is 1 there.
        if (m_startupFiles.hasFiles == 0) {
            m_splash.ShowSplash(RUNTIME_CLASS(CLoomSplashWnd), 0);
            Step("splash");
        }
    }

    // Common controls, the framework's own start-up, OLE, the control container and taskbar
    // tabs are Windows shell services with nothing to do here.
    Step("common controls");
    CWinApp::InitInstance();
    // The canvas view presents its swap chain into its window through this.
    InstallD2DWindowPresenter();
    Step("framework");

    // The separate flag, not the token's value, tells ExitInstance whether there is a GDI+ session
    // to end.
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &m_gdiplusInput, nullptr);
    m_gdiplusStarted = true;
    Step("GDI+");
    {
        // The client gets this object as its context for names and texts, so it has to be shut
        // down while the object and its language module still exist.
        const QorID::HeraldHostInputs herald = QorID::GetHeraldHostInputs();
        m_noticesClientStarted = QorID::HeraldClient::Initialize(
            this, herald.productId, herald.heraldProgram, herald.buildNumber);
    }
    Step("notices client");
    Step("OLE");
    SetRegistryKey(L"Qor Systems");
    Step("registry key");

    InitPopupHookConfig();
    Step("pop-up mouse hook");

    // The scale is made with the units of the screen at hand; the DPI is known from here on.
    CTimeline::GetInstance().BuildZoomUnits();
    Step("timeline zoom units");

    CreateDataFolders();
    Step("data folders");

    // The project reader makes its clips through these; without them a project opens empty.
    InstallElementFactories();
    // Without a prober a media bin never loads its items, and a project then opens without
    // its clips. Stills go through the image plug-ins, started before anything is imported.
    {
        // A local copy is changed and handed back, so the other default services keep their
        // values. The decode engine is added the same way once the preview engine exists.
        CMediaBinServices services = GetDefaultMediaBinServices();
        services.prober =
            std::make_shared<CEngineMediaProber>(m_engine, std::make_shared<CStillImageProber>());
        SetDefaultMediaBinServices(services);
    }
    // The project is initialised before it becomes current, so code asking for the current
    // document does not meet a half-made one. This object owns it.
    if (!m_document) {
        m_document = new CTDocument();
        m_document->InitNewProject();
        SetCurrentDocument(m_document);
    }
    // These are addresses of this object's own members, so they must be withdrawn before it goes;
    // ShutdownDocument does that.
    SetAppShellServices(&m_shellServices);
    SetProduceWindows(&m_produceWindows);
    // The sign-in pages of the upload services show in the embedded browser.
    CWebApp::SetBrowserFactory(&CreateEmbeddedWebBrowser);
    Step("document");

    CPreviewEngine::Create();
    // Without a preview engine the default services simply keep the decode engine they had, and
    // start-up goes on.
    if (const CPreviewEngine* preview = GetPreviewEngine()) {
        CMediaBinServices services = GetDefaultMediaBinServices();
        services.decodeEngine = preview->GetEngine();
        SetDefaultMediaBinServices(services);
    }
    Step("preview engine");

    StartImagePlugIns();
    Step("image plug-ins");

    CreateDIBFactory();
    CDirect2DManager::CreateInstance();
    InstallFilterGpuRunner();
    // One flag stands for both the DIB factory and the Direct2D manager, so it is set only after
    // both calls, and ExitInstance ends the two together.
    m_imagingStarted = true;
    Step("imaging");

    COverlayLibraryStore::Instance()->LoadDescriptors();
    Step("overlay library");

    if (!m_driveList) {
        m_driveList = std::make_unique<CDriveList>();
        RefreshDriveList(*m_driveList);
    }
    Step("drive list");
    Step("resource module");

    // The marker stays 1 from here until ShutdownSettings puts it back to 0, so a run that dies in
    // between does not reach the reset.
    WithGroup<CAdvancedOptions>(*m_options, &COptions::GetAdvancedOptions,
                                [](CAdvancedOptions& advanced) { advanced.SetExitUnexpected(1); });
    Step("exit marker set");

    // Messages are served during the pause instead of blocking the thread, which lets the splash
    // paint before the frame is built.
    AfxServeMessagesFor(kFramePause);
    Step("pause");

    auto* frame = new CReelforgeFrame();
    // Assigned before LoadFrame, so code that runs while the frame's window is being created can
    // already find it as the main window.
    m_pMainWnd = frame;
    frame->LoadFrame(kMainFrameResource, kMainFrameStyle);
    // Thumbnails are announced to the frame; the start-up project's list was made before it.
    InstallMediaBinPoster(frame->GetSafeHwnd());
    // This bin was also made before the decode engine joined the defaults, so it takes over the
    // completed set here.
    if (CMediaInfoManager* bin = m_document ? m_document->GetMediaInfoManager() : nullptr)
        bin->AdoptServices(GetDefaultMediaBinServices());
    Step("main frame");

    m_splash.HideSplash(frame);
    Step("splash hidden");

    CWndLayoutManager::GetInstance()->RestoreFramePlacement(frame);
    Step("window layout");
    frame->UpdateWindow();
    // A pane's hidden pop-up dialog takes the focus when it is made, and its dialog keys then
    // swallowed every shortcut until the first click: the shown frame has the keys.
    CWnd* focus = CWnd::GetFocus();
    // Focus already inside the frame stays where it is; it moves only when no window has it or
    // when it sits under another top-level window.
    if (!focus || focus->GetTopLevelParent() != frame)
        frame->SetFocus();
    Step("frame shown");

    if (QorID::HeraldClient::RunStartupChecks(frame->GetSafeHwnd(), QorID::HostUpdatePolicy()) ==
        QorID::kStartupClose) {
        // The user must update first: the program ends without going on.
        Step("start-up checks: closing");
        // The pointer is cleared once the window is destroyed, so nothing that runs during
        // shutdown reaches the frame through it.
        frame->DestroyWindow();
        m_pMainWnd = nullptr;
        return FALSE;
    }
    Step("start-up checks");

    if (StartWheelForwarding(frame->GetSafeHwnd()))
        m_wheelHookMade = 1;
    Step("wheel hook");

    SendStartupUsageReport();
    Step("usage report");
    return TRUE;
}

// The member hides the free function of the same name, so the leading :: is needed to reach it.
int CReelforgeApp::StartImagePlugIns() {
    return ::StartImagePlugIns(GetPlugInManager(), AfxGetResourceHandle());
}

// Users end before what they use: the document before the engines, and the settings and texts
// last. After a hand-over, for example, only the semaphore handle is closed and the media bin
// services are reset; the other blocks are skipped.
int CReelforgeApp::ExitInstance() {
    Step("OLE ended");
    if (m_wheelHookMade) {
        StopWheelForwarding();
        Step("wheel hook removed");
    }
    if (m_noticesClientStarted) {
        QorID::HeraldClient::Shutdown();
        m_noticesClientStarted = false;
        Step("notices client ended");
    }
    if (m_firstInstance) {
        FreeUsageReportLibrary();
        Step("usage report unloaded");
    }
    if (m_instanceSemaphore) {
        CloseHandle(m_instanceSemaphore);
        m_instanceSemaphore = nullptr;
        Step("instance semaphore closed");
    }
    if (m_firstInstance) {
        CCommandHistory::Destroy();
        Step("undo history");
    }
    if (m_gdiplusStarted) {
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
        m_gdiplusStarted = false;
        Step("GDI+ ended");
    }
    ShutdownDocument();
    // Lists made later must not reach the engines about to end or the frame that is gone.
    SetDefaultMediaBinServices(CMediaBinServices());
    // This drops only the application's share of the controller. It comes before the preview
    // engine's release, so the engine is still there if this was the last share.
    if (m_previewController) {
        m_previewController.reset();
        Step("preview controller released");
    }
    // m_firstInstance is already set when the main engine fails to start, so this also runs on
    // that path, before any preview engine was created.
    if (m_firstInstance) {
        ReleasePreviewEngine();
        Step("preview engine ended");
    }
    if (m_engine) {
        // stopEngine takes no pointer; m_engine only tells whether there is an engine to stop.
        m_services.stopEngine();
        m_engine = nullptr;
        Step("main engine ended");
    }
    // A non-null m_options shows that start-up got past the engine, so the theme, the window
    // layout and the library stores hang on it as well. The settings themselves stay until
    // ShutdownSettings.
    if (m_options) {
        CUITheme::Release();
        SetPopupMenuColors(nullptr);
        Step("theme released");
        CWndLayoutManager::DeleteInstance();
        Step("window layout deleted");
        ShutdownLibraryStores();
    }
    if (m_imagingStarted) {
        DestroyDIBFactory();
        CDirect2DManager::ReleaseInstance();
        m_imagingStarted = false;
        Step("imaging ended");
    }
    if (m_legacyConverter) {
        delete m_legacyConverter;
        m_legacyConverter = nullptr;
        Step("legacy converter deleted");
    }
    if (m_driveList) {
        m_driveList.reset();
        Step("drive list deleted");
    }
    ShutdownSettings();
    if (m_language) {
        SetMultiLanguage(nullptr);
        m_language.reset();
    }
    return CWinApp::ExitInstance();
}

// Expects the main engine to be running still, because the media bin's workers are stopped here
// and its prober was given that engine. Shared pointers are cleared only when they are still this
// object's own, and the document stops being current before it is deleted.
void CReelforgeApp::ShutdownDocument() {
    if (!m_document)
        return;
    if (CMediaInfoManager* mediaBin = m_document->GetMediaInfoManager())
        mediaBin->StopWorkers();
    DeleteAutoSaveFile();
    Step("auto-save file deleted");
    if (GetAppShellServices() == &m_shellServices)
        SetAppShellServices(nullptr);
    if (GetProduceWindows() == &m_produceWindows)
        SetProduceWindows(nullptr);
    CWebApp::SetBrowserFactory(nullptr);
    if (GetCurrentDocument() == m_document)
        SetCurrentDocument(nullptr);
    delete m_document;
    m_document = nullptr;
    Step("document deleted");
}

// Runs after the document is gone and while the settings still exist.
void CReelforgeApp::ShutdownLibraryStores() {
    CTransitionLibraryStore::DestroyInstance();
    COverlayLibraryStore::DestroyInstance();
    CAdvanceLibraryStore::DestroyInstance();
    CAnimationLibraryStore::DestroyInstance();
    CBehaviorPresetManager::DestroyInstance();
    Step("library stores");
}

// The groups are reached through m_options, so the marker and the auto-save path are reset before
// the delete. The shared pointer is withdrawn first, so GetOptions cannot return a deleted object.
void CReelforgeApp::ShutdownSettings() {
    if (!m_options)
        return;
    m_options->SaveAll();
    WithGroup<CAdvancedOptions>(*m_options, &COptions::GetAdvancedOptions,
                                [](CAdvancedOptions& advanced) { advanced.SetExitUnexpected(0); });
    WithGroup<CAdvancedOptions>(*m_options, &COptions::GetAdvancedOptions,
                                [](CAdvancedOptions& advanced) { advanced.SetAutoSaveFile(L""); });
    if (GetOptions() == m_options)
        SetOptions(nullptr);
    delete m_options;
    m_options = nullptr;
    Step("settings saved");
}

// The splash sees a message first, and one it handles goes no further. A null message goes
// straight to the base class.
void CReelforgeApp::OnThreadMessage(MSG* msg) {
    if (msg && m_splash.OnThreadMessage(*msg))
        return;
    CWinApp::OnThreadMessage(msg);
}

std::wstring CReelforgeApp::GetProductName() const {
    return kProductName;
}

std::wstring CReelforgeApp::GetProductRegistryKey() const {
    return kProductRegistryKey;
}

std::wstring CReelforgeApp::GetAppName() const {
    return kProductName;
}

// Relies on the module shared through SetMultiLanguage, which is there from the language step
// until the end of ExitInstance; the notices client is shut down well before that.
std::wstring CReelforgeApp::GetLanguageText(const std::wstring& section, const std::wstring& id,
                                            const std::wstring& englishDefault) const {
    return GetMultiLanguage()
        ->GetString(section.c_str(), id.c_str(), englishDefault.c_str())
        .GetString();
}

// The :: again reaches the free function behind the member's name. m_firstRunState, which starts
// at 2, goes along with each call.
bool CReelforgeApp::IsFirstRun() {
    return ::IsFirstRun(m_firstRunState);
}
