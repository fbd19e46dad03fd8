/*
 * Checks that messages posted from worker threads reach a window on its own thread through its
 * queue, first with the poster alone, then with the thumbnail queue and the media bin using it.
 * The fixture's recording window notes what arrives, and WaitFor pumps the queue until a given
 * message is there. Nothing arrives without a pump, so a test can look at the state between
 * posting and delivery. The default media bin services are shared state, which the teardown
 * resets.
 */
#include "app/WindowMessagePoster.h"

#include "document/FrameRequestQueue.h"
#include "document/GeometryHelpers.h"
#include "document/MediaFrameCacheManager.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "imaging/DIBFactory.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/mfc/RecordingWnd.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A cache that already holds the frame of media 3 at 1 s.
std::shared_ptr<CMediaFrameCacheManager> CacheHoldingOneFrame() {
    // The factory must exist before GetDIB is called on it below.
    CreateDIBFactory();
    auto cache = std::make_shared<CMediaFrameCacheManager>(nullptr, CFrameCacheBudget{1e6, 4});
    cache->Insert(MakeFrameKey(3, CTimeStamp(1, 0)),
                  GetDIBFactory()->GetDIB(4, 4, 32, 0, nullptr, nullptr, FALSE, 0));
    return cache;
}

class WindowMessagePosterTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The workers poll on the real clock here.
        rf::mfc::test::UseManualClock(false);
        ASSERT_TRUE(main.CreatePopup({0, 0, 300, 200}));
    }
    // One test destroys the window itself, so the handle is checked first. The default services
    // are then emptied, so that documents made by later tests do not post to this window.
    void TearDown() override {
        if (main.m_hWnd)
            main.DestroyWindow();
        SetDefaultMediaBinServices(CMediaBinServices());
        WindowTest::TearDown();
    }
    // Handles the queue until the window has the message, for at most two seconds.
    bool WaitFor(UINT message) {
        // The deadline turns a lost message into a failed assertion instead of an endless wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < until) {
            rf::mfc::test::PumpMessages();
            if (main.Count(message))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    RecordingWnd main;
};

TEST_F(WindowMessagePosterTest, AMessagePostedFromAnotherThreadArrivesOnTheWindowsThread) {
    CWindowMessagePoster poster;
    std::atomic<BOOL> posted{FALSE};
    std::thread worker([&] { posted = poster.Post(main.m_hWnd, kMsgFrameCached, 42, 0); });
    // The join comes before the count below: the post is finished by then, and since no pump has
    // run the message can only be waiting in the queue.
    worker.join();
    EXPECT_TRUE(posted.load());
    EXPECT_EQ(main.Count(kMsgFrameCached), 0) << "queued, not sent";
    ASSERT_TRUE(WaitFor(kMsgFrameCached));
    EXPECT_EQ(main.Last(kMsgFrameCached)->wParam, 42u);
}

TEST_F(WindowMessagePosterTest, AWindowThatIsGoneTakesNothing) {
    CWindowMessagePoster poster;
    // The handle is copied first, because the window object does not keep it after DestroyWindow.
    const HWND gone = main.m_hWnd;
    main.DestroyWindow();
    EXPECT_FALSE(poster.Exists(gone));
    EXPECT_FALSE(poster.Post(gone, kMsgFrameCached, 1, 0));
    EXPECT_FALSE(poster.Exists(nullptr));
    EXPECT_FALSE(poster.Post(nullptr, kMsgFrameCached, 1, 0));
    // A message queued by mistake would be dispatched here.
    rf::mfc::test::PumpMessages();
}

TEST_F(WindowMessagePosterTest, TheThumbnailWorkerTellsTheMainWindowTheClipsId) {
    CFrameRequestQueue queue(CacheHoldingOneFrame(), std::make_shared<CWindowMessagePoster>(),
                             main.m_hWnd);
    // Media 3 at 1 s matches the key in the cache, so the frame is already there. The window is
    // told 17, the clip's id, and not the media id 3.
    ASSERT_TRUE(queue.QueueFrameRequest(3, CTimeStamp(1, 0), PackSize(120, 70), 17));
    ASSERT_TRUE(WaitFor(kMsgFrameCached));
    EXPECT_EQ(main.Last(kMsgFrameCached)->wParam, 17u);
    queue.Stop();
}

TEST_F(WindowMessagePosterTest, InstalledForNewDocumentsTheBinWindowHearsOfAddedItems) {
    // The poster goes in before the document is constructed, because it is installed as a default
    // for documents made later.
    InstallMediaBinPoster(main.m_hWnd);
    RecordingWnd binWindow;
    ASSERT_TRUE(binWindow.CreatePopup({0, 200, 300, 400}));
    {
        CTDocument document;
        CMediaInfoManager& bin = *document.GetMediaInfoManager();
        bin.SetBinWindow(binWindow.m_hWnd);
        // Even empty lists are announced, so no media files are needed.
        bin.AddItems({});
        bin.RemoveItems({});
        // The workers stop before the document leaves its scope. The two messages are already
        // queued by then and arrive at the pump below.
        document.GetMediaInfoManager()->StopWorkers();
    }
    rf::mfc::test::PumpMessages();
    // The comparison is exact: one message of each kind, added before removed.
    EXPECT_EQ(binWindow.Only({kMsgMediaItemsAdded, kMsgMediaItemsRemoved}),
              (std::vector<UINT>{kMsgMediaItemsAdded, kMsgMediaItemsRemoved}));
    binWindow.DestroyWindow();
}

} // namespace
