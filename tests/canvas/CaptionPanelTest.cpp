// The caption edit pane in a main window with a current document and the real history: the
// pop-up's reports as option writes and commands, where the pop-up opens and what its style
// buttons show, the click hook, the registry save on hiding, the over-height warning, the
// splitter's limits and its report, and the document's notifications.
#include "canvas/CaptionEditOptionDialog.h"
#include "canvas/CaptionWnd.h"
#include "controls/PopupMouseHook.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/TCaption.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TextInfo.h"
#include "editing/CaptionCommands.h"
#include "editing/CommandHistory.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIBFactory.h"
#include "platform/d2d/WindowPresenter.h"
#include "platform/mfc/WinApp.h"
#include "settings/CaptionOptions.h"
#include "settings/ColorConversion.h"
#include "tests/editing/NotificationTestSupport.h"
#include "tests/platform/mfc/RecordingWnd.h"
#include "tests/settings/DialogFixture.h"

#include <string>

namespace {

using rf::mfc::test::PumpMessages;

// The main window: it keeps the offset of every splitter report while it is valid.
class FrameWnd : public RecordingWnd {
public:
    // Copies of the reported points, in order of arrival. The splitter test clears them after its
    // trial drag and then checks them by index.
    std::vector<POINT> offsets;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The point is copied while the message is being handled, so nothing here depends on how
        // long the sender keeps it. A null lParam adds no offset, and the message goes on to the
        // base class either way.
        if (message == WM_CAPTION_SPLITTER_MOVED && lParam)
            offsets.push_back(*reinterpret_cast<const POINT*>(lParam));
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

// The main window has its origin at the screen's origin and the pane fills its lower 400 pixels,
// so a screen point (450, 320) is the pane's client point (450, 20). The tests rely on this when
// they press at fixed screen positions.
class CaptionPanelTest : public DialogTest {
protected:
    // The order matters. The current document and the options are in place before the pane is
    // created, because the pane takes its last font size and opacity from them: 40 and 60 here.
    // The pane is registered with the document once its window exists.
    void SetUp() override {
        DialogTest::SetUp();
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        InstallD2DWindowPresenter();
        InitPopupHookConfig();
        ASSERT_TRUE(main.CreatePopup(CRect(0, 0, 900, 700)));
        app.m_pMainWnd = &main;
        document.NewDocument();
        SetCurrentDocument(&document);
        document.Register(&observer);
        // Drops the history a former test may have left, so that Steps() counts from zero.
        CCommandHistory::Destroy();
        Options([](CCaptionOptions& c) {
            c.fontSize = 40;
            c.opacity = 60;
            c.textColor = RGB(255, 255, 255);
            c.bkgColor = RGB(0, 0, 0);
            c.alignmentPreset = 2;
            c.position = 0;
        });
        pane = std::make_unique<CCaptionWnd>();
        ASSERT_TRUE(pane->Create(L"CaptionWnd", &main, CRect(0, 300, 900, 700),
                                 CCaptionWnd::kPaneId, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN));
        document.Register(pane.get());
        PumpMessages();
        // Creating the pane and pumping may already have notified the observer; clearing the list
        // here lets Refreshes() count just what a test causes.
        observer.received.clear();
    }
    // Takes things down from the inside out: the pane's window before its parent, and the current
    // document pointer before the document member dies.
    void TearDown() override {
        // The last test destroys the pane's window itself, so the handle may already be gone while
        // the object still exists.
        if (pane && pane->GetSafeHwnd())
            pane->DestroyWindow();
        UninstallPopupMouseHook();
        CCommandHistory::Destroy();
        SetCurrentDocument(nullptr);
        app.m_pMainWnd = nullptr;
        main.DestroyWindow();
        DialogTest::TearDown();
    }
    // Changes the live option group the pane works with. The values are not written to the
    // registry by this; a test that reads a fresh CCaptionOptions still sees the stored ones.
    void Options(const std::function<void(CCaptionOptions&)>& change) {
        WithGroup<CCaptionOptions>(options->GetCaptionOptions(), change);
    }
    // Copies the attributes out inside the callback, so the result is a snapshot that later option
    // writes do not alter.
    CCaptionAttributes Attributes() {
        CCaptionAttributes a;
        Options([&](CCaptionOptions& c) { a = c; });
        return a;
    }
    // The length of the undo stack, not the number of commands ever run: it falls by one after an
    // Undo and rises again after a Redo.
    static size_t Steps() { return CCommandHistory::Instance().GetUndoCount(); }
    // Counts the notifications of kind 2 since the previous call and empties the list, of the
    // other kinds too. Calling it twice in a row therefore gives 0 the second time.
    int Refreshes() {
        int n = 0;
        for (const auto& d : observer.received)
            n += d.kind == 2;
        observer.received.clear();
        return n;
    }
    // Valid just while the pane's window exists: GetPopup() is null once the pane is destroyed, so
    // a test that needs the pop-up's handle afterwards must fetch it first.
    CCaptionEditOptionDialog& Popup() { return *pane->GetPopup(); }
    // Puts a caption lasting from 0 to 4 into the track that NewDocument leaves at child index 1.
    // The caption is not shown in the editor until the test passes it to SetCaption.
    std::shared_ptr<CTCaption> AddCaption(const wchar_t* text) {
        auto track = std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(1));
        auto caption = CreateCaptionElement(&document, track.get());
        caption->SetBegin(CTimeStamp(0, 0));
        caption->SetEnd(CTimeStamp(4, 0));
        track->AddChild(caption);
        caption->GetTextInfo().SetText(text);
        return caption;
    }
    // A press at the first x of the slider's track, moves through the others, the release at
    // the last.
    void Drag(CKestraFancySlider& slider, std::initializer_list<int> xs) {
        CKestraFancySliderRenderer& r = slider.Renderer();
        // The x values are in the renderer's coordinates, as ValueToX gives them; y stays at 20
        // throughout.
        auto at = [&](int x) { return ScreenPoint(r, x, 20); };
        const int first = *xs.begin();
        // The clock moves forward with every event, and by 1000 before a press, so two presses are
        // never close together in time.
        rf::mfc::test::PressMouse(rf::mfc::test::Button::Left, at(first), clock += 1000);
        PumpMessages();
        int last = first;
        // The loop starts with the pressed x again, so the first move changes no value. Pumping
        // after each move lets the slider's reports reach the pane one by one instead of piling up
        // until the release.
        for (int x : xs) {
            rf::mfc::test::MoveMouse(at(x), clock += 10);
            PumpMessages();
            last = x;
        }
        rf::mfc::test::ReleaseMouse(rf::mfc::test::Button::Left, at(last), clock += 10);
        PumpMessages();
    }
    // A full click at a screen position, whatever window lies there. The pointer is moved there
    // first, and the messages are pumped after the release.
    void Press(POINT at) {
        rf::mfc::test::MoveMouse(at, clock += 100);
        rf::mfc::test::PressMouse(rf::mfc::test::Button::Left, at, clock += 1000);
        rf::mfc::test::ReleaseMouse(rf::mfc::test::Button::Left, at, clock += 10);
        PumpMessages();
    }

