// The frame cache: capacities from memory, least-recently-used eviction, replacement,
// capacity changes, keys whose packed form collides, and decoding of real video and still
// files through the current document.
#include "FrameCacheTestSupport.h"

namespace {

// Feeds fixed memory sizes to ComputeMemoryBudget, so the result does not depend on the machine
// running the test. The rows cover both limits of the fraction and the range between them. The
// bucket count has limits too: the three smallest sizes share 35933 and the two largest share
// 143719.
TEST(FrameCacheBudget, ShareOfPhysicalMemoryAndBucketsFollowTheMachinesSize) {
    // fraction = 2.4 / sqrt(MiB) within 0.07 .. 0.32; budget = bytes x fraction.
    const struct {
        double mebibytes;
        double budget;
        int buckets;
        int thumbnails; // trunc(budget / 33,600): 120 x 70 at 4 bytes
        int fullFrames; // trunc(budget / 14,745,600): 1920 x 1920 at 4 bytes
    } cases[] = {
        {16, 5368709.12, 35933, 159, 0},             // 0.6 limited to 0.32
        {64, 20132659.2, 35933, 599, 1},             // 0.3
        {256, 40265318.4, 35933, 1198, 2},           // 0.15
        {600, 61643427.757, 50821, 1834, 4},         // 0.098
        {1024, 80530636.8, 71861, 2396, 5},          // 0.075
        {4096, 300647710.72, 143719, 8947, 20},      // 0.0375 raised to 0.07
        {65536, 4810363371.52, 143719, 143165, 326}, // 0.07
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mebibytes);
        const CFrameCacheBudget budget = ComputeMemoryBudget(c.mebibytes * 1048576.0);
        // The table's budgets are rounded decimals, so a difference of up to one byte is accepted.
        // The counts below must match exactly after truncation: 5368709.12 / 33600 is 159.8 and
        // gives 159.
        EXPECT_NEAR(budget.bytes, c.budget, 1.0);
        EXPECT_EQ(budget.buckets, c.buckets);
        EXPECT_EQ(int(budget.bytes / 33600.0), c.thumbnails);
        EXPECT_EQ(int(budget.bytes / 14745600.0), c.fullFrames);
    }
}

TEST(FrameCacheBudget, ThisMachinesBudgetCountsAtMostFourGibibytes) {
    // Called without an argument, the function measures the running machine, so only an upper
    // bound can be checked. The bound is the 4096 MiB row of the table above, plus the same
    // one-byte tolerance.
    EXPECT_LE(ComputeMemoryBudget().bytes, 300647710.72 + 1.0)
        << "a large machine's caches stay at 4 GiB's budget";
}

TEST(FrameCacheBudget, TheMainFrameCacheHoldsBudgetOverOneFullFrame) {
    const auto cache = CreateMainFrameCache(nullptr, ComputeMemoryBudget(4096.0 * 1048576.0));
    // 300647710.72 / 14745600 is 20.4, truncated to 20. The capacity comes from the full-frame
    // size here, not from the bucket count as in a plainly constructed cache.
    EXPECT_EQ(cache->GetCapacity(), 20);
    EXPECT_EQ(cache->GetFrameBox().cx, 1920);
    EXPECT_EQ(cache->GetFrameBox().cy, 1920);
    EXPECT_EQ(GetMainFrameCache(), cache);
    // The local pointer still holds the cache after this call, so the next check shows that the
    // global reference was dropped, not that the object was destroyed.
    ReleaseMainFrameCache();
    EXPECT_FALSE(GetMainFrameCache());
}

TEST(FrameCacheBudget, ANewCacheStartsWithItsBucketCountAsCapacityAndA512Box) {
    CMediaFrameCacheManager cache(nullptr, CFrameCacheBudget{1e6, 35933});
    EXPECT_EQ(cache.GetCapacity(), 35933);
    EXPECT_EQ(cache.GetFrameBox().cx, 512);
    EXPECT_EQ(cache.GetFrameBox().cy, 512);
    EXPECT_EQ(cache.GetMemoryBudget(), 1e6);
}

