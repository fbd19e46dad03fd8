/*
 * Splits a gray image of 8 or 16 bits into a pyramid of detail levels and puts it together again.
 * Build first halves the image repeatedly into low-pass levels, then subtracts from each level the
 * expanded next one, so that only the top stays low-pass. Collapse runs the other way, adding the
 * top into the level below and dropping it until one level is left. Both directions use the same
 * Expand, which changes the finer level in place; a failed or cancelled pass can therefore leave
 * that level half done, and Build and Collapse then clear the whole pyramid.
 */
#include "imaging/ImagePyramid.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/ImageFilter.h"
#include "imaging/PercentRows.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

[[maybe_unused]] constexpr int kWeights[5] = {1, 5, 8, 5, 1};

// The stored value that means "no difference" in a band-pass level. Expand takes it off the coarse
// samples, so subtracting leaves fine - expanded + 127 for bytes, and adding undoes exactly that.
template <class T>
constexpr int kOffset = sizeof(T) == 1 ? 127 : 32767;
// Twice the offset, which leaves equal room for differences of either sign, -127 to 127 for bytes.
// A larger difference is clamped and does not come back on collapse, and a byte of 255 can return
// as 254 at most.
template <class T>
constexpr int kTop = sizeof(T) == 1 ? 254 : 65534;

CDIBPtr NewGrayLevel(int width, int height, int bitCount) {
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory || !IsOutputSizeAllowed(width, height, bitCount))
        return CDIBPtr();
    // 8-bit levels carry the gray table, so that they read as gray images elsewhere.
    if (bitCount == 8)
        return factory->GetGrayDIB(width, height, nullptr);
    // The TRUE marks the 16 bits as one gray sample, as opposed to packed colour.
    return factory->GetDIB(width, height, 16, 0, nullptr, nullptr, TRUE, 0);
}

template <class T>
const T* SampleRow(const CDIB& dib, int y) {
    // y is widened before the multiplication, so the offset of a far row is not limited to the
    // range of int.
    return reinterpret_cast<const T*>(dib.GetBits() + std::ptrdiff_t(y) * dib.GetStride());
}
template <class T>
T* WritableRow(const CDIB& dib, int y) {
    return reinterpret_cast<T*>(dib.GetBits() + std::ptrdiff_t(y) * dib.GetStride());
}

// The sums are separable and exact in integers, so a column pass into a line of sums followed
// by a row pass gives the 5 x 5 sum bit for bit, in loops over contiguous spans.
template <class T>
bool Reduce(const CDIB& src, const CDIB& dst, const PercentRange& range) {
    const int w = src.GetWidth(), h = src.GetHeight();
    const int ow = dst.GetWidth(), oh = dst.GetHeight();
    return RunPercentRows(oh, range, [&](int y) {
        // Each thread keeps its own line of sums and reuses it from row to row, so rows handled on
        // different threads do not share scratch memory. The four extra entries are two edge cells
        // on either side.
        thread_local std::vector<std::int32_t> column;
        column.resize(std::size_t(w) + 4);
        const T* rows[5];
        // Output row y is centred on source row 2y, and clamping repeats the edge rows: y = 0
        // reads rows 0, 0, 0, 1 and 2.
        for (int m = 0; m < 5; ++m)
            rows[m] = SampleRow<T>(src, std::clamp(2 * y + m - 2, 0, h - 1));
        std::int32_t* c = column.data() + 2;
        for (int x = 0; x < w; ++x)
            c[x] = rows[0][x] + 5 * rows[1][x] + 8 * rows[2][x] + 5 * rows[3][x] + rows[4][x];
        // The same edge rule for columns. Two cells are needed on the right because an odd width
        // puts the last centre on w - 1, from where s[2] reads c[w + 1].
        c[-2] = c[-1] = c[0];
        c[w] = c[w + 1] = c[w - 1];
        T* out = WritableRow<T>(dst, y);
        for (int x = 0; x < ow; ++x) {
            const std::int32_t* s = c + 2 * x;
            const std::int32_t sum = s[-2] + 5 * s[-1] + 8 * s[0] + 5 * s[1] + s[2];
            // The weights 1, 5, 8, 5, 1 add up to 20 per axis and so 400 together; adding 200
            // rounds to nearest. The largest 16-bit sum, 65535 * 400 = 26214000, fits in 32 bits.
            out[x] = T((sum + 200) / 400);
        }
    });
}

