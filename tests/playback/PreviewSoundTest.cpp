// The preview's sound: mixing at the program's volume, the samples across buffers, and the
// presentation clock that follows the bytes mixed.
#include "imaging/DIBFactory.h"
#include "platform/win/ManualClock.h"
#include "platform/win/Registry.h"
#include "playback/ForwardClock.h"
#include "playback/PreviewEngine.h"
#include "playback/RFEditablePreviewController.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/playback/PreviewFakes.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The position is in bytes, not samples, and two bytes must follow it. Copying avoids reading a
// 16-bit value through a byte pointer.
std::int16_t SampleAt(const std::vector<std::uint8_t>& buffer, std::size_t byte) {
    std::int16_t value = 0;
    std::memcpy(&value, buffer.data() + byte, 2);
    return value;
}

class PreviewSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDIBFactory();
        // The store is closed before the variable changes, so that the settings are opened from
        // the temporary file and not from a store already open.
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", registry.File("registry.sqlite3"));
        settings = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        SetOptions(settings.get());
        ReleasePreviewEngine();
        CPreviewEngine::CreateForPlayer(&player);
        controller = std::make_shared<CRFEditablePreviewController>(audio);
        // Takes the place of a document's range: playing starts at zero and may run to 60 s, well
        // past the sound these tests mix.
        controller->SetPlayRangeSource({[] { return CTimeStamp(0, 0, 0, 30); },
                                        [](CTimeStamp& restart, CTimeStamp& end) {
                                            restart = CTimeStamp();
                                            end = CTimeStamp(60, 0);
                                        }});
    }
    void TearDown() override {
        // The controller and the engine let go of their samples first and the fake player drops
        // what it holds; after that the count of living samples must be 0. The player's own
        // destructor would run too late for this check.
        controller.reset();
        ReleasePreviewEngine();
        player.Drop();
        SetOptions(nullptr);
        settings.reset();
        RegistryCloseStore();
        EXPECT_EQ(fake::Sample::Alive().load(), 0);
    }
    // Playing with the device open, the queue holding only the given samples, the clock reset.
    void PlayWith(std::vector<fake::Sample*> samples) {
        controller->SeekTo(CTimeStamp()); // readers restart (device opened) at the next Play
        controller->Play();
        controller->ClearAudioQueue();
        for (fake::Sample* sample : samples)
            controller->AppendAudioSample(sample);
        // Comes after the samples are queued, because the reset takes the clock's start from the
        // first of them.
        controller->ResetClock();
    }
    std::vector<std::uint8_t> Mix(int bytes) {
        // The buffer starts with a value other than silence, so a part the callback leaves
        // unwritten shows up in the checks.
        std::vector<std::uint8_t> buffer(std::size_t(bytes), 0x55);
        // Called on the test's own thread, as the fake backend never calls back. Each test thus
        // decides exactly when a buffer is mixed.
        CRFEditablePreviewController::PreviewAudioCallback(controller.get(), buffer.data(), bytes);
        return buffer;
    }
    void SetVolume(int percent) {
        WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& g) {
            g.applicationVolume = percent;
        });
    }

    // Time stands still unless a test advances it. The clock and its override are declared before
    // the controller, so they exist before it and outlast it.
    CManualClock clock{std::chrono::seconds(50)};
    CClockOverride clockOverride{clock};
    TempFolder registry;
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<COptions> settings;
    // Reads no sound: the queue holds only what a test appends.
    fake::Player player{300, 2, false};
    std::shared_ptr<fake::AudioBackend> audio = std::make_shared<fake::AudioBackend>();
    std::shared_ptr<CRFEditablePreviewController> controller;
};

TEST_F(PreviewSoundTest, TheVolumeSettingScalesTheMix) {
    // The expected values fit a volume cut down to 128 steps: 99% gives 126 steps, and 1280 * 126
    // / 128 is 1260, where an exact 99% would be 1267.
    const struct {
        int percent;
        int mixed; // of a sample value of 1280
    } cases[] = {{100, 1280}, {50, 640}, {99, 1260}, {0, 0}};
    for (const auto& c : cases) {
        SetVolume(c.percent);
        PlayWith({fake::Sample::Sound(0.0, 8192, 1280)});
        // The sample is twice the buffer's length, so both the first and the last value checked
        // come from the sound.
        const std::vector<std::uint8_t> out = Mix(4096);
        EXPECT_EQ(SampleAt(out, 0), c.mixed) << c.percent << "%";
        EXPECT_EQ(SampleAt(out, 4094), c.mixed) << c.percent << "%";
        controller->Stop(1, 1);
    }
}

