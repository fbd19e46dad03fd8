/*
 * Drives the custom message box through its real modal loop and checks what the user would see and
 * what the caller gets back. A test sets the members of a box, hands Answer a script and then
 * calls DoModal, which runs the script while the box is open. The script reads rectangles and
 * pixels into locals captured by reference and ends the box with a click or a key; the
 * expectations follow once DoModal has returned. Answer therefore has to come before DoModal, and
 * the locals must outlive that call. Scale is shared state: tests that change it do so through
 * UseScale, and the fixture puts 96 dpi back.
 */
#include "settings/CustomMsgBox.h"

#include "controls/ThemeImage.h"
#include "tests/settings/DialogFixture.h"

#include <algorithm>
#include <vector>

namespace {

using namespace rf::mfc;

class CustomMsgBoxTest : public DialogTest {
protected:
    // The codes of the visible push buttons, left to right.
    static std::vector<int> ShownButtons(CCustomMsgBox& box) {
        // Sorting pairs compares the left edge first, so the result follows the screen and not the
        // numeric codes. For kYesNoCancel the loop meets IDCANCEL (2), IDYES (6), IDNO (7), and
        // the sort turns them into 6, 7, 2.
        std::vector<std::pair<int, int>> shown; // left edge, code
        for (int code = IDOK; code <= IDNO; ++code) {
            CThemedButton* button = box.ButtonOf(code);
            // A code without a button gives null and is skipped. IsWindowVisible is also false
            // while the parent is hidden, so this helper gives a useful answer only from a script
            // that runs while the box is open.
            if (button && button->IsWindowVisible()) {
                CRect rect;
                button->GetWindowRect(&rect);
                shown.emplace_back(rect.left, code);
            }
        }
        std::sort(shown.begin(), shown.end());
        std::vector<int> codes;
        for (const auto& [left, code] : shown)
            codes.push_back(code);
        return codes;
    }
};

// One button set with its codes in left-to-right order. The order matters, because the list is
// compared directly with the result of ShownButtons, and each code in it is also clicked once.
struct ButtonSetCase {
    int set;
    std::vector<int> codes;
};
const ButtonSetCase kSets[] = {
    {CCustomMsgBox::kOK, {IDOK}},
    {CCustomMsgBox::kOKCancel, {IDOK, IDCANCEL}},
    {CCustomMsgBox::kYesNo, {IDYES, IDNO}},
    {CCustomMsgBox::kYesNoCancel, {IDYES, IDNO, IDCANCEL}},
    {CCustomMsgBox::kAbortRetryIgnore, {IDABORT, IDRETRY, IDIGNORE}},
    {CCustomMsgBox::kRetryCancel, {IDRETRY, IDCANCEL}},
};

// Opens a new box for every button of every set: 1 + 2 + 2 + 3 + 3 + 2 = 13 boxes at each scale,
// 26 in all.
TEST_F(CustomMsgBoxTest, EachButtonOfEachSetClosesTheBoxWithItsCodeAtBothScales) {
    for (const int dpi : {96, 192}) {
        UseScale(dpi);
        // The division is exact only for multiples of 96: 192 gives 2, while 144 would give 1 and
        // make the expected pixels wrong.
        const int k = dpi / 96;
        for (const ButtonSetCase& c : kSets) {
            for (const int code : c.codes) {
                SCOPED_TRACE(testing::Message()
                             << "dpi " << dpi << ", set " << c.set << ", button " << code);
                CCustomMsgBox box;
                box.m_strCaption = L"Kestra Reelforge 4";
                box.m_strText = L"Save the changes?";
                box.m_nButtonSet = c.set;
                std::vector<int> shown;
                std::vector<CRect> rects;
                Answer(box, [&] {
                    // Everything is measured before the click, since the click ends the box and
                    // its windows.
                    shown = ShownButtons(box);
                    for (const int each : shown) {
                        CRect rect;
                        box.ButtonOf(each)->GetWindowRect(&rect);
                        box.ScreenToClient(&rect);
                        rects.push_back(rect);
                    }
                    Click(*box.ButtonOf(code));
                });
                EXPECT_EQ(box.DoModal(), code);
                EXPECT_EQ(shown, c.codes);
                // The buttons take the rightmost slots: each 76 x 23, 20 apart, the last one
                // ending 20 before the right edge, all 15 + 23 above the bottom.
                const CSize size = CCustomMsgBox::SizeOfClass(0);
                // fromRight counts slots from the right edge, and one slot is 76 + 20 = 96 wide.
                // With three buttons in a 450 x 180 box, the right edges are 450 - 20 - 2 * 96 =
                // 238, then 334 and 430, and the tops are 180 - 38 = 142. At 192 dpi all of these
                // double.
                for (size_t i = 0; i < rects.size(); ++i) {
                    const int fromRight = static_cast<int>(rects.size() - 1 - i);
                    EXPECT_EQ(rects[i].right, size.cx - 20 * k - fromRight * 96 * k);
                    EXPECT_EQ(rects[i].Width(), 76 * k);
                    EXPECT_EQ(rects[i].top, size.cy - 38 * k);
                    EXPECT_EQ(rects[i].Height(), 23 * k);
                }
            }
        }
    }
}

TEST_F(CustomMsgBoxTest, AnUnknownButtonSetShowsOkWhereTheTemplatePutsIt) {
    CCustomMsgBox box;
    box.m_nButtonSet = 9;
    std::vector<int> shown;
    // Dialog units convert as 240 * 6 / 4 = 360 and 90 * 13 / 8 = 146.25, which becomes 146. The
    // slot layout would have put a lone button at (354, 142), so the expected point tells the two
    // placements apart.
    CRect ok;
    Answer(box, [&] {
        shown = ShownButtons(box);
        box.ButtonOf(IDOK)->GetWindowRect(&ok);
        box.ScreenToClient(&ok);
        Click(*box.ButtonOf(IDOK));
    });
    EXPECT_EQ(box.DoModal(), IDOK);
    EXPECT_EQ(shown, std::vector<int>{IDOK});
    // The template's place: (240, 90) in dialog units of 6 x 13 base units.
    EXPECT_EQ(ok.TopLeft(), CPoint(360, 146));
}

// IDCANCEL comes back although the set has no Cancel button, so a caller that asks a yes/no
// question has to handle a third result.
TEST_F(CustomMsgBoxTest, EscapeAndTheCloseButtonGiveCancelEvenForYesNo) {
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "close button");
        CCustomMsgBox box;
        box.m_nButtonSet = CCustomMsgBox::kYesNo;
        Answer(box, [&] {
            if (byEscape) {
                // With the focus on Yes, the result also shows that Escape is not taken as a press
                // of the focused button.
                box.ButtonOf(IDYES)->SetFocus();
                Key(VK_ESCAPE);
            } else {
                Click(box.CloseButton());
            }
        });
        EXPECT_EQ(box.DoModal(), IDCANCEL);
    }
}

