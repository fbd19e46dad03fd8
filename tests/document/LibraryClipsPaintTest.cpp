// The overlay clip and the annotation element on the track: bodies, pictures, names, the
// hover highlight and the selection outline, probed in offscreen renders. With RF_TEST_PNG_DIR
// set, the track holding each kind is also written there as "library_clips_track.png".
#include "PaintTestSupport.h"
#include "TestElements.h"
#include "document/AdvanceLibraryStore.h"
#include "document/OverlayLibraryStore.h"
#include "document/TAnnotationBasic.h"
#include "document/TOverlay.h"
#include "platform/mfc/GdiObject.h"
#include "tests/effects/PngWriter.h"
#include "tests/platform/win/TempFolder.h"

#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

// Draws clips into offscreen canvases and checks single pixels or counts of near pixels, so
// painting is tested without a window. The fixture sets up a document, a fake view whose track
// area starts at client y 46, one overlay item whose video exists and one whose video does not.
// Clips go through Laid, which adds them to the track and lays it out before a test draws them,
// because the pixel positions come from that layout. Expected colours are read from the theme, so
// no reference image is kept.
constexpr COLORREF kNameColour = RGB(200, 200, 200);

class LibraryClipPaintTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        EnsurePaintTheme();
        document.NewDocument();
        document.SetView(&view);
        view.client = CRect(0, 0, 1000, 300);
        view.view = CRect(0, 46, 1000, 300);
        track = std::static_pointer_cast<CTTrack>(document.GetChildAt(1));
        // One byte is enough: the tests need the file to exist, and the picture comes from the
        // theme. gone.mp4 is never written, which is what makes the second item a missing one.
        std::ofstream(folder.Path() + "/stars.mp4") << "x";
        OverlayDescriptor descriptor;
        descriptor.id = 1;
        descriptor.captionKey = L"IDS_NO_SUCH_KEY";
        descriptor.defaultCaption = L"Stars";
        descriptor.elementVideo = L"stars.mp4";
        descriptor.elementVideoFrames = 150;
        present = std::make_unique<COverlayItem>(descriptor, CString(folder.Path().c_str()), 0);
        descriptor.defaultCaption = L"Gone";
        descriptor.elementVideo = L"gone.mp4";
        missing = std::make_unique<COverlayItem>(descriptor, CString(folder.Path().c_str()), 1);
    }
    // The view is declared after the document and so is destroyed before it; detaching it here
    // keeps the document from holding a pointer to a dead view.
    void TearDown() override {
        document.SetView(nullptr);
        ModelTest::TearDown();
    }

    // The clip from..to seconds on the row 0 to 55: client y 48 to 99, 100 pixels a second.
    template <typename Clip>
    std::shared_ptr<Clip> Laid(std::shared_ptr<Clip> clip, double from, double to) {
        // The fraction becomes frames at 30 a second, truncated: 0.5 gives frame 15, and 1.3 gives
        // 1 s 9 frames.
        clip->SetBegin(
            CTimeStamp(static_cast<int>(from), static_cast<int>((from - int(from)) * 30)));
        clip->SetEnd(CTimeStamp(static_cast<int>(to), static_cast<int>((to - int(to)) * 30)));
        track->AddChild(clip);
        track->LayoutOnTrack(CRect(0, 0, 5000, 55));
        return clip;
    }
    std::shared_ptr<CTOverlay> Overlay(COverlayItem* item, double from, double to) {
        return Laid(std::make_shared<CTOverlay>(track.get(), &document, item), from, to);
    }
    std::shared_ptr<CTAnnotationBasic> Annotation(const CAnnotationItem* item, double from,
                                                  double to) {
        return Laid(std::make_shared<CTAnnotationBasic>(track.get(), &document, item), from, to);
    }
    static const CAnnotationItem* Mosaic() {
        return CAdvanceLibraryStore::Instance()->FindAnnotationItem(CAnnotationItem::kMosaicType);
    }
    // Right and bottom are exclusive, so with tolerance 0 a fully matching rectangle counts
    // exactly width x height. The cast turns the ColorNear result into 0 or 1 for the sum.
    static int Near(const PaintCanvas& canvas, const CRect& rect, COLORREF color, int tolerance) {
        int n = 0;
        for (int y = rect.top; y < rect.bottom; ++y)
            for (int x = rect.left; x < rect.right; ++x)
                n += static_cast<bool>(ColorNear(canvas.At(x, y), color, tolerance));
        return n;
    }
    // The theme picture's pixel under a point of the thumbnail, nearest neighbour.
    static COLORREF PicturePixel(HBITMAP picture, const CRect& thumbnail, int x, int y) {
        BITMAP info{};
        CBitmap::FromHandle(picture)->GetBitmap(&info);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* previous = dc.SelectObject(CBitmap::FromHandle(picture));
        // Multiplying before dividing keeps the integer mapping exact to a pixel. For a picture
        // 120 x 68 shown at 106,53 as 70 x 40, the point 120,60 reads column 14 x 120 / 70 = 24
        // and row 7 x 68 / 40 = 11.
        const COLORREF pixel =
            dc.GetPixel((x - thumbnail.left) * info.bmWidth / thumbnail.Width(),
                        (y - thumbnail.top) * info.bmHeight / thumbnail.Height());
        // A GDI bitmap can be selected into one device context at a time, and this one belongs to
        // the theme, so it is released before a later draw needs it.
        dc.SelectObject(previous);
        return pixel;
    }

    TempFolder folder;
    CTDocument document;
    FakeTrackView view;
    std::shared_ptr<CTTrack> track;
    // The clips receive raw pointers to these items, so the fixture owns them for the whole test.
    std::unique_ptr<COverlayItem> present;
    std::unique_ptr<COverlayItem> missing;
};