    CWinApp app{L"test_caption_panel"};
    FrameWnd main;
    CTDocument document;
    RecordingObserver observer;
    // Declared last and so destroyed first, while the document, the main window and the
    // application object are still alive.
    std::unique_ptr<CCaptionWnd> pane;
};

TEST_F(CaptionPanelTest, ChildrenSitInTheirPlacesAndThePopupWaitsHidden) {
    const auto at = [&](CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        pane->ScreenToClient(&r);
        return r;
    };
    // The expected places follow from the pane's client size of 900 by 400: the button spans y 373
    // to 395, and the editor y 28 to 363, which leaves a band between the splitter and the editor
    // for the warning.
    EXPECT_EQ(at(pane->GetOptionsButton()), CRect(18, 400 - 27, 18 + 39, 400 - 5));
    EXPECT_EQ(at(pane->GetEditor()), CRect(17, 28, 900 - 17, 400 - 37));
    EXPECT_EQ(pane->GetEditor().GetDlgCtrlID(), 2108);
    EXPECT_EQ(pane->GetOptionsButton().GetDlgCtrlID(), 2106);
    ASSERT_NE(pane->GetPopup(), nullptr);
    EXPECT_FALSE(pane->IsPopupVisible());
    EXPECT_TRUE(pane->IsSplitterEnabled());
    EXPECT_EQ(pane->GetSplitterRect(), CRect(0, 0, 900, 4));
    EXPECT_EQ(pane->GetLastFontSize(), 40);
    EXPECT_EQ(pane->GetLastOpacity(), 60);
}

TEST_F(CaptionPanelTest, TheOptionsButtonShowsAndHidesThePopupAtTheRuledPlace) {
    // The main window ends at the pane's bottom: less than the pop-up's height below it.
    EXPECT_EQ(pane->PopupPosition(), CPoint(60, 700 - 35));
    Click(pane->GetOptionsButton());
    ASSERT_TRUE(pane->IsPopupVisible());
    CRect popup;
    Popup().GetWindowRect(&popup);
    // The pop-up reaches down to y 978, past the main window's bottom at 700, so it is not clipped
    // to that window.
    EXPECT_EQ(popup, CRect(60, 665, 60 + 275, 665 + 313));
    EXPECT_TRUE(GetPopupHookConfig().installed);
    EXPECT_EQ(GetPopupHookConfig().target, pane->GetSafeHwnd());
    Click(pane->GetOptionsButton());
    EXPECT_FALSE(pane->IsPopupVisible());
    EXPECT_FALSE(GetPopupHookConfig().installed);
    // With room below, the first place.
    main.SetWindowPos(nullptr, 0, 0, 900, 1100, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(pane->PopupPosition(), CPoint(33, 700 - 10));
    // The boundary, with the pop-up 313 high: 312 pixels below the pane are one too few and give
    // the second place, while exactly 313 are enough for the first.
    main.SetWindowPos(nullptr, 0, 0, 900, 700 + 312, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(pane->PopupPosition(), CPoint(60, 700 - 35));
    main.SetWindowPos(nullptr, 0, 0, 900, 700 + 313, SWP_NOZORDER | SWP_NOMOVE);
    EXPECT_EQ(pane->PopupPosition(), CPoint(33, 700 - 10));
}

TEST_F(CaptionPanelTest, AClickInsideKeepsThePopupAndOneOutsideClosesAndSaves) {
    pane->ShowPopup();
    ASSERT_TRUE(pane->IsPopupVisible());
    // Changed while the pop-up is open, so that the value can be recognised in the registry once a
    // hide has saved it.
    Options([](CCaptionOptions& c) { c.fontSize = 99; });
    // y 320 lies below the splitter band, which ends at 304, and above the editor, which begins at
    // 328.
    Press(POINT{450, 320}); // on the pane, above the editor
    EXPECT_TRUE(pane->IsPopupVisible());
    Press(CentreOf(Popup()));
    EXPECT_TRUE(pane->IsPopupVisible()) << "on the pop-up itself";
    // A new object built from the key reads the stored value. It is neither the 40 from SetUp nor
    // the 99 from above, which shows that both still live in the shared options alone.
    EXPECT_EQ(CCaptionOptions(kProductKey).fontSize, 36) << "nothing saved yet";
    Press(POINT{450, 100}); // the canvas' place in the main window
    EXPECT_FALSE(pane->IsPopupVisible());
    EXPECT_FALSE(GetPopupHookConfig().installed);
    EXPECT_EQ(CCaptionOptions(kProductKey).fontSize, 99) << "every hide saves the options";
    // The hook's message itself: only a left press counts, and every answer is 1.
    pane->ShowPopup();
    POINT outside{450, 100};
    // The hook passes a pointer to the screen point in lParam. A local variable will do, since
    // SendMessage returns after the pane has handled the message.
    EXPECT_EQ(
        pane->SendMessage(WM_POPUP_HOOK_CLICK, WM_RBUTTONDOWN, reinterpret_cast<LPARAM>(&outside)),
        1);
    EXPECT_TRUE(pane->IsPopupVisible());
    EXPECT_EQ(
        pane->SendMessage(WM_POPUP_HOOK_CLICK, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&outside)),
        1);
    EXPECT_FALSE(pane->IsPopupVisible());
    // The eyedropper starting hides it too.
    pane->ShowPopup();
    EXPECT_EQ(pane->SendMessage(WM_CAPTIONPOPUP_EYEDROPPER, 1, 0), 1);
    EXPECT_FALSE(pane->IsPopupVisible());
}

TEST_F(CaptionPanelTest, ASizeDragRefreshesLiveAndRecordsOneCommandAtItsEnd) {
    pane->ShowPopup();
    CKestraFancySlider& size = Popup().SizeSlider();
    ASSERT_EQ(size.GetPos(), 40);
    // Starts the drag at the place of the current value, so pressing alone does not move the
    // slider.
    const int x40 = size.Renderer().ValueToX(40.f);
    Drag(size, {x40, x40 + 10, x40 + 20, x40 + 30});
    const int reached = size.GetPos();
    // Without a real change the checks below would prove nothing. The value reached depends on the
    // slider's scale, so it is read back instead of being written here as a number.
    ASSERT_NE(reached, 40);
    EXPECT_EQ(Attributes().fontSize, reached);
    EXPECT_GE(Refreshes(), 3) << "every live step, then the command's own";
    EXPECT_EQ(Steps(), 1u);
    // The recorded size becomes the old value for the next command, which is how a later drag back
    // to the same size can be told from a change.
    EXPECT_EQ(pane->GetLastFontSize(), reached);
    CCommandHistory::Instance().Undo();
    // One undo goes back to the size from before the drag, not to a step in the middle of it.
    EXPECT_EQ(Attributes().fontSize, 40);
    CCommandHistory::Instance().Redo();
    EXPECT_EQ(Attributes().fontSize, reached);

    // A drag that ends where it began refreshes but records nothing.
    Drag(size, {x40 + 30, x40 + 50, x40 + 30});
    EXPECT_EQ(size.GetPos(), reached);
    EXPECT_GE(Refreshes(), 1);
    // The undo and redo above left one step on the stack, and the second drag adds none because it
    // ends on the size already recorded.
    EXPECT_EQ(Steps(), 1u);
    EXPECT_EQ(Attributes().fontSize, reached);
}

TEST_F(CaptionPanelTest, OpacityCommitsRecordFromTheLastRecordedValue) {
    // lParam 0 is a live report: the option changes and the captions refresh, but neither the
    // history nor the last recorded opacity does.
    EXPECT_EQ(pane->SendMessage(WM_CAPTIONPOPUP_OPACITY, 30, 0), 1);
    EXPECT_EQ(Attributes().opacity, 30);
    EXPECT_EQ(Refreshes(), 1);
    EXPECT_EQ(Steps(), 0u);
    // lParam 1 commits. The option stands at 30 by now, but the command takes 60, the last
    // recorded value, as its old one, so the undo below gives 60 and not 30.
    pane->SendMessage(WM_CAPTIONPOPUP_OPACITY, 20, 1);
    pane->SendMessage(WM_CAPTIONPOPUP_OPACITY, 20, 1);
    EXPECT_EQ(Steps(), 1u) << "the same value again is no command";
    EXPECT_EQ(pane->GetLastOpacity(), 20);
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Attributes().opacity, 60);
}

TEST_F(CaptionPanelTest, AColourCommitRecordsTheColourFromBeforeThePickerOpened) {
    pane->ShowPopup();
    CRFColorPickerButton& text = Popup().TextColorPicker();
    text.OpenPicker();
    // Calls the button's picker handlers directly instead of driving the picker with the mouse.
    // The primaries used here come back from HSV unchanged, so they can be compared exactly.
    text.OnPickerColorChanged(text.GetSafeHwnd(), RgbToHsv(RGB(255, 0, 0)));
    PumpMessages();
    EXPECT_EQ(Attributes().textColor, RGB(255, 0, 0)) << "live";
    EXPECT_EQ(Steps(), 0u);
    text.OnPickerColorChanged(text.GetSafeHwnd(), RgbToHsv(RGB(0, 0, 255)));
    // TRUE accepts the colour; this is the point where the command is recorded, with blue as the
    // new colour.
    text.OnPickerClose(TRUE);
    PumpMessages();
    EXPECT_EQ(Attributes().textColor, RGB(0, 0, 255));
    ASSERT_EQ(Steps(), 1u);
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Attributes().textColor, RGB(255, 255, 255)) << "white, not the red in between";

