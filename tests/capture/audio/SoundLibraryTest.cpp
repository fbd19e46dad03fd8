/*
 * Records sound from a private sound server through the loaded sound library and judges the wave
 * files it leaves. Most tests load tones of known frequency, hand a SoundTestRecord to Init(),
 * call Start() and poll the growing files until they hold enough sound. Only after Stop() and
 * Wait() do they read the track names from the record and check length and tone. The frequency
 * tells which source a track came from, and steady-clock readings around the calls bound its
 * length. One test records in a child process instead, kills it and opens the files with the video
 * engine.
 */
#include "engine_api/Engine.h"
#include "platform/win/Process.h"
#include "tests/capture/audio/SoundTestRecord.h"
#include "tests/library/PrivateSoundServer.h"
#include "tests/platform/dsound/SoundServerModules.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using sound_test::ToneFrequency;

// 48000 frames of two 16-bit channels, so 192000 bytes are one second of a track.
constexpr std::size_t kBytesPerSecond = 48000 * 4;

// Waits for the condition, as long as a slow machine might need; false when it never held.
template <typename Condition>
bool WaitFor(Condition condition) {
    // 1500 sleeps of 20 ms give about 30 s before it gives up; the condition is tried once more
    // after the last one.
    for (int i = 0; i < 1500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

std::uintmax_t SizeOf(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // A file whose size can't be read counts as empty, so the polls go on waiting instead of
    // throwing.
    return error ? 0 : size;
}

std::vector<std::string> WaveFilesIn(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".wav")
            files.push_back(entry.path().string());
    // A directory is listed in no particular order; sorting lets callers rely on index 0 and 1
    // meaning the same files at each poll.
    std::sort(files.begin(), files.end());
    return files;
}

// The tone of the last second of a track.
double LastSecondTone(const WaveFile& wave) {
    const std::size_t frames = wave.FrameCount();
    // A track shorter than a second is measured whole. The offset is doubled below because each
    // frame holds two samples.
    const std::size_t from = frames > 48000 ? frames - 48000 : 0;
    return ToneFrequency(wave.frames.data() + from * 2, frames - from, 2, 48000);
}

class SoundLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here keeps the test body from running, so no test goes on without its
        // server or library.
        ASSERT_TRUE(server.Answers()) << "the test's sound server did not start";
        ASSERT_TRUE(library.Loaded()) << dlerror();
    }

    // Members are destroyed in reverse order, so the library goes while its server still exists.
    // Keep the server first.
    PrivateSoundServer server;
    SoundLibrary library;
    TempFolder folder;
};

TEST_F(SoundLibraryTest, BothTracksCarryTheirTonesAndTheNumberedMicrophoneIsTheOneRecorded) {
    // Microphones 0 and 1 are the server's silent ones; 2 and 3 carry tones.
    ASSERT_TRUE(sound_test::LoadToneSource("tone.low", 300));
    ASSERT_TRUE(sound_test::LoadToneSource("tone.high", 1200));
    ASSERT_TRUE(sound_test::LoadModule("module-sine", "sink=speakers frequency=700"));
    // Index 3 is the second source loaded, so the microphone track must show 1200 Hz; 300 Hz would
    // mean that index 2 was recorded, and silence one of the first two.
    SoundTestRecord test(folder.Path(), 3, true, true);
    library.Init(&test.record);
    library.Start();
    ASSERT_TRUE(WaitFor([&] {
        const auto files = WaveFilesIn(folder.Path());
        // Each file must pass 384044 bytes, 44 ahead of the samples and two seconds of sound, so
        // the last second, the one measured, lies well after the start.
        return files.size() == 2 && SizeOf(files[0]) > 44 + 2 * kBytesPerSecond &&
               SizeOf(files[1]) > 44 + 2 * kBytesPerSecond;
    }));
    library.Stop();
    library.Wait();

    EXPECT_EQ(test.sound.systemSoundAbsent, 0);
    const std::string microphone = SoundTestRecord::Text(test.sound.microphoneFile);
    const std::string system = SoundTestRecord::Text(test.sound.systemSoundFile);
    ASSERT_FALSE(microphone.empty());
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(std::filesystem::path(microphone).parent_path(), folder.Path());
    EXPECT_EQ(std::filesystem::path(system).parent_path(), folder.Path());

    const WaveFile mic(microphone);
    const WaveFile sys(system);
    for (const WaveFile* wave : {&mic, &sys}) {
        EXPECT_TRUE(wave->Whole());
        EXPECT_EQ(wave->channels, 2);
        EXPECT_EQ(wave->rate, 48000);
        EXPECT_EQ(wave->bits, 16);
    }
    EXPECT_EQ(mic.FrameCount(), sys.FrameCount()) << "both tracks end at the same clock time";
    // A sound server short of time adjusts its streams' rates by a fraction of a percent; the
    // tones stay far apart.
    EXPECT_NEAR(LastSecondTone(mic), 1200, 12);
    EXPECT_NEAR(LastSecondTone(sys), 700, 7);
}

