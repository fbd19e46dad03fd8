// The scalar types, enumerations, colours and geometry records of the GDI+ layer.
#pragma once

#include "platform/win/WinTypes.h"

#include <cmath>

namespace Gdiplus {

using REAL = float;
using ARGB = DWORD;
using PixelFormat = INT;
using GraphicsState = UINT;
using LANGID = WORD;
// Never defined here: the handle is an opaque pointer with a type of its own, so other handles do
// not convert to it.
struct HPALETTE__;
using HPALETTE = HPALETTE__*;

// Ok is zero, so a status used as a condition is true on failure. The numbers are those of GDI+,
// which callers may store or log, so new entries must not shift them.
enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
    FontFamilyNotFound = 14,
    FontStyleNotFound = 15,
    NotTrueTypeFont = 16,
    UnsupportedGdiplusVersion = 17,
    GdiplusNotInitialized = 18,
    PropertyNotFound = 19,
    PropertyNotSupported = 20,
};

// The base of the three enumerations below, which reuse -1 to 2 for their first entries and count
// on from 3. Changing a value here renumbers them.
enum QualityMode {
    QualityModeInvalid = -1,
    QualityModeDefault = 0,
    QualityModeLow,
    QualityModeHigh
};

enum SmoothingMode {
    SmoothingModeInvalid = QualityModeInvalid,
    SmoothingModeDefault = QualityModeDefault,
    SmoothingModeHighSpeed = QualityModeLow,
    SmoothingModeHighQuality = QualityModeHigh,
    // Counts on from HighQuality, so None is 3 and AntiAlias 4.
    SmoothingModeNone,
    SmoothingModeAntiAlias,
    SmoothingModeAntiAlias8x4 = SmoothingModeAntiAlias,
    // The 8x4 name before it repeats 4, so this becomes 5 and stays distinct from AntiAlias.
    SmoothingModeAntiAlias8x8,
};

enum InterpolationMode {
    InterpolationModeInvalid = QualityModeInvalid,
    InterpolationModeDefault = QualityModeDefault,
    InterpolationModeLowQuality = QualityModeLow,
    InterpolationModeHighQuality = QualityModeHigh,
    // From here the values run from 3 for Bilinear to 7 for HighQualityBicubic; the order of the
    // entries fixes them.
    InterpolationModeBilinear,
    InterpolationModeBicubic,
    InterpolationModeNearestNeighbor,
    InterpolationModeHighQualityBilinear,
    InterpolationModeHighQualityBicubic,
};

enum PixelOffsetMode {
    PixelOffsetModeInvalid = QualityModeInvalid,
    PixelOffsetModeDefault = QualityModeDefault,
    PixelOffsetModeHighSpeed = QualityModeLow,
    PixelOffsetModeHighQuality = QualityModeHigh,
    PixelOffsetModeNone,
    PixelOffsetModeHalf,
};

enum CompositingMode { CompositingModeSourceOver, CompositingModeSourceCopy };

enum TextRenderingHint {
    TextRenderingHintSystemDefault = 0,
    TextRenderingHintSingleBitPerPixelGridFit,
    TextRenderingHintSingleBitPerPixel,
    TextRenderingHintAntiAliasGridFit,
    TextRenderingHintAntiAlias,
    TextRenderingHintClearTypeGridFit,
};

// Points are 1/72 inch, document units 1/300 inch. Font sizes are converted from these at 96 dpi.
enum Unit {
    UnitWorld,
    UnitDisplay,
    UnitPixel,
    UnitPoint,
    UnitInch,
    UnitDocument,
    UnitMillimeter,
};

// Alternate fills by the even-odd rule, Winding by the nonzero rule.
enum FillMode { FillModeAlternate, FillModeWinding };

// The last two differ in direction: Exclude keeps the old area minus the new one, Complement the
// new area minus the old one.
enum CombineMode {
    CombineModeReplace,
    CombineModeIntersect,
    CombineModeUnion,
    CombineModeXor,
    CombineModeExclude,
    CombineModeComplement,
};

// Prepend applies the new transform before the existing one, Append after it.
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };

enum DashStyle {
    DashStyleSolid,
    DashStyleDash,
    DashStyleDot,
    DashStyleDashDot,
    DashStyleDashDotDot,
    DashStyleCustom,
};

enum LineJoin { LineJoinMiter = 0, LineJoinBevel = 1, LineJoinRound = 2, LineJoinMiterClipped = 3 };

enum LineCap {
    LineCapFlat = 0,
    LineCapSquare = 1,
    LineCapRound = 2,
    LineCapTriangle = 3,
};

// FlipXY is 3, which equals FlipX | FlipY, but Clamp is 4 and no flag, so compare whole values as
// the brushes do.
enum WrapMode {
    WrapModeTile,
    WrapModeTileFlipX,
    WrapModeTileFlipY,
    WrapModeTileFlipXY,
    WrapModeClamp
};

