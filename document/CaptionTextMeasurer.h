// How a caption character learns its size: the display-area size and one character's metrics
// in the caption font. The editor measures through DirectWrite; anything that gives an advance
// and a line height for a font, size, weight and style will do.
#pragma once

#include "platform/d2d/ComBase.h"
#include "platform/win/Rect.h"
#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

struct IDWriteFactory;
struct IDWriteTextFormat;
struct CCaptionAttributes;

struct CCaptionCharMetrics {
    float width = 0;
    float widthIncludingTrailingWhitespace = 0;
    float height = 0;
};

class ICaptionTextMeasurer {
public:
    virtual ~ICaptionTextMeasurer() = default;
    // The display area in pixels; a width or height below 1 stops every layout.
    virtual SIZE GetCanvasSize() const = 0;
    // The text in the caption font at caption size / scale, weight 700 when bold, italic when
    // italic, laid out within maxWidth x maxHeight. False when that cannot be made.
    virtual bool Measure(const CString& text, int bold, int italic, float scale, float maxWidth,
                         float maxHeight, CCaptionCharMetrics& out) const = 0;
};

// The caption font of the option group (read under its lock at every call) through a
// DirectWrite factory the caller keeps alive, over the current document's display area.
class CDWriteCaptionMeasurer : public ICaptionTextMeasurer {
public:
    explicit CDWriteCaptionMeasurer(IDWriteFactory* factory) : m_factory(factory) {}
    SIZE GetCanvasSize() const override;
    bool Measure(const CString& text, int bold, int italic, float scale, float maxWidth,
                 float maxHeight, CCaptionCharMetrics& out) const override;

private:
    IDWriteFactory* m_factory; // not owned
};

// A scale that sizes can be divided by.
bool IsUsableCaptionScale(float scale);
// The caption text format: the attributes' family, weight 700 or 400, italic or normal, normal
// stretch, attributes' size / scale, empty locale. Null (logged) when it cannot be made.
ComPtr<IDWriteTextFormat> CreateCaptionTextFormat(IDWriteFactory* factory,
                                                  const CCaptionAttributes& attributes, int bold,
                                                  int italic, float scale);
