// recorder_panel_gallery [expanded|collapsed|record]: the recorder's control panel as a user
// meets it, with a clip of numbered pictures standing in for a camera: expanded with the webcam
// switched on and its live view, collapsed, or with Record pressed (what the recording's start
// shows, such as a screen share the desktop refused). The recorder starts on a registry, home and data folder of
// this run only, so the user's settings and folders are never touched.
#include "engine_api/Webcam.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Paths.h"
#include "recorder/KestraCaptureApp.h"
#include "recorder/QorSCDlg.h"
#include "tests/engine/TestMediaWriter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using recorder::CQorSCDlg;

CKestraCaptureApp::Services WithoutModalPanel() {
    CKestraCaptureApp::Services services;
    services.showPanel = false;
    return services;
}

class CGalleryApp : public CKestraCaptureApp {
public:
    CGalleryApp(bool collapsed, bool record)
        : CKestraCaptureApp(WithoutModalPanel()), m_collapsed(collapsed), m_record(record) {}

    BOOL InitInstance() override {
        CKestraCaptureApp::InitInstance();
        m_panel = std::make_unique<CQorSCDlg>();
        if (!m_panel->Create(CQorSCDlg::IDD, nullptr))
            return FALSE;
        m_pMainWnd = m_panel.get();
        m_panel->ShowWindow(SW_SHOW);
        if (m_record) {
            m_panel->PostMessage(WM_COMMAND, MAKEWPARAM(recorder::kIdRecord, BN_CLICKED), 0);
        } else if (m_collapsed) {
            m_panel->SendMessage(WM_COMMAND, MAKEWPARAM(recorder::kIdCollapse, BN_CLICKED), 0);
        } else {
            m_panel->WebcamSwitch().SetState(recorder::CRFSwitchButton::kStateOn);
            m_panel->SendMessage(WM_COMMAND, MAKEWPARAM(recorder::kIdWebcamSwitch, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(m_panel->WebcamSwitch().m_hWnd));
        }
        return TRUE;
    }

    int ExitInstance() override {
        m_panel.reset();
        return CKestraCaptureApp::ExitInstance();
    }

private:
    bool m_collapsed;
    bool m_record;
    std::unique_ptr<CQorSCDlg> m_panel;
};

} // namespace

int main(int argc, char** argv) {
    // The settings, home and data of this run only.
    const std::string place = "/tmp/recorder_panel_gallery-" + std::to_string(::getpid());
    std::filesystem::create_directories(place + "/home/Documents");
    std::filesystem::create_directories(place + "/cameras");
    ::setenv("QOR_REGISTRY_PATH", (place + "/registry.sqlite3").c_str(), 1);
    ::setenv("HOME", (place + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (place + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (place + "/data").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (place + "/home/Documents").c_str(), 1);
    rf::testmedia::MediaSpec clip;
    clip.width = 320;
    clip.height = 240;
    clip.frameCount = 90;
    clip.withSound = false;
    std::string reason;
    if (rf::testmedia::WriteMedia(place + "/clip.mp4", clip, &reason))
        std::filesystem::rename(place + "/clip.mp4", place + "/cameras/video0");
    else
        std::fprintf(stderr, "recorder_panel_gallery: no camera clip: %s\n", reason.c_str());
    QorVE::UseWebcamClipFolder(place + "/cameras");
    int result = 0;
    {
        const std::string mode = argc > 1 ? argv[1] : "expanded";
        CGalleryApp app(mode == "collapsed", mode == "record");
        result = AfxWinMain(argc, argv);
    }
    std::error_code ignored;
    std::filesystem::remove_all(place, ignored);
    return result;
}
