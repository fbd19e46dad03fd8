/*
 * Exercises recording through the waveIn calls against a private sound server whose sources are
 * loaded and unloaded as modules. The fixture makes a tone source available as device 2 and a
 * window that takes the recording messages. A test opens a device, queues two prepared buffers,
 * starts it and pumps messages until enough buffers have come back; window messages are seen only
 * while the test pumps, so the waits decide what it observes. Letting go of a device has a fixed
 * order: reset, unprepare, close. One test swaps the window for a callback function driven from a
 * second thread, and the last one follows device notifications instead of recording.
 */
#include "platform/mfc/WaveIn.h"

#include "platform/mfc/DeviceNotification.h"
#include "platform/win/TextConversion.h"
#include "tests/library/PrivateSoundServer.h"
#include "tests/platform/dsound/SoundServerModules.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace rf::mfc;

// Serves the window's messages until the condition holds, as long as a slow machine might
// need; false when it never did.
template <typename Condition>
bool PumpUntil(Condition condition) {
    // 3000 turns with 5 ms of sleep each make at least 15 seconds before giving up. The messages
    // are served before the condition is checked, since the conditions look at what the window has
    // logged.
    for (int i = 0; i < 3000; ++i) {
        test::PumpMessages();
        if (condition())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return condition();
}

// A level meter's window: puts every buffer straight back, as the panel does, and keeps what
// the buffers held.
class MeterWnd : public RecordingWnd {
public:
    // Filled in by waveInOpen through its address. WindowProc compares the handle in each data
    // message with it, so a device whose messages go to this window has to be opened into this
    // field.
    HWAVEIN device = nullptr;
    bool requeue = true;
    std::vector<std::int16_t> recorded;
    std::vector<DWORD> sizes;
    std::vector<std::wstring> deviceNames;

protected:
    // The samples are copied out before the header is queued again, because from then on the
    // device may write into the same memory. The base class gets the message afterwards and logs
    // it.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == MM_WIM_DATA) {
            auto* header = reinterpret_cast<WAVEHDR*>(lParam);
            EXPECT_EQ(reinterpret_cast<HWAVEIN>(wParam), device);
            EXPECT_TRUE(header->dwFlags & WHDR_DONE);
            sizes.push_back(header->dwBytesRecorded);
            const auto* samples = reinterpret_cast<const std::int16_t*>(header->lpData);
            // Bytes to 16-bit samples: a full buffer of 512 bytes adds 256 samples, which are 128
            // stereo frames with left and right interleaved.
            recorded.insert(recorded.end(), samples, samples + header->dwBytesRecorded / 2);
            if (requeue) {
                EXPECT_EQ(waveInAddBuffer(device, header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
            }
        }
        // Some device change messages carry no data, and lParam is 0 for those. The name is copied
        // because the broadcast structure is only lent for the duration of the message.
        if (message == WM_DEVICECHANGE && lParam != 0) {
            const auto* broadcast = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE*>(lParam);
            EXPECT_EQ(broadcast->dbcc_devicetype, DBT_DEVTYP_DEVICEINTERFACE);
            deviceNames.emplace_back(broadcast->dbcc_name);
        }
        return RecordingWnd::WindowProc(message, wParam, lParam);
    }
};

// The last two fields must agree with the first ones: 2 channels of 2 bytes are 4 bytes a frame,
// and 44100 frames of 4 bytes are 176400 bytes a second.
WAVEFORMATEX MeterFormat() {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 176400;
    return format;
}

// The level meter's two 512-byte halves of one buffer.
struct MeterBuffers {
    // The headers hold raw pointers into this block, so it must keep its size while they are
    // queued, and a copied MeterBuffers would still point into the original.
    std::vector<char> memory = std::vector<char>(1024);
    WAVEHDR headers[2]{};

    MeterBuffers() {
        for (int i = 0; i < 2; ++i) {
            // Header 0 covers bytes 0 to 511 and header 1 covers bytes 512 to 1023.
            headers[i].lpData = memory.data() + 512 * i;
            headers[i].dwBufferLength = 512;
        }
    }
    // A header has to be prepared before it can be added. Stops at the first error and returns it,
    // which works as a condition because MMSYSERR_NOERROR is 0.
    MMRESULT Queue(HWAVEIN device) {
        for (WAVEHDR& h : headers) {
            if (MMRESULT r = waveInPrepareHeader(device, &h, sizeof h))
                return r;
            if (MMRESULT r = waveInAddBuffer(device, &h, sizeof h))
                return r;
        }
        return MMSYSERR_NOERROR;
    }
    // The reset has to come first: it hands back what is still queued, and both unpreparing and
    // closing are refused with WAVERR_STILLPLAYING while a buffer is queued. The device handle is
    // invalid afterwards.
    void Release(HWAVEIN device) {
        EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
        for (WAVEHDR& h : headers)
            EXPECT_EQ(waveInUnprepareHeader(device, &h, sizeof h), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInClose(device), MMSYSERR_NOERROR);
    }
};

class WaveInTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(server.Answers()) << "the test's sound server did not start";
        // Devices 0 and 1 are the server's silent microphones; 2 carries a tone of 441 Hz, as
        // the output plays it, at the pace of a device.
        ASSERT_TRUE(sound_test::LoadModule("module-sine", "sink=speakers frequency=441"));
        // The module number is kept so that a test can unload the source while it is recording
        // from it.
        tone = sound_test::LoadModule("module-remap-source",
                                      "master=speakers.monitor source_name=tone");
        ASSERT_TRUE(tone);
        ASSERT_TRUE(window.CreatePopup(CRect(0, 0, 10, 10)));
    }
    void TearDown() override {
        // The window goes while the base fixture is still set up, and before the server, which is
        // a member and so outlives TearDown.
        window.DestroyWindow();
        WindowTest::TearDown();
    }
    // The handle lands in window.device whatever window is given as the callback, so this serves
    // one device per test; a second one is opened by hand.
    MMRESULT Open(UINT id, HWND callback) {
        const WAVEFORMATEX format = MeterFormat();
        return waveInOpen(&window.device, id, &format, reinterpret_cast<DWORD_PTR>(callback), 0,
                          CALLBACK_WINDOW);
    }

    PrivateSoundServer server;
    std::optional<std::uint32_t> tone;
    MeterWnd window;
};