    CRFColorPickerButton& back = Popup().BkColorPicker();
    back.OpenPicker();
    back.OnPickerColorChanged(back.GetSafeHwnd(), RgbToHsv(RGB(0, 255, 0)));
    back.OnPickerClose(TRUE);
    PumpMessages();
    EXPECT_EQ(Attributes().bkgColor, RGB(0, 255, 0));
    ASSERT_EQ(Steps(), 1u) << "the undone step was dropped, this one came";
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Attributes().bkgColor, RGB(0, 0, 0));
}

TEST_F(CaptionPanelTest, AnInstalledFamilyIsStoredAndRecordedAnUninstalledOneChangesNothing) {
    CString installed;
    Options([&](CCaptionOptions& c) {
        ASSERT_FALSE(c.InstalledFonts.empty());
        // Looks for a family other than the current one, ignoring case, so that storing it is a
        // real change and must give a command.
        for (const CString& f : c.InstalledFonts)
            if (f.CompareNoCase(c.fontType) != 0) {
                installed = f;
                break;
            }
    });
    // A failed ASSERT inside the lambda leaves the lambda and not the test, so the result is
    // checked again out here.
    ASSERT_FALSE(installed.IsEmpty());
    const CString before = Attributes().fontType;
    // The name travels as a pointer in wParam, which holds because SendMessage is synchronous.
    pane->SendMessage(WM_CAPTIONPOPUP_FONT, reinterpret_cast<WPARAM>(L"Gone Sans"), 0);
    EXPECT_EQ(Attributes().fontType, before);
    EXPECT_EQ(Steps(), 0u) << "no command whose redo would store the missing name";
    pane->SendMessage(WM_CAPTIONPOPUP_FONT, reinterpret_cast<WPARAM>(installed.GetString()), 0);
    EXPECT_EQ(Attributes().fontType, installed);
    ASSERT_EQ(Steps(), 1u);
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Attributes().fontType, before);
}

