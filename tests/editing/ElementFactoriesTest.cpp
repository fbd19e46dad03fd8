// The element factories: each media kind makes its clip, the library clips need their item,
// clones go through the factories, and a project with every clip kind reads back through the
// installed factory.
#include "editing/ElementFactories.h"

#include "document/MediaInfoManager.h"
#include "document/ProjectFile.h"
#include "document/TAnnotationBasic.h"
#include "document/TCaption.h"
#include "document/TImage.h"
#include "document/TOverlay.h"
#include "document/TTrack.h"
#include "library/AdvanceLibraryStore.h"
#include "library/OverlayLibraryStore.h"
#include "tests/document/MediaTestSupport.h"

#include <fstream>

namespace {

// Ten members, as the overlay folder's descriptor files have them.
std::string OverlayDescriptorText(int id) {
    // Only the id and the default caption follow the argument, so 2 gives "id": 2 and "Overlay 2".
    // The other members are the same in each descriptor, so a test tells two overlays apart by id.
    return "{\"id\": " + std::to_string(id) +
           ", \"blend_mode\": 3, \"category\": 1, \"caption_key\": \"IDS_NO_SUCH_KEY\", "
           "\"default_caption\": \"Overlay " +
           std::to_string(id) +
           "\", \"preview_video\": \"p.mp4\", \"preview_thumbnail\": \"none.png\", "
           "\"preview_video_duration\": 75, \"element_video\": \"e.mp4\", "
           "\"element_video_duration\": 90}";
}

// Gives each test a new document and its track at child 1, plus helpers that import media, load
// overlays and place clips. The factories are called directly with raw pointers to the document
// and the track, so both have to outlive the clips made from them.
class ElementFactoriesTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // The sort order is set through a static call and belongs to no single document, so it is
        // put to a known value before each test.
        CMediaInfoManager::ResetSortOrder(kMediaSortByName, 0);
        // Clone and project loading are given no factory by these tests. They depend on the one
        // installed here, so this comes before a document is used.
        InstallElementFactories();
        document = std::make_unique<CTDocument>();
        document->NewDocument();
        // A new document has two children, and the clips go on the second. The static cast checks
        // nothing: child 1 has to be a CTTrack.
        track = std::static_pointer_cast<CTTrack>(document->GetChildAt(1));
    }
    void TearDown() override {
        // The track and both documents are released before the overlay store. Overlay clips hand
        // out plain pointers to items of that store, so the clips go first and the items after
        // them.
        track.reset();
        loaded.reset();
        document.reset();
        // The store is a singleton and would outlive the test. Destroying it keeps ids 1 and 2
        // from being found in a later test that did not load them.
        COverlayLibraryStore::DestroyInstance();
        MediaTest::TearDown();
    }
    // A probed item of the document's media bin.
    CMediaInfo* Import(const std::string& name) {
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        // The names that were turned down are collected but not looked at; the size check below
        // notices a file that made no item.
        document->GetMediaInfoManager()->CreateItemsForFiles({folder.File(name, 100)}, 0, items,
                                                             rejected);
        // ASSERT_EQ needs a function that returns void, so this records the failure with EXPECT_EQ
        // and the empty list is handled by hand. Callers get null and check it with ASSERT_NE.
        EXPECT_EQ(items.size(), 1u) << name;
        if (items.empty())
            return nullptr;
        // The item is probed before it joins the bin, so the manager and the factories see an item
        // whose probe has already run.
        items[0]->ProbeWith(*prober);
        document->GetMediaInfoManager()->AddItems(items);
        // The local list ends here, so the plain pointer relies on the document's media manager to
        // hold the item. Use it only while the document exists.
        return items[0].get();
    }
    // Two overlays in the library, ids 1 and 2.
    void LoadOverlayLibrary() {
        // The stream is a temporary that closes at the end of its statement, so both files are
        // fully written before LoadDescriptors reads the folder.
        for (int id = 1; id <= 2; ++id)
            std::ofstream(folder.path + "/overlay" + std::to_string(id) + ".json")
                << OverlayDescriptorText(id);
        COverlayLibraryStore::Instance()->LoadDescriptors(CString(folder.path.c_str()));
    }
    // Sets both times before adding, so the track receives a clip that already has its range. The
    // clip comes back under its own type, so a caller can go on to ask a CTOverlay for its item
    // without a cast.
    template <typename Clip>
    std::shared_ptr<Clip> Place(std::shared_ptr<Clip> clip, CTimeStamp begin, CTimeStamp end) {
        EXPECT_TRUE(clip);
        clip->SetBegin(begin);
        clip->SetEnd(end);
        track->AddChild(clip);
        return clip;
    }
    // Builds the project as JSON and drops three members of its timeline: the two selection ends
    // and the playhead. Two documents can then compare equal although they differ in those, while
    // a difference anywhere else in the JSON still shows.
    static Json::Value Comparable(const CTDocument& project) {
        Json::Value root = BuildProjectJson(project, 0, 0);
        for (const char* key : {"leftselection", "rightselection", "playhead"})
            root["timeline"].removeMember(key);
        return root;
    }

    std::unique_ptr<CTDocument> document;
    // Filled by the round trip test alone and null in the others, where the reset in TearDown does
    // nothing.
    std::unique_ptr<CTDocument> loaded;
    // Shares ownership with the document, which holds the same track as its child 1.
    std::shared_ptr<CTTrack> track;
};

