/*
 * Records sound into buffers the caller lends and tells a window or a function when each is full.
 * The stream's thread delivers bytes to Fill, which appends them to the device's held bytes; Drain
 * moves those into the queued buffers, and PostData announces the full ones. A buffer must be
 * prepared and then added before it can be filled, and a device can be closed only once its queue
 * is empty. Handles are keys into a shared table, while each device's own mutex guards its queue
 * and flags. Notifications go out after that mutex is released.
 */
#include "platform/mfc/WaveIn.h"

#include "platform/dsound/DirectSoundCapture.h"
#include "platform/dsound/SoundRecordStream.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/win/Log.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

struct WaveInDevice {
    HWAVEIN handle = nullptr;
    HWND window = nullptr;
    LPWAVEINPROC proc = nullptr;
    DWORD_PTR instance = 0;
    // The thread that drives the device only.
    std::unique_ptr<CSoundRecordStream> stream;
    std::atomic<bool> closePosted{false};

    // Shared with the stream's thread.
    std::mutex mutex;
    bool started = false;
    bool open = true;
    // The headers belong to the caller; only their addresses are kept here. Just the front one can
    // be partly filled, since Drain finishes it before touching the next.
    std::deque<WAVEHDR*> queue;
    std::set<WAVEHDR*> returned; // done, and not yet delivered, queued again or unprepared
    // What came while no buffer was queued, up to a second, as a driver's own buffer holds it.
    std::deque<std::uint8_t> held;
    // In bytes. Set in waveInOpen before the stream exists and not changed afterwards.
    std::size_t heldLimit = 0;
};

// Devices of different threads share the table.
std::mutex g_devicesMutex;

std::map<HWAVEIN, std::shared_ptr<WaveInDevice>>& Devices() {
    // Allocated once and not freed, so no destructor takes the table away at exit while another
    // thread may still use it.
    static auto* devices = new std::map<HWAVEIN, std::shared_ptr<WaveInDevice>>;
    return *devices;
}

// The handle is only compared, not dereferenced, so one that was closed simply isn't found. The
// shared pointer returned keeps the device alive for the caller even if it leaves the table
// meanwhile.
std::shared_ptr<WaveInDevice> Find(HWAVEIN handle) {
    std::lock_guard lock(g_devicesMutex);
    const auto it = Devices().find(handle);
    return it == Devices().end() ? nullptr : it->second;
}

// A function callback hears of the buffers at once, on the thread that handed them back.
void CallData(WaveInDevice& device, const std::vector<WAVEHDR*>& headers) {
    for (WAVEHDR* header : headers) {
        {
            std::lock_guard lock(device.mutex);
            // Erasing the entry claims the notification: if the header was queued again or
            // unprepared since, there is nothing to erase and the call is skipped.
            if (!device.open || device.returned.erase(header) == 0)
                continue;
        }
        device.proc(device.handle, MM_WIM_DATA, device.instance,
                    reinterpret_cast<DWORD_PTR>(header), 0);
    }
}

void PostData(const std::weak_ptr<WaveInDevice>& weak, const std::vector<WAVEHDR*>& headers) {
    if (headers.empty())
        return;
    // The strong reference keeps the device alive until the last callback has returned.
    if (const std::shared_ptr<WaveInDevice> device = weak.lock(); device && device->proc) {
        CallData(*device, headers);
        return;
    }
    // Each header gets its own call and is checked when that call runs, because the window's
    // handling of one message may unprepare or requeue another buffer. The weak pointer keeps a
    // waiting call from prolonging the device's life. The message is sent with the lock released,
    // so the window can call waveInAddBuffer from its handler.
    for (WAVEHDR* header : headers)
        PostToMainThread([weak, header] {
            const std::shared_ptr<WaveInDevice> device = weak.lock();
            if (!device)
                return;
            {
                std::lock_guard lock(device->mutex);
                if (!device->open || device->returned.erase(header) == 0)
                    return;
            }
            if (device->window)
                SendMessage(device->window, MM_WIM_DATA, reinterpret_cast<WPARAM>(device->handle),
                            reinterpret_cast<LPARAM>(header));
        });
}

