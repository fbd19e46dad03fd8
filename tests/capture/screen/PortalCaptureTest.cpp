// The screen library in a Wayland session: through the fake screen-cast portal on a private
// session bus, with the producer's pictures coming over a private PipeWire.
#include "capture/screen/PortalSource.h"
#include "platform/win/DesktopSession.h"
#include "tests/capture/screen/DecodedFrames.h"
#include "tests/capture/screen/ScreenLibrary.h"
#include "tests/capture/screen/StderrCapture.h"
#include "tests/support/PortalDesktop.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace rf::capturetest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both macros must expand to string literals, which the compiler joins with the slash into one
// path.
constexpr const char* kLibrary = RF_TEST_PROGRAM_DIR "/" RF_SCREEN_CAPTURE_LIBRARY;
// The producer's quarters and its pointer.
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
const Rgb kMagenta{255, 0, 255};

// Each test calls Start itself, because the portal's settings differ from test to test. The
// members are destroyed in reverse order, so the desktop goes before the library object does.
class PortalCaptureTest : public ::testing::Test {
protected:
    // The monitor the portal shares lies at (100, 50) on the desktop.
    void Start(std::map<std::string, std::string> portal = {}) {
        // emplace leaves a key that is already there alone, so a test can pass a position of its
        // own.
        portal.emplace("FAKE_PORTAL_POSITION", "100,50");
        desktop_ = std::make_unique<rf::testing::PortalDesktop>(portal);
        // An ASSERT leaves only the function it stands in. The tests therefore wrap Start in
        // ASSERT_NO_FATAL_FAILURE, or they would run on without a desktop.
        ASSERT_TRUE(desktop_->Ready()) << desktop_->Error();
        ASSERT_TRUE(library_.Loaded()) << library_.Error();
        ASSERT_NE(library_.failure, nullptr);
        // The recording gets a folder below the desktop's own, so that a test can ask whether the
        // library left a file in it.
        folder_ = fs::path(desktop_->Folder()) / "recording";
        fs::create_directories(folder_);
    }

    // Init (failing the test when the library refuses), Start, during(), Stop, Wait; the file.
    std::string Record(TestRecord& record, const std::function<void()>& during) {
        library_.init(record.Get());
        // This does not end the run, so stop, wait and free still follow a refused init.
        EXPECT_EQ(library_.Failure(), "");
        library_.start();
        during();
        library_.stop();
        library_.wait();
        const std::string file = record.VideoFile();
        library_.free();
        return file;
    }

    ScreenLibrary library_{kLibrary};
    std::unique_ptr<rf::testing::PortalDesktop> desktop_;
    fs::path folder_;
};

TEST_F(PortalCaptureTest, TheFileShowsTheProducersPicturesCutAtTheRegionWithThePointer) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // 80 and 60 pixels into the monitor: the quarters meet at (80, 60) of the picture.
    TestRecord record(folder_.string(), 180, 110, 160, 120, 15);
    const std::string file = Record(record, [] { std::this_thread::sleep_for(2s); });
    const auto frames = DecodeAll(file);
    // Two seconds at 15 a second make about 30 frames; asking for 10 leaves room for a slow start.
    ASSERT_GE(frames.size(), 10u);
    EXPECT_EQ(frames.back().picture->Width(), 160);
    EXPECT_EQ(frames.back().picture->Height(), 120);
    const Frame& f = frames.back();
    // The four points lie well inside their quarters, away from the edges at x 80 and y 60 where
    // the encoder may blend colours.
    EXPECT_TRUE(Near(f.At(40, 30), kRed)) << f.At(40, 30);
    EXPECT_TRUE(Near(f.At(110, 30), kGreen)) << f.At(110, 30);
    EXPECT_TRUE(Near(f.At(40, 90), kBlue)) << f.At(40, 90);
    EXPECT_TRUE(Near(f.At(120, 90), kWhite)) << f.At(120, 90);
    // The pointer's metadata puts its 16 x 16 picture at (200, 60) of the monitor.
    EXPECT_TRUE(Near(f.At(128, 8), kMagenta)) << f.At(128, 8);
    // The region starts 80 and 60 pixels into the monitor, so the pointer covers x 120 to 135 and
    // y 0 to 15 of the picture. (128, 8) is inside it, and (150, 8) is beside it and shows the
    // quarter beneath.
    EXPECT_TRUE(Near(f.At(150, 8), kGreen)) << f.At(150, 8);

    const auto selected = desktop_->Calls("ScreenCast.SelectSources");
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_NE(selected[0].find("\"persist_mode\": 2"), std::string::npos) << selected[0];
    // The source types are bit flags of the portal's interface: 3 asks for monitors and windows
    // together.
    EXPECT_NE(selected[0].find("\"types\": 3"), std::string::npos) << selected[0];
    // The portal offers only metadata: the pointer is drawn from it.
    EXPECT_NE(selected[0].find("\"cursor_mode\": 4"), std::string::npos) << selected[0];
}

