/*
 * Finds V4L2 capture nodes, or clip files standing in for them, and keeps the newest decoded
 * picture ready for callers. Open accepts only a path that a new ListDevices returns, prepares the
 * input and decoder in locals, then publishes them under mutex_ and starts Capture. That thread
 * replaces latest_ with each decoded picture, and the fill methods convert whatever is there on
 * the caller's thread, so a slow caller skips pictures and a fast one gets repeats. Close stops
 * and joins the thread before anything it uses is freed. The clip folder is one setting for the
 * whole process, behind a mutex of its own.
 */
#include "engine/WebcamDevice.h"

#include "engine/MediaFile.h"
#include "platform/win/Log.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QorVE::impl {
namespace {

// Registers libavdevice's capture formats, loading the library on the first call. It stays loaded
// for the rest of the process: the formats it registered point into it.
bool RegisterCaptureDevices() {
    // The static's initialiser runs once, so a failure is remembered as well: later calls return
    // false without trying the load again.
    static const bool registered = [] {
        // The major version comes from the headers compiled against, so the library loaded has the
        // matching binary interface.
        const std::string name = "libavdevice.so." + std::to_string(LIBAVDEVICE_VERSION_MAJOR);
        void* const library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            LogError("engine", "load %s: %s", name.c_str(), dlerror());
            return false;
        }
        using RegisterAll = void (*)();
        const auto registerAll =
            reinterpret_cast<RegisterAll>(dlsym(library, "avdevice_register_all"));
        if (!registerAll) {
            LogError("engine", "find avdevice_register_all in %s: %s", name.c_str(), dlerror());
            dlclose(library);
            return false;
        }
        registerAll();
        return true;
    }();
    return registered;
}

// The card name of a V4L2 node that captures video; empty for anything else.
std::string CaptureCardName(const std::string& node) {
    struct stat st {};
    // A regular file that happens to be called "video0" is turned away here, before any ioctl.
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
    // capabilities covers the whole physical device, device_caps just this node. A camera's
    // metadata node can report video capture in the first and lack it in the second, so the second
    // is used where the driver fills it in.
    const uint32_t c =
        (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(c & V4L2_CAP_VIDEO_CAPTURE))
        return {};
    const auto* card = reinterpret_cast<const char*>(caps.card);
    // The length is bounded by the field, in case the name fills it without a terminator.
    std::string name(card, strnlen(card, sizeof(caps.card)));
    // A nameless card goes by its node path, because ListDevices takes an empty name to mean "not
    // a capture device".
    return name.empty() ? node : name;
}

// Guards the string behind ClipFolderSetting, which hands out a reference: hold this mutex for as
// long as the reference is used.
std::mutex& ClipFolderMutex() {
    static std::mutex mutex;
    return mutex;
}
// "RF_CAMERA_CLIP_FOLDER" lets a whole program run on clip cameras, on machines without one.
std::string& ClipFolderSetting() {
    // The environment is read at the first call only; UseWebcamClipFolder overwrites the stored
    // value afterwards.
    static std::string folder = [] {
        const char* value = std::getenv("RF_CAMERA_CLIP_FOLDER");
        return std::string(value ? value : "");
    }();
    return folder;
}
std::string ClipFolder() {
    std::lock_guard lock(ClipFolderMutex());
    return ClipFolderSetting();
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

WebcamDevice::WebcamDevice(std::string deviceFolder) : folder_(std::move(deviceFolder)) {}

WebcamDevice::~WebcamDevice() {
    Close();
}

bool WebcamDevice::ListDevices(std::vector<std::pair<std::wstring, std::wstring>>& devices) {
    devices.clear();
    const std::string clips = ClipFolder();
    std::error_code ec;
    std::filesystem::directory_iterator it(clips.empty() ? folder_ : clips, ec);
    if (ec)
        return false;
    std::vector<std::string> nodes;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        // A match at position 0 makes this a prefix test: "video0" passes, "my-video0" does not.
        if (name.rfind("video", 0) == 0)
            nodes.push_back(entry.path().string());
    }
    // Directory order is unspecified, so sorting keeps the list stable between calls. The order is
    // by text: "video10" comes before "video2".
    std::sort(nodes.begin(), nodes.end());
    for (const std::string& node : nodes) {
        const std::string card =
            clips.empty()         ? CaptureCardName(node)
            : IsRegularFile(node) ? "Test camera " + std::filesystem::path(node).filename().string()
                                  : std::string();
        if (!card.empty())
            devices.emplace_back(Utf8ToWideText(card.c_str()), Utf8ToWideText(node.c_str()));
    }
    return true;
}

bool WebcamDevice::Open(const std::wstring& devicePath) {
    Close();
    std::vector<std::pair<std::wstring, std::wstring>> devices;
    // The result can be ignored: an unreadable folder leaves the list empty, and then no path
    // matches.
    ListDevices(devices);
    const bool listed = std::any_of(devices.begin(), devices.end(),
                                    [&](const auto& d) { return d.second == devicePath; });
    if (!listed)
        return false;
    const bool clip = !ClipFolder().empty();
    const bool registered = RegisterCaptureDevices();
    // A null format makes avformat_open_input probe the file, which is right for a clip. For a
    // camera it means the V4L2 format is missing, and the next test gives up.
    const AVInputFormat* v4l2 =
        clip || !registered ? nullptr : av_find_input_format("video4linux2");
    if (!v4l2 && !clip)
        return false;
    const std::string path = WidePathToUtf8(devicePath.c_str());
    AVFormatContext* raw = nullptr;
    // On failure avformat_open_input frees the context itself, so the holder takes it over only
    // after success.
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
    const AVRational rate = input->streams[stream]->avg_frame_rate;
    std::lock_guard lock(mutex_);
    clip_ = clip;
    // The time per picture is the inverse of the rate: 25/1 gives 0.04 s, 30000/1001 about 0.0334
    // s. An unknown rate counts as 25 pictures a second. Only clips are paced by it.
    frameSeconds_ = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.04;
    input_ = std::move(input);
    codec_ = std::move(codec);
    stream_ = stream;
    openPath_ = devicePath;
    lost_ = false;
    // Close, called at the top, left this true; it must be cleared before the thread starts or
    // Capture would end at once.
    quit_ = false;
    thread_ = std::thread([this] { Capture(); });
    return true;
}

