// The webcam over V4L2: devices found in a device folder, captured through libavdevice on a
// thread of its own that keeps the newest picture. Under UseWebcamClipFolder the cameras are a
// test's clips instead, decoded on the same thread at their own pace.
#pragma once

#include "engine/BgraConverter.h"
#include "engine/FfmpegHolders.h"
#include "engine_api/Webcam.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace QorVE::impl {

class WebcamDevice final : public QorVEWebcamDevice {
public:
    // deviceFolder is where the "video*" device nodes are looked for ("/dev").
    explicit WebcamDevice(std::string deviceFolder);
    WebcamDevice(const WebcamDevice&) = delete;
    WebcamDevice& operator=(const WebcamDevice&) = delete;
    ~WebcamDevice();

    // Only a capture device of the folder's list opens.
    bool Open(const std::wstring& devicePath) override;
    void Close() override;
    // True when the folder could be read; the list is empty without devices.
    bool ListDevices(std::vector<std::pair<std::wstring, std::wstring>>& devices) override;
    bool GetOpenDevice(std::wstring& devicePath) override;
    void GetFrameSize(INT32* width, INT32* height) override;
    // False when nothing is open, no picture has come yet or the device was lost.
    bool FillSample(QorVEMediaSample* sample) override;
    bool FillOverlaySample(QorVEMediaSample* sample) override;

private:
    void Capture();
    // Reads one packet of a clip, going back to its start at its end; false when it cannot.
    bool ReadClipPacket(AVPacket* packet);

    const std::string folder_;
    std::mutex mutex_; // everything below
    FormatInputPtr input_;
    CodecContextPtr codec_;
    int stream_ = -1;
    bool clip_ = false;
    double frameSeconds_ = 0.04;
    std::wstring openPath_;
    FramePtr latest_;
    BgraConverter converter_;
    bool lost_ = false;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

} // namespace QorVE::impl
