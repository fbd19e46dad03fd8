/*
 * Tests the workers that serve cached frames, probe media files and run audio jobs, with their
 * time under the test's control. A test queues work, then AdvanceUntil steps a manual clock while
 * the workers are parked on it, and the results are read back from the recording poster, the fake
 * prober or the items themselves. The worker count given to AdvanceUntil and Idle must match: one
 * for a single queue or service, three for a CMediaInfoManager. A worker held on a promise is not
 * parked, so those tests step the clock by hand.
 */
#include "MediaTestSupport.h"
#include "document/AudioInfoDecodeService.h"
#include "document/FrameCacheKey.h"
#include "document/FrameRequestQueue.h"
#include "document/MediaFrameCacheManager.h"
#include "document/MediaInfoManager.h"
#include "document/MediaInfoRequestQueue.h"
#include "imaging/DIBFactory.h"
#include "platform/win/ManualClock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

const HWND kMainWindow = reinterpret_cast<HWND>(0x10);

// Files a small picture in the cache, so that asking for the key finds it already cached.
void FileFrame(CMediaFrameCacheManager& cache, int mediaId, const CTimeStamp& time) {
    // The factory has to exist before GetDIBFactory is used. A failed ASSERT below leaves only
    // this helper, not the calling test, which goes on with the frame missing.
    CreateDIBFactory();
    ASSERT_TRUE(cache.Insert(MakeFrameKey(mediaId, time),
                             GetDIBFactory()->GetDIB(4, 4, 32, 0, nullptr, nullptr, FALSE, 0)));
}

// The workers poll on a manual clock; each test moves it until what it waits for happened.
class MediaWorkerTest : public ::testing::Test {
protected:
    // Advances in 10 ms steps whenever every worker is parked, until the condition holds. The
    // real-time bound only ends a test that would otherwise hang.
    template <typename Condition>
    bool AdvanceUntil(Condition done, size_t workers = 1) {
        const auto giveUp = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < giveUp) {
            if (done())
                return true;
            // Stepping only once the workers are parked keeps the clock from running ahead of a
            // busy one; the time differences checked below, such as the 10 ms between two passes,
            // depend on that.
            if (!clock.WaitForWaiters(workers))
                return false;
            clock.Advance(10ms);
            std::this_thread::yield();
        }
        return done();
    }
    // A few idle rounds, for checks that something does not happen.
    void Idle(int rounds, size_t workers = 1) {
        for (int i = 0; i < rounds; ++i) {
            ASSERT_TRUE(clock.WaitForWaiters(workers));
            clock.Advance(10ms);
        }
        // Waits for the last round's work to end; without it the caller could check for a stray
        // post before the worker had made it.
        ASSERT_TRUE(clock.WaitForWaiters(workers));
    }
    // Members are built in this order and destroyed in reverse, so the override is gone before the
    // clock it refers to. Queues are locals of the tests and go before both.
    CManualClock clock;
    CClockOverride clockOverride{clock};
    // Without a current document nothing decodes: only frames filed beforehand are served.
    std::shared_ptr<CMediaFrameCacheManager> cache =
        std::make_shared<CMediaFrameCacheManager>(nullptr, CFrameCacheBudget{1e6, 16});
    std::shared_ptr<RecordingPoster> poster = std::make_shared<RecordingPoster>();
};

TEST_F(MediaWorkerTest, ServesFrameRequestsInQueueOrderAndPostsTheElementIds) {
    FileFrame(*cache, 3, CTimeStamp(1, 2));
    FileFrame(*cache, 4, CTimeStamp(0, 5));
    CFrameRequestQueue queue(cache, poster, kMainWindow);
    ASSERT_TRUE(queue.QueueFrameRequest(3, CTimeStamp(1, 2), 0x46000078, 30));
    ASSERT_TRUE(queue.QueueFrameRequest(4, CTimeStamp(0, 5), 0x46000078, 40));
    // The same request as the first, made again: it is not merged but gets a post of its own, so
    // three posts are awaited for two cached frames.
    ASSERT_TRUE(queue.QueueFrameRequest(3, CTimeStamp(1, 2), 0x46000078, 30));
    ASSERT_TRUE(AdvanceUntil([&] { return poster->Posted().size() == 3; }));
    const std::vector<PostedMessage> posted = poster->Posted();
    const WPARAM expected[] = {30, 40, 30};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(posted[i].window, kMainWindow);
        EXPECT_EQ(posted[i].message, kMsgFrameCached);
        EXPECT_EQ(posted[i].wParam, expected[i]);
        EXPECT_EQ(posted[i].lParam, 0);
    }
    EXPECT_EQ(cache->GetCount(), 2) << "served from the cache, nothing added";
    queue.Stop();
}

