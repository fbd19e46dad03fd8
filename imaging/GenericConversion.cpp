/*
 * Converts bitmaps between pixel formats and cuts 24-bit images down to fewer colours.
 * ConvertPixelsToFormat checks its input and hands it to a Job, whose Run picks a converter by
 * target code. The converter allocates the target, then either copies the pixels or takes each row
 * as colour or index bytes, maps it and packs it. Row buffers and the unfinished result live in
 * the Job until it succeeds. ReduceDIBColors goes its own way, feeding the rows of a CDIB through
 * one quantizer.
 */
#include "imaging/GenericConversion.h"

#include "imaging/ColorQuantizer.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DitherQuantizer.h"
#include "imaging/PixelFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kHeaderSize = sizeof(BITMAPINFOHEADER);

bool IsOneOf(int code, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The table starts biSize bytes into the header rather than at a fixed offset, so longer header
// versions are stepped over too.
const RGBQUAD* SourceTable(const BITMAPINFO* header) {
    return reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(header) +
                                            header->bmiHeader.biSize);
}

// Turns one source row into B, G, R bytes.
void ExpandRow(int code, const BYTE* src, const RGBQUAD* table, int tableSize, int width,
               BYTE* bgr) {
    // An index past the end of the table gives black instead of a read beyond it: with 3 entries,
    // index 3 becomes 0, 0, 0.
    auto fromTable = [&](int index, BYTE* out) {
        if (index < tableSize) {
            out[0] = table[index].rgbBlue;
            out[1] = table[index].rgbGreen;
            out[2] = table[index].rgbRed;
        } else {
            out[0] = out[1] = out[2] = 0;
        }
    };
    switch (code) {
    case PF_RGB555:
        for (int x = 0; x < width; ++x) {
            // Low byte first, with blue in bits 0 to 4, green in 5 to 9 and red in 10 to 14.
            // Multiplying by 8 leaves the low three bits zero, so white, 0x7FFF, becomes 248, 248,
            // 248.
            const unsigned v = src[2 * x] | (src[2 * x + 1] << 8);
            bgr[3 * x] = static_cast<BYTE>((v & 31) * 8);
            bgr[3 * x + 1] = static_cast<BYTE>(((v >> 5) & 31) * 8);
            bgr[3 * x + 2] = static_cast<BYTE>(((v >> 10) & 31) * 8);
        }
        break;
    case PF_GRAY1:
    case PF_PALETTE1:
        // The leftmost pixel sits in the highest bit: pixel 0 is shifted by 7, and pixel 9 comes
        // from byte 1 shifted by 6.
        for (int x = 0; x < width; ++x)
            fromTable((src[x / 8] >> (7 - x % 8)) & 1, bgr + 3 * x);
        break;
    case PF_GRAY4:
    case PF_PALETTE4:
        // Even pixels take the high half of a byte, odd ones the low half, so 0x3A holds index 3
        // and then index 10.
        for (int x = 0; x < width; ++x)
            fromTable(x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0F, bgr + 3 * x);
        break;
    case PF_GRAY8:
    case PF_PALETTE8:
        for (int x = 0; x < width; ++x)
            fromTable(src[x], bgr + 3 * x);
        break;
    case PF_BGRA32:
        for (int x = 0; x < width; ++x) {
            bgr[3 * x] = src[4 * x];
            bgr[3 * x + 1] = src[4 * x + 1];
            bgr[3 * x + 2] = src[4 * x + 2];
        }
        break;
    default: // 24-bit rows are already B, G, R
        // Every code not listed above lands here, so callers must filter the codes first.
        std::memcpy(bgr, src, static_cast<std::size_t>(width) * 3);
        break;
    }
}

