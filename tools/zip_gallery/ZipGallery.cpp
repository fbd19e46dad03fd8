// zip_gallery [dpi]: the export and the import dialog of zipped projects side by side, as the
// user meets them, at the DPI given (96 unless given). The export proposes a project's package
// in the temporary folder; the import has a package and a folder typed. The settings live in a
// registry of their own under the temporary folder, so the user's are never touched.
#include "app/ExportToZipDlg.h"
#include "app/ImportFromZippedDlg.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Paths.h"
#include "settings/AdvancedOptions.h"
#include "settings/Options.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr wchar_t kProductKey[] = L"Software\\Qor Systems\\Kestra Reelforge\\40";

class CZipGalleryApp : public CWinApp {
public:
    explicit CZipGalleryApp(int dpi) : CWinApp(L"zip_gallery"), m_dpi(dpi) {}

    BOOL InitInstance() override {
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        m_options = std::make_unique<COptions>(kProductKey);
        SetOptions(m_options.get());
        {
            LockedHolderGuard<CAdvancedOptions> guard(m_options->GetAdvancedOptions());
            if (CAdvancedOptions* advanced = guard.LockOptionsGroup())
                advanced->exportFolder = L"/home/user/Videos/Packages";
        }
        const int gap = CDpiScale::ScaleX(20);
        m_export = std::make_unique<CExportToZipDlg>(nullptr, L"Summer Trip.rfpjx");
        if (!m_export->Create(CExportToZipDlg::IDD, nullptr))
            return FALSE;
        m_pMainWnd = m_export.get();
        m_export->SetWindowPos(nullptr, gap, gap, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_export->ShowWindow(SW_SHOW);
        CRect exported;
        m_export->GetWindowRect(&exported);

        m_import = std::make_unique<CImportFromZippedDlg>(nullptr);
        if (m_import->Create(CImportFromZippedDlg::IDD, nullptr)) {
            m_import->ZipEdit().SetWindowText(L"/home/user/Downloads/Summer Trip.zip");
            m_import->TargetEdit().SetWindowText(L"/home/user/Videos/Projects");
            m_import->SetWindowPos(nullptr, exported.right + gap, gap, 0, 0,
                                   SWP_NOSIZE | SWP_NOZORDER);
            m_import->ShowWindow(SW_SHOWNOACTIVATE);
        }
        return TRUE;
    }

    int ExitInstance() override {
        SetOptions(nullptr);
        return CWinApp::ExitInstance();
    }

private:
    int m_dpi;
    std::unique_ptr<COptions> m_options;
    std::unique_ptr<CExportToZipDlg> m_export;
    std::unique_ptr<CImportFromZippedDlg> m_import;
};

} // namespace

int main(int argc, char** argv) {
    const std::string registry = "/tmp/zip_gallery-" + std::to_string(::getpid()) + ".sqlite3";
    ::setenv("QOR_REGISTRY_PATH", registry.c_str(), 1);
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    CZipGalleryApp app(dpi > 0 ? dpi : 96);
    const int result = AfxWinMain(argc, argv);
    ::unlink(registry.c_str());
    return result;
}
