// The single-file preview player over the real engine and SDL's dummy sound driver, playing
// generated files into an offscreen host window whose message loop this thread runs.
#include "playback/SDLPreviewPlayer.h"

#include "engine_api/Engine.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/TextConversion.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/platform/win/TempFolder.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs a preview player against a real window and checks it by three routes: callbacks collected
// in Notices, window messages collected in HostWnd, and pixels read back from the window.
// OpenPlayer ties the three together, and Load starts a file and waits for its answer. Messages
// reach the host only while the test thread pumps, so waiting goes through PumpPlayerUntil or
// PumpFor rather than a plain sleep. Notices has a lock so that callbacks from another thread
// cannot collide with the test's reads, and Read runs a function under it and returns the result
// by value. The function passed to Read must not call Read on the same object, as the mutex is not
// recursive.
struct Notices {
    std::mutex lock;
    std::vector<int> opened;
    int started = 0;
    int stopped = 0;
    std::vector<std::pair<int, int>> ranges;
    std::vector<std::pair<int, int>> frames; // index, flag
    std::vector<double> seconds;

    template <typename F>
    auto Read(F f) {
        const std::lock_guard guard(lock);
        return f();
    }
};

// The lambdas capture nothing and find their Notices through the context pointer, so each context
// in the player has to be set to a live Notices object.
SDLPreviewCallbacks RecordingCallbacks() {
    SDLPreviewCallbacks c;
    c.opened = [](void* n, int ok) {
        auto* self = static_cast<Notices*>(n);
        const std::lock_guard guard(self->lock);
        self->opened.push_back(ok);
    };
    c.started = [](void* n) {
        auto* self = static_cast<Notices*>(n);
        const std::lock_guard guard(self->lock);
        ++self->started;
    };
    c.stopped = [](void* n) {
        auto* self = static_cast<Notices*>(n);
        const std::lock_guard guard(self->lock);
        ++self->stopped;
    };
    c.rangeKnown = [](void* n, int first, int last) {
        auto* self = static_cast<Notices*>(n);
        const std::lock_guard guard(self->lock);
        self->ranges.emplace_back(first, last);
    };
    c.frameShown = [](void* n, int frame, int flag) {
        auto* self = static_cast<Notices*>(n);
        const std::lock_guard guard(self->lock);
        self->frames.emplace_back(frame, flag);
    };
    c.secondsShown = [](void* n, double s) {
        auto* self = static_cast<Notices*>(n);
        const std::lock_guard guard(self->lock);
        self->seconds.push_back(s);
    };
    return c;
}

// The preview window's part: draws on 3024 and writes down the player's other messages.
class HostWnd : public CWnd {
public:
    // Not owned. The host must not be pumped after the player is destroyed while this still points
    // to it.
    CSDLPreviewPlayer* player = nullptr;
    std::vector<std::pair<UINT, LPARAM>> messages;
    int renders = 0;