TEST_F(ElementFactoriesTest, EachMediaKindMakesItsClip) {
    CMediaInfo* still = Import("still.png");
    ASSERT_NE(still, nullptr);
    // The factory sets the parent to the track it is given but does not insert the clip. That is
    // why the parent check and the child count of 0 below hold together.
    const std::shared_ptr<CTElement> clip = CreateMediaElement(document.get(), track.get(), still);
    ASSERT_TRUE(std::dynamic_pointer_cast<CTImage>(clip));
    EXPECT_EQ(clip->GetType(), kElementImage);
    EXPECT_EQ(clip->GetParent(), track.get());
    EXPECT_EQ(clip->GetDocument(), document.get());
    EXPECT_EQ(track->GetChildCount(), 0) << "the caller adds it";
    // The static cast relies on the assertion above: a clip that is not a CTImage has already
    // ended the test.
    EXPECT_EQ(static_cast<CTMedia&>(*clip).GetMediaInfo(), still);

    // A ghost clip of a drag has no track yet.
    const std::shared_ptr<CTElement> ghost = CreateMediaElement(document.get(), nullptr, still);
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->GetParent(), nullptr);
}

TEST_F(ElementFactoriesTest, AnItemOfNoKnownKindMakesNothing) {
    // Both items are built directly instead of being imported, because the constructor takes the
    // kind as given. That lets the test ask for kMediaKindNone and for 4, and both have to give
    // null like the null item, not a clip of some default type.
    CMediaInfo none(folder.File("unknown.bin"), kMediaKindNone);
    CMediaInfo beyond(folder.File("beyond.bin"), 4);
    EXPECT_EQ(CreateMediaElement(document.get(), track.get(), &none), nullptr);
    EXPECT_EQ(CreateMediaElement(document.get(), track.get(), &beyond), nullptr);
    EXPECT_EQ(CreateMediaElement(document.get(), track.get(), nullptr), nullptr);
}

