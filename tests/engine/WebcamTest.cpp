/*
 * Checks how a webcam device lists, opens, fills and loses cameras without real hardware. The
 * first tests point it at scratch folders that hold no capture device. The fixture's tests instead
 * set a folder with a short encoded clip named like a device node, and listing and opening then go
 * to that folder. Each clip picture carries its number, so the pixels alone show that pictures
 * arrive upright and in a loop.
 */
#include "engine/MediaSample.h"
#include "engine/WebcamDevice.h"
#include "platform/win/NativePath.h"
#include "tests/engine/MediaFixture.h"
#include "tests/engine/TestMediaWriter.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace QorVE;
namespace fs = std::filesystem;

fs::path FolderWithoutDevices() {
    const fs::path folder = fs::path(rf::testmedia::ScratchFolder()) / "devices";
    fs::create_directories(folder);
    // A regular file named like a device node is no device.
    std::ofstream(folder / "video0") << "not a device";
    return folder;
}

TEST(WebcamTest, AFolderWithoutCaptureDevicesGivesAnEmptyList) {
    impl::WebcamDevice webcam(FolderWithoutDevices().string());
    // Starts with an entry so that the test tells a cleared list from one that was never touched.
    std::vector<std::pair<std::wstring, std::wstring>> devices{{L"stale", L"entry"}};
    EXPECT_TRUE(webcam.ListDevices(devices));
    EXPECT_TRUE(devices.empty());
}

TEST(WebcamTest, OnlyAListedDeviceOpens) {
    const fs::path folder = FolderWithoutDevices();
    impl::WebcamDevice webcam(folder.string());
    const std::wstring fake = WidePath((folder / "video0"));
    EXPECT_FALSE(webcam.Open(fake));
    // On Linux this is a real character device, but it is not in the list for this folder, so Open
    // must refuse it.
    EXPECT_FALSE(webcam.Open(L"/dev/zero"));
    std::wstring open;
    EXPECT_FALSE(webcam.GetOpenDevice(open));
    EXPECT_TRUE(open.empty());
}

TEST(WebcamTest, NothingOpenFillsNoSampleAndReportsNoSize) {
    impl::WebcamDevice webcam(FolderWithoutDevices().string());
    ComPtr<impl::PictureSample> sample = impl::PictureSample::Create(64, 48);
    EXPECT_FALSE(webcam.FillSample(sample.Get()));
    EXPECT_FALSE(webcam.FillOverlaySample(sample.Get()));
    INT32 w = -1;
    INT32 h = -1;
    webcam.GetFrameSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(WebcamTest, AMissingFolderIsReportedAsFailure) {
    // The folder is never created here; unlike a folder that exists but has no devices, it makes
    // ListDevices return false.
    impl::WebcamDevice webcam((fs::path(rf::testmedia::ScratchFolder()) / "none").string());
    std::vector<std::pair<std::wstring, std::wstring>> devices;
    EXPECT_FALSE(webcam.ListDevices(devices));
    EXPECT_TRUE(devices.empty());
}

} // namespace

namespace {

using namespace QorVE;
namespace fs = std::filesystem;

// A folder of clips in place of cameras; every picture carries its frame number.
class ClipCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::path(rf::testmedia::ScratchFolder()) / "clip-cameras";
        // Clears what an earlier test left, as the listing test counts on exactly one clip.
        fs::remove_all(folder);
        fs::create_directories(folder);
        rf::testmedia::MediaSpec spec;
        spec.width = 64;
        spec.height = 48;
        spec.frameCount = 12;
        spec.withSound = false;
        std::string reason;
        if (!rf::testmedia::EncodersAvailable(spec, &reason))
            GTEST_SKIP() << reason;
        // Written under a name that tells the writer its container, then named like a node.
        ASSERT_TRUE(rf::testmedia::WriteMedia((folder / "clip.mp4").string(), spec, &reason))
            << reason;
        fs::rename(folder / "clip.mp4", folder / "video0");
        std::ofstream(folder / "notes.txt") << "no camera";
        UseWebcamClipFolder(folder.string());
    }
    // TearDown runs even when SetUp skipped or failed, so the clip folder does not stay set for
    // later tests.
    void TearDown() override { UseWebcamClipFolder(""); }

    // The frame number of the camera's next picture, or -1 once it is lost; waits for a
    // picture (a sample nothing was written into is all black, frame 0 or unreadable).
    int NextNumber(impl::WebcamDevice& webcam, impl::PictureSample& sample) {
        for (int attempt = 0; attempt < 2000; ++attempt) {
            // False here means either no new picture yet or a lost camera; FillSample tells the
            // two apart, since it still succeeds while the camera is there.
            if (!webcam.FillOverlaySample(&sample)) {
                if (!webcam.FillSample(&sample))
                    return -1;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            return rf::testmedia::ReadFrameNumber(sample.Pixels(), sample.Width(), sample.Height(),
                                                  sample.Pitch());
        }
        // 2000 waits of 5 ms, about 10 s, passed without a picture; -2 keeps this apart from a
        // lost camera, and both fail a caller's check for 0 or more.
        return -2;
    }

    fs::path folder;
};

TEST_F(ClipCameraTest, ClipsNamedLikeNodesAreListedAndOpenWithUprightLoopedPictures) {
    // The clip folder set in SetUp takes the place of the folder given here.
    impl::WebcamDevice webcam("/dev");
    std::vector<std::pair<std::wstring, std::wstring>> devices;
    ASSERT_TRUE(webcam.ListDevices(devices));
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].first, L"Test camera video0");
    EXPECT_EQ(devices[0].second, WidePath((folder / "video0")));
    ASSERT_TRUE(webcam.Open(devices[0].second));
    std::wstring open;
    EXPECT_TRUE(webcam.GetOpenDevice(open));
    EXPECT_EQ(open, devices[0].second);
    INT32 w = 0, h = 0;
    webcam.GetFrameSize(&w, &h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    // Upright: a picture turned over reads bits 0-3 as 12-15, far past the clip's 12 frames.
    // Looped: the numbers come round to the start again.
    ComPtr<impl::PictureSample> sample = impl::PictureSample::Create(32, 24);
    int highest = -1;
    bool wrapped = false;
    for (int i = 0; i < 1000 && !wrapped; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int n = NextNumber(webcam, *sample.Get());
        ASSERT_GE(n, 0);
        ASSERT_LT(n, 12);
        // Needs a fall after 8 or more was seen: 10 followed by 1 counts, 3 followed by 1 does
        // not, so an early number out of order is not taken for the loop.
        wrapped = n < highest && highest >= 8;
        highest = std::max(highest, n);
    }
    EXPECT_TRUE(wrapped);
}

TEST_F(ClipCameraTest, RemovingTheClipWhileOpenLosesTheCamera) {
    impl::WebcamDevice webcam("/dev");
    ASSERT_TRUE(webcam.Open(WidePath((folder / "video0"))));
    ComPtr<impl::PictureSample> sample = impl::PictureSample::Create(32, 24);
    // A picture must arrive first, or the loss below could be a camera that never ran.
    ASSERT_GE(NextNumber(webcam, *sample.Get()), 0);
    fs::remove(folder / "video0");
    bool lost = false;
    for (int i = 0; i < 2000 && !lost; ++i) {
        lost = !webcam.FillSample(sample.Get());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(lost);
    EXPECT_FALSE(webcam.FillOverlaySample(sample.Get()));
    webcam.Close();
    std::vector<std::pair<std::wstring, std::wstring>> devices;
    EXPECT_TRUE(webcam.ListDevices(devices));
    EXPECT_TRUE(devices.empty());
}

} // namespace
