/*
 * Checks how a track paints its row and its title: fills, separators, toggles, the shade of a
 * disabled track, the hatch of a locked one, ghost clips and clips reaching in from outside the
 * view. A test sets the state, lays the track out so that it and its clips know their rectangles,
 * draws into a memory canvas and reads pixels back. Clips painted plain white show what the track
 * lays over them. The fixture's zoom makes a second 100 pixels wide, so a clip from 1 s to 2 s
 * covers 100 to 200.
 */
#include "PaintTestSupport.h"
#include "TestElements.h"
#include "document/TTrackTitle.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

// A clip that paints its client rectangle white, so that what the track lays over it shows.
class WhiteClip : public TestClip {
public:
    using TestClip::TestClip;
    // The origin is the client point that lands at the DC's 0, 0, so it is subtracted from the
    // client rectangle.
    void Draw(CDC& dc, POINT origin) override {
        CRect r = GetClientRect();
        r.OffsetRect(-origin.x, -origin.y);
        dc.FillSolidRect(&r, kWhite);
    }
};

// A white clip whose client rectangle reaches up from its row, as expanded property rows do.
class TallClip : public WhiteClip {
public:
    using WhiteClip::WhiteClip;
    // The taller rectangle is reported whether or not the property rows are expanded; the track
    // has to decide by the expanded state.
    CRect GetClientRect() const override {
        CRect r = WhiteClip::GetClientRect();
        r.top -= 150;
        return r;
    }
};

// White under a colour at alpha 120, channel by channel.
COLORREF ShadedWhite(COLORREF shade) {
    // The 127 rounds the division by 255 to the nearest value: for a channel of 16, (1920 + 34425
    // + 127) / 255 gives 143.
    auto over = [](int c) { return static_cast<BYTE>((c * 120 + 255 * 135 + 127) / 255); };
    return RGB(over(GetRValue(shade)), over(GetGValue(shade)), over(GetBValue(shade)));
}

// Holds a new document shown by a fake view, and one of its tracks.
class TrackPaintTest : public ModelTest {
protected:
    void SetUp() override {
        // The base comes first, as it sets the 100 % scale and the zoom on which the pixel
        // positions in the tests rest.
        ModelTest::SetUp();
        EnsurePaintTheme();
        document.NewDocument();
        document.SetView(&view);
        // The view starts below the 46-pixel ruler, so a track row at y lies at y + 46 in client
        // coordinates.
        view.view = CRect(0, 46, 1000, 300);
        // The cast is not checked at run time, so the child at index 1 of a new document has to be
        // a track.
        track = std::static_pointer_cast<CTTrack>(document.GetChildAt(1));
    }
    // The track's row 0 to 55 (46 to 101 on the view, below the ruler) over 50 s of timeline.
    void LayOut() { track->LayoutOnTrack(CRect(0, 0, 5000, 55)); }

    CTDocument document;
    FakeTrackView view;
    std::shared_ptr<CTTrack> track;
};

// Only a virtual track without a name gets the column's colour and a line along its top; a name or
// being ordinary is enough for the track's colour. The bottom line is there in each case.
TEST_F(TrackPaintTest, TitlesFillWithTheTrackOrTheColumnColourAndDrawTheirSeparators) {
    const struct Case {
        const char* what;
        int isVirtual;
        const wchar_t* name;
        COLORREF fill;
        bool topLine;
    } cases[] = {
        {"named track", 0, L"Track 1", CUITheme::GetColor058(), false},
        {"unnamed ordinary track", 0, L"", CUITheme::GetColor058(), false},
        {"named virtual track", 1, L"Drop here", CUITheme::GetColor058(), false},
        {"unnamed virtual track", 1, L"", CUITheme::GetColor059(), true},
    };
    LayOut();
    const CTTrackTitle& title = track->GetTitle();
    const CRect rect = title.GetTitleRect(); // 0, 0, 105, 55
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PaintCanvas canvas(200, 100, kPaper);
        title.Draw(canvas.dc, 0, c.isVirtual, c.name);
        // Left of the name rectangle, between the grips: only the fill.
        EXPECT_EQ(canvas.At(3, 20), c.fill);
        EXPECT_EQ(canvas.At(50, rect.bottom - 1), CUITheme::GetColor027());
        EXPECT_EQ(canvas.At(50, rect.top), c.topLine ? CUITheme::GetColor027() : c.fill);
        // The first column right of the title must be untouched, which shows that the fill keeps
        // to the title's width.
        EXPECT_EQ(canvas.At(rect.right, 20), kPaper);
    }
}

