#include "engine/WebcamDevice.h"

#include "engine/MediaFile.h"
#include "platform/win/Log.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QorVE::impl {
namespace {

// The card name of a V4L2 node that captures video; empty for anything else.
std::string CaptureCardName(const std::string& node) {
    struct stat st {};
    if (::stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        return {};
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    v4l2_capability caps{};
    const bool ok = ::ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
    ::close(fd);
    if (!ok)
        return {};
    const uint32_t c =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(c & V4L2_CAP_VIDEO_CAPTURE))
        return {};
    const auto* card = reinterpret_cast<const char*>(caps.card);
    std::string name(card, strnlen(card, sizeof(caps.card)));
    return name.empty() ? node : name;
}

} // namespace

WebcamDevice::WebcamDevice(std::string deviceFolder) : folder_(std::move(deviceFolder)) {}

WebcamDevice::~WebcamDevice() {
    Close();
}

bool WebcamDevice::ListDevices(std::vector<std::pair<std::wstring, std::wstring>>& devices) {
    devices.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(folder_, ec);
    if (ec)
        return false;
    std::vector<std::string> nodes;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) == 0)
            nodes.push_back(entry.path().string());
    }
    std::sort(nodes.begin(), nodes.end());
    for (const std::string& node : nodes) {
        const std::string card = CaptureCardName(node);
        if (!card.empty())
            devices.emplace_back(Utf8ToWideText(card.c_str()), Utf8ToWideText(node.c_str()));
    }
    return true;
}

bool WebcamDevice::Open(const std::wstring& devicePath) {
    Close();
    std::vector<std::pair<std::wstring, std::wstring>> devices;
    ListDevices(devices);
    const bool listed = std::any_of(devices.begin(), devices.end(),
                                    [&](const auto& d) { return d.second == devicePath; });
    if (!listed)
        return false;
    avdevice_register_all();
    const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
    if (!v4l2)
        return false;
    const std::string path = WidePathToUtf8(devicePath.c_str());
    AVFormatContext* raw = nullptr;
    if (const int error = avformat_open_input(&raw, path.c_str(), v4l2, nullptr); error < 0) {
        LogError("engine", "open the camera \"%s\": %s", path.c_str(), AvErrorText(error).c_str());
        return false;
    }
    FormatInputPtr input(raw);
    if (const int error = avformat_find_stream_info(input.get(), nullptr); error < 0) {
        LogError("engine", "probe the camera \"%s\": %s", path.c_str(), AvErrorText(error).c_str());
        return false;
    }
    const int stream = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0)
        return false;
    CodecContextPtr codec = OpenStreamDecoder(input->streams[stream], 1, path);
    if (!codec)
        return false;
    std::lock_guard lock(mutex_);
    input_ = std::move(input);
    codec_ = std::move(codec);
    stream_ = stream;
    openPath_ = devicePath;
    lost_ = false;
    quit_ = false;
    thread_ = std::thread([this] { Capture(); });
    return true;
}

void WebcamDevice::Close() {
    quit_ = true;
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(mutex_);
    codec_.reset();
    input_.reset();
    latest_.reset();
    converter_ = BgraConverter();
    openPath_.clear();
    stream_ = -1;
}

void WebcamDevice::Capture() {
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    // The input and decoder are this thread's while it runs; Close joins before freeing them.
    while (!quit_ && packet && frame) {
        if (av_read_frame(input_.get(), packet.get()) < 0)
            break;
        const bool ours = packet->stream_index == stream_;
        if (ours)
            avcodec_send_packet(codec_.get(), packet.get());
        av_packet_unref(packet.get());
        while (ours && avcodec_receive_frame(codec_.get(), frame.get()) == 0) {
            std::lock_guard lock(mutex_);
            latest_.reset(av_frame_clone(frame.get()));
            av_frame_unref(frame.get());
        }
    }
    std::lock_guard lock(mutex_);
    lost_ = !quit_;
}

bool WebcamDevice::GetOpenDevice(std::wstring& devicePath) {
    std::lock_guard lock(mutex_);
    devicePath = openPath_;
    return !openPath_.empty();
}

void WebcamDevice::GetFrameSize(INT32* width, INT32* height) {
    std::lock_guard lock(mutex_);
    if (width)
        *width = codec_ ? codec_->width : 0;
    if (height)
        *height = codec_ ? codec_->height : 0;
}

bool WebcamDevice::FillSample(QorVEMediaSample* sample) {
    if (!sample || sample->Kind() != kSampleKindPicture || sample->BitsPerPixel() != 32)
        return false;
    std::lock_guard lock(mutex_);
    if (lost_ || !latest_)
        return false;
    const int w = sample->Width();
    const int h = sample->Height();
    // Top row first, as the recorder draws it.
    return converter_.Convert(*latest_, BgraRows{sample->Pixels(), w * 4, w, h});
}

bool WebcamDevice::FillOverlaySample(QorVEMediaSample* sample) {
    return FillSample(sample);
}

} // namespace QorVE::impl
