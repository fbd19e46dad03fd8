// The boundary frames of transitions decoded into the main frame's cache, and the media bin's
// thumbnail worker decoding a real clip's frame into its cache and telling the main window.
#include "library/DecodeMediaThread.h"

#include "FrameCacheTestSupport.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/FrameRequestQueue.h"
#include "document/MediaInfo.h"
#include "document/TTrack.h"
#include "effects/Direct2DManager.h"
#include "platform/win/Clock.h"
#include "platform/win/DebugOutput.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Transition = std::shared_ptr<CTransitionProperty>;

// A committed half of ten frames at the clip's edge, paired by the key text.
Transition AddHalf(PictureClip& clip, int direction, const wchar_t* key) {
    CPropertyController& controller = *clip.GetPropertyController();
    // CreateProperty is asked for the transition type, and the cast gives access to the
    // transition's own setters used below.
    auto half = std::dynamic_pointer_cast<CTransitionProperty>(
        CPropertyController::CreateProperty(&controller, kTransitionPropertyType, 10));
    half->SetDirection(direction);
    half->SetPending(0);
    half->ApplyDuration(CTimeStamp(0, 10));
    // The key is what joins two halves: tests that want a pair give the same text to both clips,
    // and a half whose key nobody else has stays without a partner.
    half->SetConnectionKey(CString(key));
    // The begin half sits at the clip's start and the end half at its end, so a cut between two
    // clips needs an end half on the left clip and a begin half on the right one.
    if (direction == CTransitionProperty::kBegin)
        controller.GetTransitionController()->SetBegin(half);
    else
        controller.GetTransitionController()->SetEnd(half);
    return half;
}

// Counts the repaints asked for while frames are decoded. The counter is atomic because the
// callback can run on the decoding thread.
class DecodeMediaThreadTest : public FrameCacheTest {
protected:
    void SetUp() override {
        FrameCacheTest::SetUp();
        SetCanvasRepaintCallback([this] { ++repaints; });
    }
    void TearDown() override {
        // The callback captures this fixture, so it is removed before the base class is torn down
        // and the counter goes away.
        SetCanvasRepaintCallback(nullptr);
        FrameCacheTest::TearDown();
    }
    std::atomic<int> repaints{0};

    // still [0, 2 s] | video [2 s, 3 s 10 f] playing 0 s 10 f .. 1 s 20 f of the file.
    struct StillThenVideo {
        CTTrack track{nullptr};
        std::shared_ptr<PictureClip> still, video;
    };
    std::unique_ptr<StillThenVideo> PlaceStillThenVideo(CMediaInfo& stillItem,
                                                        CMediaInfo& videoItem) {
        // Built on the heap, so the track keeps one address from the moment the clips are added
        // until the test ends.
        auto placed = std::make_unique<StillThenVideo>();
        placed->still =
            std::make_shared<PictureClip>(&m_document, &stillItem, kElementImage, SIZE{40, 30});
        placed->video =
            std::make_shared<PictureClip>(&m_document, &videoItem, kElementVideo, SIZE{160, 120});
        placed->still->SetBegin(CTimeStamp(0, 0));
        placed->still->SetEnd(CTimeStamp(2, 0));
        placed->video->SetBegin(CTimeStamp(2, 0));
        placed->video->SetEnd(CTimeStamp(3, 10));
        // The trim has the length of the clip on the track: 1 s 20 f less 0 s 10 f is 1 s 10 f, as
        // is 3 s 10 f less 2 s.
        placed->video->SetInPoint(CTimeStamp(0, 10));
        placed->video->SetInternalEnd(CTimeStamp(1, 20));
        placed->track.AddChild(placed->still);
        placed->track.AddChild(placed->video);
        return placed;
    }
};