enum LinearGradientMode {
    LinearGradientModeHorizontal,
    LinearGradientModeVertical,
    LinearGradientModeForwardDiagonal,
    LinearGradientModeBackwardDiagonal,
};

enum ColorMatrixFlags {
    ColorMatrixFlagsDefault = 0,
    ColorMatrixFlagsSkipGrays = 1,
    ColorMatrixFlagsAltGray = 2
};

enum ColorAdjustType {
    ColorAdjustTypeDefault,
    ColorAdjustTypeBitmap,
    ColorAdjustTypeBrush,
    ColorAdjustTypePen,
    ColorAdjustTypeText,
};

// Bits to be combined: reading and writing together is 3.
enum ImageLockMode {
    ImageLockModeRead = 0x0001,
    ImageLockModeWrite = 0x0002,
    ImageLockModeUserInputBuf = 0x0004,
};

// Bits to be combined, where BoldItalic is just 1 | 2 and bold with underline is 5. Test with a
// mask, since comparing with FontStyleBold misses such combinations.
enum FontStyle {
    FontStyleRegular = 0,
    FontStyleBold = 1,
    FontStyleItalic = 2,
    FontStyleBoldItalic = 3,
    FontStyleUnderline = 4,
    FontStyleStrikeout = 8,
};

enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };

// Each entry is a single bit, so they can be joined with | and tested one by one.
enum StringFormatFlags {
    StringFormatFlagsDirectionRightToLeft = 0x00000001,
    StringFormatFlagsDirectionVertical = 0x00000002,
    StringFormatFlagsNoFitBlackBox = 0x00000004,
    StringFormatFlagsDisplayFormatControl = 0x00000020,
    StringFormatFlagsNoFontFallback = 0x00000400,
    StringFormatFlagsMeasureTrailingSpaces = 0x00000800,
    StringFormatFlagsNoWrap = 0x00001000,
    StringFormatFlagsLineLimit = 0x00002000,
    StringFormatFlagsNoClip = 0x00004000,
};

enum StringTrimming {
    StringTrimmingNone = 0,
    StringTrimmingCharacter = 1,
    StringTrimmingWord = 2,
    StringTrimmingEllipsisCharacter = 3,
    StringTrimmingEllipsisWord = 4,
    StringTrimmingEllipsisPath = 5,
};

// Pixel formats: index | bits per pixel << 8 | flags, as the values callers store.
inline constexpr PixelFormat PixelFormatIndexed = 0x00010000;
// The flags start at bit 16, clear of the index in the low byte and the bit count in the second.
inline constexpr PixelFormat PixelFormatGDI = 0x00020000;
inline constexpr PixelFormat PixelFormatAlpha = 0x00040000;
// Set when the colour channels are already multiplied by alpha; only the PARGB format below
// carries it.
inline constexpr PixelFormat PixelFormatPAlpha = 0x00080000;
inline constexpr PixelFormat PixelFormatCanonical = 0x00200000;
inline constexpr PixelFormat PixelFormat24bppRGB = 8 | (24 << 8) | PixelFormatGDI;
inline constexpr PixelFormat PixelFormat32bppRGB = 9 | (32 << 8) | PixelFormatGDI;
// Works out as 0x0A | 0x2000 | 0x40000 | 0x20000 | 0x200000 = 0x26200A.
inline constexpr PixelFormat PixelFormat32bppARGB =
    10 | (32 << 8) | PixelFormatAlpha | PixelFormatGDI | PixelFormatCanonical;
inline constexpr PixelFormat PixelFormat32bppPARGB =
    11 | (32 << 8) | PixelFormatAlpha | PixelFormatPAlpha | PixelFormatGDI;

// Gives bits, not bytes: 0x26200A shifted by 8 is 0x2620, whose low byte 0x20 is 32. Divide by 8
// for a pixel stride.
inline constexpr UINT GetPixelFormatSize(PixelFormat format) {
    return (format >> 8) & 0xff;
}

// One colour packed as 0xAARRGGBB, not premultiplied by the class itself. A COLORREF has red and
// blue the other way round and no alpha, so go through the conversions below.
class Color {
public:
    static constexpr ARGB AlphaShift = 24, RedShift = 16, GreenShift = 8, BlueShift = 0;
    enum : ARGB {
        Black = 0xff000000,
        White = 0xffffffff,
        // White with zero alpha, so a test for the value 0 does not recognise it.
        Transparent = 0x00ffffff,
        Red = 0xffff0000,
        // Half-intensity green, as in the web colour of that name; full green would be 0xff00ff00.
        Green = 0xff008000,
        Blue = 0xff0000ff,
    };

