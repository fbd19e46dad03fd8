// TIFF over libtiff: strips and tiles, 1 to 16 bits a sample, grey, palette and RGB kept at their
// depth, alpha made straight, both byte orders, every directory a page, the orientation tag
// applied. Other photometrics (YCbCr, CMYK, ...) go through libtiff's RGBA reader. Every read
// opens its own handle with its own error handler and allocation cap, and decodes a band of
// rows (one strip or one row of tiles) at a time, so that a stepwise decode delivers rows as
// they are decoded.
#include "plugins/modules/std/Codecs.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <tiffio.h>

namespace rfmod {
namespace {

// Prepare stops collecting after this many directories and ignores the rest.
constexpr int kMaxPages = 1024;
// Also limits the number of band buffers, since separate planes take one for each sample.
constexpr int kMaxSamples = 16;

// The client data of one libtiff handle. at may lie beyond size after a seek. failed is set by
// OnError and never cleared, so one error marks the handle for good.
struct MemoryFile {
    const std::uint8_t* data;
    std::size_t size;
    std::uint64_t at;
    bool failed;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    // A position at or past the end must be caught here, because size - at below would wrap
    // around.
    if (count <= 0 || file->at >= file->size)
        return 0;
    // Near the end the read is shortened: with 10 bytes left, a request for 64 returns 10.
    const std::size_t n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), file->size - file->at);
    std::memcpy(buffer, file->data + file->at, n);
    file->at += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = file->at;
    else if (whence == SEEK_END)
        base = file->size;
    // offset is unsigned, so a sum beyond 64 bits comes out smaller than base. It is refused with
    // -1 and the position stays as it was.
    const std::uint64_t target = base + offset;
    if (target < base)
        return static_cast<toff_t>(-1);
    file->at = target;
    return target;
}

int CloseProc(thandle_t) {
    return 0;
}

toff_t SizeProc(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->size;
}

// The bytes are read-only and outlive the handle: libtiff reads them in place.
int MapProc(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<std::uint8_t*>(file->data);
    *size = file->size;
    return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// The text is dropped and only the fact kept, for ReadBand to test. A nonzero result tells libtiff
// that the error is dealt with, so its global handler does not run.
int OnError(TIFF*, void* user, const char*, const char*, va_list) {
    static_cast<MemoryFile*>(user)->failed = true;
    return 1;
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// One libtiff read over the caller's bytes, closed on every path.
class TiffFile {
public:
    // m_tiff stays null when the options cannot be allocated or the open fails, and callers must
    // test Get(). libtiff holds the address of m_file as its handle and as handler data, so the
    // object must not move.
    TiffFile(const std::uint8_t* data, std::size_t size) : m_file{data, size, 0, false} {
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (options == nullptr)
            return;
        TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &m_file);
        TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &m_file);
        // Limits any single libtiff allocation to 2 GiB.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t{1} << 31);
        m_tiff = TIFFClientOpenExt("memory", "rm", &m_file, ReadProc, WriteProc, SeekProc,
                                   CloseProc, SizeProc, MapProc, UnmapProc, options);
        // libtiff copies the options while opening, so they can be released at once.
        TIFFOpenOptionsFree(options);
    }
    ~TiffFile() {
        if (m_tiff != nullptr)
            TIFFClose(m_tiff);
    }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* Get() const { return m_tiff; }
    bool Failed() const { return m_file.failed; }

private:
    MemoryFile m_file;
    TIFF* m_tiff = nullptr;
};

// Native reads raw samples and converts them in ConvertNative; Rgba lets libtiff produce finished
// pixels for ConvertRgba.
enum class TiffPath { Native, Rgba };
// Associated colours are already multiplied by alpha and must be divided again; Straight ones pass
// unchanged.
enum class AlphaKind { None, Associated, Straight };

// What one directory holds and how it is decoded.
struct TiffPage {
    // The size as stored, before the orientation. Describe exchanges the two where needed.
    int width = 0;
    int height = 0;
    int bits = 1;
    int samples = 1;
    // ReadPage sets 0 for other photometrics, which keeps them off the native path.
    int colours = 1; // 1 grey or palette, 3 RGB
    int photometric = PHOTOMETRIC_MINISBLACK;
    // True when each sample has its own plane, false when the samples of a pixel lie side by side.
    bool separate = false;
    bool tiled = false;
    // Never more than the page height, so a band buffer does not grow with an oversized strip or
    // tile.
    int bandRows = 1; // rows in a strip or a row of tiles
    int tileWidth = 0;
    int orientation = 1;
    AlphaKind alpha = AlphaKind::None;
    TiffPath path = TiffPath::Native;
    PixelLayout layout = PixelLayout::Bgr24;
};