TEST_F(DecodeMediaThreadTest, BothSidesOfATransitionBetweenAStillAndAVideoAreCached) {
    const std::string videoPath = Video("sound.mp4", SmallVideo());
    RF_REQUIRE_FILE(videoPath);
    const std::shared_ptr<CMediaInfo> stillItem = Import(Png("left.png", 40, 30));
    const std::shared_ptr<CMediaInfo> videoItem = Import(videoPath);
    ASSERT_TRUE(stillItem && videoItem);
    // DecodeMediaThread is given nothing but clips, so it finds this cache as the main frame's. It
    // has to exist before decoding starts, and the pointer kept here is used to look inside
    // afterwards.
    const auto main = CreateMainFrameCache(Engine(), CFrameCacheBudget{1e8, 10});

    // still [0, 2 s] | video [2 s, 3 s 10 f] playing 0 s 10 f .. 1 s 20 f of the file.
    const std::unique_ptr<StillThenVideo> placed = PlaceStillThenVideo(*stillItem, *videoItem);
    const std::shared_ptr<PictureClip>& still = placed->still;
    const std::shared_ptr<PictureClip>& video = placed->video;
    const Transition out = AddHalf(*still, CTransitionProperty::kEnd, L"1:5:2");
    const Transition in = AddHalf(*video, CTransitionProperty::kBegin, L"1:5:2");
    // Checked before decoding, so that halves which fail to pair are not mistaken for a decoder
    // that stored nothing.
    ASSERT_EQ(in->FindPartnerTransition(), out.get()) << "the halves must pair";

    // The thread gets its own vector of shared pointers, which keeps the clips alive while it
    // runs. Joining it first means the cache and the counter are read after the last frame is in.
    std::thread worker(DecodeMediaThread, std::vector<std::shared_ptr<CTElement>>{still, video});
    worker.join();

    // The video's begin transition wants the still (time 0); the still's end transition wants
    // the video's first frame, its in-point.
    const CFrameKey stillFrame = MakeFrameKey(stillItem->GetId(), CTimeStamp());
    const CFrameKey videoFrame = MakeFrameKey(videoItem->GetId(), CTimeStamp(0, 10));
    EXPECT_TRUE(main->Lookup(stillFrame));
    EXPECT_TRUE(main->Lookup(videoFrame));
    // Just the two boundary frames are stored, none of the frames between them, and each stored
    // frame asks for one repaint.
    EXPECT_EQ(main->GetCount(), 2);
    EXPECT_EQ(repaints.load(), 2);
    CDIBPtr frame;
    ASSERT_TRUE(main->GetFrame(videoFrame, frame, 1));
    EXPECT_EQ(frame->GetWidth(), 160) << "fitted into the clip's working size";
    EXPECT_EQ(frame->GetHeight(), 120);
}

TEST_F(DecodeMediaThreadTest, ABeginTransitionAsksForThePartnerVideosLastFrame) {
    const std::string videoPath = Video("sound.mp4", SmallVideo());
    RF_REQUIRE_FILE(videoPath);
    const std::shared_ptr<CMediaInfo> videoItem = Import(videoPath);
    const std::shared_ptr<CMediaInfo> stillItem = Import(Png("right.png", 40, 30));
    ASSERT_TRUE(stillItem && videoItem);
    const auto main = CreateMainFrameCache(Engine(), CFrameCacheBudget{1e8, 10});

    // video [0, 1 s] playing 0 .. 1 s 6 f of the file | still [1 s, 3 s].
    CTTrack track(nullptr);
    auto video =
        std::make_shared<PictureClip>(&m_document, videoItem.get(), kElementVideo, SIZE{80, 60});
    auto still =
        std::make_shared<PictureClip>(&m_document, stillItem.get(), kElementImage, SIZE{40, 30});
    video->SetBegin(CTimeStamp(0, 0));
    // The video ends at 1 s 6 f both on the track and in its file, and the still starts at that
    // same time, so the two clips touch.
    video->SetEnd(CTimeStamp(1, 6));
    video->SetInPoint(CTimeStamp(0, 0));
    video->SetInternalEnd(CTimeStamp(1, 6));
    still->SetBegin(CTimeStamp(1, 6));
    still->SetEnd(CTimeStamp(3, 0));
    track.AddChild(video);
    track.AddChild(still);
    AddHalf(*video, CTransitionProperty::kEnd, L"1:9:2");
    AddHalf(*still, CTransitionProperty::kBegin, L"1:9:2");

    // Called directly, without a thread: the function returns when its list is done, so the cache
    // can be read at once.
    DecodeMediaThread({video, still});

    // 1 s 6 f less one frame.
    CDIBPtr frame;
    ASSERT_TRUE(main->GetFrame(MakeFrameKey(videoItem->GetId(), CTimeStamp(1, 5)), frame, 1));
    // The frame has the 80 x 60 given to the clip, as the other test's frame has that clip's 160 x
    // 120.
    EXPECT_EQ(frame->GetWidth(), 80);
    EXPECT_EQ(frame->GetHeight(), 60);
    EXPECT_TRUE(main->Lookup(MakeFrameKey(stillItem->GetId(), CTimeStamp())));
}

TEST_F(DecodeMediaThreadTest, TransitionsWithoutAPartnerDecodeNothing) {
    const std::shared_ptr<CMediaInfo> stillItem = Import(Png("alone.png", 40, 30));
    ASSERT_TRUE(stillItem);
    const auto main = CreateMainFrameCache(Engine(), CFrameCacheBudget{1e8, 10});
    CTTrack track(nullptr);
    auto still =
        std::make_shared<PictureClip>(&m_document, stillItem.get(), kElementImage, SIZE{40, 30});
    still->SetBegin(CTimeStamp(0, 0));
    still->SetEnd(CTimeStamp(2, 0));
    track.AddChild(still);
    // No other clip carries this key, so there is no partner whose frame could be wanted.
    AddHalf(*still, CTransitionProperty::kEnd, L"1:1:9");
    // The null element has to be passed over without ending the run or touching the cache.
    DecodeMediaThread({still, nullptr});
    EXPECT_EQ(main->GetCount(), 0);
    EXPECT_EQ(repaints.load(), 0);
}

