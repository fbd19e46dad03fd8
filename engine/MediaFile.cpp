#include "engine/MediaFile.h"

extern "C" {
#include <libavutil/display.h>
}

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace QorVE::impl {
namespace {

void QuietLibraries() {
    static std::once_flag once;
    // The libraries' own warnings about damaged input would flood the logs of a media bin
    // full of odd files; failures are reported through our return values instead.
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

std::string WidePathToUtf8(LPCWSTR path) {
    std::string out;
    if (!path)
        return out;
    for (const wchar_t* p = path; *p; ++p) {
        const auto c = static_cast<char32_t>(*p);
        // Lone surrogates and values past Unicode cannot name a file; they become U+FFFD.
        AppendUtf8(out, (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? U'\uFFFD' : c);
    }
    return out;
}

std::wstring Utf8ToWideText(const char* text) {
    std::wstring out;
    if (!text)
        return out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        char32_t c = *s;
        int more = 0;
        if (c >= 0xF0) {
            c &= 0x07;
            more = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            more = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            more = 1;
        } else if (c >= 0x80) {
            c = U'\uFFFD';
        }
        ++s;
        for (; more > 0 && (*s & 0xC0) == 0x80; --more, ++s)
            c = (c << 6) | (*s & 0x3F);
        out += static_cast<wchar_t>(more ? U'\uFFFD' : c);
    }
    return out;
}

bool IsReadableRegularFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    return S_ISREG(st.st_mode) && st.st_size > 0;
}

FormatInputPtr OpenMediaInput(const std::string& path) {
    QuietLibraries();
    if (!IsReadableRegularFile(path))
        return nullptr;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return nullptr;
    FormatInputPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return nullptr;
    return input;
}

CodecContextPtr OpenStreamDecoder(const AVStream* stream, int threads) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0)
        return nullptr;
    context->pkt_timebase = stream->time_base;
    context->thread_count = threads;
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return nullptr;
    return context;
}

int StreamRotation(const AVStream* stream) {
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    double degrees = 0;
    if (matrix) {
        // The display matrix gives the counter-clockwise turn; display wants clockwise.
        degrees = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    } else if (const AVDictionaryEntry* tag = av_dict_get(stream->metadata, "rotate", nullptr, 0)) {
        degrees = std::atof(tag->value);
    }
    if (std::isnan(degrees))
        return 0;
    int quarter = static_cast<int>(std::lround(degrees / 90.0)) % 4;
    if (quarter < 0)
        quarter += 4;
    return quarter * 90;
}

} // namespace QorVE::impl