    // Opaque black, not transparent.
    constexpr Color() : m_argb(Black) {}
    constexpr Color(BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(255, r, g, b)) {}
    constexpr Color(BYTE a, BYTE r, BYTE g, BYTE b) : m_argb(MakeARGB(a, r, g, b)) {}
    // Implicit, so a plain number converts too and is read as ARGB: 0x0000ff has zero alpha and is
    // invisible, not opaque blue.
    constexpr Color(ARGB argb) : m_argb(argb) {}

    static constexpr ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
        // Each byte is widened to unsigned before its shift; as a promoted int, an alpha of 128 or
        // more would shift into the sign bit. (255, 255, 128, 0) gives 0xffff8000.
        return ARGB(b) | ARGB(g) << GreenShift | ARGB(r) << RedShift | ARGB(a) << AlphaShift;
    }
    constexpr BYTE GetA() const { return BYTE(m_argb >> AlphaShift); }
    constexpr BYTE GetAlpha() const { return GetA(); }
    // The cast to BYTE drops the channels above: 0xffff8000 shifted by 16 is 0xffff, of which 0xff
    // remains.
    constexpr BYTE GetR() const { return BYTE(m_argb >> RedShift); }
    constexpr BYTE GetRed() const { return GetR(); }
    constexpr BYTE GetG() const { return BYTE(m_argb >> GreenShift); }
    constexpr BYTE GetGreen() const { return GetG(); }
    constexpr BYTE GetB() const { return BYTE(m_argb); }
    constexpr BYTE GetBlue() const { return GetB(); }
    constexpr ARGB GetValue() const { return m_argb; }
    void SetValue(ARGB argb) { m_argb = argb; }
    // Opaque, with the red, green and blue bytes of a COLORREF (red in its low byte).
    void SetFromCOLORREF(COLORREF rgb) {
        // 0x000080ff splits into red 0xff, green 0x80 and blue 0, and is stored as 0xffff8000.
        m_argb = MakeARGB(255, BYTE(rgb), BYTE(rgb >> 8), BYTE(rgb >> 16));
    }
    // Alpha is lost here, so a half-transparent colour comes back opaque through SetFromCOLORREF.
    constexpr COLORREF ToCOLORREF() const {
        return COLORREF(GetR()) | COLORREF(GetG()) << 8 | COLORREF(GetB()) << 16;
    }

private:
    ARGB m_argb;
};

struct Point {
    INT X = 0, Y = 0;
    constexpr Point() = default;
    constexpr Point(INT x, INT y) : X(x), Y(y) {}
};

struct PointF {
    REAL X = 0, Y = 0;
    constexpr PointF() = default;
    constexpr PointF(REAL x, REAL y) : X(x), Y(y) {}
    // Implicit, so integer points fit where a PointF is expected. A float holds whole numbers
    // exactly up to 16777216; larger coordinates may be rounded.
    constexpr PointF(const Point& p) : X(REAL(p.X)), Y(REAL(p.Y)) {}
};

struct Size {
    INT Width = 0, Height = 0;
    constexpr Size() = default;
    constexpr Size(INT w, INT h) : Width(w), Height(h) {}
};

struct SizeF {
    REAL Width = 0, Height = 0;
    constexpr SizeF() = default;
    constexpr SizeF(REAL w, REAL h) : Width(w), Height(h) {}
};

// Position and size, with right and bottom edges outside the area: (10, 20, 30, 40) ends at 40 and
// 60 and contains x from 10 to 39 and y from 20 to 59.
struct Rect {
    INT X = 0, Y = 0, Width = 0, Height = 0;
    constexpr Rect() = default;
    constexpr Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
    constexpr INT GetLeft() const { return X; }
    constexpr INT GetTop() const { return Y; }
    constexpr INT GetRight() const { return X + Width; }
    constexpr INT GetBottom() const { return Y + Height; }
    // Negative sizes count as empty too; nothing here swaps the edges to make them positive.
    constexpr bool IsEmptyArea() const { return Width <= 0 || Height <= 0; }
    constexpr bool Contains(INT x, INT y) const {
        // With a width or height of zero or less, no point passes.
        return x >= X && x < X + Width && y >= Y && y < Y + Height;
    }
};

struct RectF {
    REAL X = 0, Y = 0, Width = 0, Height = 0;
    constexpr RectF() = default;
    constexpr RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
    // Implicit like the one of PointF, with the same limit on exact values.
    constexpr RectF(const Rect& r)
        : X(REAL(r.X)), Y(REAL(r.Y)), Width(REAL(r.Width)), Height(REAL(r.Height)) {}
    constexpr REAL GetLeft() const { return X; }
    constexpr REAL GetTop() const { return Y; }
    constexpr REAL GetRight() const { return X + Width; }
    constexpr REAL GetBottom() const { return Y + Height; }
    constexpr bool IsEmptyArea() const { return Width <= 0 || Height <= 0; }
};

} // namespace Gdiplus
