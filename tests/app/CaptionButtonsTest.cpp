/*
 * Tests of the title bar's buttons and of the manager that owns them: how a button sizes itself,
 * which one a point hits, what a mouse press changes, and where the whole set is placed. The
 * fixture gives the theme's image slots known sizes, so that expected rectangles are plain
 * arithmetic on frame size and scaled padding. Clicks arrive as messages at the owner window,
 * which logs them. Deleting the manager frees its buttons, so a raw pointer kept by a test is good
 * only until then. The last test checks separately how the area around a window's client is split.
 */
#include "app/CaptionButtons.h"

#include "app/TitleBarManager.h"
#include "controls/DpiScale.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TipWindow.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace rf::mfc::test;

namespace {

// A theme slot given a size for the test and put back afterwards.
struct SlotSize {
    CThemeImage* image;
    int width, height, states;
};

class CaptionButtonsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        CDpiScale::SetScreenDpi(96, 96);
        // The fonts are shared through the theme, so they are made only when missing, and the
        // fixture deletes only what it made.
        if (!CUITheme::FontTahoma16) {
            CUITheme::CreateFonts();
            m_madeFonts = true;
        }
        ASSERT_TRUE(owner.CreatePopup(RECT{200, 150, 1200, 750}));
        Size(CUITheme::GetCaptionCloseImage(), 20, 16, 1);
        Size(CUITheme::GetCaptionMinImage(), 20, 30, 1);
        // No image at all: a button on this slot gets no layout, which the hit test relies on. The
        // layout test gives the slot a size again.
        Size(CUITheme::GetCaptionMaxImage(), 0, 0, 1);
        Size(CUITheme::GetCaptionDimensionImage(), 20, 16, 1);
        // The states lie side by side and share the width: 40 over two states gives frames of 20,
        // and 120 over two gives 60.
        Size(CUITheme::GetCaptionEditImage(), 40, 18, 2);
        Size(CUITheme::GetCaptionPanImage(), 60, 18, 3);
        Size(CUITheme::GetCaptionCropImage(), 20, 18, 1);
        Size(CUITheme::GetCaptionPercentageImage(), 120, 24, 2);
        Size(CUITheme::GetCaptionRecordImage(), 24, 20, 1);
        ASSERT_TRUE(tip.Create(&owner));
        // The tip is a member of the fixture and the manager only points to it, so a new manager
        // needs this set again.
        GetTitleBarManager()->m_tipWindow = &tip;
    }
    void TearDown() override {
        DeleteTitleBarManager();
        // Backwards, so that a slot sized twice gets its first size back.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            // The maximise slot shows why: the layout test saves 0 x 0 on top of the original
            // size, and undoing in the order of saving would leave 0 x 0 behind.
            const SlotSize& s = *it;
            s.image->SetSize(s.width, s.height);
            s.image->SetStateCount(s.states);
        }
        if (m_madeFonts)
            CUITheme::DeleteFonts();
        WindowTest::TearDown();
        CDpiScale::SetScreenDpi(96, 96);
    }
    void Size(CThemeImage* image, int w, int h, int states) {
        m_saved.push_back(
            {image, image->GetSize().cx, image->GetSize().cy, image->GetStateCount()});
        image->SetSize(w, h);
        image->SetStateCount(states);
        image->SetHorizontal(1);
    }
    // Made, added to the manager and created as the title bar does.
    template <typename Button>
    Button* Add(int id, const CString& text = L"", const CString& tipBody = L"", int menuId = -1) {
        auto b = std::make_unique<Button>();
        Button* raw = b.get();
        GetTitleBarManager()->AddButton(std::move(b));
        raw->Create(&owner, text, L"Title", tipBody, id, 1, 1, menuId);
        return raw;
    }
    // Uses the font the buttons use, so the expected sizes follow whatever font the machine has.
    // The old font is selected again before the DC goes.
    CSize Measure(const CString& text) {
        CWindowDC dc(&owner);
        CFont* old = dc.SelectObject(CUITheme::FontTahoma16);
        const CSize s = dc.GetTextExtent(text);
        dc.SelectObject(old);
        return s;
    }
    // Counts over the owner's whole log, so the number adds up over a test.
    int Clicks(int id) const {
        int n = 0;
        for (const Received& r : owner.log)
            n += r.message == WM_CAPTION_BUTTON_CLICKED && r.wParam == static_cast<WPARAM>(id);
        return n;
    }

    RecordingWnd owner;
    CTipWindow tip;