TEST_F(CaptionPanelTest, AlignmentAndPositionRecordTheirOldValues) {
    pane->ShowPopup();
    // The button's number is the value stored: button 2 matches the preset that SetUp wrote, and
    // button 3 stores 3.
    Click(Popup().AlignButton(2));
    EXPECT_EQ(Steps(), 0u) << "centre is on already: nothing is sent";
    Click(Popup().AlignButton(3));
    EXPECT_EQ(Attributes().alignmentPreset, 3);
    Click(Popup().PositionButton(2));
    EXPECT_EQ(Attributes().position, 2);
    ASSERT_EQ(Steps(), 2u);
    // Undo runs backwards: first the position returns to 0, then the alignment to 2.
    CCommandHistory::Instance().Undo();
    CCommandHistory::Instance().Undo();
    EXPECT_EQ(Attributes().alignmentPreset, 2);
    EXPECT_EQ(Attributes().position, 0);
}

TEST_F(CaptionPanelTest, StyleButtonsFollowSelectionCaretOrTheRememberedFlags) {
    // Starts at -1, which is no valid state, so a flag that StyleStates failed to set would show
    // up in the comparison.
    int b = -1, i = -1, u = -1;
    // No caption: the remembered flags, which the pop-up's reports set.
    pane->SendMessage(WM_CAPTIONPOPUP_STYLE, 1, kCaptionStyleItalic);
    pane->StyleStates(b, i, u);
    EXPECT_EQ((std::vector<int>{b, i, u}), (std::vector<int>{0, 1, 0}));

    auto caption = AddCaption(L"Hello world\r\n");
    CTextInfo& text = caption->GetTextInfo();
    // Line and column count from 1 and the end column is not included: 1 to 6 is "Hello".
    text.SelectRange(1, 1, 1, 6);
    text.SetBold(1);
    text.SetSelected(0);
    pane->GetEditor().SetCaption(caption, 0);
    // A selection of bold and plain characters: not bold; all of them bold: bold.
    text.SelectRange(1, 3, 1, 9);
    pane->StyleStates(b, i, u);
    EXPECT_EQ((std::vector<int>{b, i, u}), (std::vector<int>{0, 0, 0}));
    text.SetSelected(0);
    // Columns 2 and 3, "el", lie wholly inside the bold word, whereas 3 to 9 above took in "llo
    // wo".
    text.SelectRange(1, 2, 1, 4);
    pane->StyleStates(b, i, u);
    EXPECT_EQ((std::vector<int>{b, i, u}), (std::vector<int>{1, 0, 0}));
    // No selection: the character after the caret.
    text.SetSelected(0);
    // In front of the "H", which is bold. Column 8 below stands before the plain "o" of "world".
    text.SetCaret(1, 1);
    pane->StyleStates(b, i, u);
    EXPECT_EQ((std::vector<int>{b, i, u}), (std::vector<int>{1, 0, 0}));
    text.SetCaret(1, 8);
    pane->StyleStates(b, i, u);
    EXPECT_EQ((std::vector<int>{b, i, u}), (std::vector<int>{0, 0, 0}));
    // At the end of the text: the remembered flags.
    text.MoveCaretToEnd();
    pane->StyleStates(b, i, u);
    EXPECT_EQ((std::vector<int>{b, i, u}), (std::vector<int>{0, 1, 0}));
    // What the pop-up shows on opening.
    text.SelectRange(1, 1, 1, 4);
    pane->ShowPopup();
    EXPECT_TRUE(Popup().StyleButton(0).IsOn());
    EXPECT_FALSE(Popup().StyleButton(1).IsOn());
}

