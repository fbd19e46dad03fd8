// DIB sections, their colour tables and logical palettes. A DIB section of 1 to 24 bits per
// pixel keeps its pixels in DIB layout (rows bottom-up for a positive biHeight, DWORD-aligned);
// a DC draws from it as its bits stood when it was last selected. Main thread only.
#pragma once

#include "platform/mfc/WinGdi.h"

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

RF_DECLARE_HANDLE(HPALETTE);

// Entries of the colour table of the DIB section selected into dc; the count copied, 0 when
// the DC holds no section with a colour table.
UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors);

// A palette of palNumEntries entries (1 to 256) read from a LOGPALETTE of version 0x300.
HPALETTE CreatePalette(const LOGPALETTE* palette);
// A palette of a DIB colour table's count entries (red, green and blue of each, flags 0).
HPALETTE CreatePaletteFromTable(const RGBQUAD* colors, int count);
// Entries copied; with colors null, the palette's entry count. 0 for an unknown palette.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* colors);
BOOL DeleteObject(HPALETTE palette);