// Notes the manual clock's time of every post.
class TimedPoster : public RecordingPoster {
public:
    explicit TimedPoster(const CManualClock& clock) : m_clock(clock) {}
    BOOL Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override {
        {
            // The inner scope gives the mutex back before the base Post runs. std::mutex is not
            // recursive, so a base method locking it again would otherwise hang.
            std::lock_guard<std::mutex> hold(lock);
            // Noted ahead of the base call, so when a test sees n posts in Posted(), Times()
            // already has at least n entries to index.
            times.push_back(m_clock.Now());
        }
        return RecordingPoster::Post(window, message, wParam, lParam);
    }
    std::vector<std::chrono::nanoseconds> Times() const {
        std::lock_guard<std::mutex> hold(lock);
        return times;
    }
    std::vector<std::chrono::nanoseconds> times;

private:
    const CManualClock& m_clock;
};

// Media 3 and 8 are in the cache, 7 is not. One pass serves 30, 31 and 32 at the same clock time,
// fails on 70 and stops there; 80 is served by a later pass. That gives four posts for five
// requests.
TEST_F(MediaWorkerTest, CachedFramesAreServedInOnePassAndADecodeEndsIt) {
    FileFrame(*cache, 3, CTimeStamp(1, 2));
    FileFrame(*cache, 8, CTimeStamp());
    const auto timed = std::make_shared<TimedPoster>(clock);
    CFrameRequestQueue queue(cache, timed, kMainWindow);
    for (const int element : {30, 31, 32})
        queue.QueueFrameRequest(3, CTimeStamp(1, 2), 0, element);
    queue.QueueFrameRequest(7, CTimeStamp(), 0, 70); // not cached: this pass tries its decode
    queue.QueueFrameRequest(8, CTimeStamp(), 0, 80);
    ASSERT_TRUE(AdvanceUntil([&] { return timed->Posted().size() == 4; }));
    std::vector<WPARAM> ids;
    for (const PostedMessage& m : timed->Posted())
        ids.push_back(m.wParam);
    EXPECT_EQ(ids, (std::vector<WPARAM>{30, 31, 32, 80}));
    // The clock moves in steps of 10 ms, so a post from a later pass is at least one step behind:
    // 10, 10, 10 and then 20 ms or more.
    const std::vector<std::chrono::nanoseconds> times = timed->Times();
    EXPECT_EQ(times[0], times[1]) << "one pass";
    EXPECT_EQ(times[0], times[2]) << "one pass";
    EXPECT_GE(times[3] - times[2], 10ms) << "the failed decode ended the pass";
    // An idle worker waits for work, and a request wakes it.
    Idle(3);
    queue.QueueFrameRequest(8, CTimeStamp(), 0, 81);
    ASSERT_TRUE(AdvanceUntil([&] { return timed->Posted().size() == 5; }));
    queue.Stop();
}

TEST_F(MediaWorkerTest, AFailedDecodePostsNothingAndTheWorkerGoesOn) {
    FileFrame(*cache, 8, CTimeStamp());
    CFrameRequestQueue queue(cache, poster, kMainWindow);
    queue.QueueFrameRequest(7, CTimeStamp(), 0, 70);
    queue.QueueFrameRequest(8, CTimeStamp(), 0, 80);
    ASSERT_TRUE(AdvanceUntil([&] { return poster->Posted().size() == 1; }));
    EXPECT_EQ(poster->Posted()[0].wParam, 80u);
    EXPECT_FALSE(cache->Lookup(MakeFrameKey(7, CTimeStamp())));
    queue.Stop();
}

// Stop leaves the pending count at 0, and a later request is refused with false instead of waiting
// for a worker that is gone.
TEST_F(MediaWorkerTest, DiscardsRequestsAfterTheWorkerWasStopped) {
    CFrameRequestQueue queue(cache, poster, kMainWindow);
    queue.QueueFrameRequest(1, CTimeStamp(), 0, 10);
    queue.Stop();
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    EXPECT_FALSE(queue.QueueFrameRequest(1, CTimeStamp(), 0, 11));
    EXPECT_TRUE(poster->Posted().empty());
}