// libtiff writes 16 bits through the pointer, so an int cannot be handed over directly. On failure
// out keeps its value, and the callers' initial values serve as defaults.
bool Field16(TIFF* tiff, ttag_t tag, int& out) {
    std::uint16_t value = 0;
    if (TIFFGetFieldDefaulted(tiff, tag, &value) != 1)
        return false;
    out = value;
    return true;
}

// The most bytes a compression makes of each byte it reads, 0 when it has no such bound worth
// checking (fax and JPEG codings of plain areas shrink them without limit).
std::uint64_t ExpansionBound(int compression) {
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 64; // two bytes repeat one 128 times
    case COMPRESSION_LZW:
        return 4096; // one code of at least 9 bits stands for at most 4096 bytes
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032;
    default:
        return 0;
    }
}

// False when the strips or tiles that the file holds cannot make the page its directory
// declares: a small file then asks for a large allocation and holds no picture.
bool PageDataPresent(TIFF* tiff, std::uint64_t fileSize, int compression, const TiffPage& page) {
    // Adds up the bytes of the strips or tiles that lie inside the file and compares what they
    // could expand to with what the page needs.
    const std::uint32_t striles = page.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    std::uint64_t present = 0;
    for (std::uint32_t i = 0; i < striles; ++i) {
        int failed = 0;
        const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, i, &failed);
        const std::uint64_t count = failed ? 0 : TIFFGetStrileByteCountWithErr(tiff, i, &failed);
        // A range that runs over the end counts only up to it: in a file of 1000 bytes, offset 900
        // with count 500 adds 100. An unreadable entry adds nothing.
        if (!failed && offset < fileSize)
            present += std::min(count, fileSize - offset);
    }
    if (present == 0)
        return false;
    const std::uint64_t bound = ExpansionBound(compression);
    // The bits of a row are rounded up to whole bytes: 10 pixels of one 1-bit sample take (10 + 7)
    // / 8 = 2 bytes.
    const std::uint64_t declared = (static_cast<std::uint64_t>(page.width) * page.samples *
                                        static_cast<std::uint64_t>(page.bits) +
                                    7) /
                                   8 * static_cast<std::uint64_t>(page.height);
    // The extra 4096 keeps tiny pages from failing on rounding. With PackBits, 100 bytes present
    // allow 100 * 64 + 4096 = 10,496 declared bytes.
    return bound == 0 || declared <= present * bound + 4096;
}

