// The colour kernels' vector rows, written once over a width's operations and included by
// AdjustmentEffectKernels.cpp inside each width's namespace, after its operations: V (kLanes
// floats), M (a lane mask), W (kLanes 32-bit words) and RF_COLOUR_TARGET. ColourRow, the HSL
// forms and the looks go lane for lane, every branch a selection between the values the scalar
// code computes the same way, so that each lane's result has the scalar result's bits (the file
// is built without contraction). No include guard: each inclusion is meant.

RF_COLOUR_TARGET inline V Clamp01(V v) {
    return Pick(Lt(v, Set(0.f)), Set(0.f), Pick(Gt(v, Set(1.f)), Set(1.f), v));
}
RF_COLOUR_TARGET inline V Fraction(V v) {
    return v - Floor(v);
}
// std::max and std::min of three, first largest or smallest kept, as max_element does.
RF_COLOUR_TARGET inline V Max3(V a, V b, V c) {
    const V m = Pick(Lt(a, b), b, a);
    return Pick(Lt(m, c), c, m);
}
RF_COLOUR_TARGET inline V Min3(V a, V b, V c) {
    const V m = Pick(Lt(b, a), b, a);
    return Pick(Lt(c, m), c, m);
}

struct Colour {
    V r, g, b;
};

// HuePosition of the scalar code: the hue in sextants (0 to 12, before its turn is wrapped) of
// colours with largest channel mx and spread d > 0, turned by turn6.
RF_COLOUR_TARGET RF_COLOUR_INLINE V HuePosition(const Colour& c, V mx, V d, float turn6) {
    const M redTop = Eq(mx, c.r), greenTop = Eq(mx, c.g);
    const V rise = Pick(redTop, c.g - c.b, Pick(greenTop, c.b - c.r, c.r - c.g));
    const V base =
        Pick(redTop, Pick(Lt(c.g, c.b), Set(6.f), Set(0.f)), Pick(greenTop, Set(2.f), Set(4.f)));
    return rise / d + base + Set(turn6);
}
// The sextant k (0 to 5 where h6 is in [0, 12)) and the rising and falling middle values of
// PlaceHue.
struct PlacedHue {
    V k, up, down;
};
RF_COLOUR_TARGET RF_COLOUR_INLINE PlacedHue PlaceOf(V h6, V mx, V mn) {
    const V h = Pick(Le(Set(12.f), h6), h6 - Set(12.f), Pick(Le(Set(6.f), h6), h6 - Set(6.f), h6));
    const V k = Floor(h);
    const V fd = (h - k) * (mx - mn);
    return {k, mn + fd, mx - fd};
}
// PlaceHue lane for lane: the colour of largest channel mx, smallest mn and middle value placed
// by the sextant (a 6 from rounding counts as 5, as in the scalar code).
RF_COLOUR_TARGET RF_COLOUR_INLINE Colour PlaceHue(const PlacedHue& p, V mx, V mn) {
    const V k = p.k;
    const M s1 = Eq(k, Set(1.f)), s2 = Eq(k, Set(2.f)), s3 = Eq(k, Set(3.f)), s4 = Eq(k, Set(4.f)),
            s5 = Le(Set(5.f), k);
    const auto sextants = [&](V v0, V v1, V v2, V v3, V v4, V v5) RF_COLOUR_TARGET {
        V v = Pick(s1, v1, v0);
        v = Pick(s2, v2, v);
        v = Pick(s3, v3, v);
        v = Pick(s4, v4, v);
        return Pick(s5, v5, v);
    };
    const V up = p.up, down = p.down;
    return {sextants(mx, down, mn, mn, up, mx), sextants(up, mx, mx, down, mn, mn),
            sextants(mn, mn, up, mx, mx, down)};
}

