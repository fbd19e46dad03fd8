/*
 * Checks how pictures named in resource text become bitmaps, icons and cursors. The fixture writes
 * small pictures to a temporary folder and registers them in the program's resources. The tests
 * then load them by id and compare size, pixel bytes and hot spot with what was drawn. Failing
 * loads, loading by path and the parsing of picture entries are covered too. Handles from
 * LoadImage and the bitmaps from GetIconInfo belong to the caller, so the tests release them.
 */
#include "platform/mfc/ResourcePictures.h"

#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/mfc/Resources.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinGdiDib.h"

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

using namespace rf::mfc;

namespace {

// Ids far from the program's own.
constexpr UINT kBmpId = 64001, kPngId = 64002, kIconId = 64003, kMissingFileId = 64004;

// A 4 x 3 opaque picture with two marked corners; the rest mid grey.
QImage Corners() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    // The channels of each marked pixel differ, so swapped red and blue would show, and opposite
    // corners reveal a flipped row order.
    image.setPixelColor(0, 0, QColor(10, 20, 30));
    image.setPixelColor(3, 2, QColor(200, 100, 50));
    return image;
}

class ResourcePicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::EnsureApplication();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(Corners().save(m_dir.filePath("corners.bmp"), "BMP"));
        ASSERT_TRUE(Corners().save(m_dir.filePath("corners.png"), "PNG"));
        // Straight colour (200, 100, 150) at alpha 130 top left, opaque blue bottom right.
        QImage icon(2, 2, QImage::Format_ARGB32);
        // The two pixels not set below keep alpha 0; the drawing test relies on one of them to let
        // the background through.
        icon.fill(Qt::transparent);
        icon.setPixelColor(0, 0, QColor(200, 100, 150, 130));
        icon.setPixelColor(1, 1, QColor(0, 0, 255));
        ASSERT_TRUE(icon.save(m_dir.filePath("icon.png"), "PNG"));
        // The last entry names a file that is never written. The text is still accepted, because a
        // missing file matters only when the picture is loaded.
        const std::string text = "BITMAP " + std::to_string(kBmpId) + " \"corners.bmp\"\n" +
                                 "BITMAP " + std::to_string(kPngId) + " \"corners.png\"\n" +
                                 "ICON " + std::to_string(kIconId) + " \"icon.png\"\n" + "BITMAP " +
                                 std::to_string(kMissingFileId) + " \"none.bmp\"\n";
        std::string error;
        // The folder passed here is the base for the relative file names. SetUp runs for each test
        // with a new folder, and registering the same ids again replaces the paths of the test
        // before.
        ASSERT_TRUE(ProgramResources().AddText(text, &error, m_dir.path().toStdWString())) << error;
    }
    // Deletes the folder and its files along with the fixture, so a picture has to be loaded while
    // the test runs.
    QTemporaryDir m_dir;
};

// BgrBytes B, G, R of the pixel at (x, y) of a bottom-up 24-bit section.
std::string Bgr24(const DIBSECTION& ds, int x, int y) {
    // The bottom row comes first in memory, so row y lies at height - 1 - y. In the 4 x 3 picture,
    // y = 0 is the third stored row and y = 2 the first. bmWidthBytes is the step because rows may
    // be padded.
    const auto* row = static_cast<const char*>(ds.dsBm.bmBits) +
                      static_cast<std::size_t>(ds.dsBm.bmHeight - 1 - y) * ds.dsBm.bmWidthBytes;
    // The explicit length keeps zero bytes, which would otherwise end the string.
    return std::string(row + 3 * x, 3);
}
// Arguments go in memory order, blue first. Values above 127 wrap in a signed char just as the raw
// picture bytes do, so the strings compare equal.
std::string BgrBytes(int b, int g, int r) {
    return {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
}

} // namespace