// Describes the directory that is current in the handle and decodes no pixels. Sizes and counts
// are checked before they enter a product or size a buffer, then the path and the layout are
// chosen. TiffRows later trusts these values.
std::int32_t ReadPage(TIFF* tiff, std::uint64_t fileSize, TiffPage& page) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // These two tags have no usable default, so a directory without them is corrupt.
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1)
        return kModuleCorrupt;
    if (!SizeAcceptable(width, height))
        return kModuleTooLarge;
    page.width = static_cast<int>(width);
    page.height = static_cast<int>(height);
    int sampleFormat = SAMPLEFORMAT_UINT;
    int planar = PLANARCONFIG_CONTIG;
    int compression = COMPRESSION_NONE;
    // The results are ignored on purpose: an unreadable tag leaves the default already in the
    // variable.
    Field16(tiff, TIFFTAG_BITSPERSAMPLE, page.bits);
    Field16(tiff, TIFFTAG_SAMPLESPERPIXEL, page.samples);
    Field16(tiff, TIFFTAG_SAMPLEFORMAT, sampleFormat);
    Field16(tiff, TIFFTAG_PLANARCONFIG, planar);
    Field16(tiff, TIFFTAG_COMPRESSION, compression);
    Field16(tiff, TIFFTAG_ORIENTATION, page.orientation);
    // Other values count as unturned, so the tests for orientation >= 5 and != 1 see only 1 to 8.
    if (page.orientation < 1 || page.orientation > 8)
        page.orientation = 1;
    std::uint16_t photometric = 0;
    // Without the tag, three or more samples are taken as RGB and fewer as grey with black at
    // zero.
    page.photometric = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) == 1
                           ? photometric
                           : (page.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    // Runs before PageDataPresent, so its product is at most width * 16 * 64 and stays within 64
    // bits.
    if (page.samples < 1 || page.samples > kMaxSamples || page.bits < 1 || page.bits > 64)
        return kModuleUnsupported;
    page.separate = planar == PLANARCONFIG_SEPARATE;
    page.tiled = TIFFIsTiled(tiff) != 0;
    if (!PageDataPresent(tiff, fileSize, compression, page))
        return kModuleTooLarge;
    if (page.tiled) {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileHeight = 0;
        // A zero width would keep the loop in ReadTileRow from advancing, and a zero height would
        // make ReadBand divide by zero.
        if (TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth) != 1 ||
            TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight) != 1 || tileWidth == 0 ||
            tileHeight == 0 || !SizeAcceptable(tileWidth, tileHeight))
            return kModuleCorrupt;
        page.tileWidth = static_cast<int>(tileWidth);
        // A tile 256 rows high on a page of 100 gives a band of 100. The tile buffer is still
        // sized for the whole tile.
        page.bandRows = static_cast<int>(std::min(tileHeight, height));
    } else {
        std::uint32_t rows = 0;
        // The tag's default is the greatest 32-bit number, meaning one strip for the whole page.
        // The clamp brings it down to the height and raises a 0 to 1.
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        page.bandRows = static_cast<int>(std::clamp<std::uint32_t>(rows, 1, height));
    }

    std::uint16_t extraCount = 0;
    std::uint16_t* extraTypes = nullptr;
    // extraTypes points into libtiff's own memory and is valid only while this directory is
    // current, so nothing keeps it beyond this function.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    switch (page.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_PALETTE:
        page.colours = 1;
        break;
    case PHOTOMETRIC_RGB:
        page.colours = 3;
        break;
    default:
        page.colours = 0;
        break;
    }
    // Only the first extra sample can be alpha, and only if the file marks it so. It directly
    // follows the colours, which is why ConvertNative reads it at index colours. Other extra
    // samples are skipped.
    const bool hasAlpha =
        page.colours > 0 && page.samples > page.colours && extraCount > 0 &&
        extraTypes != nullptr &&
        (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
    if (hasAlpha)
        page.alpha =
            extraTypes[0] == EXTRASAMPLE_ASSOCALPHA ? AlphaKind::Associated : AlphaKind::Straight;
    // Tile rows hold whole bytes only when the tile width keeps samples byte-aligned.
    const bool tilesAligned = !page.tiled || (static_cast<std::int64_t>(page.tileWidth) *
                                              page.bits * (page.separate ? 1 : page.samples)) %
                                                     8 ==
                                                 0;
    // The native path takes unsigned samples of up to 16 bits. Palettes must fit an 8-bit index
    // and have no alpha. Tile rows must end on a byte: 10 pixels of 1 bit do not, 16 do. Pages
    // that fail any of these go to libtiff's RGBA reader.
    const bool native = sampleFormat == SAMPLEFORMAT_UINT && page.bits <= 16 && page.colours > 0 &&
                        page.samples >= page.colours && tilesAligned &&
                        !(page.photometric == PHOTOMETRIC_PALETTE && (page.bits > 8 || hasAlpha)) &&
                        !(compression == COMPRESSION_OJPEG);
    // Depths of 9 to 16 bits all widen to 16, so a 12-bit RGB page becomes Rgba64 with opaque
    // alpha.
    const bool deep = page.bits > 8;
    if (native) {
        page.path = TiffPath::Native;
        if (page.photometric == PHOTOMETRIC_PALETTE)
            page.layout = PixelLayout::Palette8;
        else if (page.colours == 1 && !hasAlpha)
            page.layout = deep ? PixelLayout::Grey16 : PixelLayout::Grey8;
        else if (hasAlpha || deep)
            page.layout = deep ? PixelLayout::Rgba64 : PixelLayout::Bgra32;
        else
            page.layout = PixelLayout::Bgr24;
        return kModuleOk;
    }
    char message[1024] = {};
    // Asks libtiff whether its RGBA reader can take this page. The 1024 characters are the size
    // that libtiff requires of the message buffer.
    if (TIFFRGBAImageOK(tiff, message) != 1)
        return kModuleUnsupported;
    page.path = TiffPath::Rgba;
    // hasAlpha cannot be used here, because it is false for photometrics whose colours count is 0.
    const bool rgbaAlpha =
        extraCount > 0 && extraTypes != nullptr &&
        (extraTypes[0] == EXTRASAMPLE_ASSOCALPHA || extraTypes[0] == EXTRASAMPLE_UNASSALPHA);
    page.layout = rgbaAlpha ? PixelLayout::Bgra32 : PixelLayout::Bgr24;
    return kModuleOk;
}

