// caption_library_gallery [dpi]: the library pane twice on its Captions tab, over a document of
// captions on three tracks: styled words, a long caption over several lines, a blank one, one at
// 25 frames a second, one on a locked track, one of two paragraphs and one selected and being
// edited. The left pane is tall enough for every row; the right one is short, so its bar shows
// and the edited row was brought into view; the pointer rests on its add button, whose tip shows.
// caption_library_gallery --project FILE writes the same captions as a project for the editor.
// tools/shot photographs it.
#include "app/LibraryWnd.h"
#include "controls/DpiScale.h"
#include "controls/GlobalMemoryDCManager.h"
#include "controls/PopupMouseHook.h"
#include "controls/RFButton.h"
#include "controls/UITheme.h"
#include "controls/WndLayoutManager.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/ProjectFile.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TextInfo.h"
#include "imaging/DIBFactory.h"
#include "library/CaptionLibraryWnd.h"
#include "library/TabPageItem.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/Monitor.h"
#include "platform/mfc/TipWindow.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/Paths.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Fills a document with seven captions and then either writes it as a project or shows it in two
// library panes of different heights. BuildCaptions serves both paths, so the window and the
// project hold the same captions. For the window, the options and the current document are set
// before the panes are created. ShowCaptions then picks the tab in each pane and loads its rows
// once the panes have their sizes. The hover on the add button is sent last, when the tip window
// is registered and the frame has been painted.
constexpr const wchar_t* kProductKey = L"Software\\Qor Systems\\Kestra Reelforge\\40";

// A caption as a project gives it (neither selected nor edited), its words styled: kind 1 bold,
// 2 italic, 3 underline.
std::shared_ptr<CTCaption> AddCaption(CTDocument& document, int track, CTimeStamp from,
                                      CTimeStamp to, const std::wstring& text,
                                      std::initializer_list<std::pair<int, std::wstring>> styles) {
    // The index counts the document's children, where 0 is the drop row, so tracks start at 1. It
    // has to name a track, as the parent is used without a test.
    auto parent = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(track));
    auto caption = std::make_shared<CTCaption>(parent.get(), &document);
    caption->SetBegin(from);
    caption->SetEnd(to);
    // Text is stored with a closing paragraph break. A blank caption skips the call and keeps the
    // text it was constructed with.
    if (!text.empty())
        caption->GetTextInfo().SetText(CString((text + L"\r\n").c_str()));
    for (const auto& [kind, word] : styles) {
        // Finds the first occurrence only; a word that is not in the text is skipped without a
        // message.
        const size_t at = text.find(word);
        if (at == std::wstring::npos)
            continue;
        // Positions count from 1 and the last one is included: "harbour" is found at 15, so it
        // runs from 16 to 22. They count through the whole string, line breaks too, though the
        // words styled here all lie in a first paragraph.
        int first = static_cast<int>(at) + 1;
        int last = static_cast<int>(at + word.size());
        caption->GetTextInfo().ApplyAttributeRange(kind, first, last);
    }
    caption->SetSelected(0);
    caption->SetNewMark(0);
    parent->AddChild(caption);
    return caption;
}

// The drop row and three tracks, the third locked.
void BuildCaptions(CTDocument& document) {
    // Installed first, so that the factories are there when the document and its tracks are
    // created.
    InstallElementFactories();
    document.NewDocument();
    // These two join the track the new document already has, giving the indexes 1 to 3 used below.
    for (int i = 0; i < 2; ++i)
        document.AddChild(CreateTrackElement(&document, 0));
    // Run after both tracks are in, so the default names cover them as well.
    document.RenumberDefaultTrackNames();
    AddCaption(document, 1, CTimeStamp(1, 0), CTimeStamp(4, 0), L"Welcome to the harbour tour",
               {{1, L"harbour"}});
    // The fourth number gives these two stamps their own rate of 25 frames; the others leave it
    // out.
    AddCaption(document, 2, CTimeStamp(0, 10, 0, 25), CTimeStamp(0, 24, 0, 25),
               L"Counted at 25 frames", {{2, L"25 frames"}});
    AddCaption(document, 1, CTimeStamp(4, 15), CTimeStamp(8, 0),
               L"Boats leave every hour from the old pier, and the last one comes back at sunset",
               {{2, L"every hour"}, {3, L"old pier"}, {1, L"sunset"}});
    AddCaption(document, 1, CTimeStamp(8, 0), CTimeStamp(10, 0), L"", {});
    const auto edited = AddCaption(document, 2, CTimeStamp(10, 0), CTimeStamp(14, 0),
                                   L"Selected and being edited", {{1, L"Selected"}});
    // AddCaption clears both marks on every caption, so the edited one gets them back here.
    edited->SetSelected(1);
    edited->SetNewMark(1);
    AddCaption(document, 3, CTimeStamp(14, 0), CTimeStamp(16, 0), L"On a locked track", {});
    AddCaption(document, 2, CTimeStamp(16, 0), CTimeStamp(20, 0), L"Two paragraphs\r\nof text",
               {{3, L"Two"}});
    // Locked only after its caption has been added.
    std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(3))->SetLocked(1);
    document.UpdateCaptionVisibility();
}

// Makes no app object, window or options; the document lives just for this call.
int WriteCaptionProject(const char* file) {
    CTDocument document;
    BuildCaptions(document);
    // A project read back leaves every caption unselected.
    document.SetSelected(0);
    // The stream is a temporary, so it is flushed and closed at the end of this statement. Binary
    // mode leaves the line ends as the writer made them.
    std::ofstream(file, std::ios::binary) << WriteProjectText(document, 0, 0);
    return 0;
}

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
        // Destroying the frame ends the message loop, and with it the program.
        PostQuitMessage(0);
    }
};