// A partner frame the cache does not hold yet (nothing decoded ahead, as when a produce starts at
// once) is decoded for the transition that needs it and then kept.
TEST_F(DecodeMediaThreadTest, ARendererDecodesAMissingPartnerFrameOnDemand) {
    const std::string videoPath = Video("sound.mp4", SmallVideo());
    RF_REQUIRE_FILE(videoPath);
    const std::shared_ptr<CMediaInfo> stillItem = Import(Png("before.png", 40, 30));
    const std::shared_ptr<CMediaInfo> videoItem = Import(videoPath);
    ASSERT_TRUE(stillItem && videoItem);
    const auto main = CreateMainFrameCache(Engine(), CFrameCacheBudget{1e8, 10});

    // still [0, 2 s] | video [2 s, 3 s 10 f] from 0 s 10 f of the file, a fade across the cut.
    const std::unique_ptr<StillThenVideo> placed = PlaceStillThenVideo(*stillItem, *videoItem);
    const std::shared_ptr<PictureClip>& still = placed->still;
    const std::shared_ptr<PictureClip>& video = placed->video;
    const Transition out = AddHalf(*still, CTransitionProperty::kEnd, L"1:7:2");
    AddHalf(*video, CTransitionProperty::kBegin, L"1:7:2");
    ASSERT_EQ(main->GetCount(), 0);

    // The manager has to exist before GetInstance is called. The block below lets go of the
    // manager reference, the device context and the renderer before ReleaseInstance runs.
    CDirect2DManager::CreateInstance();
    {
        D2DManagerRef manager = CDirect2DManager::GetInstance();
        ASSERT_TRUE(manager);
        ComPtr<ID3D11Device1> d3d;
        ComPtr<IDXGIDevice> dxgi;
        const auto context = manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false);
        ASSERT_TRUE(context);
        CRFLayerRenderer renderer;
        renderer.SetScene(MakeSharedMultiLayerManager());
        const CFrameKey first = MakeFrameKey(videoItem->GetId(), CTimeStamp(0, 10));
        // At 30 frames a second these are the last five frames before the cut at 2 s, inside the
        // ten frames of the outgoing half. All five need the same partner frame, the video's
        // in-point.
        for (int frame = 25; frame < 30; ++frame) {
            // A new state in each round, so a partner frame left from the round before cannot
            // satisfy the check.
            TransitionDrawState state;
            renderer.BuildTransitionState(context, LayerAddress::Make(0, 0), *out, 1.f,
                                          SIZE{160, 120}, CTimeStamp(1, frame), state);
            ASSERT_TRUE(state.partnerFrame) << "frame " << frame;
            EXPECT_EQ(state.partnerFrame->GetWidth(), 160);
        }
        EXPECT_TRUE(main->Lookup(first));
        EXPECT_EQ(main->GetCount(), 1) << "decoded once, then taken from the cache";
    }
    CDirect2DManager::ReleaseInstance();
}

// A partner frame that cannot be had at all (its file is not in the media bin) leaves the
// partner out, and says so once, not at every frame.
TEST_F(DecodeMediaThreadTest, APartnerFrameThatCannotBeHadIsReportedOnce) {
    const std::shared_ptr<CMediaInfo> stillItem = Import(Png("first.png", 40, 30));
    ASSERT_TRUE(stillItem);
    // Lives on the stack and is not added to the bin, so a lookup by its id finds no item to
    // decode. It is declared before the clip that points to it and therefore outlives that clip.
    CVideoInfo gone(CString(L"/nonexistent/gone.mp4"));
    const auto main = CreateMainFrameCache(Engine(), CFrameCacheBudget{1e8, 10});
    CTTrack track(nullptr);
    auto still =
        std::make_shared<PictureClip>(&m_document, stillItem.get(), kElementImage, SIZE{40, 30});
    auto video = std::make_shared<PictureClip>(&m_document, &gone, kElementVideo, SIZE{160, 120});
    still->SetBegin(CTimeStamp(0, 0));
    still->SetEnd(CTimeStamp(2, 0));
    video->SetBegin(CTimeStamp(2, 0));
    video->SetEnd(CTimeStamp(3, 0));
    video->SetInternalEnd(CTimeStamp(1, 0));
    track.AddChild(still);
    track.AddChild(video);
    const Transition out = AddHalf(*still, CTransitionProperty::kEnd, L"1:8:2");
    AddHalf(*video, CTransitionProperty::kBegin, L"1:8:2");

    CDirect2DManager::CreateInstance();
    {
        D2DManagerRef manager = CDirect2DManager::GetInstance();
        ASSERT_TRUE(manager);
        ComPtr<ID3D11Device1> d3d;
        ComPtr<IDXGIDevice> dxgi;
        const auto context = manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false);
        ASSERT_TRUE(context);
        CRFLayerRenderer renderer;
        renderer.SetScene(MakeSharedMultiLayerManager());
        // Starts capturing before the first frame is built, since the one report is expected at
        // the first failure.
        CDebugOutputCapture capture;
        for (int frame = 25; frame < 30; ++frame) {
            TransitionDrawState state;
            renderer.BuildTransitionState(context, LayerAddress::Make(0, 0), *out, 1.f,
                                          SIZE{160, 120}, CTimeStamp(1, frame), state);
            EXPECT_FALSE(state.partnerFrame);
        }
        int reports = 0;
        // Each matching line adds 1 and any other adds 0. Five failing frames must give a sum of
        // 1, so the failure has to be remembered between frames.
        for (const std::wstring& line : capture.Texts())
            reports += line.find(L"transition partner frame") != std::wstring::npos;
        EXPECT_EQ(reports, 1);
    }
    CDirect2DManager::ReleaseInstance();
}

