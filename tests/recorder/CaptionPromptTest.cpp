// The caption prompt before a recording and its Caption Options, run modally with scripted
// answers: what each way out stores.
#include "recorder/AnnotationOptions.h"
#include "recorder/CaptionPromptDlg.h"
#include "recorder/CaptionPromptOptionDlg.h"
#include "tests/recorder/OptionDialogFixture.h"

using namespace recorder;

namespace {

// The history here starts as Intro, then Demo, put in place by BeforeStart. Tests that change it,
// or need another setting, go through Annotation while the application runs.
class CaptionPromptTest : public OptionDialogTest {
protected:
    void BeforeStart() override {
        OptionDialogTest::BeforeStart();
        StoreText(L"ScreenCaptureCaptionFirst", L"Intro");
        StoreText(L"ScreenCaptureCaptionSecond", L"Demo");
    }
    template <typename Use>
    void Annotation(Use&& use) {
        // The group is only handed to the callback as a reference, so results leave through
        // captured variables, as StoredCaptions does with its array.
        With<CAnnotationOptions>(&COptions::GetAnnotationOptions, use);
    }
    std::vector<CString> StoredCaptions() {
        CStringArray lines;
        Annotation([&](CAnnotationOptions& g) { g.GetCaptionLines(lines); });
        return lines;
    }
    // The prompt run modally with the script acting inside it.
    INT_PTR RunPrompt(std::function<void(CCaptionPromptDlg&)> script) {
        // The script is queued before DoModal, because DoModal returns only once the dialog has
        // closed. The script therefore has to end by closing the prompt, or the test would hang.
        // Capturing by reference is fine here: prompt and script both live until DoModal is done.
        CCaptionPromptDlg prompt;
        prompt.UseApplicationCloseImage();
        Answer([&](HWND) { script(prompt); });
        return prompt.DoModal();
    }
    // Caption Options as the prompt's "Options" opens it, with the script inside it.
    void AnswerOptions(std::function<void(CCaptionPromptOptionDlg&)> script) {
        // The script is captured by value, unlike in RunPrompt, because this function returns
        // before the dialog opens and its parameter is gone by then.
        Answer([script](HWND hwnd) {
            // The prompt creates this dialog itself, so the test has only its window handle. The
            // cast checks that the dialog that opened is really Caption Options. A failed
            // assertion leaves just this callback, not the whole test.
            auto* options = dynamic_cast<CCaptionPromptOptionDlg*>(CWnd::FromHandle(hwnd));
            ASSERT_NE(options, nullptr);
            script(*options);
        });
    }
};

TEST_F(CaptionPromptTest, ThePromptShowsTheHistoryWithTheLastCaptionInItsField) {
    const INT_PTR result = RunPrompt([&](CCaptionPromptDlg& prompt) {
        EXPECT_EQ(TextOf(prompt), CString(L"Kestra Reelcapture 3"));
        CRect window;
        prompt.GetWindowRect(&window);
        EXPECT_EQ(window.Size(), CSize(400, 120));
        EXPECT_EQ(prompt.CaptionBox().GetCount(), 2);
        // The front of the stored list counts as the latest caption: the next test expects a newly
        // accepted one ahead of Intro and Demo.
        EXPECT_EQ(TextOf(prompt.CaptionBox()), CString(L"Intro"));
        EXPECT_EQ(TextOf(prompt.OptionsButton()), CString(L"Options"));
        Click(prompt.CancelButton());
    });
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(CaptionPromptTest, OnlyOkAndEnterInTheFieldStoreTheTypedCaption) {
    const struct {
        const char* how;
        INT_PTR result;
        std::vector<CString> stored;
    } cases[] = {
        {"ok", IDOK, {L"Live", L"Intro", L"Demo"}},
        {"enter in the field", IDOK, {L"Live", L"Intro", L"Demo"}},
        {"enter on ok", IDOK, {L"Live", L"Intro", L"Demo"}},
        {"cancel", IDCANCEL, {L"Intro", L"Demo"}},
        {"enter on cancel", IDCANCEL, {L"Intro", L"Demo"}},
        {"close button", IDCANCEL, {L"Intro", L"Demo"}},
        {"escape", IDCANCEL, {L"Intro", L"Demo"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Each accepted case leaves Live at the front of the history, so the list is put back
        // first. Otherwise the cancel cases would find Live stored by an earlier round.
        Annotation([&](CAnnotationOptions& g) { g.SetCaptionLines({L"Intro", L"Demo"}); });
        const std::string how = c.how;
        const INT_PTR result = RunPrompt([&](CCaptionPromptDlg& prompt) {
            // The field opens with Intro in it, so it is emptied first to make Live the whole
            // caption.
            prompt.CaptionBox().SetWindowText(L"");
            // The focus goes to the child inside the box, so that the keys sent by Type and Key
            // land in the text field.
            prompt.CaptionBox().GetDlgItem(1001)->SetFocus();
            Type(L"Live");
            // Enter acts on whatever has the focus. It is left in the field for that case, and
            // moved to OK or Cancel for the other two, where the same key gives IDOK on one button
            // and IDCANCEL on the other.
            if (how == "ok")
                Click(prompt.OkButton());
            else if (how == "enter in the field")
                Key(VK_RETURN);
            else if (how == "enter on ok")
                prompt.OkButton().SetFocus(), Key(VK_RETURN);
            else if (how == "cancel")
                Click(prompt.CancelButton());
            else if (how == "enter on cancel")
                prompt.CancelButton().SetFocus(), Key(VK_RETURN);
            else if (how == "close button")
                Click(prompt.CloseButton());
            else
                Key(VK_ESCAPE);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(StoredCaptions(), c.stored);
    }
}

TEST_F(CaptionPromptTest, APositionClickedInCaptionOptionsSurvivesBothCancels) {
    // The start value differs from the 9 clicked below, so a 9 at the end can only come from that
    // click.
    Annotation([&](CAnnotationOptions& g) { g.SetCaptionPosition(5); });
    const INT_PTR result = RunPrompt([&](CCaptionPromptDlg& prompt) {
        prompt.CaptionBox().SetWindowText(L"Typed");
        // This answer is queued inside the prompt's own script and before the click on Options.
        // That click opens a second modal dialog and comes back only when it has closed, after
        // which the prompt can be cancelled.
        AnswerOptions([&](CCaptionPromptOptionDlg& options) {
            EXPECT_EQ(TextOf(options), CString(L"Caption Options"));
            EXPECT_EQ(options.Preview().GetText(), CString(L"Typed")) << "the prompt's text";
            EXPECT_TRUE(options.PositionBlock().Button(5).IsChecked());
            Click(options.PositionBlock().Button(9));
            EXPECT_TRUE(options.PositionBlock().Button(9).IsChecked());
            EXPECT_FALSE(options.PositionBlock().Button(5).IsChecked());
            EXPECT_EQ(options.Preview().GetPosition(), 9);
            Click(options.CancelButton());
        });
        Click(prompt.OptionsButton());
        Click(prompt.CancelButton());
    });
    EXPECT_EQ(result, IDCANCEL) << "the recording does not start";
    int position = 0;
    Annotation([&](CAnnotationOptions& g) { position = g.GetCaptionPosition(); });
    // The position is stored by the click itself, not by OK, so neither cancel takes it back. The
    // typed text is different: it reaches the preview but not the history, which is still Intro
    // and Demo.
    EXPECT_EQ(position, 9);
    EXPECT_EQ(StoredCaptions(), (std::vector<CString>{L"Intro", L"Demo"}));
}

TEST_F(CaptionPromptTest, CaptionOptionsStoresFontAndColoursOnOkAndOnEnterOffItsButtons) {
    for (const bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter);
        // The first round stores underline 1, background 0x203040 and transparent 1. Without this
        // reset the second round would pass even if Enter stored nothing.
        Annotation([&](CAnnotationOptions& g) {
            g.SetCaptionBkTransparent(0);
            g.SetCaptionBkColor(0);
            g.SetCaptionFontUnderline(0);
        });
        CCaptionPromptOptionDlg options;
        options.UseApplicationCloseImage();
        // No prompt opens the dialog here, so the preview text is given by hand.
        options.SetCaptionText(L"Preview me");
        Answer([&](HWND) {
            CRect window;
            options.GetWindowRect(&window);
            EXPECT_EQ(window.Size(), CSize(438, 404));
            LOGFONTW font{};
            // A negative lfHeight gives the character height rather than the cell height. The
            // minus sign is dropped when stored: -30 is read back below as size 30.
            font.lfHeight = -30;
            font.lfUnderline = 1;
            // One element is held back for the terminator, which the zeroed LOGFONTW already
            // supplies. wcsncpy adds none when it fills the whole count.
            wcsncpy(font.lfFaceName, L"Liberation Sans", LF_FACESIZE - 1);
            // The answer has to be waiting before the click, since the font dialog runs inside it.
            // It carries the colour as well: 0x00FFFF is a COLORREF with red in the low byte, so
            // red and green are full and the text is yellow.
            rf::mfc::test::AnswerNextFontDialog(rf::mfc::test::FontDialogAnswer{font, 0x00FFFF});
            Click(options.TextStyle().FontButton());
            rf::mfc::test::AnswerNextColorDialog(0x203040);
            Click(options.TextStyle().BackgroundButton());
            Click(options.TextStyle().TransparentBox());
            EXPECT_TRUE(options.Preview().IsTransparent());
            if (byEnter) {
                // On this check box Enter accepts the dialog and does not toggle the box. That is
                // why transparent is expected to be 1 after both rounds.
                options.TextStyle().TransparentBox().SetFocus();
                Key(VK_RETURN);
            } else {
                Click(options.OkButton());
            }
        });
        EXPECT_EQ(options.DoModal(), IDOK);
        int underline = 0, size = 0, color = 0, background = 0, transparent = 0;
        Annotation([&](CAnnotationOptions& g) {
            underline = g.GetCaptionFontUnderline();
            size = g.GetCaptionFontSize();
            color = g.GetCaptionFontColor();
            background = g.GetCaptionBkColor();
            transparent = g.GetCaptionBkTransparent();
        });
        EXPECT_EQ(underline, 1);
        EXPECT_EQ(size, 30);
        EXPECT_EQ(color, 0x00FFFF);
        EXPECT_EQ(background, 0x203040);
        EXPECT_EQ(transparent, 1);
    }
}

TEST_F(CaptionPromptTest, CancellingCaptionOptionsStoresNeitherFontNorColours) {
    Annotation([&](CAnnotationOptions& g) { g.SetCaptionBkColor(0x010203); });
    CCaptionPromptOptionDlg options;
    options.UseApplicationCloseImage();
    Answer([&](HWND) {
        rf::mfc::test::AnswerNextColorDialog(0x203040);
        Click(options.TextStyle().BackgroundButton());
        // The preview takes the new colour at once, while the stored one waits for OK. After
        // Cancel the group still holds 0x010203.
        EXPECT_EQ(options.Preview().GetBkColor(), COLORREF(0x203040));
        Click(options.CancelButton());
    });
    EXPECT_EQ(options.DoModal(), IDCANCEL);
    int background = 0;
    Annotation([&](CAnnotationOptions& g) { background = g.GetCaptionBkColor(); });
    EXPECT_EQ(background, 0x010203);
}

} // namespace
