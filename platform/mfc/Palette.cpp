/*
 * Keeps logical palettes in a process-wide table that owns them from creation until DeleteObject.
 * Both creation functions end in CreatePalette, and lookups go through the table, so an unknown or
 * deleted handle is not dereferenced.
 */
#include "platform/mfc/WinGdiDib.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

struct Palette {
    HPALETTE__ handle{};
    std::vector<PALETTEENTRY> entries;
};

// Handles are the addresses of live palettes.
std::map<HPALETTE, std::unique_ptr<Palette>>& Palettes() {
    static std::map<HPALETTE, std::unique_ptr<Palette>> table;
    return table;
}

Palette* Find(HPALETTE h) {
    auto it = Palettes().find(h);
    return it == Palettes().end() ? nullptr : it->second.get();
}

} // namespace

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palVersion != 0x300 || palette->palNumEntries == 0 ||
        palette->palNumEntries > 256)
        return nullptr;
    auto p = std::make_unique<Palette>();
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    // Taken before the move, which empties p. The palette lives on the heap, so its address holds
    // when the map changes.
    HPALETTE h = &p->handle;
    Palettes().emplace(h, std::move(p));
    return h;
}

HPALETTE CreatePaletteFromTable(const RGBQUAD* colors, int count) {
    if (colors == nullptr || count <= 0 || count > 256)
        return nullptr;
    // Header and entries share one block, the layout CreatePalette reads.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(storage.data());
    palette->palVersion = 0x300;
    palette->palNumEntries = static_cast<WORD>(count);
    for (int i = 0; i < count; ++i)
        palette->palPalEntry[i] =
            PALETTEENTRY{colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue, 0};
    return CreatePalette(palette);
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* colors) {
    Palette* p = Find(palette);
    if (!p)
        return 0;
    const auto size = static_cast<UINT>(p->entries.size());
    if (!colors)
        return size;
    if (start >= size)
        return 0;
    // Start is below size here, so the subtraction cannot wrap. With 256 entries, start 250 and
    // count 16, n is 6.
    const UINT n = std::min(count, size - start);
    std::memcpy(colors, p->entries.data() + start, n * sizeof(PALETTEENTRY));
    return n;
}

BOOL DeleteObject(HPALETTE palette) {
    // Erasing frees the palette; a second call finds nothing and returns FALSE.
    return Palettes().erase(palette) ? TRUE : FALSE;
}
