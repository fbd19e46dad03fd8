/*
 * Puts a module before the real host and turns what its decoder returns into plain rows a test can
 * index. StartWith copies the module into scratch folder "a", has the host scan it and keeps the
 * decoder in m_decoder, which OpenAndDecodeAll then relies on. Pages arrive by two routes, as one
 * packed DIB through PageDecode or row by row through the start, step and stop calls, and both end
 * as a DecodedDib with its top row first. Status codes pass through unchanged, with 0 for success.
 */
#include "tests/plugins/modules/ModuleTestSupport.h"

#include "platform/win/BitmapInfo.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/TextConversion.h"

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

// The rows and bytes are read with at(), so a position outside the picture throws instead of
// reading stray memory. Samples of 16 bits are put together low byte first: at 64 bits, x 2 and c
// 1 read bytes 18 and 19. At 8 and 16 bits c is ignored, and an unknown depth gives -1.
int DecodedDib::At(int x, int y, int c) const {
    const Bytes& row = rows.at(y);
    switch (bits) {
    case 8:
        return row.at(x);
    case 16:
        return row.at(2 * x) | (row.at(2 * x + 1) << 8);
    case 24:
        return row.at(3 * x + c);
    case 32:
        return row.at(4 * x + c);
    case 64:
        return row.at(8 * x + 2 * c) | (row.at(8 * x + 2 * c + 1) << 8);
    default:
        return -1;
    }
}

void ModuleTest::StartWith(const std::wstring& moduleFile) {
    const fs::path source = fs::path(RF_PROGRAM_PLUGINS_DIR) / WideToUtf8(moduleFile);
    const fs::path target = fs::path(WideToUtf8(Folder("a"))) / source.filename();
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    Start({"a"});
    // The folder holds just the one copied module, so any count but 1 means it was not taken as a
    // decoder.
    ASSERT_EQ(m_manager->Scan(kDecoderKind), 1);
    m_decoder = Decoder(moduleFile.c_str());
    ASSERT_NE(m_decoder, nullptr);
}

std::string ModuleTest::Path(const std::string& name) {
    return WideToUtf8(Folder("images")) + "/" + name;
}

std::int32_t ModuleTest::OpenFile(const std::string& name, const Bytes& bytes,
                                  std::uint64_t* handle, ID_PlugIn** decoder) {
    const std::string path = Path(name);
    WriteFile(path, bytes);
    const std::wstring wide = Utf8ToWide(path);
    ImageOpenParams params{};
    params.path = wide.c_str();
    *decoder = m_manager->OpenImage(&params, nullptr, handle, 1);
    return *decoder != nullptr ? 0 : -1;
}

namespace {

// The source's callback: all its bytes are always there.
std::int32_t AllThere(void* source, std::uint32_t n, std::int32_t* available, void*) {
    const auto* bytes = static_cast<const Bytes*>(source);
    // The caller may pass no place for the count. When it does, it gets the whole size, however
    // little it asked for.
    if (available != nullptr)
        *available = static_cast<std::int32_t>(bytes->size());
    return n <= bytes->size() ? 1 : 0;
}

} // namespace

std::int32_t ModuleTest::OpenBytes(ID_PlugIn* decoder, const Bytes& bytes, std::uint64_t* handle) {
    PlugInOpenParams params{};
    // The data pointer and the callback's source both refer to the caller's vector, not to a copy,
    // so the vector has to outlive the decoder's use of it.
    params.data = bytes.data();
    params.size = static_cast<std::uint32_t>(bytes.size());
    params.read = AllThere;
    params.source = const_cast<Bytes*>(&bytes);
    return decoder->OpenImageGuarded(&params, handle);
}