TEST_F(ElementFactoriesTest, LibraryClipsAreMadeOnlyFromAnItem) {
    LoadOverlayLibrary();
    // The library has to be loaded before this lookup. The result is a plain pointer into the
    // store, and the clip must return that same pointer, not an equal copy.
    COverlayItem* overlayItem = COverlayLibraryStore::Instance()->GetItemById(2);
    ASSERT_NE(overlayItem, nullptr);
    const std::shared_ptr<CTOverlay> overlay =
        CreateOverlayElement(document.get(), track.get(), overlayItem);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->GetOverlayItem(), overlayItem);
    EXPECT_EQ(overlay->GetParent(), track.get());
    EXPECT_EQ(CreateOverlayElement(document.get(), track.get(), nullptr), nullptr);

    // This test loads no files for the advance library. Its annotation item is looked up by type,
    // where overlays are looked up by id.
    const CAnnotationItem* mosaic =
        CAdvanceLibraryStore::Instance()->FindAnnotationItem(CAnnotationItem::kMosaicType);
    ASSERT_NE(mosaic, nullptr);
    const std::shared_ptr<CTAnnotationBasic> annotation =
        CreateAnnotationElement(document.get(), track.get(), mosaic);
    ASSERT_TRUE(annotation);
    EXPECT_EQ(annotation->GetAnnotationItem(), mosaic);
    EXPECT_EQ(annotation->GetDocument(), document.get());
    EXPECT_EQ(CreateAnnotationElement(document.get(), track.get(), nullptr), nullptr);

    // A caption is made without a library item, so it has no null item case like the two above.
    const std::shared_ptr<CTCaption> caption = CreateCaptionElement(document.get(), track.get());
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->GetType(), kElementCaption);
    EXPECT_EQ(caption->GetParent(), track.get());
}

TEST_F(ElementFactoriesTest, TheInstalledFactoryFindsLibraryItemsByTheirFileNumbers) {
    LoadOverlayLibrary();
    ITrackElementFactory* factory = GetTrackElementFactory();
    ASSERT_NE(factory, nullptr);
    // Ids 1 and 2 are loaded; 0 and 3 are the nearest ids on either side of them, and -1 is a
    // negative one. The installed factory takes the number itself and has to answer null when no
    // item has it.
    const struct Case {
        int overlayId;
        bool made;
    } overlays[] = {{1, true}, {2, true}, {0, false}, {3, false}, {-1, false}};
    for (const Case& c : overlays) {
        SCOPED_TRACE(c.overlayId);
        // Casting a null pointer gives null, so ids with and without an item run through the same
        // comparison, and the item is read only when a clip came back.
        const auto clip = std::dynamic_pointer_cast<CTOverlay>(
            factory->CreateOverlayElement(document.get(), track.get(), c.overlayId));
        EXPECT_EQ(clip != nullptr, c.made);
        if (clip) {
            EXPECT_EQ(clip->GetOverlayItem(),
                      COverlayLibraryStore::Instance()->GetItemById(c.overlayId));
        }
    }
    // The annotation kinds of the advance library; 3 is an advance effect, not an annotation.
    const struct {
        int type;
        bool made;
    } annotations[] = {{6, true}, {3, false}, {99, false}};
    for (const auto& c : annotations) {
        SCOPED_TRACE(c.type);
        const auto clip = std::dynamic_pointer_cast<CTAnnotationBasic>(
            factory->CreateAnnotationElement(document.get(), track.get(), c.type));
        EXPECT_EQ(clip != nullptr, c.made);
    }
}

