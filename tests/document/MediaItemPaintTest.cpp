// The media items drawn into memory DCs: the thumbnail cell in each state, the frames of
// selection and hover, the list row, and the drag images with and without the count badge.
#include "MediaTestSupport.h"
#include "PaintTestSupport.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"

namespace {

// A cell of 130 x 90 at (10, 40) in content coordinates and a row of 300 x 30 at (0, 60), as
// the layout gives them; the tests draw with scroll 30.
template <typename Item>
void Place(Item& item) {
    // The picture takes the top 70 rows of the cell; the 20 rows below it hold the kind icon and
    // the name.
    item.m_cellRect = CRect(10, 40, 140, 130);
    item.m_pictureRect = CRect(10, 40, 140, 110);
    item.m_thumbIconRect = CRect(14, 114, 30, 126);
    item.m_thumbLabelRect = CRect(34, 112, 140, 130);
    // The two screen rectangles are the content ones moved up by the scroll of 30: the cell's top
    // 40 becomes 10 and the row's top 60 becomes 30. They have to stay in step with the scroll
    // passed to the draw calls.
    item.m_thumbScreenRect = CRect(10, 10, 140, 100);
    item.m_rowRect = CRect(0, 60, 300, 90);
    item.m_drawnRowRect = CRect(0, 30, 300, 60);
    item.m_listIconRect = CRect(12, 67, 28, 83);
    item.m_listLabelRect = CRect(36, 60, 300, 90);
}

class MediaItemPaintTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        EnsurePaintTheme();
    }
    // A loaded video whose thumbnail is a solid 60 x 40 picture.
    std::unique_ptr<CVideoInfo> LoadedVideo() {
        // The scratch file holds filler bytes, not a video, so no prober runs here: the facts and
        // the thumbnail are handed straight to the item.
        auto video = std::make_unique<CVideoInfo>(folder.File("clip.mp4"));
        CMediaProbeResult facts;
        facts.width = 60;
        facts.height = 40;
        facts.thumbnail = SolidPicture(60, 40, kPicture);
        video->TakeProbeResult(std::move(facts));
        Place(*video);
        return video;
    }
    // Right and bottom are exclusive, as usual for a CRect, and an empty area gives false. One
    // differing pixel is enough, so an icon or a text can be checked without fixing its exact
    // shape.
    bool AnyPixelDiffers(const PaintCanvas& canvas, const CRect& area, COLORREF from) {
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x)
                if (canvas.At(x, y) != from)
                    return true;
        return false;
    }
};

TEST_F(MediaItemPaintTest, DrawsTheLoadedThumbnailCentredOverTheCellBackground) {
    const auto video = LoadedVideo();
    PaintCanvas canvas(200, 160, kPaper);
    video->DrawThumbnailItem(canvas.dc, 30);
    // The picture rectangle on screen is (10, 10)-(140, 80); the thumbnail is centred in it.
    EXPECT_EQ(canvas.At(75, 45), kPicture);
    // Centring leaves (130 - 60) / 2 = 35 columns and (70 - 40) / 2 = 15 rows free on each side,
    // so the thumbnail starts at (10 + 35, 10 + 15) and column 44 is still background.
    EXPECT_EQ(canvas.At(45, 25), kPicture) << "its top-left corner";
    EXPECT_EQ(canvas.At(44, 45), CUITheme::GetColor043()) << "left of the thumbnail";
    EXPECT_EQ(canvas.At(75, 81), CUITheme::GetColor120()) << "the line below the picture";
    // The cell starts at column 10, but its background is filled from column 9; column 8 keeps the
    // paper colour.
    EXPECT_EQ(canvas.At(9, 45), CUITheme::GetColor043()) << "the cell grown by one pixel";
    EXPECT_EQ(canvas.At(8, 45), kPaper);
    EXPECT_TRUE(AnyPixelDiffers(canvas, CRect(14, 84, 30, 96), CUITheme::GetColor043()))
        << "the kind icon";
    EXPECT_TRUE(AnyPixelDiffers(canvas, CRect(34, 82, 140, 100), CUITheme::GetColor043()))
        << "the name";
}