private:
    std::vector<SlotSize> m_saved;
    bool m_madeFonts = false;
};

TEST_F(CaptionButtonsTest, ImageButtonRectanglesFollowTheScale) {
    struct {
        int dpi;
        // Images keep their pixel size and only the padding scales. Close at 96 dpi is 8 + 20 + 8
        // = 36 wide and 4 + 16 + 4 = 24 high; at 144 dpi the padding is 12 and 6, giving 44 x 28.
        CRect close, closeImage;  // 20 x 16: padded all round
        CRect minimise, minImage; // 20 x 30: taller than SY(16), no vertical padding
        CRect compact;            // the size button: SX(4) at the sides
        // Padding of 5 on each side becomes 7 at 144 dpi, the fraction of 7.5 being dropped: 7 +
        // 20 + 7 = 34.
        CRect edit, editImage;    // a check-image frame of 20 x 18
        CRect zoom;               // the combo's frame, 60 x 24
        // Unlike the images, the icon grows with the scale: 20 at 96 dpi, 30 at 144.
        CRect icon;
        // Padding of 12 and 5 around the 24 x 20 image: 12 + 24 + 12 = 48 by 5 + 20 + 5 = 30.
        CRect record, recordImage; // text hidden
    } cases[] = {
        {96,
         {0, 0, 36, 24},
         {8, 4, 28, 20},
         {0, 0, 36, 30},
         {8, 0, 28, 30},
         {0, 0, 28, 24},
         {0, 0, 30, 28},
         {5, 5, 25, 23},
         {0, 0, 60, 24},
         {0, 0, 20, 20},
         {0, 0, 48, 30},
         {12, 5, 36, 25}},
        {144,
         {0, 0, 44, 28},
         {12, 6, 32, 22},
         {0, 0, 44, 30},
         {12, 0, 32, 30},
         {0, 0, 32, 28},
         {0, 0, 34, 32},
         {7, 7, 27, 25},
         {0, 0, 60, 24},
         {0, 0, 30, 30},
         {0, 0, 60, 34},
         {18, 7, 42, 27}},
    };
    for (const auto& c : cases) {
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        auto* close = Add<CCaptionSimpleImageButton>(CTitleBarManager::kClose);
        auto* minimise = Add<CCaptionSimpleImageButton>(CTitleBarManager::kMinimize);
        auto* size = Add<CCaptionSimpleImageButton>(CTitleBarManager::kDimension);
        size->SetCompact(1);
        // Add has already laid the button out with full padding, so the layout has to run again
        // for the compact width.
        size->CalcLayout();
        auto* edit = Add<CCaptionCheckImageButton>(CTitleBarManager::kToolEdit);
        auto* zoom = Add<CCaptionComboboxButton>(CTitleBarManager::kZoom, L"100%", L"", 379);
        // Made by hand instead of through Add, because the text has to be hidden before Create
        // lays the button out.
        auto* record = std::make_unique<CCaptionTextImageButton>().release();
        GetTitleBarManager()->AddButton(std::unique_ptr<CCaptionButton>(record));
        record->SetShowText(0);
        record->Create(&owner, L"Record", L"", L"", CTitleBarManager::kRecord, 1, 1, -1);
        auto icon = std::make_unique<CCaptionIconButton>();
        icon->CreateIcon(&owner, L"", CTitleBarManager::kIcon, 1, 1);

        EXPECT_EQ(close->GetRect(), c.close) << c.dpi;
        EXPECT_EQ(close->GetImageRect(), c.closeImage) << c.dpi;
        EXPECT_EQ(minimise->GetRect(), c.minimise) << c.dpi;
        EXPECT_EQ(minimise->GetImageRect(), c.minImage) << c.dpi;
        EXPECT_EQ(size->GetRect(), c.compact) << c.dpi;
        EXPECT_EQ(edit->GetRect(), c.edit) << c.dpi;
        EXPECT_EQ(edit->GetImageRect(), c.editImage) << c.dpi;
        EXPECT_EQ(zoom->GetRect(), c.zoom) << c.dpi;
        EXPECT_EQ(zoom->GetImageRect(), c.zoom) << c.dpi;
        const int th = Measure(L"100%").cy;
        const int sx6 = CDpiScale::ScaleXByStep(6);
        // The text is centred on the 24 pixel frame, so 12 is its middle, and its rectangle runs
        // on to the right edge at 60.
        EXPECT_EQ(zoom->GetTextRect(), CRect(sx6, 12 - th / 2, 60, 12 - th / 2 + th)) << c.dpi;
        EXPECT_EQ(icon->GetRect(), c.icon) << c.dpi;
        EXPECT_EQ(record->GetRect(), c.record) << c.dpi;
        EXPECT_EQ(record->GetImageRect(), c.recordImage) << c.dpi;

        // Moving keeps every size and moves every rectangle alike.
        zoom->MoveTo(POINT{300, 40});
        EXPECT_EQ(zoom->GetRect(), CRect(300, 40, 360, 64));
        EXPECT_EQ(zoom->GetTextRect().left, 300 + sx6);
        close->MoveTo(POINT{10, 3});
        EXPECT_EQ(close->GetImageRect().TopLeft(),
                  CPoint(10 + c.closeImage.left, 3 + c.closeImage.top));
        // The next round adds buttons with the same ids, so it starts with an empty manager, which
        // needs the tip pointer again.
        DeleteTitleBarManager();
        GetTitleBarManager()->m_tipWindow = &tip;
    }
}

