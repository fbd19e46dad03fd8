/*
 * Runs a pixel kernel over 8-bit inputs, keeps the results as lookup tables and maps rows of
 * premultiplied BGRA8 pixels through them. A table comes from a small cache behind a mutex or is
 * composed of two others; its row for alpha 255 is built in the constructor, while rows for lower
 * alphas are made on first use and published through atomics. Mapping a row alternates vector
 * steps over opaque and transparent black pixels with a pixel-by-pixel loop for what they leave.
 * The free functions at the end decide whether a table can stand in for an effect, and draw one
 * bitmap into another through it.
 */
#include "platform/d2d/ChannelTable.h"

#include "platform/d2d/Bitmap.h"
#include "platform/d2d/Effect.h"
#include "platform/d2d/EffectLookups.h"
#include "platform/d2d/FastRows.h"
#include "platform/d2d/Raster.h"
#include "platform/win/CpuFeatures.h"
#include "platform/win/ParallelRows.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <immintrin.h>

namespace rfd2d {

namespace {

// Kernel and constants together are the key, compared by value. The shared pointer lets a table
// live on with its users after its entry is dropped.
struct Kept {
    D2D1PixelShaderKernel kernel;
    std::vector<BYTE> constants;
    std::shared_ptr<const ChannelTable> table;
};

// A chain is made anew for every frame of a preview: its tables outlive it here.
constexpr std::size_t kKept = 8;
// Values in one alpha row: 256 inputs of four channels, so entry x starts at 4 * x in both the
// byte and the float form.
constexpr std::size_t kRow = 256 * 4;

// The kernel's output rows for inputs (x, x, x, a), a in [first, last), loaded, clamped and
// stored as a drawing does; bytes and floats start at row first.
void RunKernel(D2D1PixelShaderKernel kernel, const std::vector<BYTE>& constants, LONG first,
               LONG last, BYTE* bytes, float* floats) {
    // Only the rows asked for are loaded; the kernel sees them at their place in the whole.
    const RectL all{0, 0, 256, 256};
    const RectL rows{0, first, 256, last};
    FloatImage in(rows);
    BYTE row[kRow];
    for (LONG a = first; a < last; ++a) {
        for (int x = 0; x < 256; ++x)
            std::fill_n(row + 4 * x, 3, BYTE(x)), row[4 * x + 3] = BYTE(a);
        LoadRow(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED, row, 256, in.At(0, a));
    }
    const D2D1ShaderImage view{in.Data(), ToRectL(rows), in.Stride(), ToRectL(all)};
    D2D1ShaderArgs args;
    args.inputs = &view;
    args.inputCount = 1;
    args.constants = constants.data();
    args.constantSize = UINT32(constants.size());
    args.output = ToRectL(all);
    for (LONG a = first; a < last; ++a) {
        float* out = floats + std::size_t(a - first) * kRow;
        kernel(args, a, out);
        // Clamping in place before the store means that the floats kept are the clamped ones too,
        // and agree with the bytes made from them.
        ClampToUnit(out, kRow);
        StoreRow(DXGI_FORMAT_B8G8R8A8_UNORM, out, 256, bytes + std::size_t(a - first) * kRow);
    }
}

#if defined(__x86_64__)
#define RF_TABLE_AVX512 __attribute__((target("avx512f,avx512bw")))

// Sixteen opaque pixels a step: each colour byte looked up by its low nibble in the sixteen
// entries its high nibble picks (one byte shuffle per high nibble). Returns the pixels done;
// a step holding a pixel that is not opaque is left to the caller from there.
RF_TABLE_AVX512 LONG ApplyOpaqueAvx512(const BYTE* nibbles, bool alike, BYTE alpha, const BYTE* in,
                                       LONG count, BYTE* out) {
    // One mask bit per byte, four per BGRA pixel: 8 marks alpha, and 1, 2 and 4 mark B, G and R.
    constexpr __mmask64 kAlpha = 0x8888888888888888ull;
    constexpr __mmask64 kChannel[3] = {0x1111111111111111ull, 0x2222222222222222ull,
                                       0x4444444444444444ull};
    const __m512i low = _mm512_set1_epi8(0x0F);
    const __m512i full = _mm512_set1_epi8(char(0xFF));
    const __m512i outAlpha = _mm512_set1_epi8(char(alpha));
    LONG i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m512i v = _mm512_loadu_si512(in + 4 * std::size_t(i));
        if (_mm512_mask_cmpneq_epi8_mask(kAlpha, v, full))
            return i;
        const __m512i lo = _mm512_and_si512(v, low);
        // The shift works on 16-bit units, so bits of the upper byte slide into the lower one; the
        // mask removes them.
        const __m512i hi = _mm512_and_si512(_mm512_srli_epi16(v, 4), low);
        // Starts with the output alpha in every byte. A colour byte matches exactly one h below
        // and is replaced in that pass, while the masks leave the alpha bytes out.
        __m512i r = outAlpha;
        for (int h = 0; h < 16; ++h) {
            const __mmask64 m = _mm512_cmpeq_epi8_mask(hi, _mm512_set1_epi8(char(h)));
            if (alike) {
                // Byte 0xA7 is replaced in the pass h = 10 by entry 7 of that run, which
                // SetOpaqueRow filled from input 16 * 10 + 7 = 167.
                const __m512i t = _mm512_loadu_si512(nibbles + 64 * std::size_t(h));
                r = _mm512_mask_shuffle_epi8(r, m & ~kAlpha, t, lo);
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const __m512i t = _mm512_loadu_si512(nibbles + 64 * std::size_t(16 * c + h));
                r = _mm512_mask_shuffle_epi8(r, m & kChannel[c], t, lo);
            }
        }
        _mm512_storeu_si512(out + 4 * std::size_t(i), r);
    }
    return i;
}

#define RF_TABLE_AVX2 __attribute__((target("avx2")))

// Eight opaque pixels a step: each colour byte's entry of the opaque row gathered whole (four
// bytes, B, G, R, A for that input), and the byte of its own channel kept.
RF_TABLE_AVX2 LONG ApplyOpaqueAvx2(const BYTE* row, BYTE alpha, const BYTE* in, LONG count,
                                   BYTE* out) {
    const __m256i alphas = _mm256_set1_epi32(int(0xFF000000u));
    const __m256i outAlpha = _mm256_set1_epi32(int(std::uint32_t(alpha) << 24));
    const __m256i low = _mm256_set1_epi32(0xFF);
    // Seen as 32-bit entries, the row can be gathered with a colour value as the index.
    const int* const entries = reinterpret_cast<const int*>(row);
    LONG i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * i));
        // testc is true when all bits of alphas are set in v, that is, when the eight alpha bytes
        // are all 255.
        if (!_mm256_testc_si256(v, alphas))
            return i;
        const __m256i b = _mm256_i32gather_epi32(entries, _mm256_and_si256(v, low), 4);
        const __m256i g =
            _mm256_i32gather_epi32(entries, _mm256_and_si256(_mm256_srli_epi32(v, 8), low), 4);
        const __m256i r =
            _mm256_i32gather_epi32(entries, _mm256_and_si256(_mm256_srli_epi32(v, 16), low), 4);
        // In a gathered entry B, G and R already lie in the bytes where the output needs them, so
        // masking is enough and nothing is shifted back.
        const __m256i bgr =
            _mm256_or_si256(_mm256_and_si256(b, low),
                            _mm256_or_si256(_mm256_and_si256(g, _mm256_slli_epi32(low, 8)),
                                            _mm256_and_si256(r, _mm256_slli_epi32(low, 16))));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i),
                            _mm256_or_si256(bgr, outAlpha));
    }
    return i;
}