// Posts are recorded, not delivered.
class RecordingPoster : public IWindowPoster {
public:
    // Any handle but null counts as a window, which lets the test use a made-up handle that no
    // real window stands behind.
    BOOL Exists(HWND window) override { return window != nullptr; }
    BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM) override {
        // A post can come from the thumbnail worker while the test reads the list, so both sides
        // take this lock.
        std::lock_guard<std::mutex> hold(lock);
        posts.push_back({window, message, wParam});
        return TRUE;
    }
    struct Post_ {
        HWND window;
        UINT message;
        WPARAM wParam;
    };
    std::mutex lock;
    std::vector<Post_> posts;
};

TEST_F(FrameCacheTest, AVideoClipGetsARealThumbnailAndTheMainWindowIsTold) {
    const std::string videoPath = Video("sound.mp4", SmallVideo());
    RF_REQUIRE_FILE(videoPath);
    const HWND mainWindow = reinterpret_cast<HWND>(0x20);
    auto poster = std::make_shared<RecordingPoster>();
    CMediaBinServices services;
    services.decodeEngine = Engine();
    services.poster = poster;
    services.mainWindow = mainWindow;
    // The defaults are in place before the document is made, so its media bin can work with this
    // engine and poster.
    SetDefaultMediaBinServices(services);
    {
        CTDocument document;
        SetCurrentDocument(&document);
        CMediaInfoManager& bin = *document.GetMediaInfoManager();
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        bin.CreateItemsForFiles({CString(Utf8ToWide(videoPath).c_str())}, 0, items, rejected);
        ASSERT_EQ(items.size(), 1u);
        bin.AddItems(items);
        // The clip gets a raw pointer to the item; the items vector keeps the item alive for the
        // clip's lifetime.
        PictureClip clip(&document, items[0].get(), kElementVideo, SIZE{160, 120});
        clip.SetInPoint(CTimeStamp(1, 0));
        ASSERT_TRUE(bin.QueueThumbnailFrames(clip));
        // Decoding runs on a worker, so the test polls, for at most 20 seconds. The steady clock
        // keeps that limit even if the system time is changed.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool told = false;
        while (!told && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Taken after the sleep and released at the end of each round, so the worker is free
            // to post while the test sleeps.
            std::lock_guard<std::mutex> hold(poster->lock);
            for (const auto& post : poster->posts)
                told = told || (post.message == kMsgFrameCached && post.window == mainWindow &&
                                post.wParam == WPARAM(clip.GetID()));
        }
        EXPECT_TRUE(told);
        CDIBPtr thumbnail;
        ASSERT_TRUE(bin.GetThumbnailCache()->GetFrame(
            MakeFrameKey(items[0]->GetId(), CTimeStamp(1, 0)), thumbnail, 1));
        // 160 x 120 fitted into 120 x 70.
        EXPECT_EQ(thumbnail->GetWidth(), 93);
        // The height sets the scale: 70 / 120 is smaller than 120 / 160. The width becomes 160 x
        // 70 / 120 = 93.3, cut to 93.
        EXPECT_EQ(thumbnail->GetHeight(), 70);
        // The worker is stopped and the fixture's document made current again before this document
        // is destroyed at the end of the block.
        bin.StopWorkers();
        SetCurrentDocument(&m_document);
    }
    // Empty services replace the defaults, so later tests do not post to this recorder or decode
    // through this engine.
    SetDefaultMediaBinServices(CMediaBinServices());
}

} // namespace
