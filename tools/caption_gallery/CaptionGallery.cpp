// The caption edit pane under an empty canvas area, holding a caption too tall for its box (so
// the warning shows) with bold, italic and underlined words and a selection; with "popup" the
// style pop-up is open under it:
//   tools/shot /tmp/caption.png --size 1000x900 -- build/bin/caption_gallery popup
#include "canvas/CaptionEditOptionDialog.h"
#include "canvas/CaptionWnd.h"
#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/PopupMouseHook.h"
#include "controls/UITheme.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TextInfo.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIBFactory.h"
#include "platform/d2d/WindowPresenter.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Paths.h"
#include "settings/CaptionOptions.h"
#include "settings/Options.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Shows one caption pane over a document built in memory, its text, styles and selection set by
// code instead of by typing. InitInstance prepares DPI, theme, options and graphics, then the
// document, then the frame and pane, and last the caption. The caption's CTextInfo is shared with
// the editor: the selection is changed on it after SetCaption, and RelayoutAndRedraw then brings
// the editor up to date. The options use a registry file named after the process, which main
// chooses before the app exists and deletes after the message loop has ended.
constexpr wchar_t kProductKey[] = L"Software\\Qor Systems\\Kestra Reelforge\\40";
constexpr UINT_PTR kPopupTimer = 1;

// The frame stand-in: a dark surface where the canvas would be, the pane along its bottom.
class CGalleryFrame : public CWnd {
public:
    // Not owned; the app holds the pane and sets this once its window exists. Until then it is
    // null, which OnTimer allows for.
    CCaptionWnd* pane = nullptr;

protected:
    BOOL OnEraseBkgnd(CDC* dc) override {
        CRect client;
        GetClientRect(&client);
        dc->FillSolidRect(&client, RGB(19, 22, 26));
        // TRUE says the background is done, so the default erase does not paint over it.
        return TRUE;
    }
    void OnTimer(UINT_PTR id) override {
        if (id != kPopupTimer)
            return;
        // Window timers repeat, so this one is killed before the pop-up opens and it opens once.
        KillTimer(kPopupTimer);
        if (pane)
            pane->ShowPopup();
    }
};

class CGalleryApp : public CWinApp {
public:
    explicit CGalleryApp(bool popup) : CWinApp(L"caption_gallery"), m_popup(popup) {}