TEST_F(SoundLibraryTest, WithoutAnOutputThereIsNoSystemSoundTrack) {
    const auto sink = sound_test::FindModule("module-null-sink");
    ASSERT_TRUE(sink);
    // Taking the sink away before Init() leaves the library no output to record.
    ASSERT_TRUE(sound_test::UnloadModule(*sink));
    ASSERT_TRUE(sound_test::LoadToneSource("tone", 440));
    SoundTestRecord test(folder.Path(), 2, true, true);
    library.Init(&test.record);
    library.Start();
    // Checked right after Start(), so the flag has to be set by the time that call returns.
    EXPECT_NE(test.sound.systemSoundAbsent, 0);
    ASSERT_TRUE(WaitFor([&] {
        const auto files = WaveFilesIn(folder.Path());
        // Exactly one file is required, so a system sound file, even an empty one, would make the
        // wait fail.
        return files.size() == 1 && SizeOf(files[0]) > 44 + kBytesPerSecond;
    }));
    library.Stop();
    library.Wait();
    EXPECT_STREQ(SoundTestRecord::Text(test.sound.systemSoundFile).c_str(), "");
    const WaveFile mic(SoundTestRecord::Text(test.sound.microphoneFile));
    EXPECT_TRUE(mic.Whole());
    EXPECT_NEAR(LastSecondTone(mic), 440, 5);
}

TEST_F(SoundLibraryTest, APauseLeavesBothTracksEquallyShorter) {
    ASSERT_TRUE(sound_test::LoadToneSource("tone", 440));
    ASSERT_TRUE(sound_test::LoadModule("module-sine", "sink=speakers frequency=700"));
    SoundTestRecord test(folder.Path(), 2, true, true);
    const auto now = [] { return std::chrono::steady_clock::now(); };
    library.Init(&test.record);
    // Each call is bracketed by two clock readings, as the moment the library takes for its start,
    // pause or stop lies somewhere between them.
    const auto beforeStart = now();
    library.Start();
    const auto afterStart = now();
    const auto grown = [&](std::size_t bytes) {
        return WaitFor([&] {
            const auto files = WaveFilesIn(folder.Path());
            return files.size() == 2 && SizeOf(files[0]) > 44 + bytes &&
                   SizeOf(files[1]) > 44 + bytes;
        });
    };
    ASSERT_TRUE(grown(kBytesPerSecond / 2));
    const auto beforePause = now();
    library.Pause();
    const auto afterPause = now();
    std::this_thread::sleep_for(1s);
    const auto beforeResume = now();
    // The same call resumes the recording: Pause() toggles.
    library.Pause();
    const auto afterResume = now();
    ASSERT_TRUE(grown(kBytesPerSecond));
    const auto beforeStop = now();
    library.Stop();
    const auto afterStop = now();
    library.Wait();

    const WaveFile mic(SoundTestRecord::Text(test.sound.microphoneFile));
    const WaveFile sys(SoundTestRecord::Text(test.sound.systemSoundFile));
    ASSERT_TRUE(mic.Whole());
    ASSERT_TRUE(sys.Whole());
    EXPECT_EQ(mic.FrameCount(), sys.FrameCount());
    // The length is the clock's from the start to the stop, less the pause.
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    // The longest length takes the widest span from start to stop less the narrowest pause, the
    // shortest the reverse. With calls of 10 ms each, 3 s between Start() and Stop() and 1 s
    // between the two Pause() calls, the bounds are 3.02 − 1.00 = 2.02 s and 3.00 − 1.02 = 1.98 s.
    const double longest = seconds((afterStop - beforeStart) - (beforeResume - afterPause));
    const double shortest = seconds((beforeStop - afterStart) - (afterResume - beforePause));
    const double length = mic.FrameCount() / 48000.0;
    // One frame of slack on either side covers the rounding of the length to whole frames.
    EXPECT_LE(length, longest + 1 / 48000.0);
    EXPECT_GE(length, shortest - 1 / 48000.0);
}