    // A popup without border or caption has a client area as large as the window, so the sizes
    // given here are the ones the letterbox rectangles are worked out from.
    bool Make(int width, int height) {
        return CreateEx(0, AfxRegisterWndClass(0), L"host", WS_POPUP | WS_VISIBLE,
                        RECT{0, 0, width, height}, nullptr, 0) != FALSE;
    }
    int Count(UINT message) const {
        int n = 0;
        for (const auto& m : messages)
            n += m.first == message;
        return n;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Drawing happens inside the message, on the thread that pumps. A higher render count
        // therefore means that RenderFrame has returned, if a player was set.
        if (message == kPreviewRenderMessage) {
            ++renders;
            if (player)
                player->RenderFrame();
            return 0;
        }
        // Relies on the player's message numbers lying in one block between these two constants. A
        // message inside the block is recorded with its lParam and goes no further.
        if (message >= kPreviewSoundUsedMessage && message <= kPreviewEndClearedMessage) {
            messages.emplace_back(message, lParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// For checks that something does not happen, or happens only once: it always runs the full time,
// so a late or repeated message can still arrive and be counted.
void PumpFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        rf::mfc::test::PumpMessages();
        std::this_thread::sleep_for(2ms);
    }
}

// Runs the host's messages until the condition holds or ten seconds pass.
bool PumpPlayerUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The condition is tested before anything is pumped. If it already holds, messages still in
    // the queue stay there, which is why several tests call PumpFor before they count messages.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        rf::mfc::test::PumpMessages();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

struct WrittenClip {
    std::wstring path;
    bool available = false;
    std::string why;
};

// The path is filled in even when writing fails, so callers must look at available first; why is
// handed to the writer for the reason.
WrittenClip WriteClip(const TempFolder& folder, const std::string& name,
                      rf::testmedia::MediaSpec spec) {
    WrittenClip clip;
    const std::string path = folder.File(name);
    clip.available = rf::testmedia::WriteMedia(path, spec, &clip.why);
    clip.path = Utf8ToWide(path);
    return clip;
}

const TempFolder& Folder() {
    // Lives until the process ends, because the clips kept in static variables point to files
    // inside it and are shared by several tests.
    static TempFolder folder;
    return folder;
}

// 160 x 120, 45 numbered frames at 30 per second with a tone: 1.5 s.
const WrittenClip& MovieClip() {
    // Written on the first call and reused afterwards. A failure is remembered as well, so later
    // tests skip without trying again.
    static const WrittenClip clip = [] {
        rf::testmedia::MediaSpec spec;
        spec.frameCount = 45;
        return WriteClip(Folder(), "movie.mp4", spec);
    }();
    return clip;
}

const WrittenClip& ToneClip() {
    static const WrittenClip clip = [] {
        rf::testmedia::MediaSpec spec;
        spec.container = rf::testmedia::Container::Wav;
        spec.withVideo = false;
        spec.frameCount = 30; // 1 s
        return WriteClip(Folder(), "tone.wav", spec);
    }();
    return clip;
}

// The number the host window shows in the 4 x 4 block pattern, read at block centres of the
// picture's rectangle, for a picture turned clockwise by rotation; -1 when a block is grey.
int ShownNumber(HWND hwnd, const RECT& dest, int rotation) {
    int number = 0;
    const double w = dest.right - dest.left;
    const double h = dest.bottom - dest.top;
    for (int bit = 0; bit < 16; ++bit) {
        // The bit number counts blocks row by row, and the half puts the sample in the middle of
        // one. Bit 6 is column 2, row 1, giving u 0.625 and v 0.375; in a 320 x 240 rectangle that
        // is pixel 200, 90.
        const double u = (bit % 4 + 0.5) / 4.0; // unturned, from the top left
        const double v = (bit / 4 + 0.5) / 4.0;
        double x = u;
        double y = v;
        // A clockwise quarter turn carries the top row to the right edge: bit 0 at u 0.125, v
        // 0.125 is read at x 0.875, y 0.125. Values other than 90 are read as unturned.
        if (rotation == 90) {
            x = 1.0 - v;
            y = u;
        }
        const DWORD pixel =
            rf::mfc::test::WindowPixel(hwnd, dest.left + int(x * w), dest.top + int(y * h));
        const int green = (pixel >> 8) & 0xFF;
        // Above 160 the bit is set, up to 96 it is clear, and between them the picture counts as
        // unreadable. An entirely black window reads as 0, not -1, so the tests compare with frame
        // numbers other than 0.
        if (green > 160)
            number |= 1 << bit;
        else if (green > 96)
            return -1;
    }
    return number;
}

class SDLPreviewPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!MovieClip().available)
            GTEST_SKIP() << MovieClip().why;
        rf::mfc::test::EnsureApplication();
        engine = QorVE::GetQorVedioEngine(QorVE::kEngineModelMain);
        ASSERT_TRUE(engine);
    }

    // Opens a player into a new host of the size and loads the file.
    std::unique_ptr<CSDLPreviewPlayer> OpenPlayer(HostWnd& host, Notices& notices, int width,
                                                  int height, int videoReader = 1,
                                                  int rotation = 0) {
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and this
        // function has to return the player.
        EXPECT_TRUE(host.Make(width, height));
        auto player = std::make_unique<CSDLPreviewPlayer>();
        host.player = player.get();
        player->SetCallbacks(RecordingCallbacks());
        SDLPreviewCallbackContexts contexts;
        // All callbacks share one Notices. It and the host must outlive the player, so tests
        // declare both before it.
        for (void*& c : contexts.context)
            c = &notices;
        player->SetCallbackContexts(contexts);
        EXPECT_TRUE(player->Open(host.GetSafeHwnd(), engine, videoReader, rotation));
        return player;
    }
    // Counts the opened notices first and waits for one more, which makes it usable for a second
    // load too. True means the player answered, not that the file opened: a missing file also
    // returns true, with 0 as the last entry in opened.
    static bool Load(CSDLPreviewPlayer& player, Notices& notices, const std::wstring& path) {
        const size_t before = notices.Read([&] { return notices.opened.size(); });
        player.Load(path);
        return PumpPlayerUntil(
            [&] { return notices.Read([&] { return notices.opened.size(); }) > before; });
    }

    QorVE::IQorVideoEngine* engine = nullptr;
};