TEST_F(PortalCaptureTest, TheCursorIsEmbeddedWhereThePortalOffersIt) {
    // The cursor modes are bit flags too: 7 offers hidden (1), embedded (2) and metadata (4), and
    // the library is expected to choose 2.
    ASSERT_NO_FATAL_FAILURE(Start({{"FAKE_PORTAL_CURSOR_MODES", "7"}}));
    TestRecord record(folder_.string(), 180, 110, 160, 120, 15);
    const std::string file = Record(record, [] { std::this_thread::sleep_for(700ms); });
    const auto selected = desktop_->Calls("ScreenCast.SelectSources");
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_NE(selected[0].find("\"cursor_mode\": 2"), std::string::npos) << selected[0];
    const auto frames = DecodeAll(file);
    ASSERT_FALSE(frames.empty());
    // The compositor draws it into its pictures: the metadata is not drawn again.
    EXPECT_TRUE(Near(frames.back().At(128, 8), kGreen)) << frames.back().At(128, 8);
}

TEST_F(PortalCaptureTest, APauseLeavesNoGap) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // The region starts at the monitor's own corner, (100, 50) on the desktop.
    TestRecord record(folder_.string(), 100, 50, 64, 64, 10);
    library_.init(record.Get());
    const auto start = Clock::now();
    library_.start();
    std::this_thread::sleep_for(800ms);
    const auto paused = Clock::now();
    library_.pause();
    std::this_thread::sleep_for(1000ms);
    const auto resumed = Clock::now();
    // The same entry point pauses and resumes: the second call ends the pause.
    library_.pause();
    std::this_thread::sleep_for(800ms);
    library_.stop();
    const auto stopped = Clock::now();
    library_.wait();
    const std::string file = record.VideoFile();
    library_.free();
    // About 0.8 + 1.0 + 0.8 seconds pass and 1.0 of them is paused, which leaves about 1.6 seconds
    // of recording.
    const double recorded =
        std::chrono::duration<double>((stopped - start) - (resumed - paused)).count();
    const auto frames = DecodeAll(file);
    ASSERT_GE(frames.size(), 8u);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_LE(frames[i].seconds - frames[i - 1].seconds, 0.31) << "at frame " << i;
    // The last frame is shown for one period of 0.1 seconds, which its start time does not
    // include.
    EXPECT_NEAR(frames.back().seconds + 0.1, recorded, 0.3);
}

// The producer shows 30 pictures a second; recorded at 60, every other slot has no new one and
// gets the last again: the file keeps its rate, and the log line at the end counts the repeats.
TEST_F(PortalCaptureTest, SlotsWithoutANewPictureRepeatTheLastAndKeepTheRate) {
    ASSERT_NO_FATAL_FAILURE(Start());
    TestRecord record(folder_.string(), 100, 50, 64, 64, 60);
    // Set before the library is initialised, so that its log lines reach the standard error output
    // captured below.
    setenv("RF_DEBUG_OUTPUT", "1", 1);
    StderrCapture log;
    const std::string file = Record(record, [] { std::this_thread::sleep_for(1500ms); });
    const std::string text = log.Text();
    unsetenv("RF_DEBUG_OUTPUT");
    const auto frames = DecodeAll(file);
    // 1.5 seconds at 60 a second make about 90 slots.
    ASSERT_GE(frames.size(), 60u);
    for (size_t i = 1; i < frames.size(); ++i)
        EXPECT_NEAR(frames[i].seconds - frames[i - 1].seconds, 1.0 / 60, 0.001) << "at frame " << i;
    const std::size_t at = text.find(" of them the last repeated for a missed slot");
    ASSERT_NE(at, std::string::npos) << text;
    // The count stands between the last comma before the phrase and the phrase itself, so the
    // number is read two characters after that comma. About half of some 90 slots should be
    // repeats, and 20 is a low bound for that.
    const std::size_t comma = text.rfind(", ", at);
    EXPECT_GE(std::atoi(text.c_str() + comma + 2), 20) << text;
}

TEST_F(PortalCaptureTest, ACancelledPickerFailsInitWithItsReason) {
    // Response 1 is the portal's answer for a request the user cancelled.
    ASSERT_NO_FATAL_FAILURE(Start({{"FAKE_PORTAL_START_RESPONSE", "1"}}));
    TestRecord record(folder_.string(), 100, 50, 64, 64, 10);
    library_.init(record.Get());
    EXPECT_EQ(library_.Failure(), "The screen share was cancelled.");
    // The recorder may go on with these calls after a failed init, so they must return without a
    // recording.
    library_.start();
    library_.stop();
    library_.wait();
    EXPECT_EQ(record.VideoFile(), "");
    library_.free();
    EXPECT_EQ(library_.Failure(), "");
    EXPECT_TRUE(fs::is_empty(folder_));
    // Once the picker is cancelled, the library must not go on to ask the portal for the PipeWire
    // connection.
    EXPECT_EQ(desktop_->Calls("ScreenCast.OpenPipeWireRemote").size(), 0u);
}