class CCaptionGalleryApp : public CWinApp {
public:
    explicit CCaptionGalleryApp(int dpi) : CWinApp(L"caption_library_gallery"), m_dpi(dpi) {}

    BOOL InitInstance() override {
        // Set before the theme is loaded and before any size is worked out, since the measures
        // below scale with it.
        SetScreenDpiOverride(m_dpi);
        CDpiScale::SetScreenDpi(m_dpi, m_dpi);
        CUITheme::SetThemeFolder(CString(GetProgramFolder().c_str()) + L"/theme");
        CUITheme::Initialize(0);
        {
            CDC screen;
            screen.CreateCompatibleDC(nullptr);
            CGlobalMemoryDCManager::GetInstance()->Initialize(&screen);
        }
        InitPopupHookConfig();
        m_options = std::make_unique<COptions>(kProductKey);
        SetOptions(m_options.get());
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions,
                                          [](CGenericOptions& o) { o.showTabpageContainer = 1; });
        CreateDIBFactory();
        m_document = std::make_unique<CTDocument>();
        BuildCaptions(*m_document);
        SetCurrentDocument(m_document.get());

        // The panes share these widths. At 96 DPI they give 160 + 296 = 456, and one more pixel
        // makes a pane 457 wide.
        CWndLayoutManager* sizes = CWndLayoutManager::GetInstance();
        sizes->m_tabTitleWidth = CDpiScale::ScaleXByStep(160);
        sizes->m_libraryWidth = sizes->m_tabTitleWidth + CDpiScale::ScaleXByStep(296);
        const int paneWidth = sizes->m_libraryWidth + 1;
        const int gap = CDpiScale::ScaleX(24);
        m_frame = std::make_unique<CGalleryFrame>();
        // Room for two panes with a gap left, between and right: 2 * 457 + 3 * 24 = 986 at 96 DPI.
        if (!m_frame->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), L"Captions",
                               WS_POPUP | WS_VISIBLE, 20, 20, 2 * paneWidth + 3 * gap,
                               CDpiScale::ScaleYByStep(640), nullptr, nullptr))
            return FALSE;
        m_pMainWnd = m_frame.get();
        m_tip = std::make_unique<CTipWindow>();
        // If the tip window cannot be made, none is registered and the gallery still opens.
        if (m_tip->Create(m_frame.get()))
            SetMainFrameTipWindow(m_tip.get());

        m_tall = CreateLibraryPane(m_frame.get());
        m_short = CreateLibraryPane(m_frame.get());
        if (!m_tall || !m_short)
            return FALSE;
        m_tall->MoveWindow(gap, gap, paneWidth, CDpiScale::ScaleYByStep(590), TRUE);
        // Starts at 2 * 24 + 457 = 505 and ends at 962, which leaves the third gap of 24.
        m_short->MoveWindow(2 * gap + paneWidth, gap, paneWidth, CDpiScale::ScaleYByStep(300),
                            TRUE);
        m_frame->ShowWindow(SW_SHOW);
        CCaptionLibraryWnd* tall = ShowCaptions(m_tall);
        CCaptionLibraryWnd* shortPage = ShowCaptions(m_short);
        if (!tall || !shortPage)
            return FALSE;
        m_frame->UpdateWindow();
        // Sent straight to the page, with the button's address to say which one is meant, so the
        // tip shows without moving the real pointer.
        shortPage->SendMessage(WM_RFBUTTON_HOVER,
                               reinterpret_cast<WPARAM>(&shortPage->GetAddButton()), 0);
        return TRUE;
    }

    int ExitInstance() override {
        // The panes come as plain pointers and are freed here, before the services released below.
        // Deleting null does nothing, so a failed start needs no test.
        delete m_tall;
        delete m_short;
        // Cleared while the tip window still exists; m_tip is freed later, with the app.
        SetMainFrameTipWindow(nullptr);
        SetCurrentDocument(nullptr);
        CGlobalMemoryDCManager::DeleteInstance();
        SetOptions(nullptr);
        return CWinApp::ExitInstance();
    }

private:
    static CCaptionLibraryWnd* ShowCaptions(CLibraryWnd* pane) {
        pane->SelectTab(kCaptionsPageId);
        CTabPageItem* tab = pane->FindItem(kCaptionsPageId);
        // Null if the tab is missing or its page is of another type, and InitInstance then gives
        // up.
        auto* page = tab ? dynamic_cast<CCaptionLibraryWnd*>(tab->m_page.get()) : nullptr;
        if (page)
            page->ReloadContent();
        return page;
    }

    int m_dpi;
    std::unique_ptr<COptions> m_options;
    std::unique_ptr<CTDocument> m_document;
    std::unique_ptr<CGalleryFrame> m_frame;
    std::unique_ptr<CTipWindow> m_tip;
    CLibraryWnd* m_tall = nullptr;
    CLibraryWnd* m_short = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    // Needs exactly the option and a file name. With the file name missing, "--project" is read as
    // a DPI instead, gives 0 and falls back to 96.
    if (argc == 3 && std::strcmp(argv[1], "--project") == 0)
        return WriteCaptionProject(argv[2]);
    const int dpi = argc > 1 ? std::atoi(argv[1]) : 96;
    CCaptionGalleryApp app(dpi > 0 ? dpi : 96);
    return AfxWinMain(argc, argv);
}
