/*
 * Turns an X-Trans mosaic into full colour by estimating green along rows and along columns and
 * mixing the two by how noisy each looks. LmmseDemosaic fills the image border with averages,
 * builds offset tables for the 6 x 6 pattern, copies the mosaic and runs bands in parallel;
 * lmmse_interpolate walks a band's tiles, and TileWorker takes each through its stages. Rows a
 * tile produces beyond its band go to an overflow buffer, copied back once the bands have ended. A
 * shared cancel flag stops the bands at their next stage.
 */
#include "develop/XTransDemosaic.h"

#include "platform/win/Log.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace xtrans {

namespace {

// Rows as the image stores them.
constexpr int kXTrans[6][6] = {
    {1, 1, 0, 1, 1, 2}, {1, 1, 2, 1, 1, 0}, {2, 0, 1, 0, 2, 1},
    {1, 1, 2, 1, 1, 0}, {1, 1, 0, 1, 1, 2}, {0, 2, 1, 2, 0, 1},
};

// exp(-k^2 / 32) normalised to sum 1, k = 0 .. 8.
constexpr float kSmoothing[9] = {0.10315262f,  0.099978946f, 0.091031864f, 0.07786368f, 0.06256522f,
                                 0.047226712f, 0.03348875f,  0.022308318f, 0.013960189f};

constexpr std::size_t kFloatTileBytes =
    std::size_t(kTileSide) * kTileSide * kFloatsPerPixel * sizeof(float);
constexpr std::size_t kWordTileValues = std::size_t(kTileSide) * kTileSide * 3;
// Both sizes rest on a side of 284 pixels, here 284 x 284 x 11 floats. Smooth, Fuse and Complete
// have loop bounds written for that side, so changed constants should fail here first.
static_assert(kFloatTileBytes == 3548864);
static_assert(2 * kWordTileValues * sizeof(WORD) == 967872);

// The blocks are released with std::free, so a replacement must return memory that std::free
// accepts, or null.
TileAllocator g_allocator = &std::calloc;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

int Mod6(int v) {
    return ((v % 6) + 6) % 6;
}

int Clamp16(int v) {
    return std::clamp(v, 0, 65535);
}

// Appends (dr, dc) to the list's entries, merging an entry already there for that pixel.
void AddEntry(GreenList& list, int dr, int dc, int channel, int weight) {
    for (int i = 0; i < list.count; ++i)
        if (list.entries[i].dr == dr && list.entries[i].dc == dc) {
            list.entries[i].weight += weight;
            return;
        }
    list.entries[list.count++] = GreenEntry{dr, dc, channel, weight};
}

// Prepares green at a pixel of colour T from one direction: the weighted mean of the greens on
// both sides plus a quarter of the mean difference between the pixel and its same-colour
// neighbours two steps out. For row 0, column 2, horizontally, the two greens get 64 each, the
// centre 32 and the two reds -16 each, over a divisor of 128.
GreenList BuildGreenList(DWORD pattern, int r, int c, int T, bool vertical) {
    GreenList list;
    bool isGreen[12] = {};
    int wc = 0, wg = 0;
    AddEntry(list, 0, 0, T, 0);
    for (const int s : {-1, +1}) {
        const int sr = vertical ? s : 0, sc = vertical ? 0 : s;
        const auto useColour = [&](int dr, int dc) {
            if (ColorAt(pattern, r + dr, c + dc) != T)
                return;
            list.entries[0].weight += 2;
            AddEntry(list, dr, dc, T, -2);
            wc += 8;
        };
        if (ColorAt(pattern, r + 2 * sr, c + 2 * sc) == T) {
            useColour(2 * sr, 2 * sc);
        } else if (vertical) {
            useColour(2 * sr, -1);
            useColour(2 * sr, +1);
        } else {
            useColour(-1, 2 * sc);
            useColour(+1, 2 * sc);
        }
        // An adjacent green counts 4, otherwise a green two steps out counts 2; a side with
        // neither adds none.
        int gr = sr, gc = sc, weight = 4;
        if (ColorAt(pattern, r + sr, c + sc) != 1) {
            gr = 2 * sr;
            gc = 2 * sc;
            weight = 2;
        }
        if (ColorAt(pattern, r + gr, c + gc) == 1) {
            AddEntry(list, gr, gc, 1, weight);
            isGreen[list.count - 1] = true;
            wg += weight;
            list.limit[list.limitCount][0] = gr;
            list.limit[list.limitCount][1] = gc;
            ++list.limitCount;
        }
    }
    // Scaling each group by the other's weight sum lets one integer divisor serve both. With just
    // one group present its own sum divides, and the 1 keeps the divisor off zero.
    if (wc > 0 && wg > 0) {
        for (int i = 0; i < list.count; ++i)
            list.entries[i].weight *= isGreen[i] ? wc : wg;
        list.divisor = wc * wg;
    } else {
        list.divisor = std::max({wc, wg, 1});
    }
    return list;
}

// FrontEnd and Complete divide by the count. In the 6 x 6 pattern each pixel has at least one
// neighbour of any red or blue it lacks, so the count is not zero there.
NeighbourList BuildNeighbourList(DWORD pattern, int r, int c, int colour) {
    NeighbourList list;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc)
            if ((dr || dc) && ColorAt(pattern, r + dr, c + dc) == colour) {
                list.d[list.count][0] = dr;
                list.d[list.count][1] = dc;
                ++list.count;
            }
    return list;
}