TEST_F(PortalCaptureTest, TheProducerGoingAwayEndsTheFileCleanly) {
    ASSERT_NO_FATAL_FAILURE(Start());
    TestRecord record(folder_.string(), 100, 50, 64, 64, 10);
    library_.init(record.Get());
    library_.start();
    std::this_thread::sleep_for(800ms);
    // From here on no pictures arrive, while the library has not been told to stop.
    ASSERT_TRUE(desktop_->Steer("StopProducer"));
    // The recording ends by itself and says why.
    std::string failure;
    // Waits at most 200 times 50 ms, ten seconds, for the library to report the loss.
    for (int i = 0; i < 200 && failure.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        failure = library_.Failure();
    }
    EXPECT_NE(failure.find("stream"), std::string::npos) << failure;
    // Stop and wait are still called after the recording has ended by itself, and the file must be
    // complete after them.
    library_.stop();
    library_.wait();
    const std::string file = record.VideoFile();
    library_.free();
    const auto frames = DecodeAll(file);
    ASSERT_GE(frames.size(), 3u);
    // (10, 10) lies in the monitor's red quarter, so the last frame still holds the producer's
    // picture.
    EXPECT_TRUE(Near(frames.back().At(10, 10), kRed)) << frames.back().At(10, 10);
}

TEST_F(PortalCaptureTest, TheRestoreTokenIsKeptAndOfferedBackNextTime) {
    ASSERT_NO_FATAL_FAILURE(Start());
    TestRecord first(folder_.string(), 100, 50, 64, 64, 10);
    Record(first, [] { std::this_thread::sleep_for(300ms); });
    // The first recording had no token to offer; the one the portal handed out must be stored by
    // the time the recording is over.
    EXPECT_EQ(rf::capture::LoadScreenCastRestoreToken(), "token-1");
    TestRecord second(folder_.string(), 100, 50, 64, 64, 10);
    Record(second, [] { std::this_thread::sleep_for(300ms); });
    const auto selected = desktop_->Calls("ScreenCast.SelectSources");
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0].find("restore_token"), std::string::npos) << selected[0];
    EXPECT_NE(selected[1].find("\"restore_token\": \"token-1\""), std::string::npos) << selected[1];
    // A token is replaced after each use: the second recording offers token-1 and stores token-2
    // in its place.
    EXPECT_EQ(rf::capture::LoadScreenCastRestoreToken(), "token-2");
}

TEST(DesktopSessionTest, WaylandByEitherVariable) {
    const struct {
        const char* waylandDisplay;
        const char* sessionType;
        rf::DesktopSession session;
    } cases[] = {
        {"wayland-0", nullptr, rf::DesktopSession::Wayland},
        {nullptr, "wayland", rf::DesktopSession::Wayland},
        {"wayland-1", "x11", rf::DesktopSession::Wayland},
        {"", "x11", rf::DesktopSession::X11},
        {"", "Wayland", rf::DesktopSession::X11}, // the variable's value is lower case
        {nullptr, nullptr, rf::DesktopSession::X11},
        {nullptr, "tty", rf::DesktopSession::X11},
    };
    // A Wayland display name decides by itself, even against a session type of x11. Without one,
    // the session type has to be wayland.
    for (const auto& c : cases)
        EXPECT_EQ(rf::DesktopSessionOf(c.waylandDisplay, c.sessionType), c.session)
            << (c.waylandDisplay ? c.waylandDisplay : "(unset)") << " "
            << (c.sessionType ? c.sessionType : "(unset)");
}

// Which source the library opens, told by why it fails without a desktop: the portal's path
// needs the session bus, X11's the display.
TEST(CaptureSourceChoiceTest, TheScreenLibraryPicksX11OrThePortalBySession) {
    // Loaded once, before the variables are set, and used for all the cases, so the source has to
    // be chosen at init and not at load.
    ScreenLibrary library(kLibrary);
    ASSERT_TRUE(library.Loaded()) << library.Error();
    const fs::path folder =
        fs::temp_directory_path() / ("source-choice-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const struct {
        const char* waylandDisplay;
        const char* sessionType;
        const char* failure;
    } cases[] = {
        {"wayland-0", nullptr, "session bus"},
        {nullptr, "wayland", "session bus"},
        {nullptr, "x11", "X display"},
        {"", nullptr, "X display"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.waylandDisplay ? c.waylandDisplay : "(unset)") + " " +
                     (c.sessionType ? c.sessionType : "(unset)"));
        // A null value removes the variable, so neither the test's own environment nor the case
        // before shows through.
        const auto set = [](const char* name, const char* value) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        };
        set("WAYLAND_DISPLAY", c.waylandDisplay);
        set("XDG_SESSION_TYPE", c.sessionType);
        set("DISPLAY", ":31999");
        set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        // By now the display and the bus address both lead nowhere, so init fails whichever source
        // it picks, and the message tells which one it tried.
        TestRecord record(folder.string(), 0, 0, 64, 64, 10);
        library.init(record.Get());
        EXPECT_NE(library.Failure().find(c.failure), std::string::npos) << library.Failure();
        // Ends this case's use of the library, so that the next init starts afresh.
        library.free();
    }
    fs::remove_all(folder);
}

} // namespace
} // namespace rf::capturetest
