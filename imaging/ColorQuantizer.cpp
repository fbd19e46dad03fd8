/*
 * Reduces 24-bit rows to palette indices in two passes. Init comes first; then either
 * AddToHistogram sees the rows and BuildPalette cuts the colour space into boxes, or a ready
 * palette is supplied, and after that MapRow translates rows. Both passes share m_histogram, whose
 * cells stand for 5 bits of blue, 6 of green and 5 of red: while counting they hold pixel counts,
 * while mapping they hold a palette index plus one. It therefore has to be zeroed between the
 * passes, which BuildPalette and SetPalette do.
 */
#include "imaging/ColorQuantizer.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int kBlueCells = 32;
constexpr int kGreenCells = 64;
constexpr int kRedCells = 32;

// The table is centred on entry 255, so e must lie in -255 .. 255.
inline int ErrorLimit(const int* table, int e) {
    return table[255 + e];
}

} // namespace

void CColorQuantizer::Init(int colorCount, BOOL diffuse, int width, const BYTE* paletteBGR) {
    m_colorCount = std::clamp(colorCount, 0, 256);
    m_diffuse = diffuse ? 1 : 0;
    m_width = std::max(width, 0);
    std::memset(m_colorMap, 0, sizeof(m_colorMap));
    if (paletteBGR) {
        for (int i = 0; i < m_colorCount; ++i) {
            m_colorMap[0][i] = paletteBGR[3 * i];
            m_colorMap[1][i] = paletteBGR[3 * i + 1];
            m_colorMap[2][i] = paletteBGR[3 * i + 2];
        }
    }
    std::fill(m_histogram.begin(), m_histogram.end(), 0);
    if (m_diffuse) {
        // Pixel x keeps its three error values in triple x + 1. The spare triple at each end lets
        // MapRowDiffused write one step behind the first pixel in either direction without a
        // bounds test.
        m_errorRow.assign(static_cast<std::size_t>(m_width + 2) * 3, 0);
        // Damps large errors so that they do not smear across the picture: up to 15 they pass
        // unchanged, from 16 to 47 they grow at half rate, and from 48 they stay at 32. For
        // example, 40 becomes 16 + 24 / 2 = 28, and -40 becomes -28.
        for (int e = 0; e <= 255; ++e) {
            int limited = e;
            if (e >= 48)
                limited = 32;
            else if (e >= 16)
                limited = 16 + (e - 16) / 2;
            m_errorLimit[255 + e] = limited;
            m_errorLimit[255 - e] = -limited;
        }
        m_rowFunction = &CColorQuantizer::MapRowDiffused;
        m_oddRow = 0;
    } else {
        m_errorRow.clear();
        m_rowFunction = &CColorQuantizer::MapRowPlain;
    }
}

void CColorQuantizer::AddToHistogram(const BYTE* row) {
    for (int x = 0; x < m_width; ++x) {
        const BYTE* p = row + 3 * x;
        std::uint16_t& cell = m_histogram[Cell(p[0] >> 3, p[1] >> 2, p[2] >> 3)];
        // Without the cap a very common colour would wrap to 0, and Shrink would take its cell for
        // an empty one.
        if (cell < 65535)
            ++cell;
    }
}

// Tightens the box until its end planes on each axis hold a counted cell, then measures it. A box
// without counts keeps its ranges and gets population 0.
void CColorQuantizer::Shrink(Box& box) const {
    auto planeHasCount = [&](int axis, int value) {
        for (int b = (axis == 0 ? value : box.b0); b <= (axis == 0 ? value : box.b1); ++b)
            for (int g = (axis == 1 ? value : box.g0); g <= (axis == 1 ? value : box.g1); ++g)
                for (int r = (axis == 2 ? value : box.r0); r <= (axis == 2 ? value : box.r1); ++r)
                    if (m_histogram[Cell(b, g, r)] != 0)
                        return true;
        return false;
    };
    auto shrinkAxis = [&](int axis, int& low, int& high) {
        for (int v = low; v <= high; ++v)
            if (planeHasCount(axis, v)) {
                low = v;
                break;
            }
        for (int v = high; v >= low; --v)
            if (planeHasCount(axis, v)) {
                high = v;
                break;
            }
    };
    shrinkAxis(0, box.b0, box.b1);
    shrinkAxis(1, box.g0, box.g1);
    shrinkAxis(2, box.r0, box.r1);
    // The factors are the cell step times a colour weight: blue 8 x 1, green 4 x 3, red 8 x 2.
    // FillInverseBox uses the same weights. The volume is thus a squared diagonal, and it is 0 for
    // a single cell, which cannot be split.
    const long long db = (box.b1 - box.b0) * 8;
    const long long dg = (box.g1 - box.g0) * 12;
    const long long dr = (box.r1 - box.r0) * 16;
    box.volume = dg * dg + dr * dr + db * db;
    // Population counts occupied cells, not pixels, so a large flat area weighs no more than one
    // rare colour.
    long long population = 0;
    for (int b = box.b0; b <= box.b1; ++b)
        for (int g = box.g0; g <= box.g1; ++g)
            for (int r = box.r0; r <= box.r1; ++r)
                if (m_histogram[Cell(b, g, r)] != 0)
                    ++population;
    box.population = population;
}

