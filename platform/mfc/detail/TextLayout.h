// The layout of DrawText: prefixes, line breaks, word wrapping, ellipses and alignment, over a
// measuring function so that the rules can be checked with exact widths.
#pragma once

#include "platform/win/Rect.h"

#include <string>
#include <string_view>
#include <vector>

namespace rf::mfc::detail {

class TextMeasurer {
public:
    virtual ~TextMeasurer() = default;
    virtual int Width(std::wstring_view text) const = 0;
    virtual int LineHeight() const = 0;
};

struct LaidOutLine {
    std::wstring text;
    int x = 0; // left edge of the line
    int y = 0; // top edge of the line
    int width = 0;
    int underline = -1; // index in text of the character a prefix "&" underlines
};

struct TextLayout {
    std::vector<LaidOutLine> lines;
    RECT extent{0, 0, 0, 0}; // what DT_CALCRECT reports
    int result = 0;          // DrawText's return value
};

// "..." as Windows draws it: three full stops.
inline constexpr std::wstring_view kEllipsis = L"...";

TextLayout LayOutText(std::wstring_view text, const RECT& rc, UINT format,
                      const TextMeasurer& measure);

// The single-line ellipsis forms, exposed for their own tests.
std::wstring EndEllipsis(std::wstring_view text, int width, const TextMeasurer& measure);
std::wstring WordEllipsis(std::wstring_view text, int width, const TextMeasurer& measure);
std::wstring PathEllipsis(std::wstring_view text, int width, const TextMeasurer& measure);

} // namespace rf::mfc::detail
