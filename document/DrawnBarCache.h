// The drawn bars of the clips near the track view: a scroll blits them instead of drawing the
// clips anew. A bar is valid while its clip's look is unchanged; the cache keeps only the bars
// of clips near the drawing window, within a byte budget.
#pragma once
#include "platform/mfc/DC.h"
#include "platform/mfc/GdiObject.h"
#include "platform/win/Rect.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// What a clip's bar shows: any change of it draws the bar anew.
class CClipLook {
public:
    void Add(std::int64_t value) { m_values.push_back(value); }
    void Add(const RECT& rect) {
        for (const LONG v : {rect.left, rect.top, rect.right, rect.bottom})
            m_values.push_back(v);
    }
    void AddText(const wchar_t* text) {
        m_text += text ? text : L"";
        m_text += L'\n';
    }
    bool operator==(const CClipLook& other) const {
        return m_values == other.m_values && m_text == other.m_text;
    }

private:
    std::vector<std::int64_t> m_values;
    std::wstring m_text;
};

class CDrawnBarCache {
public:
    // The bars may take this many bytes; the least recently drawn go past it.
    static constexpr std::size_t kBudgetBytes = std::size_t(64) << 20;

    struct Bar {
        CClipLook look;
        CRect content; // where the bar lies, in timeline content coordinates
        std::unique_ptr<CBitmap> bitmap;
        std::size_t bytes = 0;
    };

    // The bar of the clip when its look is unchanged, else null.
    const Bar* Find(int clipId, const CClipLook& look);
    // A new bar for the clip, its bitmap compatible with dc; null when none could be made.
    Bar* Make(int clipId, CClipLook look, const CRect& content, CDC& dc);
    void Drop(int clipId);
    void Clear();
    // Drops the bars lying wholly outside the area (content coordinates).
    void KeepOnly(const CRect& area);

    std::size_t Count() const { return m_bars.size(); }
    std::size_t Bytes() const { return m_bytes; }

private:
    using Order = std::list<int>; // most recently drawn first
    struct Entry {
        Bar bar;
        Order::iterator order;
    };
    void Erase(std::unordered_map<int, Entry>::iterator entry);

    std::unordered_map<int, Entry> m_bars;
    Order m_order;
    std::size_t m_bytes = 0;
};