// The working state of one band's tile.
class TileWorker {
public:
    // Borrows the buffers, which lmmse_interpolate owns and reuses; values of the previous tile
    // stay in them until overwritten.
    TileWorker(Band& band, float* f, WORD* h, WORD* v)
        : m_band(band), m_job(*band.job), m_t(*band.tables), m_f(f), m_h(h), m_v(v) {}

    // False when the band stops.
    bool Run(int top, int left) {
        m_top = top;
        m_left = left;
        m_th = std::min(top + kTileSize, m_job.height - kBorder) - top;
        m_tw = std::min(left + kTileSize, m_job.width - kBorder) - left;
        if (!Continue())
            return false;
        // The stages depend on this order, as each reads what earlier ones left and the float
        // slots change meaning on the way. The checks between them let a band stop inside a tile.
        FrontEnd();
        if (!Continue())
            return false;
        Smooth();
        if (!Continue())
            return false;
        Fuse();
        if (!Continue())
            return false;
        Prepare();
        if (!Continue())
            return false;
        Complete();
        if (!Continue())
            return false;
        Output();
        return true;
    }

    bool Continue() const {
        if (m_band.job->cancel->load(std::memory_order_relaxed))
            return false;
        // Just a band with a callback reports. The total is held at 0 or more, as a negative value
        // would become a huge UINT.
        if (m_band.progress &&
            !m_band.progress(m_band.user, UINT(m_top), UINT(std::max(m_band.end - 2, 0)))) {
            m_band.job->cancel->store(1);
            return false;
        }
        return true;
    }

private:
    int Row(int i) const { return m_top - kTileMargin + i; }
    int Col(int j) const { return m_left - kTileMargin + j; }
    // No bounds check: the tile's margin plus the two pixels Green reaches further must fit into
    // the kBorder frame.
    int Raw(int r, int c) const { return m_job.raw[std::size_t(r) * m_job.width + c]; }
    // Slots 0 and 4 hold green minus red and green minus blue along the row, 1 and 5 along the
    // column; 2, 6 and 3, 7 are their smoothed values, 8 and 9 the row and column greens. At red
    // and blue pixels Fuse puts the mixed green into 8 and green minus own colour into 10. From
    // Prepare on, 0, 1 and 2 become red, green and blue.
    float* F(int i, int j) const {
        return m_f + (std::size_t(i) * kTileSide + j) * kFloatsPerPixel;
    }
    static WORD* Px(WORD* tile, int i, int j) {
        return tile + (std::size_t(i) * kTileSide + j) * 3;
    }