// Packs one index per byte into a row of 8, 4 or, for any other value of bits, 1 bit per pixel.
// Bytes past the last pixel, up to the stride, are not touched.
void PackIndices(const BYTE* indices, int width, int bits, BYTE* out) {
    if (bits == 8) {
        std::memcpy(out, indices, width);
    } else if (bits == 4) {
        // With an odd width the last low half is zero: indices 1, 2, 3 become 0x12, 0x30.
        for (int x = 0; x < width; x += 2)
            out[x / 2] =
                static_cast<BYTE>((indices[x] << 4) | (x + 1 < width ? indices[x + 1] & 15 : 0));
    } else {
        // Bits fill from the highest down, and a short last group leaves the rest zero: 1, 0, 1
        // gives 0xA0.
        for (int x = 0; x < width; x += 8) {
            BYTE byte = 0;
            for (int k = 0; k < 8 && x + k < width; ++k)
                byte |= static_cast<BYTE>((indices[x + k] & 1) << (7 - k));
            out[x / 8] = byte;
        }
    }
}

// Index bytes of a 1- or 4-bit row.
void UnpackIndices(const BYTE* src, int width, int bits, BYTE* indices) {
    // Any depth other than 1 is read as 4, so 8-bit rows must not be passed in; ToGray8 reads
    // those directly.
    for (int x = 0; x < width; ++x)
        indices[x] = bits == 1 ? (src[x / 8] >> (7 - x % 8)) & 1
                               : (x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2] & 0x0F);
}

// State of one conversion. The source header and pixels are borrowed and must outlive the object,
// while m_out owns the new buffers until Run moves them out.
class Job {
public:
    Job(int sourceCode, const BITMAPINFO* header, const BYTE* pixels, int targetCode,
        ImageProgressCallback progress, void* user)
        : m_sourceCode(sourceCode), m_header(header), m_pixels(pixels), m_targetCode(targetCode),
          m_progress(progress), m_user(user) {
        const BITMAPINFOHEADER& h = header->bmiHeader;
        m_width = std::abs(h.biWidth);
        // A negative height marks a top-down bitmap. Rows are walked in storage order and Allocate
        // copies the signed height, so the orientation carries over without flipping.
        m_height = std::abs(h.biHeight);
        m_sourceStride = GetDIBStride(m_width, h.biBitCount);
        m_table = SourceTable(header);
        m_tableSize = GetColorTableSize(&h);
        m_bgr.resize(static_cast<std::size_t>(m_width) * 3 + 16);
        m_indices.resize(static_cast<std::size_t>(m_width) + 16);
    }

    bool Run(ConvertedPixels& out, const RGBQUAD* colorTable, int colorCount);

private:
    const BYTE* SourceRow(int y) const {
        return m_pixels + static_cast<std::size_t>(y) * m_sourceStride;
    }
    BYTE* TargetRow(int y) const {
        return m_out.pixels.get() + static_cast<std::size_t>(y) * m_targetStride;
    }
    // Without a callback the work goes on; a false from the callback makes the converter give up.
    // Row loops pass the row's index, so done stays below total.
    bool Report(int done, int total) const {
        return !m_progress || m_progress(m_user, static_cast<UINT>(done), static_cast<UINT>(total));
    }
    // A PF_BGR24 row is handed out in place and others are built in m_bgr, so the pointer holds
    // only until the next call.
    const BYTE* Expanded(int y) {
        if (m_sourceCode == PF_BGR24)
            return SourceRow(y);
        ExpandRow(m_sourceCode, SourceRow(y), m_table, m_tableSize, m_width, m_bgr.data());
        return m_bgr.data();
    }
    RGBQUAD* TargetTable() const {
        return reinterpret_cast<RGBQUAD*>(m_out.header.get() + kHeaderSize);
    }
    bool Allocate(int bits, int tableRoom, int clrUsed);
    void SetClrUsed(int count) const {
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(m_out.header.get());
        h->biClrUsed = h->biClrImportant = static_cast<DWORD>(count);
    }
    void CopyTable(int count) const {
        std::memcpy(TargetTable(), m_table, count * sizeof(RGBQUAD));
    }
    // Copies all rows in one block, padding included, which works only when the target has the
    // source's depth and stride.
    void CopyPixels() const {
        std::memcpy(m_out.pixels.get(), m_pixels,
                    static_cast<std::size_t>(m_height) * m_sourceStride);
    }

    bool To555();
    bool To24();
    bool ToBlackWhite();
    bool ToGray4();
    bool ToGray8();
    bool ToPalette(int bits, const RGBQUAD* colorTable, int colorCount);
    bool MapAll(CColorQuantizer& q, int bits, int offset, int total);