TEST_F(LibraryClipPaintTest, BodiesPicturesAndNamesOfBothKinds) {
    const struct Case {
        const char* what;
        // The two helpers return different pointer types; the function wrapper brings them to one.
        // It is called after the track is emptied, so both kinds can take the same place from 1 to
        // 5 s.
        std::function<std::shared_ptr<CTElement>()> make;
        HBITMAP picture;
    } cases[] = {
        {"overlay", [&] { return Overlay(present.get(), 1, 5); },
         CUITheme::GetOverlayThumbnailImage()->GetBitmap()},
        {"annotation", [&] { return Annotation(Mosaic(), 1, 5); },
         CUITheme::GetMosaicThumbnailImage()->GetBitmap()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (track->GetChildCount() > 0)
            track->RemoveChildAt(0);
        const std::shared_ptr<CTElement> clip = c.make();
        PaintCanvas canvas(1000, 300, kPaper);
        clip->Draw(canvas.dc, {0, 0});
        // The body right of the name; the picture 6 in: client 106..176, 53..93.
        EXPECT_EQ(canvas.At(480, 52), CUITheme::GetColor077());
        const CRect thumbnail(106, 53, 176, 93);
        // Two points near opposite corners and one in the middle show that the whole picture is
        // stretched into the box, not just placed at its corner. The tolerance of 40 leaves room
        // for scaling other than nearest neighbour.
        for (const POINT p : {POINT{120, 60}, POINT{140, 73}, POINT{170, 90}})
            EXPECT_TRUE(
                ColorNear(canvas.At(p.x, p.y), PicturePixel(c.picture, thumbnail, p.x, p.y), 40))
                << p.x << "," << p.y;
        EXPECT_EQ(canvas.At(103, 73), CUITheme::GetColor077()) << "left of the picture";
        // The name in light grey from 10 past the picture.
        EXPECT_GT(Near(canvas, CRect(186, 53, 300, 93), kNameColour, 30), 10);
        // The ten columns between picture and name must hold no name pixel, which pins where the
        // text starts.
        EXPECT_EQ(Near(canvas, CRect(176, 53, 186, 93), kNameColour, 30), 0);
    }
}

TEST_F(LibraryClipPaintTest, AMissingVideoOrAPicturelessItemDrawsNoPictureAndMovesTheName) {
    CAnnotationItem blur(nullptr, nullptr, 0, 4);
    blur.SetCaption(L"Blur");
    const struct Case {
        const char* what;
        std::function<std::shared_ptr<CTElement>()> make;
    } cases[] = {
        {"overlay of a missing video", [&] { return Overlay(missing.get(), 1, 5); }},
        {"annotation without a picture", [&] { return Annotation(&blur, 1, 5); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        while (track->GetChildCount() > 0)
            track->RemoveChildAt(0);
        const std::shared_ptr<CTElement> clip = c.make();
        PaintCanvas canvas(1000, 300, kPaper);
        clip->Draw(canvas.dc, {0, 0});
        // Tolerance 0 demands the exact body colour in all 3 x 40 pixels where a picture would
        // begin. The strip stops at 109 because the name may start at 110.
        EXPECT_EQ(Near(canvas, CRect(106, 53, 109, 93), CUITheme::GetColor077(), 0), 3 * 40);
        EXPECT_GT(Near(canvas, CRect(110, 53, 200, 93), kNameColour, 30), 10)
            << "the name starts 10 in from the clip's edge";
    }
}

TEST_F(LibraryClipPaintTest, AClipNarrowerThanItsPictureShowsOnlyWhatLiesInside) {
    // A clip of 9 frames is 30 pixels wide (100..130): the picture from 106 may show up to
    // 130 - 106 - 1 = 23 pixels, so to x 128.
    const auto clip = Overlay(present.get(), 1, 1.3);
    PaintCanvas canvas(1000, 300, kPaper);
    clip->DrawAudioPart(canvas.dc, {0, 0});
    const HBITMAP picture = CUITheme::GetOverlayThumbnailImage()->GetBitmap();
    const CRect thumbnail(106, 53, 176, 93);
    EXPECT_TRUE(ColorNear(canvas.At(127, 70), PicturePixel(picture, thumbnail, 127, 70), 40));
    // Pixel 129 is still inside the clip but past the picture's last column; it stays paper, so
    // this call paints no body there either.
    EXPECT_EQ(canvas.At(129, 70), kPaper);
    EXPECT_EQ(canvas.At(150, 70), kPaper);
}

TEST_F(LibraryClipPaintTest, HighlightAndSelectionDrawOverThePicture) {
    const auto clip = Annotation(Mosaic(), 1, 5);
    // This first render is the reference for both later ones, and the clip keeps its place, so a
    // difference comes from the flag that was set.
    PaintCanvas plain(1000, 300, kPaper);
    clip->Draw(plain.dc, {0, 0});
    clip->SetHighlighted(1);
    PaintCanvas highlighted(1000, 300, kPaper);
    clip->Draw(highlighted.dc, {0, 0});
    // The body at alpha 120 over the picture pulls it towards the body colour.
    const COLORREF before = plain.At(140, 73);
    const COLORREF after = highlighted.At(140, 73);
    const COLORREF body = CUITheme::GetColor077();
    // Sum of the three channel differences. The check is only that it shrinks, so the probed
    // picture pixel must differ from the body colour to begin with. A channel of 200 over a body
    // of 100 would come to about 153 at alpha 120.
    const auto distance = [&](COLORREF c) {
        return std::abs(GetRValue(c) - GetRValue(body)) + std::abs(GetGValue(c) - GetGValue(body)) +
               std::abs(GetBValue(c) - GetBValue(body));
    };
    EXPECT_LT(distance(after), distance(before));

    // The highlight is taken off first, so the outline found below is due to the selection alone.
    clip->SetHighlighted(0);
    clip->SetSelected(1);
    PaintCanvas selected(1000, 300, kPaper);
    clip->Draw(selected.dc, {0, 0});
    EXPECT_EQ(selected.At(300, 48), CUITheme::GetColor076()) << "the outline along the top";
    EXPECT_NE(plain.At(300, 48), CUITheme::GetColor076());
}

TEST_F(LibraryClipPaintTest, DrawsAtClientCoordinatesMinusTheOriginAndNothingOutOfView) {
    const auto clip = Overlay(present.get(), 1, 5);
    PaintCanvas canvas(1000, 300, kPaper);
    clip->Draw(canvas.dc, {100, 40});
    // The same body point as 480,52 without an origin: 480 - 100 and 52 - 40. The picture likewise
    // moves to 6..76 by 13..53, which holds the next point.
    EXPECT_EQ(canvas.At(380, 12), CUITheme::GetColor077());
    EXPECT_NE(canvas.At(40, 33), kPaper) << "the picture, moved by the origin";

    // At 100 pixels a second this clip begins at x 2000, past the 1000-pixel client area. Every
    // pixel must stay paper, so drawing may not even fill a background.
    const auto away = Overlay(present.get(), 20, 22);
    PaintCanvas empty(1000, 300, kPaper);
    away->Draw(empty.dc, {0, 0});
    EXPECT_EQ(Near(empty, CRect(0, 0, 1000, 300), kPaper, 0), 1000 * 300);
}

// A track with an overlay, an overlay whose video is gone and an annotation, as the track view
// shows it; written as a picture when RF_TEST_PNG_DIR names a folder.
TEST_F(LibraryClipPaintTest, ATrackHoldingEachKind) {
    // The three clips cover x 50 to 300, 350 to 550 and 600 to 900, which leaves the gap probed at
    // 320. The point 358 lies between the second clip's edge and its name at 360.
    const auto stars = Overlay(present.get(), 0.5, 3);
    const auto gone = Overlay(missing.get(), 3.5, 5.5);
    const auto mosaic = Annotation(Mosaic(), 6, 9);
    mosaic->SetSelected(1);
    track->LayoutOnTrack(CRect(0, 0, 5000, 55));
    PaintCanvas canvas(1000, 110, kPaper);
    track->Draw(canvas.dc, {0, 0});
    EXPECT_NE(canvas.At(80, 73), CUITheme::GetColor077()) << "the overlay picture";
    EXPECT_EQ(canvas.At(358, 73), CUITheme::GetColor077()) << "no picture for the gone video";
    EXPECT_NE(canvas.At(630, 73), CUITheme::GetColor077()) << "the mosaic picture";
    EXPECT_EQ(canvas.At(700, 48), CUITheme::GetColor076()) << "the selected annotation";
    EXPECT_EQ(canvas.At(320, 73), CUITheme::GetColor057()) << "the track between clips";

    const char* dir = std::getenv("RF_TEST_PNG_DIR");
    if (!dir)
        return;
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 110; ++y)
        for (int x = 0; x < 1000; ++x) {
            const COLORREF c = canvas.At(x, y);
            // The canvas colours carry no alpha, so 255 is added to make each pixel opaque. Rows
            // go in from top to bottom, four bytes a pixel.
            rgba.insert(rgba.end(), {GetRValue(c), GetGValue(c), GetBValue(c), 255});
        }
    EXPECT_TRUE(WriteRgbaPng(std::string(dir) + "/library_clips_track.png", 1000, 110, rgba));
}

} // namespace