// A sample of up to 16 bits at a sample index of a row, most significant bit first.
std::uint32_t SampleAt(const std::uint8_t* row, std::size_t index, int bits) {
    if (bits == 8)
        return row[index];
    if (bits == 16) {
        // memcpy because a row may start at an odd address. libtiff has already put 16-bit samples
        // into the machine's byte order.
        std::uint16_t value;
        std::memcpy(&value, row + 2 * index, 2);
        return value;
    }
    // For 12-bit samples, index 1 starts at bit 12: byte 1, shift 4. As 4 + 12 = 16, one more byte
    // is loaded; the word is then moved right by 24 - 4 - 12 = 8 and masked with 0xFFF.
    const std::uint64_t bit = static_cast<std::uint64_t>(index) * bits;
    const std::size_t byte = bit / 8;
    const int shift = static_cast<int>(bit % 8);
    // Three bytes hold any sample of up to 16 bits at any bit offset.
    std::uint32_t word = static_cast<std::uint32_t>(row[byte]) << 16;
    // Further bytes are fetched only when the sample reaches into them, so the last sample of a
    // row does not read past its own bytes.
    if (shift + bits > 8)
        word |= static_cast<std::uint32_t>(row[byte + 1]) << 8;
    if (shift + bits > 16)
        word |= row[byte + 2];
    return (word >> (24 - shift - bits)) & ((1u << bits) - 1);
}

// A TIFF colour map holds 16-bit values, of which the high byte is kept: 0xFF00 becomes 255. In an
// eight-bit map that shift would turn every entry into 0.
std::uint8_t Palette8(std::uint16_t value, bool eightBitMap) {
    return static_cast<std::uint8_t>(eightBitMap ? value : value >> 8);
}

// The rows of one page as they are decoded, in the page's layout before orientation.
class TiffRows final : public RowReader {
public:
    // Opens a handle of its own and copies the page description, so several readers can run side
    // by side. Whether the open worked is tested in Start.
    TiffRows(const std::uint8_t* data, std::size_t size, const TiffPage& page)
        : m_file(data, size), m_page(page) {}
    // This body runs before the members are destroyed, so the RGBA state is released while its
    // TIFF handle is still open.
    ~TiffRows() override {
        if (m_rgbaStarted)
            TIFFRGBAImageEnd(&m_rgba);
    }

    // Must succeed before Next is called. The page number serves as the directory number, because
    // Prepare stores the directories in file order without gaps.
    std::int32_t Start(int directory) {
        TIFF* tiff = m_file.Get();
        if (tiff == nullptr || TIFFSetDirectory(tiff, static_cast<tdir_t>(directory)) != 1)
            return kModuleCorrupt;
        // The shape carries size, layout and palette only; no pixel memory is allocated for it.
        m_shape.width = m_page.width;
        m_shape.height = m_page.height;
        m_shape.layout = m_page.layout;
        try {
            if (m_page.path == TiffPath::Rgba)
                return StartRgba(tiff);
            return StartNative(tiff);
        } catch (const std::bad_alloc&) {
            return kModuleOutOfMemory;
        }
    }

    const Raster& Shape() const override { return m_shape; }

