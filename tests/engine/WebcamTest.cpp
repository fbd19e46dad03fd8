#include "engine/MediaSample.h"
#include "engine/WebcamDevice.h"
#include "tests/engine/MediaFixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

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
    std::vector<std::pair<std::wstring, std::wstring>> devices{{L"stale", L"entry"}};
    EXPECT_TRUE(webcam.ListDevices(devices));
    EXPECT_TRUE(devices.empty());
}

TEST(WebcamTest, OnlyAListedDeviceOpens) {
    const fs::path folder = FolderWithoutDevices();
    impl::WebcamDevice webcam(folder.string());
    const std::wstring fake = (folder / "video0").wstring();
    EXPECT_FALSE(webcam.Open(fake));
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
    impl::WebcamDevice webcam((fs::path(rf::testmedia::ScratchFolder()) / "none").string());
    std::vector<std::pair<std::wstring, std::wstring>> devices;
    EXPECT_FALSE(webcam.ListDevices(devices));
    EXPECT_TRUE(devices.empty());
}

} // namespace
