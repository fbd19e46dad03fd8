#include "recorder/KestraCaptureApp.h"

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "notices/HeraldClient.h"
#include "platform/mfc/MessageBox.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"
#include "platform/win/Paths.h"
#include "platform/win/Semaphore.h"
#include "platform/win/SystemMessage.h"
#include "recorder/DriveLookup.h"
#include "recorder/InstanceActivation.h"
#include "recorder/LangText.h"
#include "recorder/Options.h"
#include "recorder/QorSCDlg.h"
#include "shell/ProductName.h"

namespace {

CKestraCaptureApp* g_captureApp = nullptr;

constexpr const wchar_t* kTempFolderFull =
    L"Your temporary storage folder is either full or unavailable. Please go to Tools | Options "
    L"and select a larger folder.";
constexpr const wchar_t* kTempFolderMissing =
    L"Your temporary storage folder can not be found. Please go to Tools | Options and select "
    L"another folder.";

} // namespace

CKestraCaptureApp* GetKestraCaptureApp() {
    return g_captureApp;
}

CKestraCaptureApp::CKestraCaptureApp() : CKestraCaptureApp(Services{}) {}

CKestraCaptureApp::CKestraCaptureApp(Services services)
    : CWinApp(kRecorderTitle), m_services(services), m_registryKey(kRecorderRegistryKey) {
    // The restart manager, common controls, control containment, the shell manager and the
    // framework's registry key are Windows shell services with nothing to stand for here.
    g_captureApp = this;
}

CKestraCaptureApp::~CKestraCaptureApp() {
    if (g_captureApp == this)
        g_captureApp = nullptr;
}

std::wstring CKestraCaptureApp::GetAppName() const {
    return kProductName;
}

std::wstring CKestraCaptureApp::GetProductName() const {
    return kProductName;
}

std::wstring CKestraCaptureApp::GetProductRegistryKey() const {
    return kProductRegistryKey;
}

std::wstring CKestraCaptureApp::GetLanguageText(const std::wstring& section, const std::wstring& id,
                                                const std::wstring& englishDefault) const {
    return recorder::LoadLangIniString(section.c_str(), id.c_str(), englishDefault.c_str())
        .GetString();
}

void CKestraCaptureApp::Step(const char* name) {
    m_stepTrace.emplace_back(name);
}

void CKestraCaptureApp::CreateFonts() {
    // Made once the window system runs: the sizes follow the screen's scale.
    m_largeFont.CreateFont(CDpiScale::ScaleYByStep(27), CDpiScale::ScaleXByStep(10), 0, 0, 0, FALSE,
                           FALSE, FALSE, DEFAULT_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS,
                           PROOF_QUALITY, 0, L"Tahoma");
    m_normalFont.CreateFont(CDpiScale::ScaleYByStep(14), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                            DEFAULT_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS, PROOF_QUALITY,
                            0, L"Tahoma");
}

BOOL CKestraCaptureApp::InitInstance() {
    m_instanceSemaphore = CreateSemaphoreW(nullptr, 0, 1, recorder::kRecorderInstanceName);
    const DWORD semaphoreError = GetLastError();
    Step("instance semaphore");
    if (m_instanceSemaphore && semaphoreError == ERROR_ALREADY_EXISTS) {
        const BOOL handedOver = ActivateRunningInstance();
        Step("running instance activated");
        if (handedOver)
            return FALSE;
    } else if (!m_instanceSemaphore) {
        LogWarning("recorder", "instance semaphore not made (error %u): running as the first",
                   semaphoreError);
    }

    CWinApp::InitInstance();
    Step("framework");

    Gdiplus::GdiplusStartup(&m_gdiplusToken, &m_gdiplusInput, nullptr);
    m_gdiplusStarted = true;
    Step("GDI+");
    {
        const QorID::HeraldHostInputs herald = QorID::GetHeraldHostInputs();
        m_noticesClientStarted = QorID::HeraldClient::Initialize(
            this, herald.productId, herald.heraldProgram, herald.buildNumber);
    }
    Step("notices client");

    m_options = std::make_unique<recorder::COptions>(m_registryKey);
    Step("settings");

    if (!m_driveList) {
        m_driveList = std::make_unique<CDriveList>();
        const recorder::MountView view = recorder::GetMountView();
        RefreshDriveList(*m_driveList, view.readMounts(), view.sysRoot);
    }
    Step("drive list");

    m_programFolder = CString(::GetProgramFolder());
    Step("program folder");

    m_themeFolder.Format(L"%s/theme/Dark/%d/", m_programFolder.GetString(),
                         CDpiScale::PickByDpi(100, 125, 150, 200));
    m_options->SetThemeFolder(m_themeFolder);
    // The shared controls' colours and fonts (the Options dialog's page list draws with them);
    // a program that set the theme up itself keeps its own.
    if (!CUITheme::Initialized) {
        CUITheme::SetThemeFolder(m_programFolder + L"/theme");
        CUITheme::Initialize(0);
    }
    Step("theme folder");

    m_languageFile = m_programFolder + L"/Languages/reelcapture.ini";
    CreateFonts();
    Step("language file");

    LoadHotkeys();
    Step("hotkeys");

    CheckTemporaryFolder();
    Step("temporary folder");

    // The first recorder answers a second start from here on; it raises the panel once the
    // panel exists.
    m_instanceReceiver = std::make_unique<recorder::CRecorderInstanceReceiver>();
    if (!m_instanceReceiver->Start())
        LogWarning("recorder", "a second start will not find this recorder");
    if (m_services.showPanel) {
        recorder::CQorSCDlg panel;
        m_pMainWnd = &panel;
        panel.DoModal();
        m_pMainWnd = nullptr;
        Step("main window");
    } else {
        Step("main window: left out");
    }
    return FALSE;
}