    // Delivers the rows strictly from top to bottom and answers kModuleNoSuchPage after the last.
    // On a failed band m_next does not move.
    std::int32_t Next(std::uint8_t* out) override {
        if (m_next >= m_page.height)
            return kModuleNoSuchPage;
        const int y = m_next;
        // Both band fields begin at 0, so row 0 already triggers the first read. With bands of 16
        // rows the next one comes at row 16.
        if (y >= m_bandTop + m_bandCount) {
            const std::int32_t read = ReadBand(y);
            if (read != kModuleOk)
                return read;
        }
        if (m_page.path == TiffPath::Rgba)
            ConvertRgba(y - m_bandTop, out);
        else
            ConvertNative(y - m_bandTop, out);
        ++m_next;
        return kModuleOk;
    }

private:
    std::int32_t StartNative(TIFF* tiff) {
        const tmsize_t rowBytes = TIFFScanlineSize(tiff);
        // The least a row can hold for the conversions to stay inside it: 100 pixels of three
        // 8-bit samples need 300 bytes side by side, or 100 in each separate plane.
        const std::uint64_t needed = (static_cast<std::uint64_t>(m_page.width) * m_page.bits *
                                          (m_page.separate ? 1 : m_page.samples) +
                                      7) /
                                     8;
        if (rowBytes <= 0 || static_cast<std::uint64_t>(rowBytes) < needed)
            return kModuleCorrupt;
        m_rowBytes = static_cast<std::size_t>(rowBytes);
        // One buffer for each plane, or a single one when the samples are interleaved.
        const int planes = m_page.separate ? m_page.samples : 1;
        // Two spare bytes: the bit reader looks up to two bytes beyond a sample's first.
        m_band.assign(planes, std::vector<std::uint8_t>(m_rowBytes * m_page.bandRows + 2, 0));
        if (m_page.tiled) {
            const tmsize_t tileBytes = TIFFTileSize(tiff);
            if (tileBytes <= 0)
                return kModuleCorrupt;
            m_tile.assign(static_cast<std::size_t>(tileBytes), 0);
        }
        if (m_page.layout == PixelLayout::Palette8) {
            std::uint16_t* red = nullptr;
            std::uint16_t* green = nullptr;
            std::uint16_t* blue = nullptr;
            if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1)
                return kModuleCorrupt;
            // ReadPage allows at most 8 bits for a native palette, so the count is at most 256 and
            // fits the table.
            const int count = 1 << m_page.bits;
            // Some writers store 8-bit values in the 16-bit map.
            bool eightBit = true;
            // One value of 256 or more in any channel proves that the map uses the full 16 bits.
            for (int i = 0; i < count; ++i)
                eightBit = eightBit && red[i] < 256 && green[i] < 256 && blue[i] < 256;
            // Filled to 256 entries even when the depth gives fewer, so the unused ones are black.
            m_shape.palette.assign(256, PlugInQuad{0, 0, 0, 0});
            for (int i = 0; i < count; ++i)
                m_shape.palette[i] = {Palette8(blue[i], eightBit), Palette8(green[i], eightBit),
                                      Palette8(red[i], eightBit), 0};
        }
        return kModuleOk;
    }

    std::int32_t StartRgba(TIFF* tiff) {
        char message[1024] = {};
        // The 1 makes libtiff stop at the first error instead of going on with a partly filled
        // picture.
        if (TIFFRGBAImageBegin(&m_rgba, tiff, 1, message) != 1)
            return kModuleUnsupported;
        // Set before the size check, so that the destructor releases the state when that check
        // fails.
        m_rgbaStarted = true;
        // Rows as stored, top first: the orientation is applied afterwards like every other.
        m_rgba.req_orientation = ORIENTATION_TOPLEFT;
        m_rgba.orientation = ORIENTATION_TOPLEFT;
        if (m_rgba.width != static_cast<std::uint32_t>(m_page.width) ||
            m_rgba.height != static_cast<std::uint32_t>(m_page.height))
            return kModuleCorrupt;
        m_rgbaBand.assign(static_cast<std::size_t>(m_page.width) * m_page.bandRows, 0);
        return kModuleOk;
    }

    // Loads the strip or row of tiles that contains row y. The band fields change only after
    // everything has been read without error.
    std::int32_t ReadBand(int y) {
        TIFF* tiff = m_file.Get();
        // Rounds down to the start of the band: on a page of 40 rows in bands of 16, y = 37 gives
        // top 32 and the remaining 8 rows.
        const int top = y - y % m_page.bandRows;
        const int rows = std::min(m_page.bandRows, m_page.height - top);
        if (m_page.path == TiffPath::Rgba) {
            // Tells libtiff where the band begins; each call then fills the band buffer from its
            // start.
            m_rgba.row_offset = top;
            m_rgba.col_offset = 0;
            if (TIFFRGBAImageGet(&m_rgba, m_rgbaBand.data(), m_page.width, rows) != 1)
                return kModuleCorrupt;
        } else if (m_page.tiled) {
            if (!ReadTileRow(tiff, top, rows))
                return kModuleCorrupt;
        } else {
            // With separate planes the strips of the first plane come first, then those of the
            // next. 100 rows in strips of 16 make 7 strips a plane, so index 3 of plane 2 is strip
            // 2 * 7 + 3 = 17.
            const std::uint32_t perPlane = TIFFNumberOfStrips(tiff) / (m_band.size());
            const std::uint32_t index = static_cast<std::uint32_t>(top / m_page.bandRows);
            for (std::size_t plane = 0; plane < m_band.size(); ++plane) {
                const std::uint32_t strip = static_cast<std::uint32_t>(plane) * perPlane + index;
                const tmsize_t wanted = static_cast<tmsize_t>(m_rowBytes) * rows;
                // Catches a file with fewer strips than the height needs, and a strip that decodes
                // to fewer bytes than its rows take.
                if (index >= perPlane ||
                    TIFFReadEncodedStrip(tiff, strip, m_band[plane].data(), wanted) != wanted)
                    return kModuleCorrupt;
            }
        }
        // An error that went to the handler counts even when the call itself reported success.
        if (m_file.Failed())
            return kModuleCorrupt;
        m_bandTop = top;
        m_bandCount = rows;
        return kModuleOk;
    }

    // Reads the tiles of one band from left to right, for each plane in turn, and joins them into
    // continuous rows in m_band, so that the converters need not know about tiles.
    bool ReadTileRow(TIFF* tiff, int top, int rows) {
        const std::size_t tileRowBytes = static_cast<std::size_t>(TIFFTileRowSize(tiff));
        // Makes sure that the copies below stay inside the tile buffer.
        if (tileRowBytes == 0 || tileRowBytes * m_page.bandRows > m_tile.size())
            return false;
        const int perPixel = m_page.separate ? 1 : m_page.samples;
        for (std::size_t plane = 0; plane < m_band.size(); ++plane) {
            for (int x = 0; x < m_page.width; x += m_page.tileWidth) {
                if (TIFFReadTile(tiff, m_tile.data(), static_cast<std::uint32_t>(x),
                                 static_cast<std::uint32_t>(top), 0,
                                 static_cast<std::uint16_t>(plane)) < 0)
                    return false;
                // The division is exact because ReadPage admits only tile widths that end on a
                // byte.
                const std::size_t offset = static_cast<std::size_t>(x) * perPixel * m_page.bits / 8;
                // Cuts the padding of the last tile: for 300 RGB pixels in tiles of 256, the row
                // is 900 bytes and the second tile starts at 768, so 132 bytes are copied instead
                // of 768.
                const std::size_t count = std::min(tileRowBytes, m_rowBytes - offset);
                for (int r = 0; r < rows; ++r)
                    std::memcpy(m_band[plane].data() + m_rowBytes * r + offset,
                                m_tile.data() + tileRowBytes * r, count);
            }
        }
        return true;
    }

    // Sample s of pixel x in band row r, scaled to 8 or 16 bits.
    std::uint32_t Sample(int r, int x, int s, bool deep) const {
        const int bits = m_page.bits;
        std::uint32_t value;
        // A separate plane holds one sample for each pixel. Interleaved rows are indexed by
        // sample: pixel 10, sample 2 of 4 is number 42.
        if (m_page.separate)
            value = SampleAt(m_band[s].data() + m_rowBytes * r, x, bits);
        else
            value = SampleAt(m_band[0].data() + m_rowBytes * r,
                             static_cast<std::size_t>(x) * m_page.samples + s, bits);
        // Rescales with rounding: a 4-bit 7 becomes (7 * 255 + 7) / 15 = 119, and the maximum
        // always reaches 255 or 65535. The largest product, 32767 * 65535 for 15 bits, still fits
        // 32 bits.
        const std::uint32_t maximum = (1u << bits) - 1;
        const std::uint32_t target = deep ? 0xFFFF : 0xFF;
        return bits == (deep ? 16 : 8) ? value : (value * target + maximum / 2) / maximum;
    }

    void ConvertNative(int r, std::uint8_t* out) const {
        const int width = m_page.width;
        // In such files 0 is white, so grey values are turned over after scaling.
        const bool invert = m_page.photometric == PHOTOMETRIC_MINISWHITE;
        const bool hasAlpha = m_page.alpha != AlphaKind::None;
        const bool associated = m_page.alpha == AlphaKind::Associated;
        switch (m_page.layout) {
        case PixelLayout::Palette8:
            // Reads the index directly and not through Sample, whose scaling would pick a
            // different palette entry.
            for (int x = 0; x < width; ++x)
                out[x] = static_cast<std::uint8_t>(
                    SampleAt(m_band[0].data() + m_rowBytes * r,
                             m_page.separate ? x : static_cast<std::size_t>(x) * m_page.samples,
                             m_page.bits));
            break;
        case PixelLayout::Grey8:
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = Sample(r, x, 0, false);
                out[x] = static_cast<std::uint8_t>(invert ? 255 - v : v);
            }
            break;
        case PixelLayout::Grey16:
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = Sample(r, x, 0, true);
                const auto g = static_cast<std::uint16_t>(invert ? 0xFFFF - v : v);
                // memcpy, since out is a byte pointer that need not be aligned for 16-bit values.
                std::memcpy(out + 2 * x, &g, 2);
            }
            break;
        case PixelLayout::Bgr24:
            for (int x = 0; x < width; ++x) {
                // The file holds red, green, blue; the layout wants blue first, hence samples 2,
                // 1, 0.
                out[3 * x + 0] = static_cast<std::uint8_t>(Sample(r, x, 2, false));
                out[3 * x + 1] = static_cast<std::uint8_t>(Sample(r, x, 1, false));
                out[3 * x + 2] = static_cast<std::uint8_t>(Sample(r, x, 0, false));
            }
            break;
        case PixelLayout::Bgra32:
        case PixelLayout::Rgba64: {
            const bool deep = m_page.layout == PixelLayout::Rgba64;
            const std::uint32_t full = deep ? 0xFFFF : 0xFF;
            for (int x = 0; x < width; ++x) {
                std::uint32_t c[4];
                if (m_page.colours == 1) {
                    const std::uint32_t v = Sample(r, x, 0, deep);
                    c[0] = c[1] = c[2] = invert ? full - v : v;
                } else {
                    for (int s = 0; s < 3; ++s)
                        c[s] = Sample(r, x, s, deep);
                }
                c[3] = hasAlpha ? Sample(r, x, m_page.colours, deep) : full;
                // Undoes the multiplication by alpha: colour 64 at alpha 128 gives (64 * 255 + 64)
                // / 128 = 128. Alpha 0 gives black instead of a division by zero, and a colour
                // above its alpha is held at full. At 16 bits the sum still fits 32 bits.
                if (associated)
                    for (int s = 0; s < 3; ++s)
                        c[s] = c[3] == 0 ? 0 : std::min(full, (c[s] * full + c[3] / 2) / c[3]);
                // The 16-bit layout keeps red first, while the 8-bit one below puts blue first.
                if (deep) {
                    for (int s = 0; s < 4; ++s) {
                        const auto v = static_cast<std::uint16_t>(c[s]);
                        std::memcpy(out + 8 * x + 2 * s, &v, 2);
                    }
                } else {
                    out[4 * x + 0] = static_cast<std::uint8_t>(c[2]);
                    out[4 * x + 1] = static_cast<std::uint8_t>(c[1]);
                    out[4 * x + 2] = static_cast<std::uint8_t>(c[0]);
                    out[4 * x + 3] = static_cast<std::uint8_t>(c[3]);
                }
            }
            break;
        }
        }
    }

    // libtiff's RGBA reader premultiplies; we hand over straight alpha.
    void ConvertRgba(int r, std::uint8_t* out) const {
        const std::uint32_t* row = m_rgbaBand.data() + static_cast<std::size_t>(m_page.width) * r;
        const bool alpha = m_page.layout == PixelLayout::Bgra32;
        for (int x = 0; x < m_page.width; ++x) {
            const std::uint32_t p = row[x];
            std::uint32_t red = TIFFGetR(p);
            std::uint32_t green = TIFFGetG(p);
            std::uint32_t blue = TIFFGetB(p);
            if (alpha) {
                const std::uint32_t a = TIFFGetA(p);
                // Zero cannot be a divisor and 255 would change nothing. Otherwise red 50 at alpha
                // 100 becomes (50 * 255 + 50) / 100 = 128.
                if (a != 0 && a != 255) {
                    red = std::min(255u, (red * 255 + a / 2) / a);
                    green = std::min(255u, (green * 255 + a / 2) / a);
                    blue = std::min(255u, (blue * 255 + a / 2) / a);
                }
                out[4 * x + 0] = static_cast<std::uint8_t>(blue);
                out[4 * x + 1] = static_cast<std::uint8_t>(green);
                out[4 * x + 2] = static_cast<std::uint8_t>(red);
                out[4 * x + 3] = static_cast<std::uint8_t>(a);
            } else {
                out[3 * x + 0] = static_cast<std::uint8_t>(blue);
                out[3 * x + 1] = static_cast<std::uint8_t>(green);
                out[3 * x + 2] = static_cast<std::uint8_t>(red);
            }
        }
    }

    TiffFile m_file;
    TiffPage m_page;
    Raster m_shape;
    // The distance in bytes between two rows of m_band, as libtiff gives it for a whole scanline.
    std::size_t m_rowBytes = 0;
    std::vector<std::vector<std::uint8_t>> m_band;
    // Holds one decoded tile at a time before its rows are copied into m_band.
    std::vector<std::uint8_t> m_tile;
    TIFFRGBAImage m_rgba{};
    bool m_rgbaStarted = false;
    std::vector<std::uint32_t> m_rgbaBand;
    // The loaded band covers rows m_bandTop up to, but not including, m_bandTop + m_bandCount.
    int m_bandTop = 0;
    int m_bandCount = 0;
    int m_next = 0;
};