std::int32_t ReadDecoded(void* block, DecodedDib& dib) {
    if (block == nullptr)
        return -1;
    // From here on the block belongs to this function, which frees it at the end; callers must not
    // touch it again.
    const auto* base = static_cast<const std::uint8_t*>(GlobalLock(block));
    BITMAPINFOHEADER header;
    std::memcpy(&header, base, sizeof header);
    dib.width = header.biWidth;
    dib.height = std::abs(header.biHeight);
    dib.bits = header.biBitCount;
    dib.compression = header.biCompression;
    dib.table.resize(header.biClrUsed);
    std::memcpy(dib.table.data(), base + header.biSize, dib.table.size() * 4);
    // Rows are padded to whole 32-bit words: 23 pixels of 24 bits are 552 bits, which become 18
    // words or 72 bytes, 3 of them padding.
    const std::size_t stride = ((static_cast<std::size_t>(dib.width) * dib.bits + 31) / 32) * 4;
    const std::uint8_t* pixels = base + header.biSize + dib.table.size() * 4;
    // The block must be exactly header, table and rows, with nothing left over.
    EXPECT_EQ(GlobalSize(block), header.biSize + dib.table.size() * 4 + stride * dib.height);
    dib.rows.clear();
    for (int y = 0; y < dib.height; ++y) {
        // The first stored row is the bottom one: with 3 rows, y 0 is read from stored row 2.
        const std::uint8_t* row = pixels + stride * (dib.height - 1 - y);
        dib.rows.emplace_back(row, row + stride);
    }
    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
}

std::int32_t ModuleTest::DecodePage(ID_PlugIn* decoder, std::uint64_t handle, int page,
                                    DecodedDib& dib) {
    PlugInDecodeParams params{};
    params.page = page;
    params.flags = kDecodeFullSize | kDecodeStraightAlpha;
    PlugInDecodeResult result{};
    const std::int32_t decoded = decoder->PageDecode(handle, &params, &result);
    // On failure the result's block is not looked at; on success ReadDecoded takes it over and
    // frees it.
    if (decoded != 0)
        return decoded;
    return ReadDecoded(result.packedDib, dib);
}

std::int32_t ModuleTest::DecodeStepwise(ID_PlugIn* decoder, std::uint64_t handle, int page,
                                        DecodedDib& dib) {
    PlugInDecodeParams params{};
    params.page = page;
    PlugInStartInfo start{};
    const std::int32_t started = decoder->PageDecodeStart(handle, &params, &start);
    if (started != 0)
        return started;
    dib = DecodedDib{};
    dib.width = start.width;
    dib.height = start.height;
    dib.bits = start.bitsPerPixel;
    dib.table.assign(start.palette, start.palette + start.paletteEntries);
    const std::size_t stride = ((static_cast<std::size_t>(dib.width) * dib.bits + 31) / 32) * 4;
    // Starting from zeroed rows keeps the padding at 0, since the steps below fill in the picture
    // bytes alone.
    dib.rows.assign(dib.height, Bytes(stride, 0));
    for (;;) {
        PlugInStepResult step{};
        const std::int32_t stepped = decoder->PageDecodeStep(handle, &step);
        if (stepped != 0)
            return stepped;
        // An empty rectangle means that the step delivered no row, which ends the loop just as
        // reaching the total does.
        if (step.delivered.bottom <= step.delivered.top)
            break;
        std::memcpy(dib.rows.at(step.delivered.top).data(), step.line,
                    static_cast<std::size_t>(dib.width) * dib.bits / 8);
        if (step.done >= step.total)
            break;
    }
    return decoder->PageDecodeStop(handle);
}

std::int32_t ModuleTest::OpenAndDecodeAll(const Bytes& bytes) {
    std::uint64_t handle = 0;
    std::int32_t result = OpenBytes(m_decoder, bytes, &handle);
    if (result != 0)
        return result;
    PlugInImageInfo image{};
    result = m_decoder->GetImageInfo(handle, &image);
    // Each page is decoded both ways. The result stands in the loop condition, so the first
    // failure skips the remaining pages but still reaches CloseImage.
    for (int page = 0; result == 0 && page < image.pageCount; ++page) {
        PlugInPageInfo info{};
        result = m_decoder->GetPageInfo(handle, page, &info);
        DecodedDib dib;
        if (result == 0)
            result = DecodePage(m_decoder, handle, page, dib);
        if (result == 0)
            result = DecodeStepwise(m_decoder, handle, page, dib);
    }
    m_decoder->CloseImage(handle);
    return result;
}