TEST_F(SDLPreviewPlayerTest, PlaysPictureAndSoundToTheEndAndReportsItOnce) {
    HostWnd host;
    Notices notices;
    auto player = OpenPlayer(host, notices, 320, 240);
    ASSERT_TRUE(Load(*player, notices, MovieClip().path));
    EXPECT_EQ(notices.opened.back(), 1);
    ASSERT_EQ(notices.ranges.size(), 1u);
    // The range is inclusive: 45 frames are numbered 0 to 44.
    EXPECT_EQ(notices.ranges[0], std::make_pair(0, 44));
    EXPECT_TRUE(player->HasVideo());
    EXPECT_TRUE(player->HasSound());
    EXPECT_EQ(player->GetTextureSize().cx, 160);
    EXPECT_EQ(player->GetTextureSize().cy, 120);
    EXPECT_EQ(player->GetFrameRate(), 30);

    player->Play();
    // Nothing is pumped between Play and this check, so the started notice has to come before Play
    // returns.
    EXPECT_EQ(notices.started, 1);
    ASSERT_TRUE(PumpPlayerUntil([&] { return host.Count(kPreviewEndMessage) > 0; }));
    PumpFor(300);
    EXPECT_EQ(host.Count(kPreviewEndMessage), 1);
    EXPECT_EQ(host.Count(kPreviewSoundUsedMessage), 0); // positions come from the pictures
    const auto frames = notices.Read([&] { return notices.frames; });
    // Deliberately loose, as is the 40 below: a slow machine may miss pictures during playback.
    // The order must still hold, though a frame may be reported twice.
    ASSERT_GT(frames.size(), 10u);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_GE(frames[i].first, frames[i - 1].first);
        EXPECT_EQ(frames[i].second, 1);
    }
    EXPECT_GE(frames.back().first, 40);
    // Upright, letterboxed into the whole window, the last picture shown.
    const RECT dest = player->GetDestinationRect();
    EXPECT_EQ(dest.left, 0);
    EXPECT_EQ(dest.right, 320);
    // Compares with the last frame reported instead of a fixed 44, so the test checks that report
    // and picture agree even if the final frames were missed.
    EXPECT_EQ(ShownNumber(host.GetSafeHwnd(), dest, 0), frames.back().first);
    player->Stop();
    EXPECT_EQ(notices.stopped, 1);
    player->Close();
}

