// The picture layer's row loops, written once over a lanes type and included once for each
// width by FastRows.cpp, which defines RF_LOOP as that width's target, always inlined.
// No include guard: each inclusion is meant.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The three lerps of BilinearByte for one half of the unpacked channels (taps t in the order
// 00, 10, 01, 11), rounded to bytes.
template <class Ops>
RF_LOOP void BilinearLerps(const typename Ops::I (&t)[4], const typename Ops::I& w,
                           const typename Ops::I& v, typename Ops::I* out) {
    typename Ops::I q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = Ops::Shl16(t[i], 7);
    const auto top = Ops::Add16(q[0], Ops::MulHrs16(Ops::Sub16(q[1], q[0]), w));
    const auto bottom = Ops::Add16(q[2], Ops::MulHrs16(Ops::Sub16(q[3], q[2]), w));
    const auto o = Ops::Add16(top, Ops::MulHrs16(Ops::Sub16(bottom, top), v));
    *out = Ops::Shr16(Ops::Add16(o, Ops::Set16(64)), 7);
}
// BilinearByte for every channel of the packed pixels (taps in the order 00, 10, 01, 11), each
// pixel's weights (below 2^15) in its lane: each weight goes to the four channels of its pixel
// as the byte unpacks lay the pixels out (two pixels to a 128-bit lane).
template <class Ops>
RF_LOOP void BilinearBytes(const typename Ops::I (&taps)[4], const typename Ops::I& wx,
                           const typename Ops::I& wy, typename Ops::I* out) {
    using I = typename Ops::I;
    const I zero = Ops::Zero();
    I lo[4], hi[4], a, b;
    for (int i = 0; i < 4; ++i)
        lo[i] = Ops::Lo(taps[i], zero), hi[i] = Ops::Hi(taps[i], zero);
    BilinearLerps<Ops>(lo, Ops::SpreadLo(wx), Ops::SpreadLo(wy), &a);
    BilinearLerps<Ops>(hi, Ops::SpreadHi(wx), Ops::SpreadHi(wy), &b);
    *out = Ops::Pack(a, b);
}

// above over below in 8-bit integers: A + B (255 - SA) / 255 rounded (see CombineInt).
template <class Ops>
RF_LOOP void SourceOverInt(const typename Ops::I& below, const typename Ops::I& above,
                           typename Ops::I* out) {
    using I = typename Ops::I;
    const I zero = Ops::Zero();
    const I rest = Ops::Sub8(Ops::Set8(-1), Ops::Alphas(above)); // 255 - SA
    const I lo = Ops::Div255(Ops::Mul16(Ops::Lo(below, zero), Ops::Lo(rest, zero)));
    const I hi = Ops::Div255(Ops::Mul16(Ops::Hi(below, zero), Ops::Hi(rest, zero)));
    *out = Ops::AddSat8(above, Ops::Pack(lo, hi));
}

// Four vectors as 8-bit values: max(v, 0) answers 0 for NaN, as the scalar store does.
template <class L>
RF_LOOP void Quantise(const typename L::V (&v)[4], typename L::I (&q)[4]) {
    for (int j = 0; j < 4; ++j) {
        const auto c = L::Min(L::Max(v[j], L::Zero()), L::Set1(1.f));
        q[j] = L::Truncate(L::Add(L::Mul(c, L::Set1(255.f)), L::Set1(0.5f)));
    }
}
// kLanes pixels held as four vectors, the first pixels in o[0], stored as 8-bit BGRA.
template <class L>
RF_LOOP void StorePixels(BYTE* p, const typename L::V (&o)[4]) {
    typename L::I q[4];
    Quantise<L>(o, q);
    L::StorePacked(p, q[0], q[1], q[2], q[3]);
}

template <class L>
RF_LOOP LONG OverStoreRow(const float* src, BYTE* dst, LONG count) {
    constexpr LONG kStep = L::kLanes / 4; // pixels a vector
    LONG i = 0;
    for (; i + L::kLanes <= count; i += L::kLanes) {
        typename L::V o[4];
        for (int k = 0; k < 4; ++k) {
            const auto s = L::SwapRedBlue(L::LoadFloats(src + 4 * (i + kStep * k)));
            const auto d = L::LoadPixels(dst + 4 * (i + kStep * k));
            o[k] = L::Add(s, L::Mul(d, L::Sub(L::Set1(1.f), L::Alpha(s))));
        }
        StorePixels<L>(dst + 4 * i, o);
    }
    return i;
}

