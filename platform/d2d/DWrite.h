// The text layer: text formats, laid-out text with its metrics and hit tests, over the
// program's font system. Sizes are device-independent pixels (1/96 inch). Text is drawn by the
// 2-D context's DrawTextLayout once a factory exists.
#pragma once

#include "platform/d2d/ComBase.h"

// What GetLineMetrics answers when the caller's array is too short.
inline constexpr HRESULT E_NOT_SUFFICIENT_BUFFER = HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);

enum DWRITE_FACTORY_TYPE { DWRITE_FACTORY_TYPE_SHARED = 0, DWRITE_FACTORY_TYPE_ISOLATED = 1 };

// The values follow the usual 100 to 900 weight scale, with 400 as regular and 700 as bold, so a
// larger number is a heavier face.
enum DWRITE_FONT_WEIGHT {
    DWRITE_FONT_WEIGHT_THIN = 100,
    DWRITE_FONT_WEIGHT_EXTRA_LIGHT = 200,
    DWRITE_FONT_WEIGHT_LIGHT = 300,
    DWRITE_FONT_WEIGHT_NORMAL = 400,
    DWRITE_FONT_WEIGHT_MEDIUM = 500,
    DWRITE_FONT_WEIGHT_SEMI_BOLD = 600,
    DWRITE_FONT_WEIGHT_BOLD = 700,
    DWRITE_FONT_WEIGHT_EXTRA_BOLD = 800,
    DWRITE_FONT_WEIGHT_BLACK = 900,
};

enum DWRITE_FONT_STYLE {
    DWRITE_FONT_STYLE_NORMAL = 0,
    DWRITE_FONT_STYLE_OBLIQUE = 1,
    DWRITE_FONT_STYLE_ITALIC = 2,
};

// The values are positions on a scale from 1 to 9 with 5 as normal, not a running count. The gaps
// are steps without a name here, so a new name must take its place on the scale.
enum DWRITE_FONT_STRETCH {
    DWRITE_FONT_STRETCH_UNDEFINED = 0,
    DWRITE_FONT_STRETCH_ULTRA_CONDENSED = 1,
    DWRITE_FONT_STRETCH_CONDENSED = 3,
    DWRITE_FONT_STRETCH_NORMAL = 5,
    DWRITE_FONT_STRETCH_EXPANDED = 7,
    DWRITE_FONT_STRETCH_ULTRA_EXPANDED = 9,
};

// Leading and trailing follow the reading direction: leading is the left edge for left-to-right
// text and the right edge for right-to-left text.
enum DWRITE_TEXT_ALIGNMENT {
    DWRITE_TEXT_ALIGNMENT_LEADING = 0,
    DWRITE_TEXT_ALIGNMENT_TRAILING = 1,
    DWRITE_TEXT_ALIGNMENT_CENTER = 2,
    DWRITE_TEXT_ALIGNMENT_JUSTIFIED = 3,
};

// CENTER comes last, so the values don't run from top to bottom. Text 40 high in a box 100 high
// starts at 0 for NEAR, 60 for FAR and 30 for CENTER.
enum DWRITE_PARAGRAPH_ALIGNMENT {
    DWRITE_PARAGRAPH_ALIGNMENT_NEAR = 0,
    DWRITE_PARAGRAPH_ALIGNMENT_FAR = 1,
    DWRITE_PARAGRAPH_ALIGNMENT_CENTER = 2,
};

enum DWRITE_WORD_WRAPPING {
    DWRITE_WORD_WRAPPING_WRAP = 0,
    DWRITE_WORD_WRAPPING_NO_WRAP = 1,
};

enum DWRITE_TRIMMING_GRANULARITY {
    DWRITE_TRIMMING_GRANULARITY_NONE = 0,
    DWRITE_TRIMMING_GRANULARITY_CHARACTER = 1,
    DWRITE_TRIMMING_GRANULARITY_WORD = 2,
};