// Reads 32 bytes, so the caller must have eight pixels left. Colour bytes count as well: a pixel
// of alpha 0 with some colour makes this false.
RF_TABLE_AVX2 bool LeadsTransparent(const BYTE* in) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    return _mm256_testz_si256(v, v);
}

// Eight pixels of transparent black a step, stored as the one output they all have; the first
// eight are known to be transparent. Returns the pixels done.
RF_TABLE_AVX2 LONG ApplyTransparentAvx2(UINT32 pixel, const BYTE* in, LONG count, BYTE* out) {
    const __m256i value = _mm256_set1_epi32(int(pixel));
    LONG i = 0;
    // The first pass stores without a check, so count must be at least 8; later passes look at the
    // count before reading on.
    do {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), value);
        i += 8;
    } while (i + 8 <= count && LeadsTransparent(in + 4 * i));
    return i;
}
#endif

// Runs of opaque pixels through a vector step, the others and the last few one by one.
template <typename Step>
void ApplyInSteps(Step step, LONG width, const BYTE* in, LONG count, BYTE* out,
                  const ChannelTable& table) {
    LONG i = 0;
    while (i < count) {
        // The step may stop early, even at zero pixels. The pixel loop then takes up to width
        // pixels, so the outer loop always advances. With width 8 and 20 opaque pixels, the step
        // does 16 and the pixel loop the last 4.
        i += step(in + 4 * std::size_t(i), count - i, out + 4 * std::size_t(i));
        const LONG rest = std::min<LONG>(width, count - i);
        table.ApplyBgra8PixelByPixel(in + 4 * std::size_t(i), rest, out + 4 * std::size_t(i));
        i += rest;
    }
}

} // namespace