TEST_F(SDLPreviewPlayerTest, SoundOnlyReportsUsedBuffersAndSeeksAtThirtyFramesASecond) {
    if (!ToneClip().available)
        GTEST_SKIP() << ToneClip().why;
    HostWnd host;
    Notices notices;
    auto player = OpenPlayer(host, notices, 200, 100, 0);
    ASSERT_TRUE(Load(*player, notices, ToneClip().path));
    EXPECT_EQ(notices.opened.back(), 1);
    EXPECT_FALSE(player->HasVideo());
    EXPECT_TRUE(player->HasSound());
    EXPECT_EQ(player->GetTextureSize().cx, 0);
    // Without pictures the length is still counted in thirtieths: 1 s gives frames 0 to 29.
    EXPECT_EQ(notices.ranges.back(), std::make_pair(0, 29));
    player->Play();
    ASSERT_TRUE(PumpPlayerUntil([&] { return host.Count(kPreviewEndMessage) > 0; }));
    ASSERT_GT(host.Count(kPreviewSoundUsedMessage), 1);
    // Starts below zero so that a first position of 0 is accepted.
    LPARAM previous = -1;
    for (const auto& [message, frame] : host.messages)
        if (message == kPreviewSoundUsedMessage) {
            EXPECT_GE(frame, previous);
            previous = frame;
        }
    EXPECT_EQ(host.renders, 0); // no frame timer for sound alone

    player->Seek(15);
    ASSERT_TRUE(PumpPlayerUntil([&] {
        return notices.Read(
            [&] { return !notices.frames.empty() && notices.frames.back().first == 15; });
    }));
    // With sound alone a seek reports flag 1, whereas the seeks in the movie tests report 0. The
    // position in seconds is 15 / 30.
    EXPECT_EQ(notices.frames.back().second, 1);
    EXPECT_DOUBLE_EQ(notices.seconds.back(), 0.5);
    player->Close();
}

TEST_F(SDLPreviewPlayerTest, SeeksShowTheFrameReportTheEndAndCarryOutOnlyTheNewest) {
    HostWnd host;
    Notices notices;
    auto player = OpenPlayer(host, notices, 160, 120);
    ASSERT_TRUE(Load(*player, notices, MovieClip().path));
    // Before the first notice it answers -1, -1, which matches none of the expected pairs, so the
    // waits can use it at once.
    auto lastFrame = [&] {
        return notices.Read([&] {
            return notices.frames.empty() ? std::make_pair(-1, -1) : notices.frames.back();
        });
    };

    player->Seek(30);
    ASSERT_TRUE(PumpPlayerUntil([&] { return lastFrame() == std::make_pair(30, 0); }));
    EXPECT_DOUBLE_EQ(notices.Read([&] { return notices.seconds.back(); }), 1.0);
    // The frame notice may come before the window is drawn. Waiting for one more render makes sure
    // the pixels are read after a draw that followed the notice.
    const int renders = host.renders;
    ASSERT_TRUE(PumpPlayerUntil([&] { return host.renders > renders; }));
    EXPECT_EQ(ShownNumber(host.GetSafeHwnd(), player->GetDestinationRect(), 0), 30);
    // Frame 30 at 30 per second is one whole second, leaving no frames over.
    EXPECT_EQ(player->GetCurrentTime().seconds, 1);
    EXPECT_EQ(player->GetCurrentTime().frames, 0);

    player->Seek(44); // the last frame: the end is reached
    ASSERT_TRUE(PumpPlayerUntil([&] { return lastFrame() == std::make_pair(44, 0); }));
    // The end message travels through the window's queue apart from the frame notice, so it gets a
    // moment to arrive before it is counted.
    PumpFor(50);
    EXPECT_EQ(host.Count(kPreviewEndMessage), 1);
    player->Seek(10); // clears it
    ASSERT_TRUE(PumpPlayerUntil([&] { return lastFrame() == std::make_pair(10, 0); }));
    PumpFor(50);
    EXPECT_EQ(host.Count(kPreviewEndClearedMessage), 1);

    const size_t before = notices.Read([&] { return notices.frames.size(); });
    // The four seeks are issued back to back without pumping, so they can pile up while one is
    // being carried out.
    for (int frame = 5; frame <= 8; ++frame)
        player->Seek(frame);
    ASSERT_TRUE(PumpPlayerUntil([&] { return lastFrame() == std::make_pair(8, 0); }));
    // Leaves time for an older seek to show itself, either as a third notice or as a last frame
    // other than 8.
    PumpFor(100);
    const size_t carriedOut = notices.Read([&] { return notices.frames.size(); }) - before;
    EXPECT_LE(carriedOut, 2u); // the one under way when the others came, then the newest
    EXPECT_EQ(lastFrame(), std::make_pair(8, 0));
    player->Close();
}