TEST_F(CaptionButtonsTest, TextButtonsSizeToTheirText) {
    for (int dpi : {96, 144}) {
        CDpiScale::SetScreenDpi(dpi, dpi);
        const int sx12 = CDpiScale::ScaleXByStep(12), sx5 = CDpiScale::ScaleXByStep(5),
                  sx8 = CDpiScale::ScaleXByStep(8), sx18 = CDpiScale::ScaleXByStep(18),
                  sy8 = CDpiScale::ScaleYByStep(8);
        const CSize t = Measure(L"Produce and Share");
        const CSize f(24, 20);
        // 0 and 1 put the image left and right of the text, 2 and 3 above and below it. In that
        // direction the sizes add up with a gap of 8 scaled units; in the other the larger one
        // counts.
        struct {
            int placement;
            int width, height;
        } layouts[] = {
            {0, f.cx + sx8 + t.cx, std::max<int>(f.cy, t.cy)},
            {1, f.cx + sx8 + t.cx, std::max<int>(f.cy, t.cy)},
            {2, std::max<int>(f.cx, t.cx), f.cy + sx8 + t.cy},
            {3, std::max<int>(f.cx, t.cx), f.cy + sx8 + t.cy},
        };
        for (const auto& l : layouts) {
            CCaptionTextImageButton b;
            b.SetPlacement(l.placement);
            b.Create(&owner, L"Produce and Share", L"", L"", CTitleBarManager::kRecord, 1, 1, -1);
            const CRect r = b.GetRect();
            EXPECT_EQ(r, CRect(0, 0, l.width + 2 * sx12, l.height + 2 * sx5))
                << dpi << " " << l.placement;
            const CRect img = b.GetImageRect(), txt = b.GetTextRect();
            EXPECT_EQ(img.Size(), f);
            EXPECT_EQ(txt.Size(), t);
            switch (l.placement) {
            case 0:
                EXPECT_EQ(img.TopLeft(), CPoint(sx12, r.Height() / 2 - f.cy / 2));
                // The two halves are cut down separately: a height of 30 with text of 15 gives 15
                // - 7 = 8, where halving the difference would give 7.
                EXPECT_EQ(txt.TopLeft(), CPoint(img.right + sx8, r.Height() / 2 - t.cy / 2));
                break;
            case 1:
                EXPECT_EQ(txt.TopLeft(), CPoint(sx12, r.Height() / 2 - t.cy / 2));
                EXPECT_EQ(img.left, txt.right + sx8);
                break;
            case 2:
                EXPECT_EQ(img.TopLeft(), CPoint(r.Width() / 2 - f.cx / 2, sx5));
                EXPECT_EQ(txt.TopLeft(), CPoint(r.Width() / 2 - t.cx / 2, img.bottom + sx8));
                break;
            default:
                EXPECT_EQ(txt.TopLeft(), CPoint(r.Width() / 2 - t.cx / 2, sx5));
                EXPECT_EQ(img.top, txt.bottom + sx8);
                break;
            }
        }

        CCaptionMenuButton menu;
        menu.CreateMenuButton(&owner, L"File", CTitleBarManager::kMenuFile, 131);
        const CSize m = Measure(L"File");
        const CRect r(0, 0, m.cx + sx18, m.cy + sy8);
        EXPECT_EQ(menu.GetRect(), r) << dpi;
        CRect back = r, text = r;
        back.DeflateRect(CDpiScale::ScaleXByStep(2), CDpiScale::ScaleYByStep(2));
        // Half of the total padding on each side; if that total is odd, the text rectangle is one
        // pixel larger than the text.
        text.DeflateRect(sx18 / 2, sy8 / 2);
        EXPECT_EQ(menu.GetBackgroundRect(), back);
        EXPECT_EQ(menu.GetTextRect(), text);
        EXPECT_EQ(menu.GetKindName(), CString(L"CAPTION_MENU"));
    }
}