    int m_sourceCode;
    const BITMAPINFO* m_header;
    const BYTE* m_pixels;
    int m_targetCode;
    ImageProgressCallback m_progress;
    void* m_user;
    int m_width = 0, m_height = 0, m_sourceStride = 0, m_targetStride = 0;
    const RGBQUAD* m_table = nullptr;
    int m_tableSize = 0;
    std::vector<BYTE> m_bgr, m_indices;
    ConvertedPixels m_out;
};

// Must succeed before the target's rows, table or colour count are touched. After a failure the
// converter returns false and m_out is never handed over.
bool Job::Allocate(int bits, int tableRoom, int clrUsed) {
    m_targetStride = GetDWordStride(m_width, bits);
    // The trailing () zeroes the block, so header fields not set below and unfilled palette
    // entries read as 0. With nothrow, lack of memory shows up as the null tested below.
    m_out.header.reset(new (std::nothrow) BYTE[kHeaderSize + tableRoom * sizeof(RGBQUAD)]());
    m_out.pixels.reset(AllocatePixelMemory(static_cast<std::size_t>(m_targetStride) * m_height));
    if (!m_out.header || !m_out.pixels)
        return false;
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(m_out.header.get());
    h->biSize = kHeaderSize;
    h->biWidth = m_header->bmiHeader.biWidth;
    h->biHeight = m_header->bmiHeader.biHeight;
    h->biPlanes = 1;
    h->biBitCount = static_cast<WORD>(bits);
    h->biCompression = BI_RGB;
    SetClrUsed(clrUsed);
    return true;
}

bool Job::To555() {
    if (!IsOneOf(m_sourceCode, {37, 40, 65, 68, 72, 129, 132, 136}) || !Allocate(16, 0, 0))
        return false;
    if (m_sourceCode == PF_RGB555) {
        CopyPixels();
        return true;
    }
    CDitherQuantizer q(32878, CDitherQuantizer::kOrdered555, m_width, 24);
    for (int y = 0; y < m_height; ++y) {
        q.MapRow(Expanded(y), TargetRow(y), y, 0, -1);
        if (!Report(y, m_height))
            return false;
    }
    return true;
}

bool Job::To24() {
    if (!IsOneOf(m_sourceCode, {37, 40, 65, 68, 72, 129, 132, 136, 296}) || !Allocate(24, 0, 0))
        return false;
    for (int y = 0; y < m_height; ++y) {
        if (m_sourceCode == PF_BGR24)
            std::memcpy(TargetRow(y), SourceRow(y), static_cast<std::size_t>(m_width) * 3);
        else
            ExpandRow(m_sourceCode, SourceRow(y), m_table, m_tableSize, m_width, TargetRow(y));
        // The callback can stop the work only at rows 0, 10, 20 and so on.
        if (y % 10 == 0 && !Report(y, m_height))
            return false;
    }
    return true;
}

bool Job::ToBlackWhite() {
    // Equal codes get this far only when the caller passed a colour table. The table is not used
    // here: the source palette and pixels are copied.
    if (m_targetCode == PF_PALETTE1 && m_sourceCode == PF_PALETTE1) {
        if (!Allocate(1, 2, 2))
            return false;
        CopyTable(std::min(2, m_tableSize));
        CopyPixels();
        return true;
    }
    if (!IsOneOf(m_sourceCode, {37, 40, 65, 68, 72, 129, 132, 136}) || !Allocate(1, 2, 2))
        return false;
    TargetTable()[0] = RGBQUAD{0, 0, 0, 0};
    TargetTable()[1] = RGBQUAD{255, 255, 255, 0};
    // Must list the colours in the order of the target table, because the indices found with one
    // are displayed through the other: 0 black, 1 white.
    const BYTE blackWhite[6] = {0, 0, 0, 255, 255, 255};
    CColorQuantizer q;
    q.Init(2, TRUE, m_width, blackWhite);
    for (int y = 0; y < m_height; ++y) {
        q.MapRow(Expanded(y), m_indices.data(), m_width);
        PackIndices(m_indices.data(), m_width, 1, TargetRow(y));
        if (y % 10 == 0 && !Report(y, m_height))
            return false;
    }
    return true;
}

