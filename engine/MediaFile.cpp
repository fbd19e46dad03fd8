#include "engine/MediaFile.h"

#include "platform/win/TextConversion.h"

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

} // namespace

std::string WidePathToUtf8(LPCWSTR path) {
    return path ? WideToUtf8(path) : std::string();
}

std::wstring Utf8ToWideText(const char* text) {
    return text ? Utf8ToWide(text) : std::wstring();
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