TEST_F(CaptionPanelTest, AStyleButtonStylesTheSelectionAsOneCommand) {
    auto caption = AddCaption(L"Hello world\r\n");
    pane->GetEditor().SetCaption(caption, 0);
    CTextInfo& text = caption->GetTextInfo();
    text.SelectRange(1, 1, 1, 6);
    pane->ShowPopup();
    Click(Popup().StyleButton(2));
    // No character without underline is left in the selection, so the whole of "Hello" was styled.
    EXPECT_FALSE(text.SelectionHasNonUnderline());
    ASSERT_EQ(Steps(), 1u);
    int b = 0, i = 0, u = 0;
    pane->HidePopup();
    // With no selection and no character after the caret, StyleStates can answer just from the
    // remembered flags.
    text.SetSelected(0);
    text.MoveCaretToEnd();
    pane->StyleStates(b, i, u);
    EXPECT_EQ(u, 1) << "remembered";
    CCommandHistory::Instance().Undo();
    // The selection was dropped above, and the check looks at selected characters, so the same
    // range is selected again.
    text.SelectRange(1, 1, 1, 6);
    EXPECT_TRUE(text.SelectionHasNonUnderline());
}

TEST_F(CaptionPanelTest, TheWarningShowsWhileTheEditorFindsTheTextTooTall) {
    // Repaints at once and counts yellowish pixels in the band between the splitter and the
    // editor. The limits are loose so that the blended edges of the text count too; every second
    // column is enough.
    const auto warningPixels = [&] {
        pane->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        PumpMessages();
        int n = 0;
        for (int x = 17; x < 350; x += 2)
            for (int y = 4; y < 26; ++y) {
                const COLORREF c = Pixel(*pane, x, y);
                n += GetRValue(c) > 120 && GetGValue(c) > 100 && GetBValue(c) < 60;
            }
        return n;
    };
    EXPECT_EQ(pane->IsOverHeight(), 0);
    EXPECT_EQ(warningPixels(), 0);
    // A point in the same band, to the right of the sampled columns: it shows the plain panel
    // colour.
    EXPECT_EQ(Pixel(*pane, 400, 10), CUITheme::GetColor083());
    std::wstring tall;
    // The editor is 335 pixels high, which leaves about 11 pixels a line for 30 lines, far too few
    // at this font size.
    for (int k = 0; k < 30; ++k)
        tall += L"line " + std::to_wstring(k) + L"\r\n";
    auto caption = AddCaption(tall.c_str());
    pane->GetEditor().SetCaption(caption, 0);
    // The layout is what measures the text and reports to the pane, so the flag is read after it
    // and not straight after SetCaption.
    pane->GetEditor().RelayoutAndRedraw();
    PumpMessages();
    EXPECT_EQ(pane->IsOverHeight(), 1) << "reported by the editor's layout";
    EXPECT_GT(warningPixels(), 10);
    // A short text takes the warning away at the next layout.
    auto small = AddCaption(L"short\r\n");
    pane->GetEditor().SetCaption(small, 0);
    pane->GetEditor().RelayoutAndRedraw();
    PumpMessages();
    EXPECT_EQ(pane->IsOverHeight(), 0);
    EXPECT_EQ(warningPixels(), 0);
}