TEST_F(ResourcePicturesTest, ABitmapResourceLoadsAsASectionOfTheFilesOwnPixels) {
    // Both file formats hold the same picture and have to give the same section.
    for (const UINT id : {kBmpId, kPngId}) {
        SCOPED_TRACE(id);
        HBITMAP bitmap = static_cast<HBITMAP>(
            LoadImage(nullptr, MAKEINTRESOURCE(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        ASSERT_NE(bitmap, nullptr);
        DIBSECTION ds{};
        // The full DIBSECTION size comes back only for a bitmap made as a section; a plain one
        // fills just the BITMAP part.
        ASSERT_EQ(GetObject(bitmap, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
        EXPECT_EQ(ds.dsBm.bmWidth, 4);
        EXPECT_EQ(ds.dsBm.bmHeight, 3);
        EXPECT_EQ(ds.dsBm.bmBitsPixel, 24);
        // The pixel was drawn as red 10, green 20, blue 30, so its bytes read 30, 20, 10.
        EXPECT_EQ(Bgr24(ds, 0, 0), BgrBytes(30, 20, 10));
        EXPECT_EQ(Bgr24(ds, 3, 2), BgrBytes(50, 100, 200));
        EXPECT_EQ(Bgr24(ds, 1, 1), BgrBytes(128, 128, 128));
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

TEST_F(ResourcePicturesTest, ASizeOtherThanZeroStretchesTheBitmap) {
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImage(nullptr, MAKEINTRESOURCE(kBmpId), IMAGE_BITMAP, 8, 6, LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(bitmap, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
    EXPECT_EQ(ds.dsBm.bmWidth, 8);
    EXPECT_EQ(ds.dsBm.bmHeight, 6);
    // Twice the size each way: the 2 x 2 block at the corner repeats the corner pixel.
    EXPECT_EQ(Bgr24(ds, 1, 1), BgrBytes(30, 20, 10));
    // Halving (6, 4) gives source pixel (3, 2). A smoothing stretch would mix in the grey beside
    // it.
    EXPECT_EQ(Bgr24(ds, 6, 4), BgrBytes(50, 100, 200));
    EXPECT_EQ(Bgr24(ds, 7, 5), BgrBytes(50, 100, 200));
    DeleteObject(bitmap);
}

TEST_F(ResourcePicturesTest, CBitmapLoadsTheResourceAndOwnsIt) {
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(kPngId));
    BITMAP info{};
    ASSERT_TRUE(bitmap.GetBitmap(&info));
    EXPECT_EQ(info.bmWidth, 4);
    CBitmap none;
    // The id is registered, so it is the absent file that makes this fail.
    EXPECT_FALSE(none.LoadBitmap(kMissingFileId));
}

TEST_F(ResourcePicturesTest, AnIconIsPremultipliedWithTruncation) {
    HICON icon =
        static_cast<HICON>(LoadImage(nullptr, MAKEINTRESOURCE(kIconId), IMAGE_ICON, 0, 0, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    // The hot spot is the middle of the icon: 2 / 2 = 1.
    EXPECT_EQ(info.xHotspot, 1u);
    EXPECT_EQ(info.yHotspot, 1u);
    DIBSECTION ds{};
    ASSERT_EQ(GetObject(info.hbmColor, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
    ASSERT_EQ(ds.dsBm.bmWidth, 2);
    // c x 130 / 255 truncated: 200 -> 101 (101.96), 100 -> 50 (50.98), 150 -> 76 (76.47);
    // rounding would give 102 and 51.
    const auto* topLeft = static_cast<const BYTE*>(ds.dsBm.bmBits);
    EXPECT_EQ(topLeft[0], 76);
    EXPECT_EQ(topLeft[1], 50);
    EXPECT_EQ(topLeft[2], 101);
    EXPECT_EQ(topLeft[3], 130);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    // Over white: premultiplied colour + 255 x (255 - 130) / 255 = colour + 125.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap target;
    target.CreateBitmap(4, 4, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&target);
    dc.FillSolidRect(0, 0, 4, 4, RGB(255, 255, 255));
    // With zero sizes and no DI_DEFAULTSIZE the icon keeps its own 2 x 2 size, so its pixel (0, 0)
    // lands on (1, 1) and (1, 1) on (2, 2).
    ASSERT_TRUE(DrawIconEx(dc.GetSafeHdc(), 1, 1, icon, 0, 0, 0, nullptr, DI_NORMAL));
    // 101 + 125 = 226, 50 + 125 = 175 and 76 + 125 = 201.
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(226, 175, 201));
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(2, 1), RGB(255, 255, 255)); // transparent pixel
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(255, 255, 255)); // outside the icon
    // target is declared after dc and so is destroyed first; it must no longer be selected by
    // then.
    dc.SelectObject(old);
    EXPECT_TRUE(DestroyIcon(icon));
    // The handle is gone after the first call, and a second one reports failure.
    EXPECT_FALSE(DestroyIcon(icon));
}

TEST_F(ResourcePicturesTest, AnIconTakesTheSizeAskedForOrTheSystemSize) {
    struct Case {
        int cx, cy;
        UINT flags;
        LONG width, height;
    } cases[] = {
        {16, 16, 0, 16, 16},
        {24, 20, 0, 24, 20},
        {0, 0, 0, 2, 2},
        {0, 0, LR_DEFAULTSIZE, 32, 32},
    };
    // A size given in the call wins, zero takes the picture's own 2 x 2, and zero with
    // LR_DEFAULTSIZE takes the system's 32 x 32. The 24 x 20 row would reveal swapped width and
    // height.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy << " flags " << c.flags);
        HICON icon = static_cast<HICON>(
            LoadImage(nullptr, MAKEINTRESOURCE(kIconId), IMAGE_ICON, c.cx, c.cy, c.flags));
        ASSERT_NE(icon, nullptr);
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bm{};
        GetObject(info.hbmColor, sizeof(bm), &bm);
        EXPECT_EQ(bm.bmWidth, c.width);
        EXPECT_EQ(bm.bmHeight, c.height);
        EXPECT_EQ(info.yHotspot, static_cast<DWORD>(c.height / 2));
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    HICON icon = LoadIcon(nullptr, MAKEINTRESOURCE(kIconId));
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    // LoadIcon takes no size and uses the system's 32, so the middle is 16.
    EXPECT_EQ(info.xHotspot, 16u);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

TEST_F(ResourcePicturesTest, UnknownIdsMissingFilesAndOtherTypesGiveNothing) {
    struct Case {
        const char* name;
        UINT id;
        UINT type;
    } cases[] = {
        {"unknown bitmap id", 64999, IMAGE_BITMAP},
        {"file missing", kMissingFileId, IMAGE_BITMAP},
        {"a bitmap id asked as an icon", kBmpId, IMAGE_ICON},
        {"a cursor", kIconId, 2},
    };
    // An id counts only within its own kind: kBmpId exists as a bitmap, yet gives nothing as an
    // icon.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadImage(nullptr, MAKEINTRESOURCE(c.id), c.type, 0, 0, 0), nullptr);
    }
    // Both start as a non-null value, so the null checks below prove that the call cleared them.
    HICON large = reinterpret_cast<HICON>(1), small = reinterpret_cast<HICON>(1);
    EXPECT_EQ(ExtractIconExW(L"/usr/bin/true", 0, &large, &small, 1), 0u);
    EXPECT_EQ(large, nullptr);
    EXPECT_EQ(small, nullptr);
}

TEST_F(ResourcePicturesTest, APictureFileCanBeLoadedByItsPath) {
    const std::wstring path = m_dir.filePath("icon.png").toStdWString();
    HICON icon =
        static_cast<HICON>(LoadImage(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    EXPECT_NE(icon, nullptr);
    DestroyIcon(icon);
    // Without LR_LOADFROMFILE the same string is taken as a resource name, and there is none like
    // it.
    EXPECT_EQ(LoadImage(nullptr, path.c_str(), IMAGE_ICON, 0, 0, 0), nullptr);
}

TEST(ResourcesTest, APictureEntryNeedsAFileName) {
    ResourceSet set;
    std::string error;
    EXPECT_FALSE(set.AddText("ICON 5 \"a.png\"\nBITMAP 6 \"\"\n", &error, L"/pictures"));
    // Searching backwards from position 0 matches only at the start, so the message has to begin
    // with the line number.
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
    EXPECT_EQ(set.FindPicture(PictureKind::Icon, 5), nullptr);
    ASSERT_TRUE(set.AddText("ICON 5 \"a.png\"\n", &error, L"/pictures"));
    ASSERT_NE(set.FindPicture(PictureKind::Icon, 5), nullptr);
    EXPECT_EQ(*set.FindPicture(PictureKind::Icon, 5), L"/pictures/a.png");
    // Icons and bitmaps are numbered separately, so icon 5 does not answer for bitmap 5.
    EXPECT_EQ(set.FindPicture(PictureKind::Bitmap, 5), nullptr);
}

TEST(ResourceCursorTest, CursorResourcesLoadOncePerSizeAndUnknownIdsGiveNone) {
    rf::mfc::test::EnsureApplication();
    const HCURSOR copy = LoadCursor(nullptr, MAKEINTRESOURCE(2080));
    ASSERT_NE(copy, nullptr);
    // The same id at the same size gives the same handle again, not a second cursor.
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(2080)), copy);
    EXPECT_NE(copy, LoadCursor(nullptr, IDC_ARROW));
    const auto big = static_cast<HCURSOR>(
        LoadImage(nullptr, MAKEINTRESOURCE(34126), IMAGE_CURSOR, 48, 48, LR_DEFAULTCOLOR));
    ASSERT_NE(big, nullptr);
    // LoadCursor uses the default size, so the 48 x 48 cursor has a handle of its own.
    EXPECT_NE(big, LoadCursor(nullptr, MAKEINTRESOURCE(34126)));
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(64090)), nullptr);
    // Set on the window under the mouse, the handle is what GetCursor gives back.
    SetCursor(copy);
    EXPECT_EQ(GetCursor(), copy);
    // Puts the arrow back so that the test's cursor does not stay set for later tests.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
}