// Pixels split into their channels as LoadRow loads them (each byte times 1/255), and channels
// stored back as StoreRow stores them (clamped to [0, 1], NaN as 0, scaled and rounded half up):
// the 8-bit rows without the float rows between. ChannelOf is the channel at bit `shift`.
RF_COLOUR_TARGET RF_COLOUR_INLINE V ChannelOf(W words, int shift) {
    return ToFloat(ByteAt(words, shift)) * Set(1.f / 255.f);
}
RF_COLOUR_TARGET RF_COLOUR_INLINE void SplitWords(const std::uint32_t* words, V (&channel)[4]) {
    const W w = LoadWords(words);
    channel[0] = ChannelOf(w, 16);
    channel[1] = ChannelOf(w, 8);
    channel[2] = ChannelOf(w, 0);
    channel[3] = ChannelOf(w, 24);
}
RF_COLOUR_TARGET RF_COLOUR_INLINE W Quantise(V v) {
    // max(v, 0) answers 0 for NaN, as StoreRow does.
    v = Min(Max(v, Set(0.f)), Set(1.f));
    return Truncate(v * Set(255.f) + Set(0.5f));
}
RF_COLOUR_TARGET RF_COLOUR_INLINE W PackWords(W r, W g, W b, W a) {
    return OrW(OrW(ShiftLeft(r, 16), ShiftLeft(g, 8)), OrW(b, ShiftLeft(a, 24)));
}
RF_COLOUR_TARGET RF_COLOUR_INLINE void JoinWords(const V (&channel)[4], std::uint32_t* words) {
    StoreWords(words, PackWords(Quantise(channel[0]), Quantise(channel[1]), Quantise(channel[2]),
                                Quantise(channel[3])));
}

// A look's view of the alpha: looks that change it take it as Alpha&, the others as const.
struct Alpha {
    V v;
};
template <class Look>
constexpr bool kLookKeepsAlpha = std::is_invocable_v<Look&, Colour&, const Alpha&, LONG>;

// ColourRow's work on kLanes premultiplied pixels in place: a look takes the colour, the alpha
// and the index of the first pixel in the row.
template <bool kUnitColour, class Look>
RF_COLOUR_TARGET RF_COLOUR_INLINE void ColourLanes(V (&px)[4], Look& look, LONG index) {
    Alpha a{px[3]};
    // Opaque pixels, a video frame's, need no division (1 / 1 is 1), no multiplication by 1 and
    // no selection; the colour of 8-bit pixels (kUnitColour) lies in [0, 1] already.
    if (AllOf(Eq(a.v, Set(1.f)))) {
        Colour c = kUnitColour ? Colour{px[0], px[1], px[2]}
                               : Colour{Clamp01(px[0]), Clamp01(px[1]), Clamp01(px[2])};
        look(c, a, index);
        if constexpr (kLookKeepsAlpha<Look>) {
            px[0] = c.r, px[1] = c.g, px[2] = c.b;
        } else {
            px[0] = c.r * a.v;
            px[1] = c.g * a.v;
            px[2] = c.b * a.v;
            px[3] = a.v;
        }
        return;
    }
    const M alive = Gt(a.v, Set(0.f));
    a.v = Pick(Lt(Set(1.f), a.v), Set(1.f), a.v);
    const V inv = Set(1.f) / a.v;
    Colour c{Clamp01(px[0] * inv), Clamp01(px[1] * inv), Clamp01(px[2] * inv)};
    look(c, a, index);
    const V zero = Set(0.f);
    px[0] = Pick(alive, c.r * a.v, zero);
    px[1] = Pick(alive, c.g * a.v, zero);
    px[2] = Pick(alive, c.b * a.v, zero);
    px[3] = Pick(alive, a.v, zero);
}

// The same for kLanes 8-bit pixels, stored back as 8-bit pixels. Where all are opaque and the
// look keeps alpha, alpha is 1 throughout and stored as 255.
template <class Look>
RF_COLOUR_TARGET RF_COLOUR_INLINE void WordsLanes(const std::uint32_t* in, std::uint32_t* out,
                                                  Look& look, LONG index) {
    const W w = LoadWords(in);
    if constexpr (kLookKeepsAlpha<Look>) {
        if (AllOpaque(w)) {
            Colour c{ChannelOf(w, 16), ChannelOf(w, 8), ChannelOf(w, 0)};
            const Alpha a{Set(1.f)};
            look(c, a, index);
            StoreWords(out, OrW(OrW(ShiftLeft(Quantise(c.r), 16), ShiftLeft(Quantise(c.g), 8)),
                                OrW(Quantise(c.b), SetW(int(0xFF000000u)))));
            return;
        }
    }
    V px[4];
    SplitWords(in, px);
    ColourLanes<true>(px, look, index);
    JoinWords(px, out);
}