TEST_F(MediaWorkerTest, PostsNothingWhenTheMainWindowIsGone) {
    // The frame is in the cache, so the missing post comes from the null window and not from a
    // failed decode.
    FileFrame(*cache, 1, CTimeStamp());
    CFrameRequestQueue queue(cache, poster, nullptr);
    queue.QueueFrameRequest(1, CTimeStamp(), 0, 10);
    // The count can reach 0 before the worker has finished with the request; the idle rounds after
    // it give a late post time to show up.
    ASSERT_TRUE(AdvanceUntil([&] { return queue.GetPendingCount() == 0; }));
    Idle(2);
    EXPECT_TRUE(poster->Posted().empty());
    queue.Stop();
}

TEST_F(MediaWorkerTest, ProbesPriorityItemsFirst) {
    ScratchFolder folder;
    auto prober = std::make_shared<FakeProber>();
    std::vector<std::shared_ptr<CMediaInfo>> items;
    for (const char* name : {"late.mp4", "early.mp4"})
        items.push_back(std::make_shared<CVideoInfo>(folder.File(name)));
    items[0]->SetId(0);
    items[1]->SetId(1);
    items[1]->SetProbePriority(1);
    std::mutex lock;
    // The callback captures items and lock by reference, so the queue is declared after them and
    // destroyed first. It turns an id into its item and answers null for an id other than 0 and 1.
    CMediaInfoRequestQueue queue(
        [&](int id) {
            std::lock_guard<std::mutex> hold(lock);
            return id >= 0 && id < 2 ? items[static_cast<size_t>(id)] : nullptr;
        },
        prober);
    queue.Push(items);
    // A second push of waiting items adds no requests: the count stays at 2, not 4.
    queue.Push(items);
    EXPECT_EQ(queue.GetPendingCount(), 2u);
    ASSERT_TRUE(AdvanceUntil([&] {
        return items[0]->GetLoadState() == MediaLoadState::Loaded &&
               items[1]->GetLoadState() == MediaLoadState::Loaded;
    }));
    EXPECT_EQ(prober->Order(), (std::vector<CString>{L"early.mp4", L"late.mp4"}));
    EXPECT_DOUBLE_EQ(items[0]->GetDuration(), 10.5);
    queue.Stop();
}

TEST_F(MediaWorkerTest, DraggedItemsMoveToTheFrontInTheirOrder) {
    ScratchFolder folder;
    auto prober = std::make_shared<FakeProber>();
    std::vector<std::shared_ptr<CMediaInfo>> items;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4", "d.mp4"})
        items.push_back(std::make_shared<CVideoInfo>(folder.File(name)));
    for (int i = 0; i < 4; ++i)
        items[static_cast<size_t>(i)]->SetId(i);
    items[1]->SetProbePriority(1);
    auto unqueued = std::make_shared<CVideoInfo>(folder.File("e.mp4"));
    unqueued->SetId(4);
    std::mutex lock;
    CMediaInfoRequestQueue queue(
        [&](int id) {
            std::lock_guard<std::mutex> hold(lock);
            return id >= 0 && id < 4 ? items[static_cast<size_t>(id)] : nullptr;
        },
        prober);
    queue.Push(items);
    // d waits behind the priority item b; c and a follow it in the order given.
    queue.Prioritize({items[3], unqueued, items[0]});
    EXPECT_EQ(queue.GetPendingCount(), 4u);
    ASSERT_TRUE(AdvanceUntil([&] {
        return std::all_of(items.begin(), items.end(), [](const auto& item) {
            return item->GetLoadState() == MediaLoadState::Loaded;
        });
    }));
    // The dragged d and a come first, in the order they were given, then b for its priority, then
    // c, the one left.
    EXPECT_EQ(prober->Order(), (std::vector<CString>{L"d.mp4", L"a.mp4", L"b.mp4", L"c.mp4"}));
    EXPECT_EQ(unqueued->GetLoadState(), MediaLoadState::NotProbed);
    queue.Stop();
}

