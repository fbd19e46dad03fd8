// Runs of channel-wise effects over 8-bit bitmaps drawn as one pass: each effect's table of
// results, tables of several composed (ChannelTable::Then) and a bitmap drawn through one.
#pragma once

#include "platform/d2d/D2DInterfaces.h"

#include <memory>

namespace rfd2d {
class ChannelTable;
}

// The table the effect's output is looked up in when drawn at the origin of an identity world,
// pixel for pixel over the whole of `input`: the 8-bit premultiplied bitmap on the effect's
// input 0, under a channel-wise kernel, with the fast paths on. Null otherwise.
std::shared_ptr<const rfd2d::ChannelTable> D2DEffectChannelTable(ID2D1Effect* effect,
                                                                 ID2D1Bitmap1* input);
// Stores every pixel of target: source's looked up in the table, as drawing the table's effect
// over source into a target of its size stores them. Both 8-bit premultiplied BGRA of one size
// and distinct; false (nothing drawn) otherwise.
bool DrawD2DBitmapThroughChannelTable(ID2D1Bitmap1* target, ID2D1Bitmap1* source,
                                      const rfd2d::ChannelTable& table);