TEST_F(TrackPaintTest, TitleNamesAreDrawnInsideTheNameRectangle) {
    LayOut();
    const CRect name = track->GetTitle().GetNameRect();
    for (const wchar_t* text : {L"Track 1", L""}) {
        SCOPED_TRACE(testing::Message() << "name length " << std::wcslen(text));
        PaintCanvas canvas(200, 100, kPaper);
        track->GetTitle().Draw(canvas.dc, 0, 0, text);
        int inked = 0;
        // Counts pixels that differ from the fill. How the letters look is left open; a name has
        // to leave some ink and an empty one none.
        for (int y = name.top; y < name.bottom; ++y)
            for (int x = name.left; x < name.right; ++x)
                inked += canvas.At(x, y) != CUITheme::GetColor058();
        EXPECT_EQ(inked > 0, text[0] != 0);
    }
}

// Each toggle has a strip per state, with the normal frame on the left and the hovered one on the
// right. The expected pictures are blended here by hand and compared with what the title draws.
TEST_F(TrackPaintTest, TogglesShowTheStripOfTheTrackStateInTheFrameOfTheHover) {
    // The row 40 to 95 scrolled up by 30.
    const int scrollY = 30;
    track->LayoutOnTrack(CRect(0, 40, 5000, 95));
    const CTTrackTitle& title = track->GetTitle();
    const struct Case {
        const char* what;
        bool lockToggle;
        int state;
        CThemeImage* strip;
    } cases[] = {
        {"enable toggle of an enabled track", false, 1, CUITheme::GetTrackEnableImage()},
        {"enable toggle of a disabled track", false, 0, CUITheme::GetTrackDisableImage()},
        {"lock toggle of a locked track", true, 1, CUITheme::GetTrackLockImage()},
        {"lock toggle of an unlocked track", true, 0, CUITheme::GetTrackUnlockImage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.strip->GetBitmap(), nullptr);
        CRect toggle = c.lockToggle ? title.GetLockToggleRect() : title.GetEnableToggleRect();
        // The title keeps unscrolled rectangles and applies the scroll when it draws, so the
        // expected place moves up by the same amount.
        toggle.OffsetRect(0, -scrollY);
        // The strip's frames blended over the title colour by hand: frame k starts k frame
        // widths into the strip.
        auto reference = [&](int frame) {
            // The canvas starts in the title's colour because the strip is blended with its own
            // alpha, so the ground shows through wherever the strip is not opaque.
            auto canvas = std::make_unique<PaintCanvas>(200, 100, CUITheme::GetColor058());
            CDC source;
            source.CreateCompatibleDC(&canvas->dc);
            CBitmap* previous = source.SelectObject(CBitmap::FromHandle(c.strip->GetBitmap()));
            canvas->dc.AlphaBlend(toggle.left, toggle.top, toggle.Width(), toggle.Height(), &source,
                                  frame * toggle.Width(), 0, toggle.Width(), toggle.Height(),
                                  BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
            // The strip's bitmap has to be out of the DC before the DC is destroyed at the end of
            // this function.
            source.SelectObject(previous);
            return canvas;
        };
        const auto normal = reference(0);
        const auto hover = reference(1);
        // Only pixels that differ between the two frames can tell which one was drawn, so the
        // comparison is limited to them.
        std::vector<POINT> telling;
        for (int y = toggle.top; y < toggle.bottom; ++y)
            for (int x = toggle.left; x < toggle.right; ++x)
                if (normal->At(x, y) != hover->At(x, y))
                    telling.push_back({x, y});
        // With no such pixel the loop further down would compare nothing and pass.
        ASSERT_FALSE(telling.empty()) << "the two frames look alike";

        // The toggle that is not under test stays at its plain state, enabled or unlocked, and is
        // not hovered.
        track->SetEnabled(c.lockToggle ? 1 : c.state);
        track->SetLocked(c.lockToggle ? c.state : 0);
        for (const int hovered : {0, 1}) {
            SCOPED_TRACE(hovered ? "hovered" : "not hovered");
            track->SetEnableToggleHovered(c.lockToggle ? 0 : hovered);
            track->SetLockToggleHovered(c.lockToggle ? hovered : 0);
            PaintCanvas canvas(200, 100, kPaper);
            title.Draw(canvas.dc, scrollY, 0, L"Track 1");
            const PaintCanvas& expected = hovered ? *hover : *normal;
            for (const POINT p : telling)
                ASSERT_EQ(canvas.At(p.x, p.y), expected.At(p.x, p.y)) << p.x << ", " << p.y;
        }
    }
}

// The enable toggle's whole rectangle must keep the plain column colour, without a trace of a
// strip.
TEST_F(TrackPaintTest, AnUnnamedVirtualTitleShowsNoToggles) {
    LayOut();
    const CRect toggle = track->GetTitle().GetEnableToggleRect();
    PaintCanvas canvas(200, 100, kPaper);
    track->GetTitle().Draw(canvas.dc, 0, 1, L"");
    for (int y = toggle.top; y < toggle.bottom; ++y)
        for (int x = toggle.left; x < toggle.right; ++x)
            ASSERT_EQ(canvas.At(x, y), CUITheme::GetColor059()) << x << ", " << y;
}

// The shade of a disabled track goes over its clips, so it has to be drawn after them; drawn
// before, the white clip would hide it.
TEST_F(TrackPaintTest, BodiesUseTheEnabledOrDisabledColourAndShadeDisabledClips) {
    auto clip = std::make_shared<WhiteClip>(nullptr, &document);
    clip->SetBegin(CTimeStamp(1, 0));
    clip->SetEnd(CTimeStamp(2, 0));
    track->AddChild(clip);
    const struct Case {
        int enabled;
        COLORREF body;
        COLORREF clip;
    } cases[] = {
        {1, CUITheme::GetColor057(), kWhite},
        // Colour 61 (#0D1012) at alpha 120 over the white clip: c x 120 / 255 + 255 x 135 / 255
        // per channel, so R = 13 x 0.47 + 135 = 141, G = 16 x 0.47 + 135 = 142.5 and
        // B = 18 x 0.47 + 135 = 143.5. Over the row's own colour 61 the shade changes nothing.
        {0, CUITheme::GetColor061(), ShadedWhite(CUITheme::GetColor061())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.enabled ? "enabled" : "disabled");
        track->SetEnabled(c.enabled);
        LayOut();
        PaintCanvas canvas(1000, 300, kPaper);
        track->Draw(canvas.dc, POINT{0, 0});
        // Pixel 500 is well right of the clip, so this reads the bare row; the clip is read at its
        // own centre below.
        EXPECT_TRUE(ColorNear(canvas.At(500, 70), c.body, 1));
        const CRect r = clip->GetClientRect();
        // The tolerance of 2 allows for blending that rounds differently, as with the 142.5 worked
        // out above.
        EXPECT_TRUE(ColorNear(canvas.At(r.CenterPoint().x, r.CenterPoint().y), c.clip, 2));
        // The separator along the bottom row of the track (46 + 55 - 1).
        EXPECT_EQ(canvas.At(500, 100), CUITheme::GetColor060());
        EXPECT_EQ(canvas.At(500, 101), kPaper);
    }
}

// A canvas can stand for any part of the view: its pixel 10, 30 is the client point 310, 70,
// inside the row.
TEST_F(TrackPaintTest, DrawsAtClientCoordinatesMinusTheOrigin) {
    LayOut();
    PaintCanvas canvas(1000, 300, kPaper);
    track->Draw(canvas.dc, POINT{300, 40});
    // The row 46 to 101 lands at 6 to 61, and x from 0 at -300.
    EXPECT_EQ(canvas.At(10, 30), CUITheme::GetColor057());
    EXPECT_EQ(canvas.At(10, 61), kPaper);
    EXPECT_EQ(canvas.At(10, 60), CUITheme::GetColor060());
}

// A hatch tied to the view instead of the timeline would seem to slide over the clips while
// scrolling.
TEST_F(TrackPaintTest, TheLockedHatchStaysFixedToTheTimelineWhileScrolling) {
    track->SetLocked(1);
    const int tile = CUITheme::GetTrackLockEffectImage()->GetSize().cx;
    ASSERT_GT(tile, 1);
    // Paints the row at one scroll position and returns 400 pixels from its middle. The layout is
    // repeated because the scroll has changed.
    auto row = [&](int scrollX) {
        document.SetScroll(scrollX, 0);
        LayOut();
        PaintCanvas canvas(1000, 300, kPaper);
        track->Draw(canvas.dc, POINT{0, 0});
        std::vector<COLORREF> pixels;
        for (int x = 0; x < 400; ++x)
            pixels.push_back(canvas.At(x, 70));
        return pixels;
    };
    const std::vector<COLORREF> still = row(0);
    // A row in one flat colour would pass the comparisons with shifted pixels below without any
    // hatch, so it is ruled out first.
    EXPECT_NE(std::count(still.begin(), still.end(), still[0]), 400) << "no hatch";
    // Scrolled by s, the view's pixel x shows the timeline's x + s.
    const int s = tile / 2 + 1;
    // The shift is just over half a tile, 5 pixels for a tile of 8, so the pattern must not look
    // like the unscrolled one.
    const std::vector<COLORREF> scrolled = row(s);
    EXPECT_NE(scrolled, still);
    // The bound keeps x + s within the 400 pixels taken from the unscrolled row.
    for (int x = 0; x + s < 400; ++x)
        ASSERT_EQ(scrolled[x], still[x + s]) << x;
    // A whole tile further the pattern repeats.
    EXPECT_EQ(row(tile), still);
}

TEST_F(TrackPaintTest, ADisabledLockedTrackShowsBothTheShadeAndTheHatch) {
    // Over a white clip 100 to 200 the shade and the hatch each change what shows.
    auto clip = std::make_shared<WhiteClip>(nullptr, &document);
    clip->SetBegin(CTimeStamp(1, 0));
    clip->SetEnd(CTimeStamp(2, 0));
    track->AddChild(clip);
    // Reads 80 pixels inside the clip, staying 10 away from each of its ends so that no edge is
    // mixed in.
    auto row = [&](int enabled, int locked) {
        track->SetEnabled(enabled);
        track->SetLocked(locked);
        LayOut();
        PaintCanvas canvas(1000, 300, kPaper);
        track->Draw(canvas.dc, POINT{0, 0});
        std::vector<COLORREF> pixels;
        for (int x = 110; x < 190; ++x)
            pixels.push_back(canvas.At(x, 70));
        return pixels;
    };
    const std::vector<COLORREF> both = row(0, 1);
    EXPECT_NE(std::count(both.begin(), both.end(), both[0]), 80) << "no hatch";
    // The two rows compared differ only in the lock, so a difference must come from the hatch; in
    // the next line they differ only in the enabled state, so it must come from the shade.
    EXPECT_NE(both, row(0, 0)) << "no hatch";
    EXPECT_NE(both, row(1, 1)) << "no shade";
}

// The toggles have no size until the track is laid out. The lock toggle is measured by the enable
// strip too, so its own strip needs frames of the same size.
TEST_F(TrackPaintTest, LayingOutTheTrackSizesTheTogglesAsOneFrameOfTheEnableStrip) {
    LayOut();
    // The generated strip holds two 20 x 20 frames side by side at 100 %.
    const CSize frame(CUITheme::GetTrackEnableImage()->GetSize().cx / 2,
                      CUITheme::GetTrackEnableImage()->GetSize().cy);
    EXPECT_EQ(track->GetTitle().GetEnableToggleRect().Size(), frame);
    EXPECT_EQ(track->GetTitle().GetLockToggleRect().Size(), frame);
    EXPECT_EQ(track->GetTitle().GetTitleRect(), CRect(0, 0, 105, 55));
}

// The bottom line is drawn for both kinds of track. On an ordinary track row 46, the first of the
// track, shows the body colour instead.
TEST_F(TrackPaintTest, AVirtualTrackHasASeparatorAlongItsTopToo) {
    for (const int isVirtual : {0, 1}) {
        SCOPED_TRACE(isVirtual ? "virtual" : "ordinary");
        track->SetVirtual(isVirtual);
        LayOut();
        PaintCanvas canvas(1000, 300, kPaper);
        track->Draw(canvas.dc, POINT{0, 0});
        EXPECT_EQ(canvas.At(500, 46),
                  isVirtual ? CUITheme::GetColor060() : CUITheme::GetColor057());
        EXPECT_EQ(canvas.At(500, 100), CUITheme::GetColor060());
    }
}

// Ghosts belong to the document's drop preview and are not children of the track, so the track
// draws them only while it is marked as the host.
TEST_F(TrackPaintTest, ATrackHostingADropLaysOutAndDrawsItsGhostClips) {
    auto ghost = std::make_shared<WhiteClip>(nullptr, &document);
    ghost->SetBegin(CTimeStamp(3, 0));
    ghost->SetEnd(CTimeStamp(4, 0));
    document.GetDropPreviewElements().push_back(ghost);
    document.SetDropPreviewShown(1);
    // The round without a host runs first, before anything here has laid the ghost out. The host
    // mark is set before the layout because the layout reads it.
    for (const int host : {0, 1}) {
        SCOPED_TRACE(host ? "host" : "not the host");
        track->SetDropPreviewHost(host);
        // The host lays the ghosts out on its own row.
        LayOut();
        PaintCanvas canvas(1000, 300, kPaper);
        track->Draw(canvas.dc, POINT{0, 0});
        // The ghost covers 300 to 400.
        EXPECT_EQ(canvas.At(350, 70), host ? kWhite : CUITheme::GetColor057());
    }
}

// A track outside the view cannot simply skip drawing, since expanded property rows of its clips
// may reach up into the visible part.
TEST_F(TrackPaintTest, ATrackOutOfViewStillDrawsAClipWhoseExpandedRowsReachIn) {
    auto clip = std::make_shared<TallClip>(nullptr, &document);
    clip->SetBegin(CTimeStamp(1, 0));
    clip->SetEnd(CTimeStamp(2, 0));
    clip->Give(std::make_unique<CPropertyController>(clip.get()));
    track->AddChild(clip);
    for (const int expanded : {0, 1}) {
        SCOPED_TRACE(expanded ? "expanded" : "collapsed");
        clip->SetPropertyRowsExpanded(expanded);
        // The row 300 to 355 lies below the view's 300; the clip reaches up to 198.
        track->LayoutOnTrack(CRect(0, 300, 5000, 355));
        // The canvas reaches below the view's bottom at 300, so that the track's own row could
        // show on it as well.
        PaintCanvas canvas(1000, 400, kPaper);
        track->Draw(canvas.dc, POINT{0, 0});
        // The point lies inside the clip's rectangle and the view in both rounds. Collapsed,
        // nothing is painted there, so the expanded state and not the rectangle decides.
        EXPECT_EQ(canvas.At(150, 250), expanded ? kWhite : kPaper);
    }
}

} // namespace