TEST_F(CaptionPanelTest, AStyledCaptionWithASelectionAndTheWarningIsDrawn) {
    Options([](CCaptionOptions& c) {
        // A dark, bluish background at full opacity: its pixels can be compared exactly, and the
        // reddish selection stands out from it.
        c.bkgColor = RGB(20, 36, 60);
        c.opacity = 100;
        c.textColor = RGB(255, 255, 255);
        c.fontSize = 72;
    });
    std::wstring text = L"Bold and plain\r\n";
    for (int k = 0; k < 30; ++k)
        text += L"more\r\n";
    auto caption = AddCaption(text.c_str());
    CTextInfo& info = caption->GetTextInfo();
    info.SelectRange(1, 1, 1, 5);
    info.SetBold(1);
    info.SetSelected(0);
    CCaptionEditWnd& editor = pane->GetEditor();
    editor.SetCaption(caption, 0);
    // Columns 10 to 14 are "plain". Moving the caret to the start of the line afterwards leaves
    // the selection in place, as the rectangle below confirms.
    info.SelectRange(1, 10, 1, 15);
    info.SetCaret(1, 1);
    editor.RelayoutAndRedraw();
    pane->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpMessages();
    ASSERT_EQ(pane->IsOverHeight(), 1);
    // The selection rectangles are used as client coordinates of the editor, which is right just
    // while nothing is scrolled.
    ASSERT_EQ(editor.GetScrollOffset(), 0);
    // The selection ("plain") over the caption's background, the background elsewhere.
    const std::vector<D2D1_RECT_F> rects = info.GetSelectionRects();
    ASSERT_EQ(rects.size(), 1u);
    const COLORREF selected = Pixel(editor, int(rects[0].left) + 2, int(rects[0].top) + 2);
    // The background has red 20 and blue 60, so it meets neither condition; a selection that was
    // not drawn would fail both.
    EXPECT_GT(GetRValue(selected), 120);
    EXPECT_GT(GetRValue(selected), GetBValue(selected) + 60) << std::hex << selected;
    const COLORREF background = Pixel(editor, 800, 10);
    EXPECT_EQ(background, RGB(20, 36, 60));
    // The warning's yellow in the band above the editor.
    int yellow = 0;
    for (int x = 17; x < 350; ++x)
        for (int y = 4; y < 26; ++y) {
            const COLORREF c = Pixel(*pane, x, y);
            yellow += GetRValue(c) > 120 && GetGValue(c) > 100 && GetBValue(c) < 60;
        }
    EXPECT_GT(yellow, 10);
}