TEST_F(CaptionButtonsTest, HitTestFindsTheFirstVisibleButton) {
    auto* close = Add<CCaptionSimpleImageButton>(CTitleBarManager::kClose);       // 36 x 24
    auto* max = Add<CCaptionSimpleImageButton>(CTitleBarManager::kMaximize);      // no image
    auto* minimise = Add<CCaptionSimpleImageButton>(CTitleBarManager::kMinimize); // 36 x 30
    close->MoveTo(POINT{100, 0});
    minimise->MoveTo(POINT{120, 0}); // overlaps close on 120..135
    CTitleBarManager* m = GetTitleBarManager();
    struct {
        // Close covers x 100 to 135 and minimise 120 to 155, since right and bottom edges lie
        // outside a rectangle. (135, 23) is close's last pixel, (136, 10) is past it, and (125,
        // 26) is below its height of 24, so both of these go to minimise.
        POINT at;
        int id;
    } cases[] = {{{100, 0}, 1},  {{135, 23}, 1},  {{136, 10}, 4}, {{125, 26}, 4},
                 {{155, 29}, 4}, {{156, 10}, -1}, {{99, 5}, -1},  {{0, 0}, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(m->HitTest(c.at), c.id) << c.at.x << "," << c.at.y;
    EXPECT_TRUE(max->GetRect().IsRectEmpty()); // no image: no layout, never hit
    // A hidden button is passed over: the overlap at x 125 now goes to minimise, and x 105 hits
    // nothing.
    close->SetVisible(0);
    EXPECT_EQ(m->HitTest(POINT{125, 5}), 4);
    EXPECT_EQ(m->HitTest(POINT{105, 5}), -1);
    EXPECT_EQ(m->FindButton(4), minimise);
    EXPECT_EQ(m->FindButton(7), nullptr);
}

TEST_F(CaptionButtonsTest, ToolButtonsBehaveAsRadioButtons) {
    CTitleBarManager* m = GetTitleBarManager();
    std::vector<CCaptionCheckImageButton*> tools;
    for (int id : {12, 13, 14}) {
        tools.push_back(Add<CCaptionCheckImageButton>(id));
        m->AddToToolGroup(tools.back());
    }
    tools[0]->SetChecked(1);
    // Clicking the checked tool again leaves it checked, and each click is sent to the owner even
    // if nothing changes. The counts run on, as the log is not cleared between steps.
    struct {
        int click;
        int checked;
    } steps[] = {{1, 1}, {1, 1}, {2, 2}, {0, 0}};
    int sent[3] = {0, 0, 0};
    for (const auto& s : steps) {
        tools[s.click]->OnLButtonDown();
        EXPECT_TRUE(tools[s.click]->IsPressed());
        tools[s.click]->OnLButtonUp();
        ++sent[s.click];
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(tools[k]->IsChecked(), k == s.checked ? 1 : 0) << s.click << " " << k;
        EXPECT_FALSE(tools[s.click]->IsPressed());
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Clicks(12 + k), sent[k]);
    }
}

TEST_F(CaptionButtonsTest, TipShowsOnlyWithABodyExceptForTheCombo) {
    UseManualClock(true);
    auto* plain = Add<CCaptionSimpleImageButton>(CTitleBarManager::kClose, L"Close", L"");
    auto* size = Add<CCaptionSimpleImageButton>(CTitleBarManager::kDimension, L"", L"Body");
    auto* zoom = Add<CCaptionComboboxButton>(CTitleBarManager::kZoom, L"100%", L"", 379);
    size->MoveTo(POINT{40, 30});

    size->OnMouseEnter();
    EXPECT_TRUE(size->IsHover());
    EXPECT_TRUE(tip.IsShowPending());
    AdvanceClock(kCaptionTipDelayMs - 1);
    EXPECT_FALSE(tip.IsWindowVisible());
    AdvanceClock(1);
    EXPECT_TRUE(tip.IsWindowVisible());
    EXPECT_EQ(tip.GetText(), CString(L"Body"));
    CRect w;
    tip.GetWindowRect(&w);
    // Under the button, at its left edge: the owner's corner (200, 150) plus x 40 and bottom 30 +
    // 24 = 54 gives (240, 204).
    EXPECT_EQ(w.TopLeft(), CPoint(200 + 40, 150 + size->GetRect().bottom));
    AdvanceClock(kCaptionTipShownMs);
    EXPECT_FALSE(tip.IsWindowVisible());

    size->OnMouseEnter();
    AdvanceClock(kCaptionTipDelayMs);
    ASSERT_TRUE(tip.IsWindowVisible());
    // An empty body hides the tip instead of showing an empty one.
    plain->OnMouseEnter();
    EXPECT_FALSE(tip.IsWindowVisible());
    EXPECT_FALSE(tip.IsShowPending());
    // The combo shows its tip with any body.
    zoom->OnMouseEnter();
    EXPECT_TRUE(tip.IsShowPending());
    UseManualClock(false);
}

TEST_F(CaptionButtonsTest, PressHidesTheTipAndEndsTheMenuState) {
    CTitleBarManager* m = GetTitleBarManager();
    auto* close = Add<CCaptionSimpleImageButton>(CTitleBarManager::kClose, L"", L"Body");
    auto* file = std::make_unique<CCaptionMenuButton>().release();
    m->AddButton(std::unique_ptr<CCaptionButton>(file));
    file->CreateMenuButton(&owner, L"File", CTitleBarManager::kMenuFile, 131);

    // A second click on the open title closes the menu state instead of reopening it.
    m->SetActiveMenuButton(file);
    file->OnLButtonDown();
    EXPECT_EQ(m->m_activeMenuButton, nullptr);
    // Without a loaded menu the title opens nothing.
    file->OnLButtonDown();
    EXPECT_EQ(m->m_activeMenuButton, nullptr);
    EXPECT_EQ(file->GetPopupMenu(), nullptr);

    // Both menu states are set by hand, so the press on close below has something to end.
    m->SetActiveMenuButton(file);
    m->m_systemMenuOpen = 1;
    UseManualClock(true);
    close->OnMouseEnter();
    EXPECT_TRUE(tip.IsShowPending());
    close->OnLButtonDown();
    EXPECT_FALSE(tip.IsShowPending());
    EXPECT_TRUE(close->IsPressed());
    // The owner holds the capture, so it gets the button release even if the mouse has left the
    // window.
    EXPECT_EQ(CWnd::GetCapture(), &owner);
    EXPECT_EQ(m->m_activeMenuButton, nullptr);
    EXPECT_EQ(m->m_systemMenuOpen, 0);
    close->OnLButtonUp();
    EXPECT_EQ(Clicks(CTitleBarManager::kClose), 1);
    ::ReleaseCapture();

    m->ClearHot();
    EXPECT_FALSE(close->IsHover());
    EXPECT_FALSE(close->IsPressed());
    EXPECT_EQ(m->m_hotId, CTitleBarManager::kNone);
    UseManualClock(false);
}

TEST_F(CaptionButtonsTest, CreateButtonsMakesTheSetInOrder) {
    CTitleBarManager* m = GetTitleBarManager();
    m->CreateButtons(&owner);
    // The order matters: a hit goes to the first visible button in this list, so maximise (2) wins
    // over restore (3) in the same place. The ids run from 0 to 19 with 17 left out.
    const struct {
        int id;
        const wchar_t* kind;
    } expected[] = {
        {0, L"CAPTION_ICON"},          {1, L"CAPTION_SIMPLE_IMAGE"}, {2, L"CAPTION_SIMPLE_IMAGE"},
        {3, L"CAPTION_SIMPLE_IMAGE"},  {4, L"CAPTION_SIMPLE_IMAGE"}, {5, L"CAPTION_MENU"},
        {6, L"CAPTION_MENU"},          {7, L"CAPTION_MENU"},         {8, L"CAPTION_MENU"},
        {9, L"CAPTION_MENU"},          {10, L"CAPTION_TEXT_IMAGE"},  {11, L"CAPTION_COMBOBOX"},
        {12, L"CAPTION_CHECK_IMAGE"},  {13, L"CAPTION_CHECK_IMAGE"}, {14, L"CAPTION_CHECK_IMAGE"},
        {15, L"CAPTION_TEXT_IMAGE"},   {16, L"CAPTION_TEXT_IMAGE"},  {18, L"CAPTION_SIMPLE_IMAGE"},
        {19, L"CAPTION_SIMPLE_IMAGE"},
    };
    ASSERT_EQ(m->Buttons().size(), std::size(expected));
    for (size_t k = 0; k < std::size(expected); ++k) {
        EXPECT_EQ(m->Buttons()[k]->GetId(), expected[k].id);
        EXPECT_EQ(m->Buttons()[k]->GetKindName(), CString(expected[k].kind)) << expected[k].id;
        EXPECT_TRUE(m->Buttons()[k]->IsVisible());
    }
    ASSERT_EQ(m->ToolGroup().size(), 3u);
    EXPECT_EQ(m->ToolGroup()[0]->GetId(), 12);
    EXPECT_TRUE(m->ToolGroup()[0]->IsChecked());
    EXPECT_FALSE(m->ToolGroup()[1]->IsChecked());
    EXPECT_EQ(m->FindButton(5)->GetText(), CString(L"File"));
    EXPECT_EQ(m->FindButton(9)->GetMenuId(), 134);
    EXPECT_EQ(m->FindButton(8)->GetMenuId(), 34145);
    EXPECT_EQ(m->FindButton(11)->GetText(), CString(L"100%"));
    EXPECT_EQ(m->FindButton(11)->GetMenuId(), 379);
    EXPECT_EQ(m->FindButton(10)->GetTipTitle(), CString(L"Record the Screen"));
    m->DestroyButtons();
    EXPECT_TRUE(m->Buttons().empty());
    // The group holds pointers to buttons the manager owns, so it has to be emptied along with
    // them.
    EXPECT_TRUE(m->ToolGroup().empty());
}

TEST_F(CaptionButtonsTest, LayoutPlacesEveryButtonAtTwoScales) {
    Size(CUITheme::GetCaptionMaxImage(), 22, 16, 1);
    Size(CUITheme::GetCaptionRestoreImage(), 18, 16, 1);
    Size(CUITheme::GetCaptionKestraImage(), 30, 16, 1);
    Size(CUITheme::GetCaptionShareImage(), 24, 20, 1);
    Size(CUITheme::GetPropertySwitchImage(), 24, 20, 1);
    for (int dpi : {96, 144}) {
        CDpiScale::SetScreenDpi(dpi, dpi);
        auto sx = [](int n) { return CDpiScale::ScaleXByStep(n); };
        auto sy = [](int n) { return CDpiScale::ScaleYByStep(n); };
        CTitleBarManager* m = GetTitleBarManager();
        m->CreateButtons(&owner);
        CWindowDC dc(&owner);
        // Two rows of 28 scaled units inside a margin of 2: at 96 dpi the bar is 60 high and the
        // second row starts at 2 + 28 = 30.
        const CRect title(0, 0, 1000, 2 * sy(28) + 2 * sy(2));
        m->Layout(&dc, title);
        CRect r = title;
        r.DeflateRect(sy(2), sy(2));
        auto rect = [&](int id) { return m->FindButton(id)->GetRect(); };

        EXPECT_EQ(rect(0).TopLeft(), CPoint(r.left + sy(4), r.top + sy(2))) << dpi;
        EXPECT_EQ(rect(1).right, r.right);
        EXPECT_EQ(rect(1).top, r.top);
        // Maximise and restore share a place, by the maximise button's width.
        EXPECT_EQ(rect(2).TopLeft(), rect(3).TopLeft());
        // From the right at 96 dpi: close takes 962 to 998, maximise with its 22 wide image 924 to
        // 962, minimise 888 to 924. Restore also starts at 924 but is only 34 wide and ends at
        // 958.
        EXPECT_EQ(rect(2).right, rect(1).left);
        EXPECT_EQ(rect(4).right, rect(2).left);
        EXPECT_EQ(rect(18).right, rect(4).left - sx(4));
        ASSERT_EQ(m->MenuRects().size(), 5u);
        int x = rect(0).right + sx(1);
        for (int id = 5; id <= 9; ++id) {
            EXPECT_EQ(rect(id).TopLeft(), CPoint(x, r.top + sy(1))) << id;
            EXPECT_EQ(m->MenuRects()[id - 5], rect(id));
            x = rect(id).right + sx(1);
        }
        const int row2 = r.top + sy(28);
        EXPECT_EQ(rect(10).TopLeft(), CPoint(r.left + sy(4), row2));
        // Without a document the size text is empty: the group is five buttons and three gaps.
        const int group = rect(11).Width() + rect(12).Width() + rect(13).Width() +
                          rect(14).Width() + rect(19).Width() + 3 * sx(6);
        // Only two of the three gaps lie between buttons; the third is counted for the empty size
        // text, so the visible buttons sit half a gap left of the middle.
        EXPECT_EQ(rect(12).TopLeft(), CPoint(500 - group / 2, row2));
        EXPECT_EQ(rect(13).left, rect(12).right);
        EXPECT_EQ(rect(14).left, rect(13).right);
        EXPECT_EQ(rect(11).TopLeft(), CPoint(rect(14).right + sx(6), row2 + sy(1)));
        EXPECT_EQ(rect(19).TopLeft(), CPoint(rect(11).right + sx(6), row2 + sy(1)));
        EXPECT_EQ(rect(16).TopLeft(), CPoint(r.right - rect(16).Width() - sy(4), row2));
        EXPECT_EQ(rect(15).right, rect(16).left - sx(6));

        // A hit on each window button and on free title bar.
        EXPECT_EQ(m->HitTest(rect(1).TopLeft()), 1);
        EXPECT_EQ(m->HitTest(rect(3).TopLeft()), 2); // the maximise button comes first
        EXPECT_EQ(m->HitTest(CPoint(rect(9).right + 3, rect(9).top + 2)), -1);
        DeleteTitleBarManager();
    }
}

TEST_F(CaptionButtonsTest, TitleIsCentredOrCutBetweenHelpAndMinimise) {
    CTitleBarManager* m = GetTitleBarManager();
    m->CreateButtons(&owner);
    CWindowDC dc(&owner);
    const CRect window(0, 0, 1000, 60);
    m->Layout(&dc, window);
    CFont* old = dc.SelectObject(CUITheme::FontTahoma16);
    const int sx6 = CDpiScale::ScaleXByStep(6);
    const CRect help = m->FindButton(9)->GetRect();
    const CRect minimise = m->FindButton(4)->GetRect();

    const CRect shortTitle = m->TitleTextRect(&dc, window, L"Untitled - Reelforge");
    EXPECT_GT(shortTitle.left, help.right + sx6);
    // Centred on the window, not on the space between the menus and the window buttons, as this
    // title is short enough to stay clear of both.
    EXPECT_EQ(shortTitle.left, 500 - shortTitle.Width() / 2);
    EXPECT_EQ(shortTitle.top, minimise.top + CDpiScale::ScaleYByStep(2));

    CString longTitle;
    // Forty times 25 characters, 1000 in all, cannot fit between help and minimise, so the
    // rectangle is the free space less 6 scaled units on each side.
    for (int k = 0; k < 40; ++k)
        longTitle += L"A very long project name ";
    const CRect cut = m->TitleTextRect(&dc, window, longTitle);
    EXPECT_EQ(cut.left, help.right + sx6);
    EXPECT_EQ(cut.right, minimise.left - sx6);
    dc.SelectObject(old);
}

} // namespace