TEST_F(WaveInTest, BuffersComeBackAtTheRateOfTheFormatAndRequeuedOnesKeepComing) {
    ASSERT_EQ(Open(2, window.GetSafeHwnd()), MMSYSERR_NOERROR);
    MeterBuffers buffers;
    ASSERT_EQ(buffers.Queue(window.device), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(window.device), MMSYSERR_NOERROR);
    // 400 buffers are far more than the two queued: each came back and went in again.
    ASSERT_TRUE(PumpUntil([&] { return window.sizes.size() >= 400; }));
    buffers.Release(window.device);
    ASSERT_TRUE(PumpUntil([&] { return window.Count(MM_WIM_CLOSE) == 1; }));
    // The log is reduced to the three recording messages, so that window messages in between
    // cannot disturb the check of what came first and last.
    const std::vector<UINT> order = window.Only({MM_WIM_OPEN, MM_WIM_DATA, MM_WIM_CLOSE});
    EXPECT_EQ(window.Count(MM_WIM_OPEN), 1);
    EXPECT_EQ(order.front(), MM_WIM_OPEN);
    EXPECT_EQ(order.back(), MM_WIM_CLOSE);
    // Checks buffers 0 to 398. Those past the range may include ones cut short by the reset, which
    // are allowed to hold fewer bytes.
    for (std::size_t i = 0; i + 1 < 400; ++i)
        ASSERT_EQ(window.sizes[i], 512u) << "buffer " << i;
    // A 441 Hz tone repeats every 100 frames at 44100 Hz.
    const std::size_t half = window.recorded.size() / 2 / 2 * 2;
    EXPECT_NEAR(sound_test::ToneFrequency(window.recorded.data() + half,
                                          (window.recorded.size() - half) / 2, 2, 44100),
                441, 3);
    // One more round, so that a second close message still waiting in the queue would be counted.
    test::PumpMessages();
    EXPECT_EQ(window.Count(MM_WIM_CLOSE), 1);
}

