/*
 * Turns a caption's text into a bitmap in two passes. The measuring pass lays out one character at
 * a time, breaks lines inside the text box and records in a CaptionTextGeometry where lines start
 * and end. The drawing pass repeats the layouts and follows those recorded lines, so both passes
 * must skip, stop and count characters alike. Render joins them: it measures, makes a bitmap of
 * the measured size, points the device context at it, draws and puts the old target back.
 */
#include "canvas/CaptionTextRenderer.h"

#include "document/CharacterInfo.h"
#include "document/ParagraphInfo.h"
#include "document/TextInfo.h"
#include "effects/Direct2DUtils.h"
#include "platform/win/Log.h"
#include "settings/Options.h"

#include <algorithm>
#include <cmath>

namespace {

// Reads one value of the caption group under its lock; the fallback without a group.
template <typename Value, typename Read>
Value ReadCaptionValue(Value fallback, Read read) {
    COptions* options = GetOptions();
    if (!options)
        return fallback;
    // The guard lives until the function returns, so the reader runs under the lock and its result
    // is copied out before the lock goes.
    LockedHolderGuard<CCaptionOptions> guard(options->GetCaptionOptions());
    const CCaptionOptions* captions = guard.LockOptionsGroup();
    return captions ? read(*captions) : fallback;
}

// A child that is not a character stays in the list as null, so an index here equals the child's
// index in the paragraph, which is what lastIndex counts in. Both passes stop at a null entry. The
// pointers are borrowed from the paragraph.
std::vector<const CCharacterInfo*> CharactersOf(const CParagraphInfo& paragraph) {
    std::vector<const CCharacterInfo*> characters;
    for (const TextNodePtr& node : paragraph.GetChildren())
        characters.push_back(dynamic_cast<const CCharacterInfo*>(node.get()));
    return characters;
}

std::vector<std::shared_ptr<CParagraphInfo>> ParagraphsOf(const CTextInfo& text) {
    std::vector<std::shared_ptr<CParagraphInfo>> paragraphs;
    for (const TextNodePtr& node : text.GetChildren())
        if (auto paragraph = std::dynamic_pointer_cast<CParagraphInfo>(node))
            paragraphs.push_back(std::move(paragraph));
    return paragraphs;
}

} // namespace

// The lock is released between the reads, so a write in between can leave old and new options
// mixed in one result.
CaptionTextOptions ReadCaptionTextOptions() {
    CaptionTextOptions o;
    o.family = ReadCaptionValue(o.family, [](const CCaptionOptions& c) { return c.fontType; });
    o.fontSize = ReadCaptionValue(o.fontSize, [](const CCaptionOptions& c) { return c.fontSize; });
    o.alignment =
        ReadCaptionValue(o.alignment, [](const CCaptionOptions& c) { return c.alignmentPreset; });
    o.bkgColor = ReadCaptionValue(o.bkgColor, [](const CCaptionOptions& c) { return c.bkgColor; });
    o.opacity = ReadCaptionValue(o.opacity, [](const CCaptionOptions& c) { return c.opacity; });
    o.textColor =
        ReadCaptionValue(o.textColor, [](const CCaptionOptions& c) { return c.textColor; });
    return o;
}

int ReadCaptionPosition() {
    return ReadCaptionValue(0, [](const CCaptionOptions& c) { return c.position; });
}

// With a canvas 1080 high and a bitmap 127 high, position 0 gives 953, position 1 gives 476.5 and
// other values give 0.
float CaptionBitmapTop(int position, float canvasHeight, float bitmapHeight) {
    if (position == 0)
        return canvasHeight - bitmapHeight;
    if (position == 1)
        return (canvasHeight - bitmapHeight) * 0.5f;
    return 0.f;
}

// A 1000 x 500 area gives margin 100, left 100, right 900, width 800 and a height limit of 500 x
// 0.8 - 20 - 20 = 360. A very low area makes the limit 0 or negative.
CaptionTextBox MakeCaptionTextBox(int width, int height) {
    CaptionTextBox box;
    box.margin = float(width) * 0.1f;
    box.right = int(float(width) - box.margin);
    box.left = int(box.margin);
    box.width = box.right - box.left;
    box.heightLimit = int(double(height) * 0.8 - 20.0) - 20;
    return box;
}

