/*
 * Checks which parts of a font and colour CFontDialog takes over on OK, keeps on cancel, and
 * ignores without CF_EFFECTS. Two tests queue a scripted answer before DoModal, while the last one
 * operates the real Qt dialog from a timer. The fixture fixes the screen at 96 dpi so that pixel
 * heights and point sizes convert to known numbers. It clears the answers before and after each
 * test, since they are held outside the fixture.
 */
#include "platform/mfc/FontDialog.h"

#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/Monitor.h"
#include "tests/platform/mfc/Harness.h"

#include <QApplication>
#include <QDialog>
#include <QFontDialog>
#include <QTimer>
#include <cwchar>

using namespace rf::mfc;

namespace {

class FontDialogTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        test::ClearAnswers();
        // Points are pixels * 72 / 96 here, so 32 pixels make 24 points and 24 pixels make 18.
        SetScreenDpiOverride(96);
    }
    void TearDown() override {
        // The override and any answer left over would reach into the next test, so both are reset.
        SetScreenDpiOverride(0);
        test::ClearAnswers();
        WindowTest::TearDown();
    }
    // A negative height asks for the character height in pixels rather than the cell height.
    static LOGFONTW Font(const wchar_t* face, LONG height) {
        LOGFONTW font{};
        font.lfHeight = height;
        font.lfWeight = FW_NORMAL;
        font.lfCharSet = DEFAULT_CHARSET;
        // Copies at most 31 characters. The zeroed structure supplies the terminator when the name
        // is longer.
        wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
        return font;
    }
};

TEST_F(FontDialogTest, AScriptedAnswerReturnsItsFontAndColourAndCancelChangesNothing) {
    const LOGFONTW start = Font(L"Liberation Sans", -24);
    CFontDialog dialog(&start, CF_SCREENFONTS | CF_EFFECTS | CF_NOSCRIPTSEL);
    dialog.m_cf.rgbColors = 0x00FF00;
    // No answer value stands for Cancel, so the font and colour must remain those given at the
    // start.
    test::AnswerNextFontDialog(std::nullopt);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    LOGFONTW current{};
    dialog.GetCurrentFont(&current);
    EXPECT_EQ(current.lfHeight, -24);
    EXPECT_EQ(dialog.GetColor(), COLORREF(0x00FF00));
    const test::ShownFontDialog* shown = test::LastFontDialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->font.lfHeight, -24);
    EXPECT_EQ(shown->color, COLORREF(0x00FF00));
    // The test does not pass this flag itself. It comes with giving the constructor a font to
    // start from.
    EXPECT_TRUE(shown->flags & CF_INITTOLOGFONTSTRUCT);

    LOGFONTW chosen = Font(L"Liberation Serif", -32);
    // Each field set here differs from the starting font, so a value that was not taken over would
    // show.
    chosen.lfUnderline = 1;
    chosen.lfStrikeOut = 1;
    chosen.lfWeight = FW_BOLD;
    test::AnswerNextFontDialog(test::FontDialogAnswer{chosen, 0x0000FF});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    dialog.GetCurrentFont(&current);
    EXPECT_EQ(current.lfHeight, -32);
    EXPECT_EQ(dialog.GetFaceName(), CString(L"Liberation Serif"));
    EXPECT_TRUE(dialog.IsUnderline());
    EXPECT_TRUE(dialog.IsStrikeOut());
    EXPECT_TRUE(dialog.IsBold());
    EXPECT_EQ(dialog.GetColor(), COLORREF(0x0000FF));
    // GetSize counts tenths of a point: 32 * 72 / 96 = 24, times 10 is 240.
    EXPECT_EQ(dialog.GetSize(), 240) << "32 pixels at 96 dpi are 24 points";
}

TEST_F(FontDialogTest, WithoutEffectsNeitherLinesNorColourChange) {
    const LOGFONTW start = Font(L"Liberation Sans", -20);
    CFontDialog dialog(&start, CF_SCREENFONTS);
    dialog.m_cf.rgbColors = 0x123456;
    LOGFONTW chosen = Font(L"Liberation Sans", -40);
    chosen.lfUnderline = 1;
    // The answer carries an underline and a new colour, but the dialog was made without
    // CF_EFFECTS. Both are dropped and only the new height comes through.
    test::AnswerNextFontDialog(test::FontDialogAnswer{chosen, 0x0000FF});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(dialog.IsUnderline());
    EXPECT_EQ(dialog.GetColor(), COLORREF(0x123456));
    LOGFONTW current{};
    dialog.GetCurrentFont(&current);
    EXPECT_EQ(current.lfHeight, -40);
}

// The window system's own dialog, driven from inside its loop: it opens on the font given (in
// points) and hands back the one chosen as a pixel height, with the colour box beside it.
TEST_F(FontDialogTest, TheWindowSystemsDialogOpensOnTheFontAndReturnsTheChosenOne) {
    const LOGFONTW start = Font(L"Liberation Sans", -32);
    CFontDialog dialog(&start, CF_SCREENFONTS | CF_EFFECTS);
    dialog.m_cf.rgbColors = 0x00FF00;
    int startPoints = 0;
    bool colourBox = false;
    // DoModal blocks, so the work is queued beforehand and runs once the dialog's own loop is
    // turning. The captured locals outlive it because DoModal returns before they go.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        auto* fonts = box->findChild<QFontDialog*>();
        ASSERT_NE(fonts, nullptr);
        startPoints = fonts->currentFont().pointSize();
        colourBox = box->findChild<QWidget*>(QStringLiteral("rfFontColor")) != nullptr;
        QFont chosen = fonts->currentFont();
        // 18 points are 18 * 96 / 72 = 24 pixels, which come back as a height of -24 and a GetSize
        // of 180.
        chosen.setPointSize(18);
        chosen.setUnderline(true);
        fonts->setCurrentFont(chosen);
        // The modal widget is the box around the font chooser, so it is the box that has to be
        // accepted to end DoModal.
        static_cast<QDialog*>(box)->accept();
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(startPoints, 24) << "32 pixels at 96 dpi";
    EXPECT_TRUE(colourBox);
    LOGFONTW current{};
    dialog.GetCurrentFont(&current);
    EXPECT_EQ(current.lfHeight, -24) << "18 points at 96 dpi";
    EXPECT_EQ(current.lfUnderline, 1);
    EXPECT_EQ(current.lfCharSet, DEFAULT_CHARSET) << "what the dialog does not choose is kept";
    EXPECT_EQ(dialog.GetColor(), COLORREF(0x00FF00));
    EXPECT_EQ(dialog.GetSize(), 180);
}

} // namespace
