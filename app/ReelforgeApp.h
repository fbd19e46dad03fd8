// CReelforgeApp: the editor's application object. It starts the editor's services in a fixed
// order (crash handling, the single instance, texts, engine, settings, theme, document, image
// plug-ins and imaging, the main frame) and ends them in a fixed order, each shutdown step
// skipped when start-up never made its object.
#pragma once

#include "app/AppShellServices.h"
#include "app/CommandLine.h"
#include "app/CrashHandling.h"
#include "app/ProduceWindows.h"
#include "app/Splash.h"
#include "notices/AppContext.h"
#include "platform/gdiplus/GdiplusStartup.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/String.h"
#include "shell/DriveData.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CLegacyProjectConverter;
class CMultiLanguage;
class COptions;
class CRFEditablePreviewController;
class CReelforgeFrame;
class CTDocument;
namespace QorVE {
class IQorVideoEngine;
}

inline constexpr const wchar_t* kAppUserModelId = L"QorSystems.KestraReelforge.4";

class CReelforgeApp : public CWinApp, public QorID::AppContext {
public:
    // What start-up reaches outside the process; tests replace them.
    struct Services {
        std::function<QorVE::IQorVideoEngine*(int engineModel)> startEngine;
        std::function<void()> stopEngine;
        CrashHandlingSetup crashHandling;
        // The program's arguments, the program name first; empty: the process's own.
        std::vector<std::wstring> arguments;
    };

    CReelforgeApp();
    explicit CReelforgeApp(Services services);
    ~CReelforgeApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    void OnThreadMessage(MSG* msg) override;

    // The image plug-in host: our decoders and encoders; the result of the last load.
    int StartImagePlugIns();

    // The notices client's context: the product's display name and registry key, and its texts
    // from the editor's language module.
    std::wstring GetAppName() const override;
    std::wstring GetProductName() const override;
    std::wstring GetProductRegistryKey() const override;
    std::wstring GetLanguageText(const std::wstring& section, const std::wstring& id,
                                 const std::wstring& englishDefault) const override;
    const CString& GetThemeFolder() const { return m_themeFolder; }
    const CString& GetProgramFolder() const { return m_programFolder; }
    bool IsFirstRun();

    // The steps start-up and shutdown ran, in order.
    const std::vector<std::string>& GetStepTrace() const { return m_stepTrace; }

    CString m_registryRoot;
    CString m_programFolder;
    CString m_themeFolder;
    HANDLE m_instanceSemaphore = nullptr;
    HANDLE m_loaderThread = nullptr;
    CSplashFactory m_splash;
    CTDocument* m_document = nullptr;
    COptions* m_options = nullptr;
    QorVE::IQorVideoEngine* m_engine = nullptr;
    Gdiplus::GdiplusStartupInput m_gdiplusInput;
    ULONG_PTR m_gdiplusToken = 0;
    std::shared_ptr<CRFEditablePreviewController> m_previewController;
    std::shared_ptr<CMultiLanguage> m_language;
    int m_producing = 0;
    int m_wheelHookMade = 0;
    // Whether the notices client was initialised at start-up.
    bool m_noticesClientStarted = false;
    CommandLineFiles m_startupFiles;
    CLegacyProjectConverter* m_legacyConverter = nullptr;
    // Made and filled at start-up, refilled by the frame when the mounts change.
    std::unique_ptr<CDriveList> m_driveList;
    int m_firstRunState = 2;

private:
    // A second start: hands over to the running instance, or, when that does not answer, waits
    // for it to end (asking the user when it does not). True when this start goes on as the first.
    bool TakeOverFromSilentInstance();
    void Step(const char* name);
    void ShutdownDocument();
    void ShutdownLibraryStores();
    void ShutdownSettings();

    Services m_services;
    CAppShellServices m_shellServices;
    CProduceWindows m_produceWindows;
    std::vector<std::string> m_stepTrace;
    bool m_firstInstance = false;
    bool m_gdiplusStarted = false;
    bool m_imagingStarted = false;
};

// The one application object, or null (before it is made, and in other programs).
CReelforgeApp* GetReelforgeApp();