void WebcamDevice::Close() {
    quit_ = true;
    // Join before taking mutex_: Capture locks it to store a picture and again as it ends, so
    // joining with it held would deadlock.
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

bool WebcamDevice::ReadClipPacket(AVPacket* packet) {
    // Any failed read leads to the rewind. If the read after it fails too, the capture ends
    // instead of spinning on a clip that yields nothing.
    if (av_read_frame(input_.get(), packet) >= 0)
        return true;
    // The decoder's delayed pictures are dropped at the loop's seam: a test camera needs none.
    if (av_seek_frame(input_.get(), stream_, 0, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // After the seek the decoder must forget the pictures it kept for reference from the clip's
    // end.
    avcodec_flush_buffers(codec_.get());
    return av_read_frame(input_.get(), packet) >= 0;
}

void WebcamDevice::Capture() {
    using Clock = std::chrono::steady_clock;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    const std::string path = WidePathToUtf8(openPath_.c_str());
    const Clock::time_point start = Clock::now();
    long long shown = 0;
    // The input and decoder are this thread's while it runs; Close joins before freeing them.
    while (!quit_ && packet && frame) {
        // Deleting the clip plays the part of unplugging the camera. It needs its own test because
        // an open file stays readable after its name is gone.
        if (clip_ && !IsRegularFile(path))
            break;
        if (!(clip_ ? ReadClipPacket(packet.get())
                    : av_read_frame(input_.get(), packet.get()) >= 0))
            break;
        // Noted now because av_packet_unref resets the packet's fields.
        const bool ours = packet->stream_index == stream_;
        if (ours)
            avcodec_send_packet(codec_.get(), packet.get());
        av_packet_unref(packet.get());
        // One packet may give no picture or several, so the decoder is emptied before the next is
        // sent.
        while (ours && avcodec_receive_frame(codec_.get(), frame.get()) == 0) {
            if (clip_) {
                // A camera delivers at its rate: the clip's next picture waits for its time.
                const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(frameSeconds_ * shown));
                // Naps of at most 5 ms let a Close be noticed quickly. Due times count from start,
                // so late wake-ups do not add up: at 0.04 s each, picture 50 is due 2 s after
                // start.
                while (!quit_ && Clock::now() < due)
                    std::this_thread::sleep_for(std::min<Clock::duration>(
                        due - Clock::now(), std::chrono::milliseconds(5)));
                ++shown;
            }
            // Locked only for the swap, so callers never wait for a read, a decode or the pacing
            // above.
            std::lock_guard lock(mutex_);
            latest_.reset(av_frame_clone(frame.get()));
            av_frame_unref(frame.get());
        }
    }
    std::lock_guard lock(mutex_);
    // Leaving the loop without Close having asked for it means that the device was lost.
    lost_ = !quit_;
    if (lost_)
        LogWarning("engine", "the camera \"%s\" stopped delivering pictures", path.c_str());
}

bool WebcamDevice::GetOpenDevice(std::wstring& devicePath) {
    std::lock_guard lock(mutex_);
    // A lost device still counts as open until Close.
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

namespace {

// Bottom row first, as every engine picture.
BgraRows SampleRows(QorVEMediaSample& sample) {
    const int w = sample.Width();
    const int h = sample.Height();
    // Starts at the last row in memory and steps backwards, so the picture's top row comes first:
    // 480 rows of 2560 bytes start at offset 479 * 2560 = 1226240.
    return BgraRows{sample.Pixels() + static_cast<std::ptrdiff_t>(h - 1) * sample.Pitch(),
                    -sample.Pitch(), w, h};
}

bool IsPictureOf32Bits(QorVEMediaSample* sample) {
    return sample && sample->Kind() == kSampleKindPicture && sample->BitsPerPixel() == 32 &&
           sample->Width() > 0 && sample->Height() > 0;
}

} // namespace

bool WebcamDevice::FillSample(QorVEMediaSample* sample) {
    if (!IsPictureOf32Bits(sample))
        return false;
    std::lock_guard lock(mutex_);
    if (lost_ || !codec_)
        return false;
    // A camera that has not delivered yet is not lost.
    return !latest_ || converter_.Convert(*latest_, SampleRows(*sample));
}

bool WebcamDevice::FillOverlaySample(QorVEMediaSample* sample) {
    if (!IsPictureOf32Bits(sample))
        return false;
    std::lock_guard lock(mutex_);
    // Unlike FillSample, reports false until a first picture exists. Close empties latest_, so
    // this covers a closed device too.
    if (lost_ || !latest_)
        return false;
    return converter_.Convert(*latest_, SampleRows(*sample));
}

} // namespace QorVE::impl

namespace QorVE {

void UseWebcamClipFolder(const std::string& folder) {
    std::lock_guard lock(impl::ClipFolderMutex());
    // An empty folder brings the device nodes back. A capture already running keeps the mode it
    // was opened in.
    impl::ClipFolderSetting() = folder;
}

} // namespace QorVE
