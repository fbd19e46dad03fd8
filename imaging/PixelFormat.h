// Pixel-format codes: bits per sample plus kind values, read from a bitmap header.
#pragma once

#include "platform/win/BitmapInfo.h"

// Kind values added to the bits per sample.
constexpr int PIXEL_KIND_COLOR = 32;
constexpr int PIXEL_KIND_GRAY = 64;
constexpr int PIXEL_KIND_PALETTE = 128;
constexpr int PIXEL_KIND_ALPHA = 256;

constexpr int PF_NONE = 0;
constexpr int PF_RGB555 = 37; // 16-bit 5-5-5 word
constexpr int PF_BGR24 = 40;  // bytes B, G, R
constexpr int PF_RGBA64 = 48; // 16-bit samples R, G, B, A
constexpr int PF_GRAY1 = 65;  // 1-bit index into a grey table
constexpr int PF_GRAY4 = 68;  // 4-bit index into a grey table
constexpr int PF_GRAY8 = 72;  // 8-bit index into a grey table
constexpr int PF_GRAY16 = 80; // one 16-bit grey sample
constexpr int PF_PALETTE1 = 129;
constexpr int PF_PALETTE4 = 132;
constexpr int PF_PALETTE8 = 136;
constexpr int PF_BGRA32 = 296; // bytes B, G, R, A with 16-byte-aligned rows

// Private biCompression values; a header carrying one is never given to GDI.
constexpr DWORD BI_GRAY16 = 1000;
constexpr DWORD BI_RGBA64 = 1001;
constexpr DWORD BI_ALIGNED32 = 1002;

// The code of a header followed by its colour table; 0 for a null header or an unknown layout.
int GetPixelFormatCode(const BITMAPINFOHEADER* header);
// True when the header has 8 bits or fewer and every colour-table entry is grey.
bool IsGrayPaletteHeader(const BITMAPINFOHEADER* header);
// Colour-table entries behind a header: biClrUsed capped at 256, else 2^bits up to 8 bits.
int GetColorTableSize(const BITMAPINFOHEADER* header);
int GetColorTableSize(int bitCount, DWORD clrUsed);
// Row length of a 32-bit row: width x 4 rounded up to 16 bytes.
int GetAlignedStride32(int width);
// Row length of a buffer: the 16-byte rule at 32 bits, DWORD alignment otherwise.
int GetDIBStride(int width, int bitCount);
// Row length with DWORD alignment at every depth, as GDI lays rows out.
int GetDWordStride(int width, int bitCount);
