// The screen library driven through its entry points on an X server of the test's own, where
// a client of the test paints known colours.
#include "engine/MediaSample.h"
#include "engine/StreamInfoImpl.h"
#include "engine/VideoDecoder.h"
#include "platform/mfc/TestSupport.h"
#include "tests/capture/screen/DecodedFrames.h"
#include "tests/capture/screen/ScreenLibrary.h"
#include "tests/capture/screen/StderrCapture.h"
#include "tests/platform/win/SmallFileSystem.h"
#include "tests/recorder/x11/PrivateXServer.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

// Handed to the processes spawned below, so that they see the DISPLAY this process has set with
// setenv.
extern char** environ;

namespace rf::capturetest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Joined by the compiler from string literals, so both macros must expand to one.
constexpr const char* kLibrary = RF_TEST_PROGRAM_DIR "/" RF_SCREEN_CAPTURE_LIBRARY;

// The screen the test client paints: four quarters of 320 x 240 over a 640 x 480 screen.
constexpr uint32_t kRed = 0xE02020, kGreen = 0x20C040, kBlue = 0x2040E0, kGrey = 0x808080;

// A client that covers the screen with windows of solid colours, as long as it lives.
class PaintedScreen {
public:
    // A null name makes xcb read DISPLAY, so the variable must name the test's server before this
    // object is made.
    PaintedScreen() : c_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        // A new window lies above the earlier ones. The grey one covers the whole screen first,
        // and the three after it leave it showing in the bottom right quarter.
        Window(0, 0, 640, 480, kGrey);
        Window(0, 0, 320, 240, kRed);
        Window(320, 0, 320, 240, kGreen);
        Window(0, 240, 320, 240, kBlue);
        Sync();
    }
    // The server destroys a client's windows when its connection closes, so nothing has to keep
    // their ids.
    ~PaintedScreen() { xcb_disconnect(c_); }
    PaintedScreen(const PaintedScreen&) = delete;
    PaintedScreen& operator=(const PaintedScreen&) = delete;

    // The server fills the window with its background colour, so the client has no expose events
    // to answer. Nothing is sure to be on the screen until Sync() has returned.
    void Window(int x, int y, int w, int h, uint32_t colour) {
        const xcb_window_t id = xcb_generate_id(c_);
        // The values follow the order of the mask's bits: the background pixel, then
        // override-redirect, which keeps a window manager from placing or framing the window.
        const uint32_t values[] = {colour, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, id, root_, int16_t(x), int16_t(y), uint16_t(w),
                          uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, id);
    }
    // A round trip: the server handles a client's requests in order, so once this reply is here
    // the windows before it are mapped. The reply is the caller's to free.
    void Sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
};