std::shared_ptr<const ChannelTable> ChannelTable::Of(D2D1PixelShaderKernel kernel,
                                                     const std::vector<BYTE>& constants) {
    static std::mutex mutex;
    static std::deque<Kept> kept;
    // Held while a table is built too, so callers asking for the same key at once wait and then
    // share one table. A hit does not move its entry: the one made longest ago is dropped first.
    const std::lock_guard lock(mutex);
    const auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) {
        return k.kernel == kernel && k.constants == constants;
    });
    if (it != kept.end())
        return it->table;
    std::shared_ptr<const ChannelTable> table(new ChannelTable(kernel, constants));
    kept.push_front({kernel, constants, table});
    if (kept.size() > kKept)
        kept.pop_back();
    return table;
}

std::shared_ptr<const ChannelTable> ChannelTable::Then(std::shared_ptr<const ChannelTable> first,
                                                       std::shared_ptr<const ChannelTable> second) {
    // Null stands for no table: the other side is returned as it is, and two nulls give null.
    if (!first || !second)
        return first ? first : second;
    return std::shared_ptr<const ChannelTable>(
        new ChannelTable(std::move(first), std::move(second)));
}

// Row 255 is made at once because the vector steps read it without asking whether it exists; the
// others wait for RowOf.
ChannelTable::ChannelTable(D2D1PixelShaderKernel kernel, const std::vector<BYTE>& constants)
    : m_kernel(kernel), m_constants(constants) {
    std::vector<BYTE> bytes(kRow);
    std::vector<float> floats(kRow);
    RunKernel(kernel, constants, 255, 256, bytes.data(), floats.data());
    SetOpaqueRow(bytes.data(), floats.data());
}

// m_kernel stays null here, which tells RowOf to compose rows instead of running a kernel. Both
// parts are held because later rows still need them.
ChannelTable::ChannelTable(std::shared_ptr<const ChannelTable> first,
                           std::shared_ptr<const ChannelTable> second)
    : m_first(std::move(first)), m_second(std::move(second)) {
    std::vector<BYTE> bytes(kRow);
    std::vector<float> floats(kRow);
    ComposeRow(255, bytes.data(), floats.data());
    SetOpaqueRow(bytes.data(), floats.data());
}

void ChannelTable::SetOpaqueRow(const BYTE* bytes, const float* floats) {
    m_opaqueBytes.assign(bytes, bytes + kRow);
    m_opaqueFloats.assign(floats, floats + kRow);
    m_channelsAlike = true;
    for (int x = 0; x < 256; ++x)
        m_channelsAlike =
            m_channelsAlike && bytes[4 * x] == bytes[4 * x + 1] && bytes[4 * x] == bytes[4 * x + 2];
    const int channels = m_channelsAlike ? 1 : 3;
    // 1024 bytes when the channels are alike, otherwise 3072. For c = 1, h = 2 and l = 3 the
    // source is bytes[4 * 35 + 1], the G output for input 35.
    m_nibbles.assign(std::size_t(channels) * 16 * 64, 0);
    for (int c = 0; c < channels; ++c)
        for (int h = 0; h < 16; ++h)
            for (int lane = 0; lane < 4; ++lane)
                for (int l = 0; l < 16; ++l)
                    m_nibbles[std::size_t(16 * c + h) * 64 + std::size_t(16 * lane + l)] =
                        bytes[4 * (16 * h + l) + c];
}