void CKestraCaptureApp::CheckTemporaryFolder() {
    const auto tempFolder = [this] {
        CString folder;
        recorder::WithGroup<recorder::CGeneralOptions>(
            *m_options, &recorder::COptions::GetGeneralOptions,
            [&](recorder::CGeneralOptions& general) { folder = general.GetTempFolder(); });
        return folder;
    };
    if (GetFileAttributesW(tempFolder()) != INVALID_FILE_ATTRIBUTES)
        return;
    const CString folder = tempFolder();
    if (CreateDirectoryW(folder, nullptr))
        return;
    const DWORD error = GetLastError();
    // The getter may have made the folder in the meantime: nothing to warn about then.
    if (error == 0 || error == ERROR_ALREADY_EXISTS)
        return;
    LogWarning("recorder", "temporary folder \"%s\": error %u", folder.ToUtf8().c_str(), error);
    if (error == ERROR_DISK_FULL)
        MessageBox(nullptr, kTempFolderFull, L"Warning", MB_OK);
    else if (error == ERROR_PATH_NOT_FOUND)
        MessageBox(nullptr, kTempFolderMissing, L"Warning", MB_OK);
    else
        ReportLastError(L"Failed");
}

int CKestraCaptureApp::ExitInstance() {
    if (m_options) {
        // The encoder worker writes the general group: it ends before the groups are saved.
        m_options->WaitForEncoderWorker();
        m_options->SaveAll();
        m_options.reset();
    }
    Step("settings saved");
    if (m_driveList) {
        m_driveList->clear();
        m_driveList.reset();
    }
    if (m_noticesClientStarted) {
        QorID::HeraldClient::Shutdown();
        m_noticesClientStarted = false;
    }
    Step("notices client shut down");
    m_instanceReceiver.reset();
    if (m_gdiplusStarted) {
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
        m_gdiplusStarted = false;
    }
    Step("GDI+ shut down");
    if (m_instanceSemaphore) {
        CloseHandle(m_instanceSemaphore);
        m_instanceSemaphore = nullptr;
    }
    Step("instance semaphore closed");
    return CWinApp::ExitInstance();
}

void CKestraCaptureApp::SetSkinImage(SkinImageSlot slot, const SkinImage& image) {
    if (slot < SkinImageSlot::Count)
        m_skinImages[static_cast<size_t>(slot)] = image;
}

SkinImage CKestraCaptureApp::SkinImageOf(SkinImageSlot slot) const {
    return slot < SkinImageSlot::Count ? m_skinImages[static_cast<size_t>(slot)] : SkinImage{};
}

void CKestraCaptureApp::LoadHotkeys() {
    for (int which : {recorder::kHotkeyStart, recorder::kHotkeySave}) {
        recorder::DecodedHotkey& hotkey = m_hotkeys[static_cast<size_t>(which)];
        GetHotkeyKeyCode(which, hotkey.virtualKey, hotkey.hasKey, hotkey.modifierCode);
    }
}

void CKestraCaptureApp::GetHotkeyKeyCode(int which, UINT& virtualKey, int& hasKey,
                                         int& modifierCode) {
    if (!m_options)
        return;
    int ctrl = 0, shift = 0, alt = 0;
    CString key;
    recorder::WithGroup<recorder::CHotkeyOptions>(
        *m_options, &recorder::COptions::GetHotkeyOptions, [&](recorder::CHotkeyOptions& hotkeys) {
            const bool start = which == recorder::kHotkeyStart;
            ctrl = start ? hotkeys.GetStartCtrl() : hotkeys.GetSaveCtrl();
            shift = start ? hotkeys.GetStartShift() : hotkeys.GetSaveShift();
            alt = start ? hotkeys.GetStartAlt() : hotkeys.GetSaveAlt();
            key = start ? hotkeys.GetStartKey() : hotkeys.GetSaveKey();
        });
    modifierCode = recorder::HotkeyModifierCode(ctrl, shift, alt);
    recorder::DecodeHotkeyKey(key, virtualKey, hasKey);
}

BOOL CKestraCaptureApp::IsExternalDrive(const CString& path) {
    if (!m_driveList)
        m_driveList = std::make_unique<CDriveList>();
    return recorder::IsExternalFolder(*m_driveList, path) ? TRUE : FALSE;
}

DWORD CKestraCaptureApp::ReportLastError(const CString& text) {
    const DWORD error = GetLastError();
    LPWSTR systemText = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                   reinterpret_cast<LPWSTR>(&systemText), 0, nullptr);
    CString message;
    message.Format(L"%s with error %d: %s", text.GetString(), static_cast<int>(error),
                   systemText ? systemText : L"");
    LocalFree(systemText);
    LogError("recorder", "%s", message.ToUtf8().c_str());
    MessageBox(nullptr, message, L"Error", MB_OK);
    return error;
}

BOOL CKestraCaptureApp::ActivateRunningInstance() {
    return recorder::ActivateRunningRecorder(m_services.activationAttempts,
                                             m_services.activationPauseMs)
               ? TRUE
               : FALSE;
}