class TiffCodec final : public Codec {
public:
    TiffCodec(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint32_t FormatCode() const override { return kTiffCode; }

    // Opening the handle already reads the first directory, so the loop describes the current one
    // before it moves on. Each accepted directory becomes a page, and only its description is
    // kept.
    std::int32_t Prepare() override {
        TiffFile file(m_data, m_size);
        TIFF* tiff = file.Get();
        if (tiff == nullptr)
            return kModuleCorrupt;
        try {
            do {
                TiffPage page;
                const std::int32_t read = ReadPage(tiff, m_size, page);
                // Any failure ends the list, also a page that is merely too large or unsupported,
                // and the directories behind it are not visited.
                if (read != kModuleOk) {
                    // A damaged later directory ends the pages; a damaged first one the file.
                    if (m_pages.empty())
                        return read;
                    break;
                }
                m_pages.push_back(page);
            } while (static_cast<int>(m_pages.size()) < kMaxPages && TIFFReadDirectory(tiff) == 1);
        } catch (const std::bad_alloc&) {
            return kModuleOutOfMemory;
        }
        return kModuleOk;
    }

    int PageCount() const override { return static_cast<int>(m_pages.size()); }

    std::int32_t Describe(int page, PageSummary& summary) override {
        if (page < 0 || page >= PageCount())
            return kModuleNoSuchPage;
        const TiffPage& p = m_pages[page];
        // As in the JPEG codec, 5 to 8 exchange the sides: a stored 200 x 100 page is announced as
        // 100 x 200.
        const bool swaps = p.orientation >= 5;
        summary = {swaps ? p.height : p.width, swaps ? p.width : p.height, p.layout};
        return kModuleOk;
    }

    // Runs the same row reader that ReadRows hands out, so both ways give the same pixels, and
    // turns the page once all rows are in.
    std::int32_t Decode(int page, Raster& raster) override {
        std::int32_t result = kModuleOk;
        const auto rows = Rows(page, result);
        if (rows == nullptr)
            return result;
        const Raster& shape = rows->Shape();
        result = raster.Allocate(shape.width, shape.height, shape.layout);
        if (result != kModuleOk)
            return result;
        // Allocate is given only size and layout, so the palette has to be carried over
        // separately.
        raster.palette = shape.palette;
        for (int y = 0; y < shape.height; ++y) {
            result = rows->Next(raster.Row(y));
            if (result != kModuleOk)
                return result;
        }
        ApplyOrientation(raster, m_pages[page].orientation);
        return kModuleOk;
    }

    std::unique_ptr<RowReader> ReadRows(int page, std::int32_t& result) override {
        // A turned page is only known whole.
        if (page >= 0 && page < PageCount() && m_pages[page].orientation != 1) {
            // The caller has to use Decode for such a page. A page number out of range passes this
            // test and gets its error from Rows.
            result = kModuleUnsupported;
            return nullptr;
        }
        return Rows(page, result);
    }

private:
    // Sets result on every path and returns a reader only together with kModuleOk.
    std::unique_ptr<TiffRows> Rows(int page, std::int32_t& result) {
        if (page < 0 || page >= PageCount()) {
            result = kModuleNoSuchPage;
            return nullptr;
        }
        auto rows = std::make_unique<TiffRows>(m_data, m_size, m_pages[page]);
        result = rows->Start(page);
        // Inside the conditional the local is not moved by itself, so the move has to be written
        // out.
        return result == kModuleOk ? std::move(rows) : nullptr;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    // Filled by Prepare; the index is also the directory number.
    std::vector<TiffPage> m_pages;
};

} // namespace

// II marks little-endian and MM big-endian files; 42, stored in that byte order, is classic TIFF
// and 43 is BigTIFF. Only the first four bytes decide, but anything shorter than the 8-byte
// classic header is turned away.
std::unique_ptr<Codec> MakeTiffCodec(const std::uint8_t* data, std::size_t size) {
    if (size < 8)
        return nullptr;
    const bool little = data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0;
    const bool big = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42;
    const bool bigTiffLittle = data[0] == 'I' && data[1] == 'I' && data[2] == 43 && data[3] == 0;
    const bool bigTiffBig = data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 43;
    if (!little && !big && !bigTiffLittle && !bigTiffBig)
        return nullptr;
    return std::make_unique<TiffCodec>(data, size);
}

} // namespace rfmod
