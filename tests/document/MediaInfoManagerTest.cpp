/*
 * Checks the list behind the media bin: importing files, sorting, searching, finding used items,
 * building the drag payload, and reading and writing the project's JSON. Files are made in the
 * test folder, turned into items by CreateItemsForFiles and put in the bin by AddItems, which
 * keeps the list sorted. Only then do list indexes mean something, so most tests compare names in
 * list order. Window messages and probing go to the recorders of the base fixture instead of a
 * real window or decoder.
 */
#include "document/MediaInfoManager.h"

#include "MediaTestSupport.h"

#include <cstring>

namespace {

class MediaBinListTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // The order is static, shared by the bins of all documents, so a new document does not
        // bring back the default.
        CMediaInfoManager::ResetSortOrder(kMediaSortByName, 0);
        document = std::make_unique<CTDocument>();
        bin = document->GetMediaInfoManager();
        // Not a real window: the handle only has to be recognizable in the messages that poster
        // records.
        bin->SetBinWindow(reinterpret_cast<HWND>(0x20));
    }
    void TearDown() override {
        document.reset();
        // Tests here change the order, so it is put back for whichever test runs next.
        CMediaInfoManager::ResetSortOrder(kMediaSortByName, 0);
        MediaTest::TearDown();
    }
    // Makes the files with the given sizes and returns their items without adding them to the bin,
    // so a test can keep its own references. Rejected paths are not reported, so the inputs must
    // be media files.
    CMediaInfoManager::ItemList Import(const std::vector<std::pair<std::string, size_t>>& files) {
        std::vector<CString> paths;
        for (const auto& [name, size] : files)
            paths.push_back(folder.File(name, size));
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        bin->CreateItemsForFiles(paths, 0, items, rejected);
        return items;
    }
    // Gives the names in list order, which is how the tests observe the sort.
    std::vector<CString> Names() const {
        std::vector<CString> names;
        for (const auto& item : bin->GetItems())
            names.push_back(item->GetFileName());
        return names;
    }
    std::unique_ptr<CTDocument> document;
    CMediaInfoManager* bin = nullptr;
};

TEST(MediaKindOfFile, IsDecidedByTheExtensionAloneWithGifAsVideo) {
    // None of these files is created, so the kind can come only from the path. A dot in a folder
    // name does not count, as in /m.mp4/clip, and neither does one with nothing after it. Case is
    // ignored.
    const struct {
        const wchar_t* path;
        int kind;
    } cases[] = {
        {L"/m/a.GIF", kMediaKindVideo},   {L"/m/a.gif", kMediaKindVideo},
        {L"/m/a.JPEG", kMediaKindImage},  {L"/m/a.heic", kMediaKindImage},
        {L"/m/a.m4a", kMediaKindAudio},   {L"/m/a.Mp3", kMediaKindAudio},
        {L"/m/a.m2ts", kMediaKindVideo},  {L"/m/a.mp4", kMediaKindVideo},
        {L"/m/a.dng", kMediaKindImage},   {L"/m/a.NEF", kMediaKindImage},
        {L"/m/a.MKV", kMediaKindVideo},   {L"/m/a.webm", kMediaKindVideo},
        {L"/m/a.flac", kMediaKindAudio},  {L"/m/a.Opus", kMediaKindAudio},
        {L"/m/a.oga", kMediaKindAudio},   {L"/m/a.tif", kMediaKindImage},
        {L"/m/a.TIFF", kMediaKindImage},  {L"/m/a.webp", kMediaKindImage},
        {L"/m/a.svg", kMediaKindNone},    {L"/m/a.pdf", kMediaKindNone},
        {L"/m/a.txt", kMediaKindNone},    {L"/m/noextension", kMediaKindNone},
        {L"/m.mp4/clip", kMediaKindNone}, {L"/m/a.", kMediaKindNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CString(c.path).GetString());
        EXPECT_EQ(CMediaInfoManager::GetMediaTypeOfFile(c.path), c.kind);
    }
}