// The title bar's picture is copied band by band around the client area: every pixel of the
// window outside the client lies in exactly one band, and no pixel inside it in any.
TEST(NonClientBandsTest, TheBandsTileTheWindowAroundTheClient) {
    const CRect window(0, 0, 60, 40);
    const CRect clients[] = {
        {2, 12, 58, 38}, // a frame's borders and title bar
        {0, 12, 60, 40}, // maximized: no borders
        {0, 0, 60, 40},  // no non-client area
        {70, 50, 90, 60} // outside the window
    };
    for (const CRect& client : clients) {
        SCOPED_TRACE(testing::Message() << client.left << "," << client.top);
        const std::array<CRect, 4> bands = NonClientBands(window, client);
        int wrong = 0;
        // Starts and ends two pixels beyond the window, so a band that sticks out is caught as
        // well.
        for (int y = window.top - 2; y < window.bottom + 2; ++y)
            for (int x = window.left - 2; x < window.right + 2; ++x) {
                int in = 0;
                for (const CRect& band : bands)
                    in += band.PtInRect(CPoint(x, y)) ? 1 : 0;
                const bool outside =
                    window.PtInRect(CPoint(x, y)) && !client.PtInRect(CPoint(x, y));
                // A pixel is wrong if it is missed, covered twice or covered inside the client.
                // With the client outside the window, all 60 x 40 = 2400 pixels must be covered
                // once; with the client filling it, none.
                wrong += in != (outside ? 1 : 0);
            }
        EXPECT_EQ(wrong, 0);
    }
}