    // With weights 64, 32 and -16, greens 1000 and 1100, centre 500 and reds 460 and 480 give
    // 135360 / 128 = 1057. The limits hold the value between the greens used, here 1000 .. 1100,
    // so the colour term cannot overshoot them.
    int Green(const GreenList& list, int r, int c) const {
        int sum = 0;
        for (int e = 0; e < list.count; ++e)
            sum += list.entries[e].weight * Raw(r + list.entries[e].dr, c + list.entries[e].dc);
        const int value = sum / list.divisor;
        if (list.limitCount == 0)
            return Clamp16(value);
        int lo = 65535, hi = 0;
        for (int e = 0; e < list.limitCount; ++e) {
            const int g = Raw(r + list.limit[e][0], c + list.limit[e][1]);
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
        return std::clamp(value, lo, hi);
    }

    // Works in three sweeps: greens by row and by column, then the missing red and blue, then the
    // differences as floats. The second needs the first complete, because it reads the greens of
    // neighbours below and to the right.
    void FrontEnd() {
        const int rows = m_th + 2 * kTileMargin, cols = m_tw + 2 * kTileMargin;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                const int r = Row(i), c = Col(j);
                const Cell& cell = m_t.At(r, c);
                WORD* h = Px(m_h, i, j);
                WORD* v = Px(m_v, i, j);
                const WORD s = WORD(Raw(r, c));
                h[cell.colour] = v[cell.colour] = s;
                if (cell.colour != 1) {
                    h[1] = WORD(Green(cell.horizontal, r, c));
                    v[1] = WORD(Green(cell.vertical, r, c));
                }
            }
        // Skips the outermost ring, as the neighbour lists reach one pixel out; Smooth takes its
        // differences from indices 1 to 282 and never from that ring.
        for (int i = 1; i + 1 < rows; ++i)
            for (int j = 1; j + 1 < cols; ++j) {
                const int r = Row(i), c = Col(j);
                const Cell& cell = m_t.At(r, c);
                for (const int k : {0, 2}) {
                    if (k == cell.colour)
                        continue;
                    const NeighbourList& n = k == 0 ? cell.red : cell.blue;
                    int sumS = 0;
                    for (int e = 0; e < n.count; ++e)
                        sumS += Raw(r + n.d[e][0], c + n.d[e][1]);
                    for (WORD* tile : {m_h, m_v}) {
                        int sumG = 0;
                        for (int e = 0; e < n.count; ++e)
                            sumG += Px(tile, i + n.d[e][0], j + n.d[e][1])[1];
                        const int g = Px(tile, i, j)[1];
                        // The pixel's green plus the mean of colour minus green around it: samples
                        // 500 and 520 with greens 600 and 640, and an own green of 700, give (1020
                        // + 1400 - 1240) / 2 = 590.
                        Px(tile, i, j)[k] = WORD(Clamp16((sumS + n.count * g - sumG) / n.count));
                    }
                }
            }
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                const WORD* h = Px(m_h, i, j);
                const WORD* v = Px(m_v, i, j);
                float* f = F(i, j);
                f[0] = float(h[1] - h[0]) / 65535.0f;
                f[4] = float(h[1] - h[2]) / 65535.0f;
                f[1] = float(v[1] - v[0]) / 65535.0f;
                f[5] = float(v[1] - v[2]) / 65535.0f;
                f[8] = float(h[1]) / 65535.0f;
                f[9] = float(v[1]) / 65535.0f;
            }
    }

    void Smooth() {
        const int rows = m_th + 2 * kTileMargin, cols = m_tw + 2 * kTileMargin;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j)
                F(i, j)[10] = float(Raw(Row(i), Col(j))) / 65535.0f;
        // One pixel wider than the fusion's range on each side: the fusion of the pixels next
        // to the tile's edge reads the smoothed values four pixels out, which would otherwise
        // be left over from the previous tile.
        for (int i = 9; i < 275; ++i)
            for (int j = 9; j < 275; ++j) {
                // Row differences are filtered along the row and column differences along the
                // column. The sums go to slots of their own, so later pixels still read unfiltered
                // differences.
                float f2 = 0.0f, f6 = 0.0f, f3 = 0.0f, f7 = 0.0f;
                for (int k = -8; k <= 8; ++k) {
                    const float w = kSmoothing[k < 0 ? -k : k];
                    f2 += w * F(i, j + k)[0];
                    f6 += w * F(i, j + k)[4];
                    f3 += w * F(i + k, j)[1];
                    f7 += w * F(i + k, j)[5];
                }
                float* f = F(i, j);
                f[2] = f2;
                f[6] = f6;
                f[3] = f3;
                f[7] = f7;
            }
    }

    // Mixes the row and column estimates at red and blue pixels; green ones keep their measured
    // green. It writes slots 8 and 10 while Direction reads 0 to 7, so the order of pixels does
    // not matter.
    void Fuse() {
        for (int i = 10; i < 274; ++i)
            for (int j = 10; j < 274; ++j) {
                const int colour = m_t.At(Row(i), Col(j)).colour;
                if (colour == 1)
                    continue;
                const int p = colour == 0 ? 0 : 1;
                float eh[2], xh[2], nh[2], ev[2], xv[2], nv[2];
                for (int q = 0; q < 2; ++q) {
                    Direction(i, j, 0, 1, 2 + 4 * q, 0 + 4 * q, 2 + 4 * p, 0 + 4 * p, eh[q], xh[q],
                              nh[q]);
                    Direction(i, j, 1, 0, 3 + 4 * q, 1 + 4 * q, 3 + 4 * p, 1 + 4 * p, ev[q], xv[q],
                              nv[q]);
                }
                // As specified, the vertical term of q = 0 stands on both sides, so the choice
                // reduces to NH(0) <= NH(1).
                const int s = nh[0] + nv[0] <= nh[1] + nv[0] ? 1 : 0;
                float* f = F(i, j);
                // Each direction is weighted by the other's error, so the steadier one counts
                // more: eh = 1 and ev = 3 take three parts of the row estimate to one of the
                // column. The greens are mixed likewise by noise.
                f[10] = (ev[s] * xh[s] + eh[s] * xv[s]) / (ev[s] + eh[s]);
                f[8] = (nv[s] * f[8] + nh[s] * f[9]) / (nv[s] + nh[s]);
            }
    }

    // One direction's error, estimate and noise from the smoothed value sm and the raw
    // difference d along (di, dj), and at the pixel the own colour's pair (smP, dP).
    void Direction(int i, int j, int di, int dj, int sm, int d, int smP, int dP, float& e, float& x,
                   float& n) const {
        float xs[9];
        float sum = 0.0f;
        for (int k = -4; k <= 4; ++k) {
            xs[k + 4] = F(i + k * di, j + k * dj)[sm];
            sum += xs[k + 4];
        }
        const float m = sum * 0.11111111f;
        float vx = 0.0f, vn = 0.0f;
        for (int k = -4; k <= 4; ++k) {
            const float a = xs[k + 4] - m;
            vx += a * a;
            const float b = F(i + k * di, j + k * dj)[d] - xs[k + 4];
            vn += b * b;
        }
        // Keeps the divisions here and in Fuse defined where a flat area gives zero for both sums.
        vx += 1e-7f;
        vn += 1e-7f;
        const float* f = F(i, j);
        e = vx * vn / (vx + vn);
        // The spread of the smoothed values (vx) is weighed against the raw differences' distance
        // from them (vn). With vx = 3 and vn = 1 the raw difference counts three quarters; more
        // noise moves the result toward the smoothed value.
        x = (vn * f[smP] + vx * f[dP]) / (vx + vn);
        n = vn;
    }

    // Must follow Fuse, as it overwrites differences in slots 0 to 2 with colours. In the fused
    // range a red or blue pixel gets mixed green minus mixed difference, not its raw sample.
    void Prepare() {
        const int rows = m_th + 2 * kTileMargin, cols = m_tw + 2 * kTileMargin;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) {
                const int r = Row(i), c = Col(j);
                float* f = F(i, j);
                switch (m_t.At(r, c).colour) {
                case 0:
                    f[0] = f[8] - f[10];
                    f[1] = f[8];
                    break;
                case 2:
                    f[2] = f[8] - f[10];
                    f[1] = f[8];
                    break;
                default:
                    f[1] = float(Raw(r, c)) / 65535.0f;
                    break;
                }
            }
    }

    // A missing colour is the pixel's green plus the mean of colour minus green over the
    // neighbours that own it. Red is read at red pixels and written at others, blue likewise, so
    // results never feed back into the loop.
    void Complete() {
        for (int i = 1; i < 283; ++i)
            for (int j = 1; j < 283; ++j) {
                const Cell& cell = m_t.At(Row(i), Col(j));
                float* f = F(i, j);
                if (cell.colour != 2) {
                    float sum = 0.0f;
                    for (int e = 0; e < cell.blue.count; ++e) {
                        const float* n = F(i + cell.blue.d[e][0], j + cell.blue.d[e][1]);
                        sum += n[2] - n[1];
                    }
                    f[2] = sum / float(cell.blue.count) + f[1];
                }
                if (cell.colour != 0) {
                    float sum = 0.0f;
                    for (int e = 0; e < cell.red.count; ++e) {
                        const float* n = F(i + cell.red.d[e][0], j + cell.red.d[e][1]);
                        sum += n[0] - n[1];
                    }
                    f[0] = sum / float(cell.red.count) + f[1];
                }
            }
    }

    static WORD ToSample(float v) {
        const float s = v * 65535.0f + 0.5f;
        // The negated test also sends a NaN to 0, and the cap precedes the cast. An input of 0.5
        // becomes 32768.
        if (!(s > 0.0f))
            return 0;
        return s >= 65535.0f ? WORD(65535) : WORD(s);
    }

    void Output() {
        const int w = m_job.width;
        for (int i = kTileMargin; i < kTileMargin + m_th; ++i) {
            const int r = Row(i);
            WORD* out;
            int step;
            // Rows from the band's end on belong to the next band, which may be writing them on
            // another thread, so they go to the overflow, packed three words to a pixel instead of
            // four.
            if (r < m_band.end) {
                out = m_job.pixels + std::size_t(r) * w * 4;
                step = 4;
            } else {
                out = m_band.overflow.data() + std::size_t(r - m_band.end) * w * 3;
                step = 3;
            }
            for (int j = kTileMargin; j < kTileMargin + m_tw; ++j) {
                const float* f = F(i, j);
                WORD* p = out + std::size_t(Col(j)) * step;
                p[0] = ToSample(f[0]);
                p[1] = ToSample(f[1]);
                p[2] = ToSample(f[2]);
            }
        }
    }

    Band& m_band;
    const Job& m_job;
    const CodeTables& m_t;
    float* m_f;
    WORD* m_h;
    WORD* m_v;
    int m_top = 0, m_left = 0, m_th = 0, m_tw = 0;
};