// ColourRow over the first whole kLanes of a span that the input holds; the pixels done.
template <class Look>
RF_COLOUR_TARGET LONG ColourRow(const float* span, LONG count, float* row, Look&& look) {
    LONG x = 0;
    for (; x + kLanes <= count; x += kLanes) {
        V px[4];
        Deinterleave(span + 4 * x, px);
        ColourLanes<false>(px, look, x);
        Interleave(px, row + 4 * x);
    }
    return x;
}

// The same over 8-bit pixels, into the 8-bit pixels its float row is stored as: every pixel,
// the last kLanes padded (look's index runs from `first`).
template <class Look>
RF_COLOUR_TARGET void ColourWords(const std::uint32_t* span, LONG count, std::uint32_t* row,
                                  Look&& look, LONG first = 0) {
    LONG x = 0;
    for (; x + kLanes <= count; x += kLanes)
        WordsLanes(span + x, row + x, look, first + x);
    if (x < count) {
        std::uint32_t in[kLanes] = {}, out[kLanes];
        std::memcpy(in, span + x, std::size_t(count - x) * 4);
        WordsLanes(in, out, look, first + x);
        std::memcpy(row + x, out, std::size_t(count - x) * 4);
    }
}

// The hue shift's look: TurnHue lane for lane.
inline auto HueTurn(float turn6) {
    return [turn6](Colour& c, const Alpha&, LONG) RF_COLOUR_TARGET {
        const V mx = Max3(c.r, c.g, c.b), mn = Min3(c.r, c.g, c.b);
        const V d = mx - mn;
        const Colour turned = PlaceHue(PlaceOf(HuePosition(c, mx, d, turn6), mx, mn), mx, mn);
        // Greys stay as they are.
        const M coloured = Gt(d, Set(0.f));
        c = {Pick(coloured, turned.r, c.r), Pick(coloured, turned.g, c.g),
             Pick(coloured, turned.b, c.b)};
    };
}

// The hue shift of kLanes opaque 8-bit pixels, to the bytes HueTurn's colours are stored as.
// The largest and the smallest channel keep their bytes (a byte loaded and stored is itself),
// and the middle value, which lies within them, needs no clamp: only it is worked out as a
// float; each sextant places the three bytes by its shifts.
RF_COLOUR_TARGET RF_COLOUR_INLINE W TurnOpaqueWords(W w, float turn6) {
    const W ri = ByteAt(w, 16), gi = ByteAt(w, 8), bi = ByteAt(w, 0);
    const Colour c{ChannelOf(w, 16), ChannelOf(w, 8), ChannelOf(w, 0)};
    // Without NaN or negative zero, max and min give Max3's and Min3's bits.
    const V mx = Max(Max(c.r, c.g), c.b);
    const V mn = Min(Min(c.r, c.g), c.b);
    const V d = mx - mn;
    const PlacedHue t = PlaceOf(HuePosition(c, mx, d, turn6), mx, mn);
    const W k = MinW(Truncate(t.k), SetW(5));
    const V middle = Pick(OddLanes(k), t.down, t.up);
    const W mid = Truncate(middle * Set(255.f) + Set(0.5f));
    const W top = MaxW(MaxW(ri, gi), bi);
    const W low = MinW(MinW(ri, gi), bi);
    // Where each sextant puts the largest, the smallest and the middle byte (red 16, green 8,
    // blue 0): sextant 0 is (largest, middle, smallest), 1 (middle, largest, smallest) and so on.
    const W topShift = SextantTable(k, {16, 8, 8, 0, 0, 16});
    const W lowShift = SextantTable(k, {0, 0, 16, 16, 8, 8});
    const W midShift = SextantTable(k, {8, 16, 0, 8, 16, 0});
    const W turned = OrW(OrW(ShiftLeftBy(top, topShift), ShiftLeftBy(low, lowShift)),
                         OrW(ShiftLeftBy(mid, midShift), SetW(int(0xFF000000u))));
    // Greys stay as they are.
    return PickW(Gt(d, Set(0.f)), turned, w);
}