// The focused button is the last of its set in two cases and the first in the other, so a box that
// answered Enter with a fixed first or last button would fail here.
TEST_F(CustomMsgBoxTest, EnterOnAFocusedButtonGivesThatButtonsCode) {
    const struct {
        int set;
        int focused;
    } cases[] = {{CCustomMsgBox::kYesNo, IDNO},
                 {CCustomMsgBox::kYesNoCancel, IDYES},
                 {CCustomMsgBox::kAbortRetryIgnore, IDIGNORE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focused);
        CCustomMsgBox box;
        box.m_nButtonSet = c.set;
        Answer(box, [&] {
            box.ButtonOf(c.focused)->SetFocus();
            Key(VK_RETURN);
        });
        EXPECT_EQ(box.DoModal(), c.focused);
    }
}

TEST_F(CustomMsgBoxTest, SizeClassesFrameAndCloseButtonFollowTheScale) {
    const struct {
        int dpi, sizeClass, width, height;
    } cases[] = {{96, 0, 450, 180},  {96, 1, 450, 230},  {96, 2, 450, 270},
                 {192, 0, 900, 360}, {192, 1, 900, 460}, {192, 2, 900, 540}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dpi " << c.dpi << ", class " << c.sizeClass);
        UseScale(c.dpi);
        const int k = c.dpi / 96;
        CCustomMsgBox box;
        box.m_strCaption = L"Kestra Reelforge 4";
        box.m_nSizeClass = c.sizeClass;
        CRect window, close;
        COLORREF strip = 0, body = 0, border = 0;
        Answer(box, [&] {
            box.GetWindowRect(&window);
            box.CloseButton().GetWindowRect(&close);
            box.ScreenToClient(&close);
            // The two samples lie on either side of the edge between caption strip and body at 30
            // * k: rows 29 and 31 at 96 dpi, 59 and 61 at 192 dpi. The border is sampled in the
            // leftmost column, well below the strip.
            strip = Pixel(box, 200 * k, 30 * k - 1);
            body = Pixel(box, 200 * k, 30 * k + 1);
            border = Pixel(box, 0, 100 * k);
            Key(VK_ESCAPE);
        });
        box.DoModal();
        EXPECT_EQ(window.Width(), c.width);
        // For the close button below, a width of 450 gives x from 419 to 449 and y from 2 to 28; a
        // width of 900 gives 838 to 898 and 4 to 56.
        EXPECT_EQ(window.Height(), c.height);
        // Close button: 30 x 26 at (width - 1 - 30, 2), stepped.
        EXPECT_EQ(close, CRect(c.width - 31 * k, 2 * k, c.width - k, 28 * k));
        EXPECT_EQ(strip, CUITheme::GetColor085());
        EXPECT_EQ(body, CUITheme::GetColor086());
        EXPECT_EQ(border, CUITheme::GetColor084());
    }
}