template <class L>
RF_LOOP LONG OverRow(const BYTE* src, bool opaque, float k, BYTE* dst, LONG count,
                     bool dstTransparent) {
    constexpr LONG kStep = L::kLanes / 4;
    const auto kk = L::Set1(k);
    const bool scale = k < 1.f;
    LONG i = 0;
    for (; i + L::kLanes <= count; i += L::kLanes) {
        // Opaque pixels at full opacity hide what is below: they are stored as they are.
        if (!scale && !opaque && AllOpaque(src + 4 * i, 4 * std::size_t(L::kLanes))) {
            std::memcpy(dst + 4 * i, src + 4 * i, 4 * std::size_t(L::kLanes));
            continue;
        }
        typename L::V o[4];
        for (int j = 0; j < 4; ++j) {
            auto s = L::LoadPixels(src + 4 * (i + kStep * j));
            if (opaque)
                s = L::WithAlpha(s, L::Set1(1.f));
            if (scale)
                s = L::Mul(s, kk);
            const auto d = dstTransparent ? L::Zero() : L::LoadPixels(dst + 4 * (i + kStep * j));
            o[j] = L::Add(s, L::Mul(d, L::Sub(L::Set1(1.f), L::Alpha(s))));
        }
        StorePixels<L>(dst + 4 * i, o);
    }
    return i;
}

// One blend mode: s above, d below, with each pixel's alpha broadcast.
template <class L, Combine8 op>
RF_LOOP LONG CombineRow(const BYTE* below, const BYTE* above, BYTE* out, LONG count) {
    constexpr LONG kStep = L::kLanes / 4;
    const auto one = L::Set1(1.f);
    LONG i = 0;
    for (; i + L::kLanes <= count; i += L::kLanes) {
        // Every mode leaves below as it is under transparent black, which a layer drawn over
        // part of the frame is everywhere else.
        if (AllZero(above + 4 * i, 4 * std::size_t(L::kLanes))) {
            if (out != below)
                std::memmove(out + 4 * i, below + 4 * i, 4 * std::size_t(L::kLanes));
            continue;
        }
        typename L::V o[4];
        for (int j = 0; j < 4; ++j) {
            const auto s = L::LoadPixels(above + 4 * (i + kStep * j));
            const auto d = L::LoadPixels(below + 4 * (i + kStep * j));
            const auto sa = L::Alpha(s), da = L::Alpha(d);
            if constexpr (op == Combine8::SourceOver) {
                o[j] = L::Add(s, L::Mul(d, L::Sub(one, sa)));
            } else if constexpr (op == Combine8::Screen) {
                // Its alpha formula is the colour formula on the alphas.
                o[j] = L::Sub(L::Add(s, d), L::Mul(s, d));
            } else {
                const auto alpha = L::Sub(L::Add(sa, da), L::Mul(sa, da));
                typename L::V c;
                if constexpr (op == Combine8::Multiply) {
                    c = L::Add(L::Add(L::Mul(s, d), L::Mul(s, L::Sub(one, da))),
                               L::Mul(d, L::Sub(one, sa)));
                } else if constexpr (op == Combine8::Darken || op == Combine8::Lighten) {
                    const auto a = L::Mul(s, da), b = L::Mul(d, sa);
                    const auto m = op == Combine8::Darken ? L::Min(a, b) : L::Max(a, b);
                    c = L::Add(L::Add(m, L::Mul(s, L::Sub(one, da))), L::Mul(d, L::Sub(one, sa)));
                } else {
                    c = L::Sub(L::Add(s, d), L::Mul(L::Mul(L::Set1(2.f), s), d));
                }
                o[j] = L::WithAlpha(c, alpha);
            }
        }
        StorePixels<L>(out + 4 * i, o);
    }
    return i;
}

template <class L>
RF_LOOP LONG CombineRowAny(Combine8 op, const BYTE* below, const BYTE* above, BYTE* out,
                           LONG count) {
    switch (op) {
    case Combine8::SourceOver:
        return CombineRow<L, Combine8::SourceOver>(below, above, out, count);
    case Combine8::Screen:
        return CombineRow<L, Combine8::Screen>(below, above, out, count);
    case Combine8::Multiply:
        return CombineRow<L, Combine8::Multiply>(below, above, out, count);
    case Combine8::Darken:
        return CombineRow<L, Combine8::Darken>(below, above, out, count);
    case Combine8::Lighten:
        return CombineRow<L, Combine8::Lighten>(below, above, out, count);
    case Combine8::Exclusion:
        return CombineRow<L, Combine8::Exclusion>(below, above, out, count);
    }
    return 0;
}

// 1 or 2 when the lanes' left taps are the columns ix0, ix0 + step, ... of one row iy0 and
// every tap, right and lower ones included, lies inside the reach unclamped; 0 otherwise. An
// unturned layer drawn whole or at half size takes its taps so, and they are read as they lie.
template <class L>
RF_LOOP int EvenTapStep(typename L::I ix, typename L::I iy, const RectL& reach) {
    const int x0 = L::First(ix), y0 = L::First(iy);
    if (y0 < reach.t || y0 + 1 >= reach.b || x0 < reach.l || !L::AllEqual(iy, L::Set1I(y0)))
        return 0;
    for (int step = 1; step <= 2; ++step)
        if (x0 + step * (L::kLanes - 1) + 1 < reach.r &&
            L::AllEqual(ix, L::AddI(L::Set1I(x0), L::MulI(L::Iota(), L::Set1I(step)))))
            return step;
    return 0;
}