ComPtr<ID2D1Bitmap1>
CreateClearedTargetBitmap(const std::shared_ptr<CDirect2DContextWrapper>& context, int width,
                          int height, const D2D1_COLOR_F& color) {
    if (!context || width <= 0 || height <= 0)
        return {};
    ComPtr<ID2D1DeviceContext> dc = context->GetDeviceContext();
    if (!dc)
        return {};
    const auto properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ComPtr<ID2D1Bitmap1> bitmap;
    const HRESULT hr =
        dc->CreateBitmap({UINT32(width), UINT32(height)}, nullptr, 0, &properties, &bitmap);
    if (FAILED(hr) || !bitmap) {
        LogError("canvas", "target bitmap %dx%d: 0x%08x", width, height, unsigned(hr));
        return {};
    }
    // The device context is shared, so the target that was set before is kept and put back once
    // the bitmap is cleared.
    ComPtr<ID2D1Image> previous;
    dc->GetTarget(&previous);
    dc->SetTarget(bitmap.Get());
    dc->Clear(&color);
    dc->SetTarget(previous.Get());
    return bitmap;
}

struct CCaptionTextRenderer::Glyph {
    ComPtr<IDWriteTextLayout> layout;
    DWRITE_TEXT_METRICS metrics{};
    float advance = 0;
    bool isSpace = false;
};

// The text box is worked out once from the size given here, so another display size needs another
// renderer.
CCaptionTextRenderer::CCaptionTextRenderer(std::shared_ptr<CDirect2DContextWrapper> context,
                                           IDWriteFactory* factory, int width, int height,
                                           CaptionTextOptions options)
    : m_context(std::move(context)), m_factory(factory), m_width(width), m_height(height),
      m_options(std::move(options)), m_box(MakeCaptionTextBox(width, height)) {}

bool CCaptionTextRenderer::LayOut(const CCharacterInfo& character, float maxHeight,
                                  Glyph& glyph) const {
    ComPtr<IDWriteTextFormat> format;
    HRESULT hr = m_factory->CreateTextFormat(
        m_options.family.GetString(), nullptr,
        character.GetBold() ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL,
        character.GetItalic() ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL,
        DWRITE_FONT_STRETCH_NORMAL, float(m_options.fontSize), L"", &format);
    if (FAILED(hr) || !format)
        return false;
    const CString text = character.GetText();
    hr = m_factory->CreateTextLayout(text.GetString(), UINT32(text.GetLength()), format.Get(),
                                     float(m_box.width), maxHeight, &glyph.layout);
    if (FAILED(hr) || !glyph.layout)
        return false;
    glyph.layout->GetMetrics(&glyph.metrics);
    glyph.isSpace = text == L" ";
    // DirectWrite leaves trailing blanks out of width, which makes it 0 for a lone space; the
    // width with whitespace keeps the gap between words.
    glyph.advance =
        glyph.isSpace ? glyph.metrics.widthIncludingTrailingWhitespace : glyph.metrics.width;
    return true;
}

// Works in whole pixels, the width rounded to the nearest. With left 100, right 900 and a width of
// 300.4, n is 300: alignment 3 starts at 600, alignment 2 at (900 - 300 - 100) / 2 + 100 = 350.
// The 0 of the other alignments is a marker that Draw replaces by the block's left edge.
float CCaptionTextRenderer::LineStart(float lineWidth) const {
    const int n = int(double(lineWidth) + 0.5);
    switch (m_options.alignment) {
    case 3:
        return float(m_box.right - n);
    case 2:
        return float((m_box.right - n - m_box.left) / 2 + m_box.left);
    default:
        return 0.f;
    }
}