// The tile tops of a band; a band of one or two rows still gets its one tile.
template <class Body>
void ForEachTileTop(const Band& band, Body&& body) {
    for (int t = band.first; t < band.end - 2 || (t == band.first && t < band.end); t += kTileStep)
        body(t);
}

} // namespace

int ColorAt(DWORD pattern, int r, int c) {
    if (pattern == DWORD(kPattern))
        return kXTrans[Mod6(r)][Mod6(c)];
    // Two bits per cell over 8 rows and 2 columns: row 1, column 1 is cell 3, in bits 6 and 7.
    return int(pattern >> (2 * (2 * (r & 7) + (c & 1)))) & 3;
}

void SetTileAllocatorForTesting(TileAllocator allocator) {
    g_allocator = allocator ? allocator : &std::calloc;
}

void BorderInterpolate(const Job& job, int border) {
    const int W = job.width, H = job.height;
    rfpar::ForEach(0, H, 8, [&](int r) {
        const bool frameRow = r < border || r >= H - border;
        for (int c = 0; c < W; ++c) {
            if (!frameRow && c >= border && c < W - border)
                continue;
            const int own = ColorAt(job.pattern, r, c);
            int sum[3] = {}, count[3] = {};
            for (int y = std::max(r - 2, 0); y <= std::min(r + 2, H - 1); ++y)
                for (int x = std::max(c - 2, 0); x <= std::min(c + 2, W - 1); ++x) {
                    const int k = ColorAt(job.pattern, y, x);
                    // Reads just the measured channel of each neighbour, while the writes below go
                    // to the other channels, so the rows can run in parallel in place. In an image
                    // corner the 5 x 5 window shrinks to 3 x 3.
                    sum[k] += job.pixels[(std::size_t(y) * W + x) * 4 + std::size_t(k)];
                    ++count[k];
                }
            WORD* p = job.pixels + (std::size_t(r) * W + c) * 4;
            for (int k = 0; k < 3; ++k)
                if (k != own && count[k] > 0)
                    p[k] = WORD(sum[k] / count[k]);
        }
    });
}

