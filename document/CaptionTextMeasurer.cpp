/*
 * Turns the caption-wide font settings into a DirectWrite text format and measures text with it.
 * Measure reads the current attributes afresh on each call, has CreateCaptionTextFormat build the
 * format, lays the text out and copies three metrics to the caller. Character drawing builds its
 * format through the same function, so measured and drawn glyphs agree in family, weight, style
 * and size.
 */
#include "document/CaptionTextMeasurer.h"

#include "document/CurrentDocument.h"
#include "document/ProjectFile.h"
#include "document/TDocument.h"
#include "platform/d2d/DWrite.h"
#include "platform/win/Log.h"
#include "settings/CaptionOptions.h"

#include <cmath>

// NaN and infinity fail isfinite, and zero and negatives fail the comparison, so dividing a font
// size by an accepted scale can neither divide by zero nor turn it negative.
bool IsUsableCaptionScale(float scale) {
    return std::isfinite(scale) && scale > 0;
}

ComPtr<IDWriteTextFormat> CreateCaptionTextFormat(IDWriteFactory* factory,
                                                  const CCaptionAttributes& attributes, int bold,
                                                  int italic, float scale) {
    ComPtr<IDWriteTextFormat> format;
    if (!factory || !IsUsableCaptionScale(scale))
        return format;
    // The size is divided by the scale: size 48 at scale 2 gives a 24-unit font.
    const HRESULT hr = factory->CreateTextFormat(
        attributes.fontType.GetString(), nullptr,
        bold ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_NORMAL,
        italic ? DWRITE_FONT_STYLE_ITALIC : DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
        static_cast<float>(attributes.fontSize) / scale, L"", &format);
    if (FAILED(hr)) {
        LogError("canvas", "caption text format %ls: 0x%08x", attributes.fontType.GetString(),
                 static_cast<unsigned>(hr));
        // Callers detect failure by a null pointer alone, so the result is reset explicitly.
        format = ComPtr<IDWriteTextFormat>();
    }
    return format;
}

SIZE CDWriteCaptionMeasurer::GetCanvasSize() const {
    const std::shared_ptr<CCanvasDimensionSettings> canvas = GetCanvasScaleSetting();
    // Without a canvas the size is 0 x 0, which LimitsOf rejects, so characters keep their earlier
    // boxes.
    if (!canvas)
        return {0, 0};
    return {canvas->width, canvas->height};
}

bool CDWriteCaptionMeasurer::Measure(const CString& text, int bold, int italic, float scale,
                                     float maxWidth, float maxHeight,
                                     CCaptionCharMetrics& out) const {
    ComPtr<IDWriteTextFormat> format =
        CreateCaptionTextFormat(m_factory, CurrentCaptionAttributes(), bold, italic, scale);
    if (!format)
        return false;
    ComPtr<IDWriteTextLayout> layout;
    HRESULT hr =
        m_factory->CreateTextLayout(text.GetString(), static_cast<UINT32>(text.GetLength()),
                                    format.Get(), maxWidth, maxHeight, &layout);
    DWRITE_TEXT_METRICS metrics{};
    if (SUCCEEDED(hr))
        hr = layout->GetMetrics(&metrics);
    if (FAILED(hr)) {
        LogError("canvas", "caption text layout: 0x%08x", static_cast<unsigned>(hr));
        return false;
    }
    // Written after both calls succeed; on failure the caller's metrics stay as they were.
    out.width = metrics.width;
    out.widthIncludingTrailingWhitespace = metrics.widthIncludingTrailingWhitespace;
    out.height = metrics.height;
    return true;
}