TEST_F(CustomMsgBoxTest, TextStandsBesideTheIconPlaceWithOrWithoutAnIcon) {
    for (const bool withIcon : {false, true}) {
        SCOPED_TRACE(withIcon ? "icon" : "no icon");
        CCustomMsgBox box;
        box.m_strText = L"The file cannot be opened.";
        // A null bitmap means no icon. The place for it is still kept, so the same text rectangle
        // is expected in both rounds.
        box.m_hIconBitmap = withIcon ? CUITheme::GetMsgErrorImage()->GetBitmap() : nullptr;
        CRect text;
        COLORREF iconCentre = 0;
        Answer(box, [&] {
            box.TextControl().GetWindowRect(&text);
            box.ScreenToClient(&text);
            const CRect& icon = box.IconRect();
            // The middle of the picture, drawn from the place's top-left corner.
            const CSize picture = CUITheme::GetMsgErrorImage()->GetSize();
            // The picture's size comes from the theme and not from the box, so the same point is
            // sampled with and without an icon and only the colour may differ.
            iconCentre = Pixel(box, icon.left + picture.cx / 2, icon.top + picture.cy / 2);
            Key(VK_ESCAPE);
        });
        box.DoModal();
        // Icon (20, 45)-(84, 109); text from x 84 + 20 and y 109 / 2, to 20 before the right
        // edge and 15 + 15 + 23 above the bottom.
        EXPECT_EQ(box.IconRect(), CRect(20, 45, 84, 109));
        // In the 450 x 180 box the right edge is 450 - 20 = 430 and the bottom 180 - 53 = 127; 109
        // / 2 is cut to 54.
        EXPECT_EQ(text, CRect(104, 54, 430, 127));
        if (withIcon)
            EXPECT_NE(iconCentre, CUITheme::GetColor086());
        else
            EXPECT_EQ(iconCentre, CUITheme::GetColor086());
    }
}

// Without the option the control does not exist, so that case has no clicks. The second click of
// the last case takes the tick away again, hence 0.
TEST_F(CustomMsgBoxTest, TheShowAgainBoxReportsTheLastClickAndIsAbsentWhenNotAsked) {
    const struct {
        int option;
        int clicks;
        int expected;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {1, 2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << ", clicks " << c.clicks);
        CCustomMsgBox box;
        box.m_bShowAgainOption = c.option;
        bool present = false;
        Answer(box, [&] {
            present = box.GetDlgItem(CCustomMsgBox::kShowAgainId) != nullptr;
            for (int i = 0; i < c.clicks; ++i)
                Click(box.ShowAgainBox());
            Click(*box.ButtonOf(IDOK));
        });
        EXPECT_EQ(box.DoModal(), IDOK);
        EXPECT_EQ(present, c.option == 1);
        EXPECT_EQ(box.m_bDontShowAgain, c.expected);
    }
}

} // namespace