// The pattern repeats every six rows and columns, so 36 cells serve the whole image. Green lists
// go to red and blue pixels, red and blue lists to pixels lacking that colour.
void BuildXTransCodeTables(const Job& job, CodeTables& tables) {
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            Cell& cell = tables.cells[r][c];
            cell = Cell{};
            cell.colour = ColorAt(job.pattern, r, c);
            if (cell.colour != 1) {
                cell.horizontal = BuildGreenList(job.pattern, r, c, cell.colour, false);
                cell.vertical = BuildGreenList(job.pattern, r, c, cell.colour, true);
            }
            if (cell.colour != 0)
                cell.red = BuildNeighbourList(job.pattern, r, c, 0);
            if (cell.colour != 2)
                cell.blue = BuildNeighbourList(job.pattern, r, c, 2);
        }
}

void lmmse_interpolate(Band* band) {
    const std::unique_ptr<float, FreeDeleter> f(
        static_cast<float*>(g_allocator(kFloatTileBytes, 1)));
    // One set of buffers serves all tiles of the band. A failure raises the shared flag, which
    // stops the other bands and makes LmmseDemosaic answer 0.
    if (!f) {
        std::fputs("lmmse_interpolate() calloc failure\n", stderr);
        band->job->cancel->store(1);
        return;
    }
    const std::unique_ptr<WORD, FreeDeleter> tiles(
        static_cast<WORD*>(g_allocator(2 * kWordTileValues, sizeof(WORD))));
    if (!tiles) {
        // Going on would fuse stale estimates into a result reported as good.
        std::fputs("LSMME AHD front-end calloc failure\n", stderr);
        band->job->cancel->store(1);
        return;
    }
    TileWorker worker(*band, f.get(), tiles.get(), tiles.get() + kWordTileValues);
    const int width = band->job->width;
    bool going = true;
    ForEachTileTop(*band, [&](int top) {
        for (int left = kBorder; going && left < width - kBorder; left += kTileStep)
            going = worker.Run(top, left);
    });
}