TEST_F(ElementFactoriesTest, ClonesOfLibraryClipsAndCaptionsKeepTheirItemAndTrack) {
    LoadOverlayLibrary();
    COverlayItem* overlayItem = COverlayLibraryStore::Instance()->GetItemById(1);
    const auto overlay =
        Place(CreateOverlayElement(document.get(), track.get(), overlayItem), {1, 0}, {2, 0});
    const auto mosaic =
        Place(CreateAnnotationElement(document.get(), track.get(),
                                      CAdvanceLibraryStore::Instance()->FindAnnotationItem(6)),
              {3, 0}, {5, 0});
    const auto caption = Place(CreateCaptionElement(document.get(), track.get()), {6, 0}, {7, 0});

    // Clone returns a general element, so the cast also checks that the copy kept its class. The
    // item is compared by pointer: original and copy refer to one library item.
    const auto overlayCopy = std::dynamic_pointer_cast<CTOverlay>(overlay->Clone());
    ASSERT_TRUE(overlayCopy);
    EXPECT_EQ(overlayCopy->GetOverlayItem(), overlayItem);
    EXPECT_EQ(overlayCopy->GetParent(), track.get());
    EXPECT_EQ(overlayCopy->GetEnd(), CTimeStamp(2, 0));

    const auto mosaicCopy = std::dynamic_pointer_cast<CTAnnotationBasic>(mosaic->Clone());
    ASSERT_TRUE(mosaicCopy);
    EXPECT_EQ(mosaicCopy->GetAnnotationItem(), mosaic->GetAnnotationItem());
    EXPECT_EQ(mosaicCopy->GetBegin(), CTimeStamp(3, 0));

    const auto captionCopy = std::dynamic_pointer_cast<CTCaption>(caption->Clone());
    ASSERT_TRUE(captionCopy);
    EXPECT_EQ(captionCopy->GetParent(), track.get());
    EXPECT_EQ(captionCopy->GetDocument(), document.get());

    // Cloning a track does not bring its clips along. It holds three by now, yet the copy has none
    // and starts at its default height.
    const auto trackCopy = std::dynamic_pointer_cast<CTTrack>(track->Clone());
    ASSERT_TRUE(trackCopy);
    EXPECT_EQ(trackCopy->IsVirtual(), 0);
    EXPECT_EQ(trackCopy->GetChildCount(), 0);
    EXPECT_EQ(trackCopy->GetHeight(), trackCopy->GetDefaultHeight());
}

TEST_F(ElementFactoriesTest, AProjectWithEveryClipKindReadsBackThroughTheInstalledFactory) {
    LoadOverlayLibrary();
    CMediaInfo* still = Import("still.png");
    ASSERT_NE(still, nullptr);
    // The four clips lie end to end, 0-4, 4-5, 5-6 and 6-8 s, in the order they are added. The
    // expected types below rely on that order.
    Place(CreateMediaElement(document.get(), track.get(), still), {0, 0}, {4, 0});
    Place(CreateCaptionElement(document.get(), track.get()), {4, 0}, {5, 0});
    Place(CreateOverlayElement(document.get(), track.get(),
                               COverlayLibraryStore::Instance()->GetItemById(2)),
          {5, 0}, {6, 0});
    Place(CreateAnnotationElement(document.get(), track.get(),
                                  CAdvanceLibraryStore::Instance()->FindAnnotationItem(6)),
          {6, 0}, {8, 0});
    document->MoveTo(CTimeStamp());
    const std::string text = WriteProjectText(*document, 0, 0);

    loaded = std::make_unique<CTDocument>();
    // The project is read from the text in memory. The path is passed along, but this test writes
    // no file there.
    ASSERT_EQ(LoadProjectText(text, *loaded, nullptr, nullptr,
                              CString((folder.path + "/project.rfpjx").c_str())),
              ProjectLoadResult::kLoaded);
    EXPECT_EQ(Comparable(*loaded), Comparable(*document));
    ASSERT_EQ(loaded->GetChildCount(), 2);
    // Taken by reference from the loaded track, so it stays valid only while that document lives.
    const auto& clips = static_cast<CTTrack&>(*loaded->GetChildAt(1)).GetChildren();
    const int expected[] = {kElementImage, kElementCaption, kElementOverlay, kElementAnnotation};
    // An assertion, because the loop indexes expected with the clip's position and must not run
    // past its four entries.
    ASSERT_EQ(clips.size(), std::size(expected));
    for (size_t i = 0; i < clips.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(clips[i]->GetType(), expected[i]);
        // The clips have to belong to the loaded document and its own track, not to the ones they
        // were written from.
        EXPECT_EQ(clips[i]->GetDocument(), loaded.get());
        EXPECT_EQ(clips[i]->GetParent(), loaded->GetChildAt(1).get());
    }
    // The type number and the C++ class are checked apart, since GetType alone does not prove
    // which class the factory built.
    EXPECT_TRUE(std::dynamic_pointer_cast<CTImage>(clips[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<CTCaption>(clips[1]));
    EXPECT_TRUE(std::dynamic_pointer_cast<CTOverlay>(clips[2]));
    EXPECT_TRUE(std::dynamic_pointer_cast<CTAnnotationBasic>(clips[3]));
}

} // namespace