TEST_F(CaptionPanelTest, CaptionNotificationsLayTheEditorOutOnlyWhileThePaneShows) {
    std::wstring tall;
    for (int k = 0; k < 30; ++k)
        tall += L"row\r\n";
    auto caption = AddCaption(tall.c_str());
    pane->GetEditor().SetCaption(caption, 0);
    // Clears the flag by hand, in case setting the caption has already reported. From here on, a 1
    // can come only from a new layout.
    pane->SendMessage(kMsgCaptionOverHeight, 0, 0);
    ASSERT_EQ(pane->IsOverHeight(), 0);
    // Hidden: the notification leaves the editor alone.
    pane->ShowWindow(SW_HIDE);
    document.RefreshCaptionElements();
    EXPECT_EQ(pane->IsOverHeight(), 0);
    pane->ShowWindow(SW_SHOW);
    document.NotifyPropertiesChanged();
    EXPECT_EQ(pane->IsOverHeight(), 0) << "another kind";
    document.RefreshCaptionElements();
    EXPECT_EQ(pane->IsOverHeight(), 1);
    pane->SendMessage(kMsgCaptionOverHeight, 0, 0);
    // A change of one caption's text lays the editor out as well, not just the refresh of all
    // captions.
    document.NotifyCaptionTextChanged(caption.get());
    EXPECT_EQ(pane->IsOverHeight(), 1);
}