TEST_F(MediaBinListTest, GivesTheFirstItemOfANewDocumentIdZeroAndRejectsFailedFileChecks) {
    // The second path has no file behind it, while the third exists but is of no media kind. Both
    // must be rejected, for different reasons.
    std::vector<CString> paths = {folder.File("a.mp4"), folder.Path("missing.mp4"),
                                  folder.File("notes.txt"), folder.File("b.png")};
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    bin->CreateItemsForFiles(paths, 1, items, rejected);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->GetId(), 0);
    // Ids go to accepted files only, so the fourth path gets 1, not 3.
    EXPECT_EQ(items[1]->GetId(), 1);
    // The priority comes from the 1 passed to CreateItemsForFiles.
    EXPECT_EQ(items[0]->HasProbePriority(), 1);
    // A file of no kind is named too, not skipped in silence.
    EXPECT_EQ(rejected,
              (std::vector<CString>{folder.Path("missing.mp4"), folder.Path("notes.txt")}));
}

TEST_F(MediaBinListTest, RefusesAFifoAsMediaWithoutOpeningIt) {
    // Opening a FIFO for reading waits until something opens it for writing, so a file check that
    // opened it would hang the test.
    const CString fifo = folder.Fifo("pipe.mp4");
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    bin->CreateItemsForFiles({fifo}, 0, items, rejected);
    EXPECT_TRUE(items.empty());
    ASSERT_EQ(rejected.size(), 1u);
    // An item made directly has not been through the import check, so this shows that probing
    // refuses the FIFO on its own. The prober's count of 0 proves that it stops before the prober
    // is reached.
    CVideoInfo item(fifo);
    EXPECT_FALSE(item.ProbeWith(*prober));
    EXPECT_EQ(item.GetLoadState(), MediaLoadState::Unreadable);
    EXPECT_EQ(prober->calls.load(), 0);
}

TEST_F(MediaBinListTest, SortsBySizeDescendingWithTheLargestFileFirst) {
    bin->AddItems(Import({{"small.mp4", 10}, {"large.mp4", 3000}, {"middle.mp4", 200}}));
    EXPECT_TRUE(bin->SetSortOrder(kMediaSortBySize, 1, 0));
    EXPECT_EQ(Names(), (std::vector<CString>{L"large.mp4", L"middle.mp4", L"small.mp4"}));
    // The result tells whether the order changed; asking for the order already in use is refused.
    EXPECT_FALSE(bin->SetSortOrder(kMediaSortBySize, 1, 0));
}

TEST_F(MediaBinListTest, SortsNamesInNaturalOrderAndReversesEveryComparisonWhenDescending) {
    bin->AddItems(Import({{"clip10.mp4", 1}, {"Clip2.mp4", 1}, {"clip1.png", 1}}));
    // Digits compare as numbers, so 2 comes before 10, and the capital C makes no difference.
    // Plain character order would put Clip2 first and clip10 before it only by case.
    EXPECT_EQ(Names(), (std::vector<CString>{L"clip1.png", L"Clip2.mp4", L"clip10.mp4"}));
    bin->SetSortOrder(kMediaSortByName, 1, 0);
    EXPECT_EQ(Names(), (std::vector<CString>{L"clip10.mp4", L"Clip2.mp4", L"clip1.png"}));
}

TEST_F(MediaBinListTest, SortsByKindVideoImageAudioWithNamesBreakingTies) {
    bin->AddItems(Import({{"b.mp3", 1}, {"b.mp4", 1}, {"a.png", 1}, {"a.mp4", 1}, {"a.wav", 1}}));
    bin->SetSortOrder(kMediaSortByType, 0, 0);
    EXPECT_EQ(Names(), (std::vector<CString>{L"a.mp4", L"b.mp4", L"a.png", L"a.wav", L"b.mp3"}));
    bin->SetSortOrder(kMediaSortByType, 1, 0);
    // Descending reverses the tie-break by name as well, so the whole list is the exact mirror of
    // the ascending one.
    EXPECT_EQ(Names(), (std::vector<CString>{L"b.mp3", L"a.wav", L"a.png", L"b.mp4", L"a.mp4"}));
}

TEST_F(MediaBinListTest, PostsAddedAndRemovedToTheBinWindow) {
    CMediaInfoManager::ItemList items = Import({{"a.mp4", 1}, {"b.mp4", 1}});
    bin->AddItems(items);
    // Each call posts one message, however many items it carries: two added and one removed make
    // two messages in all.
    bin->RemoveItems({items[0]});
    EXPECT_EQ(bin->GetCount(), 1);
    const std::vector<PostedMessage> posted = poster->Posted();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, kMsgMediaItemsAdded);
    EXPECT_EQ(posted[1].message, kMsgMediaItemsRemoved);
    EXPECT_EQ(posted[1].window, reinterpret_cast<HWND>(0x20));
}