bool Job::ToGray4() {
    if (m_sourceCode == PF_GRAY4) {
        if (!Allocate(4, 16, m_tableSize))
            return false;
        CopyTable(m_tableSize);
        CopyPixels();
        return true;
    }
    // No colour matching is needed: the two entries are copied and the indices widened. A row
    // starting with bits 1, 0 starts with the byte 0x10.
    if (m_sourceCode == PF_GRAY1) {
        if (!Allocate(4, 16, 2))
            return false;
        CopyTable(std::min(2, m_tableSize));
        for (int y = 0; y < m_height; ++y) {
            UnpackIndices(SourceRow(y), m_width, 1, m_indices.data());
            PackIndices(m_indices.data(), m_width, 4, TargetRow(y));
            if (!Report(y, m_height))
                return false;
        }
        return true;
    }
    if (!IsOneOf(m_sourceCode, {37, 40, 72, 129, 132, 136}) || !Allocate(4, 16, 16))
        return false;
    BYTE greys[16 * 3];
    // Steps of 17 end at 17 * 15 = 255, so the ramp holds pure black and pure white. Both tables
    // must stay in step, as above.
    for (int i = 0; i < 16; ++i) {
        TargetTable()[i] = RGBQUAD{BYTE(17 * i), BYTE(17 * i), BYTE(17 * i), 0};
        greys[3 * i] = greys[3 * i + 1] = greys[3 * i + 2] = static_cast<BYTE>(17 * i);
    }
    CColorQuantizer q;
    q.Init(16, TRUE, m_width, greys);
    for (int y = 0; y < m_height; ++y) {
        q.MapRow(Expanded(y), m_indices.data(), m_width);
        PackIndices(m_indices.data(), m_width, 4, TargetRow(y));
        if (!Report(y, m_height))
            return false;
    }
    return true;
}

