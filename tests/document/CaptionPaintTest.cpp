/*
 * Draws captions into memory canvases and checks the pixels, both for the body and name on the
 * track and for the item in the caption list. Each test builds a caption through one helper, which
 * sets its times and text and lays it out on the track. Exact colours are probed at single points
 * where areas are flat. Text is judged by counting pixels close to its colour, because smoothed
 * glyph edges rarely have the exact one. The document keeps a pointer to a fake view for the
 * length of a test, and the view's rectangles decide what is visible.
 */
#include "CaptionTestSupport.h"
#include "PaintTestSupport.h"
#include "document/TCaption.h"
#include "platform/mfc/GdiObject.h"

namespace {

class CaptionPaintTest : public CaptionSettingsTest {
protected:
    void SetUp() override {
        CaptionSettingsTest::SetUp();
        EnsurePaintTheme();
        document.NewDocument();
        document.SetView(&view);
        view.client = CRect(0, 0, 1000, 300);
        view.view = CRect(0, 46, 1000, 300);
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so the view goes before the document, which must
        // not be left pointing at it.
        document.SetView(nullptr);
        CaptionSettingsTest::TearDown();
    }
    // A caption at [from, to) frames on the row 0 to 55: 48 to 99 on the view, 10 pixels a
    // frame's third (100 a second).
    std::shared_ptr<CTCaption> Laid(int fromFrame, int toFrame,
                                    const std::vector<std::wstring>& text = {}) {
        auto caption = std::make_shared<CTCaption>(nullptr, &document);
        // Times are given as frames at 30 a second and split into seconds and a rest: frame 95 is
        // 3 seconds and 5 frames.
        caption->SetBegin(CTimeStamp(fromFrame / 30, fromFrame % 30));
        caption->SetEnd(CTimeStamp(toFrame / 30, toFrame % 30));
        FillText(caption->GetTextInfo(), text);
        caption->LayoutOnTrack(CRect(0, 0, 5000, 55));
        return caption;
    }
    // Pixels within the rectangle that differ between two canvases.
    static int Differences(const PaintCanvas& a, const PaintCanvas& b, const CRect& rect) {
        int n = 0;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                n += a.At(x, y) != b.At(x, y);
        return n;
    }
    // Counts the pixels within the tolerance of a colour; a tolerance of 0 counts exact matches.
    // The right and bottom edges are excluded, as usual for a CRect.
    static int Near(const PaintCanvas& canvas, const CRect& rect, COLORREF color, int tolerance) {
        int n = 0;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                n += static_cast<bool>(ColorNear(canvas.At(x, y), color, tolerance));
        return n;
    }