// Per axis, a fine coordinate t meets the coarse samples t/2 - 1, t/2, t/2 + 1 with weights
// 1, 8, 1 when even, and (t - 1)/2, (t + 1)/2 with 5, 5 when odd (clamped to the coarse side).
struct AxisTaps {
    int index[3];
    int weight[3];
};
// Both cases have weights adding up to 10. With a coarse side of 3, t = 3 takes samples 1 and 2 at
// 5 each, and t = 4 takes 1, 2 and 2 at 1, 8, 1, the last one clamped from 3.
AxisTaps TapsAt(int t, int coarseSide) {
    const auto at = [&](int i) { return std::clamp(i, 0, coarseSide - 1); };
    if (t % 2 == 0)
        return AxisTaps{{at(t / 2 - 1), at(t / 2), at(t / 2 + 1)}, {1, 8, 1}};
    // The unused third tap still needs a valid index, because Expand fetches and reads all three
    // rows and only the zero weight cancels the last.
    return AxisTaps{{at((t - 1) / 2), at((t + 1) / 2), 0}, {5, 5, 0}};
}

template <class T>
bool Expand(const CDIB& coarse, const CDIB& fine, int mode, const PercentRange& range) {
    const int cw = coarse.GetWidth(), ch = coarse.GetHeight();
    const int fw = fine.GetWidth(), fh = fine.GetHeight();
    const int sign = mode == kPyramidAdd ? 1 : -1;
    return RunPercentRows(fh, range, [&](int y) {
        thread_local std::vector<std::int32_t> column;
        column.resize(std::size_t(cw) + 2);
        const AxisTaps vy = TapsAt(y, ch);
        std::int32_t* c = column.data() + 1;
        const T* r0 = SampleRow<T>(coarse, vy.index[0]);
        const T* r1 = SampleRow<T>(coarse, vy.index[1]);
        const T* r2 = SampleRow<T>(coarse, vy.index[2]);
        const int a0 = vy.weight[0], a1 = vy.weight[1], a2 = vy.weight[2];
        const int d = kOffset<T>;
        // The offset comes off before weighting, so the sums are signed and centred on zero, as
        // the add or subtract below expects.
        for (int x = 0; x < cw; ++x)
            c[x] = a0 * (r0[x] - d) + a1 * (r1[x] - d) + a2 * (r2[x] - d);
        c[-1] = c[0];
        c[cw] = c[cw - 1];
        T* out = WritableRow<T>(fine, y);
        // For bytes, a fine sample of 200 over a flat coarse 180 has e = 53: subtracting stores
        // 147, and adding 53 again restores 200. Since e is computed alike in both modes, its
        // rounding cancels out. The fine width may be at most twice the coarse one, or c[half + 1]
        // would pass the single edge cell.
        for (int x = 0; x < fw; ++x) {
            const int half = x / 2;
            // c[-1] and c[cw] repeat the edges, which is the clamp.
            const std::int32_t s =
                x % 2 == 0 ? c[half - 1] + 8 * c[half] + c[half + 1] : 5 * (c[half] + c[half + 1]);
            const std::int32_t e = (s + 50) / 100;
            out[x] = T(std::clamp(int(out[x]) + sign * e, 0, kTop<T>));
        }
    });
}

// Answering 0 for an empty handle lets the depth checks of the callers refuse missing images too.
int SampleBits(const CDIBPtr& image) {
    return image ? image->GetBitCount() : 0;
}

} // namespace

// Sides are halved rounding up, 5 to 3 and 4 to 2, and both must be at least 2. This bounds the
// depth of a pyramid: a 16 x 16 image reaches 1 x 1 at its fifth level, and asking Build for a
// sixth fails.
CDIBPtr ReducePyramidLevel(const CDIBPtr& image, ImageProgressCallback progress, void* progressUser,
                           double from, double to) {
    const int bits = SampleBits(image);
    if (bits != 8 && bits != 16)
        return CDIBPtr();
    const CDIB& src = image.Deref();
    if (src.GetWidth() < 2 || src.GetHeight() < 2)
        return CDIBPtr();
    CDIBPtr out = NewGrayLevel((src.GetWidth() + 1) / 2, (src.GetHeight() + 1) / 2, bits);
    if (!out) {
        LogWarning("imaging", "ReducePyramidLevel: no %d x %d level", (src.GetWidth() + 1) / 2,
                   (src.GetHeight() + 1) / 2);
        return out;
    }
    const PercentRange range{progress, progressUser, from, to};
    const bool done =
        bits == 8 ? Reduce<BYTE>(src, out.Deref(), range) : Reduce<WORD>(src, out.Deref(), range);
    return done ? out : CDIBPtr();
}

// Only kPyramidAdd adds; any other mode subtracts. The depths must match, but sizes are not
// compared: fine should have the size from which coarse was reduced. After a false result from a
// cancel, fine may already be changed in some rows.
bool ExpandPyramidLevel(const CDIBPtr& coarse, const CDIBPtr& fine, int mode,
                        ImageProgressCallback progress, void* progressUser, double from,
                        double to) {
    const int bits = SampleBits(coarse);
    if ((bits != 8 && bits != 16) || SampleBits(fine) != bits)
        return false;
    const PercentRange range{progress, progressUser, from, to};
    return bits == 8 ? Expand<BYTE>(coarse.Deref(), fine.Deref(), mode, range)
                     : Expand<WORD>(coarse.Deref(), fine.Deref(), mode, range);
}