bool CCaptionTextRenderer::Measure(const CTextInfo& text, CaptionTextGeometry& g) const {
    g = CaptionTextGeometry();
    if (!m_factory)
        return false;
    const float limit = float(m_box.heightLimit);
    const float boxWidth = float(m_box.width);
    bool overflow = false;
    for (const auto& paragraph : ParagraphsOf(text)) {
        if (overflow)
            break;
        const std::vector<const CCharacterInfo*> characters = CharactersOf(*paragraph);
        float lineWidth = 0, widest = 0, height = 0;
        int lastSpace = -1;
        float widthAfterSpace = 0;
        int lineStart = 0;
        g.lines.push_back({});
        for (int k = 0; k < int(characters.size());) {
            const CCharacterInfo* character = characters[std::size_t(k)];
            if (!character || !character->GetFits())
                break;
            Glyph glyph;
            if (!LayOut(*character, limit, glyph)) {
                ++k;
                continue;
            }
            if (g.firstHeight == 0)
                g.firstHeight = glyph.metrics.height;
            // An italic space has a width of 0 and so leaves this open for the next italic
            // character. The value later widens the background box.
            if (g.italicWidth == 0 && character->GetItalic())
                g.italicWidth = glyph.metrics.width;
            if (height == 0) {
                if (glyph.metrics.height + g.totalHeight > limit ||
                    glyph.metrics.widthIncludingTrailingWhitespace + lineWidth > boxWidth) {
                    overflow = true;
                    break;
                }
                height = glyph.metrics.height;
            }
            if (glyph.isSpace) {
                lastSpace = k;
                widthAfterSpace = float(int(glyph.advance + lineWidth));
            }
            lineWidth += glyph.advance;
            // The comparison is strict, so a line that fills the box exactly breaks too. In a box
            // 800 wide, 795 plus an advance of 12 gives 807 and goes on to the break.
            if (lineWidth < boxWidth) {
                widest = std::max(widest, lineWidth);
                g.lines.back().lastIndex = k;
                ++k;
                continue;
            }
            // With the last space at index 9 and the overflow at 14, the line ends at 9 and k goes
            // back to 10, so those characters are laid out again on the next line. Without a space
            // the line ends before k, and k's advance is taken off again.
            int lineEnd, next;
            if (lastSpace >= 0) {
                lineWidth = widthAfterSpace;
                lineEnd = lastSpace;
                next = lastSpace + 1;
                // The used space must be forgotten, or the next overflow would break at it again
                // and k would keep going back.
                lastSpace = -1;
            } else if (k > lineStart) {
                lineWidth -= glyph.advance;
                lineEnd = k - 1;
                next = k;
            } else {
                // A character wider than the box alone keeps its line, or the break never ends.
                lineEnd = k;
                next = k + 1;
            }
            widest = std::max(widest, lineWidth);
            if (glyph.metrics.height + g.totalHeight > limit) {
                overflow = true;
                break;
            }
            height += glyph.metrics.height;
            g.lines.back().x = LineStart(lineWidth);
            g.lines.back().lastIndex = lineEnd;
            g.lines.push_back({});
            lineWidth = 0;
            lineStart = next;
            k = next;
        }
        // A paragraph without laid-out characters, such as a blank line, takes one row of the
        // first character's height; ahead of any character that is still 0.
        if (height == 0)
            height = g.firstHeight;
        g.lines.back().x = LineStart(lineWidth);
        g.widest = std::max(g.widest, widest);
        g.totalHeight += height;
    }
    if (g.widest == 0 || g.totalHeight == 0)
        return false;
    const float boxLeft = float(m_box.left);
    // Alignment 0 centres the block as a whole while its lines share one left edge; alignment 2
    // also centres each line through LineStart.
    switch (m_options.alignment) {
    case 0:
    case 2:
        g.blockLeft = (boxWidth - g.widest) * 0.5f + boxLeft;
        break;
    case 3:
        g.blockLeft = float(m_box.right) - g.widest;
        break;
    default:
        g.blockLeft = boxLeft;
        break;
    }
    g.blockRight = g.blockLeft + g.widest;
    g.bitmapWidth = int(2 * m_box.margin + boxWidth);
    g.bitmapHeight = int(g.totalHeight + 0.5f) + 40;
    const float u = g.italicWidth;
    // The box reaches 8 beyond the text at top and bottom. The italic width adds room at the
    // sides: 30 gives 18 on the left and 10 + 8 + 15 = 33 on the right.
    g.box = {g.blockLeft - (u / 3 + 8), 12.f, g.blockRight + u / 3 + 8 + u * 0.5f,
             20.f + g.totalHeight + 8};
    return true;
}