// HueTurn over 8-bit pixels (ColourWords), opaque ones by TurnOpaqueWords.
RF_COLOUR_TARGET void HueShiftWords(const std::uint32_t* span, LONG count, std::uint32_t* row,
                                    float turn6) {
    auto look = HueTurn(turn6);
    LONG x = 0;
    for (; x + kLanes <= count; x += kLanes) {
        const W w = LoadWords(span + x);
        if (AllOpaque(w))
            StoreWords(row + x, TurnOpaqueWords(w, turn6));
        else
            WordsLanes(span + x, row + x, look, x);
    }
    ColourWords(span + x, count - x, row + x, look, x);
}
RF_COLOUR_TARGET LONG HueShiftRow(const float* span, LONG count, float* row, float turn6) {
    return ColourRow(span, count, row, HueTurn(turn6));
}

// The remove-colour look: the pixel keeps k of its alpha, as the scalar kernel computes it.
inline auto KeyOut(const ColourKey& k) {
    return [k](Colour& c, Alpha& a, LONG) RF_COLOUR_TARGET {
        const V dr = c.r - Set(k.key[0]);
        const V dg = c.g - Set(k.key[1]);
        const V db = c.b - Set(k.key[2]);
        const V d = Sqrt((dr * dr + dg * dg + db * db) / Set(3.f));
        V keep = k.softness > 0.f ? Clamp01((d - Set(k.tolerance)) / Set(k.softness))
                                  : Pick(Gt(d, Set(k.tolerance)), Set(1.f), Set(0.f));
        if (k.invert)
            keep = Set(1.f) - keep;
        a.v = a.v * keep;
    };
}
RF_COLOUR_TARGET LONG RemoveColorRow(const float* span, LONG count, float* row,
                                     const ColourKey& k) {
    return ColourRow(span, count, row, KeyOut(k));
}

// The vignette's look: each pixel's colour moved by its factor (one float a column of the row,
// from the look's first column), as the scalar kernel moves it.
inline auto Vignetted(const float* factors, float strength) {
    return [factors, strength](Colour& c, const Alpha&, LONG i) RF_COLOUR_TARGET {
        const V f = Load(factors + i);
        const auto move = [&](V v) RF_COLOUR_TARGET {
            return strength >= 0.f ? v * (Set(1.f) - Set(strength) * f)
                                   : v + (Set(1.f) - v) * Set(-strength) * f;
        };
        c = {move(c.r), move(c.g), move(c.b)};
    };
}
RF_COLOUR_TARGET LONG VignetteRow(const float* span, LONG count, float* row, const float* factors,
                                  float strength) {
    return ColourRow(span, count, row, Vignetted(factors, strength));
}

// x^p for x > 0 (other lanes give anything) as 2^(p log2 x), within a few float steps: log2 of
// the mantissa m in [sqrt(1/2), sqrt(2)) from the series in u = (m - 1) / (m + 1), 2^f for
// |f| <= 1/2 from its Taylor series to the seventh power. Every width gives the same bits.
RF_COLOUR_TARGET inline V Power(V x, float p) {
    V m = Mantissa(x);
    V k = Exponent(x);
    const M high = Gt(m, Set(1.41421356f));
    m = Pick(high, m * Set(0.5f), m);
    k = Pick(high, k + Set(1.f), k);
    const V u = (m - Set(1.f)) / (m + Set(1.f));
    const V u2 = u * u;
    const float c[] = {2.885390082e+00f, 9.617966939e-01f, 5.770780164e-01f, 4.121985831e-01f,
                       3.205988980e-01f};
    V series = Set(c[4]);
    for (int j = 3; j >= 0; --j)
        series = series * u2 + Set(c[j]);
    const V t = (k + u * series) * Set(p);
    const V n = RoundToNearest(t);
    const V f = t - n;
    const float e[] = {1.000000000e+00f, 6.931471806e-01f, 2.402265070e-01f, 5.550410866e-02f,
                       9.618129108e-03f, 1.333355815e-03f, 1.540353039e-04f, 1.525273380e-05f};
    V power = Set(e[7]);
    for (int j = 6; j >= 0; --j)
        power = power * f + Set(e[j]);
    return TimesPowerOfTwo(power, n);
}

