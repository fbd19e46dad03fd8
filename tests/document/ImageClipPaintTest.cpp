/*
 * Draws still-image clips on a canvas in memory and compares single pixels, or counts of them,
 * with colours worked out from the theme. The fixture probes the media item again so that its
 * thumbnail is one solid colour; clips made from that item then paint a picture whose pixels are
 * known. Positions come from the clip's layout, which is why layout runs again after bars or
 * transitions are added and before the drawing. The last test also writes a whole track to a PNG
 * file for a person to look at.
 */
#include "ImageClipTestSupport.h"
#include "PaintTestSupport.h"
#include "document/BehaviorData.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "properties/BehaviorProperty.h"

#include <cstdio>
#include <cstdlib>
#include <png.h>

namespace {

// The canvas as an RGB PNG; false when the file could not be written.
bool SavePng(const PaintCanvas& canvas, int width, int height, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // Without a png struct info stays null, which skips the writing below and goes straight to the
    // cleanup.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool written = false;
    // libpng reports an error by jumping back to this setjmp with a non-zero value; the block is
    // then skipped and written stays false.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // One row at 8 bits a channel with no padding: pixel x starts at byte 3 * x, so pixel 2
        // fills bytes 6 to 8.
        std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const COLORREF c = canvas.At(x, y);
                row[3 * x] = GetRValue(c);
                row[3 * x + 1] = GetGValue(c);
                row[3 * x + 2] = GetBValue(c);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        written = true;
    }
    png_destroy_write_struct(&png, &info);
    // fclose comes first in the condition so that the file is closed after a failed write too, and
    // a failure while closing also makes the result false.
    return std::fclose(file) == 0 && written;
}

// The clip [1 s, 4 s] lies at x 100 to 400 and y 48 to 99 of the view; its 640 x 360 picture
// makes a 71 x 39 thumbnail at x 106, y 54.
class ImagePaintTest : public ImageClipTest {
protected:
    void SetUp() override {
        ImageClipTest::SetUp();
        EnsurePaintTheme();
        view.view = CRect(0, 46, 1000, 300);
        // Has to be set before ProbeWith below, which takes the picture from the prober.
        prober.thumbnail = SolidPicture(64, 36, kPicture);
        // Probed again with the thumbnail: a finished item is otherwise never probed again.
        item->SetProbed(0);
        item->SetLoadState(MediaLoadState::NotProbed);
        item->ProbeWith(prober);
    }
    // The right and bottom edges are left out, as usual for a CRect. Counting with a tolerance
    // suits text and blended bars, where no single pixel is sure to have the exact colour.
    int CountNear(const PaintCanvas& canvas, const CRect& area, COLORREF colour, int tolerance) {
        int count = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                count += static_cast<bool>(ColorNear(canvas.At(x, y), colour, tolerance));
        return count;
    }
};

TEST_F(ImagePaintTest, TheBodyThumbnailAndNameAreDrawnInTheirPlaces) {
    auto clip = Add({1, 0}, {4, 0});
    ASSERT_EQ(clip->GetClientRect(), CRect(100, 48, 400, 99));
    const CRect thumb = clip->ContentToClient(clip->GetThumbnailRect());
    ASSERT_EQ(thumb, CRect(106, 54, 177, 93));
    PaintCanvas canvas(1000, 300, kPaper);
    clip->Draw(canvas.dc, POINT{0, 0});

    EXPECT_TRUE(ColorNear(canvas.At(380, 55), CUITheme::GetColor077(), 0)) << "the body";
    EXPECT_TRUE(ColorNear(canvas.At(140, 73), kPicture, 2)) << "the thumbnail";
    // Two pixels left of the thumbnail the clip still shows its plain body, so the picture does
    // not spill over its left edge.
    EXPECT_TRUE(ColorNear(canvas.At(thumb.left - 2, 73), CUITheme::GetColor077(), 0));
    EXPECT_EQ(canvas.At(50, 73), kPaper) << "nothing outside the clip";
    const CRect name = clip->ContentToClient(clip->GetNameRect());
    EXPECT_EQ(name.left, thumb.right + 10);
    // The exact glyph pixels depend on the font, so only a minimum number of light pixels is asked
    // for.
    EXPECT_GT(CountNear(canvas, name, RGB(200, 200, 200), 40), 10) << "the name's light text";
    EXPECT_EQ(CountNear(canvas, CRect(thumb.left, 48, thumb.right, 99), RGB(200, 200, 200), 40), 0)
        << "no text over the thumbnail";
}

TEST_F(ImagePaintTest, AHighlightedClipFadesItsThumbnail) {
    auto clip = Add({1, 0}, {4, 0});
    for (const int highlighted : {0, 1}) {
        SCOPED_TRACE(highlighted ? "highlighted" : "plain");
        clip->SetHighlighted(highlighted);
        PaintCanvas canvas(1000, 300, kPaper);
        // This part paints the thumbnail without the body, so the highlighted picture blends at 34
        // % with the bare paper rather than with the body colour.
        clip->DrawAudioPart(canvas.dc, POINT{0, 0});
        const COLORREF expected = highlighted ? Over(kPicture, kPaper, 0.34) : kPicture;
        EXPECT_TRUE(ColorNear(canvas.At(140, 73), expected, 3));
        EXPECT_TRUE(ColorNear(canvas.At(106, 54), expected, 3)) << "the thumbnail's corner";
        // The thumbnail covers x 106 to 176 and y 54 to 92; these three points lie just outside
        // it.
        EXPECT_EQ(canvas.At(140, 53), kPaper) << "above the thumbnail";
        EXPECT_EQ(canvas.At(105, 73), kPaper) << "left of the thumbnail";
        EXPECT_EQ(canvas.At(140, 94), kPaper) << "below the thumbnail";
    }
}

