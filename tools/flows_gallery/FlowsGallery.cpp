// flows_gallery [dpi]: the message boxes of the main frame's project flows (the save question,
// a failed save, a zip project missing its media, nothing to produce and a version-2.0 file that
// does not convert), two by two, each as the user meets it, at the DPI given (96 unless given).
// The settings live in a registry of their own under the temporary folder.
#include "app/ProjectFlows.h"
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Paths.h"
#include "settings/CustomMsgBox.h"
#include "settings/Options.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr wchar_t kProductKey[] = L"Software\\Qor Systems\\Kestra Reelforge\\40";

class CGalleryApp : public CWinApp {
public:
    explicit CGalleryApp(int dpi) : CWinApp(L"flows_gallery"), m_dpi(dpi) {}

    BOOL InitInstance() override {
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        m_options = std::make_unique<COptions>(kProductKey);
        SetOptions(m_options.get());
        const ProjectFlowBox kinds[] = {ProjectFlowBox::kSaveQuestion, ProjectFlowBox::kSaveFailed,
                                        ProjectFlowBox::kZipMediaMissing,
                                        ProjectFlowBox::kNothingToProduce,
                                        ProjectFlowBox::kInvalidLegacyProject};
        const int gap = CDpiScale::ScaleX(16);
        const CSize size = CCustomMsgBox::SizeOfClass(0);
        for (size_t i = 0; i < std::size(kinds); ++i) {
            auto box = std::make_unique<CCustomMsgBox>();
            PrepareProjectFlowBox(*box, kinds[i]);
            if (!box->Create(CCustomMsgBox::IDD, nullptr))
                return FALSE;
            const int column = static_cast<int>(i % 2);
            const int row = static_cast<int>(i / 2);
            box->SetWindowPos(nullptr, gap + column * (size.cx + gap), gap + row * (size.cy + gap),
                              0, 0, SWP_NOSIZE | SWP_NOZORDER);
            box->ShowWindow(SW_SHOWNOACTIVATE);
            if (!m_pMainWnd)
                m_pMainWnd = box.get();
            m_boxes.push_back(std::move(box));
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
    std::vector<std::unique_ptr<CCustomMsgBox>> m_boxes;
};

} // namespace

int main(int argc, char** argv) {
    // The settings of this run only.
    const std::string registry = "/tmp/flows_gallery-" + std::to_string(::getpid()) + ".sqlite3";
    ::setenv("QOR_REGISTRY_PATH", registry.c_str(), 1);
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    CGalleryApp app(dpi > 0 ? dpi : 96);
    const int result = AfxWinMain(argc, argv);
    ::unlink(registry.c_str());
    return result;
}
