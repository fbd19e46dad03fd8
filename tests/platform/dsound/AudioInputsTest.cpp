/*
 * Checks how capture sources become numbered audio input devices. Each test replaces the source
 * lister with a fixed list through the fixture, enumerates, and compares; the lister outlasts a
 * single call, so the fixture resets it after each test.
 */
#include "platform/dsound/DirectSoundCapture.h"

#include <gtest/gtest.h>

namespace {

class AudioInputsTest : public ::testing::Test {
protected:
    void Use(std::optional<std::vector<CaptureSourceInfo>> sources) {
        // The lambda holds its own copy of the list, so it stays valid after this call returns.
        SetCaptureSourceLister([sources] { return sources; });
    }
    void TearDown() override { SetCaptureSourceLister(nullptr); }
};

} // namespace

TEST_F(AudioInputsTest, InputsAreTheSourcesThatAreNoMonitorsNumberedInTheirOrder) {
    Use(std::vector<CaptureSourceInfo>{{"speakers.monitor", "Monitor of Speakers", true},
                                       {"mic.one", "Studio Mic", false},
                                       {"hdmi.monitor", "Monitor of HDMI", true},
                                       {"mic.two", "Headset Mic", false}});
    const std::vector<AudioInputDevice> devices = EnumerateAudioInputDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].description, L"Studio Mic");
    EXPECT_EQ(devices[0].friendlyName, L"Studio Mic");
    // Numbers count only the sources kept: "mic.two" is at index 3 of the list but gets 1.
    EXPECT_EQ(devices[0].waveInId, 0);
    EXPECT_EQ(devices[0].devicePath, L"mic.one");
    EXPECT_EQ(devices[1].waveInId, 1);
    EXPECT_EQ(devices[1].devicePath, L"mic.two");
}

TEST_F(AudioInputsTest, NoServerAndOnlyMonitorsGiveNoInputs) {
    // An empty optional stands for no server, unlike a list that holds only monitors; both must
    // give an empty result.
    Use(std::nullopt);
    EXPECT_TRUE(EnumerateAudioInputDevices().empty());
    Use(std::vector<CaptureSourceInfo>{{"speakers.monitor", "Monitor of Speakers", true}});
    EXPECT_TRUE(EnumerateAudioInputDevices().empty());
}