TEST_F(MediaBinListTest, BuildsTheDragPayloadOfTheSelectedItemsInListOrder) {
    CMediaInfoManager::ItemList items =
        Import({{"a.mp4", 1}, {"b.mp4", 1}, {"c.mp4", 1}, {"d.mp4", 1}});
    bin->AddItems(items);
    // Without a selection the payload is empty, not a header with a count of 0, so a caller can
    // test for emptiness.
    EXPECT_TRUE(bin->BuildDragPayload(1).empty());
    for (int i : {0, 2, 3})
        bin->GetAt(i)->m_selected = 1;
    const std::vector<std::uint8_t> bytes = bin->BuildDragPayload(1);
    // Five 32-bit words: the kind, the count and three ids, 4 x 5 = 20 bytes.
    ASSERT_EQ(bytes.size(), 20u);
    std::int32_t words[5];
    // The payload is a plain byte vector, so it is copied into words instead of being read through
    // a cast pointer.
    std::memcpy(words, bytes.data(), sizeof words);
    EXPECT_EQ(words[0], 2);
    EXPECT_EQ(words[1], 3);
    EXPECT_EQ(words[2], bin->GetAt(0)->GetId());
    EXPECT_EQ(words[3], bin->GetAt(2)->GetId());
    EXPECT_EQ(words[4], bin->GetAt(3)->GetId());
    // The temporary vector lives until the end of this statement, long enough for the copy. Only
    // the first word is replaced: kind 1 for the thumbnail view.
    std::memcpy(words, bin->BuildDragPayload(0).data(), 4);
    EXPECT_EQ(words[0], 1);
}

TEST_F(MediaBinListTest, WouldExceedTheDefaultCapacityOfAThousandItems) {
    bin->SetCapacity(3);
    bin->AddItems(Import({{"a.mp4", 1}, {"b.mp4", 1}, {"c.mp4", 1}}));
    // The argument is the number of items to be added: 3 + 1 is over the limit of 3, while 3 + 0
    // just meets it.
    EXPECT_TRUE(bin->WouldExceedCapacity(1));
    EXPECT_FALSE(bin->WouldExceedCapacity(0));
    // A second document still has the default, so SetCapacity changed only the one bin.
    CTDocument fresh;
    EXPECT_EQ(fresh.GetMediaInfoManager()->GetCapacity(), 1000);
}

TEST_F(MediaBinListTest, FindsItemsByExactPathAndById) {
    CMediaInfoManager::ItemList items = Import({{"Clip.mp4", 1}});
    bin->AddItems(items);
    EXPECT_EQ(bin->FindByPath(folder.Path("Clip.mp4")), items[0].get());
    // Paths are compared with their case, unlike the sort by name.
    EXPECT_EQ(bin->FindByPath(folder.Path("clip.mp4")), nullptr);
    EXPECT_EQ(bin->FindById(items[0]->GetId()), items[0]);
    EXPECT_EQ(bin->FindById(99), nullptr);
    // An index outside the list on either side gives null, so callers have to check the result.
    EXPECT_EQ(bin->GetAt(1), nullptr);
    EXPECT_EQ(bin->GetAt(-1), nullptr);
}

TEST_F(MediaBinListTest, CollectsItemsByWhetherTheTimelineUsesThem) {
    CMediaInfoManager::ItemList items = Import({{"used.mp4", 1}, {"unused.mp4", 1}});
    bin->AddItems(items);
    // Gives the document the containers the clip needs, child 1 among them. The items added before
    // it stay in the bin.
    document->NewDocument();
    auto clip = std::make_shared<TestMedia>(nullptr, document.get(), items[0].get(), kElementVideo);
    clip->SetEnd(CTimeStamp(1, 0));
    // An item counts as used because a clip in the document's tree refers to it; nothing is set on
    // the item itself.
    std::static_pointer_cast<CTContainer>(document->GetChildAt(1))->AddChild(clip);
    CMediaInfoManager::ItemList used, unused;
    bin->CollectByUse(used, 1, 0);
    bin->CollectByUse(unused, 0, 0);
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0], items[0]);
    ASSERT_EQ(unused.size(), 1u);
    EXPECT_EQ(unused[0], items[1]);
}