void PostClose(const std::shared_ptr<WaveInDevice>& device) {
    // A lost source and waveInClose can both arrive here; the exchange lets only the first
    // through. After a source is lost, the later waveInClose therefore sends no second message.
    if (device->closePosted.exchange(true))
        return;
    if (device->window)
        PostMessage(device->window, MM_WIM_CLOSE, reinterpret_cast<WPARAM>(device->handle), 0);
    if (device->proc)
        device->proc(device->handle, MM_WIM_CLOSE, device->instance, 0, 0);
}

// Under the device's lock: moves what is held into the queued buffers, in order; the full ones
// are handed back, into `filled`.
void Drain(WaveInDevice& device, std::vector<WAVEHDR*>& filled) {
    // With 1764 bytes held and two empty buffers of 1000, the first takes 1000 and is handed back;
    // the second takes 764 and stays at the front, waiting for 236 more. What doesn't fit in any
    // buffer remains held.
    while (!device.held.empty() && !device.queue.empty()) {
        WAVEHDR* header = device.queue.front();
        const std::size_t n = std::min<std::size_t>(
            device.held.size(), header->dwBufferLength - header->dwBytesRecorded);
        std::copy_n(device.held.begin(), n, header->lpData + header->dwBytesRecorded);
        device.held.erase(device.held.begin(), device.held.begin() + static_cast<long>(n));
        header->dwBytesRecorded += static_cast<DWORD>(n);
        if (header->dwBytesRecorded == header->dwBufferLength) {
            header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            device.queue.pop_front();
            device.returned.insert(header);
            filled.push_back(header);
        }
    }
}

void Fill(const std::weak_ptr<WaveInDevice>& weak, const std::uint8_t* data, std::size_t bytes) {
    const std::shared_ptr<WaveInDevice> device = weak.lock();
    if (!device)
        return;
    std::vector<WAVEHDR*> filled;
    {
        std::lock_guard lock(device->mutex);
        // Bytes that arrive before waveInStart or after a stop are discarded, so they can't turn
        // up in a later recording.
        if (!device->started)
            return;
        // New bytes go behind those already held, even when a buffer is waiting, which keeps the
        // sound in order.
        device->held.insert(device->held.end(), data, data + bytes);
        // Beyond the limit the oldest goes, as an overrun drops it.
        if (device->held.size() > device->heldLimit)
            device->held.erase(device->held.begin(),
                               device->held.begin() +
                                   static_cast<long>(device->held.size() - device->heldLimit));
        Drain(*device, filled);
    }
    // Called after the lock is released, since CallData takes the same mutex, which isn't
    // recursive.
    PostData(weak, filled);
}

bool IsSupported(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM || f.nChannels < 1 || f.nChannels > 2 ||
        (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) || f.nSamplesPerSec < 1000 ||
        f.nSamplesPerSec > 192000)
        return false;
    // For 16-bit stereo at 44100 Hz the block is 2 * 16 / 8 = 4 bytes and the byte rate must be
    // 176400. Passing this check also guarantees a nonzero block size, by which waveInOpen
    // divides.
    const DWORD align = f.nChannels * f.wBitsPerSample / 8u;
    return f.nBlockAlign == align && f.nAvgBytesPerSec == f.nSamplesPerSec * align;
}