TEST_F(ImagePaintTest, ANarrowClipCutsItsThumbnailOnePixelInsideItsRightEdge) {
    // Half a second at 100 pixels a second is 50 pixels. The 71 pixel thumbnail would run from 106
    // to 177, but column 148 is the last one painted and 149 stays paper.
    auto clip = Add({1, 0}, {1, 15}); // x 100 to 150
    PaintCanvas canvas(1000, 300, kPaper);
    clip->DrawAudioPart(canvas.dc, POINT{0, 0});
    EXPECT_TRUE(ColorNear(canvas.At(148, 73), kPicture, 2));
    EXPECT_EQ(canvas.At(149, 73), kPaper);
    EXPECT_EQ(canvas.At(160, 73), kPaper);
}

TEST_F(ImagePaintTest, AMissingFileShowsItsPatternInsteadOfTheBody) {
    auto clip = Add({1, 0}, {4, 0});
    clip->SetMissing(1);
    PaintCanvas canvas(1000, 300, kPaper);
    clip->Draw(canvas.dc, POINT{0, 0});
    // Neither the body colour nor the paper: something else is drawn there, and the test leaves
    // the pattern's own colours open.
    EXPECT_FALSE(ColorNear(canvas.At(380, 55), CUITheme::GetColor077(), 0));
    EXPECT_NE(canvas.At(380, 55), kPaper);
}

TEST_F(ImagePaintTest, AnimationAndBehaviourBarsAreDrawnOverTheBody) {
    auto plain = Add({1, 0}, {4, 0});
    auto range = AddAnimation(*plain, {2, 0}, {3, 0});
    // The bar gets its rectangle from the layout, so this has to follow AddAnimation; the empty
    // check below guards against a bar that was never placed.
    plain->LayoutOnTrack(CRect(0, 0, 100000, 55));
    const CRect bar = plain->ContentToClient(range->GetBarRect());
    ASSERT_FALSE(bar.IsRectEmpty());
    PaintCanvas canvas(1000, 300, kPaper);
    plain->Draw(canvas.dc, POINT{0, 0});
    // The bar's colour at 179 / 255, about 70 %, over the body.
    const COLORREF barColour = Over(CUITheme::GetColor140(), CUITheme::GetColor077(), 179 / 255.0);
    // More matching pixels than the bar is wide means more than one full row, so a thin line would
    // not pass.
    EXPECT_GT(CountNear(canvas, bar, barColour, 6), bar.Width()) << "the animation bar";

    auto behavior = std::make_shared<CBehaviorProperty>(plain->GetPropertyController(), 1);
    auto preset = std::make_shared<CBehaviorData>();
    preset->id = 1;
    preset->type = kBehaviorIn;
    preset->duration = 1.0f;
    behavior->SetPhaseData(kBehaviorIn, preset);
    plain->GetPropertyController()->RestoreBehavior(behavior);
    plain->LayoutOnTrack(CRect(0, 0, 100000, 55));
    const CRect behaviourBar = plain->ContentToClient(behavior->GetBarRect());
    ASSERT_FALSE(behaviourBar.IsRectEmpty());
    // A second canvas of the same clip: comparing it with the first one shows what the behaviour
    // added, without naming its colours.
    PaintCanvas withBehaviour(1000, 300, kPaper);
    plain->Draw(withBehaviour.dc, POINT{0, 0});
    int changed = 0;
    for (int y = behaviourBar.top; y < behaviourBar.bottom; ++y)
        for (int x = behaviourBar.left; x < behaviourBar.right; ++x)
            changed += withBehaviour.At(x, y) != canvas.At(x, y);
    EXPECT_GT(changed, behaviourBar.Width()) << "the behaviour bar";
}

// Saves the picture of a track with two still-image clips to look at: in RF_TEST_SHOT_DIR when
// it is set, else in the scratch folder.
TEST_F(ImagePaintTest, ATrackOfStillImagesIsSavedAsAPicture) {
    auto first = Add({1, 0}, {4, 0});
    auto second = Add({4, 0}, {7, 15});
    AddTransition(*first, CTransitionProperty::kEnd, {0, 15});
    AddTransition(*second, CTransitionProperty::kBegin, {0, 15});
    AddAnimation(*second, {5, 0}, {6, 0});
    second->SetSelected(1);
    first->SetHighlighted(1);
    // The second clip ends at 7.5 s, which is x 750 and fits the 800 pixel canvas.
    track->LayoutOnTrack(CRect(0, 0, 5000, 55));
    PaintCanvas canvas(800, 110, kPaper);
    track->Draw(canvas.dc, POINT{0, 0});
    const char* dir = std::getenv("RF_TEST_SHOT_DIR");
    const std::string path = std::string(dir ? dir : folder.path) + "/image-track.png";
    EXPECT_TRUE(SavePng(canvas, 800, 110, path)) << path;
    // Two blends, unlike the bare thumbnail test: the picture at 34 % over the body, then the body
    // colour at 120 / 255 on top as the hover shade.
    const COLORREF faded = Over(kPicture, CUITheme::GetColor077(), 0.34);
    EXPECT_TRUE(ColorNear(canvas.At(140, 73), Over(CUITheme::GetColor077(), faded, 120 / 255.0), 4))
        << "the highlighted clip's faded thumbnail under the hover shade";
}

} // namespace