TEST_F(MediaBinListTest, ReadsEachItemFromItsOwnEntryWhenTheSortReordersThem) {
    folder.File("b.mp4");
    folder.File("a-broken.mp4");
    Json::Value mediabin(Json::arrayValue);
    // Sorting by name moves the last entry to the front, so state assigned by position in the
    // array would land on the wrong item. notes.txt is dropped and must not shift the others.
    for (const char* name : {"b.mp4", "notes.txt", "a-broken.mp4"}) {
        Json::Value entry;
        entry["src"] = name;
        mediabin.append(entry);
    }
    std::vector<std::pair<std::wstring, int>> reports;
    // The lambda captures nothing and gets the vector through the context pointer instead.
    const ProgressReporterFn reporter = [](void* context, const CString& text, int percent) {
        static_cast<decltype(reports)*>(context)->emplace_back(text.GetString(), percent);
    };
    // The entries hold bare names, which are looked up in the folder of this project path.
    const CString project(folder.Path("p.rfpjx"));
    bin->ReadJson(mediabin, reporter, &reports, project);
    ASSERT_EQ(bin->GetCount(), 2);
    EXPECT_EQ(bin->GetAt(0)->GetFileName(), CString(L"a-broken.mp4"));
    EXPECT_EQ(bin->GetAt(0)->GetLoadState(), MediaLoadState::Unsupported);
    EXPECT_EQ(bin->GetAt(1)->GetLoadState(), MediaLoadState::Loaded);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].first, L"Decoding media file " + folder.Path("a-broken.mp4") + L"...");
    // Progress starts at 5 and rises by 45 for each of the two items kept, giving 5 and 50. The
    // dropped entry gets no report.
    EXPECT_EQ(reports[0].second, 5);
    EXPECT_EQ(reports[1].second, 5 + 45);
}

TEST_F(MediaBinListTest, ReadsAnEmptyMediaBinWithoutItemsOrReports) {
    int reports = 0;
    bin->ReadJson(
        Json::Value(Json::arrayValue),
        [](void* c, const CString&, int) { ++*static_cast<int*>(c); }, &reports, L"/p");
    // A value that is not an array is treated like an empty one, and the null reporter is never
    // called.
    bin->ReadJson(Json::Value("not an array"), nullptr, nullptr, L"/p");
    EXPECT_EQ(bin->GetCount(), 0);
    EXPECT_EQ(reports, 0);
}

TEST_F(MediaBinListTest, WritesOnlyTheUsedItemsOfAPackedProjectWhenTheBinIsExcluded) {
    CMediaInfoManager::ItemList items = Import({{"used.mp4", 1}, {"unused.mp4", 1}});
    bin->AddItems(items);
    document->NewDocument();
    auto clip = std::make_shared<TestMedia>(nullptr, document.get(), items[0].get(), kElementVideo);
    std::static_pointer_cast<CTContainer>(document->GetChildAt(1))->AddChild(clip);
    // The setting affects only a packed save, the one with argument 1; the full save below still
    // writes both items.
    bin->SetExportIncludingMediaBin(0);
    Json::Value packed, full;
    bin->WriteJson(packed, 1);
    bin->WriteJson(full, 0);
    ASSERT_EQ(packed["mediabin"].size(), 1u);
    EXPECT_EQ(packed["mediabin"][0]["src"].asString(), "used.mp4");
    EXPECT_EQ(full["mediabin"].size(), 2u);
}

TEST_F(MediaBinListTest, MarksVanishedFilesMissingAndQueuesThemAgainWhenTheyReturn) {
    CMediaInfoManager::ItemList items = Import({{"a.mp4", 1}});
    // Probed first, so that the return to NotProbed at the end is a real change and not the state
    // the item began with.
    items[0]->ProbeWith(*prober);
    bin->AddItems(items);
    std::remove(folder.files[0].c_str());
    EXPECT_TRUE(bin->RefreshMissingItems(1));
    EXPECT_EQ(items[0]->GetLoadState(), MediaLoadState::Missing);
    // The result tells whether some item changed state. The file is still gone and already marked,
    // so nothing is reported.
    EXPECT_FALSE(bin->RefreshMissingItems(0));
    folder.File("a.mp4");
    // The returned file is not taken as loaded again: its contents may differ, so the earlier
    // probe no longer counts.
    EXPECT_TRUE(bin->RefreshMissingItems(0));
    EXPECT_EQ(items[0]->GetLoadState(), MediaLoadState::NotProbed);
    EXPECT_EQ(items[0]->IsProbed(), 0);
}

} // namespace