TEST_F(MediaWorkerTest, RemovingAQueuedItemDropsItsRequest) {
    ScratchFolder folder;
    auto item = std::make_shared<CVideoInfo>(folder.File("a.mp4"));
    CMediaInfoRequestQueue queue([&](int) { return item; }, std::make_shared<FakeProber>());
    queue.Push({item});
    // The idle rounds below would give a leftover request time to run, which would take the item
    // out of NotProbed.
    queue.Cancel({item});
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    Idle(3);
    EXPECT_EQ(item->GetLoadState(), MediaLoadState::NotProbed);
    queue.Stop();
}

TEST_F(MediaWorkerTest, RunsAudioJobsInOrderAndDropsThemOnStop) {
    CAudioInfoDecodeService service;
    std::mutex lock;
    std::vector<int> ran;
    for (int i = 0; i < 3; ++i)
        service.Queue([&, i] {
            std::lock_guard<std::mutex> hold(lock);
            ran.push_back(i);
        });
    ASSERT_TRUE(AdvanceUntil([&] {
        std::lock_guard<std::mutex> hold(lock);
        return ran.size() == 3;
    }));
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    service.Stop();
    EXPECT_FALSE(service.Queue([] {}));
}

TEST_F(MediaWorkerTest, AMediaItemWaitsInTheAudioQueueOnlyOnce) {
    CAudioInfoDecodeService service;
    // The first promise tells the test that the worker has taken the first job; the second keeps
    // that job running, so what is queued meanwhile stays waiting and can be counted or removed.
    std::promise<void> started, release;
    std::shared_future<void> held = release.get_future().share();
    ASSERT_TRUE(service.Queue([&started, held] {
        started.set_value();
        held.wait();
    }));
    // Not AdvanceUntil: it waits for the worker to wait on the clock, which a held worker
    // never does again.
    std::future<void> running = started.get_future();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (running.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < giveUp)
        clock.Advance(std::chrono::milliseconds(10));
    if (running.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        // FAIL returns from the test, so the promise is kept first: a job taken after this point
        // must not block on it.
        release.set_value();
        FAIL() << "the worker never took the first job";
    }
    // Items of no file: the engine gives up at once, and the decode state still ends at 2.
    const auto item = [](int id) {
        auto sound = std::make_shared<CAudioInfo>(CString(L"/nonexistent/sound.wav"));
        sound->SetId(id);
        return sound;
    };
    const std::shared_ptr<CAudioInfo> a = item(7), b = item(8), dropped = item(9);
    std::shared_ptr<CAudioInfo> freed = item(10);
    EXPECT_TRUE(a->QueueWaveformDecode(service));
    EXPECT_FALSE(a->QueueWaveformDecode(service)) << "item 7 is waiting already";
    EXPECT_TRUE(b->QueueWaveformDecode(service));
    EXPECT_TRUE(dropped->QueueWaveformDecode(service));
    EXPECT_TRUE(freed->QueueWaveformDecode(service));
    // An object on the stack has no shared_ptr owner, so there is nothing a weak reference could
    // be taken from.
    CAudioInfo unshared(L"/nonexistent/unshared.wav");
    EXPECT_FALSE(unshared.QueueWaveformDecode(service)) << "a job holds its item weakly";
    // Four of the six attempts count: a, b, dropped and freed. The repeat of item 7 and the
    // unshared item were refused, and the held job has already left the queue.
    EXPECT_EQ(service.GetPendingCount(), 4u);
    EXPECT_TRUE(service.Remove(9));
    EXPECT_FALSE(service.Remove(9));
    // Freed while its job waits: the job is skipped, the item never touched.
    freed.reset();
    release.set_value();
    // The job of the freed item is the last in the queue, so waiting for an empty queue as well as
    // the two decoded states makes sure that the worker has reached it.
    ASSERT_TRUE(AdvanceUntil([&] {
        return a->GetDecodeState() == kAudioDecoded && b->GetDecodeState() == kAudioDecoded &&
               service.GetPendingCount() == 0;
    }));
    Idle(2);
    EXPECT_EQ(dropped->GetDecodeState(), kAudioDecodeNotStarted);
    EXPECT_TRUE(a->QueueWaveformDecode(service)) << "once run, the item may be queued again";
    service.Stop();
    EXPECT_FALSE(service.Continue()) << "a decode in progress ends at the next question";
    EXPECT_FALSE(b->QueueWaveformDecode(service));
}

