// GIF over giflib: every frame a page, the size of the logical screen, its transparent colour
// as alpha. Frames are read record by record, so that each frame's size is checked before its
// pixels are allocated.
#include "plugins/modules/std/Codecs.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>

namespace rfmod {
namespace {

struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int count) {
    auto* reader = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(count), reader->size - reader->at);
    std::memcpy(out, reader->data + reader->at, n);
    reader->at += n;
    return static_cast<int>(n);
}

// One giflib read, closed on every path.
class GifRead {
public:
    GifRead(const std::uint8_t* data, std::size_t size) : m_reader{data, size, 0} {
        int error = 0;
        m_gif = DGifOpen(&m_reader, ReadBytes, &error);
    }
    ~GifRead() {
        if (m_gif != nullptr)
            DGifCloseFile(m_gif, nullptr);
    }
    GifRead(const GifRead&) = delete;
    GifRead& operator=(const GifRead&) = delete;
    GifFileType* Gif() const { return m_gif; }

private:
    MemoryReader m_reader;
    GifFileType* m_gif = nullptr;
};

struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    int transparent = -1;
};

// The most pixels LZW data of this many bytes can make. A code takes at least one bit, and the
// n-th code of a run stands for at most n pixels (each table entry is one longer than the last
// made), up to the 4096 entries of the table: a bound no real frame comes near.
std::uint64_t MostLzwPixels(std::uint64_t bytes) {
    constexpr std::uint64_t kLongest = 4097;
    const std::uint64_t codes = 8 * bytes;
    if (codes <= kLongest)
        return codes * (codes + 1) / 2;
    return kLongest * (kLongest + 1) / 2 + (codes - kLongest) * kLongest;
}