CDIBPtr CImagePyramid::GetLevel(int n) const {
    if (n < 0 || n >= m_levelCount || !m_levels)
        return CDIBPtr();
    return m_levels[std::size_t(n)];
}

// The count goes to 0 together with the array, since SetLevel relies on the count alone before it
// indexes.
void CImagePyramid::Clear() noexcept {
    m_levels.reset();
    m_levelCount = 0;
}

// Neither size nor depth is checked here. An empty image or one of another depth is refused only
// when a later collapse step reaches it.
bool CImagePyramid::SetLevel(int n, const CDIBPtr& image) {
    if (n < 0 || n >= m_levelCount)
        return false;
    m_levels[std::size_t(n)] = image;
    return true;
}

// Bad arguments are refused before Clear and leave an existing pyramid alone; every later failure
// leaves it empty. The reductions report progress over the first half of from..to, the
// subtractions over the second.
bool CImagePyramid::Build(const BITMAPINFOHEADER& header, BYTE* pixels, int levels,
                          ImageProgressCallback progress, void* progressUser, double from,
                          double to) {
    const int bits = header.biBitCount;
    if (levels <= 0 || (bits != 8 && bits != 16) || !pixels)
        return false;
    const double mid = from + (to - from) * 0.5;
    Clear();
    const std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    // Memory the factory does not know would become the level's own and be freed with it.
    if (!factory || !factory->IsRegistered(pixels)) {
        LogWarning("imaging", "CImagePyramid::Build: the pixels are not a factory image's");
        return false;
    }
    m_levels = std::make_unique<CDIBPtr[]>(std::size_t(levels));
    m_levelCount = levels;
    // biHeight is negative for top-down bitmaps, so its absolute value is the row count.
    m_levels[0] = factory->GetDIB(int(header.biWidth), std::abs(int(header.biHeight)), bits, 0,
                                  nullptr, pixels, bits == 16 ? TRUE : FALSE, 0);
    if (!m_levels[0]) {
        Clear();
        return false;
    }
    // A single level has nothing to subtract and stays as it is. Returning here also keeps the
    // divisions by levels - 1 below from dividing by zero.
    if (levels == 1)
        return true;
    const double s = (mid - from) / (levels - 1);
    for (int k = 1; k < levels; ++k) {
        m_levels[std::size_t(k)] = ReducePyramidLevel(
            m_levels[std::size_t(k - 1)], progress, progressUser, from + (k - 1) * s, from + k * s);
        if (!m_levels[std::size_t(k)]) {
            Clear();
            return false;
        }
    }
    // Ascending: level k + 1 is still low-pass when level k becomes band-pass.
    const double s2 = (to - mid) / (levels - 1);
    // Stops one short of the top, which has no coarser level and stays low-pass as the starting
    // point for Collapse.
    for (int k = 0; k + 1 < levels; ++k)
        if (!ExpandPyramidLevel(m_levels[std::size_t(k + 1)], m_levels[std::size_t(k)],
                                kPyramidSubtract, progress, progressUser, mid + k * s2,
                                mid + (k + 1) * s2)) {
            Clear();
            return false;
        }
    return true;
}

// Needs at least two levels and returns the new top. On failure the count stays the same, but the
// level below may be partly updated, so the step cannot simply be repeated.
CDIBPtr CImagePyramid::CollapseStep(ImageProgressCallback progress, void* progressUser, double from,
                                    double to) {
    if (m_levelCount < 2)
        return CDIBPtr();
    const std::size_t top = std::size_t(m_levelCount - 1);
    if (!ExpandPyramidLevel(m_levels[top], m_levels[top - 1], kPyramidAdd, progress, progressUser,
                            from, to))
        return CDIBPtr();
    // The top is dropped only after it has been added in full; the lower count then makes the
    // restored level the top for the next step.
    m_levels[top].DropRef();
    --m_levelCount;
    return m_levels[top - 1];
}

CDIBPtr CImagePyramid::Collapse(ImageProgressCallback progress, void* progressUser, double from,
                                double to) {
    if (m_levelCount < 2)
        return GetLevel(0);
    // Taken before the loop because each step lowers m_levelCount. Three levels over 0 to 100 make
    // two steps of 50.
    const int steps = m_levelCount - 1;
    const double step = (to - from) / steps;
    for (int i = 0; i < steps; ++i)
        if (!CollapseStep(progress, progressUser, from + i * step, from + (i + 1) * step)) {
            Clear();
            return CDIBPtr();
        }
    return GetLevel(0);
}