TEST_F(MediaWorkerTest, TheMediaBinListProbesAddedItemsAndStopsItsThreeWorkers) {
    ScratchFolder folder;
    CMediaBinServices services;
    services.prober = std::make_shared<FakeProber>();
    services.poster = poster;
    services.mainWindow = kMainWindow;
    CMediaInfoManager bin(nullptr, services);
    const std::shared_ptr<CMediaFrameCacheManager> thumbnails = bin.GetThumbnailCache();
    ASSERT_TRUE(thumbnails);
    // The box fixes the size of a thumbnail and so the capacity checked below: 120 pixels of 4
    // bytes make 480 a row, times 70 rows is 33600 bytes a frame. A budget of 336000 would hold
    // 10.
    EXPECT_EQ(thumbnails->GetFrameBox().cx, 120);
    EXPECT_EQ(thumbnails->GetFrameBox().cy, 70);
    // One frame of the box: rows of 480 bytes, 70 of them.
    EXPECT_EQ(thumbnails->GetCapacity(), int(thumbnails->GetMemoryBudget() / 33600.0));
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    bin.CreateItemsForFiles({folder.File("a.mp4"), folder.File("b.png")}, 0, items, rejected);
    bin.AddItems(items);
    ASSERT_TRUE(AdvanceUntil(
        [&] {
            return items[0]->GetLoadState() == MediaLoadState::Loaded &&
                   items[1]->GetLoadState() == MediaLoadState::Loaded;
        },
        3));
    TestMedia clip(nullptr, nullptr, items[0].get(), kElementVideo);
    clip.SetInPoint(CTimeStamp(2, 0));
    // Filed under the item's id and the clip's in point, the frame is found in the cache by the
    // thumbnail request; nothing has to be decoded for it.
    FileFrame(*thumbnails, items[0]->GetId(), CTimeStamp(2, 0));
    ASSERT_TRUE(bin.QueueThumbnailFrames(clip));
    ASSERT_TRUE(AdvanceUntil(
        [&] {
            for (const PostedMessage& m : poster->Posted())
                if (m.message == kMsgFrameCached)
                    return true;
            return false;
        },
        3));
    bin.StopWorkers();
    bin.StopWorkers();
    EXPECT_FALSE(bin.QueueThumbnailFrames(clip));
}

// The start-up project's list is made before the prober and the main window exist: while empty
// it takes them later, and a list with items keeps what it has.
TEST_F(MediaWorkerTest, AnEmptyMediaBinListTakesServicesInstalledAfterIt) {
    ScratchFolder folder;
    CMediaInfoManager bin(nullptr, CMediaBinServices());
    CMediaBinServices services;
    const auto prober = std::make_shared<FakeProber>();
    services.prober = prober;
    services.poster = poster;
    services.mainWindow = kMainWindow;
    // Done before items are added, since the same offer is turned down once the list has some.
    ASSERT_TRUE(bin.AdoptServices(services));
    EXPECT_EQ(bin.GetWindowPoster(), poster);
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    bin.CreateItemsForFiles({folder.File("a.mp4")}, 0, items, rejected);
    bin.AddItems(items);
    ASSERT_TRUE(
        AdvanceUntil([&] { return items[0]->GetLoadState() == MediaLoadState::Loaded; }, 3));
    EXPECT_EQ(prober->calls, 1);

    EXPECT_FALSE(bin.AdoptServices(CMediaBinServices())) << "a list with items keeps its services";
    EXPECT_EQ(bin.GetWindowPoster(), poster);
    bin.StopWorkers();
    EXPECT_FALSE(bin.AdoptServices(services));
}

} // namespace