class GifCodec final : public Codec {
public:
    GifCodec(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint32_t FormatCode() const override { return kGifCode; }
    int PageCount() const override { return static_cast<int>(m_frames.size()); }

    std::int32_t Prepare() override {
        GifRead read(m_data, m_size);
        if (read.Gif() == nullptr)
            return kModuleCorrupt;
        m_width = read.Gif()->SWidth;
        m_height = read.Gif()->SHeight;
        const std::int32_t walked = Walk(read.Gif(), -1, nullptr);
        if (m_frames.empty())
            return walked != kModuleOk ? walked : kModuleCorrupt;
        if (m_width <= 0 || m_height <= 0) {
            m_width = m_frames[0].width;
            m_height = m_frames[0].height;
        }
        FitScreenToFrames();
        return SizeAcceptable(m_width, m_height) ? kModuleOk : kModuleTooLarge;
    }

    std::int32_t Describe(int page, PageSummary& summary) override {
        if (page < 0 || page >= PageCount())
            return kModuleNoSuchPage;
        summary = {m_width, m_height, PixelLayout::Bgra32};
        return kModuleOk;
    }

    std::int32_t Decode(int page, Raster& raster) override {
        if (page < 0 || page >= PageCount())
            return kModuleNoSuchPage;
        const std::int32_t allocated = raster.Allocate(m_width, m_height, PixelLayout::Bgra32);
        if (allocated != kModuleOk)
            return allocated;
        GifRead read(m_data, m_size);
        if (read.Gif() == nullptr)
            return kModuleCorrupt;
        std::vector<Frame> frames;
        frames.swap(m_frames);
        const std::int32_t result = Walk(read.Gif(), page, &raster);
        m_frames.swap(frames);
        return result;
    }

private:
    // A logical screen far larger than every frame reaches holds nothing but background: a
    // picture of the frames' extent instead, so that a few bytes cannot ask for many megabytes.
    void FitScreenToFrames() {
        constexpr std::int64_t kPlainScreenPixels = std::int64_t{1} << 20;
        std::int64_t right = 0, bottom = 0;
        for (const Frame& frame : m_frames) {
            right = std::max<std::int64_t>(right, std::int64_t{frame.left} + frame.width);
            bottom = std::max<std::int64_t>(bottom, std::int64_t{frame.top} + frame.height);
        }
        right = std::min<std::int64_t>(right, m_width);
        bottom = std::min<std::int64_t>(bottom, m_height);
        const std::int64_t screen = std::int64_t{m_width} * m_height;
        if (screen <= kPlainScreenPixels || screen <= 4 * right * bottom || right <= 0 ||
            bottom <= 0)
            return;
        m_width = static_cast<int>(right);
        m_height = static_cast<int>(bottom);
    }

    // Reads the records; collects the frames, and paints frame `paint` into the raster. A
    // damaged tail ends the walk with the frames read so far.
    std::int32_t Walk(GifFileType* gif, int paint, Raster* raster) {
        int transparent = -1;
        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(gif, &type) == GIF_ERROR)
                return kModuleCorrupt;
            if (type == TERMINATE_RECORD_TYPE)
                return kModuleOk;
            if (type == EXTENSION_RECORD_TYPE) {
                int code = 0;
                GifByteType* block = nullptr;
                if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                    return kModuleCorrupt;
                if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
                    transparent = (block[1] & 1) != 0 ? block[4] : -1;
                while (block != nullptr)
                    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                        return kModuleCorrupt;
                continue;
            }
            if (type != IMAGE_DESC_RECORD_TYPE)
                return kModuleCorrupt;
            if (DGifGetImageDesc(gif) == GIF_ERROR)
                return kModuleCorrupt;
            Frame frame;
            frame.left = gif->Image.Left;
            frame.top = gif->Image.Top;
            frame.width = gif->Image.Width;
            frame.height = gif->Image.Height;
            frame.transparent = transparent;
            transparent = -1;
            if (!SizeAcceptable(frame.width, frame.height))
                return kModuleTooLarge;
            const int index = static_cast<int>(m_frames.size());
            m_frames.push_back(frame);
            if (index == paint)
                return Paint(gif, frame, *raster);
            int codeSize = 0;
            GifByteType* code = nullptr;
            if (DGifGetCode(gif, &codeSize, &code) == GIF_ERROR)
                return kModuleCorrupt;
            std::uint64_t bytes = 0;
            bool damaged = false;
            while (code != nullptr && !damaged) {
                bytes += code[0]; // a sub-block's length leads it
                damaged = DGifGetCodeNext(gif, &code) == GIF_ERROR;
            }
            // A frame its data cannot fill, whole or cut short, is dropped before any picture
            // is allocated for it.
            if (static_cast<std::uint64_t>(frame.width) * frame.height > MostLzwPixels(bytes)) {
                m_frames.pop_back();
                return kModuleTooLarge;
            }
            if (damaged)
                return kModuleCorrupt;
        }
    }

    std::int32_t Paint(GifFileType* gif, const Frame& frame, Raster& raster) {
        const ColorMapObject* map =
            gif->Image.ColorMap != nullptr ? gif->Image.ColorMap : gif->SColorMap;
        std::vector<GifPixelType> line(frame.width);
        static constexpr int kPassStart[] = {0, 4, 2, 1};
        static constexpr int kPassStep[] = {8, 8, 4, 2};
        const bool interlaced = gif->Image.Interlace;
        std::int32_t result = kModuleOk;
        for (int pass = 0; pass < (interlaced ? 4 : 1) && result == kModuleOk; ++pass) {
            for (int y = interlaced ? kPassStart[pass] : 0; y < frame.height;
                 y += interlaced ? kPassStep[pass] : 1) {
                if (DGifGetLine(gif, line.data(), frame.width) == GIF_ERROR) {
                    result = kModuleCorrupt; // the rows read so far stay
                    break;
                }
                const int ty = frame.top + y;
                if (ty < 0 || ty >= raster.height)
                    continue;
                std::uint8_t* out = raster.Row(ty);
                for (int x = 0; x < frame.width; ++x) {
                    const int tx = frame.left + x;
                    if (tx < 0 || tx >= raster.width || line[x] == frame.transparent)
                        continue;
                    std::uint8_t* p = out + 4 * tx;
                    if (map != nullptr && line[x] < map->ColorCount) {
                        const GifColorType& c = map->Colors[line[x]];
                        p[0] = c.Blue;
                        p[1] = c.Green;
                        p[2] = c.Red;
                    }
                    p[3] = 255;
                }
            }
        }
        return result;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    int m_width = 0;
    int m_height = 0;
    std::vector<Frame> m_frames;
};

} // namespace

std::unique_ptr<Codec> MakeGifCodec(const std::uint8_t* data, std::size_t size) {
    if (size < 6 || std::memcmp(data, "GIF8", 4) != 0)
        return nullptr;
    return std::make_unique<GifCodec>(data, size);
}

} // namespace rfmod