TEST_F(SDLPreviewPlayerTest, LetterboxesThePictureIntoTheWindow) {
    struct Case {
        int width, height;
        RECT dest;
    };
    // The picture is 4:3. In 400 x 200 it becomes 266.67 wide with 66.67 at each side, hence 67 to
    // 333; in 200 x 400 it becomes 150 high with 125 above and below, hence 125 to 275.
    const Case cases[] = {
        {400, 200, {67, 0, 333, 200}},  // wider than 4:3: full height, centred across
        {200, 400, {0, 125, 200, 275}}, // taller: full width, centred down
        {320, 240, {0, 0, 320, 240}},   // the same aspect fills it
    };
    for (const Case& c : cases) {
        HostWnd host;
        Notices notices;
        auto player = OpenPlayer(host, notices, c.width, c.height);
        ASSERT_TRUE(Load(*player, notices, MovieClip().path));
        // Called directly so that the rectangle is read after a draw, without waiting for a render
        // message.
        player->RenderFrame();
        const RECT dest = player->GetDestinationRect();
        EXPECT_EQ(dest.left, c.dest.left) << c.width << "x" << c.height;
        EXPECT_EQ(dest.top, c.dest.top) << c.width << "x" << c.height;
        EXPECT_EQ(dest.right, c.dest.right) << c.width << "x" << c.height;
        EXPECT_EQ(dest.bottom, c.dest.bottom) << c.width << "x" << c.height;
        player->Close();
    }
}

TEST_F(SDLPreviewPlayerTest, TurnsARotatedVideoAndKeepsItsAspect) {
    rf::testmedia::MediaSpec spec;
    spec.frameCount = 15;
    spec.withSound = false;
    spec.rotation = 90;
    const WrittenClip clip = WriteClip(Folder(), "turned.mp4", spec);
    ASSERT_TRUE(clip.available) << clip.why;
    HostWnd host;
    Notices notices;
    // The rotation is given to the player as well as to the file: the 90 here has to match the one
    // in the spec.
    auto player = OpenPlayer(host, notices, 400, 300, 1, 90);
    ASSERT_TRUE(Load(*player, notices, clip.path));
    EXPECT_EQ(player->GetTextureSize().cx, 120);
    EXPECT_EQ(player->GetTextureSize().cy, 160);
    EXPECT_EQ(player->GetRequestedSize().cx, 160); // the engine is asked for the unturned size
    EXPECT_EQ(player->GetRequestedSize().cy, 120);
    player->Seek(7);
    ASSERT_TRUE(PumpPlayerUntil([&] {
        return notices.Read(
            [&] { return !notices.frames.empty() && notices.frames.back().first == 7; });
    }));
    const int renders = host.renders;
    ASSERT_TRUE(PumpPlayerUntil([&] { return host.renders > renders; }));
    const RECT dest = player->GetDestinationRect();
    // The turned picture is 120 x 160, so a height of 300 gives a width of 225. The 175 left over
    // are split into 87 on the left and 88 on the right.
    EXPECT_EQ(dest.left, 87);
    EXPECT_EQ(dest.right, 312);
    EXPECT_EQ(dest.bottom - dest.top, 300);
    // In 7 the first three blocks of the top row are set, which after the turn lie down the right
    // edge. A picture left unturned would give another number.
    EXPECT_EQ(ShownNumber(host.GetSafeHwnd(), dest, 90), 7);
    player->Close();
}