bool Job::ToGray8() {
    if (!IsOneOf(m_sourceCode, {37, 40, 65, 68, 72, 129, 132, 136}) || !Allocate(8, 256, 256))
        return false;
    for (int i = 0; i < 256; ++i)
        TargetTable()[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    // Indexed pixels look up a grey computed once per palette entry. The weights 601, 306 and 117
    // add up to 1024, which the shift by 10 divides out, so white stays 255. Indices past the
    // table stay black.
    BYTE entryGrey[256] = {};
    for (int i = 0; i < m_tableSize; ++i)
        entryGrey[i] = static_cast<BYTE>(
            (m_table[i].rgbGreen * 601 + m_table[i].rgbRed * 306 + m_table[i].rgbBlue * 117) >> 10);
    for (int y = 0; y < m_height; ++y) {
        const BYTE* s = SourceRow(y);
        BYTE* d = TargetRow(y);
        switch (m_sourceCode) {
        case PF_RGB555:
            for (int x = 0; x < m_width; ++x) {
                const unsigned v = s[2 * x] | (s[2 * x + 1] << 8);
                // Blue stays at 5 bits because its factor of 8 is in the weight: 936 = 117 * 8.
                // White gives 248 * 1024 before the shift, hence 248.
                const unsigned g = ((v >> 5) & 31) * 8, r = ((v >> 10) & 31) * 8, b = v & 31;
                d[x] = static_cast<BYTE>((g * 601 + r * 306 + b * 936) >> 10);
            }
            break;
        case PF_BGR24:
            for (int x = 0; x < m_width; ++x)
                d[x] = static_cast<BYTE>(
                    (s[3 * x + 1] * 601 + s[3 * x] * 117 + s[3 * x + 2] * 306) >> 10);
            break;
        case PF_GRAY1:
        case PF_PALETTE1:
        case PF_GRAY4:
        case PF_PALETTE4:
            UnpackIndices(s, m_width, m_header->bmiHeader.biBitCount, m_indices.data());
            for (int x = 0; x < m_width; ++x)
                d[x] = entryGrey[m_indices[x]];
            break;
        default:
            for (int x = 0; x < m_width; ++x)
                d[x] = entryGrey[s[x]];
            break;
        }
        if (!Report(y, m_height))
            return false;
    }
    return true;
}

// Mapping pass of the quantizing paths in ToPalette; the palette of q must be final by now. offset
// shifts the progress, so with height 100 and total 200 the rows report 100 to 199.
bool Job::MapAll(CColorQuantizer& q, int bits, int offset, int total) {
    for (int y = 0; y < m_height; ++y) {
        q.MapRow(Expanded(y), m_indices.data(), m_width);
        PackIndices(m_indices.data(), m_width, bits, TargetRow(y));
        if (!Report(offset + y, total))
            return false;
    }
    return true;
}

bool Job::ToPalette(int bits, const RGBQUAD* colorTable, int colorCount) {
    const int room = 1 << bits;
    // A 4-bit target cannot address more than 16 entries.
    const int defaultCount = room;
    // Zero or less asks for the full room, and larger counts are cut to it: at 4 bits, 0 and 256
    // both give 16, while 10 stays 10.
    int count = colorCount > 0 ? std::min(colorCount, room) : defaultCount;
    if (colorTable) {
        if (!IsOneOf(m_sourceCode, {37, 40, 65, 68, 72, 129, 132, 136}) || !Allocate(bits, room, 0))
            return false;
        CColorQuantizer q;
        q.Init(count, TRUE, m_width);
        q.SetPalette(colorTable);
        SetClrUsed(q.GetPalette(TargetTable()));
        return MapAll(q, bits, m_height, 2 * m_height);
    }
    if (IsOneOf(m_sourceCode, {37, 40, 72, 136})) {
        // These two codes use all 16 entries at 4 bits even if the caller asked for fewer; 72 and
        // 136 keep the caller's count.
        if (bits == 4 && IsOneOf(m_sourceCode, {37, 40}))
            count = 16;
        if (!Allocate(bits, room, 0))
            return false;
        CColorQuantizer q;
        q.Init(count, TRUE, m_width);
        // First of two passes: the whole image must be counted before BuildPalette, and the
        // palette built before MapAll. This pass covers the first half of the progress.
        for (int y = 0; y < m_height; ++y) {
            q.AddToHistogram(Expanded(y));
            if (!Report(y, 2 * m_height))
                return false;
        }
        q.BuildPalette();
        SetClrUsed(q.GetPalette(TargetTable()));
        return MapAll(q, bits, m_height, 2 * m_height);
    }
    if (IsOneOf(m_sourceCode, {65, 129})) {
        if (!Allocate(bits, room, m_tableSize))
            return false;
        CopyTable(m_tableSize);
        for (int y = 0; y < m_height; ++y) {
            UnpackIndices(SourceRow(y), m_width, 1, m_indices.data());
            PackIndices(m_indices.data(), m_width, bits, TargetRow(y));
            if (!Report(y, m_height))
                return false;
        }
        return true;
    }
    if (IsOneOf(m_sourceCode, {68, 132})) {
        if (!Allocate(bits, room, m_tableSize))
            return false;
        CopyTable(m_tableSize);
        if (bits == 4) {
            CopyPixels();
            return true;
        }
        for (int y = 0; y < m_height; ++y) {
            UnpackIndices(SourceRow(y), m_width, 4, m_indices.data());
            PackIndices(m_indices.data(), m_width, 8, TargetRow(y));
            if (!Report(y, m_height))
                return false;
        }
        return true;
    }
    return false;
}

// Hands the result over only when the converter has finished; after a failure or a refusal by the
// callback, out stays empty.
bool Job::Run(ConvertedPixels& out, const RGBQUAD* colorTable, int colorCount) {
    bool ok = false;
    switch (m_targetCode) {
    case PF_RGB555:
        ok = To555();
        break;
    case PF_BGR24:
        ok = To24();
        break;
    case PF_GRAY1:
    case PF_PALETTE1:
        ok = ToBlackWhite();
        break;
    case PF_GRAY4:
        ok = ToGray4();
        break;
    case PF_GRAY8:
        ok = ToGray8();
        break;
    case PF_PALETTE4:
        ok = ToPalette(4, colorTable, colorCount);
        break;
    case PF_PALETTE8:
        ok = ToPalette(8, colorTable, colorCount);
        break;
    default:
        ok = false;
        break;
    }
    if (!ok)
        return false;
    out = std::move(m_out);
    return true;
}

} // namespace