// With the default time, Key(id) means the frame at 0 s 0 frames, so the tests that care only
// about order can treat the id as the whole key.
CFrameKey Key(int id, int seconds = 0, int frames = 0) {
    return MakeFrameKey(id, CTimeStamp(seconds, frames));
}

TEST(FrameCacheBudget, TheHashTableIsMadeWithTheFirstFrameAtTheBudgetsBucketCount) {
    CMediaFrameCacheManager cache(nullptr, CFrameCacheBudget{1e6, 35933});
    EXPECT_LT(cache.GetBucketCount(), 100u) << "nothing stored yet";
    ASSERT_TRUE(cache.Insert(Key(1), SmallFrame()));
    // A hash container may round a requested bucket count up, so this is a lower bound rather than
    // an equality.
    EXPECT_GE(cache.GetBucketCount(), 35933u);
    CDIBPtr out;
    // The last argument decides what a miss does: 1 only reports it, while 0 lets the cache decode
    // the frame. With a null engine these tests pass 1 throughout.
    EXPECT_TRUE(cache.GetFrame(Key(1), out, 1));
    EXPECT_EQ(cache.GetCount(), 1);
}

class FrameCacheOrderTest : public ::testing::Test {
protected:
    // Keys 1 .. n, each with a frame of its own.
    void Fill(int n) {
        // Ascending insertion makes key 1 the oldest and key n the newest, which is the order the
        // eviction tests reckon from. A failed ASSERT leaves only this helper, not the calling
        // test.
        for (int id = 1; id <= n; ++id)
            ASSERT_TRUE(cache.Insert(Key(id), SmallFrame()));
    }
    // Uses Lookup rather than GetFrame because a read would refresh each entry and change the
    // eviction order under test. The ids come back in ascending order, which says nothing about
    // how recently they were used.
    std::vector<int> Cached(int upTo) const {
        std::vector<int> ids;
        for (int id = 1; id <= upTo; ++id)
            if (cache.Lookup(Key(id)))
                ids.push_back(id);
        return ids;
    }
    // The second budget value becomes the starting capacity, so three frames fit. The budget's
    // byte figure does not limit these tests.
    CMediaFrameCacheManager cache{nullptr, CFrameCacheBudget{1e6, 3}};
};