TEST_F(MediaItemPaintTest, DrawsNoPictureBeforeTheProbeAndThePlaceholderAfterAFailure) {
    // The items here get no thumbnail, so anything found in the picture area is the placeholder.
    // It is expected for the finished states and not while a probe is still due or running.
    struct Case {
        int state;
        int finished;
        bool picture;
    } const cases[] = {
        {MediaLoadState::NotProbed, 0, false}, {MediaLoadState::Probing, 0, false},
        {MediaLoadState::Missing, 1, true},    {MediaLoadState::Unsupported, 1, true},
        {MediaLoadState::Unreadable, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        CImageInfo image(folder.File("still.png"));
        Place(image);
        image.SetLoadState(c.state);
        image.SetProbed(c.finished);
        PaintCanvas canvas(200, 160, kPaper);
        image.DrawThumbnailItem(canvas.dc, 30);
        // The area stops at row 80, above the icon and the name, which would otherwise count as a
        // picture.
        EXPECT_EQ(AnyPixelDiffers(canvas, CRect(10, 10, 140, 80), CUITheme::GetColor043()),
                  c.picture);
    }
}

TEST_F(MediaItemPaintTest, FramesSelectedAndHoveredCells) {
    // Hover alone is the frame colour laid over the cell background at 100/255, about 39 percent.
    // Selected and hovered together has a colour of its own, so neither state simply hides the
    // other.
    struct Case {
        int selected, hover;
        COLORREF edge;
    } const cases[] = {
        {1, 0, CUITheme::GetColor044()},
        {1, 1, RGB(0x7D, 0x85, 0x26)},
        {0, 1, Over(CUITheme::GetColor044(), CUITheme::GetColor043(), 100.0 / 255)},
        {0, 0, CUITheme::GetColor043()},
    };
    for (const Case& c : cases) {
        // Packs both flags into one number from 0 to 3, so a failure names its case: selected
        // without hover is 2.
        SCOPED_TRACE(c.selected * 2 + c.hover);
        const auto video = LoadedVideo();
        video->m_selected = c.selected;
        video->m_hover = c.hover;
        PaintCanvas canvas(200, 160, kPaper);
        video->DrawThumbnailItem(canvas.dc, 30);
        // The frame covers columns 10 and 11 of a cell that starts at 10, and row 99 is the last
        // one before the exclusive bottom of 100. The tolerance of 2 leaves room for rounding in
        // the blended colour.
        EXPECT_TRUE(ColorNear(canvas.At(11, 50), c.edge, 2)) << "the frame's second pixel";
        EXPECT_TRUE(ColorNear(canvas.At(75, 99), c.edge, 2)) << "its bottom edge";
        EXPECT_EQ(canvas.At(12, 50), CUITheme::GetColor043()) << "two pixels wide";
    }
}

TEST_F(MediaItemPaintTest, DrawsTheListRowBySelectionAndHover) {
    // Selection wins over hover in the list: the row with both flags has the same colour as the
    // row that is only selected.
    struct Case {
        int selected, hover;
        COLORREF inside;
    } const cases[] = {
        {0, 0, CUITheme::GetColor040()},
        {1, 0, CUITheme::GetColor046()},
        {0, 1, CUITheme::GetColor047()},
        {1, 1, CUITheme::GetColor046()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected * 2 + c.hover);
        CAudioInfo audio(folder.File("song.mp3"));
        Place(audio);
        audio.m_selected = c.selected;
        audio.m_hover = c.hover;
        PaintCanvas canvas(320, 100, kPaper);
        audio.DrawListItem(canvas.dc, 30);
        EXPECT_EQ(canvas.At(250, 45), c.inside);
        EXPECT_EQ(canvas.At(250, 59), CUITheme::GetColor027()) << "the bottom line";
        // Column 0 keeps the plain row colour even when the row is highlighted, so the highlight
        // begins further in.
        EXPECT_EQ(canvas.At(0, 45), CUITheme::GetColor040()) << "the row's own edge";
        EXPECT_TRUE(AnyPixelDiffers(canvas, CRect(12, 37, 28, 53), c.inside)) << "the icon";
    }
}

TEST_F(MediaItemPaintTest, ShowsTheCountBadgeOnDragImagesOfMoreThanOneItem) {
    // The badge grows to the left with its text: up to 999 it covers column 281 but not 274, and
    // the fourth digit of 1000 makes it reach both.
    struct Case {
        int count;
        bool narrow, wide;
    } const cases[] = {{1, false, false}, {2, true, false}, {999, true, false}, {1000, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const auto video = LoadedVideo();
        // The canvas has exactly the size of the row, because a drag image is drawn from its own
        // origin and not at the item's place in the list.
        PaintCanvas list(300, 30, kPaper);
        video->DrawDragImage(&list.dc, FALSE, c.count);
        // Corners of the badge, clear of its centred count.
        EXPECT_EQ(list.At(281, 10) == CUITheme::GetColor044(), c.narrow);
        EXPECT_EQ(list.At(274, 10) == CUITheme::GetColor044(), c.wide);
        // This is the colour of a selected row, although the item's selected flag was not set: the
        // drag image looks selected by itself.
        EXPECT_EQ(list.At(150, 15), CUITheme::GetColor046()) << "the row inside";
        PaintCanvas cell(130, 90, kPaper);
        video->DrawDragImage(&cell.dc, TRUE, c.count);
        EXPECT_EQ(cell.At(65, 35), kPicture) << "the thumbnail in the image rectangle";
        EXPECT_EQ(cell.At(0, 40), CUITheme::GetColor044()) << "the outline";
        // The cell's badge lies near the lower right corner. The comparison with the flag checks
        // both ways, so a badge shown for a single item fails too.
        EXPECT_EQ(cell.At(111, 71) == CUITheme::GetColor044(), c.narrow);
    }
}

TEST_F(MediaItemPaintTest, TheVideoDragOutlineIsTwoUnitsAndTheStillsOne) {
    const auto video = LoadedVideo();
    CImageInfo image(folder.File("still.png"));
    Place(image);
    PaintCanvas a(130, 90, kPaper), b(130, 90, kPaper);
    video->DrawDragImage(&a.dc, TRUE, 1);
    image.DrawDragImage(&b.dc, TRUE, 1);
    // Column 1 tells the two apart: it still belongs to the video's outline but is already
    // background on the still. A count of 1 keeps the badge out of both images.
    EXPECT_EQ(a.At(1, 40), CUITheme::GetColor044());
    EXPECT_EQ(b.At(0, 40), CUITheme::GetColor044());
    EXPECT_EQ(b.At(1, 40), CUITheme::GetColor043());
}

} // namespace