TEST_F(PreviewSoundTest, SamplesRunAcrossBuffersAndEndInsideOne) {
    // 6000 bytes at 176400 a second last 0.034 s, so the second sample starts where the first
    // ends. Neither is a multiple of the 4096-byte buffer.
    PlayWith({fake::Sample::Sound(0.0, 6000, 1000), fake::Sample::Sound(0.034, 6000, 2000)});
    EXPECT_EQ(controller->GetAudioQueueCount(), 2u);
    std::vector<std::uint8_t> out = Mix(4096);
    EXPECT_EQ(SampleAt(out, 0), 1000);
    EXPECT_EQ(SampleAt(out, 4094), 1000);
    EXPECT_EQ(controller->GetAudioQueueCount(), 2u) << "1904 bytes of the first are left";
    // The first 1904 bytes finish the first sample and the other 2192 come from the second, which
    // leaves it 3808 for the next buffer.
    out = Mix(4096);
    EXPECT_EQ(SampleAt(out, 1902), 1000) << "the rest of the first";
    EXPECT_EQ(SampleAt(out, 1904), 2000) << "the second goes on in the same buffer";
    EXPECT_EQ(controller->GetAudioQueueCount(), 1u) << "the first was released";
    out = Mix(4096);
    EXPECT_EQ(SampleAt(out, 3806), 2000) << "the rest of the second";
    EXPECT_EQ(SampleAt(out, 3808), 0) << "then silence";
    EXPECT_EQ(SampleAt(out, 4094), 0);
    EXPECT_EQ(controller->GetAudioQueueCount(), 0u);
}

TEST_F(PreviewSoundTest, StoppedIsSilenceAndTheClockStandsStill) {
    PlayWith({fake::Sample::Sound(1.0, 8192, 1000)});
    controller->Stop(0, 0);
    const double before = controller->GetClockSeconds();
    const std::vector<std::uint8_t> out = Mix(4096);
    // The buffer was filled with 0x55, so zeros everywhere mean the callback wrote silence and
    // didn't just return.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; }));
    // The manual clock has not moved, so a difference could come only from counting the silent
    // buffer as played.
    EXPECT_EQ(controller->GetClockSeconds(), before);
    EXPECT_EQ(controller->GetAudioQueueCount(), 1u) << "kept over the pause";
}

TEST_F(PreviewSoundTest, TheClockIsTheSoundStartPlusTheBytesMixed) {
    // 44100 sample frames of 4 bytes make 176400 bytes a second, so this sample lasts two seconds.
    PlayWith({fake::Sample::Sound(2.0, 176400 * 2, 10)});
    EXPECT_DOUBLE_EQ(controller->GetClockSeconds(), 2.0);
    Mix(176400);
    EXPECT_DOUBLE_EQ(controller->GetClockSeconds(), 3.0) << "176400 bytes are one second";
    clock.Advance(250ms);
    EXPECT_DOUBLE_EQ(controller->GetClockSeconds(), 3.25) << "between callbacks: run time";
    // In all 194040 bytes are mixed by now, 1.1 s after the start at 2.0. That gives 3.1, while
    // the clock has already shown 3.25.
    Mix(17640);
    EXPECT_DOUBLE_EQ(controller->GetClockSeconds(), 3.25)
        << "re-anchored to the sound mixed (3.1), which is behind: held";
    // The sound's time is now 3.1 + 0.4 = 3.5. The clock moves on from 3.25 at the reduced rate
    // and is still ahead of it.
    clock.Advance(400ms);
    EXPECT_NEAR(controller->GetClockSeconds(), 3.25 + 0.4 * CForwardClock::kSlewRate, 1e-9)
        << "slower than run time while ahead of the sound (3.5)";
    // The sound has reached 3.1 + 0.6 = 3.7, and from here the clock reads the same.
    clock.Advance(200ms);
    EXPECT_DOUBLE_EQ(controller->GetClockSeconds(), 3.7) << "met the sound";
    clock.Advance(100ms);
    EXPECT_DOUBLE_EQ(controller->GetClockSeconds(), 3.8) << "and follows it again";
}

