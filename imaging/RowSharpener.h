// CRowSharpener: the output stage of the streaming row scaler that sharpens a strongly reduced
// image while its rows arrive. It keeps a ring of three rows and runs one row behind: each
// pushed row gives the row before it, sharpened with its neighbours above and below, and one
// last push after the final row flushes it.
#pragma once

#include <cstdint>
#include <memory>

class CRowSharpener {
public:
    CRowSharpener() = default;
    CRowSharpener(const CRowSharpener&) = delete;
    CRowSharpener& operator=(const CRowSharpener&) = delete;
    ~CRowSharpener() = default;

    // Rows of width x height pixels, 8 (grey) or 24 (B, G, R) bits each; the ring starts
    // zeroed and empty.
    void Init(int width, int height, int bits);
    // Takes the next row (after the last, a flush whose input is ignored) and reports whether
    // out was written. With a width or height of 2 or less every row passes through at once.
    bool Push(const std::uint8_t* in, std::uint8_t* out);

private:
    void SharpenMiddle(std::uint8_t* out) const;

    int m_width = 0;
    int m_height = 0;
    int m_bits = 0;
    int m_rowLength = 0;
    std::unique_ptr<std::uint8_t[]> m_rows;
    std::uint8_t* m_above = nullptr;
    std::uint8_t* m_middle = nullptr;
    std::uint8_t* m_below = nullptr;
    int m_received = 0;
};