TEST_F(WaveInTest, TwoDevicesRecordOneSourceAtOnce) {
    MeterWnd second;
    ASSERT_TRUE(second.CreatePopup(CRect(0, 0, 10, 10)));
    ASSERT_EQ(Open(2, window.GetSafeHwnd()), MMSYSERR_NOERROR);
    const WAVEFORMATEX format = MeterFormat();
    ASSERT_EQ(waveInOpen(&second.device, 2, &format,
                         reinterpret_cast<DWORD_PTR>(second.GetSafeHwnd()), 0, CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    // Each device gets its own pair, since a header belongs to one device while it is prepared and
    // queued.
    MeterBuffers one, two;
    ASSERT_EQ(one.Queue(window.device), MMSYSERR_NOERROR);
    ASSERT_EQ(two.Queue(second.device), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(window.device), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(second.device), MMSYSERR_NOERROR);
    // The counts are waited for together, so neither device may starve the other.
    EXPECT_TRUE(PumpUntil([&] { return window.sizes.size() >= 50 && second.sizes.size() >= 50; }));
    one.Release(window.device);
    two.Release(second.device);
    second.DestroyWindow();
}

TEST_F(WaveInTest, UnloadingTheSourcePostsCloseOnce) {
    ASSERT_EQ(Open(2, window.GetSafeHwnd()), MMSYSERR_NOERROR);
    MeterBuffers buffers;
    ASSERT_EQ(buffers.Queue(window.device), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(window.device), MMSYSERR_NOERROR);
    ASSERT_TRUE(PumpUntil([&] { return window.sizes.size() >= 10; }));
    // Nobody has called waveInClose at this point, so the close message waited for next can only
    // come from the loss of the source.
    ASSERT_TRUE(sound_test::UnloadModule(*tone));
    ASSERT_TRUE(PumpUntil([&] { return window.Count(MM_WIM_CLOSE) == 1; }));
    // The handle outlives the source: reset, unprepare and close must still succeed on it, or the
    // program could not get its buffers back.
    buffers.Release(window.device);
    test::PumpMessages();
    EXPECT_EQ(window.Count(MM_WIM_CLOSE), 1) << "the close after the loss posts no second one";
}

TEST_F(WaveInTest, BuffersHandedBackByAResetAreNotDeliveredOnceTheDeviceIsClosed) {
    ASSERT_EQ(Open(2, window.GetSafeHwnd()), MMSYSERR_NOERROR);
    MeterBuffers buffers;
    ASSERT_EQ(buffers.Queue(window.device), MMSYSERR_NOERROR);
    // The device was never started, so the buffers come back empty. The exact comparison of the
    // flags below also requires that WHDR_INQUEUE is gone.
    ASSERT_EQ(waveInReset(window.device), MMSYSERR_NOERROR);
    for (const WAVEHDR& h : buffers.headers)
        EXPECT_EQ(h.dwFlags, WHDR_PREPARED | WHDR_DONE);
    for (WAVEHDR& h : buffers.headers)
        ASSERT_EQ(waveInUnprepareHeader(window.device, &h, sizeof h), MMSYSERR_NOERROR);
    // No messages have been pumped since the reset, so any data messages it posted would still be
    // waiting when the device closes.
    ASSERT_EQ(waveInClose(window.device), MMSYSERR_NOERROR);
    // The buffers may be freed by now: their messages must not arrive.
    buffers.memory.assign(1024, 0x55);
    ASSERT_TRUE(PumpUntil([&] { return window.Count(MM_WIM_CLOSE) == 1; }));
    EXPECT_EQ(window.Count(MM_WIM_DATA), 0);
}

TEST_F(WaveInTest, CallsOutOfOrderAndUnknownDevicesAndFormatsAreRefused) {
    WAVEFORMATEX format = MeterFormat();
    HWAVEIN device = nullptr;
    const auto open = [&](UINT id, const WAVEFORMATEX& f, DWORD flags = CALLBACK_WINDOW) {
        return waveInOpen(&device, id, &f, reinterpret_cast<DWORD_PTR>(window.GetSafeHwnd()), 0,
                          flags);
    };
    // Each entry breaks one rule. Where a change affects the derived fields they are adjusted too:
    // three channels of 2 bytes make 6 bytes a frame and 264600 a second, so only the channel
    // count can be the reason for the refusal.
    const struct {
        const char* name;
        void (*change)(WAVEFORMATEX&);
    } formats[] = {
        {"three channels",
         [](WAVEFORMATEX& f) { f.nChannels = 3, f.nBlockAlign = 6, f.nAvgBytesPerSec = 264600; }},
        {"24 bits",
         [](WAVEFORMATEX& f) {
             f.wBitsPerSample = 24, f.nBlockAlign = 6, f.nAvgBytesPerSec = 264600;
         }},
        {"a wrong block alignment", [](WAVEFORMATEX& f) { f.nBlockAlign = 2; }},
        {"a wrong byte rate", [](WAVEFORMATEX& f) { f.nAvgBytesPerSec = 1000; }},
        {"not PCM", [](WAVEFORMATEX& f) { f.wFormatTag = 3; }},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        // A fresh copy each time, so that one entry's change does not carry over into the next.
        WAVEFORMATEX changed = format;
        f.change(changed);
        EXPECT_EQ(open(2, changed), WAVERR_BADFORMAT);
    }
    EXPECT_EQ(open(3, format), MMSYSERR_BADDEVICEID) << "only three sources are no monitors";
    EXPECT_EQ(open(2, format, 0x00020000), MMSYSERR_INVALFLAG) << "thread queues";
    EXPECT_EQ(waveInOpen(&device, 2, &format, 0, 0, CALLBACK_FUNCTION), MMSYSERR_INVALPARAM)
        << "a callback function that is none";
    EXPECT_EQ(waveInOpen(nullptr, 2, &format, 0, 0, 0), MMSYSERR_INVALPARAM);

    // Opened without a callback and never started: the two buffers stay queued for as long as the
    // checks below need them to be, and no data message reaches a window that knows nothing of
    // this handle.
    ASSERT_EQ(open(WAVE_MAPPER, format, CALLBACK_NULL), MMSYSERR_NOERROR);
    MeterBuffers buffers;
    EXPECT_EQ(waveInAddBuffer(device, &buffers.headers[0], sizeof(WAVEHDR)), WAVERR_UNPREPARED);
    ASSERT_EQ(buffers.Queue(device), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInAddBuffer(device, &buffers.headers[0], sizeof(WAVEHDR)), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInUnprepareHeader(device, &buffers.headers[0], sizeof(WAVEHDR)),
              WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInClose(device), WAVERR_STILLPLAYING);
    // The size argument is checked against the header structure, and 8 bytes are too few.
    EXPECT_EQ(waveInPrepareHeader(device, &buffers.headers[0], 8), MMSYSERR_INVALPARAM);
    buffers.Release(device);
    EXPECT_EQ(waveInStart(device), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(waveInClose(device), MMSYSERR_INVALHANDLE);
}

// A callback function hears every message on a thread other than the one driving the device,
// or inside the call that causes it; nothing after the close.
struct FunctionCallback {
    // Guards the three vectors, which the recording thread fills while the driving thread reads
    // them.
    std::mutex mutex;
    std::vector<UINT> messages;
    std::vector<WAVEHDR*> filled;
    std::vector<std::thread::id> threads;

    // Static, because waveInOpen takes a plain function address. The object comes back as the
    // instance value that was given to waveInOpen.
    static void Proc(HWAVEIN, UINT message, DWORD_PTR instance, DWORD_PTR header, DWORD_PTR) {
        auto* self = reinterpret_cast<FunctionCallback*>(instance);
        std::lock_guard lock(self->mutex);
        self->messages.push_back(message);
        self->threads.push_back(std::this_thread::get_id());
        if (message == MM_WIM_DATA)
            self->filled.push_back(reinterpret_cast<WAVEHDR*>(header));
    }
    std::size_t Filled() {
        std::lock_guard lock(mutex);
        return filled.size();
    }
};

TEST_F(WaveInTest, ACallbackFunctionHearsBuffersFromTheRecordingThreadAndTheResetInsideIt) {
    FunctionCallback heard;
    const WAVEFORMATEX format = MeterFormat();
    HWAVEIN device = nullptr;
    // Driven from a thread of its own, as the editor's level meter drives it.
    std::thread driver([&] {
        // A failed ASSERT in here returns from the lambda only, so the join below is still
        // reached.
        ASSERT_EQ(waveInOpen(&device, 2, &format,
                             reinterpret_cast<DWORD_PTR>(&FunctionCallback::Proc),
                             reinterpret_cast<DWORD_PTR>(&heard), CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
        MeterBuffers buffers;
        ASSERT_EQ(buffers.Queue(device), MMSYSERR_NOERROR);
        ASSERT_EQ(waveInStart(device), MMSYSERR_NOERROR);
        for (int i = 0; i < 3000 && heard.Filled() < 2; ++i)
            std::this_thread::sleep_for(5ms);
        {
            // The block ends the lock before the next waveIn calls. The reset calls Proc on this
            // very thread, and locking the same std::mutex there again would hang.
            std::lock_guard lock(heard.mutex);
            ASSERT_EQ(heard.filled.size(), 2u) << "both buffers filled, none queued again";
            EXPECT_EQ(heard.filled[0]->dwBytesRecorded, 512u);
            EXPECT_NE(heard.threads.back(), std::this_thread::get_id());
        }
        // Queued again, then handed back by the reset inside the call.
        ASSERT_EQ(waveInAddBuffer(device, heard.filled[0], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInStop(device), MMSYSERR_NOERROR);
        EXPECT_EQ(waveInReset(device), MMSYSERR_NOERROR);
        {
            std::lock_guard lock(heard.mutex);
            // Two buffers filled while recording and the one queued again make three.
            EXPECT_EQ(heard.filled.size(), 3u);
            EXPECT_EQ(heard.threads.back(), std::this_thread::get_id());
        }
        buffers.Release(device);
    });
    // The results are read after the join, and the object that Proc writes to must outlive the
    // driver.
    driver.join();
    std::lock_guard lock(heard.mutex);
    ASSERT_FALSE(heard.messages.empty());
    EXPECT_EQ(heard.messages.front(), static_cast<UINT>(MM_WIM_OPEN));
    EXPECT_EQ(heard.messages.back(), static_cast<UINT>(MM_WIM_CLOSE));
    EXPECT_EQ(std::count(heard.messages.begin(), heard.messages.end(), MM_WIM_CLOSE), 1);
}

TEST_F(WaveInTest, LoadingAndUnloadingASourceSendsDeviceEventsNamingItsGuid) {
    DEV_BROADCAST_DEVICEINTERFACE filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    // With all interface classes asked for, the class GUID in the filter is ignored and may stay
    // zero; size and device type still have to be set.
    HDEVNOTIFY watch = ::RegisterDeviceNotification(window.GetSafeHwnd(), &filter,
                                                    DEVICE_NOTIFY_ALL_INTERFACE_CLASSES);
    ASSERT_NE(watch, nullptr);
    // Asked for before the source exists, so the GUID has to follow from the name alone.
    const GUID guid = CaptureSourceGuid("usb.mic");
    RPC_WSTR text = nullptr;
    ASSERT_EQ(UuidToStringW(&guid, &text), RPC_S_OK);
    // Copied, because the RPC runtime allocated the text and it has to go back through
    // RpcStringFreeW.
    const std::wstring guidText = text;
    RpcStringFreeW(&text);

    const auto module = sound_test::LoadModule("module-null-source", "source_name=usb.mic");
    ASSERT_TRUE(module);
    ASSERT_TRUE(PumpUntil([&] { return window.deviceNames.size() == 1; }));
    ASSERT_TRUE(sound_test::UnloadModule(*module));
    ASSERT_TRUE(PumpUntil([&] { return window.deviceNames.size() == 2; }));
    std::vector<WPARAM> events;
    // Taken from the full log and not from deviceNames, so a device change message without a name
    // would show up here as an extra event.
    for (const Received& r : window.log)
        if (r.message == WM_DEVICECHANGE)
            events.push_back(r.wParam);
    EXPECT_EQ(events, (std::vector<WPARAM>{DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE}));
    for (const std::wstring& name : window.deviceNames)
        EXPECT_NE(name.find(guidText), std::wstring::npos) << WideToUtf8(name);

    ASSERT_TRUE(::UnregisterDeviceNotification(watch));
    const auto again = sound_test::LoadModule("module-null-source", "source_name=usb.mic");
    ASSERT_TRUE(again);
    // The server has handled the load once this second list answers.
    ASSERT_TRUE(ListPulseAudioSources());
    test::PumpMessages();
    EXPECT_EQ(window.deviceNames.size(), 2u) << "no events after unregistering";
}

} // namespace
