// Field-by-field comparison of parameter records: numbers and colours by value, rectangles,
// sizes and points by their coordinates, image handles by the image they refer to, vectors by
// length and then element by element. A record lists its own fields in declaration order as a
// tuple of references, and two records are equal when every pair of fields is.
#pragma once

#include "imaging/DIBPtr.h"
#include "platform/win/BitmapInfo.h"
#include "platform/win/Rect.h"

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace recordfields {

inline bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool Same(const SIZE& a, const SIZE& b) {
    return a.cx == b.cx && a.cy == b.cy;
}
inline bool Same(const POINT& a, const POINT& b) {
    return a.x == b.x && a.y == b.y;
}
inline bool Same(const RGBQUAD& a, const RGBQUAD& b) {
    return a.rgbBlue == b.rgbBlue && a.rgbGreen == b.rgbGreen && a.rgbRed == b.rgbRed &&
           a.rgbReserved == b.rgbReserved;
}
inline bool Same(const CDIBPtr& a, const CDIBPtr& b) {
    return a.IsSame(b);
}
template <class T>
requires std::is_arithmetic_v<T> || std::is_pointer_v<T> || std::is_enum_v<T>
bool Same(T a, T b) {
    return a == b;
}
template <class T>
bool Same(const std::vector<T>& a, const std::vector<T>& b);
template <class T, std::size_t N>
bool Same(const std::array<T, N>& a, const std::array<T, N>& b) {
    for (std::size_t i = 0; i < N; ++i)
        if (!Same(a[i], b[i]))
            return false;
    return true;
}
template <class T>
bool Same(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!Same(a[i], b[i]))
            return false;
    return true;
}

// Stops at the first pair that differs.
template <class... A>
bool AllSame(const std::tuple<A&...>& a, const std::tuple<A&...>& b) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        return (Same(std::get<I>(a), std::get<I>(b)) && ...);
    }
    (std::index_sequence_for<A...>{});
}

} // namespace recordfields
