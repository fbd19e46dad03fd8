// The standard module's encoder kind: PNG, JPEG and TIFF from a packed DIB. The DIB is checked
// against the bytes it comes with before a row is read; the file is written whole from memory
// and removed again when writing fails.
#include "plugins/ModuleInterface.h"
#include "plugins/modules/ImageBytes.h"
#include "plugins/modules/ModuleInfo.h"
#include "plugins/modules/Raster.h"
#include "plugins/modules/std/Codecs.h"

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <unistd.h>

using namespace rfmod;

namespace {

// The entry starts zeroed and each copy stops one byte short of its field, so both names stay
// null-terminated; a longer name is cut.
ImageEncoderEntry EncoderFormat(std::uint32_t code, const char* name, const char* shortName,
                                std::uint32_t pixelFormats) {
    ImageEncoderEntry entry{};
    entry.formatCode = code;
    std::strncpy(entry.name, name, sizeof entry.name - 1);
    std::strncpy(entry.shortName, shortName, sizeof entry.shortName - 1);
    entry.pixelFormats = pixelFormats;
    return entry;
}

// Every encoder takes all five layouts: each one's switch over PixelLayout has a case for grey,
// palette, 24-bit, 32-bit and both 16-bit kinds. A flag added here needs a case in EncodePng,
// JpegRow, TiffRow and EncodeTiff.
constexpr std::uint32_t kAllLayouts =
    kEncodeGreyOrPalette8 | kEncodeBgr24 | kEncodeBgra32 | kEncodeGrey16 | kEncodeRgba64;

// The one list behind the plug-in record, the pixel format query and the check in Encode. A new
// row also needs a branch in Encode, which picks the encoder by code.
const std::array<ImageEncoderEntry, 3> kEncoderFormats = {
    EncoderFormat(kPngCode, "PNG image", "PNG", kAllLayouts),
    EncoderFormat(kJpegCode, "JPEG image", "JPG", kAllLayouts),
    EncoderFormat(kTiffCode, "TIFF image", "TIFF", kAllLayouts),
};

// The pointer goes into the constant table, so it stays valid while the module is loaded; null
// means the code is not ours.
const ImageEncoderEntry* FindFormat(std::uint32_t code) {
    for (const ImageEncoderEntry& entry : kEncoderFormats)
        if (entry.formatCode == code)
            return &entry;
    return nullptr;
}

// --- PNG -----------------------------------------------------------------------------------

void AppendPng(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}
// Empty, as memory needs no flushing, but still passed: given a null flush function, libpng may
// fall back to its own, which would treat the vector as a FILE.
void FlushPng(png_structp) {}
// libpng requires that an error handler never returns, so this jumps back to the setjmp in
// EncodePng.
void OnPngError(png_structp png, png_const_charp) {
    std::longjmp(png_jmpbuf(png), 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// Builds the file in `out` through AppendPng. The layout picks colour type and depth, and libpng
// reorders bytes while writing, so the raster's rows are handed over in place.
std::int32_t EncodePng(const Raster& raster, std::vector<std::uint8_t>& out) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (png == nullptr)
        return kModuleOutOfMemory;
    png_infop info = png_create_info_struct(png);
    std::vector<png_color> palette;
    std::vector<png_bytep> rows;
    // A missing info struct and any later libpng error share this exit. The null test comes first,
    // so setjmp is not reached without an info struct.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return kModuleCannotWrite;
    }
    png_set_write_fn(png, &out, AppendPng, FlushPng);
    int colorType = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    switch (raster.layout) {
    case PixelLayout::Palette8:
        colorType = PNG_COLOR_TYPE_PALETTE;
        break;
    case PixelLayout::Grey8:
        colorType = PNG_COLOR_TYPE_GRAY;
        break;
    case PixelLayout::Grey16:
        colorType = PNG_COLOR_TYPE_GRAY;
        depth = 16;
        break;
    // Keeps the values set above: RGB, 8 bits.
    case PixelLayout::Bgr24:
        break;
    case PixelLayout::Bgra32:
        colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        break;
    case PixelLayout::Rgba64:
        colorType = PNG_COLOR_TYPE_RGB_ALPHA;
        depth = 16;
        break;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width),
                 static_cast<png_uint_32>(raster.height), depth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (raster.layout == PixelLayout::Palette8) {
        for (const PlugInQuad& q : raster.palette)
            palette.push_back({q.red, q.green, q.blue});
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    // The header and palette go out before the transformations below are set: png_set_swap looks
    // at the bit depth that writing the header establishes. The transformations affect pixel rows
    // only.
    png_write_info(png, info);
    if (raster.layout == PixelLayout::Bgr24 || raster.layout == PixelLayout::Bgra32)
        png_set_bgr(png);
    // PNG stores 16-bit samples high byte first, while the raster holds the low byte first: 0x1234
    // lies in the row as 34 12 and must be written as 12 34.
    if (depth == 16)
        png_set_swap(png);
    rows.resize(raster.height);
    // png_write_image takes an array of non-const row pointers, but libpng copies each row to its
    // own buffer before transforming it, so the cast does not let the raster change.
    for (int y = 0; y < raster.height; ++y)
        rows[y] = const_cast<png_bytep>(raster.Row(y));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return kModuleOk;
}

// --- JPEG ----------------------------------------------------------------------------------

struct JpegErrors {
    // Must stay the first member: libjpeg only knows a pointer to `base`, and OnJpegError casts it
    // back to the whole struct to find `jump`.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};
// libjpeg's own error_exit ends the process; jumping to EncodeJpeg turns the error into a return
// code. Like libpng's handler, it must not return.
void OnJpegError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}
void OnJpegMessage(j_common_ptr, int) {}

// One row as JPEG takes it: grey or B, G, R, 8 bits.
void JpegRow(const Raster& raster, int y, std::uint8_t* out) {
    const std::uint8_t* row = raster.Row(y);
    for (int x = 0; x < raster.width; ++x) {
        switch (raster.layout) {
        case PixelLayout::Grey8:
            out[x] = row[x];
            break;
        case PixelLayout::Grey16:
            // Samples are low byte first, so the odd byte is the high one: 0x1234 becomes 0x12.
            // The low byte is dropped without rounding.
            out[x] = row[2 * x + 1];
            break;
        case PixelLayout::Palette8: {
            // The index is used unchecked, so the palette must have an entry for every index that
            // occurs in the row.
            const PlugInQuad& q = raster.palette[row[x]];
            std::uint8_t* p = out + 3 * x;
            p[0] = q.blue;
            p[1] = q.green;
            p[2] = q.red;
            break;
        }
        case PixelLayout::Bgr24:
            std::memcpy(out + 3 * x, row + 3 * x, 3);
            break;
        case PixelLayout::Bgra32:
            // Copies B, G, R and skips the fourth byte: alpha is dropped, not blended with a
            // background.
            std::memcpy(out + 3 * x, row + 4 * x, 3);
            break;
        case PixelLayout::Rgba64: {
            std::uint8_t* p = out + 3 * x;
            // The high bytes of blue, green and red, in that order. A pixel is 8 bytes, R, G, B,
            // A, so red's high byte is at 1, green's at 3 and blue's at 5.
            p[0] = row[8 * x + 5];
            p[1] = row[8 * x + 3];
            p[2] = row[8 * x + 1];
            break;
        }
        }
    }
}

std::int32_t EncodeJpeg(const Raster& raster, int quality, std::vector<std::uint8_t>& out) {
    const bool grey = raster.layout == PixelLayout::Grey8 || raster.layout == PixelLayout::Grey16;
    // Zeroed so that jpeg_destroy_compress finds no memory manager, and does nothing, if
    // jpeg_create_compress itself fails and jumps.
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = OnJpegError;
    errors.base.emit_message = OnJpegMessage;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Sized for three bytes a pixel, which also covers grey. It is built before setjmp, so a jump
    // back does not pass over its construction.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(raster.width) * 3);
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return kModuleCannotWrite;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(raster.width);
    info.image_height = static_cast<JDIMENSION>(raster.height);
    info.input_components = grey ? 1 : 3;
    // JCS_EXT_BGR is a libjpeg-turbo extension that takes B, G, R directly, so JpegRow need not
    // swap colours.
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    // The defaults depend on the input colour space, so they follow it, and they set a quality of
    // their own, so jpeg_set_quality comes after them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is why the loop has no counter of its
    // own.
    while (info.next_scanline < info.image_height) {
        JpegRow(raster, static_cast<int>(info.next_scanline), row.data());
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // Only after jpeg_finish_compress are `buffer` and `size` final. The library allocates the
    // buffer with malloc, and the caller of jpeg_mem_dest has to free it.
    out.assign(buffer, buffer + size);
    std::free(buffer);
    return kModuleOk;
}

// --- TIFF ----------------------------------------------------------------------------------

struct MemoryOut {
    std::vector<std::uint8_t> bytes;
    // The file position. It may lie beyond the end of `bytes` after a seek; OutWrite then fills
    // the gap with zeros.
    std::uint64_t at = 0;
    // Set by OutWrite and OnTiffError and never cleared, so EncodeTiff also learns of errors in
    // calls that return nothing, such as TIFFClose.
    bool failed = false;
};

tmsize_t OutRead(thandle_t handle, void* buffer, tmsize_t count) {
    auto* out = static_cast<MemoryOut*>(handle);
    // The position test also keeps the subtraction below from wrapping: at 120 in 100 bytes, it
    // returns 0 instead of computing 100 - 120.
    if (count <= 0 || out->at >= out->bytes.size())
        return 0;
    const std::size_t n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), out->bytes.size() - out->at);
    std::memcpy(buffer, out->bytes.data() + out->at, n);
    out->at += n;
    return static_cast<tmsize_t>(n);
}
tmsize_t OutWrite(thandle_t handle, void* buffer, tmsize_t count) {
    auto* out = static_cast<MemoryOut*>(handle);
    if (count < 0)
        return -1;
    // An exception must not travel through libtiff's C code, so running out of memory becomes a
    // failed write.
    try {
        // Grows only when the write passes the end; going back to patch an offset overwrites in
        // place. With 100 bytes, position 120 and count 10, the size becomes 130 and bytes 100 to
        // 119 are zero.
        if (out->bytes.size() < out->at + count)
            out->bytes.resize(out->at + count);
    } catch (const std::bad_alloc&) {
        out->failed = true;
        return -1;
    }
    std::memcpy(out->bytes.data() + out->at, buffer, static_cast<std::size_t>(count));
    out->at += count;
    return count;
}
toff_t OutSeek(thandle_t handle, toff_t offset, int whence) {
    auto* out = static_cast<MemoryOut*>(handle);
    const std::uint64_t base = whence == SEEK_SET   ? 0
                               : whence == SEEK_CUR ? out->at
                                                    : out->bytes.size();
    // The offset is unsigned, so a backward seek relies on wrap-around: from 100, an offset of -8
    // arrives as 2^64 - 8 and the sum is 92.
    out->at = base + offset;
    return out->at;
}
int OutClose(thandle_t) {
    return 0;
}
toff_t OutSize(thandle_t handle) {
    return static_cast<MemoryOut*>(handle)->bytes.size();
}
// Zero tells libtiff that mapping is not available, so it uses OutRead instead.
int OutMap(thandle_t, void**, toff_t*) {
    return 0;
}
void OutUnmap(thandle_t, void*, toff_t) {}
int OnTiffError(TIFF*, void* user, const char*, const char*, va_list) {
    static_cast<MemoryOut*>(user)->failed = true;
    // Non-zero marks the message as handled, so libtiff does not pass it on to its global handler.
    return 1;
}
int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// One row as TIFF stores it: R, G, B(, A) or grey, or palette indices.
void TiffRow(const Raster& raster, int y, std::uint8_t* out) {
    const std::uint8_t* row = raster.Row(y);
    switch (raster.layout) {
    case PixelLayout::Palette8:
    case PixelLayout::Grey8:
    case PixelLayout::Grey16:
    case PixelLayout::Rgba64:
        // Copied although nothing changes: libtiff's horizontal predictor works in place on the
        // buffer it is given, and the raster must stay as it is.
        std::memcpy(out, row, raster.Stride());
        break;
    case PixelLayout::Bgr24:
        for (int x = 0; x < raster.width; ++x) {
            out[3 * x + 0] = row[3 * x + 2];
            out[3 * x + 1] = row[3 * x + 1];
            out[3 * x + 2] = row[3 * x + 0];
        }
        break;
    case PixelLayout::Bgra32:
        for (int x = 0; x < raster.width; ++x) {
            out[4 * x + 0] = row[4 * x + 2];
            out[4 * x + 1] = row[4 * x + 1];
            out[4 * x + 2] = row[4 * x + 0];
            out[4 * x + 3] = row[4 * x + 3];
        }
        break;
    }
}

std::int32_t EncodeTiff(const Raster& raster, std::vector<std::uint8_t>& out) {
    MemoryOut memory;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr)
        return kModuleOutOfMemory;
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, &memory);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, &memory);
    TIFF* tiff = TIFFClientOpenExt("memory", "wl", &memory, OutRead, OutWrite, OutSeek, OutClose,
                                   OutSize, OutMap, OutUnmap, options);
    // The open call has taken over the handlers, so the options can go at once, whether or not it
    // succeeded.
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr)
        return kModuleCannotWrite;
    int samples = 1;
    int bits = 8;
    int photometric = PHOTOMETRIC_MINISBLACK;
    switch (raster.layout) {
    case PixelLayout::Palette8:
        photometric = PHOTOMETRIC_PALETTE;
        break;
    case PixelLayout::Grey8:
        break;
    case PixelLayout::Grey16:
        bits = 16;
        break;
    case PixelLayout::Bgr24:
        samples = 3;
        photometric = PHOTOMETRIC_RGB;
        break;
    case PixelLayout::Bgra32:
        samples = 4;
        photometric = PHOTOMETRIC_RGB;
        break;
    case PixelLayout::Rgba64:
        samples = 4;
        bits = 16;
        photometric = PHOTOMETRIC_RGB;
        break;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(raster.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(raster.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The compression comes before the predictor because the predictor tag belongs to the codec
    // that this line selects.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    // The default strip size is worked out from the row size, so width, bits and samples must
    // already be set.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    // RGB accounts for three samples, so the fourth has to be declared: alpha that has not been
    // multiplied into the colours.
    if (samples == 4) {
        const std::uint16_t type = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &type);
    }
    std::vector<std::uint16_t> map;
    if (raster.layout == PixelLayout::Palette8) {
        // TIFF wants all reds, then all greens, then all blues, 16 bits each. Multiplying by 257
        // spreads 8 bits over the full range: 255 gives 65535 and 128 gives 32896. The loop reads
        // 256 entries, so the palette must hold that many.
        map.assign(3 * 256, 0);
        for (int i = 0; i < 256; ++i) {
            map[i] = static_cast<std::uint16_t>(raster.palette[i].red * 257);
            map[256 + i] = static_cast<std::uint16_t>(raster.palette[i].green * 257);
            map[512 + i] = static_cast<std::uint16_t>(raster.palette[i].blue * 257);
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    std::vector<std::uint8_t> row(raster.Stride());
    bool written = true;
    for (int y = 0; written && y < raster.height; ++y) {
        TiffRow(raster, y, row.data());
        written = TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    // Written explicitly because TIFFClose would write the directory without reporting a failure.
    written = written && TIFFWriteDirectory(tiff) == 1;
    // Closing may still write or raise an error, so it precedes both the check of `failed` and the
    // move of the bytes.
    TIFFClose(tiff);
    if (!written || memory.failed)
        return kModuleCannotWrite;
    out = std::move(memory.bytes);
    return kModuleOk;
}

// Writes the whole file, or removes what was written.
std::int32_t WriteWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // An existing file is emptied here, so after a later failure its old content is gone too.
    // Encode therefore calls this only once the encoding has succeeded.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0)
        return kModuleCannotWrite;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(file, bytes.data() + done, bytes.size() - done);
        // A signal before any byte was written is no failure; the same range is tried again. A
        // short write just advances `done`.
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            break;
        done += static_cast<std::size_t>(wrote);
    }
    // Some file systems report a write error only on close, so its result counts as well.
    const bool closed = ::close(file) == 0;
    if (done != bytes.size() || !closed) {
        ::unlink(path.c_str());
        return kModuleCannotWrite;
    }
    return kModuleOk;
}

// The shared path of both encode exports. The cheap checks come first, then the DIB is read into a
// raster, encoded in memory and written, so a bad DIB or failed encoding does not touch the target
// file.
std::int32_t Encode(std::uint32_t formatCode, int quality, const void* dib, std::uint64_t size,
                    const std::string& path) {
    if (path.empty())
        return kModuleBadArguments;
    if (FindFormat(formatCode) == nullptr)
        return kModuleNotOurFormat;
    try {
        Raster raster;
        const std::int32_t read = ReadPackedDib(dib, size, raster);
        if (read != kModuleOk)
            return read;
        std::vector<std::uint8_t> bytes;
        // Stays as it is only if a code is in kEncoderFormats but has no branch below.
        std::int32_t encoded = kModuleNotOurFormat;
        if (formatCode == kPngCode)
            encoded = EncodePng(raster, bytes);
        else if (formatCode == kJpegCode)
            encoded = EncodeJpeg(raster, quality >= 1 && quality <= 100 ? quality : 90, bytes);
        else if (formatCode == kTiffCode)
            encoded = EncodeTiff(raster, bytes);
        if (encoded != kModuleOk)
            return encoded;
        return WriteWhole(path, bytes);
    } catch (const std::bad_alloc&) {
        return kModuleOutOfMemory;
    }
}

} // namespace

// Checks the host pointer but keeps nothing from it, which is why IEP_Free has nothing to release.
RF_MODULE_EXPORT std::int32_t IEP_Init(PlugInHostInfo* host) {
    return host != nullptr ? kModuleOk : kModuleBadArguments;
}

RF_MODULE_EXPORT std::int32_t IEP_Free() {
    return kModuleOk;
}

RF_MODULE_EXPORT std::int32_t IEP_GetPlugInInfo(const void** info) {
    // Built on the first call and kept, so the pointer handed out remains valid between calls and
    // the caller does not free it.
    static const PlugInInfo record = ModuleInfo("Qor standard image formats", kEncoderFormats);
    if (info == nullptr)
        return kModuleBadArguments;
    *info = &record;
    return kModuleOk;
}

// On failure `*formats` is left untouched.
RF_MODULE_EXPORT std::int32_t IEP_GetValidPixelFormats(std::uint32_t formatCode,
                                                       std::uint32_t* formats) {
    if (formats == nullptr)
        return kModuleBadArguments;
    const ImageEncoderEntry* entry = FindFormat(formatCode);
    if (entry == nullptr)
        return kModuleNotOurFormat;
    *formats = entry->pixelFormats;
    return kModuleOk;
}

// Differs from IEP_ImageEncode only in the path, which is converted by Utf8Path here and taken
// byte for byte there.
RF_MODULE_EXPORT std::int32_t IEP_ImageEncodeW(const PlugInEncodeParams* params) {
    if (params == nullptr || params->path == nullptr)
        return kModuleBadArguments;
    return Encode(params->formatCode, params->quality, params->packedDib, params->packedDibSize,
                  Utf8Path(params->path));
}

RF_MODULE_EXPORT std::int32_t IEP_ImageEncode(const PlugInEncodeParamsA* params) {
    if (params == nullptr || params->path == nullptr)
        return kModuleBadArguments;
    return Encode(params->formatCode, params->quality, params->packedDib, params->packedDibSize,
                  params->path);
}

// The answer is constant; the argument is not read.
RF_MODULE_EXPORT std::int32_t IEP_ErrorHandler(std::int32_t*) {
    return kCrashReport;
}