void CCaptionTextRenderer::Draw(const CTextInfo& text, const CaptionTextGeometry& g,
                                ID2D1DeviceContext* dc) const {
    ComPtr<ID2D1Factory1> factory = m_context->GetFactory();
    ComPtr<ID2D1SolidColorBrush> background, ink;
    dc->CreateSolidColorBrush(ColorRefToD2DColor(m_options.bkgColor, m_options.opacity),
                              &background);
    dc->CreateSolidColorBrush(ColorRefToD2DColor(m_options.textColor, 100), &ink);
    ComPtr<ID2D1RoundedRectangleGeometry> box;
    if (factory)
        factory->CreateRoundedRectangleGeometry({g.box, 8.f, 8.f}, &box);
    if (box && background)
        dc->FillGeometry(box.Get(), background.Get(), nullptr);
    if (!ink)
        return;

    const float bottom = 20.f + g.totalHeight;
    const float maxHeight = float(int(g.totalHeight + 0.5f));
    const std::size_t lineCount = g.lines.size();
    auto startOf = [&](std::size_t line) {
        return g.lines[line].x != 0 ? g.lines[line].x : g.blockLeft;
    };
    float penY = 20.f, lineHeight = 0;
    std::size_t line = 0;
    for (const auto& paragraph : ParagraphsOf(text)) {
        if (line >= lineCount)
            return;
        float penX = startOf(line);
        const std::vector<const CCharacterInfo*> characters = CharactersOf(*paragraph);
        for (int k = 0; k < int(characters.size()); ++k) {
            const CCharacterInfo* character = characters[std::size_t(k)];
            if (!character || !character->GetFits())
                break;
            Glyph glyph;
            if (!LayOut(*character, maxHeight, glyph))
                continue;
            if (character->GetUnderline())
                glyph.layout->SetUnderline(TRUE, {0, 1});
            if (lineHeight == 0)
                lineHeight = glyph.metrics.height;
            // Stops before a row that would pass the measured bottom; 0.001 absorbs float
            // rounding. With rows of 43.5 and a bottom of 107, the second row ends at 63.5 + 43.5
            // = 107 and is still drawn.
            if (penY + lineHeight - bottom > 0.001f)
                return;
            if (k > g.lines[line].lastIndex || penX + glyph.advance > g.blockRight + 0.5f) {
                penY += lineHeight;
                if (++line >= lineCount)
                    return;
                penX = startOf(line);
            }
            dc->DrawTextLayout({penX, penY}, glyph.layout.Get(), ink.Get());
            penX += glyph.advance;
        }
        // Measure gave the paragraph a line of its own even when it was empty, so this step keeps
        // the index matched to the recorded lines.
        ++line;
        penY += lineHeight;
    }
}

ComPtr<ID2D1Bitmap1> CCaptionTextRenderer::Render(const CTextInfo& text,
                                                  CaptionTextGeometry* geometryOut) const {
    CaptionTextGeometry geometry;
    if (!m_context || !Measure(text, geometry))
        return {};
    // Handed over before the bitmap is made, so the caller has the geometry even if that fails;
    // after a failed measurement it stays untouched.
    if (geometryOut)
        *geometryOut = geometry;
    ComPtr<ID2D1Bitmap1> bitmap = CreateClearedTargetBitmap(
        m_context, geometry.bitmapWidth, geometry.bitmapHeight, D2D1::ColorF(0, 0, 0, 0));
    if (!bitmap)
        return {};
    ComPtr<ID2D1DeviceContext> dc = m_context->GetDeviceContext();
    ComPtr<ID2D1Image> previous;
    dc->GetTarget(&previous);
    dc->SetTarget(bitmap.Get());
    const D2D1_COLOR_F clear = D2D1::ColorF(0, 0, 0, 0);
    dc->Clear(&clear);
    Draw(text, geometry, dc.Get());
    dc->SetTarget(previous.Get());
    return bitmap;
}
