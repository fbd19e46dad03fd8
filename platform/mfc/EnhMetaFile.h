// Enhanced metafiles: pictures kept as a list of drawing calls. A metafile DC
// (CreateEnhMetaFileW) records the fills and ellipses drawn on it; CloseEnhMetaFile gives the
// HENHMETAFILE, which PlayEnhMetaFile draws again into any rectangle of another DC, scaled from
// the metafile's frame. The handle is a global memory block in the plain layout below, so that
// an image plug-in can hand one over that it wrote itself; DeleteEnhMetaFile frees it.
#pragma once

#include "platform/win/GlobalMemory.h"
#include "platform/win/Rect.h"

#include <cstdint>

struct HENHMETAFILE__;
using HENHMETAFILE = HENHMETAFILE__*;

inline constexpr std::uint32_t kEnhMetaSignature = 0x4D454652; // "RFEM"
inline constexpr std::uint32_t kEnhMetaFillRect = 1;           // a rectangle filled with color
inline constexpr std::uint32_t kEnhMetaEllipse = 2;            // an ellipse filled with color

struct EnhMetaRecord {
    std::uint32_t type;
    std::uint32_t color; // COLORREF
    std::int32_t left, top, right, bottom;
};
static_assert(sizeof(EnhMetaRecord) == 24);

// The block: this header, then recordCount records. The frame is the picture's extent in the
// recording's logical units.
struct EnhMetaHeader {
    std::uint32_t signature;
    std::uint32_t recordCount;
    std::int32_t frameLeft, frameTop, frameRight, frameBottom;
};
static_assert(sizeof(EnhMetaHeader) == 24);

// A DC recording into memory (file must be null: metafiles are never written to disk here).
// frame gives the extent in logical units; null takes the bounds of what is drawn.
HDC CreateEnhMetaFileW(HDC reference, LPCWSTR file, const RECT* frame, LPCWSTR description);
// Ends the recording and deletes the DC; null for a DC that records nothing.
HENHMETAFILE CloseEnhMetaFile(HDC dc);
// Draws the recorded calls into target (the frame mapped onto it); FALSE for a handle that is
// not a metafile or a DC that is not there.
BOOL PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const RECT* target);
BOOL DeleteEnhMetaFile(HENHMETAFILE metafile);