// Says where text that doesn't fit may be cut. The sign drawn at the cut is passed to SetTrimming
// separately.
struct DWRITE_TRIMMING {
    DWRITE_TRIMMING_GRANULARITY granularity;
    UINT32 delimiter;
    UINT32 delimiterCount;
};

// Counted in WCHAR positions, with the end excluded: start 3 and length 4 cover positions 3 to 6.
struct DWRITE_TEXT_RANGE {
    UINT32 startPosition;
    UINT32 length;
};

// Left and top are relative to the layout box, whose size is repeated in layoutWidth and
// layoutHeight. Text 40 wide, centred in a box 100 wide, has a left of 30.
struct DWRITE_TEXT_METRICS {
    FLOAT left;
    FLOAT top;
    // Leaves out spaces at the line ends; the next field counts them, so the two differ for text
    // such as "ab ".
    FLOAT width;
    FLOAT widthIncludingTrailingWhitespace;
    FLOAT height;
    FLOAT layoutWidth;
    FLOAT layoutHeight;
    UINT32 maxBidiReorderingDepth;
    UINT32 lineCount;
};

struct DWRITE_LINE_METRICS {
    // Includes trailing whitespace and the newline, so a line's first text position is the sum of
    // the lengths before it: after lines of 6 and 4, the third starts at 10.
    UINT32 length;
    UINT32 trailingWhitespaceLength;
    UINT32 newlineLength;
    FLOAT height;
    // Measured down from the top of the line, not from the top of the layout.
    FLOAT baseline;
    BOOL isTrimmed;
};

// Describes the piece of text that was hit. It can span several positions, as when two WCHARs form
// one character, so step by length and not by one.
struct DWRITE_HIT_TEST_METRICS {
    UINT32 textPosition;
    UINT32 length;
    FLOAT left;
    FLOAT top;
    FLOAT width;
    FLOAT height;
    UINT32 bidiLevel;
    BOOL isText;
    BOOL isTrimmed;
};

// The sign drawn where trimming cuts text ("...").
struct IDWriteInlineObject : IUnknown {};

struct IDWriteFontCollection : IUnknown {
    // Indexes from FindFamilyName are below this count when the family exists.
    virtual UINT32 GetFontFamilyCount() = 0;
    // Case-insensitive; exists is FALSE (index UINT_MAX) for a family that is not installed.
    virtual HRESULT FindFamilyName(const WCHAR* familyName, UINT32* index, BOOL* exists) = 0;
};

// Font and paragraph settings without any text. The family, weight, style, stretch and size have
// getters but no setters, so another font needs another format.
struct IDWriteTextFormat : IUnknown {
    virtual HRESULT SetTextAlignment(DWRITE_TEXT_ALIGNMENT alignment) = 0;
    virtual HRESULT SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT alignment) = 0;
    virtual HRESULT SetWordWrapping(DWRITE_WORD_WRAPPING wrapping) = 0;
    virtual HRESULT SetTrimming(const DWRITE_TRIMMING* trimming, IDWriteInlineObject* sign) = 0;
    virtual DWRITE_TEXT_ALIGNMENT GetTextAlignment() = 0;
    virtual DWRITE_PARAGRAPH_ALIGNMENT GetParagraphAlignment() = 0;
    virtual DWRITE_WORD_WRAPPING GetWordWrapping() = 0;
    // Doesn't count the terminating null, while the size passed to GetFontFamilyName must: a
    // five-letter name needs a size of 6.
    virtual UINT32 GetFontFamilyNameLength() = 0;
    virtual HRESULT GetFontFamilyName(WCHAR* name, UINT32 size) = 0;
    virtual DWRITE_FONT_WEIGHT GetFontWeight() = 0;
    virtual DWRITE_FONT_STYLE GetFontStyle() = 0;
    virtual DWRITE_FONT_STRETCH GetFontStretch() = 0;
    // In device-independent pixels, not points: 12 points are 12 * 96 / 72 = 16.
    virtual FLOAT GetFontSize() = 0;
};