// Where a block of kLanes pixel centres samples the source: which lie inside the source
// rectangle, their left and upper taps and the fractions past them.
template <class L>
struct BlockPlace {
    typename L::Mask in;
    typename L::V ax, ay;
    typename L::I ix, iy;
};
template <class L>
RF_LOOP BlockPlace<L> PlaceBlock(const typename L::Centres& centres, const double (&t)[3][3],
                                 double rowU, double rowV, double iw, bool unit,
                                 const typename L::V (&bounds)[4], bool interior = false) {
    using V = typename L::V;
    const V sx = L::Positions(centres, t[0][0], rowU, iw, unit);
    const V sy = L::Positions(centres, t[0][1], rowV, iw, unit);
    const V half = L::Set1(0.5f);
    const V fx = L::Sub(sx, half), fy = L::Sub(sy, half);
    const V flx = L::Floor(fx), fly = L::Floor(fy);
    // Inside the interior run every lane is inside the source.
    return {interior ? L::All() : L::Inside(sx, sy, bounds[0], bounds[1], bounds[2], bounds[3]),
            L::Sub(fx, flx), L::Sub(fy, fly), L::Truncate(flx), L::Truncate(fly)};
}

// A 64th of a pixel: far past the float rounding of a position inside 2^18 pixels.
constexpr double kRunMargin = 1.0 / 64;

// The pixels [*begin, *end) of [x0, x1) whose centres' positions lie inside [lowU, highU] x
// [lowV, highV]: along an affine row the positions are (x + 0.5) * du + u0 and
// (x + 0.5) * dv + v0, and each bound holds on one interval of x. Empty (*begin == *end) where
// none does.
inline void PixelsWhere(double du, double u0, double dv, double v0, double lowU, double highU,
                        double lowV, double highV, LONG x0, LONG x1, LONG* begin, LONG* end) {
    *begin = *end = x0;
    // A map that is not finite samples nothing anywhere.
    if (!(std::isfinite(du) && std::isfinite(u0) && std::isfinite(dv) && std::isfinite(v0)))
        return;
    // The centres c = x + 0.5 where low <= c * d + p0 <= high.
    double first = x0 + 0.5, last = x1 - 0.5;
    const auto keep = [&](double d, double p0, double low, double high) {
        if (!(low <= high)) {
            first = 1, last = 0;
        } else if (d == 0) {
            if (!(p0 >= low && p0 <= high))
                first = 1, last = 0;
        } else {
            const double a = (low - p0) / d, b = (high - p0) / d;
            first = std::max(first, std::min(a, b));
            last = std::min(last, std::max(a, b));
        }
    };
    keep(du, u0, lowU, highU);
    keep(dv, v0, lowV, highV);
    if (!(first <= last))
        return;
    *begin = std::clamp(LONG(std::ceil(first - 0.5)), x0, x1);
    *end = std::clamp(LONG(std::floor(last - 0.5)) + 1, *begin, x1);
}

// The pixels whose centres sample inside the source with every tap inside the reach unclamped,
// by a margin past the positions' float rounding: left taps floor(p - 0.5) inside [l, r - 2],
// so that the pair's right tap and the row below lie inside the reach too.
inline void InteriorRun(const AffineSample8& s, double du, double u0, double dv, double v0, LONG x0,
                        LONG x1, LONG* begin, LONG* end) {
    PixelsWhere(du, u0, dv, v0, std::max(double(s.srcRect.left), s.reach.l + 0.5) + kRunMargin,
                std::min(double(s.srcRect.right), s.reach.r - 0.5) - kRunMargin,
                std::max(double(s.srcRect.top), s.reach.t + 0.5) + kRunMargin,
                std::min(double(s.srcRect.bottom), s.reach.b - 0.5) - kRunMargin, x0, x1, begin,
                end);
}
// The pixels whose centres may sample inside the source: every pixel outside them samples
// nothing.
inline void CoveredRun(const AffineSample8& s, double du, double u0, double dv, double v0, LONG x0,
                       LONG x1, LONG* begin, LONG* end) {
    PixelsWhere(du, u0, dv, v0, s.srcRect.left - kRunMargin, s.srcRect.right + kRunMargin,
                s.srcRect.top - kRunMargin, s.srcRect.bottom + kRunMargin, x0, x1, begin, end);
}