// VignetteFactors' loop over whole kLanes: r is the sum (e 1), its root (e 2, rounded as the
// scalar one) or Power.
RF_COLOUR_TARGET void VignetteFactorsRow(const float* ue, LONG count, float ve, float e, float r0,
                                         float inner, float outer, float* out) {
    for (LONG i = 0; i < count; i += kLanes) {
        const V sum = Load(ue + i) + Set(ve);
        V r = e == 1.f ? sum : e == 2.f ? Sqrt(sum) : Power(sum, 1.f / e);
        r = Pick(Gt(sum, Set(outer)), Set(1.5f), r);
        V f = Clamp01((r - Set(r0)) / (Set(1.5f) - Set(r0)));
        f = f * f * (Set(3.f) - Set(2.f) * f);
        Store(out + i, Pick(Lt(sum, Set(inner)), Set(0.f), f));
    }
}

// Toward of the scalar kernels with the amount the same for every lane.
RF_COLOUR_TARGET inline V Toward(V v, float amount) {
    return amount >= 0.f ? v + (Set(1.f) - v) * Set(amount) : v * Set(1.f + amount);
}

// VibranceColour lane for lane.
RF_COLOUR_TARGET LONG VibranceRow(const float* span, LONG count, float* row, float turn6, float sat,
                                  float light, float vib) {
    return ColourRow(span, count, row, [&](Colour& c, const Alpha&, LONG) RF_COLOUR_TARGET {
        const V mx = Max3(c.r, c.g, c.b), mn = Min3(c.r, c.g, c.b);
        const V d = mx - mn;
        const M coloured = Gt(d, Set(0.f));
        const V l0 = (mx + mn) * Set(0.5f);
        V s = Pick(coloured, d / Pick(Gt(l0, Set(0.5f)), Set(2.f) - mx - mn, mx + mn), Set(0.f));
        const V h6 = Pick(coloured, HuePosition(c, mx, d, turn6), Set(turn6));
        s = Clamp01(Toward(s, sat));
        s = Clamp01(s * (Set(1.f) + Set(vib) * (Set(1.f) - s)));
        const V l = Clamp01(Toward(l0, light));
        const V q = Pick(Lt(l, Set(0.5f)), l * (Set(1.f) + s), l + s - l * s);
        const V p = Set(2.f) * l - q;
        const Colour placed = PlaceHue(PlaceOf(h6, q, p), q, p);
        const M grey = Le(s, Set(0.f));
        c = {Pick(grey, l, Clamp01(placed.r)), Pick(grey, l, Clamp01(placed.g)),
             Pick(grey, l, Clamp01(placed.b))};
    });
}

RF_COLOUR_TARGET LONG RgbRow(const float* span, LONG count, float* row, const float (&v)[3]) {
    return ColourRow(span, count, row, [&](Colour& c, const Alpha&, LONG) RF_COLOUR_TARGET {
        c = {Clamp01(Toward(c.r, v[0])), Clamp01(Toward(c.g, v[1])), Clamp01(Toward(c.b, v[2]))};
    });
}

RF_COLOUR_TARGET LONG ExposureRow(const float* span, LONG count, float* row, float gain,
                                  float contrast) {
    return ColourRow(span, count, row, [&](Colour& c, const Alpha&, LONG) RF_COLOUR_TARGET {
        const auto expose = [&](V v) RF_COLOUR_TARGET {
            return Clamp01((v * Set(gain) - Set(0.5f)) * Set(contrast) + Set(0.5f));
        };
        c = {expose(c.r), expose(c.g), expose(c.b)};
    });
}

RF_COLOUR_TARGET LONG BlackAndWhiteRow(const float* span, LONG count, float* row,
                                       const float (&w)[3], float brightness, float mix) {
    return ColourRow(span, count, row, [&](Colour& c, const Alpha&, LONG) RF_COLOUR_TARGET {
        const V g = Clamp01(Set(w[0]) * c.r + Set(w[1]) * c.g + Set(w[2]) * c.b + Set(brightness));
        const auto toward = [&](V v) RF_COLOUR_TARGET { return Clamp01(v + (g - v) * Set(mix)); };
        c = {toward(c.r), toward(c.g), toward(c.b)};
    });
}

