// audio_recorder_gallery [dpi]: four library panes on the Audio Recorder tab, against a sound
// server the gallery starts (two microphones, one of them a steady tone): idle with the tone's
// level, recording through the program's sound capture library, a microphone the meter cannot
// open (the invalid state), and a pane too low for the whole upper area and its pictures.
// tools/shot photographs it.
#include "app/LibraryWnd.h"
#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/PopupMouseHook.h"
#include "controls/UITheme.h"
#include "controls/WndLayoutManager.h"
#include "imaging/DIBFactory.h"
#include "library/AudioRecorderWnd.h"
#include "library/TabPageItem.h"
#include "platform/dsound/DirectSoundCapture.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Paths.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// The server ends with the gallery, also when tools/shot ends the gallery with a signal.
pid_t g_serverPid = 0;

// A signal skips the destructors, so the server is stopped here. Only kill and _exit are called,
// both of which are allowed inside a signal handler; the ordinary exit would run clean-up code
// that is not.
void EndServerAndExit(int) {
    if (g_serverPid)
        kill(g_serverPid, SIGTERM);
    _exit(0);
}

// A PulseAudio server in a folder of its own, with a silent and a tone microphone.
class GallerySoundServer {
public:
    // Starts the server and waits until it answers. If the folder cannot be made, it returns with
    // m_pid at 0 and the environment unchanged, and the destructor then has nothing to stop.
    GallerySoundServer() {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/audio-gallery-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        m_folder = pattern;
        const std::string socket = m_folder + "/native";
        // Set before the spawn because the child is given environ, and kept for the rest of the
        // run because the gallery's own sound calls find the server through PULSE_SERVER.
        setenv("HOME", m_folder.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", m_folder.c_str(), 1);
        setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
        const std::string native =
            "module-native-protocol-unix socket=" + socket + " auth-anonymous=1";
        // With -n the server skips its default start script and loads just the modules named by
        // -L. It stays in the foreground, so the spawned process id remains the server's own and
        // the later kill reaches it; the idle time of -1 keeps it running without clients.
        std::vector<std::string> args{
            "/usr/bin/pulseaudio",
            "-n",
            "--daemonize=no",
            "--exit-idle-time=-1",
            "--disable-shm=yes",
            "--use-pid-file=no",
            "--log-target=stderr",
            "--log-level=error",
            "-L",
            native,
            "-L",
            "module-sine-source source_name=tone rate=44100 frequency=440 "
            "source_properties=device.description=Desk_Microphone",
            "-L",
            "module-null-source source_name=quiet description=Headset_Microphone"};
        // These pointers lead into the strings of args, which must not be changed or freed until
        // posix_spawn has returned. The list ends with a null pointer, as the call requires.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // On failure the id is set back to 0, which the wait loop, the destructor and the signal
        // handler all read as "no server".
        if (posix_spawn(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_pid = 0;
        g_serverPid = m_pid;
        // Installed after g_serverPid is filled, so that the handler sees the id.
        std::signal(SIGTERM, EndServerAndExit);
        // Asks up to 100 times with 50 ms between, about 5 seconds of waiting, and stops as soon
        // as the server lists its sources. After that the gallery carries on regardless.
        for (int i = 0; m_pid && i < 100 && !ListPulseAudioSources(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~GallerySoundServer() {
        if (m_pid) {
            // The signal comes first, or waitpid would block on a server that has no reason to
            // end. Waiting collects the child, so no zombie is left.
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    std::string m_folder;
    pid_t m_pid = 0;
};

class CGalleryFrame : public CWnd {
protected:
    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, RGB(0x2B, 0x2B, 0x2B));
    }
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnNcDestroy() override {
        CWnd::OnNcDestroy();
        PostQuitMessage(0);
    }
};

class CAudioRecorderGalleryApp : public CWinApp {
public:
    explicit CAudioRecorderGalleryApp(int dpi) : CWinApp(L"audio_recorder_gallery"), m_dpi(dpi) {}

    BOOL InitInstance() override {
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        {
            // The braces limit this DC to the set-up of the manager; it is released straight
            // after.
            CDC screen;
            screen.CreateCompatibleDC(nullptr);
            CGlobalMemoryDCManager::GetInstance()->Initialize(&screen);
        }
        InitPopupHookConfig();
        CreateDIBFactory();
        // The server has to be up before the first pane is made, since the panes look for
        // microphones.
        m_server = std::make_unique<GallerySoundServer>();

        CWndLayoutManager* sizes = CWndLayoutManager::GetInstance();
        sizes->m_tabTitleWidth = CDpiScale::ScaleXByStep(160);
        sizes->m_libraryWidth = sizes->m_tabTitleWidth + CDpiScale::ScaleXByStep(296);
        // Unscaled, the library is 160 + 296 = 456 wide and a pane 457. With gaps of 20, the frame
        // is 4 * 457 + 5 * 20 = 1928 wide and 440 + 2 * 20 = 480 high.
        const int paneWidth = sizes->m_libraryWidth + 1;
        const int gap = CDpiScale::ScaleX(20);
        const int tall = CDpiScale::ScaleYByStep(440);
        m_frame = std::make_unique<CGalleryFrame>();
        if (!m_frame->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"Audio Recorder",
                               WS_POPUP | WS_VISIBLE, 0, 0, 4 * paneWidth + 5 * gap, tall + 2 * gap,
                               nullptr, nullptr))
            return FALSE;
        m_pMainWnd = m_frame.get();

        // Makes a library pane in the given column, opens tab 3 and returns its recorder page, or
        // null if the pane, the tab or a page of that type is lacking. With the sizes above,
        // column 2 starts at 20 + 2 * 477 = 974.
        const auto pane = [&](int index, int height) -> CAudioRecorderWnd* {
            CLibraryWnd* library = CreateLibraryPane(m_frame.get());
            if (!library)
                return nullptr;
            m_panes.push_back(library);
            library->MoveWindow(gap + index * (paneWidth + gap), gap, paneWidth, height, TRUE);
            library->SelectTab(3);
            CTabPageItem* tab = library->FindItem(3);
            return tab ? dynamic_cast<CAudioRecorderWnd*>(tab->m_page.get()) : nullptr;
        };
        pane(0, tall);
        // Sends what a click on the start button would send. SendMessage returns after the command
        // is handled, so the start has been dealt with before PULSE_SERVER is changed below.
        if (CAudioRecorderWnd* recording = pane(1, tall); recording && recording->GetPane())
            recording->GetPane()->SendMessage(WM_COMMAND,
                                              MAKEWPARAM(kAudioRecorderStartId, BN_CLICKED), 0);
        // Listed, but no server answers the meter.
        const std::string server = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
        setenv("PULSE_SERVER", "unix:/nonexistent", 1);
        // The dead address alone would also leave the list of microphones without an answer, so
        // the list is supplied here. Both changes surround the third pane and are undone before
        // the fourth.
        SetCaptureSourceLister([] {
            return std::optional(
                std::vector<CaptureSourceInfo>{{"unplugged", "USB_Microphone", false}});
        });
        pane(2, tall);
        SetCaptureSourceLister(nullptr);
        setenv("PULSE_SERVER", server.c_str(), 1);
        // Unscaled, 34 + 165 = 199 high, less than half of the 440 given to the other panes.
        pane(3, CDpiScale::ScaleYByStep(34) + CDpiScale::ScaleYByStep(165));
        m_frame->ShowWindow(SW_SHOW);
        m_frame->UpdateWindow();
        return TRUE;
    }

    int ExitInstance() override {
        // The panes go while their parent frame still exists, and the server after them, so that
        // the recording does not lose its server while it is being closed. The shared memory DCs
        // are freed once the windows are gone.
        for (CLibraryWnd* library : m_panes)
            delete library;
        m_panes.clear();
        m_frame.reset();
        m_server.reset();
        CGlobalMemoryDCManager::DeleteInstance();
        return CWinApp::ExitInstance();
    }

private:
    int m_dpi;
    std::unique_ptr<GallerySoundServer> m_server;
    std::unique_ptr<CGalleryFrame> m_frame;
    // Owning raw pointers, filled by the pane helper and deleted in ExitInstance.
    std::vector<CLibraryWnd*> m_panes;
};

} // namespace

int main(int argc, char** argv) {
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    CAudioRecorderGalleryApp app(dpi > 0 ? dpi : 96);
    return AfxWinMain(argc, argv);
}
