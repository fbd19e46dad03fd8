// Engine instances of the video engine QorVideoEngine (namespace QorVE) and their services.
#pragma once

#include "engine_api/PlayerService.h"
#include "engine_api/StreamInfo.h"
#include "engine_api/Transcoder.h"
#include "engine_api/Webcam.h"
#include "platform/win/WinTypes.h"

#include <mutex>
#include <vector>

namespace QorVE {

enum QorVEEngineModel : int {
    kEngineModelRecorder = 0,
    kEngineModelPreview = 1,
    kEngineModelMain = 2,
};

// One hardware encoder the machine offers (524 bytes). Kinds: 1 an Intel VA-API driver,
// 2 another VA-API driver, 3 an AMD VA-API driver; all encode H.264.
struct HardwareEncoderEntry {
    INT32 kind = 0;
    char16_t name[260]{}; // zero-terminated
};
static_assert(sizeof(HardwareEncoderEntry) == 524);

// One engine instance. Not reference counted: it lives until ShutdownQorVedioEngine.
class IQorVideoEngine {
public:
    // Replaces the list with the hardware encoders found; true when there is at least one.
    virtual bool GetHardwareEncoders(std::vector<HardwareEncoderEntry>& encoders) = 0;
    // Owned by the instance; never released by callers.
    virtual QorVEPlayerService* GetPlayerService() = 0;
    // Probes a file. Flag 1 also decodes the first picture (GetFirstFrame); flag 0 does not.
    // Returns with one reference held by the caller, or null for anything but a readable
    // regular media file.
    virtual QorVEMediaInfo* OpenMediaInfo(LPCWSTR path, int flag) = 0;
    // A container or stream tag of the file ("rotate" ...), zero-terminated into buffer of
    // capacity characters; false when the file has no such tag.
    virtual bool GetFileMetadata(LPCWSTR path, LPCWSTR name, WCHAR* buffer, UINT capacity) = 0;
    // Appends count peak values (the largest absolute sample of each equal stretch of the
    // file, in percent of full scale: 0 to 100) to peaks, holding peakMutex while appending, and
    // asks callback whether to go on. True when the whole file was read.
    virtual bool DecodeAudioPeaks(LPCWSTR path, INT32 count, QorVETranscoderCallback* callback,
                                  std::mutex* peakMutex, std::vector<INT32>* peaks) = 0;
    // Owned by the instance.
    virtual QorVEWebcamDevice* GetWebcamDevice() = 0;
    // Returns with one reference held by the caller.
    virtual QorVETranscoder* GetTranscoder() = 0;
    virtual int GetModel() const = 0;
    // An opaque value identifying the instance.
    virtual void* GetEngineValue() = 0;

protected:
    ~IQorVideoEngine() = default;
};

// The shared instance of an engine model (0, 1 or 2), made on first use; null for other
// models. Never released by callers.
IQorVideoEngine* GetQorVedioEngine(int engineModel);
// Ends every instance; later calls of GetQorVedioEngine make new ones.
void ShutdownQorVedioEngine();
// An instance of the model apart from the shared one, with services of its own: its player
// service is opened and closed by nobody else. Null for other models. The caller ends it with
// DestroyQorVedioEngine; ShutdownQorVedioEngine leaves it alone.
IQorVideoEngine* CreateQorVedioEngine(int engineModel);
void DestroyQorVedioEngine(IQorVideoEngine* engine);

// Removes from the folder the hidden working files of produces that ended part-way (killed),
// never one a running produce owns; the count removed. Every produce does this for its own
// folder as it starts.
int RemoveProduceLeftovers(const wchar_t* folder);

} // namespace QorVE