// Pixels of a row that sample nothing, at out: over leaves the row as it is (or as below has
// it), copy clears it.
template <bool kOverBelow>
inline void PutNothing(const AffineSample8& s, BYTE* out, const BYTE* under, LONG pixels) {
    if (kOverBelow) {
        if (out != under)
            std::memmove(out, under, 4 * std::size_t(pixels));
    } else if (!s.over) {
        std::memset(out, 0, 4 * std::size_t(pixels));
    }
}

// Byte offsets of the block's upper left taps from the source's start.
template <class L>
RF_LOOP typename L::I TapOffsets(const BlockPlace<L>& place, const typename L::I& pitch) {
    return L::AddI(L::MulI(place.iy, pitch), L::ShiftLeft(place.ix, 2));
}

// The sampled pixels v of a block stored at out, or (kOverBelow) over the pixels at under.
template <class L, bool kOverBelow>
RF_LOOP void PutSampled(BYTE* out, const BYTE* under, const typename L::I& v) {
    if constexpr (kOverBelow) {
        // Opaque samples hide what is below them: below is not read.
        if (L::Ints::AllOpaque(v)) {
            L::StoreI(out, v);
            return;
        }
        typename L::I over;
        SourceOverInt<typename L::Ints>(L::LoadI(under), v, &over);
        L::StoreI(out, over);
    } else {
        L::StoreI(out, v);
    }
}

// Below is read only where the samples leave it showing, in runs no prefetcher foresees; its
// bytes and the target's are fetched some blocks ahead. As numbers: the places may lie past the
// rows, where a prefetch is harmless.
RF_LOOP void FetchAhead(BYTE* out, const BYTE* under) {
    constexpr std::uintptr_t kAhead = 2048;
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(under) + kAhead),
                 _MM_HINT_T0);
    // Fetched for writing; spelt as the builtin, which both compilers declare.
    __builtin_prefetch(
        reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(out) + kAhead),
        /*rw=*/1, /*locality=*/3);
}

// Blocks [x, end) of a turned row inside its interior run, at full opacity, stored as they are
// sampled or put over below (out and under at pixel x): the general loop's steps for such
// blocks, in a loop of their own that keeps only what they use live. Each block's tap offsets
// are stored with its place a block ahead, so that its loads wait neither on the multiply nor
// on the store.
template <class L, bool kOverBelow>
RF_LOOP void SampleInteriorBlocks(const AffineSample8& s, const double (&t)[3][3], double rowU,
                                  double rowV, double iw, bool unit,
                                  const typename L::V (&bounds)[4], std::ptrdiff_t ahead, LONG x,
                                  LONG end, BYTE* out, const BYTE* under) {
    using I = typename L::I;
    const I pitch = L::Set1I(int(s.pitch));
    const LONG first = x;
    typename L::Centres centres = L::CentresAt(x);
    BlockPlace<L> next = PlaceBlock<L>(centres, t, rowU, rowV, iw, unit, bounds, true);
    alignas(64) int offsets[2][L::kLanes];
    int* offsetsNow = offsets[0];
    int* offsetsNext = offsets[1];
    L::StoreI(reinterpret_cast<BYTE*>(offsetsNext), TapOffsets<L>(next, pitch));
    for (; x < end; x += L::kLanes) {
        const BlockPlace<L> place = next;
        std::swap(offsetsNow, offsetsNext);
        // Past the run's end the place and offsets are worked out but never read from.
        centres = L::Next(centres);
        next = PlaceBlock<L>(centres, t, rowU, rowV, iw, unit, bounds, true);
        L::StoreI(reinterpret_cast<BYTE*>(offsetsNext), TapOffsets<L>(next, pitch));
        const std::size_t at = 4 * std::size_t(x - first);
        // A line of 64 bytes holds two blocks.
        if constexpr (kOverBelow)
            if (((x - first) & L::kLanes) == 0)
                FetchAhead(out + at, under + at);
        I taps[4];
        L::GatherPairRows(s.base, s.pitch, offsetsNow, ahead, &taps[0], &taps[1], &taps[2],
                          &taps[3]);
        I px;
        BilinearBytes<typename L::Ints>(taps, L::Weights(place.ax), L::Weights(place.ay), &px);
        if (s.opaque)
            px = L::OrI(px, L::Set1I(int(0xFF000000u)));
        PutSampled<L, kOverBelow>(out + at, kOverBelow ? under + at : nullptr, px);
    }
}