// The season's look: the two seasons' looks mixed, lane for lane.
inline auto SeasonLook(int first, float mix) {
    return [first, mix](Colour& c, const Alpha&, LONG) RF_COLOUR_TARGET {
        const auto look = [&](int i, V(&out)[3]) RF_COLOUR_TARGET {
            V s[3] = {c.r, c.g, c.b};
            if (i == 3) {
                const V luma = Set(0.299f) * c.r + Set(0.587f) * c.g + Set(0.114f) * c.b;
                for (V& v : s)
                    v = (v + luma) * Set(0.5f);
            }
            for (int k = 0; k < 3; ++k)
                out[k] = Clamp01(s[k] * Set(kSeasonGain[i][k]) + Set(kSeasonLift[i][k]));
        };
        V a[3], b[3];
        look(first, a);
        look(first + 1, b);
        c = {Clamp01(a[0] + (b[0] - a[0]) * Set(mix)), Clamp01(a[1] + (b[1] - a[1]) * Set(mix)),
             Clamp01(a[2] + (b[2] - a[2]) * Set(mix))};
    };
}
RF_COLOUR_TARGET LONG SeasonRow(const float* span, LONG count, float* row, int first, float mix) {
    return ColourRow(span, count, row, SeasonLook(first, mix));
}
RF_COLOUR_TARGET void SeasonWords(const std::uint32_t* span, LONG count, std::uint32_t* row,
                                  int first, float mix) {
    ColourWords(span, count, row, SeasonLook(first, mix));
}

// EmbossLuma of kLanes 8-bit pixels as LoadRow loads them.
RF_COLOUR_TARGET V EmbossLumaLanes(const std::uint32_t* words) {
    V px[4];
    SplitWords(words, px);
    const V a = Pick(Lt(Set(1.f), px[3]), Set(1.f), px[3]);
    const M opaque = Eq(a, Set(1.f));
    const V inv = AllOf(opaque)
                      ? Set(1.f)
                      : Pick(opaque, Set(1.f), Pick(Gt(a, Set(0.f)), Set(1.f) / a, Set(0.f)));
    return Set(0.299f) * Clamp01(px[0] * inv) + Set(0.587f) * Clamp01(px[1] * inv) +
           Set(0.114f) * Clamp01(px[2] * inv);
}

// EmbossLumaRow over 8-bit pixels: the lumas of row yy over the columns x0 - 1 to x0 + n - 2.
RF_COLOUR_TARGET void EmbossLumaWords(const D2D1ShaderWords& in, LONG yy, LONG x0, LONG n,
                                      float* out) {
    const LONG last = in.rect.right - 1;
    const LONG lo = std::clamp(in.rect.left - (x0 - 1), LONG(0), n);
    const LONG hi = std::clamp(last + 1 - (x0 - 1), lo, n);
    const auto one = [&](LONG x) RF_COLOUR_TARGET {
        std::uint32_t w[kLanes] = {in.Load(x, yy)};
        float l[kLanes];
        Store(l, EmbossLumaLanes(w));
        return l[0];
    };
    if (lo > 0)
        std::fill(out, out + lo, one(in.rect.left));
    const std::uint32_t* p = WordsRow(in, yy, x0 - 1 + lo, x0 - 1 + hi);
    LONG i = lo;
    for (; i + kLanes <= hi; i += kLanes)
        Store(out + i, EmbossLumaLanes(p + (i - lo)));
    if (i < hi) {
        std::uint32_t w[kLanes] = {};
        std::memcpy(w, p + (i - lo), std::size_t(hi - i) * 4);
        float l[kLanes];
        Store(l, EmbossLumaLanes(w));
        std::memcpy(out + i, l, std::size_t(hi - i) * 4);
    }
    if (hi < n)
        std::fill(out + hi, out + n, one(last));
}