    BOOL InitInstance() override {
        // Both the monitor layer and the scaling helper are fixed at 96, so the plain pixel
        // rectangles below fit each other whatever the screen.
        SetScreenDpiOverride(96);
        CDpiScale::SetScreenDpi(96, 96);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        {
            // The editor's scroll bar takes its skin from here, as in the program.
            CDC screen;
            screen.CreateCompatibleDC(nullptr);
            CGlobalMemoryDCManager::GetInstance()->Initialize(&screen);
        }
        m_options = std::make_unique<COptions>(kProductKey);
        SetOptions(m_options.get());
        {
            // The block ends the guard's life, and with it the lock, before the windows are made.
            // If the group cannot be locked, the pointer is null and the options stay as they
            // were.
            LockedHolderGuard<CCaptionOptions> guard(m_options->GetCaptionOptions());
            if (CCaptionOptions* c = guard.LockOptionsGroup()) {
                c->fontSize = 72;
                c->textColor = RGB(255, 236, 160);
                c->bkgColor = RGB(20, 36, 60);
                c->opacity = 100;
                c->alignmentPreset = 1;
                c->position = 0;
            }
        }
        InitPopupHookConfig();
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        InstallD2DWindowPresenter();

        m_document = std::make_unique<CTDocument>();
        m_document->NewDocument();
        SetCurrentDocument(m_document.get());
        m_document->GetCanvasSettings().width = 1920;
        m_document->GetCanvasSettings().height = 1080;

        m_frame = std::make_unique<CGalleryFrame>();
        if (!m_frame->CreateEx(0, AfxRegisterWndClass(0), L"Caption pane", WS_POPUP | WS_VISIBLE,
                               CRect(20, 20, 960, 560), nullptr, 0))
            return FALSE;
        m_pMainWnd = m_frame.get();
        m_pane = std::make_unique<CCaptionWnd>();
        // The frame is 960 - 20 = 940 wide and 560 - 20 = 540 high, so the pane fills it from row
        // 90 down to the bottom edge.
        if (!m_pane->Create(L"CaptionWnd", m_frame.get(), CRect(0, 90, 940, 540),
                            CCaptionWnd::kPaneId, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN))
            return FALSE;
        m_document->Register(m_pane.get());
        m_frame->pane = m_pane.get();

        // The new document is expected to hold a track at index 1; the cast gives null for any
        // other kind of element.
        auto track = std::dynamic_pointer_cast<CTTrack>(m_document->GetChildAt(1));
        m_caption = CreateCaptionElement(m_document.get(), track.get());
        // The times are set before AddChild, so the track receives a caption that already has its
        // range.
        m_caption->SetBegin(CTimeStamp(0, 0));
        m_caption->SetEnd(CTimeStamp(5, 0));
        track->AddChild(m_caption);
        CTextInfo& text = m_caption->GetTextInfo();
        text.SetText(L"Bold, italic and underlined words\r\nin a caption that grows\r\n"
                     L"taller than its box,\r\nline after line,\r\nuntil the pane warns\r\n"
                     L"that the text\r\nhas grown\r\ntoo tall\r\nfor the box\r\n"
                     L"and the last lines\r\nturn grey\r\n");
        // Positions count from 1 and the end is the first one after the word: "Bold" is 1 to 4, so
        // 1 and 5; "underlined" starts after 17 characters, so 18 and 28.
        Style(text, 1, 1, 5, [](CTextInfo& t) { t.SetBold(1); });
        Style(text, 1, 7, 13, [](CTextInfo& t) { t.SetItalic(1); });
        Style(text, 1, 18, 28, [](CTextInfo& t) { t.SetUnderline(1); });
        // Handed over after the styling, so the editor starts from the finished text.
        m_pane->GetEditor().SetCaption(m_caption, 0);
        // The selection: "caption that"; the caret at the start shows the first lines.
        text.SelectRange(2, 6, 2, 18);
        text.SetCaret(1, 1);
        // The selection and caret were changed directly on the text, so the editor has to lay
        // itself out again to show them.
        m_pane->GetEditor().RelayoutAndRedraw();
        if (m_popup)
            m_frame->SetTimer(kPopupTimer, 300, nullptr);
        return TRUE;
    }

    int ExitInstance() override {
        // The pane's window goes while its frame and document still exist. The handle is tested
        // because the window may already have gone with its parent.
        if (m_pane && m_pane->GetSafeHwnd())
            m_pane->DestroyWindow();
        m_pane.reset();
        m_frame.reset();
        SetCurrentDocument(nullptr);
        m_caption.reset();
        // Freed only after the pane, which was registered with it, and the caption, which was
        // created for it.
        m_document.reset();
        SetOptions(nullptr);
        // Released here and not in the destructor, so the options are gone before main deletes
        // their registry file; the app object is still alive at that point.
        m_options.reset();
        return CWinApp::ExitInstance();
    }

private:
    template <typename Change>
    static void Style(CTextInfo& text, int paragraph, int from, int to, Change change) {
        // The change works on the current selection, so an old one is cleared first, and the range
        // is cleared again afterwards so that it does not stay selected.
        text.SetSelected(0);
        text.SelectRange(paragraph, from, paragraph, to);
        change(text);
        text.SetSelected(0);
    }

    bool m_popup;
    std::unique_ptr<COptions> m_options;
    std::unique_ptr<CTDocument> m_document;
    std::shared_ptr<CTCaption> m_caption;
    std::unique_ptr<CGalleryFrame> m_frame;
    std::unique_ptr<CCaptionWnd> m_pane;
};

} // namespace

int main(int argc, char** argv) {
    // The process id keeps two galleries running at once from sharing a settings file.
    const std::string registry = "/tmp/caption_gallery-" + std::to_string(::getpid()) + ".sqlite3";
    ::setenv("QOR_REGISTRY_PATH", registry.c_str(), 1);
    const bool popup = argc > 1 && std::strcmp(argv[1], "popup") == 0;
    CGalleryApp app(popup);
    // The result is kept in a variable so that the file can be removed before returning.
    const int result = AfxWinMain(argc, argv);
    ::unlink(registry.c_str());
    return result;
}
