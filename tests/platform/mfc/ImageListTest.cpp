// The image list keeps scaled copies of the icons given to it and hands out new icons of them.
#include "platform/mfc/ImageList.h"

#include "platform/mfc/GdiObject.h"
#include "platform/mfc/ResourcePictures.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinGdiDib.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace rf::mfc;

namespace {

// An opaque square of one colour (premultiplied B, G, R, A).
HICON SolidIcon(int side, std::uint32_t argb) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = side;
    bmi.bmiHeader.biHeight = -side;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int i = 0; i < side * side; ++i)
        pixels[i] = argb;
    ICONINFO info{};
    info.hbmColor = color;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(color);
    return icon;
}

// Width, height and the centre pixel of the icon.
struct Picture {
    int width = 0, height = 0;
    std::uint32_t centre = 0;
};
Picture Read(HICON icon) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info))
        return {};
    BITMAP bm{};
    GetObject(info.hbmColor, sizeof(bm), &bm);
    Picture p{bm.bmWidth, std::abs(bm.bmHeight), 0};
    const auto* row = static_cast<const std::uint8_t*>(bm.bmBits) +
                      static_cast<size_t>(p.height / 2) * bm.bmWidthBytes;
    std::memcpy(&p.centre, row + (p.width / 2) * 4, 4);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return p;
}

} // namespace

TEST(ImageList, IconsAreCopiedAtTheListsSizeAndExtractedAsNewHandles) {
    test::EnsureApplication();
    CImageList list;
    const HICON big = SolidIcon(32, 0xFF2060A0);
    EXPECT_EQ(list.Add(big), -1) << "nothing is added before Create";
    ASSERT_TRUE(list.Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 2));
    EXPECT_EQ(list.Add(big), 0);
    EXPECT_EQ(list.Add(nullptr), -1);
    const HICON small = SolidIcon(16, 0xFF00FF00);
    EXPECT_EQ(list.Add(small), 1);
    // The caller's icons are its own: destroying them leaves the list's copies.
    DestroyIcon(big);
    DestroyIcon(small);
    ASSERT_EQ(list.GetImageCount(), 2);
    const HICON first = list.ExtractIcon(0);
    const HICON second = list.ExtractIcon(1);
    const HICON again = list.ExtractIcon(0);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, again) << "each extraction is a new icon";
    DestroyIcon(again);
    const Picture a = Read(first), b = Read(second);
    EXPECT_EQ(a.width, 16);
    EXPECT_EQ(a.height, 16);
    EXPECT_EQ(a.centre, 0xFF2060A0u);
    EXPECT_EQ(b.centre, 0xFF00FF00u);
    EXPECT_EQ(list.ExtractIcon(2), nullptr);
    EXPECT_EQ(list.ExtractIcon(-1), nullptr);
    DestroyIcon(first);
    DestroyIcon(second);

    // Made again, the list starts empty at its new size.
    ASSERT_TRUE(list.Create(24, 24, ILC_COLOR32 | ILC_MASK, 0, 1));
    EXPECT_EQ(list.GetImageCount(), 0);
    EXPECT_EQ(list.GetImageWidth(), 24);
}
