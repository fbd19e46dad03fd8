// CRFTextPosWnd: the owner-drawn static of the watermark options page that previews how a
// picture sits on the video frame: a thumbnail at one of nine positions, or the picture as large
// as fits, blended at an opacity. It takes no input and tells its parent nothing: the owner
// writes its fields and repaints it. Main thread only.
//
// The recorder has an overlay preview of the same name with another interface; this one lives
// in its own namespace so that both programs can link the shared libraries.
#pragma once

#include "platform/mfc/Image.h"
#include "platform/mfc/Static.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"

#include <memory>

namespace Gdiplus {
class Image;
}

namespace rf::canvas {

// Positions: three rows of three, left to right, top to bottom.
enum TextPosition : int {
    kPosTopLeft = 0,
    kPosTopCenter = 1,
    kPosTopRight = 2,
    kPosMiddleLeft = 3,
    kPosCenter = 4,
    kPosMiddleRight = 5,
    kPosBottomLeft = 6,
    kPosBottomCenter = 7,
    kPosBottomRight = 8,
};

class CRFTextPosWnd : public CStatic {
public:
    CRFTextPosWnd();
    ~CRFTextPosWnd() override;

    // Stores the path, drops the picture loaded before and loads the file; a 32-bit picture is
    // premultiplied, and it blends with its own alpha unless it came from a ".bmp" file. A file
    // that cannot be loaded leaves no picture. Repaints the whole control.
    void SetImageFile(const CString& path);

    // Where the thumbnail of the position preview goes in the cell: a box of 30 x 25 (exact DPI
    // scaling), the picture fitted into it keeping its aspect, 2 scaled pixels from the edges
    // its position touches and centred along the others. Any other position gives the cell.
    void GetPreviewRect(const CRect& cell, CRect& out) const;

    // Off-screen: the background, then the thumbnail (position preview) or the blended
    // picture (opacity preview), copied to the screen in one go.
    void DrawItem(LPDRAWITEMSTRUCT dis) override;

    const CString& GetImagePath() const { return m_imagePath; }
    const CImage& GetImage() const { return m_image; }
    COLORREF GetBackgroundColor() const { return m_backgroundColor; }
    // Whether the opacity preview blends with the picture's own alpha.
    int IsAlphaBlend() const { return m_alphaBlend; }
    const BLENDFUNCTION& GetBlendFunction() const { return m_blend; }

    // --- written by the owner, which then invalidates the control ---------------------------
    int m_position = kPosTopLeft;
    // 0: position preview; any other value: opacity preview.
    int m_opacityMode = 0;
    // Percent, read in opacity mode.
    int m_opacity = 100;

protected:
    void PreSubclassWindow() override;

private:
    void DrawPositionPreview(CDC& dc, const CRect& item);
    void DrawOpacityPreview(CDC& dc, const CRect& item);

    COLORREF m_backgroundColor = RGB(0x11, 0x17, 0x1C);
    CString m_imagePath;
    // Its constant alpha is set from the opacity at each paint.
    BLENDFUNCTION m_blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Gives the picture's size and tells whether one is loaded.
    CImage m_image;
    int m_alphaBlend = 0;
    // The file decoded once for drawing, replaced by every SetImageFile.
    std::unique_ptr<Gdiplus::Image> m_drawImage;
};

} // namespace rf::canvas