TEST_F(SDLPreviewPlayerTest, AVeryLargeVideoIsScaledByOneFactorAndPlaysAtTwelve) {
    rf::testmedia::MediaSpec spec;
    spec.width = 3840;
    spec.height = 2160;
    spec.frameCount = 2;
    spec.withSound = false;
    const WrittenClip clip = WriteClip(Folder(), "large.mp4", spec);
    ASSERT_TRUE(clip.available) << clip.why;
    HostWnd host;
    Notices notices;
    auto player = OpenPlayer(host, notices, 320, 180);
    ASSERT_TRUE(Load(*player, notices, clip.path));
    EXPECT_EQ(notices.opened.back(), 1);
    // Both sides shrink by 0.75: 3840 to 2880 and 2160 to 1620. Two frames are enough for the file
    // because the test never plays it.
    EXPECT_EQ(player->GetTextureSize().cx, 2880);
    EXPECT_EQ(player->GetTextureSize().cy, 1620);
    EXPECT_EQ(player->GetRequestedSize().cx, 2880);
    EXPECT_EQ(player->GetRequestedSize().cy, 1620);
    EXPECT_EQ(player->GetFrameRate(), 12);
    player->Close();
}

TEST_F(SDLPreviewPlayerTest, ASecondPlayerTakesTheServiceOverAndTheFirstPlaysAgainAfterIt) {
    if (!ToneClip().available)
        GTEST_SKIP() << ToneClip().why;
    HostWnd videoHost;
    HostWnd soundHost;
    Notices videoNotices;
    Notices soundNotices;
    auto video = OpenPlayer(videoHost, videoNotices, 160, 120);
    auto sound = OpenPlayer(soundHost, soundNotices, 160, 120, 0);
    ASSERT_TRUE(Load(*video, videoNotices, MovieClip().path));
    video->Play();
    ASSERT_TRUE(Load(*sound, soundNotices, ToneClip().path));
    // The video was playing when the sound was loaded; that load alone stops it, before the second
    // player has been told to play.
    EXPECT_TRUE(video->IsStopped());
    PumpFor(50);
    EXPECT_EQ(videoHost.Count(kPreviewEndMessage), 1); // its host stops and loads again
    sound->Play();
    ASSERT_TRUE(PumpPlayerUntil([&] { return soundHost.Count(kPreviewEndMessage) > 0; }));

    video->Play(); // opens its file again
    // More than one, because the takeover already left an end message in this host; the second one
    // comes from playing the file to its end.
    ASSERT_TRUE(PumpPlayerUntil([&] { return videoHost.Count(kPreviewEndMessage) > 1; }))
        << video->GetErrorCode() << " frames " << videoNotices.frames.size() << " opened "
        << videoNotices.opened.size() << " stopped " << video->IsStopped();
    // The test loaded the video once, so the second entry comes from Play opening the file again.
    // The sound player is still open at that point and is closed only afterwards.
    EXPECT_EQ(videoNotices.Read([&] { return videoNotices.opened; }), (std::vector<int>{1, 1}));
    sound->Close();
    video->Close();
}

TEST_F(SDLPreviewPlayerTest, FailuresKeepTheirCodesAndPlayDoesNotWaitForEver) {
    HostWnd host;
    Notices notices;
    auto player = OpenPlayer(host, notices, 160, 120);
    ASSERT_TRUE(Load(*player, notices, L"/no/such/file.mp4"));
    EXPECT_EQ(notices.opened.back(), 0);
    EXPECT_EQ(player->GetErrorCode(), kPreviewErrorOpen);
    player->Play(); // returns at once: the open failed
    // The started notice comes even though there is nothing to play, so a host cannot take it as
    // proof that the file opened.
    EXPECT_EQ(notices.started, 1);
    player->Close();

    CSDLPreviewPlayer noWindow;
    EXPECT_FALSE(noWindow.Open(nullptr, engine, 1, 0));
    EXPECT_EQ(noWindow.GetErrorCode(), kPreviewErrorNoWindow);
    HostWnd other;
    // A real window is used here so that the missing engine is the only thing that can make Open
    // fail, and the code can be told from the one for a missing window.
    ASSERT_TRUE(other.Make(10, 10));
    CSDLPreviewPlayer noEngine;
    EXPECT_FALSE(noEngine.Open(other.GetSafeHwnd(), nullptr, 1, 0));
    EXPECT_EQ(noEngine.GetErrorCode(), kPreviewErrorNoEngine);
}

} // namespace