// Bilinear taps for kLanes pixels at a time, one pixel a lane. kOverBelow: the samples (taken
// over nothing) go over the row at below on their way to dst, as CombineBgra8 would put them.
template <class L, bool kOverBelow = false>
RF_LOOP LONG SampleAffineRow(const AffineSample8& sample, LONG y, LONG x0, LONG x1, BYTE* dst,
                             const BYTE* below = nullptr) {
    using V = typename L::V;
    using I = typename L::I;
    // A copy of its own: the row's bytes could alias the caller's, and would be read again
    // after every store.
    const AffineSample8 s = sample;
    const auto& t = s.t;
    const double rowU = (y + 0.5) * t[1][0] + t[2][0];
    const double rowV = (y + 0.5) * t[1][1] + t[2][1];
    const double rowW = (y + 0.5) * t[1][2] + t[2][2];
    const double iw = 1.0 / rowW;
    const typename L::V bounds[4] = {L::Set1(s.srcRect.left), L::Set1(s.srcRect.right),
                                     L::Set1(s.srcRect.top), L::Set1(s.srcRect.bottom)};
    const I lx = L::Set1I(s.reach.l), hx = L::Set1I(s.reach.r - 1);
    // Where the reach is two columns wide or more, a left tap inside [l, r - 2] has its right
    // neighbour inside the reach too.
    const bool pairs = s.reach.r - s.reach.l >= 2;
    const I penultimate = L::Set1I(s.reach.r - 2);
    const I ly = L::Set1I(s.reach.t), hy = L::Set1I(s.reach.b - 1);
    const I pitch = L::Set1I(int(s.pitch)), one = L::Set1I(1);
    const V k = L::Set1(s.opacity);
    const V scale = L::Set1((1.f / 255.f) * s.opacity);
    const bool full = s.opacity == 1.f;
    // The source bytes the same taps take some rows further down the target, fetched ahead:
    // a turned layer's rows cross the source's rows, where no prefetcher follows.
    constexpr double kAheadRows = 8;
    const std::ptrdiff_t ahead =
        std::ptrdiff_t(std::lround(kAheadRows * t[1][1])) * std::ptrdiff_t(s.pitch) +
        4 * std::ptrdiff_t(std::lround(kAheadRows * t[1][0]));
    const bool unit = iw == 1.0;
    const typename L::Window window = L::WindowFor(s, t[0][0] * iw, t[0][1] * iw);
    // Blocks wholly inside the interior run take their taps without clamps or masks.
    const bool turned = t[0][1] != 0;
    LONG runBegin = x0, runEnd = x0;
    if constexpr (L::kInteriorRuns)
        InteriorRun(s, t[0][0] * iw, rowU * iw, t[0][1] * iw, rowV * iw, x0, x1, &runBegin,
                    &runEnd);
    // Whole blocks before and after the covered run sample nothing.
    LONG x = x0, blocksEnd = x0 + (x1 - x0) / L::kLanes * L::kLanes;
    if constexpr (L::kInteriorRuns) {
        LONG coverBegin = x0, coverEnd = x0;
        CoveredRun(s, t[0][0] * iw, rowU * iw, t[0][1] * iw, rowV * iw, x0, x1, &coverBegin,
                   &coverEnd);
        const LONG skipped =
            coverBegin == coverEnd ? blocksEnd - x0 : (coverBegin - x0) / L::kLanes * L::kLanes;
        PutNothing<kOverBelow>(s, dst, below, skipped);
        x += skipped;
        if (coverBegin != coverEnd)
            blocksEnd =
                std::min(blocksEnd, x0 + (coverEnd - x0 + L::kLanes - 1) / L::kLanes * L::kLanes);
    }
    typename L::Centres centres = L::CentresAt(x);
    bool nextInterior = x >= runBegin && x + L::kLanes <= runEnd;
    BlockPlace<L> next = PlaceBlock<L>(centres, t, rowU, rowV, iw, unit, bounds, nextInterior);
    // An interior block's tap offsets, stored with its place a block ahead: its loads then
    // wait neither on the multiply nor on the store.
    alignas(64) int offsets[2][L::kLanes];
    int* offsetsNow = offsets[0];
    int* offsetsNext = offsets[1];
    if (nextInterior)
        L::StoreI(reinterpret_cast<BYTE*>(offsetsNext), TapOffsets<L>(next, pitch));
    // Turned rows put as they are sampled take their interior run in a loop of its own.
    const bool lean = L::kInteriorRuns && turned && full && (!s.over || s.overNothing);
    for (; x + L::kLanes <= blocksEnd; x += L::kLanes) {
        if constexpr (L::kInteriorRuns) {
            if (lean && nextInterior) {
                const LONG end = std::min(blocksEnd, x + (runEnd - x) / L::kLanes * L::kLanes);
                const std::size_t at = 4 * std::size_t(x - x0);
                SampleInteriorBlocks<L, kOverBelow>(s, t, rowU, rowV, iw, unit, bounds, ahead, x,
                                                    end, dst + at,
                                                    kOverBelow ? below + at : nullptr);
                // The general steps go on from the run's end; the loop's step takes x there.
                centres = L::CentresAt(end);
                nextInterior = false;
                next = PlaceBlock<L>(centres, t, rowU, rowV, iw, unit, bounds);
                x = end - L::kLanes;
                continue;
            }
        }
        // The next block's places are worked out before this block's taps are fetched, so
        // that they are at hand while the fetches wait on memory.
        const BlockPlace<L> place = next;
        const bool interior = nextInterior;
        std::swap(offsetsNow, offsetsNext);
        centres = L::Next(centres);
        nextInterior = x + L::kLanes >= runBegin && x + 2 * L::kLanes <= runEnd;
        next = PlaceBlock<L>(centres, t, rowU, rowV, iw, unit, bounds, nextInterior);
        if (nextInterior)
            L::StoreI(reinterpret_cast<BYTE*>(offsetsNext), TapOffsets<L>(next, pitch));
        const auto in = place.in;
        BYTE* out = dst + 4 * std::size_t(x - x0);
        const BYTE* under = kOverBelow ? below + 4 * std::size_t(x - x0) : nullptr;
        if constexpr (kOverBelow)
            FetchAhead(out, under);
        // Nothing of the source here: over leaves the row as it is; copy clears it.
        if (!interior && L::None(in)) {
            if (kOverBelow)
                L::StoreI(out, L::LoadI(under));
            else if (!s.over)
                L::StoreZero(out);
            continue;
        }
        const V ax = place.ax, ay = place.ay;
        const I ix = place.ix, iy = place.iy;
        I p00, p10, p01, p11;
        // A turned row's taps are never evenly spaced along one source row.
        const int step = interior && turned ? 0 : EvenTapStep<L>(ix, iy, s.reach);
        if (step) {
            // Evenly spaced columns of one row pair, none clamped: the taps are plain loads.
            const BYTE* a = s.base + std::size_t(L::First(iy)) * s.pitch + 4 * L::First(ix);
            const BYTE* b = a + s.pitch;
            if (step == 1) {
                p00 = L::LoadI(a), p10 = L::LoadI(a + 4);
                p01 = L::LoadI(b), p11 = L::LoadI(b + 4);
            } else {
                const I a0 = L::LoadI(a), a1 = L::LoadI(a + 4 * L::kLanes);
                const I b0 = L::LoadI(b), b1 = L::LoadI(b + 4 * L::kLanes);
                p00 = L::Evens(a0, a1), p10 = L::Odds(a0, a1);
                p01 = L::Evens(b0, b1), p11 = L::Odds(b0, b1);
            }
        } else if (L::kInteriorRuns && interior) {
            // Nothing clamped: the lower row's pairs lie a pitch past the upper row's.
            if constexpr (L::kInteriorRuns)
                L::GatherPairRows(s.base, s.pitch, offsetsNow, ahead, &p00, &p10, &p01, &p11);
        } else if (!L::WindowTaps(s, window, ahead, ix, iy, in, &p00, &p10, &p01, &p11)) {
            const I ra = L::MulI(L::Clamp(iy, ly, hy), pitch);
            const I rb = L::MulI(L::Clamp(L::AddI(iy, one), ly, hy), pitch);
            // The taps' source lines some target rows on, fetched now: gathered taps wait on
            // memory one line after another otherwise. The block's two ends bound its lines.
            // As numbers: the places may lie outside the source, where a prefetch is harmless.
            {
                const I xa = L::ShiftLeft(L::Clamp(ix, lx, hx), 2);
                const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(s.base) + ahead;
                _mm_prefetch(
                    reinterpret_cast<const char*>(at + std::uintptr_t(L::First(ra) + L::First(xa))),
                    _MM_HINT_T0);
                _mm_prefetch(
                    reinterpret_cast<const char*>(at + std::uintptr_t(L::Last(ra) + L::Last(xa))),
                    _MM_HINT_T0);
            }
            if (pairs && L::AllEqual(L::Clamp(ix, lx, penultimate), ix)) {
                // No left tap clamped, nor the right one after it: each row's two taps are one
                // 64-bit pair, half the fetches of gathering them apart.
                const I xa = L::ShiftLeft(ix, 2);
                L::GatherPairs(s.base, L::AddI(ra, xa), &p00, &p10);
                L::GatherPairs(s.base, L::AddI(rb, xa), &p01, &p11);
            } else {
                const I xa = L::ShiftLeft(L::Clamp(ix, lx, hx), 2);
                const I xb = L::ShiftLeft(L::Clamp(L::AddI(ix, one), lx, hx), 2);
                p00 = L::Gather(s.base, L::AddI(ra, xa));
                p10 = L::Gather(s.base, L::AddI(ra, xb));
                p01 = L::Gather(s.base, L::AddI(rb, xa));
                p11 = L::Gather(s.base, L::AddI(rb, xb));
            }
        }
        const I taps[4] = {p00, p10, p01, p11};
        I px;
        BilinearBytes<typename L::Ints>(taps, L::Weights(ax), L::Weights(ay), &px);
        if (s.opaque)
            px = L::OrI(px, L::Set1I(int(0xFF000000u)));
        // At full opacity the sampled bytes are the pixels (k / 255 times them stores them
        // back), and an opaque one hides what is below.
        if (full && (!s.over || s.overNothing)) {
            PutSampled<L, kOverBelow>(out, under, L::KeepI(in, px));
            continue;
        }
        if (full && s.opaque) {
            L::StoreI(out, L::Select(in, px, L::LoadI(out)));
            continue;
        }
        // Channels by byte position: 0 blue, 1 green, 2 red, 3 alpha.
        V c[4];
        for (int ch = 0; ch < 4; ++ch)
            c[ch] = L::Mul(L::ToFloat(L::Byte(px, 8 * ch)), scale);
        if (s.opaque)
            c[3] = k;
        for (int ch = 0; ch < 4; ++ch)
            c[ch] = L::Keep(in, c[ch]);
        if (s.over && !s.overNothing) {
            const I d = L::LoadI(out);
            const V rest = L::Sub(L::Set1(1.f), c[3]);
            for (int ch = 0; ch < 4; ++ch) {
                const V below = L::Mul(L::ToFloat(L::Byte(d, 8 * ch)), L::Set1(k8));
                c[ch] = L::Add(c[ch], L::Mul(below, rest));
            }
        }
        I q[4];
        Quantise<L>(c, q);
        I packed = q[0];
        for (int ch = 1; ch < 4; ++ch)
            packed = L::OrI(packed, L::ShiftLeft(q[ch], 8 * ch));
        PutSampled<L, kOverBelow>(out, under, packed);
    }
    if (const LONG rest = (x1 - x) / L::kLanes * L::kLanes; rest > 0) {
        const std::size_t at = 4 * std::size_t(x - x0);
        PutNothing<kOverBelow>(s, dst + at, kOverBelow ? below + at : nullptr, rest);
        x += rest;
    }
    return x - x0;
}

