// preview_gallery [full]: a media preview window with its player showing frame 40 of a generated
// numbered clip and the transport bar below it; "full" gives the bar its translucent full-screen
// look over the picture.
#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "engine_api/Engine.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"
#include "playback/PreviewPlayerWnd.h"
#include "playback/PreviewToolbar.h"
#include "tests/engine/TestMediaWriter.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Lays out one frame window holding a player and a transport bar, both driven by hand to the same
// frame of the clip. InitInstance builds theme, frame, player and bar in that order, since the
// later windows take the frame as parent; ExitInstance releases them in reverse. The clip path is
// only stored here: main writes the file before the run and deletes it afterwards.
class GalleryApp : public CWinApp {
public:
    GalleryApp(std::string clip, bool full)
        : CWinApp(L"preview_gallery"), m_clip(std::move(clip)), m_full(full) {}

    BOOL InitInstance() override {
        CDpiScale::SetScreenDpi(96, 96);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        m_frame = std::make_unique<CWnd>();
        m_frame->CreateEx(0, AfxRegisterWndClass(0), L"Preview - count.mp4",
                          WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 480, 410), nullptr, 0);
        m_player = std::make_unique<CPreviewPlayerWnd>(Utf8ToWide(m_clip));
        // WS_CLIPSIBLINGS keeps the player from painting over the bar, which overlaps its lower
        // band in full mode.
        m_player->Create(m_frame.get(), WS_CLIPSIBLINGS);
        m_toolbar = std::make_unique<CPreviewToolbar>(3.0);
        m_toolbar->Create(m_frame.get());
        CRect client;
        m_frame->GetClientRect(&client);
        // The bar takes this strip at the bottom of the client area; the player stops above it, or
        // runs beneath it when m_full is set.
        const int band = CDpiScale::ScaleYByStep(50);
        m_player->MoveWindow(0, 0, client.Width(),
                             m_full ? client.Height() : client.Height() - band);
        m_toolbar->MoveWindow(0, client.Height() - band, client.Width(), band);
        // Positions are zero-based frame numbers, so the 90 frames written by main end at 89.
        m_toolbar->Progress().SetRange(0, 89);
        m_toolbar->Progress().SetPosition(40);
        // The time is in seconds: frame 40 at 30 frames a second is about 1.33.
        m_toolbar->SetCurrentTime(40 / 30.0);
        if (m_full) {
            // As the dialog does: the command, then the look.
            m_toolbar->SendMessage(WM_COMMAND, kPreviewFullScreenId, 0);
            m_toolbar->SetFullScreenLook(true);
        }
        CSDLPreviewPlayer* player = m_player->GetPlayer();
        // Without a player, or when Open fails, the window still comes up with the bar set, but no
        // clip is loaded.
        if (player && player->Open(m_player->GetSafeHwnd(),
                                   QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), 1, 0)) {
            player->Load(Utf8ToWide(m_clip));
            player->Seek(40);
        }
        m_pMainWnd = m_frame.get();
        return TRUE;
    }
    int ExitInstance() override {
        m_toolbar.reset();
        m_player.reset();
        m_frame.reset();
        return CWinApp::ExitInstance();
    }

private:
    std::string m_clip;
    bool m_full;
    std::unique_ptr<CWnd> m_frame;
    std::unique_ptr<CPreviewPlayerWnd> m_player;
    std::unique_ptr<CPreviewToolbar> m_toolbar;
};

} // namespace

int main(int argc, char** argv) {
    const std::string clip = "/tmp/preview_gallery-" + std::to_string(::getpid()) + ".mp4";
    rf::testmedia::MediaSpec spec;
    spec.width = 320;
    spec.height = 240;
    spec.frameCount = 90;
    std::string why;
    if (!rf::testmedia::WriteMedia(clip, spec, &why)) {
        std::fprintf(stderr, "preview_gallery: cannot write the clip: %s\n", why.c_str());
        return 1;
    }
    // Only an exact "full" as the first argument selects the full-screen look.
    GalleryApp app(clip, argc > 1 && std::strcmp(argv[1], "full") == 0);
    const int result = AfxWinMain(argc, argv);
    ::unlink(clip.c_str());
    return result;
}