void ChannelTable::ComposeRow(BYTE alpha, BYTE* bytes, float* floats) const {
    const BYTE* const firstRow = m_first->BytesOf(alpha);
    // The alpha at entry 0 stands for the whole row, so the first table's output alpha is taken to
    // depend on its input alpha alone.
    const BYTE* const next = m_second->BytesOf(firstRow[3]);
    const float* const nextFloats = m_second->FloatsOf(firstRow[3]);
    for (int x = 0; x < 256; ++x) {
        // Bytes are BGRA, floats RGBA.
        for (int c = 0; c < 3; ++c) {
            // If the first table stores B = 40 for x, the byte comes from next[160] and the float
            // from nextFloats[162].
            const int in = firstRow[4 * x + c];
            bytes[4 * x + c] = next[4 * in + c];
            floats[4 * x + 2 - c] = nextFloats[4 * in + 2 - c];
        }
        bytes[4 * x + 3] = next[3];
        floats[4 * x + 3] = nextFloats[3];
    }
}

// alpha must be below 255, since m_rows has 255 slots; BytesOf and FloatsOf send 255 to the opaque
// row. The reference stays valid for the table's life, as rows are neither moved nor freed before.
const ChannelTable::AlphaRow& ChannelTable::RowOf(BYTE alpha) const {
    // Acquire pairs with the release store below: a thread that sees the pointer also sees the
    // finished row.
    if (const AlphaRow* row = m_rows[alpha].load(std::memory_order_acquire))
        return *row;
    const std::lock_guard lock(m_rowsMutex);
    // Another thread may have made the row while this one waited. The mutex already orders that
    // write, so a relaxed load is enough.
    if (const AlphaRow* row = m_rows[alpha].load(std::memory_order_relaxed))
        return *row;
    auto made = std::make_unique<AlphaRow>();
    // Composing may lock the two parts while this table's lock is held. They were built before it
    // and do not refer back to it, so the locks cannot form a circle.
    if (m_kernel)
        RunKernel(m_kernel, m_constants, alpha, alpha + 1, made->bytes, made->floats);
    else
        ComposeRow(alpha, made->bytes, made->floats);
    const AlphaRow* const row = made.get();
    m_made.push_back(std::move(made));
    m_rows[alpha].store(row, std::memory_order_release);
    return *row;
}

UINT32 ChannelTable::TransparentPixel() const {
    UINT32 pixel;
    std::memcpy(&pixel, RowOf(0).bytes, 4);
    return pixel;
}

void ChannelTable::ApplyBgra8PixelByPixel(const BYTE* in, LONG count, BYTE* out) const {
    for (LONG i = 0; i < count; ++i, in += 4, out += 4) {
        const BYTE* const t = BytesOf(in[3]);
        // All four values are read before the first write, because out may be the same memory as
        // in.
        const BYTE b = t[4 * in[0]], g = t[4 * in[1] + 1], r = t[4 * in[2] + 2], a = t[3];
        out[0] = b, out[1] = g, out[2] = r, out[3] = a;
    }
}

void ChannelTable::ApplyBgra8(const BYTE* in, LONG count, BYTE* out) const {
#if defined(__x86_64__)
    const BYTE* const nibbles = m_nibbles.data();
    const bool alike = m_channelsAlike;
    const BYTE alpha = m_opaqueBytes[3];
    const BYTE* const row = m_opaqueBytes.data();
    // Opaque runs and runs of transparent black by turns, until a step holds neither.
    const auto withTransparent = [this](auto opaque) {
        return [this, opaque](const BYTE* from, LONG n, BYTE* to) {
            LONG done = 0;
            for (;;) {
                const LONG o = opaque(from + 4 * done, n - done, to + 4 * done);
                done += o;
                // The transparent pixel is asked for only once such a run is found, so fully
                // opaque input does not cause row 0 to be made.
                const LONG z = n - done >= 8 && LeadsTransparent(from + 4 * done)
                                   ? ApplyTransparentAvx2(TransparentPixel(), from + 4 * done,
                                                          n - done, to + 4 * done)
                                   : 0;
                done += z;
                // Going round until neither kind advances keeps a row of opaque, transparent and
                // again opaque runs in vector code; ApplyInSteps then handles the mixed pixels.
                if (o == 0 && z == 0)
                    return done;
            }
        };
    };
    if (rfcpu::HasAvx512Bw())
        return ApplyInSteps(withTransparent([&](const BYTE* from, LONG n, BYTE* to) {
                                return ApplyOpaqueAvx512(nibbles, alike, alpha, from, n, to);
                            }),
                            16, in, count, out, *this);
    if (rfcpu::HasAvx2())
        return ApplyInSteps(withTransparent([&](const BYTE* from, LONG n, BYTE* to) {
                                return ApplyOpaqueAvx2(row, alpha, from, n, to);
                            }),
                            8, in, count, out, *this);
#endif
    ApplyBgra8PixelByPixel(in, count, out);
}