#pragma GCC diagnostic pop

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

// The line nextRow bytes past p, fetched into cache: a layer's next row is read in the next
// pass over the frame's rows, among the other layers' streams, which leave it cold otherwise.
// Always inlined: a call of its own has no effect the compiler keeps, and is dropped.
RF_LOOP void FetchNextRow(const BYTE* p, std::ptrdiff_t nextRow) {
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) +
                                               std::uintptr_t(nextRow)),
                 _MM_HINT_T0);
}

// Source-over and screen in 16-bit integers. From 8-bit inputs their exact results,
// S + D (255 - SA) / 255 and S + D - S D / 255, never lie nearer than a 510th of a step to a
// rounding boundary, far beyond the float path's error: rounding the exact quotient gives the
// float path's bytes (the tests check every input). The quotient rounds as
// (x + 128 + ((x + 128) >> 8)) >> 8 for x up to 255 x 255 (Ops::Div255).
template <class Ops, Combine8 op>
RF_LOOP void CombineInt(const typename Ops::I& below, const typename Ops::I& above,
                        typename Ops::I* out) {
    using I = typename Ops::I;
    const I zero = Ops::Zero();
    if constexpr (op == Combine8::SourceOver) {
        SourceOverInt<Ops>(below, above, out);
    } else {
        const I sLo = Ops::Lo(above, zero), sHi = Ops::Hi(above, zero);
        const I dLo = Ops::Lo(below, zero), dHi = Ops::Hi(below, zero);
        const I lo = Ops::Sub16(Ops::Add16(sLo, dLo), Ops::Div255(Ops::Mul16(sLo, dLo)));
        const I hi = Ops::Sub16(Ops::Add16(sHi, dHi), Ops::Div255(Ops::Mul16(sHi, dHi)));
        *out = Ops::Pack(lo, hi);
    }
}