TEST_F(CaptionPanelTest, TheSplitterKeepsItsLimitsAndReportsTheOffset) {
    // Stands in for the height of the edit pane, so that the top limit can be calculated below.
    pane->SetEditPaneHeightSource([] { return 150; });
    const auto drag = [&](int toY) {
        // The band covers screen y 300 to 304, so the pointer holds it 2 pixels below its top
        // edge.
        const POINT band{450, 302};
        rf::mfc::test::MoveMouse(band, clock += 100);
        rf::mfc::test::PressMouse(rf::mfc::test::Button::Left, band, clock += 1000);
        PumpMessages();
        EXPECT_TRUE(pane->IsDragging());
        rf::mfc::test::MoveMouse(POINT{450, toY}, clock += 10);
        PumpMessages();
        rf::mfc::test::ReleaseMouse(rf::mfc::test::Button::Left, POINT{450, toY}, clock += 10);
        PumpMessages();
    };
    pane->BeginSplitterDrag();
    // band top + pane height - parent height + edit pane + 300; band bottom + pane - 193.
    EXPECT_EQ(pane->GetTrackLimits().top, 300 + 400 - 700 + 150 + 300);
    EXPECT_EQ(pane->GetTrackLimits().bottom, 304 + 400 - 193);
    pane->EndSplitterDrag(0, CPoint(0, 0));
    // Drops anything the trial drag may have reported, so the indexes below belong to the three
    // real drags.
    main.offsets.clear();
    // The main window here records the offset but does not move the pane, so each drag begins at
    // the same band position.
    drag(480);
    drag(100);
    drag(690);
    ASSERT_EQ(main.offsets.size(), 3u);
    // Pointer at 480 less the grip of 2 puts the band's top at 478, an offset of 178 from its
    // start at 300.
    EXPECT_EQ(main.offsets[0].y, 478 - 300);
    EXPECT_EQ(main.offsets[1].y, 450 - 300) << "held at the top limit";
    // The bottom limit holds the band's lower edge at 511. The band is 4 high, so its top stops at
    // 507 and the offset is 207.
    EXPECT_EQ(main.offsets[2].y, 511 - 4 - 300) << "held at the bottom limit";
    EXPECT_EQ(main.offsets[0].x, 0);
}

TEST_F(CaptionPanelTest, DestroyingThePaneTakesThePopupWithIt) {
    pane->ShowPopup();
    // Taken before the pane goes, since afterwards there is no pop-up object left to ask.
    const HWND popup = Popup().GetSafeHwnd();
    ASSERT_TRUE(::IsWindow(popup));
    pane->DestroyWindow();
    EXPECT_FALSE(::IsWindow(popup));
    // The pane object outlives its window, so it can still be asked and must no longer point to
    // the pop-up.
    EXPECT_EQ(pane->GetPopup(), nullptr);
    EXPECT_FALSE(GetPopupHookConfig().installed);
}

} // namespace
