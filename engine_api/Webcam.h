// The webcam capture device of the recorder.
#pragma once

#include "engine_api/Sample.h"
#include "platform/win/WinTypes.h"

#include <string>
#include <utility>
#include <vector>

namespace QorVE {

// One per engine instance, owned by it (not reference counted). Frames are delivered into
// picture samples of the caller's size, 32-bit, width x 4 bytes a row, bottom row first as in
// every engine picture. Any thread; the device may be used from several at once.
class QorVEWebcamDevice {
public:
    virtual bool Open(const std::wstring& devicePath) = 0;
    virtual void Close() = 0;
    // Replaces the list with (display name, device path) pairs.
    virtual bool ListDevices(std::vector<std::pair<std::wstring, std::wstring>>& devices) = 0;
    virtual bool GetOpenDevice(std::wstring& devicePath) = 0;
    virtual void GetFrameSize(INT32* width, INT32* height) = 0;
    // The current frame scaled to the sample's size; false when the device is lost. Before the
    // first picture has come the sample is left as it is.
    virtual bool FillSample(QorVEMediaSample* sample) = 0;
    // The same, but false until a picture has come.
    virtual bool FillOverlaySample(QorVEMediaSample* sample) = 0;

protected:
    ~QorVEWebcamDevice() = default;
};

// Tests: every regular file named "video*" in the folder is a camera of every engine's device,
// in place of the device nodes; its pictures are looped at the clip's frame rate, and the
// camera is lost when the file is removed while it is open. Empty goes back to "/dev". The
// environment variable "RF_CAMERA_CLIP_FOLDER" gives the folder a program starts with.
void UseWebcamClipFolder(const std::string& folder);

} // namespace QorVE