// The tests are made on the loaded vector: a row a vector kernel has just stored is read back
// whole, not as eight words each waiting on that store.
template <class Ops, Combine8 op>
RF_LOOP LONG CombineIntRow(const BYTE* below, const BYTE* above, BYTE* out, LONG count,
                           std::ptrdiff_t aboveNext) {
    using I = typename Ops::I;
    constexpr LONG kPixels = LONG(sizeof(I)) / 4;
    LONG i = 0;
    for (; i + kPixels <= count; i += kPixels) {
        const std::size_t at = 4 * std::size_t(i);
        FetchNextRow(above + at, aboveNext);
        const I a = Ops::Load(above + at);
        // Every mode leaves below as it is under transparent black.
        if (Ops::AllZero(a)) {
            if (out != below)
                Ops::Store(out + at, Ops::Load(below + at));
            continue;
        }
        // Opaque pixels hide what is below them (D (255 - 255) / 255 is 0): below is not read.
        if (op == Combine8::SourceOver && Ops::AllOpaque(a)) {
            Ops::Store(out + at, a);
            continue;
        }
        I combined;
        CombineInt<Ops, op>(Ops::Load(below + at), a, &combined);
        Ops::Store(out + at, combined);
    }
    return i;
}

#pragma GCC diagnostic pop