// A format bound to a particular text and box. As it derives from the format, alignment, wrapping
// and trimming can be set on the layout itself.
struct IDWriteTextLayout : IDWriteTextFormat {
    virtual HRESULT SetMaxWidth(FLOAT maxWidth) = 0;
    virtual HRESULT SetMaxHeight(FLOAT maxHeight) = 0;
    virtual FLOAT GetMaxWidth() = 0;
    virtual FLOAT GetMaxHeight() = 0;
    virtual HRESULT SetUnderline(BOOL hasUnderline, DWRITE_TEXT_RANGE range) = 0;
    virtual HRESULT SetStrikethrough(BOOL hasStrikethrough, DWRITE_TEXT_RANGE range) = 0;
    virtual HRESULT GetMetrics(DWRITE_TEXT_METRICS* metrics) = 0;
    // E_NOT_SUFFICIENT_BUFFER when more lines exist than maxCount; actualCount says how many.
    virtual HRESULT GetLineMetrics(DWRITE_LINE_METRICS* metrics, UINT32 maxCount,
                                   UINT32* actualCount) = 0;
    // isTrailingHit tells which half of the character was hit. The caret goes to textPosition,
    // plus length for a trailing hit: position 4 with length 1 gives caret 5.
    virtual HRESULT HitTestPoint(FLOAT pointX, FLOAT pointY, BOOL* isTrailingHit, BOOL* isInside,
                                 DWRITE_HIT_TEST_METRICS* metrics) = 0;
    // The reverse of HitTestPoint: gives the place of a text position, at the leading edge of the
    // character when isTrailingHit is FALSE and at its trailing edge otherwise.
    virtual HRESULT HitTestTextPosition(UINT32 textPosition, BOOL isTrailingHit, FLOAT* pointX,
                                        FLOAT* pointY, DWRITE_HIT_TEST_METRICS* metrics) = 0;
};

struct IDWriteFactory : IUnknown {
    virtual HRESULT GetSystemFontCollection(IDWriteFontCollection** collection,
                                            BOOL checkForUpdates = FALSE) = 0;
    // collection may be null (the installed fonts); locale is accepted and not used.
    virtual HRESULT CreateTextFormat(const WCHAR* familyName, IDWriteFontCollection* collection,
                                     DWRITE_FONT_WEIGHT weight, DWRITE_FONT_STYLE style,
                                     DWRITE_FONT_STRETCH stretch, FLOAT fontSize,
                                     const WCHAR* localeName, IDWriteTextFormat** format) = 0;
    // The text is given by pointer and length, so it needs no terminating null. maxWidth and
    // maxHeight are the box in which the alignments apply.
    virtual HRESULT CreateTextLayout(const WCHAR* string, UINT32 length, IDWriteTextFormat* format,
                                     FLOAT maxWidth, FLOAT maxHeight,
                                     IDWriteTextLayout** layout) = 0;
    virtual HRESULT CreateEllipsisTrimmingSign(IDWriteTextFormat* format,
                                               IDWriteInlineObject** sign) = 0;
};

// Each ID must stay paired with its interface: callers pass rf_uuidof of a type and cast the
// returned pointer to that type, as DrawText of the DC target does with IDWriteFactory.
RF_DECLARE_IID(IDWriteInlineObject, "8339FDE3-106F-47AB-8373-1C6295EB10B3");
RF_DECLARE_IID(IDWriteFontCollection, "A84CEE02-3EEA-4EEE-A827-87C1A02A0FCC");
RF_DECLARE_IID(IDWriteTextFormat, "9C906818-31D7-4FD3-A151-7C5E225DB55A");
RF_DECLARE_IID(IDWriteTextLayout, "53737037-6D14-410B-9BFE-0B182BB70961");
RF_DECLARE_IID(IDWriteFactory, "B859EE5A-D838-4B5B-A2E8-1ADC7D93DB48");

// A factory with one reference held by the caller. Shared and isolated factories behave alike.
// E_FAIL before the application object exists (there are no fonts yet).
HRESULT DWriteCreateFactory(DWRITE_FACTORY_TYPE type, REFIID iid, IUnknown** factory);