bool ConvertPixelsToFormat(int sourceCode, const BITMAPINFO* sourceHeader, const BYTE* sourcePixels,
                           int targetCode, ConvertedPixels& out, ImageProgressCallback progress,
                           void* user, const RGBQUAD* colorTable, int colorCount) {
    out = ConvertedPixels{};
    if (!sourceHeader || !sourcePixels)
        return false;
    // Equal codes need no work unless an image of 8 bits or fewer comes with a colour table. This
    // test runs before the code is checked against the header.
    if (targetCode == sourceCode && (sourceHeader->bmiHeader.biBitCount > 8 || !colorTable)) {
        out.isSource = true;
        return true;
    }
    // The converters take the pixel layout from the code but the stride from the header, so the
    // two must agree or rows would be misread.
    if (sourceCode != GetPixelFormatCode(&sourceHeader->bmiHeader))
        return false;
    Job job(sourceCode, sourceHeader, sourcePixels, targetCode, progress, user);
    return job.Run(out, colorTable, colorCount);
}

CDIBPtr ReduceDIBColors(const CDIBPtr& source, int method, int bits, int colorCount,
                        const RGBQUAD* colorTable) {
    // Both quantizers read three bytes a pixel; any other source would be read past its rows.
    if (!source || source->GetBitCount() != 24 || !source->GetBits())
        return CDIBPtr();
    if (colorTable && method != 2)
        return CDIBPtr();
    std::shared_ptr<CDIBFactory> factory = GetDIBFactory();
    if (!factory)
        return CDIBPtr();
    const CDIB& src = source.Deref();
    const int width = src.GetWidth(), height = src.GetHeight();

    // Exactly one of the two is set once the branches below are passed, and the row loop relies on
    // it.
    std::unique_ptr<CDitherQuantizer> dither;
    std::unique_ptr<CColorQuantizer> optimal;
    if (bits == 16) {
        if (colorCount != 0)
            return CDIBPtr();
        dither = std::make_unique<CDitherQuantizer>(
            65536, method == 1 ? CDitherQuantizer::kOrdered555 : CDitherQuantizer::kPlain, width,
            16);
    } else if (bits == 8) {
        if (colorCount < 2 || colorCount > 256)
            return CDIBPtr();
        if (method == 3 || (method == 2 && colorTable)) {
            optimal = std::make_unique<CColorQuantizer>();
            optimal->Init(236, TRUE, width);
            if (colorTable) {
                // The table holds colorCount entries; never read past them.
                optimal->LimitColorCount(colorCount);
                optimal->SetPalette(colorTable);
            } else {
                for (int y = 0; y < height; ++y)
                    optimal->AddToHistogram(src.GetRow(y));
                optimal->BuildPalette();
            }
        } else {
            const int mode = method == 1 ? 1 : method == 2 ? 2 : 0;
            dither = std::make_unique<CDitherQuantizer>(colorCount, mode, width, 24, nullptr);
        }
    } else {
        return CDIBPtr();
    }

    // The final palette is read from the quantizer after mapping, so the target starts with a
    // zeroed one. 256 entries cover the largest colorCount let through above.
    RGBQUAD placeholder[256] = {};
    CDIBPtr target = factory->GetDIB(width, height, bits, bits == 8 ? colorCount : 0,
                                     bits == 8 ? placeholder : nullptr, nullptr, FALSE, 0);
    if (!target)
        return CDIBPtr();
    for (int y = 0; y < height; ++y) {
        if (optimal)
            optimal->MapRow(src.GetRow(y), target->GetRow(y), width);
        else
            dither->MapRow(src.GetRow(y), target->GetRow(y), y, 0, -1);
    }
    if (bits == 8) {
        RGBQUAD table[256] = {};
        const int written = optimal ? optimal->GetPalette(table) : dither->GetPalette(table);
        // The minimum keeps the copy within the colorCount entries the target was created with.
        std::memcpy(target->GetPalette(), table, std::min(written, colorCount) * sizeof(RGBQUAD));
    }
    return target;
}