void CColorQuantizer::ComputeColor(const Box& box, int index) {
    long long total = 0, sumB = 0, sumG = 0, sumR = 0;
    for (int b = box.b0; b <= box.b1; ++b)
        for (int g = box.g0; g <= box.g1; ++g)
            for (int r = box.r0; r <= box.r1; ++r) {
                const long long count = m_histogram[Cell(b, g, r)];
                if (count == 0)
                    continue;
                total += count;
                // A cell is represented by its centre: blue cell 25 covers 200 .. 207 and counts
                // as 204. Adding total / 2 below rounds the weighted mean to nearest.
                sumB += (8 * b + 4) * count;
                sumG += (4 * g + 2) * count;
                sumR += (8 * r + 4) * count;
            }
    // With no counted pixels there is no mean, so the palette entry keeps the value it had.
    if (total == 0)
        return;
    m_colorMap[0][index] = static_cast<BYTE>((sumB + total / 2) / total);
    m_colorMap[1][index] = static_cast<BYTE>((sumG + total / 2) / total);
    m_colorMap[2][index] = static_cast<BYTE>((sumR + total / 2) / total);
}

void CColorQuantizer::BuildPalette() {
    const int wanted = m_colorCount;
    std::vector<Box> boxes;
    boxes.reserve(std::max(wanted, 1));
    boxes.push_back(Box{0, kBlueCells - 1, 0, kGreenCells - 1, 0, kRedCells - 1, 0, 0});
    Shrink(boxes[0]);
    while (static_cast<int>(boxes.size()) < wanted) {
        Box* chosen = nullptr;
        // The first half of the splits goes to the box with the most occupied cells, the rest to
        // the largest one. With 256 wanted, population decides while there are up to 128 boxes,
        // volume from 129 on.
        if (2 * static_cast<int>(boxes.size()) <= wanted) {
            long long best = 0;
            for (Box& box : boxes)
                if (box.volume > 0 && box.population > best) {
                    best = box.population;
                    chosen = &box;
                }
        } else {
            long long best = 0;
            for (Box& box : boxes)
                if (box.volume > best) {
                    best = box.volume;
                    chosen = &box;
                }
        }
        // No box can be split further, as when the image has fewer distinct cells than wanted
        // colours; the palette then stays shorter.
        if (!chosen)
            break;
        const int lb = (chosen->b1 - chosen->b0) * 8;
        const int lg = (chosen->g1 - chosen->g0) * 12;
        const int lr = (chosen->r1 - chosen->r0) * 16;
        Box upper = *chosen;
        // The longest weighted side is cut, and ties favour green, then red. The full box has
        // sides 248, 756 and 496, so green is cut into 0 .. 31 and 32 .. 63. Volume above 0 means
        // the chosen side spans at least two cells, and as Shrink left counts on both end planes,
        // neither half is empty.
        if (lb > lg && lb > lr) {
            const int mid = (chosen->b0 + chosen->b1) / 2;
            chosen->b1 = mid;
            upper.b0 = mid + 1;
        } else if (lg >= lr) {
            const int mid = (chosen->g0 + chosen->g1) / 2;
            chosen->g1 = mid;
            upper.g0 = mid + 1;
        } else {
            const int mid = (chosen->r0 + chosen->r1) / 2;
            chosen->r1 = mid;
            upper.r0 = mid + 1;
        }
        Shrink(*chosen);
        Shrink(upper);
        // chosen points into this vector, so it must not be used after the push.
        boxes.push_back(upper);
    }
    for (std::size_t i = 0; i < boxes.size(); ++i)
        ComputeColor(boxes[i], static_cast<int>(i));
    m_colorCount = static_cast<int>(boxes.size());
    // From here on a zero cell means "not mapped yet" to Lookup, so leftover counts would be read
    // as palette indices.
    std::fill(m_histogram.begin(), m_histogram.end(), 0);
}