TEST_F(FrameCacheOrderTest, OneMoreThanTheCapacityEvictsTheFirstInserted) {
    Fill(4);
    EXPECT_EQ(Cached(4), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(cache.GetCount(), 3);
}

TEST_F(FrameCacheOrderTest, AReadKeepsAFrameAndTheNextOldestGoes) {
    Fill(3);
    CDIBPtr out;
    // The read moves key 1 to the recent end, changing the order from 1, 2, 3 to 2, 3, 1.
    // Inserting key 4 then evicts key 2.
    ASSERT_TRUE(cache.GetFrame(Key(1), out, 1));
    EXPECT_TRUE(out);
    ASSERT_TRUE(cache.Insert(Key(4), SmallFrame()));
    EXPECT_EQ(Cached(4), (std::vector<int>{1, 3, 4}));
}

TEST_F(FrameCacheOrderTest, LookupDoesNotCountAsARead) {
    Fill(3);
    // Key 1 is found but stays the oldest, so the insertion that follows still evicts it.
    EXPECT_TRUE(cache.Lookup(Key(1)));
    ASSERT_TRUE(cache.Insert(Key(4), SmallFrame()));
    EXPECT_EQ(Cached(4), (std::vector<int>{2, 3, 4}));
}

TEST_F(FrameCacheOrderTest, InsertingAnExistingKeyReplacesItsFrameAndEvictsNothing) {
    Fill(3);
    // A size other than the default 4 x 4 sets the replacement apart from the frame Fill stored
    // under key 1.
    const CDIBPtr replacement = SmallFrame(8, 2);
    ASSERT_TRUE(cache.Insert(Key(1), replacement));
    EXPECT_EQ(Cached(3), (std::vector<int>{1, 2, 3}));
    CDIBPtr out;
    ASSERT_TRUE(cache.GetFrame(Key(1), out, 1));
    EXPECT_TRUE(out.IsSame(replacement));
    // The replaced key became the most recent: key 2 is now the oldest.
    ASSERT_TRUE(cache.Insert(Key(4), SmallFrame()));
    EXPECT_EQ(Cached(4), (std::vector<int>{1, 3, 4}));
}

TEST_F(FrameCacheOrderTest, LoweringTheCapacityEvictsTheOldestAtOnceAndRaisingEvictsNone) {
    Fill(3);
    // Going from three to one evicts keys 1 and 2 within the call, without waiting for another
    // insertion.
    cache.SetCapacity(1);
    EXPECT_EQ(Cached(3), (std::vector<int>{3}));
    EXPECT_EQ(cache.GetCapacity(), 1);
    cache.SetCapacity(5);
    EXPECT_EQ(Cached(3), (std::vector<int>{3}));
    for (int id = 4; id <= 7; ++id)
        ASSERT_TRUE(cache.Insert(Key(id), SmallFrame()));
    // Key 3 and the four new keys fill the raised capacity of five exactly, so nothing has been
    // evicted.
    EXPECT_EQ(Cached(7), (std::vector<int>{3, 4, 5, 6, 7}));
}

TEST_F(FrameCacheOrderTest, AFrameHandedOutOutlivesItsEviction) {
    Fill(1);
    CDIBPtr out;
    ASSERT_TRUE(cache.GetFrame(Key(1), out, 1));
    // The handle in out shares ownership of the frame, so dropping the cache's reference leaves
    // the pixels alive for the caller.
    cache.RemoveAll();
    EXPECT_EQ(cache.GetCount(), 0);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetWidth(), 4);
}

TEST_F(FrameCacheOrderTest, AMissWithoutDecodingEmptiesTheOutHandle) {
    // Starts with a frame in the handle, so the test can tell a handle that was cleared from one
    // that was never touched.
    CDIBPtr out = SmallFrame();
    EXPECT_FALSE(cache.GetFrame(Key(9), out, 1));
    EXPECT_FALSE(out);
}