TEST_F(SoundLibraryTest, TheLostCallbackEndsTheMicrophoneTrackAndTheSystemSoundGoesOn) {
    ASSERT_TRUE(sound_test::LoadToneSource("tone", 440));
    ASSERT_TRUE(sound_test::LoadModule("module-sine", "sink=speakers frequency=700"));
    SoundTestRecord test(folder.Path(), 2, true, true);
    library.Init(&test.record);
    const auto beforeStart = std::chrono::steady_clock::now();
    library.Start();
    const auto afterStart = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFor([&] {
        const auto files = WaveFilesIn(folder.Path());
        return files.size() == 2 && SizeOf(files[0]) > 44 + kBytesPerSecond / 2;
    }));
    // Sorted by name, the microphone's file is expected first; the comparison with the record's
    // own name after Wait() confirms it.
    const std::string microphonePath = WaveFilesIn(folder.Path())[0];
    const std::string systemPath = WaveFilesIn(folder.Path())[1];
    const auto lostAt = std::chrono::steady_clock::now();
    // Raising this flag is all the test does to report the loss; the recording goes on until a
    // poll reads it.
    test.lost = 1;
    // Once the loss is seen, the microphone's track stops growing while the system sound's
    // goes on.
    ASSERT_TRUE(
        WaitFor([&] { return SizeOf(systemPath) > SizeOf(microphonePath) + 2 * kBytesPerSecond; }));
    library.Stop();
    library.Wait();
    EXPECT_EQ(SoundTestRecord::Text(test.sound.microphoneFile), microphonePath);
    const WaveFile mic(microphonePath);
    const WaveFile sys(systemPath);
    EXPECT_TRUE(mic.Whole());
    EXPECT_TRUE(sys.Whole());
    EXPECT_GE(sys.FrameCount(), mic.FrameCount() + 48000);
    // The track ends where the clock stood when a poll saw the loss.
    const auto seconds = [](auto d) { return std::chrono::duration<double>(d).count(); };
    const double length = mic.FrameCount() / 48000.0;
    // The track must hold everything up to the loss, so it can't be shorter than the time since
    // Start() returned. The upper bound adds half a second for the poll that notices the loss.
    EXPECT_GE(length, seconds(lostAt - afterStart));
    EXPECT_LE(length, seconds(lostAt - beforeStart) + 0.5);
    EXPECT_NEAR(LastSecondTone(mic), 440, 5);
}

TEST_F(SoundLibraryTest, WaitReturnsAtOnceWhenNothingWasStartedAndNamesNoTrack) {
    SoundTestRecord test(folder.Path(), -1, false, false);
    library.Init(&test.record);
    // Start() is never called, so each of these calls has to return by itself; one that waited for
    // a recording to end would hang the test.
    library.Wait();
    library.Stop();
    library.Pause();
    library.Wait();
    EXPECT_STREQ(SoundTestRecord::Text(test.sound.microphoneFile).c_str(), "");
    EXPECT_TRUE(WaveFilesIn(folder.Path()).empty());
}

TEST_F(SoundLibraryTest, ARecordingKilledMidwayLeavesTracksTheEngineReadsToItsLastSecond) {
    ASSERT_TRUE(sound_test::LoadToneSource("tone", 440));
    ASSERT_TRUE(sound_test::LoadModule("module-sine", "sink=speakers frequency=700"));
    // The recording runs in a child because SIGKILL ends a process with no chance to finish its
    // files, which the test could not do to itself.
    auto child = CChildProcess::Start(RF_SOUND_RECORD_CHILD, {folder.Path()});
    ASSERT_TRUE(child);
    ASSERT_TRUE(WaitFor([&] {
        const auto files = WaveFilesIn(folder.Path());
        return files.size() == 2 && SizeOf(files[0]) > 44 + 3 * kBytesPerSecond &&
               SizeOf(files[1]) > 44 + 3 * kBytesPerSecond;
    }));
    kill(child->Pid(), SIGKILL);
    // The child must be gone before the files are read, or they could still grow between being
    // measured and being opened.
    ASSERT_TRUE(child->Wait(INFINITE));
    QorVE::IQorVideoEngine* engine = QorVE::GetQorVedioEngine(QorVE::kEngineModelMain);
    ASSERT_NE(engine, nullptr);
    for (const std::string& path : WaveFilesIn(folder.Path())) {
        SCOPED_TRACE(path);
        const WaveFile wave(path);
        // Counted from the bytes really in the file, not from its header: a file of 614444 bytes
        // holds 3.2 s.
        const double written = static_cast<double>(wave.bytes.size() - 44) / kBytesPerSecond;
        // The header may lag behind the samples but must not promise more than the file holds.
        EXPECT_LE(wave.dataSize, wave.bytes.size() - 44);
        const std::wstring name(path.begin(), path.end());
        QorVE::QorVEMediaInfo* info = engine->OpenMediaInfo(name.c_str(), 0);
        ASSERT_NE(info, nullptr);
        ASSERT_NE(info->GetAudioStreamInfo(), nullptr);
        // With 3.2 s written, the engine must report between 2.2 s and 3.21 s, so at most the last
        // second may be missing.
        EXPECT_GE(info->GetAudioStreamInfo()->GetDuration(), written - 1.0);
        EXPECT_LE(info->GetAudioStreamInfo()->GetDuration(), written + 0.01);
        // Each info is released before the engine that opened it is shut down.
        info->Release();
    }
    QorVE::ShutdownQorVedioEngine();
}

} // namespace