int CColorQuantizer::GetPalette(RGBQUAD* table) const {
    for (int i = 0; i < m_colorCount; ++i)
        table[i] = RGBQUAD{m_colorMap[0][i], m_colorMap[1][i], m_colorMap[2][i], 0};
    return m_colorCount;
}

void CColorQuantizer::SetPalette(const RGBQUAD* table) {
    for (int i = 0; i < m_colorCount; ++i) {
        m_colorMap[0][i] = table[i].rgbBlue;
        m_colorMap[1][i] = table[i].rgbGreen;
        m_colorMap[2][i] = table[i].rgbRed;
    }
    std::fill(m_histogram.begin(), m_histogram.end(), 0);
}

// The count can only go down. Call it before mapping, because cells that are already cached keep
// their indices.
void CColorQuantizer::LimitColorCount(int count) {
    m_colorCount = std::clamp(std::min(count, m_colorCount), 0, 256);
}

// Resolves a whole block of 4 x 8 x 4 cells at once, 32 levels on each axis, because neighbouring
// colours tend to be asked for next. It first drops the palette entries that cannot be nearest
// anywhere in the block, then searches the rest for each cell.
void CColorQuantizer::FillInverseBox(int cellB, int cellG, int cellR) {
    const int baseB = (cellB >> 2) << 2;
    const int baseG = (cellG >> 3) << 3;
    const int baseR = (cellR >> 2) << 2;
    // The limits are the centres of the block's first and last cells. For cellB = 25 the block
    // holds cells 24 .. 27, so minB is 196 and maxB is 220.
    const int minB = 32 * (cellB >> 2) + 4, maxB = minB + 24;
    const int minG = 32 * (cellG >> 3) + 2, maxG = minG + 28;
    const int minR = 32 * (cellR >> 2) + 4, maxR = minR + 24;
    const int centreB = (minB + maxB) / 2, centreG = (minG + maxG) / 2, centreR = (minR + maxR) / 2;

    // Gives the squared weighted distance from x to the closest and the farthest point of lo ..
    // hi. For x = 100, limits 196 and 220 and weight 1, near is 96 x 96 = 9216 and far is 120 x
    // 120 = 14400.
    auto range = [](int x, int lo, int hi, int centre, int weight, long long& near,
                    long long& far) {
        long long d;
        if (x < lo) {
            d = (x - lo) * weight;
            near = d * d;
            d = (x - hi) * weight;
            far = d * d;
        } else if (x > hi) {
            d = (x - hi) * weight;
            near = d * d;
            d = (x - lo) * weight;
            far = d * d;
        } else {
            near = 0;
            d = (x <= centre ? x - hi : x - lo) * weight;
            far = d * d;
        }
    };

    const int n = std::max(m_colorCount, 1);
    std::vector<long long> nearest(n);
    long long bound = LLONG_MAX;
    for (int i = 0; i < n; ++i) {
        long long nb, fb, ng, fg, nr, fr;
        range(m_colorMap[0][i], minB, maxB, centreB, 1, nb, fb);
        range(m_colorMap[1][i], minG, maxG, centreG, 3, ng, fg);
        range(m_colorMap[2][i], minR, maxR, centreR, 2, nr, fr);
        nearest[i] = nb + ng + nr;
        // The entry with the smallest far distance lies within bound of every point in the block,
        // so an entry whose near distance exceeds bound can be ruled out. That entry itself passes
        // the test below, so at least one candidate remains.
        bound = std::min(bound, fb + fg + fr);
    }
    int candidates[256];
    int candidateCount = 0;
    for (int i = 0; i < n; ++i)
        if (nearest[i] <= bound)
            candidates[candidateCount++] = i;

    for (int b = 0; b < 4; ++b)
        for (int g = 0; g < 8; ++g)
            for (int r = 0; r < 4; ++r) {
                const int cb = 8 * (baseB + b) + 4;
                const int cg = 4 * (baseG + g) + 2;
                const int cr = 8 * (baseR + r) + 4;
                long long best = LLONG_MAX;
                int bestIndex = 0;
                for (int k = 0; k < candidateCount; ++k) {
                    const int i = candidates[k];
                    const long long db = cb - m_colorMap[0][i];
                    const long long dg = (cg - m_colorMap[1][i]) * 3;
                    const long long dr = (cr - m_colorMap[2][i]) * 2;
                    const long long d = db * db + dg * dg + dr * dr;
                    if (d < best) {
                        best = d;
                        bestIndex = i;
                    }
                }
                // The index is stored plus one to keep 0 free as the unmapped mark. On equal
                // distances the lowest index wins.
                m_histogram[Cell(baseB + b, baseG + g, baseR + r)] =
                    static_cast<std::uint16_t>(bestIndex + 1);
            }
}