int LmmseDemosaic(Job& job, ImageProgressCallback progress, void* user) {
    job.cancel->store(0);
    BorderInterpolate(job, kBorder);
    CodeTables tables;
    BuildXTransCodeTables(job, tables);

    const int W = job.width, H = job.height;
    std::vector<WORD> raw;
    Band bands[kBands];
    const int q = (H - kBorder) / kBands;
    try {
        raw.resize(std::size_t(W) * H);
        for (int b = 0; b < kBands; ++b) {
            Band& band = bands[b];
            band.job = &job;
            band.tables = &tables;
            band.first = b == 0 ? kBorder : q * b;
            band.end = b == kBands - 1 ? H - kBorder : q * (b + 1);
            band.overflowEnd = band.end;
            // The same walk lmmse_interpolate follows later finds the lowest row the band's tiles
            // reach, so the overflow has room for each row Output sends there.
            ForEachTileTop(band, [&](int top) {
                band.overflowEnd =
                    std::max(band.overflowEnd, std::min(top + kTileSize, H - kBorder));
            });
            band.overflow.resize(std::size_t(band.overflowEnd - band.end) * W * 3);
        }
    } catch (const std::bad_alloc&) {
        LogError("develop", "X-Trans demosaic: no memory for the mosaic copy of %d x %d", W, H);
        return 0;
    }
    // Bands write finished colours into job.pixels while others still read mosaic samples nearby,
    // so the samples are copied first.
    for (int r = 0; r < H; ++r)
        for (int c = 0; c < W; ++c)
            raw[std::size_t(r) * W + c] =
                job.pixels[(std::size_t(r) * W + c) * 4 + std::size_t(ColorAt(job.pattern, r, c))];
    job.raw = raw.data();
    // Just the last band gets the callback, which keeps the reports on the calling thread.
    bands[kBands - 1].progress = progress;
    bands[kBands - 1].user = user;

    // The last band is part 0, which runs on the calling thread.
    rfpar::ForEachPart(
        kBands, [&](int part) { lmmse_interpolate(&bands[part == 0 ? kBands - 1 : part - 1]); });
    // The copy dies with this call, so its address must not stay behind in the job.
    job.raw = nullptr;
    if (job.cancel->load())
        return 0;
    // Waits until the bands have ended, as these rows also belong to the following band; the
    // earlier band's version replaces what that one wrote.
    for (const Band& band : bands)
        for (int r = band.end; r < band.overflowEnd; ++r) {
            const WORD* from = band.overflow.data() + std::size_t(r - band.end) * W * 3;
            WORD* to = job.pixels + std::size_t(r) * W * 4;
            // The tiles leave the border columns of the overflow unset; copying them would wipe
            // out the averages of BorderInterpolate.
            for (int c = kBorder; c < W - kBorder; ++c)
                std::copy_n(from + std::size_t(c) * 3, 3, to + std::size_t(c) * 4);
        }
    return 1;
}

} // namespace xtrans