TEST_F(FrameCacheOrderTest, KeysThatPackAlikeNeverAnswerWithAnotherItemsFrame) {
    const struct {
        CFrameKey stored;
        CFrameKey asked;
    } cases[] = {
        // Ids share their low 16 bits: 65537 packs as 1.
        {Key(1, 2, 3), Key(65537, 2, 3)},
        // 35 frames overflow the 5-bit field into the seconds: 1 s 3 frames packs alike.
        {MakeFrameKey(2, CTimeStamp(0, 35)), Key(2, 1, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked.mediaId);
        cache.RemoveAll();
        // Guards the premise: if the packing changed and the keys no longer collided, the misses
        // below would prove nothing.
        ASSERT_EQ(c.stored.packed, c.asked.packed) << "the case must collide";
        const CDIBPtr stored = SmallFrame();
        ASSERT_TRUE(cache.Insert(c.stored, stored));
        // The packed key matches here, so the miss shows that the full key is compared as well.
        EXPECT_FALSE(cache.Lookup(c.asked));
        CDIBPtr out;
        EXPECT_FALSE(cache.GetFrame(c.asked, out, 1));
        // The asked frame, once decoded, replaces the other under the shared packed key.
        ASSERT_TRUE(cache.Insert(c.asked, SmallFrame(6, 6)));
        EXPECT_TRUE(cache.Lookup(c.asked));
        EXPECT_FALSE(cache.Lookup(c.stored));
        // One packed key holds one entry, so colliding frames displace each other instead of being
        // stored side by side.
        EXPECT_EQ(cache.GetCount(), 1);
    }
}

TEST_F(FrameCacheOrderTest, ACapacityOfZeroKeepsOnlyTheNewestFrame) {
    Fill(2);
    // Zero empties the cache at once, yet a later insertion still succeeds and its frame stays
    // until the next one arrives. Count can therefore be one while the capacity is zero.
    cache.SetCapacity(0);
    EXPECT_EQ(cache.GetCount(), 0);
    ASSERT_TRUE(cache.Insert(Key(3), SmallFrame()));
    ASSERT_TRUE(cache.Insert(Key(4), SmallFrame()));
    EXPECT_EQ(Cached(4), (std::vector<int>{4}));
}

// --- decoding through the current document --------------------------------------------------

TEST_F(FrameCacheTest, UnknownIdsAndSoundItemsDecodeNothing) {
    // Video keeps files by name for the whole suite and ignores the spec once a name is known.
    // Tests that share a name must therefore pass the same spec, as the two users of this one do.
    const std::string video = Video("sound.mp4", SmallVideo());
    // The macro skips by returning from the enclosing function, so it has to stand in the test
    // body itself.
    RF_REQUIRE_FILE(video);
    const std::shared_ptr<CMediaInfo> item = Import(video);
    ASSERT_TRUE(item);
    const auto* videoItem = dynamic_cast<CVideoInfo*>(item.get());
    ASSERT_TRUE(videoItem && videoItem->GetAudioInfo());
    const int soundId = videoItem->GetAudioInfo()->GetId();
    CMediaFrameCacheManager cache(Engine(), CFrameCacheBudget{1e7, 10});
    // Covers an id beyond the imported item, the video's own sound item, which has a separate id,
    // and a negative id.
    for (const int id : {item->GetId() + 100, soundId, -1}) {
        SCOPED_TRACE(id);
        SIZE box{120, 70};
        EXPECT_EQ(CMediaFrameCacheManager::DecodeAndCache(cache, Key(id), box),
                  CMediaFrameCacheManager::kNotDecoded);
        EXPECT_EQ(box.cx, 120) << "the box is left alone";
    }
    // Confirms that the document does know the sound item, so its refusal above was due to its
    // kind and not to a missing id.
    EXPECT_EQ(m_document.GetMediaTypeById(soundId), kMediaKindAudio);
    EXPECT_EQ(cache.GetCount(), 0);
}

TEST_F(FrameCacheTest, AVideoFrameSmallerThanTheBoxIsStoredAtItsSizeAndTheBoxSaysSo) {
    rf::testmedia::MediaSpec spec;
    spec.width = 1280;
    spec.height = 720;
    spec.frameCount = 6;
    spec.withSound = false;
    const std::string video = Video("hd.mp4", spec);
    RF_REQUIRE_FILE(video);
    const std::shared_ptr<CMediaInfo> item = Import(video);
    ASSERT_TRUE(item);
    CMediaFrameCacheManager cache(Engine(), CFrameCacheBudget{1e8, 10});
    // The box works both ways: it brings in the largest size allowed and takes back the size of
    // the stored frame.
    SIZE box{1920, 1920};
    ASSERT_EQ(CMediaFrameCacheManager::DecodeAndCache(cache, Key(item->GetId(), 0, 3), box),
              CMediaFrameCacheManager::kDecoded);
    EXPECT_EQ(box.cx, 1280);
    EXPECT_EQ(box.cy, 720);
    CDIBPtr frame;
    // Passing 1 rules out a fresh decode, so the frame can only be the one DecodeAndCache stored.
    ASSERT_TRUE(cache.GetFrame(Key(item->GetId(), 0, 3), frame, 1));
    EXPECT_EQ(frame->GetWidth(), 1280);
    EXPECT_EQ(frame->GetHeight(), 720);
    EXPECT_EQ(frame->GetBitCount(), 32);
    // Asked again: already there.
    EXPECT_EQ(CMediaFrameCacheManager::DecodeAndCache(cache, Key(item->GetId(), 0, 3), box),
              CMediaFrameCacheManager::kAlreadyCached);
}

TEST_F(FrameCacheTest, AVideoFrameLargerThanTheBoxIsFittedIntoIt) {
    const std::string video = Video("sound.mp4", SmallVideo());
    RF_REQUIRE_FILE(video);
    const std::shared_ptr<CMediaInfo> item = Import(video);
    ASSERT_TRUE(item);
    CMediaFrameCacheManager cache(Engine(), CFrameCacheBudget{1e7, 10});
    // 160 x 120 into 120 x 70: scale 70 / 120, 93.3 x 70.
    SIZE box{120, 70};
    ASSERT_EQ(CMediaFrameCacheManager::DecodeAndCache(cache, Key(item->GetId(), 1, 0), box),
              CMediaFrameCacheManager::kDecoded);
    // The width alone would allow a scale of 0.75, so the height decides. The resulting 93.3 is
    // truncated to 93.
    EXPECT_EQ(box.cx, 93);
    EXPECT_EQ(box.cy, 70);
}

TEST_F(FrameCacheTest, ARotatedVideoGivesFramesWithWidthAndHeightSwapped) {
    const std::string video = Video("rotated.mp4", SmallVideo(90));
    RF_REQUIRE_FILE(video);
    const std::shared_ptr<CMediaInfo> item = Import(video);
    ASSERT_TRUE(item);
    // Checks that probing picked up the rotation before any decoding, so a failure further down
    // points at the decode step.
    ASSERT_EQ(m_document.GetMediaRotationById(item->GetId()), 90);
    CMediaFrameCacheManager cache(Engine(), CFrameCacheBudget{1e7, 10});
    // Large enough that no scaling takes place, so the 160 x 120 picture shows the swap directly
    // as 120 x 160.
    SIZE box{1920, 1920};
    ASSERT_EQ(CMediaFrameCacheManager::DecodeAndCache(cache, Key(item->GetId()), box),
              CMediaFrameCacheManager::kDecoded);
    EXPECT_EQ(box.cx, 120);
    EXPECT_EQ(box.cy, 160);
}

TEST_F(FrameCacheTest, AStillIsFittedIntoTheBoxWithAnAlphaChannel) {
    const std::shared_ptr<CMediaInfo> item = Import(Png("still.png", 300, 100));
    ASSERT_TRUE(item);
    CMediaFrameCacheManager cache(Engine(), CFrameCacheBudget{1e7, 10});
    // 300 x 100 into 120 x 70: scale 0.4, 120 x 40.
    SIZE box{120, 70};
    // The scale is the smaller of 120 / 300 = 0.4 and 70 / 100 = 0.7, so the width decides and 100
    // rows become 40.
    ASSERT_EQ(CMediaFrameCacheManager::DecodeAndCache(cache, Key(item->GetId()), box),
              CMediaFrameCacheManager::kDecoded);
    EXPECT_EQ(box.cx, 120);
    EXPECT_EQ(box.cy, 40);
    CDIBPtr frame;
    ASSERT_TRUE(cache.GetFrame(Key(item->GetId()), frame, 1));
    EXPECT_TRUE(frame->HasAlpha());
}

TEST_F(FrameCacheTest, GetFrameDecodesAMissThroughTheMainFrameCacheAndKeepsItsBox) {
    const std::shared_ptr<CMediaInfo> item = Import(Png("small.png", 40, 30));
    ASSERT_TRUE(item);
    // Registers the cache as the main one, which the decode on a miss goes through. TearDown
    // releases that registration.
    const auto main = CreateMainFrameCache(Engine(), CFrameCacheBudget{1e8, 10});
    CDIBPtr frame;
    ASSERT_TRUE(main->GetFrame(Key(item->GetId()), frame, 0));
    EXPECT_EQ(frame->GetWidth(), 40);
    EXPECT_EQ(frame->GetHeight(), 30);
    EXPECT_EQ(main->GetFrameBox().cx, 1920) << "the decode had a copy of the box";
    EXPECT_EQ(main->GetFrameBox().cy, 1920);
    // The handle still holds the earlier picture at this point. A miss that cannot be decoded must
    // clear it, so the caller does not go on showing the wrong item.
    EXPECT_FALSE(main->GetFrame(Key(item->GetId() + 50), frame, 0));
    EXPECT_FALSE(frame);
}

} // namespace