int CColorQuantizer::Lookup(int b, int g, int r) {
    const int cellB = b >> 3, cellG = g >> 2, cellR = r >> 3;
    // The reference stays valid across FillInverseBox, which writes into the vector without
    // resizing it, so the value read afterwards is the new one.
    std::uint16_t& cell = m_histogram[Cell(cellB, cellG, cellR)];
    if (cell == 0)
        FillInverseBox(cellB, cellG, cellR);
    return std::min(cell - 1, 255);
}

void CColorQuantizer::MapRowPlain(const BYTE* src, BYTE* dst, int count) {
    for (int x = 0; x < count; ++x, src += 3)
        dst[x] = static_cast<BYTE>(Lookup(src[0], src[1], src[2]));
}

// Alternate rows run in opposite directions so that diffused errors do not drift to one side. err
// trails the current pixel by one triple: err[dir3 + c] is what the row above left for this pixel,
// while err[c] is the finished slot of the pixel before it. One error row is enough because each
// slot is read before it is overwritten.
void CColorQuantizer::MapRowDiffused(const BYTE* src, BYTE* dst, int count) {
    count = std::min(count, m_width);
    int dir, dir3;
    std::int16_t* err;
    if (m_oddRow) {
        src += static_cast<std::size_t>(count - 1) * 3;
        dst += count - 1;
        dir = -1;
        dir3 = -3;
        err = m_errorRow.data() + static_cast<std::size_t>(count + 1) * 3;
        m_oddRow = 0;
    } else {
        dir = 1;
        dir3 = 3;
        err = m_errorRow.data();
        m_oddRow = 1;
    }
    int cur[3] = {0, 0, 0};
    int below[3] = {0, 0, 0};
    int belowPrev[3] = {0, 0, 0};
    for (int col = 0; col < count; ++col) {
        int adjusted[3];
        for (int c = 0; c < 3; ++c) {
            // Errors are kept in sixteenths; adding 8 rounds. A difference of 10 passes 70 to the
            // next pixel, which becomes 78 >> 4 = 4 if nothing comes from above.
            int e = (cur[c] + err[dir3 + c] + 8) >> 4;
            // Keeps the index into the limit table within its 511 entries.
            e = std::clamp(e, -255, 255);
            e = ErrorLimit(m_errorLimit, e);
            adjusted[c] = std::clamp(e + src[c], 0, 255);
        }
        const int index = Lookup(adjusted[0], adjusted[1], adjusted[2]);
        *dst = static_cast<BYTE>(index);
        for (int c = 0; c < 3; ++c) {
            const int d = adjusted[c] - m_colorMap[c][index];
            // The difference d is shared out as 7/16 to the next pixel and, in the row below, 3/16
            // behind, 5/16 straight down and 1/16 ahead. A slot below collects its parts from
            // three successive pixels, so belowPrev and below hold the unfinished sums until the
            // last part arrives.
            err[c] = static_cast<std::int16_t>(belowPrev[c] + d * 3);
            belowPrev[c] = below[c] + d * 5;
            below[c] = d;
            cur[c] = d * 7;
        }
        src += dir3;
        dst += dir;
        err += dir3;
    }
    // The last pixel has no successor to complete its slot; without this store the next row would
    // read an error left from the row above.
    for (int c = 0; c < 3; ++c)
        err[c] = static_cast<std::int16_t>(belowPrev[c]);
}