    CTDocument document;
    FakeTrackView view;
};

TEST_F(CaptionPaintTest, TheBodyTakesTheMarkedOrThePlainColour) {
    for (const int marked : {1, 0}) {
        SCOPED_TRACE(marked ? "marked" : "plain");
        // One to three seconds at 100 pixels a second put the body at x 100 to 300, so 280 is
        // inside and 95 and 305 are just outside.
        auto caption = Laid(30, 90);
        caption->SetNewMark(marked);
        caption->SetSelected(0);
        PaintCanvas canvas(1000, 300, kPaper);
        caption->Draw(canvas.dc, {0, 0});
        const COLORREF body = marked ? CUITheme::GetColor103() : CUITheme::GetColor077();
        EXPECT_EQ(canvas.At(280, 55), body);
        EXPECT_EQ(canvas.At(280, 95), body);
        EXPECT_EQ(canvas.At(95, 70), kPaper);
        EXPECT_EQ(canvas.At(305, 70), kPaper);
    }
    // A body a frame wide keeps its small cut corners.
    auto narrow = Laid(30, 31);
    PaintCanvas canvas(1000, 300, kPaper);
    narrow->DrawBody(canvas.dc, {0, 0});
    const CRect client = narrow->GetClientRect();
    // One frame is about 3.3 pixels wide. The probes at the left edge and 2 pixels past the right
    // one are meant for such a narrow body.
    ASSERT_LE(client.Width(), 6);
    // No mark was set on this caption, so it also shows that a new caption starts out marked.
    EXPECT_EQ(canvas.At(client.left + 1, 70), CUITheme::GetColor103());
    EXPECT_EQ(canvas.At(client.left, client.bottom - 1), kPaper);
    EXPECT_EQ(canvas.At(client.right + 2, 70), kPaper);
    // Out of the view nothing is drawn.
    auto away = Laid(3000, 3030);
    PaintCanvas empty(1000, 300, kPaper);
    away->Draw(empty.dc, {0, 0});
    EXPECT_EQ(Near(empty, CRect(0, 0, 1000, 300), kPaper, 0), 1000 * 300);
}

TEST_F(CaptionPaintTest, ACaptionWithoutTextIsNamedBlankCaptionInItalics) {
    auto caption = Laid(30, 120);
    // Frames 30 to 120 cover x 100 to 400.
    const CRect body(100, 48, 400, 99);
    PaintCanvas drawn(1000, 300, kPaper);
    caption->DrawName(drawn.dc, {0, 0});
    EXPECT_GT(Near(drawn, body, RGB(200, 200, 200), 40), 20);
    // The same label set in the italic and the upright theme font.
    const auto label = [&](CFont* font, PaintCanvas& canvas) {
        CRect rect(106, 48, 394, 99);
        CFont* previous = canvas.dc.SelectObject(font);
        canvas.dc.SetTextColor(RGB(200, 200, 200));
        canvas.dc.SetBkMode(TRANSPARENT);
        canvas.dc.DrawText(L"Blank Caption", &rect, DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        canvas.dc.SelectObject(previous);
    };
    PaintCanvas italic(1000, 300, kPaper);
    label(CUITheme::FontTahoma14Italic, italic);
    PaintCanvas upright(1000, 300, kPaper);
    label(CUITheme::FontTahoma14, upright);
    EXPECT_EQ(Differences(drawn, italic, body), 0);
    // Without this check the equality above could also hold if both fonts drew alike.
    EXPECT_GT(Differences(drawn, upright, body), 20);
    // Two empty paragraphs are not blank any more: the text (none) is drawn instead.
    auto two = Laid(30, 120, {L"", L""});
    PaintCanvas none(1000, 300, kPaper);
    two->DrawName(none.dc, {0, 0});
    EXPECT_EQ(Near(none, body, kPaper, 0), body.Width() * body.Height());
    // With text the text is the name.
    auto hello = Laid(30, 120, {L"Hel", L"lo"});
    PaintCanvas text(1000, 300, kPaper);
    hello->DrawName(text.dc, {0, 0});
    EXPECT_GT(Near(text, body, RGB(200, 200, 200), 40), 20);
    EXPECT_GT(Differences(text, drawn, body), 20);
}

TEST_F(CaptionPaintTest, TheListItemShowsTheTimeAndTheTextPreview) {
    // The marked flag is 1 in all rows, so the first two differ by the selection alone. The last
    // row is selected as well, which shows that the locked colours win.
    const struct Case {
        const char* what;
        int selected, marked, locked;
        COLORREF label, frame, text;
    } cases[] = {
        {"plain", 0, 1, 0, CUITheme::GetColor096(), CUITheme::GetColor096(),
         CUITheme::GetColor097()},
        {"new and selected", 1, 1, 0, CUITheme::GetColor121(), CUITheme::GetColor121(),
         CUITheme::GetColor097()},
        {"locked", 1, 1, 1, CUITheme::GetColor099(), CUITheme::GetColor099(),
         CUITheme::GetColor100()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto caption = Laid(30, 60);
        caption->SetSelected(c.selected);
        caption->SetNewMark(c.marked);
        caption->SetLocked(c.locked);
        // 3725 seconds are 1 hour, 2 minutes and 5 seconds.
        caption->SetListTime(CTimeStamp(3725, 12));
        caption->SetListTimeRect(CRect(0, 0, 120, 30));
        caption->SetListTextRect(CRect(0, 30, 300, 100));
        PaintCanvas canvas(400, 200, kPaper);
        caption->DrawListItem(canvas.dc);
        EXPECT_EQ(canvas.At(3, 3), c.label);
        EXPECT_EQ(canvas.At(0, 30), c.frame);
        // The right and bottom of the rectangle are excluded, so 299,99 is the last pixel of a
        // frame around 0,30 to 300,100.
        EXPECT_EQ(canvas.At(299, 99), c.frame);
        EXPECT_EQ(canvas.At(290, 92), c.text);
        EXPECT_EQ(canvas.At(350, 50), kPaper);
        // "01:02:05;12" in the label, "Blank Caption" in the preview.
        const COLORREF labelText = c.locked ? CUITheme::GetColor101() : CUITheme::GetColor095();
        EXPECT_GT(Near(canvas, CRect(1, 1, 119, 29), labelText, 60), 10);
        const COLORREF blank = c.locked ? CUITheme::GetColor102() : CUITheme::GetColor098();
        EXPECT_GT(Near(canvas, CRect(13, 36, 287, 99), blank, 60), 10);
    }
}

TEST_F(CaptionPaintTest, TheListPreviewDrawsTheCharactersWhereTheyWereMeasuredScrolled) {
    auto caption = Laid(30, 60, {L"Caption", L"", L"text"});
    caption->SetSelected(0);
    caption->SetListTimeRect(CRect(0, 0, 120, 30));
    caption->SetListTextRect(CRect(0, 30, 300, 200));
    PaintCanvas canvas(400, 300, kPaper);
    int height = 0;
    // This is the text rectangle drawn in by 10 pixels on each side, the area where the preview's
    // characters are placed.
    const CRect box(10, 40, 290, 190);
    // Besides the total height, this call stores a list box in each character, which the checks
    // below read.
    caption->GetTextInfo().MeasurePreviewHeight(canvas.dc, height, box, nullptr);
    const CParagraphInfo& first = *caption->GetTextInfo().ParagraphAt(1);
    const RECT c0 = first.CharacterAt(0)->GetListBox();
    EXPECT_EQ(c0.left, 10);
    EXPECT_EQ(c0.top, 40);
    EXPECT_GT(c0.right - c0.left, 3);
    // Three lines are expected because the empty paragraph takes one too; it also keeps "text"
    // clear of the first line's bottom.
    EXPECT_GT(height, 3 * (c0.bottom - c0.top) - 1);
    EXPECT_EQ(first.CharacterAt(1)->GetListBox().left, c0.right);
    const RECT t0 = caption->GetTextInfo().ParagraphAt(3)->CharacterAt(0)->GetListBox();
    EXPECT_GT(t0.top, c0.bottom);

    // The boxes were copied before the scroll is set, so they are the unscrolled places.
    caption->SetListScrollY(10);
    caption->DrawListItem(canvas.dc);
    // The first letter is drawn in its box moved up by the scroll, in the list colour.
    EXPECT_GT(Near(canvas, CRect(c0.left, c0.top - 10, c0.right, c0.bottom - 10),
                   CUITheme::GetColor098(), 60),
              3);
    // The time label moved up as well: its old lower band shows the text background.
    EXPECT_EQ(canvas.At(60, 23), CUITheme::GetColor097());
}

} // namespace
