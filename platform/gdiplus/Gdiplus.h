// The GDI+ layer: everything callers of the drawing API use, in one include.
//
// Threads: what is made from a DC or a GDI handle (a Graphics on a DC, a Font from a DC or an
// HFONT) belongs to the main thread, as every DC and GDI object does. Everything else (bitmaps
// over memory and a Graphics on one, pens, brushes, paths, regions, matrices, string formats,
// fonts made from a family) may be made and used on any thread, each object by one thread at a
// time; objects share nothing behind the caller's back, so two threads drawing into two
// bitmaps need no lock. Font families read the font database that the application object sets
// up: make them once it exists. No call blocks on another thread.
#pragma once

#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/GdiplusStartup.h"
#include "platform/gdiplus/GdiplusTypes.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/GraphicsPath.h"
#include "platform/gdiplus/Image.h"
#include "platform/gdiplus/ImageAttributes.h"
#include "platform/gdiplus/Matrix.h"
#include "platform/gdiplus/Pen.h"
#include "platform/gdiplus/Region.h"
#include "platform/gdiplus/StringFormat.h"