namespace {

// Holds the probe of one named file until released, so a test can act while it runs.
class HeldProber : public FakeProber {
public:
    // The wait happens inside the worker's probe call, so the item stays in Probing until the test
    // keeps the release promise.
    bool Probe(const CMediaInfo& item, CMediaProbeResult& out) override {
        if (item.GetFileName() == L"held.mp4") {
            // A promise can be kept only once, so one prober can hold a single probe of held.mp4;
            // a second would throw std::future_error here.
            started.set_value();
            release.get_future().wait();
        }
        return FakeProber::Probe(item, out);
    }
    std::promise<void> started, release;
};

const HWND kBinWindow = reinterpret_cast<HWND>(0x20);

// Picks the probe messages out of the posts and returns their ids in posting order. The window and
// wParam are checked on the way, so a caller need not repeat that.
std::vector<LPARAM> ProbedIds(const RecordingPoster& poster) {
    std::vector<LPARAM> ids;
    for (const PostedMessage& m : poster.Posted())
        if (m.message == kMsgMediaItemProbed) {
            EXPECT_EQ(m.window, kBinWindow);
            EXPECT_EQ(m.wParam, 0u);
            ids.push_back(m.lParam);
        }
    return ids;
}

} // namespace

TEST_F(MediaWorkerTest, ReportsEachProbedItemOfTheBinByIdButNotOneRemovedDuringItsProbe) {
    ScratchFolder folder;
    auto prober = std::make_shared<HeldProber>();
    CMediaBinServices services;
    services.prober = prober;
    services.poster = poster;
    CMediaInfoManager bin(nullptr, services);
    bin.SetBinWindow(kBinWindow);
    CMediaInfoManager::ItemList first, held;
    std::vector<CString> rejected;
    bin.CreateItemsForFiles({folder.File("a.mp4"), folder.File("b.png")}, 0, first, rejected);
    bin.AddItems(first);
    ASSERT_TRUE(AdvanceUntil([&] { return ProbedIds(*poster).size() == 2; }, 3));
    EXPECT_EQ(ProbedIds(*poster), (std::vector<LPARAM>{first[0]->GetId(), first[1]->GetId()}));

    bin.CreateItemsForFiles({folder.File("held.mp4")}, 0, held, rejected);
    bin.AddItems(held);
    std::future<void> running = prober->started.get_future();
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    // One of the three workers is blocked in Probe and not on the clock, so AdvanceUntil with 3
    // would wait for it in vain; the clock is stepped without looking at the workers.
    while (running.wait_for(1ms) != std::future_status::ready &&
           std::chrono::steady_clock::now() < giveUp)
        clock.Advance(10ms);
    ASSERT_EQ(running.wait_for(0s), std::future_status::ready);
    // The item leaves the bin while its probe is running. The test's own list keeps it alive, so
    // its state can still be watched.
    bin.RemoveItems(held);
    EXPECT_EQ(held[0]->GetLoadState(), MediaLoadState::Probing) << "the probe goes on";
    prober->release.set_value();
    // The probe result still reaches the item; the idle rounds after it leave time for a message
    // that must not come.
    ASSERT_TRUE(AdvanceUntil([&] { return held[0]->IsProbed() == 1; }, 3));
    Idle(3, 3);
    EXPECT_EQ(ProbedIds(*poster).size(), 2u) << "no 1233 for an item that left the bin";
    EXPECT_EQ(held[0]->GetLoadState(), MediaLoadState::Loaded);
    bin.StopWorkers();
}

TEST_F(MediaWorkerTest, AStoppedQueueDropsItsWaitingRequestsAndTakesNoMore) {
    ScratchFolder folder;
    auto prober = std::make_shared<FakeProber>();
    std::vector<std::shared_ptr<CMediaInfo>> items;
    for (const char* name : {"a.mp4", "b.mp4", "c.mp4"})
        items.push_back(std::make_shared<CVideoInfo>(folder.File(name)));
    for (int i = 0; i < 3; ++i)
        items[size_t(i)]->SetId(i);
    std::vector<int> reported;
    CMediaInfoRequestQueue queue([&](int id) { return items[size_t(id)]; }, prober,
                                 [&](int id) { reported.push_back(id); });
    queue.Push(items);
    EXPECT_EQ(queue.GetPendingCount(), 3u);
    // The clock has not been advanced, so the three requests are still waiting and Stop has to
    // drop them unprobed.
    queue.Stop();
    EXPECT_FALSE(queue.IsRunning());
    EXPECT_EQ(queue.GetPendingCount(), 0u);
    queue.Push(items);
    queue.Prioritize(items);
    EXPECT_EQ(queue.GetPendingCount(), 0u) << "a stopped queue takes nothing";
    EXPECT_EQ(prober->calls.load(), 0);
    EXPECT_TRUE(reported.empty());
}
