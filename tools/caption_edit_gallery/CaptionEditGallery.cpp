// caption_edit_gallery [empty]: the caption text editor below a strip that stands for the
// canvas, editing a caption of eight paragraphs with bold, italic and underlined words and a
// selection, scrolled to its end where the lines past the caption box turn dark grey; with
// "empty", an empty caption without the focus shows its placeholder. The settings live in a
// registry of their own under the temporary folder, so the user's are never touched:
//   tools/shot /tmp/caption.png --wait 3 -- build/bin/caption_edit_gallery
#include "canvas/CaptionEditWnd.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/UITheme.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TextInfo.h"
#include "effects/Direct2DManager.h"
#include "platform/d2d/WindowPresenter.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/win/Paths.h"
#include "settings/CaptionOptions.h"
#include "settings/Options.h"

#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr wchar_t kProductKey[] = L"Software\\Qor Systems\\Kestra Reelforge\\40";
constexpr int kWidth = 620;
constexpr int kStripHeight = 40;
constexpr int kEditorHeight = 230;

// The window behind the editor: a dark strip where the canvas would be.
class CGalleryWnd : public CWnd {
protected:
    void OnPaint() override {
        CPaintDC dc(this);
        CRect client;
        GetClientRect(&client);
        dc.FillSolidRect(&client, RGB(40, 44, 52));
    }
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
};

class CGalleryApp : public CWinApp {
public:
    explicit CGalleryApp(bool empty) : CWinApp(L"caption_edit_gallery"), m_empty(empty) {}

    BOOL InitInstance() override {
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        m_options = std::make_unique<COptions>(kProductKey);
        SetOptions(m_options.get());
        {
            LockedHolderGuard<CCaptionOptions> guard(m_options->GetCaptionOptions());
            if (CCaptionOptions* o = guard.LockOptionsGroup()) {
                o->fontSize = 96;
                o->textColor = RGB(255, 255, 255);
                o->bkgColor = RGB(22, 30, 44);
                o->opacity = 100;
                o->alignmentPreset = 2;
            }
        }
        {
            CDC screen;
            screen.CreateCompatibleDC(nullptr);
            CGlobalMemoryDCManager::GetInstance()->Initialize(&screen);
        }
        CDirect2DManager::CreateInstance();
        InstallD2DWindowPresenter();

        m_document = std::make_unique<CTDocument>();
        m_document->NewDocument();
        SetCurrentDocument(m_document.get());
        auto track = std::dynamic_pointer_cast<CTTrack>(m_document->GetChildAt(1));
        m_caption = CreateCaptionElement(m_document.get(), track.get());
        if (!m_empty)
            FillCaption(m_caption->GetTextInfo());

        m_window = std::make_unique<CGalleryWnd>();
        if (!m_window->CreateEx(
                0, AfxRegisterWndClass(0), L"Caption editor gallery", WS_POPUP | WS_VISIBLE,
                CRect(20, 20, 20 + kWidth, 20 + kStripHeight + kEditorHeight), nullptr, 0))
            return FALSE;
        m_pMainWnd = m_window.get();
        if (!m_editor.Create(m_window.get(),
                             CRect(0, kStripHeight, kWidth, kStripHeight + kEditorHeight)))
            return FALSE;
        m_window->ShowWindow(SW_SHOW);
        m_editor.SetCaption(m_caption, m_empty ? 0 : 1);
        if (m_empty)
            m_window->SetFocus();
        m_editor.RelayoutAndRedraw();
        return TRUE;
    }

    int ExitInstance() override {
        if (m_editor.GetSafeHwnd())
            m_editor.DestroyWindow();
        m_caption.reset();
        SetCurrentDocument(nullptr);
        SetOptions(nullptr);
        return CWinApp::ExitInstance();
    }

private:
    // Eight paragraphs with bold, italic and underlined words, taller than the caption box;
    // "line by line," and "until the" selected.
    static void FillCaption(CTextInfo& text) {
        text.SetText(L"Bold words, italic words\r\nand underlined ones\r\n"
                     L"typed in place below\r\nthe canvas, line by line,\r\n"
                     L"until the caption box\r\nis full: what falls\r\n"
                     L"below it turns grey\r\nand the frame leaves it out\r\n");
        // Positions are 1-based; the last one is the first after the styled run.
        const auto style = [&text](int paragraph, int from, int to, void (CTextInfo::*set)(int)) {
            text.SetSelected(0);
            text.SelectRange(paragraph, from, paragraph, to);
            (text.*set)(1);
        };
        style(1, 1, 11, &CTextInfo::SetBold);       // "Bold words"
        style(1, 13, 25, &CTextInfo::SetItalic);    // "italic words"
        style(2, 5, 15, &CTextInfo::SetUnderline);  // "underlined"
        style(5, 11, 22, &CTextInfo::SetBold);      // "caption box"
        style(6, 4, 8, &CTextInfo::SetItalic);      // "full"
        style(7, 16, 20, &CTextInfo::SetUnderline); // "grey"
        text.SetSelected(0);
        text.SelectRange(4, 13, 5, 10);
    }

    bool m_empty;
    std::unique_ptr<COptions> m_options;
    std::unique_ptr<CTDocument> m_document;
    std::shared_ptr<CTCaption> m_caption;
    std::unique_ptr<CGalleryWnd> m_window;
    CCaptionEditWnd m_editor;
};

} // namespace

int main(int argc, char** argv) {
    const std::string registry =
        "/tmp/caption_edit_gallery-" + std::to_string(::getpid()) + ".sqlite3";
    ::setenv("QOR_REGISTRY_PATH", registry.c_str(), 1);
    const bool empty = argc > 1 && std::strcmp(argv[1], "empty") == 0;
    CGalleryApp app(empty);
    const int result = AfxWinMain(argc, argv);
    ::unlink(registry.c_str());
    return result;
}