// The open device of a header call, or the error the call answers.
MMRESULT DeviceOfHeader(HWAVEIN handle, LPWAVEHDR header, UINT size,
                        std::shared_ptr<WaveInDevice>& device) {
    device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    // A larger size than WAVEHDR is accepted, a smaller one is not.
    if (!header || size < sizeof(WAVEHDR) || !header->lpData)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT waveInOpen(LPHWAVEIN handle, UINT deviceId, LPCWAVEFORMATEX format, DWORD_PTR callback,
                    DWORD_PTR instance, DWORD flags) {
    if (!handle || !format)
        return MMSYSERR_INVALPARAM;
    const DWORD kind = flags & CALLBACK_TYPEMASK;
    if ((flags & ~CALLBACK_TYPEMASK) != 0 ||
        (kind != CALLBACK_NULL && kind != CALLBACK_WINDOW && kind != CALLBACK_FUNCTION))
        return MMSYSERR_INVALFLAG;
    // A null window is accepted, and the device then sends no messages; buffers are still marked
    // WHDR_DONE, as they are with CALLBACK_NULL.
    if (kind == CALLBACK_FUNCTION && !callback)
        return MMSYSERR_INVALPARAM;
    if (!IsSupported(*format))
        return WAVERR_BADFORMAT;
    // The cast turns WAVE_MAPPER into -1.
    const std::optional<std::string> source =
        CaptureSourceNameForWaveIn(static_cast<int>(deviceId));
    if (!source) {
        LogInfo("mfc", "waveIn: no sound source is device %d", static_cast<int>(deviceId));
        return MMSYSERR_BADDEVICEID;
    }
    auto device = std::make_shared<WaveInDevice>();
    // The device's address serves as its handle, which makes it unique among the devices in the
    // table.
    device->handle = reinterpret_cast<HWAVEIN>(device.get());
    device->window = kind == CALLBACK_WINDOW ? reinterpret_cast<HWND>(callback) : nullptr;
    if (kind == CALLBACK_FUNCTION) {
        device->proc = reinterpret_cast<LPWAVEINPROC>(callback);
        device->instance = instance;
    }
    // One second of sound in whole blocks, so the limit itself doesn't fall inside a sample.
    device->heldLimit = format->nAvgBytesPerSec / format->nBlockAlign * format->nBlockAlign;
    // The device owns the stream and the stream is given these handlers, so a strong pointer in
    // them would form a cycle and keep the device alive forever.
    const std::weak_ptr<WaveInDevice> weak = device;
    SoundRecordHandlers handlers;
    handlers.data = [weak](const std::uint8_t* data, std::size_t bytes, std::int64_t) {
        Fill(weak, data, bytes);
    };
    // With a callback function the close is reported right here; otherwise it is passed to the
    // main thread. The open flag is copied out first so that the callback runs without the
    // device's lock.
    handlers.ended = [weak] {
        if (const std::shared_ptr<WaveInDevice> d = weak.lock(); d && d->proc) {
            bool open = false;
            {
                std::lock_guard lock(d->mutex);
                open = d->open;
            }
            if (open)
                PostClose(d);
            return;
        }
        PostToMainThread([weak] {
            if (const std::shared_ptr<WaveInDevice> d = weak.lock(); d && d->open)
                PostClose(d);
        });
    };
    const SoundRecordFormat recordFormat{static_cast<int>(format->nSamplesPerSec),
                                         format->nChannels, format->wBitsPerSample};
    // About 10 ms a delivery, so that small buffers come back at their own pace.
    const std::size_t fragment =
        std::max<std::size_t>(format->nBlockAlign, format->nAvgBytesPerSec / 100 /
                                                       format->nBlockAlign * format->nBlockAlign);
    device->stream =
        CSoundRecordStream::Open(*source, recordFormat, fragment, true, std::move(handlers));
    if (!device->stream)
        return MMSYSERR_NODRIVER;
    {
        // Entered before the open notification goes out, so the handle is already valid when the
        // receiver learns of it. A stream that failed to open has returned above and leaves no
        // entry.
        std::lock_guard lock(g_devicesMutex);
        Devices()[device->handle] = device;
    }
    *handle = device->handle;
    if (device->window)
        PostMessage(device->window, MM_WIM_OPEN, reinterpret_cast<WPARAM>(device->handle), 0);
    if (device->proc)
        device->proc(device->handle, MM_WIM_OPEN, device->instance, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size) {
    std::shared_ptr<WaveInDevice> device;
    if (const MMRESULT refused = DeviceOfHeader(handle, header, size, device))
        return refused;
    std::lock_guard lock(device->mutex);
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN handle, LPWAVEHDR header, UINT size) {
    std::shared_ptr<WaveInDevice> device;
    if (const MMRESULT refused = DeviceOfHeader(handle, header, size, device))
        return refused;
    std::lock_guard lock(device->mutex);
    // The queue still holds the header's address, so the caller must not get it back yet.
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    // Cancels a notification still on its way, so no message will name a buffer the caller may now
    // free.
    device->returned.erase(header);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN handle, LPWAVEHDR header, UINT size) {
    std::shared_ptr<WaveInDevice> device;
    if (const MMRESULT refused = DeviceOfHeader(handle, header, size, device))
        return refused;
    std::vector<WAVEHDR*> filled;
    {
        std::lock_guard lock(device->mutex);
        if (!(header->dwFlags & WHDR_PREPARED))
            return WAVERR_UNPREPARED;
        if (header->dwFlags & WHDR_INQUEUE)
            return WAVERR_STILLPLAYING;
        // From here the header counts as empty again: the old done mark, the byte count and any
        // undelivered notification for its previous contents are dropped.
        header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
        header->dwBytesRecorded = 0;
        device->returned.erase(header);
        device->queue.push_back(header);
        // Held sound may fill the buffer at once, in which case it is handed back before this call
        // returns. Before waveInStart nothing is held, so the buffer just waits.
        Drain(*device, filled);
    }
    PostData(device, filled);
    return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN handle) {
    const std::shared_ptr<WaveInDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(device->mutex);
        // Set before the stream is uncorked; otherwise Fill would discard the first bytes
        // delivered.
        device->started = true;
    }
    // Never under the device's lock: the stream's thread takes it while holding its own.
    device->stream->SetCorked(false);
    return MMSYSERR_NOERROR;
}

namespace {

// Stops recording and hands back, marked done, every queued buffer or only a partly filled
// first one.
MMRESULT StopDevice(HWAVEIN handle, bool handBackAll) {
    const std::shared_ptr<WaveInDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    // Done before taking the device's lock, for the same lock order as in waveInStart.
    device->stream->SetCorked(true);
    std::vector<WAVEHDR*> handedBack;
    {
        std::lock_guard lock(device->mutex);
        device->started = false;
        // Otherwise the next start would begin with sound from before the stop.
        device->held.clear();
        // For waveInStop the loop runs at most once, and only if the front buffer has bytes in it;
        // for waveInReset it empties the queue, so untouched buffers come back with
        // dwBytesRecorded at 0.
        while (
            !device->queue.empty() &&
            (handBackAll || (handedBack.empty() && device->queue.front()->dwBytesRecorded > 0))) {
            WAVEHDR* header = device->queue.front();
            header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
            device->queue.pop_front();
            device->returned.insert(header);
            handedBack.push_back(header);
        }
    }
    PostData(device, handedBack);
    return MMSYSERR_NOERROR;
}

} // namespace

MMRESULT waveInStop(HWAVEIN handle) {
    return StopDevice(handle, false);
}

MMRESULT waveInReset(HWAVEIN handle) {
    return StopDevice(handle, true);
}

MMRESULT waveInClose(HWAVEIN handle) {
    const std::shared_ptr<WaveInDevice> device = Find(handle);
    if (!device)
        return MMSYSERR_INVALHANDLE;
    {
        std::lock_guard lock(device->mutex);
        // waveInStop can leave empty buffers queued, so callers use waveInReset to get past this
        // check.
        if (!device->queue.empty())
            return WAVERR_STILLPLAYING;
        // From now on data notifications still under way are dropped when they check this flag.
        device->open = false;
    }
    {
        std::lock_guard lock(g_devicesMutex);
        Devices().erase(handle);
    }
    // Ended with both locks released, because the stream's thread may need the device's lock to
    // finish a delivery. The local pointer keeps the device alive for the close notification that
    // follows.
    device->stream.reset();
    PostClose(device);
    return MMSYSERR_NOERROR;
}
