// Where a track's clips lie across the timeline, for finding the clips that meet a range of
// pixels without testing every clip: a track keeps its clips sorted by begin, so their left
// edges rise with their order. Built again after any layout or change of the children.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class CTElement;

class CClipSpans {
public:
    using Children = std::vector<std::shared_ptr<CTElement>>;

    // Counts every change of a clip's place or size, so that the spans know when they are out of
    // date. Any thread.
    static void PlacementChanged();
    static std::uint64_t GetPlacementSerial();

    // The half-open range of child indexes holding every child whose content span [left,
    // right) meets [from, to); the whole list when the left edges do not rise with the order
    // or a child is a container. Children outside the range meet it not.
    std::pair<std::size_t, std::size_t> Meeting(const Children& children, int from, int to) const;

private:
    void Rebuild(const Children& children) const;

    mutable std::mutex m_mutex;
    mutable std::uint64_t m_membership = ~std::uint64_t{0};
    mutable std::uint64_t m_placement = ~std::uint64_t{0};
    mutable std::size_t m_count = 0;
    mutable bool m_ordered = false;
    mutable std::vector<int> m_lefts;
    // The furthest right edge of the children up to each index.
    mutable std::vector<int> m_reach;
};