// The modes with an integer row take it; the others the float rows.
template <class L, class Ops>
RF_LOOP LONG CombineRows(Combine8 op, const BYTE* below, const BYTE* above, BYTE* out, LONG count,
                         std::ptrdiff_t aboveNext) {
    if (op == Combine8::SourceOver)
        return CombineIntRow<Ops, Combine8::SourceOver>(below, above, out, count, aboveNext);
    if (op == Combine8::Screen)
        return CombineIntRow<Ops, Combine8::Screen>(below, above, out, count, aboveNext);
    return CombineRowAny<L>(op, below, above, out, count);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
template <class Ops>
RF_LOOP LONG OverByMultiplyRow(const OverTable& t, const BYTE* src, BYTE* dst, LONG count) {
    using I = typename Ops::I;
    constexpr LONG kPixels = LONG(sizeof(I)) / 4;
    const I m = Ops::Set16(short(t.multiplier)), bias = Ops::Set16(short(t.bias));
    const I alpha = Ops::Set32(int(UINT32(t.alpha[0]) << 24));
    const I colours = Ops::Set32(0x00FFFFFF);
    LONG i = 0;
    for (; i + kPixels <= count; i += kPixels) {
        const std::size_t at = 4 * std::size_t(i);
        I out = Ops::Linear(Ops::Load(src + at), m, bias);
        if (!t.alphaAsColour)
            out = Ops::Or(Ops::And(out, colours), alpha);
        Ops::Store(dst + at, out);
    }
    return i;
}

#pragma GCC diagnostic pop

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
// A pixel's words in 16-bit lanes (as Lo and Hi leave them) combined by op: the values
// CombineInt packs.
template <class Ops, Combine8 op>
RF_LOOP void CombineWords(const typename Ops::I& s, const typename Ops::I& d,
                          typename Ops::I* out) {
    using I = typename Ops::I;
    if constexpr (op == Combine8::SourceOver) {
        const I rest = Ops::Sub16(Ops::Set16(255), Ops::AlphaWords(s));
        *out = Ops::Add16(s, Ops::Div255(Ops::Mul16(d, rest)));
    } else {
        *out = Ops::Sub16(Ops::Add16(s, d), Ops::Div255(Ops::Mul16(s, d)));
    }
}

// OverByMultiplyRow's pixels combined by op onto below as they are made (out may be below).
// The scaled pixels stay in the 16-bit lanes the combination works in: each value is at most
// 255, and packing the sums saturates them as the bytes' saturating add does.
template <class Ops, Combine8 op>
RF_LOOP LONG OverByMultiplyCombineRow(const OverTable& t, const BYTE* src, const BYTE* below,
                                      BYTE* out, LONG count, std::ptrdiff_t nextRow) {
    using I = typename Ops::I;
    constexpr LONG kPixels = LONG(sizeof(I)) / 4;
    const I m = Ops::Set16(short(t.multiplier)), bias = Ops::Set16(short(t.bias));
    const I alpha = Ops::Set16(short(t.alpha[0])), zero = Ops::Zero();
    LONG i = 0;
    for (; i + kPixels <= count; i += kPixels) {
        const std::size_t at = 4 * std::size_t(i);
        FetchNextRow(src + at, nextRow);
        const I v = Ops::Load(src + at), d = Ops::Load(below + at);
        I sLo = Ops::LinearHalf(Ops::Lo(v, zero), m, bias);
        I sHi = Ops::LinearHalf(Ops::Hi(v, zero), m, bias);
        if (!t.alphaAsColour) {
            sLo = Ops::WithAlphaWords(sLo, alpha);
            sHi = Ops::WithAlphaWords(sHi, alpha);
        }
        I lo, hi;
        CombineWords<Ops, op>(sLo, Ops::Lo(d, zero), &lo);
        CombineWords<Ops, op>(sHi, Ops::Hi(d, zero), &hi);
        Ops::Store(out + at, Ops::Pack(lo, hi));
    }
    return i;
}
template <class Ops>
RF_LOOP LONG OverByMultiplyCombineRows(Combine8 op, const OverTable& t, const BYTE* src,
                                       const BYTE* below, BYTE* out, LONG count,
                                       std::ptrdiff_t nextRow) {
    if (op == Combine8::SourceOver)
        return OverByMultiplyCombineRow<Ops, Combine8::SourceOver>(t, src, below, out, count,
                                                                   nextRow);
    if (op == Combine8::Screen)
        return OverByMultiplyCombineRow<Ops, Combine8::Screen>(t, src, below, out, count, nextRow);
    return 0;
}
#pragma GCC diagnostic pop