void ChannelTable::ApplyToFloats(const BYTE* in, LONG count, float* out) const {
    for (LONG i = 0; i < count; ++i, in += 4, out += 4) {
        const float* const t = FloatsOf(in[3]);
        // Input is BGRA but the table's floats are RGBA, so in[2] looks up red at offset 0 and
        // in[0] blue at offset 2.
        const float r = t[4 * in[2]], g = t[4 * in[1] + 1], b = t[4 * in[0] + 2], a = t[3];
        out[0] = r, out[1] = g, out[2] = b, out[3] = a;
    }
}

} // namespace rfd2d

namespace {

bool IsPremultipliedBgra8(ID2D1Bitmap1* bitmap) {
    const D2D1_PIXEL_FORMAT f = bitmap->GetPixelFormat();
    return f.format == DXGI_FORMAT_B8G8R8A8_UNORM && f.alphaMode == D2D1_ALPHA_MODE_PREMULTIPLIED;
}

} // namespace

// Returns null unless the effect is this layer's own, reads this very bitmap as input 0, the
// bitmap is premultiplied BGRA8 and the output covers exactly its pixels. A shifted or grown
// output fails the last test, since the table maps each pixel to its own place.
std::shared_ptr<const rfd2d::ChannelTable> D2DEffectChannelTable(ID2D1Effect* effect,
                                                                 ID2D1Bitmap1* input) {
    auto* const own = dynamic_cast<rfd2d::CEffect*>(effect);
    if (!own || !input || own->GetInputCount() < 1 || !IsPremultipliedBgra8(input))
        return nullptr;
    ComPtr<ID2D1Image> first;
    own->GetInput(0, &first);
    if (first.Get() != static_cast<ID2D1Image*>(input))
        return nullptr;
    const D2D1_SIZE_U size = input->GetPixelSize();
    const rfd2d::RectL whole{0, 0, LONG(size.width), LONG(size.height)};
    if (!(own->OutputBounds() == whole))
        return nullptr;
    return own->OutputChannelTable(whole);
}

// Returns false before touching the target when the bitmaps are of another class, the same one, of
// other formats or of unequal sizes.
bool DrawD2DBitmapThroughChannelTable(ID2D1Bitmap1* target, ID2D1Bitmap1* source,
                                      const rfd2d::ChannelTable& table) {
    auto* const to = dynamic_cast<rfd2d::CBitmap*>(target);
    auto* const from = dynamic_cast<rfd2d::CBitmap*>(source);
    if (!to || !from || to == from || !IsPremultipliedBgra8(target) ||
        !IsPremultipliedBgra8(source))
        return false;
    const D2D1_SIZE_U size = target->GetPixelSize(), sourceSize = source->GetPixelSize();
    if (size.width != sourceSize.width || size.height != sourceSize.height)
        return false;
    BYTE* const out = to->PixelsToOverwrite();
    const BYTE* const in = from->ReadPixels();
    // Threads can share the table because RowOf guards the rows it makes. Each bitmap steps by its
    // own pitch, as the two may differ.
    rfpar::ForRanges(UINT32(0), size.height, UINT32(16), [&](UINT32 top, UINT32 bottom) {
        for (UINT32 y = top; y < bottom; ++y)
            table.ApplyBgra8(in + std::size_t(y) * from->Pitch(), LONG(size.width),
                             out + std::size_t(y) * to->Pitch());
    });
    return true;
}
