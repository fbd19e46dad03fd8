// Nearest-neighbour row stretchers: target element k takes source element ceil(k N / n) - 1
// (element 0 for k = 0); the 1-bit stretcher takes ceil((k + 1) N / n) - 1. Rows of 1 and
// 4 bits are most significant first and the target row is cleared before. Equal widths
// copy the row.
#pragma once

#include "platform/win/WinTypes.h"

void StretchRow1(const BYTE* source, int sourceWidth, BYTE* target, int targetWidth);
void StretchRow4(const BYTE* source, int sourceWidth, BYTE* target, int targetWidth);
void StretchRow8(const BYTE* source, int sourceWidth, BYTE* target, int targetWidth);
void StretchRow16(const BYTE* source, int sourceWidth, BYTE* target, int targetWidth);
void StretchRow24(const BYTE* source, int sourceWidth, BYTE* target, int targetWidth);
void StretchRow32(const BYTE* source, int sourceWidth, BYTE* target, int targetWidth);
void StretchRow64(const BYTE* source, int sourceWidth, BYTE* target, int targetWidth);
// 1 for 1, 4, 8, 16, 24 and 32 bits per pixel; 0, writing nothing, for any other depth.
int StretchRowNearest(const BYTE* source, int sourceWidth, BYTE* target, int targetWidth,
                      int bitCount);