// One buffer of 1024 sample frames is about 23.2 ms: a callback that comes 40 ms after the one
// before re-anchors the clock 16.8 ms behind where it stood, and the callbacks after it keep
// their pace. Read every millisecond, the clock never goes back nor stands still, and it is on the
// sound again within a few frames.
TEST_F(PreviewSoundTest, ALateCallbackNeitherTakesTheClockBackNorStopsIt) {
    // 1024 sample frames of 4 bytes.
    constexpr int kBuffer = 4096;
    constexpr double kBufferSeconds = kBuffer / 176400.0;
    PlayWith({fake::Sample::Sound(1.0, 176400, 10)});
    // The first buffer, at 0 ms, anchors the clock one buffer past the sound's start.
    Mix(kBuffer);
    double last = controller->GetClockSeconds();
    EXPECT_DOUBLE_EQ(last, 1.0 + kBufferSeconds);
    // The first of these is the late one; the others follow 23 ms apart, about the length of a
    // buffer.
    const std::set<int> callbacks = {40, 63, 86, 109, 132};
    for (int ms = 1; ms <= 150; ++ms) {
        clock.Advance(1ms);
        if (callbacks.count(ms))
            Mix(kBuffer);
        // Read only every 10 ms but for the late callback's millisecond: the hold does not
        // depend on a reading just before the callback.
        if (ms % 10 != 0 && ms != 40)
            continue;
        const double now = controller->GetClockSeconds();
        EXPECT_GE(now - last, CForwardClock::kSlewRate * (ms % 10 ? 0.010 : 0.001) - 1e-9)
            << "at " << ms << " ms the clock went back or stood still by " << (last - now) * 1000
            << " ms";
        last = now;
    }
    // Six buffers have been mixed, one before the loop and five in it. The last came at 132 ms, so
    // 18 ms of run time are added by 150 ms.
    EXPECT_NEAR(last, 1.0 + 6 * kBufferSeconds + 0.018, 1e-9) << "the clock follows the sound";
}

TEST_F(PreviewSoundTest, ANewPlayMayStartTheClockEarlier) {
    PlayWith({fake::Sample::Sound(5.0, 176400, 10)});
    Mix(4096);
    EXPECT_GT(controller->GetClockSeconds(), 5.0);
    controller->Stop(1, 1);
    // Starts three seconds earlier than the clock last stood. The hold against going back applies
    // within one play, and a new play with its reset must lift it.
    PlayWith({fake::Sample::Sound(2.0, 176400, 10)});
    EXPECT_DOUBLE_EQ(controller->GetClockSeconds(), 2.0) << "a seek back is no late callback";
}

TEST_F(PreviewSoundTest, WithoutSoundAtTheResetTheFirstSampleMixedGivesTheStart) {
    PlayWith({});
    EXPECT_DOUBLE_EQ(controller->GetClockSeconds(), 1.0 / 30) << "the video start until then";
    controller->AppendAudioSample(fake::Sample::Sound(4.0, 176400, 10));
    // 88200 bytes are half a second. The sample starts at 4.0, so the clock moves from the video
    // start to 4.5 in one step.
    Mix(88200);
    EXPECT_DOUBLE_EQ(controller->GetClockSeconds(), 4.5) << "not a second behind";
}

TEST_F(PreviewSoundTest, TheDeviceOpensOnTheDummyDriverAndCallsBack) {
    PreviewAudioDevice device(MakeSdlPreviewAudioBackend());
    // Static because the callback is a plain function pointer, so the lambda can't capture a
    // local. The count is set to 0 on each run, as a repeated run in the same process finds the
    // old value.
    static std::atomic<int> calls{0};
    calls = 0;
    const auto callback = [](void*, std::uint8_t* stream, int length) {
        std::memset(stream, 0, std::size_t(length));
        ++calls;
    };
    if (!device.Open(44100, 2, callback, nullptr))
        GTEST_SKIP() << "no sound device on this machine";
    EXPECT_TRUE(device.IsOpen());
    // The device is resumed explicitly after opening, and only then are callbacks awaited. The
    // loop below gives them about two seconds or more and stops early at the second one.
    device.Pause(0);
    // Real time: the dummy driver calls back as a device would.
    for (int i = 0; i < 2000 && calls.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Two calls show that the device keeps asking for sound and not just once at the start.
    EXPECT_GE(calls.load(), 2);
    device.Close();
    EXPECT_FALSE(device.IsOpen());
}

} // namespace