// xdotool with its arguments, waited for.
bool XDo(std::vector<std::string> args) {
    // By convention the first argument is the program's own name.
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // The array must end with a null pointer. Its entries point into the strings of args, which
    // must not change until the spawn is done.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks the program up in PATH and returns an error number, so anything but 0 is
    // a failure.
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // True only when xdotool ended by itself with status 0; a death by signal counts as a failure.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each test gets a fresh library object and an empty folder, while the X server and the painted
// screen are shared by the whole run. A test that paints or moves something must therefore not
// leave it for the next.
class ScreenCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(library_.Loaded()) << library_.Error();
        // The process id and the test's name keep parallel runs and other tests out of this
        // folder.
        folder_ = fs::temp_directory_path() /
                  ("screen-capture-" + std::to_string(getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Puts the pointer in the bottom right corner, outside the small regions most tests
        // record.
        XDo({"mousemove", "639", "479"});
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Init, Start, what the test does while it records, Stop, Wait; the file's name, then Free.
    std::string Record(TestRecord& record, const std::function<void()>& during) {
        library_.init(record.Get());
        library_.start();
        during();
        library_.stop();
        library_.wait();
        // The name is read after the wait, when the recording is over, and before the free.
        const std::string file = record.VideoFile();
        library_.progress(nullptr);
        library_.merge();
        library_.free();
        return file;
    }

    ScreenLibrary library_{kLibrary};
    fs::path folder_;
};

class XServerEnvironment : public ::testing::Environment {
public:
    // The order matters. The application is created while DISPLAY is unset, and the painted client
    // connects only after the variable names the private server again.
    void SetUp() override {
        server_ = std::make_unique<PrivateXServer>(std::vector<std::string>{}, "640x480x24");
        ASSERT_TRUE(server_->Running()) << "Xvfb did not start";
        // The overlays' fonts come from the application's font database; the windows of the
        // test are plain X clients, and the application stays off the server.
        const std::string display = server_->Display();
        unsetenv("DISPLAY");
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        rf::mfc::test::EnsureApplication();
        setenv("DISPLAY", display.c_str(), 1);
        painted_ = std::make_unique<PaintedScreen>();
    }
    void TearDown() override {
        // The client disconnects while its server is still running.
        painted_.reset();
        server_.reset();
    }

private:
    std::unique_ptr<PrivateXServer> server_;
    std::unique_ptr<PaintedScreen> painted_;
};

// Runs while the program's globals are initialised, so the environment is registered before any
// test starts. GoogleTest takes ownership of the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

TEST_F(ScreenCaptureTest, TheFileHasTheRegionsSizeRateAndColours) {
    TestRecord record(folder_.string(), 160, 120, 320, 240, 15);
    // Zero leaves the pointer out of the picture, so only the painted colours are in it.
    record.Video().constant2C = 0;
    const std::string file = Record(record, [] { std::this_thread::sleep_for(700ms); });
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(fs::path(file).parent_path(), folder_);
    auto info = QorVE::impl::ProbeMediaFile(file, false);
    ASSERT_TRUE(info && info->video_);
    EXPECT_EQ(info->video_->GetWidth(), 320);
    EXPECT_EQ(info->video_->GetHeight(), 240);
    EXPECT_NEAR(info->video_->GetFrameRate(), 15, 0.01);
    const auto frames = DecodeAll(file);
    // 700 ms at 15 a second make about 10 frames; half of them is enough here.
    ASSERT_GE(frames.size(), 5u);
    const Frame& last = frames.back();
    // The region starts at (160, 120), so the screen's quarters meet at its middle, (160, 120) of
    // the picture. The four points are the centres of the picture's own quarters, far from the
    // edges between colours.
    EXPECT_TRUE(Near(last.At(80, 60), FromPixel(kRed))) << last.At(80, 60);
    EXPECT_TRUE(Near(last.At(240, 60), FromPixel(kGreen))) << last.At(240, 60);
    EXPECT_TRUE(Near(last.At(80, 180), FromPixel(kBlue))) << last.At(80, 180);
    EXPECT_TRUE(Near(last.At(240, 180), FromPixel(kGrey))) << last.At(240, 180);
}

// The temporary folder's disk fills while recording: the recording ends and says which disk.
TEST_F(ScreenCaptureTest, AFullTemporaryFolderEndsTheRecordingNamingItsDisk) {
    SmallFileSystem disk(folder_.string(), "256k");
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Reason();
    // As the recorder has it: the session's working folder inside the temporary folder.
    const fs::path working = folder_ / "reelcapture-test";
    fs::create_directories(working);
    // A second client whose windows cover the shared ones. They vanish with it at the end of the
    // test, and the four quarters show again.
    PaintedScreen screen;
    TestRecord record(working.string(), 0, 0, 640, 480, 30);
    record.Video().constant2C = 0;
    library_.init(record.Get());
    library_.start();
    // Filled only after the start, so that the failure comes from a recording under way and not
    // from opening its file.
    disk.Fill();
    // Pictures that change every frame, until the writes fail.
    const uint32_t colours[] = {kRed, kGreen, kBlue, kGrey};
    for (int i = 0; i < 300 && library_.Failure().empty(); ++i) {
        // Position, size and colour change with each step, so that the encoder always has new data
        // to write. An unchanging screen would compress to almost nothing and take long to meet
        // the full disk.
        screen.Window((i * 37) % 600, (i * 53) % 440, 40 + i % 200, 40 + i % 200, colours[i % 4]);
        screen.Sync();
        std::this_thread::sleep_for(20ms);
    }
    // The message names the folder where the disk is mounted, not the working folder inside it.
    EXPECT_EQ(library_.Failure(), "The disk holding \"" + folder_.string() + "\" is full.");
    library_.stop();
    library_.wait();
    library_.free();
}

TEST_F(ScreenCaptureTest, AnOddHeightIsPaddedAndOffScreenPartsAreBlack) {
    // Reaching 40 pixels past the screen's right edge.
    TestRecord record(folder_.string(), 400, 100, 280, 101, 10);
    record.Video().constant2C = 0;
    const std::string file = Record(record, [] { std::this_thread::sleep_for(400ms); });
    const auto frames = DecodeAll(file);
    ASSERT_FALSE(frames.empty());
    const Frame& f = frames.back();
    EXPECT_EQ(f.picture->Width(), 280);
    // An odd height is rounded up to the next even one, 101 to 102.
    EXPECT_EQ(f.picture->Height(), 102);
    // The region covers x 400 to 679 and the screen ends at 640, so the picture is black from
    // column 240 on. (100, 50) is the screen's (500, 150), in the green quarter, and column 270 is
    // past the edge.
    EXPECT_TRUE(Near(f.At(100, 50), FromPixel(kGreen))) << f.At(100, 50);
    EXPECT_TRUE(Near(f.At(270, 50), {0, 0, 0})) << f.At(270, 50);
}

TEST_F(ScreenCaptureTest, MovingTheOriginMovesTheCapture) {
    TestRecord record(folder_.string(), 10, 10, 100, 100, 15);
    record.Video().constant2C = 0;
    const std::string file = Record(record, [&] {
        std::this_thread::sleep_for(500ms);
        // Moves the origin while the library is recording, so the library has to read it again for
        // later frames and not keep the one it had at init.
        record.MoveOrigin(420, 300); // the grey quarter
        std::this_thread::sleep_for(500ms);
    });
    const auto frames = DecodeAll(file);
    ASSERT_GE(frames.size(), 8u);
    // The first region, x and y 10 to 109, lies wholly in the red quarter, and the moved one
    // wholly in the grey.
    EXPECT_TRUE(Near(frames.front().At(50, 50), FromPixel(kRed))) << frames.front().At(50, 50);
    EXPECT_TRUE(Near(frames.back().At(50, 50), FromPixel(kGrey))) << frames.back().At(50, 50);
}

TEST_F(ScreenCaptureTest, ThePointerAndAClickRingAreDrawnWhereThePointerIs) {
    // The region lies wholly in the grey quarter, so a pixel that is not grey was drawn by the
    // library.
    const auto notGrey = [](Rgb c) { return !Near(c, FromPixel(kGrey), 30); };
    // The ring's yellow, (255, 216, 0), passes with room for the encoder's losses; the grey, (128,
    // 128, 128), fails on red and on green.
    const auto yellow = [](Rgb c) { return c.r > 180 && c.g > 150 && c.b < 110; };
    // The second round leaves the pointer's picture out and still expects the ring: the one does
    // not depend on the other.
    for (const int drawPointer : {1, 0}) {
        SCOPED_TRACE(drawPointer);
        TestRecord record(folder_.string(), 340, 260, 200, 200, 15);
        record.Video().constant2C = drawPointer;
        record.Video().constant30 = 3000;              // long enough to be in several frames
        ASSERT_TRUE(XDo({"mousemove", "440", "360"})); // (100, 100) in the region
        const std::string file = Record(record, [&] {
            std::this_thread::sleep_for(400ms);
            // An ASSERT inside the lambda leaves the lambda only. Record still goes on to stop and
            // free the library.
            ASSERT_TRUE(XDo({"click", "1"}));
            std::this_thread::sleep_for(600ms);
        });
        const auto frames = DecodeAll(file);
        ASSERT_GE(frames.size(), 8u);
        const Frame& first = frames.front();
        const Frame& last = frames.back();
        // The pointer's picture about its hot spot; nothing of it elsewhere.
        EXPECT_EQ(first.Count(92, 92, 108, 108, notGrey) > 20, drawPointer == 1);
        // This corner is 40 pixels or more from the pointer on both axes, beyond the reach of the
        // picture and the ring.
        EXPECT_EQ(first.Count(0, 0, 60, 60, notGrey), 0);
        // The ring: 18 pixels round the pointer, after the click and not before.
        EXPECT_EQ(first.Count(70, 70, 130, 130, yellow), 0);
        EXPECT_GT(last.Count(70, 70, 130, 130, yellow), 40);
        // 18 pixels to the right of the pointer at (100, 100), so on the ring itself.
        EXPECT_TRUE(yellow(last.At(118, 100))) << last.At(118, 100);
    }
}

TEST_F(ScreenCaptureTest, TheOverlaysAndTheWebcamPictureAreInTheirCells) {
    // The region lies inside the grey quarter, so the black, white, red, green and magenta looked
    // for below come from the overlays.
    TestRecord record(folder_.string(), 340, 250, 280, 200, 10);
    RecorderSettingsRecord& r = *record.Get();
    record.Video().constant2C = 0;
    r.caption.shown = 1;
    r.caption.text = record.Keep(u"Hi there\nsecond line");
    r.caption.position = 1;
    r.caption.textColor = 0xFFFFFF;
    r.caption.backgroundColor = 0x000000;
    r.caption.font.height = -20;
    const std::u16string face = u"DejaVu Sans";
    // The copy writes no terminator, so the name relies on the rest of the array being zero.
    std::copy(face.begin(), face.end(), r.caption.font.faceName);
    r.timeStamp.shown = 1;
    r.timeStamp.position = 9;
    r.timeStamp.textColor = 0xFFFFFF;
    r.timeStamp.backgroundColor = 0x0000FF; // red, as 0x00BBGGRR
    r.timeStamp.font.height = -16;
    // A 24 x 24 green square at the top right.
    std::vector<uint8_t> green(24 * 24 * 4);
    // The bytes of a pixel are blue, green, red and alpha: this sets green and full opacity.
    for (size_t i = 0; i < green.size(); i += 4) {
        green[i + 1] = 255;
        green[i + 3] = 255;
    }
    // The record holds only a pointer to this picture, and the picture one to the bytes, so both
    // must stay alive until Record has returned.
    const RecorderPicture picture{24, 24, 24 * 4, 0, green.data()};
    r.watermark.shown = 1;
    r.watermark.position = 3;
    r.watermark.opacity = 100;
    r.watermark.picture = &picture;
    // The webcam callback paints a magenta square at the centre, rows top first.
    r.webcamCallback = [](void* frame, int32_t w, int32_t h, int32_t bpp, void*) {
        if (bpp != 32)
            return;
        auto* px = static_cast<uint8_t*>(frame);
        for (int y = h / 2 - 8; y < h / 2 + 8; ++y)
            for (int x = w / 2 - 8; x < w / 2 + 8; ++x) {
                // The rows are taken as packed, w * 4 bytes each.
                uint8_t* p = px + (size_t(y) * w + x) * 4;
                p[0] = 255, p[1] = 0, p[2] = 255;
            }
    };
    r.webcamOverlay = 1;
    const std::string file = Record(record, [] { std::this_thread::sleep_for(500ms); });
    const auto frames = DecodeAll(file);
    ASSERT_FALSE(frames.empty());
    const Frame& f = frames.back();
    const auto black = [](Rgb c) { return c.r < 40 && c.g < 40 && c.b < 40; };
    const auto white = [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    const auto red = [](Rgb c) { return c.r > 150 && c.g < 90 && c.b < 90; };
    // The caption's first line on black at the top left; none of it elsewhere.
    EXPECT_GT(f.Count(0, 0, 120, 40, black), 300);
    EXPECT_GT(f.Count(0, 0, 120, 40, white), 20);
    // The caption must end above row 40; a black pixel further down would mean that its box is too
    // tall or in the wrong cell.
    EXPECT_EQ(f.Count(0, 40, 280, 200, black), 0);
    // The second line is not drawn: the caption's box is one line high.
    EXPECT_EQ(f.Count(0, 32, 120, 60, black), 0);
    // The time stamp on red at the bottom right.
    EXPECT_GT(f.Count(100, 170, 280, 200, red), 300);
    EXPECT_EQ(f.Count(0, 0, 280, 160, red), 0);
    // The watermark in its cell 2 pixels from the top right corner.
    EXPECT_TRUE(Near(f.At(280 - 2 - 12, 2 + 12), {0, 255, 0})) << f.At(266, 14);
    // The watermark covers x 254 to 277, so column 248 is just left of it and must still show the
    // screen.
    EXPECT_TRUE(Near(f.At(280 - 2 - 30, 2 + 12), FromPixel(kGrey))) << f.At(248, 14);
    // What the webcam callback wrote.
    EXPECT_TRUE(Near(f.At(140, 100), {255, 0, 255})) << f.At(140, 100);
}

TEST_F(ScreenCaptureTest, APauseLeavesNoGapAndTheLengthIsTheWallTimeLessThePause) {
    TestRecord record(folder_.string(), 0, 0, 64, 64, 10);
    record.Video().constant2C = 0;
    library_.init(record.Get());
    const auto start = Clock::now();
    library_.start();
    std::this_thread::sleep_for(800ms);
    const auto paused = Clock::now();
    library_.pause();
    std::this_thread::sleep_for(1000ms);
    const auto resumed = Clock::now();
    // The second call to pause resumes the recording.
    library_.pause();
    std::this_thread::sleep_for(800ms);
    library_.stop();
    const auto stopped = Clock::now();
    library_.wait();
    const std::string file = record.VideoFile();
    library_.free();
    const double recorded =
        std::chrono::duration<double>((stopped - start) - (resumed - paused)).count();
    const auto frames = DecodeAll(file);
    ASSERT_GE(frames.size(), 10u);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_LE(frames[i].seconds - frames[i - 1].seconds, 0.21) << "at frame " << i;
    // The last frame lasts one period of 0.1 seconds. With 16 frames it starts at 1.5 seconds and
    // the file is 1.6 long, the 2.6 seconds of wall time less the pause of 1.0.
    const double length = frames.back().seconds + 0.1;
    EXPECT_NEAR(length, recorded, 0.15);
}

TEST_F(ScreenCaptureTest, AKilledRecordingPlaysUpToShortlyBeforeTheKill) {
    const std::string drive = RF_TEST_CAPTURE_DRIVE;
    // The arguments are in the drive program's order. The final 0 is its length in seconds and
    // makes it record until it is killed.
    std::vector<std::string> args{drive, kLibrary, folder_.string(), "0", "0", "160", "120",
                                  "15",  "0"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, drive.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    // The clock starts with the working file, which the library makes as it starts.
    for (int i = 0; i < 500 && fs::is_empty(folder_); ++i)
        std::this_thread::sleep_for(10ms);
    // The wait above gives up after 500 times 10 ms, so this tells a drive that never began from a
    // slow one.
    ASSERT_FALSE(fs::is_empty(folder_));
    const auto started = Clock::now();
    std::this_thread::sleep_for(4500ms);
    const double killedAt = std::chrono::duration<double>(Clock::now() - started).count();
    // SIGKILL cannot be caught, so the library gets no chance to finish the file.
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Makes sure that the signal ended the drive, and that it had not already given up by itself.
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder_))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    auto info = QorVE::impl::ProbeMediaFile(files[0].string(), true);
    ASSERT_TRUE(info && info->video_) << "the prober does not open the killed recording";
    EXPECT_EQ(info->video_->GetWidth(), 160);
    const auto frames = DecodeAll(files[0].string());
    ASSERT_FALSE(frames.empty());
    // Fragments end at key frames a second apart, and the encoder holds about a second of
    // frames back (its look-ahead, B-frames and threads), more on a loaded machine.
    EXPECT_GT(frames.back().seconds, killedAt - 2.5);
    // Killed at about 4.5 seconds, the file must hold at least (4.5 - 2.5) * 15 = 30 frames.
    EXPECT_GE(int(frames.size()), int((killedAt - 2.5) * 15));
    for (const Frame& f : frames)
        EXPECT_TRUE(Near(f.At(80, 60), FromPixel(kRed)));
}

TEST_F(ScreenCaptureTest, WithoutADisplayInitFailsWithALogLineAndWaitReturns) {
    // Copied into a string, because the setenv below may invalidate the pointer getenv returns.
    const std::string display = std::getenv("DISPLAY");
    setenv("DISPLAY", ":65000", 1);
    TestRecord record(folder_.string(), 0, 0, 64, 64, 10);
    StderrCapture log;
    const std::string file = Record(record, [] {});
    // Restored before the checks, since the tests after this one need the shared server.
    setenv("DISPLAY", display.c_str(), 1);
    const std::string text = log.Text();
    EXPECT_TRUE(file.empty());
    EXPECT_NE(text.find("cannot connect to the X display"), std::string::npos) << text;
    // The second line comes from start, which has to refuse after a failed init and not use a
    // recorder that is not there.
    EXPECT_NE(text.find("StartVideoRecorder: the recorder was not initialised"), std::string::npos)
        << text;
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(ScreenCaptureTest, AnEncoderThatCannotOpenFailsStartWithALogLine) {
    // Wider than the encoder takes.
    TestRecord record(folder_.string(), 0, 0, 16386, 2, 10);
    StderrCapture log;
    const std::string file = Record(record, [] { std::this_thread::sleep_for(100ms); });
    const std::string text = log.Text();
    EXPECT_TRUE(file.empty());
    EXPECT_NE(text.find("the encoder does not open"), std::string::npos) << text;
    // A start that fails must not leave a working file behind.
    EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(ScreenCaptureTest, HardwareEncodingWithoutANodeFallsBackToSoftwareWithALogLine) {
    if (fs::exists("/dev/dri"))
        GTEST_SKIP() << "this machine has render nodes";
    TestRecord record(folder_.string(), 160, 120, 64, 64, 10);
    record.Video().useHardwareEncoder = 1;
    StderrCapture log;
    const std::string file = Record(record, [] { std::this_thread::sleep_for(300ms); });
    const std::string text = log.Text();
    EXPECT_NE(text.find("hardware encoding"), std::string::npos) << text;
    // Asking for hardware that is missing must cost only a log line: the file still has frames.
    EXPECT_FALSE(DecodeAll(file).empty());
}

TEST(ScreenCaptureWithoutSharedMemory, GetImageRecordsWithALogLine) {
    // The server made below takes DISPLAY over, so the shared one's name is kept to be put back at
    // the end.
    const std::string display = std::getenv("DISPLAY");
    ScreenLibrary library(kLibrary);
    ASSERT_TRUE(library.Loaded()) << library.Error();
    std::string text, file;
    const fs::path folder = fs::temp_directory_path() / ("no-shm-" + std::to_string(getpid()));
    fs::create_directories(folder);
    {
        // Without this extension the library cannot share memory with the server and has to fetch
        // each picture over the connection.
        PrivateXServer server({"-extension", "MIT-SHM"}, "320x240x24");
        ASSERT_TRUE(server.Running());
        TestRecord record(folder.string(), 0, 0, 64, 64, 10);
        // Made after the server and before init, so that it catches what the library logs while it
        // connects.
        StderrCapture log;
        library.init(record.Get());
        library.start();
        std::this_thread::sleep_for(300ms);
        library.stop();
        library.wait();
        file = record.VideoFile();
        library.free();
        // Taken inside the block, since the capture ends with it. The checks come after DISPLAY
        // has been put back.
        text = log.Text();
    }
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_NE(text.find("MIT-SHM"), std::string::npos) << text;
    EXPECT_FALSE(DecodeAll(file).empty());
    fs::remove_all(folder);
}

TEST(ScreenCaptureWithoutSharedMemory, ADepthOtherThan32BitsFailsInit) {
    const std::string display = std::getenv("DISPLAY");
    ScreenLibrary library(kLibrary);
    ASSERT_TRUE(library.Loaded()) << library.Error();
    std::string text;
    {
        // The same small screen, but 16 bits deep, so that its pixels are not in the four-byte
        // form the library works with.
        PrivateXServer server({}, "320x240x16");
        ASSERT_TRUE(server.Running());
        TestRecord record("/tmp", 0, 0, 64, 64, 10);
        StderrCapture log;
        library.init(record.Get());
        // Init has failed by now; start, stop and wait must still return, and no file may come of
        // them.
        library.start();
        library.stop();
        library.wait();
        EXPECT_TRUE(record.VideoFile().empty());
        library.free();
        text = log.Text();
    }
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_NE(text.find("not 32 bits wide"), std::string::npos) << text;
}

} // namespace
} // namespace rf::capturetest
