// The caption picture: a caption's text laid out inside the display area's text box and drawn,
// over a rounded background box, into a bitmap of its own. The caption layer keeps the result.
#pragma once

#include "effects/Direct2DContextWrapper.h"
#include "platform/d2d/DWrite.h"
#include "platform/win/String.h"

#include <memory>
#include <vector>

class CTextInfo;

// The caption-wide values the picture takes from the caption option group.
struct CaptionTextOptions {
    CString family = L"Tahoma";    // "CaptionFontType"
    int fontSize = 36;             // "CaptionFontSize"
    int alignment = 2;             // "CaptionAlignmentPreset": 0 normal, 1 left, 2 centre, 3 right
    COLORREF bkgColor = 0;         // "CaptionBkgColor"
    int opacity = 100;             // "CaptionOpacoity", percent
    COLORREF textColor = 0xFFFFFF; // "CaptionTextColor"
};

// Each value read on its own under the group's lock, which is let go again at once; the
// defaults without a settings object.
CaptionTextOptions ReadCaptionTextOptions();

// "CaptionPosition" of the caption group: 0 bottom, 1 centre, anything else top; 0 without one.
int ReadCaptionPosition();
// The canvas row (downwards from the top) of the top of a caption bitmap h rows high on a canvas
// H rows high at that position.
float CaptionBitmapTop(int position, float canvasHeight, float bitmapHeight);

// The text box of a W x H display area.
struct CaptionTextBox {
    float margin = 0;    // m = W x 0.1
    int right = 0;       // R
    int left = 0;        // L0
    int width = 0;       // BW = R - L0
    int heightLimit = 0; // HL
};
CaptionTextBox MakeCaptionTextBox(int width, int height);

// What the measuring pass found, in bitmap pixels (y downwards, the text's top at 20).
struct CaptionTextGeometry {
    struct Line {
        float x = 0;       // the line's start; 0 means the block's left edge
        int lastIndex = 0; // its last character within its paragraph
    };
    std::vector<Line> lines;
    float firstHeight = 0; // G
    float italicWidth = 0; // U
    float totalHeight = 0; // S
    float widest = 0;      // T
    float blockLeft = 0;   // x0
    float blockRight = 0;  // X
    int bitmapWidth = 0;
    int bitmapHeight = 0;
    // The background box.
    D2D1_RECT_F box{0, 0, 0, 0};
};

class CCaptionTextRenderer {
public:
    CCaptionTextRenderer(std::shared_ptr<CDirect2DContextWrapper> context, IDWriteFactory* factory,
                         int width, int height, CaptionTextOptions options);

    // The measuring pass alone; false when nothing was measured.
    bool Measure(const CTextInfo& text, CaptionTextGeometry& geometry) const;
    // Measures and draws; none when there is nothing to draw or no bitmap could be made.
    ComPtr<ID2D1Bitmap1> Render(const CTextInfo& text,
                                CaptionTextGeometry* geometry = nullptr) const;

private:
    struct Glyph;
    // The layout of one character; false when its text format could not be made.
    bool LayOut(const class CCharacterInfo& character, float maxHeight, Glyph& glyph) const;
    void Draw(const CTextInfo& text, const CaptionTextGeometry& geometry,
              ID2D1DeviceContext* context) const;
    float LineStart(float lineWidth) const;

    std::shared_ptr<CDirect2DContextWrapper> m_context;
    ComPtr<IDWriteFactory> m_factory;
    int m_width;
    int m_height;
    CaptionTextOptions m_options;
    CaptionTextBox m_box;
};

// A new target bitmap of the size in B8G8R8A8, never taken from the wrapper's free cache,
// cleared to the colour; none for a size of 0 or less or when it cannot be made.
ComPtr<ID2D1Bitmap1>
CreateClearedTargetBitmap(const std::shared_ptr<CDirect2DContextWrapper>& context, int width,
                          int height, const D2D1_COLOR_F& color);