// The emboss's output row over 8-bit pixels from the three luma rows.
RF_COLOUR_TARGET void EmbossWords(const std::uint32_t* own, const float* (&lumas)[3], LONG count,
                                  float lx, float ly, std::uint32_t* row) {
    for (LONG x = 0; x < count; x += kLanes) {
        const LONG left = std::min<LONG>(kLanes, count - x);
        std::uint32_t words[kLanes] = {};
        std::memcpy(words, own + x, std::size_t(left) * 4);
        V px[4];
        SplitWords(words, px);
        const V a = Pick(Lt(Set(1.f), px[3]), Set(1.f), px[3]);
        const M alive = Gt(a, Set(0.f));
        const LONG i = x + 1;
        const V gx = Load(lumas[1] + i + 1) - Load(lumas[1] + i - 1);
        const V gy = Load(lumas[0] + i) - Load(lumas[2] + i);
        const V g = Clamp01(Set(0.5f) + gx * Set(lx) + gy * Set(ly));
        const V grey = Pick(alive, g * a, Set(0.f));
        const V out[4] = {grey, grey, grey, Pick(alive, a, Set(0.f))};
        JoinWords(out, words);
        std::memcpy(row + x, words, std::size_t(left) * 4);
    }
}

// The twins' rows over 8-bit pixels.
RF_COLOUR_TARGET void RemoveColorWords(const std::uint32_t* span, LONG count, std::uint32_t* row,
                                       const ColourKey& k) {
    ColourWords(span, count, row, KeyOut(k));
}
RF_COLOUR_TARGET void VignetteWords(const std::uint32_t* span, LONG count, std::uint32_t* row,
                                    const float* factors, float strength) {
    ColourWords(span, count, row, Vignetted(factors, strength));
}

// FenceLevel of kLanes premultiplied pixels.
RF_COLOUR_TARGET RF_COLOUR_INLINE W FenceLevels(const float* pixels, float steps) {
    V px[4];
    Deinterleave(pixels, px);
    const V a = Pick(Lt(Set(1.f), px[3]), Set(1.f), px[3]);
    const V inv = Pick(Gt(a, Set(0.f)), Set(1.f) / a, Set(0.f));
    const auto level = [&](V c) RF_COLOUR_TARGET {
        return Truncate(Floor(Clamp01(c * inv) * Set(steps) + Set(kFenceHalf)));
    };
    return OrW(OrW(level(px[0]), ShiftLeft(level(px[1]), 8)), ShiftLeft(level(px[2]), 16));
}

// FenceLevelsRow's whole kLanes of a span of n pixels; the pixels done.
RF_COLOUR_TARGET LONG FenceLevelsSpan(const float* span, LONG n, float steps, std::int32_t* out) {
    LONG i = 0;
    for (; i + kLanes <= n; i += kLanes)
        StoreWords(reinterpret_cast<std::uint32_t*>(out + i), FenceLevels(span + 4 * i, steps));
    return i;
}

// The colour fence's output over the whole kLanes of a span of the input's row (count pixels)
// from the levels of the rows below, at and above it (index i for the span's pixel i - 1); the
// pixels done.
RF_COLOUR_TARGET LONG FenceRow(const float* span, LONG count,
                               const std::int32_t* const (&levels)[3], float steps, float* row) {
    const auto at = [&](int r, LONG i) RF_COLOUR_TARGET {
        return LoadWords(reinterpret_cast<const std::uint32_t*>(levels[r] + i));
    };
    LONG x = 0;
    for (; x + kLanes <= count; x += kLanes) {
        V px[4];
        Deinterleave(span + 4 * x, px);
        const V a = Pick(Lt(Set(1.f), px[3]), Set(1.f), px[3]);
        const M alive = Gt(a, Set(0.f));
        const LONG i = x + 1;
        const W q = at(1, i);
        const M border = OrM(OrM(Differs(at(1, i - 1), q), Differs(at(1, i + 1), q)),
                             OrM(Differs(at(0, i), q), Differs(at(2, i), q)));
        V out[4];
        for (int k = 0; k < 3; ++k) {
            const V c = ToFloat(ByteAt(q, 8 * k)) / Set(steps) * a;
            out[k] = Pick(alive, Pick(border, Set(0.f), c), Set(0.f));
        }
        out[3] = Pick(alive, a, Set(0.f));
        Interleave(out, row + 4 * x);
    }
    return x;
}
