// The element factories: each media kind makes its clip, the library clips need their item,
// clones go through the factories, and a project with every clip kind reads back through the
// installed factory.
#include "document/ElementFactories.h"

#include "document/AdvanceLibraryStore.h"
#include "document/MediaInfoManager.h"
#include "document/OverlayLibraryStore.h"
#include "document/ProjectFile.h"
#include "document/TAnnotationBasic.h"
#include "document/TAudio.h"
#include "document/TCaption.h"
#include "document/TImage.h"
#include "document/TOverlay.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "tests/document/JsonTestSupport.h"
#include "tests/document/MediaTestSupport.h"

#include <fstream>
#include <initializer_list>
#include <utility>

namespace {

// Ten members, as the overlay folder's descriptor files have them.
std::string OverlayDescriptorText(int id) {
    // Only the id and the default caption vary with the argument, so library entries can be told
    // apart by id while the rest stays equal.
    return "{\"id\": " + std::to_string(id) +
           ", \"blend_mode\": 3, \"category\": 1, \"caption_key\": \"IDS_NO_SUCH_KEY\", "
           "\"default_caption\": \"Overlay " +
           std::to_string(id) +
           "\", \"preview_video\": \"p.mp4\", \"preview_thumbnail\": \"none.png\", "
           "\"preview_video_duration\": 75, \"element_video\": \"e.mp4\", "
           "\"element_video_duration\": 90}";
}

// Videos whose name holds "sound" have a sound track; everything else probes as the fake does.
class NamedSoundProber : public FakeProber {
public:
    // The base prober runs first and its failure is passed on untouched. On success the sound
    // fields are overwritten from the file name alone: "with sound.mp4" contains the word at
    // position 5 and gets a sound as long as the video, while in "silent.mp4" Find returns -1 and
    // the duration becomes 0.
    bool Probe(const CMediaInfo& item, CMediaProbeResult& out) override {
        if (!FakeProber::Probe(item, out))
            return false;
        out.hasAudio = item.GetFileName().Find(L"sound") >= 0;
        out.sound.duration = out.hasAudio ? out.duration : 0.0;
        return true;
    }
};

// Sets up a project with an installed element factory and real files in a temporary folder. Clips
// made by the tests go on the member track, which starts as the ordinary track at index 1 and may
// be pointed at another one.
class ElementFactoriesTest : public MediaTest {
protected:
    void SetUp() override {
        // The loader probes the project's media with the same prober.
        prober = std::make_shared<NamedSoundProber>();
        MediaTest::SetUp();
        // The sort order is a static setting and could carry over from another test, so it is put
        // back to a fixed one before media is added.
        CMediaInfoManager::ResetSortOrder(kMediaSortByName, 0);
        InstallElementFactories();
        document = std::make_unique<CTDocument>();
        document->NewDocument();
        track = std::static_pointer_cast<CTTrack>(document->GetChildAt(1));
    }
    void TearDown() override {
        // The clips point at items owned by the overlay library, so the track and both documents
        // are released before the store is destroyed.
        track.reset();
        loaded.reset();
        document.reset();
        COverlayLibraryStore::DestroyInstance();
        MediaTest::TearDown();
    }
    // A probed item of the document's media bin.
    CMediaInfo* Import(const std::string& name) {
        // The file is created in the temporary folder with the given name, and the extension
        // decides the kind of the item. Only one file is passed, so more or fewer items means that
        // it was rejected or split.
        CMediaInfoManager::ItemList items;
        std::vector<CString> rejected;
        document->GetMediaInfoManager()->CreateItemsForFiles({folder.File(name, 100)}, 0, items,
                                                             rejected);
        EXPECT_EQ(items.size(), 1u) << name;
        if (items.empty())
            return nullptr;
        // Probed here directly with the test's prober and before the item joins the bin, so its
        // sound and duration are known when clips are made from it.
        items[0]->ProbeWith(*prober);
        document->GetMediaInfoManager()->AddItems(items);
        // The local list ends with this method. The plain pointer stays usable because the
        // document's bin holds the item, and so only as long as that document lives.
        return items[0].get();
    }
    // Overlays in the library, ids 1 and 2 unless others are given.
    void LoadOverlayLibrary(std::initializer_list<int> ids = {1, 2}) {
        // The stream is a temporary, closed at the end of its statement. The files are therefore
        // complete on disk when the store reads the folder.
        for (const int id : ids)
            std::ofstream(folder.path + "/overlay" + std::to_string(id) + ".json")
                << OverlayDescriptorText(id);
        COverlayLibraryStore::Instance()->LoadDescriptors(CString(folder.path.c_str()));
    }
    // Keeps the clip's own type in the result, so callers need no cast back. The times are set
    // before the clip joins the track. The null check only reports and does not stop the method,
    // so a caller must pass a clip that was really made.
    template <typename Clip>
    std::shared_ptr<Clip> Place(std::shared_ptr<Clip> clip, CTimeStamp begin, CTimeStamp end) {
        EXPECT_TRUE(clip);
        clip->SetBegin(begin);
        clip->SetEnd(end);
        track->AddChild(clip);
        return clip;
    }
    // Leaves out the playhead and the two selection handles, as loading puts the playhead back to
    // zero instead of reading it. What remains is the part of a project that a save followed by a
    // load has to preserve.
    static Json::Value Comparable(const CTDocument& project) {
        Json::Value root = BuildProjectJson(project, 0, 0);
        for (const char* key : {"leftselection", "rightselection", "playhead"})
            root["timeline"].removeMember(key);
        return root;
    }

    std::unique_ptr<CTDocument> document;
    std::unique_ptr<CTDocument> loaded;
    std::shared_ptr<CTTrack> track;
};

// The three kinds must give a clip of the matching type, tied to the given document, track and
// media item. The factory sets the parent but does not add the clip to the track, which the count
// at the end confirms: the track is still empty after six clips were made.
TEST_F(ElementFactoriesTest, EachMediaKindMakesItsClip) {
    const struct Case {
        const char* file;
        int kind;
        int type;
    } cases[] = {
        {"with sound.mp4", kMediaKindVideo, kElementVideo},
        {"voice.wav", kMediaKindAudio, kElementAudio},
        {"still.png", kMediaKindImage, kElementImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CMediaInfo* item = Import(c.file);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->GetKind(), c.kind);
        const std::shared_ptr<CTElement> clip =
            CreateMediaElement(document.get(), track.get(), item);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->GetType(), c.type);
        EXPECT_EQ(clip->GetParent(), track.get());
        EXPECT_EQ(clip->GetDocument(), document.get());
        // The cast is unchecked, which is allowed here because the type was compared just before
        // and the three types in the table are media clips.
        EXPECT_EQ(static_cast<CTMedia&>(*clip).GetMediaInfo(), item);
        // The type number is only what the clip says of itself; the casts check that the object
        // really is of that class.
        switch (c.type) {
        case kElementVideo:
            EXPECT_TRUE(CTVideo::Narrow(clip));
            break;
        case kElementAudio:
            EXPECT_TRUE(CTAudio::Narrow(clip));
            break;
        default:
            EXPECT_TRUE(std::dynamic_pointer_cast<CTImage>(clip));
        }
        // A ghost clip of a drag has no track yet.
        const std::shared_ptr<CTElement> ghost = CreateMediaElement(document.get(), nullptr, item);
        ASSERT_TRUE(ghost);
        EXPECT_EQ(ghost->GetParent(), nullptr);
    }
    EXPECT_EQ(track->GetChildCount(), 0) << "the caller adds them";
}

TEST_F(ElementFactoriesTest, ASoundClipIsMadeFromTheSoundOfAMediaClip) {
    CMediaInfo* withSound = Import("with sound.mp4");
    CMediaInfo* silent = Import("silent.mp4");
    CMediaInfo* voice = Import("voice.wav");
    CMediaInfo* still = Import("still.png");
    // A video's sound is a separate media item held by the video item, and it exists only if
    // probing found sound. The sound clip refers to this part, so the identity of the pointer is
    // compared further down.
    const auto soundPart = static_cast<CVideoInfo&>(*withSound).GetAudioInfo();
    ASSERT_TRUE(soundPart);
    ASSERT_FALSE(static_cast<CVideoInfo&>(*silent).GetAudioInfo());
    // A video leads to its sound part, a sound clip leads to its own item, and a source without
    // sound gives no clip. The expected pointer serves for both questions: null means that nothing
    // may be made.
    const struct Case {
        const char* what;
        CMediaInfo* item;
        CMediaInfo* expected; // null: no clip
    } cases[] = {
        {"a video with sound", withSound, soundPart.get()},
        {"a silent video", silent, nullptr},
        {"a sound clip", voice, voice},
        {"a still", still, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto source = std::static_pointer_cast<CTMedia>(
            CreateMediaElement(document.get(), track.get(), c.item));
        ASSERT_TRUE(source);
        const std::shared_ptr<CTAudio> sound =
            CreateAudioElementFromMedia(document.get(), track.get(), source.get());
        // Compares whether a clip was made with whether one was expected, so that the details are
        // read only when there is one.
        EXPECT_EQ(sound != nullptr, c.expected != nullptr);
        if (sound) {
            EXPECT_EQ(sound->GetMediaInfo(), c.expected);
            EXPECT_EQ(sound->GetParent(), track.get());
            EXPECT_EQ(sound->IsSeparated(), 0) << "the caller marks it";
        }
    }
    EXPECT_EQ(CreateAudioElementFromMedia(document.get(), track.get(), nullptr), nullptr);

    // The reader's form names the video item.
    ITrackElementFactory* factory = GetTrackElementFactory();
    const auto fromItem = CTAudio::Narrow(
        factory->CreateAudioElementFromMedia(document.get(), track.get(), withSound));
    ASSERT_TRUE(fromItem);
    EXPECT_EQ(fromItem->GetMediaInfo(), soundPart.get());
    EXPECT_EQ(factory->CreateAudioElementFromMedia(document.get(), track.get(), silent), nullptr);
    EXPECT_EQ(factory->CreateAudioElementFromMedia(document.get(), track.get(), voice), nullptr);
}

// An item of any kind number, drawing and wording nothing.
class KindItem : public CMediaInfo {
public:
    // Passes the kind through unchanged, so a test can make an item with a number that no real
    // media class would have.
    KindItem(const CString& path, int kind) : CMediaInfo(path, kind) {}
    CString GetTooltipText() const override { return {}; }
    void DrawThumbnailItem(CDC&, int) const override {}
    void DrawListItem(CDC&, int) const override {}
    void DrawDragImage(CDC*, BOOL, int) override {}

protected:
    void DrawThumbnail(CDC&, const CRect&) const override {}
};

// Covers the number for no kind, a number beyond the known ones and a missing item. The result is
// null in the three cases, so a caller has to check it before using the clip.
TEST_F(ElementFactoriesTest, AnItemOfNoKnownKindMakesNothing) {
    KindItem none(folder.File("unknown.bin"), kMediaKindNone);
    KindItem beyond(folder.File("beyond.bin"), 4);
    EXPECT_EQ(CreateMediaElement(document.get(), track.get(), &none), nullptr);
    EXPECT_EQ(CreateMediaElement(document.get(), track.get(), &beyond), nullptr);
    EXPECT_EQ(CreateMediaElement(document.get(), track.get(), nullptr), nullptr);
}

// Overlays and annotations keep a pointer to the library item they were made from, so a null item
// gives no clip. A caption has no library item and takes only the document and the track.
TEST_F(ElementFactoriesTest, LibraryClipsAreMadeOnlyFromAnItem) {
    LoadOverlayLibrary();
    COverlayItem* overlayItem = COverlayLibraryStore::Instance()->GetItemById(2);
    ASSERT_NE(overlayItem, nullptr);
    const std::shared_ptr<CTOverlay> overlay =
        CreateOverlayElement(document.get(), track.get(), overlayItem);
    ASSERT_TRUE(overlay);
    // Compares addresses: the clip must refer to the library's own entry and not to a copy of it.
    EXPECT_EQ(overlay->GetOverlayItem(), overlayItem);
    EXPECT_EQ(overlay->GetParent(), track.get());
    EXPECT_EQ(CreateOverlayElement(document.get(), track.get(), nullptr), nullptr);

    const CAnnotationItem* mosaic =
        CAdvanceLibraryStore::Instance()->FindAnnotationItem(CAnnotationItem::kMosaicType);
    ASSERT_NE(mosaic, nullptr);
    const std::shared_ptr<CTAnnotationBasic> annotation =
        CreateAnnotationElement(document.get(), track.get(), mosaic);
    ASSERT_TRUE(annotation);
    EXPECT_EQ(annotation->GetAnnotationItem(), mosaic);
    EXPECT_EQ(annotation->GetDocument(), document.get());
    EXPECT_EQ(CreateAnnotationElement(document.get(), track.get(), nullptr), nullptr);

    const std::shared_ptr<CTCaption> caption = CreateCaptionElement(document.get(), track.get());
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->GetType(), kElementCaption);
    EXPECT_EQ(caption->GetParent(), track.get());
}

TEST_F(ElementFactoriesTest, TheInstalledFactoryFindsLibraryItemsByTheirFileNumbers) {
    LoadOverlayLibrary();
    ITrackElementFactory* factory = GetTrackElementFactory();
    ASSERT_NE(factory, nullptr);
    // The library holds the ids 1 and 2. Zero, the next free number and a negative one must find
    // nothing, which rules out a lookup by position or with a default entry.
    const struct Case {
        int overlayId;
        bool made;
    } overlays[] = {{1, true}, {2, true}, {0, false}, {3, false}, {-1, false}};
    for (const Case& c : overlays) {
        SCOPED_TRACE(c.overlayId);
        // The cast gives null both when nothing was made and when the clip has another class, so
        // either mistake fails in a row that expects a clip.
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

// The descriptors carry the ids 40, 7 and 12, which match neither their count nor their positions.
// A project that stored positions instead of ids would read back the wrong overlay or none.
TEST_F(ElementFactoriesTest, AProjectNamesOverlaysByIdEvenWhenTheIdsHaveGaps) {
    LoadOverlayLibrary({40, 7, 12});
    COverlayLibraryStore* store = COverlayLibraryStore::Instance();
    // The clips are placed at 0, 2 and 4 s in the order 12, 40, 7, which differs from the order in
    // which the library was filled. Since the track is ordered by time, the loaded clips can be
    // compared by index.
    for (const auto& [id, from] : {std::pair{12, 0}, std::pair{40, 2}, std::pair{7, 4}})
        Place(CreateOverlayElement(document.get(), track.get(), store->GetItemById(id)), {from, 0},
              {from + 1, 0});
    const std::string text = WriteProjectText(*document, 0, 0);
    loaded = std::make_unique<CTDocument>();
    ASSERT_EQ(LoadProjectText(text, *loaded, nullptr, nullptr,
                              CString((folder.path + "/project.rfpjx").c_str())),
              ProjectLoadResult::kLoaded);
    const auto& clips = static_cast<CTTrack&>(*loaded->GetChildAt(1)).GetChildren();
    ASSERT_EQ(clips.size(), 3u);
    // The order of the placement above; the two lists must be changed together.
    const int ids[] = {12, 40, 7};
    for (size_t i = 0; i < clips.size(); ++i) {
        const auto overlay = std::dynamic_pointer_cast<CTOverlay>(clips[i]);
        ASSERT_TRUE(overlay && overlay->GetOverlayItem()) << i;
        EXPECT_EQ(overlay->GetOverlayItem(), store->GetItemById(ids[i])) << i;
    }
    // The number 1 would be a valid position in a library of three but is nobody's id, so the
    // lookup must fail.
    EXPECT_EQ(GetTrackElementFactory()->CreateOverlayElement(document.get(), track.get(), 1),
              nullptr)
        << "an id no descriptor has attaches nothing";
}

// A clone keeps the library item, the times and the parent of its source without joining the
// track. The casts show that a copy has the class of its source and not just that of the common
// base.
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

    // The track holds three clips at this point, so the count of zero shows that cloning a track
    // does not copy its children. The copy is an ordinary track like its source and has its
    // default height.
    const auto trackCopy = std::dynamic_pointer_cast<CTTrack>(track->Clone());
    ASSERT_TRUE(trackCopy);
    EXPECT_EQ(trackCopy->IsVirtual(), 0);
    EXPECT_EQ(trackCopy->GetChildCount(), 0);
    EXPECT_EQ(trackCopy->GetHeight(), trackCopy->GetDefaultHeight());
}

// Writes a project with images, captions, overlays, annotations, videos and sound clips, loads it
// into a second document and compares both. The comparison of the JSON finds lost values, and the
// checks after it make sure that the loaded clips are real objects of the right class that belong
// to the new document.
TEST_F(ElementFactoriesTest, AProjectWithEveryClipKindReadsBackThroughTheInstalledFactory) {
    LoadOverlayLibrary();
    CMediaInfo* still = Import("still.png");
    CMediaInfo* video = Import("with sound.mp4");
    CMediaInfo* voice = Import("voice.wav");
    ASSERT_TRUE(still && video && voice);
    Place(CreateMediaElement(document.get(), track.get(), still), {0, 0}, {4, 0});
    Place(CreateCaptionElement(document.get(), track.get()), {4, 0}, {5, 0});
    Place(CreateOverlayElement(document.get(), track.get(),
                               COverlayLibraryStore::Instance()->GetItemById(2)),
          {5, 0}, {6, 0});
    Place(CreateAnnotationElement(document.get(), track.get(),
                                  CAdvanceLibraryStore::Instance()->FindAnnotationItem(6)),
          {6, 0}, {8, 0});
    // The sound clips on a track of their own, the separated one beside its video.
    const std::shared_ptr<CTTrack> lower = CreateTrackElement(document.get(), 0);
    // Appended after the two tracks of the new project, so it becomes index 2, where the loaded
    // project is expected to have it as well.
    document->AddChild(lower);
    // Place adds to the member track. From here on clips land on the lower track, so the order of
    // these statements decides where a clip goes.
    track = lower;
    const auto picture =
        Place(CreateMediaElement(document.get(), track.get(), video), {0, 0}, {5, 0});
    Place(CreateMediaElement(document.get(), track.get(), voice), {5, 0}, {7, 0});
    // The sound is taken from the video clip placed just above. The pointer is cast down to a
    // media clip, which holds because the clip was made from a media item.
    const auto separated = Place(CreateAudioElementFromMedia(document.get(), track.get(),
                                                             static_cast<CTMedia*>(picture.get())),
                                 {7, 0}, {9, 0});
    // The factory leaves this mark at 0, so it is set by hand. The loader has to restore it, and
    // the voice clip beside it must come back without it.
    separated->SetSeparated(1);
    // Refreshes the document's end from the clips before the project is written, so the file does
    // not carry an outdated length.
    document->MoveTo(CTimeStamp());
    const std::string text = WriteProjectText(*document, 0, 0);

    loaded = std::make_unique<CTDocument>();
    ASSERT_EQ(LoadProjectText(text, *loaded, nullptr, nullptr,
                              CString((folder.path + "/project.rfpjx").c_str())),
              ProjectLoadResult::kLoaded);
    EXPECT_EQ(Comparable(*loaded), Comparable(*document));
    // The virtual track, the ordinary one and the added one. The sizes are asserted before
    // indexing, so a missing track or clip ends the test instead of reading past the end.
    ASSERT_EQ(loaded->GetChildCount(), 3);
    const auto& clips = static_cast<CTTrack&>(*loaded->GetChildAt(1)).GetChildren();
    const int expected[] = {kElementImage, kElementCaption, kElementOverlay, kElementAnnotation};
    ASSERT_EQ(clips.size(), std::size(expected));
    for (size_t i = 0; i < clips.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(clips[i]->GetType(), expected[i]);
        // The loaded clips must point at the loaded document and its track. A pointer to the
        // source document would still pass the JSON comparison.
        EXPECT_EQ(clips[i]->GetDocument(), loaded.get());
        EXPECT_EQ(clips[i]->GetParent(), loaded->GetChildAt(1).get());
    }
    EXPECT_TRUE(std::dynamic_pointer_cast<CTImage>(clips[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<CTCaption>(clips[1]));
    EXPECT_TRUE(std::dynamic_pointer_cast<CTOverlay>(clips[2]));
    EXPECT_TRUE(std::dynamic_pointer_cast<CTAnnotationBasic>(clips[3]));

    const auto& sounds = static_cast<CTTrack&>(*loaded->GetChildAt(2)).GetChildren();
    ASSERT_EQ(sounds.size(), 3u);
    // The order follows the times on the lower track: the video at 0 s, the voice at 5 s and the
    // separated sound at 7 s.
    const auto readVideo = CTVideo::Narrow(sounds[0]);
    const auto readVoice = CTAudio::Narrow(sounds[1]);
    const auto readSeparated = CTAudio::Narrow(sounds[2]);
    ASSERT_TRUE(readVideo && readVoice && readSeparated);
    EXPECT_EQ(readVoice->IsSeparated(), 0);
    EXPECT_EQ(readVoice->GetMediaInfo()->GetKind(), kMediaKindAudio);
    EXPECT_EQ(readSeparated->IsSeparated(), 1);
    // It plays the loaded video item's sound part, not the video item.
    EXPECT_EQ(readSeparated->GetMediaInfo(), readVideo->GetAudioMediaInfo());
    // The comparison above would also hold if both were null, so the item must exist as well.
    EXPECT_NE(readSeparated->GetMediaInfo(), nullptr);
}

// Goes further than the test before it: the text is loaded and saved again, and the two files are
// compared without leaving out a key. The clips get distinct in-points and lengths, so values that
// are dropped, swapped or reset to a default show up as differences.
TEST_F(ElementFactoriesTest, ALoadAndASaveWriteBackEveryValueOfEveryClipKind) {
    LoadOverlayLibrary();
    CMediaInfo* still = Import("still.png");
    CMediaInfo* video = Import("with sound.mp4");
    CMediaInfo* voice = Import("voice.wav");
    ASSERT_TRUE(still && video && voice);
    // Each clip with an in-point and an internal length of its own, as editing leaves them.
    const auto place = [&](std::shared_ptr<CTElement> clip, CTimeStamp begin, CTimeStamp end,
                           int inFrames, int internalFrames) {
        Place(clip, begin, end);
        clip->SetInPoint(CTimeStamp::FromFrameCount(inFrames));
        // The internal end is measured from the start of the source and not from the in-point, so
        // the in-point is added: 15 + 150 = 165 frames for the video. The lengths match those on
        // the track at 30 frames a second, as 5 s are 150 frames.
        clip->SetInternalEnd(CTimeStamp::FromFrameCount(inFrames + internalFrames));
        return clip;
    };
    place(CreateMediaElement(document.get(), track.get(), still), {0, 0}, {5, 0}, 0, 150);
    place(CreateCaptionElement(document.get(), track.get()), {5, 0}, {6, 0}, 0, 30);
    place(CreateOverlayElement(document.get(), track.get(),
                               COverlayLibraryStore::Instance()->GetItemById(2)),
          {6, 0}, {9, 0}, 0, 90);
    place(CreateAnnotationElement(document.get(), track.get(),
                                  CAdvanceLibraryStore::Instance()->FindAnnotationItem(6)),
          {9, 0}, {11, 0}, 3, 60);
    const std::shared_ptr<CTTrack> lower = CreateTrackElement(document.get(), 0);
    document->AddChild(lower);
    track = lower;
    const auto picture =
        place(CreateMediaElement(document.get(), track.get(), video), {0, 0}, {5, 0}, 15, 150);
    place(CreateMediaElement(document.get(), track.get(), voice), {5, 0}, {7, 0}, 6, 60);
    const auto separated = place(CreateAudioElementFromMedia(document.get(), track.get(),
                                                             static_cast<CTMedia*>(picture.get())),
                                 {7, 0}, {9, 0}, 30, 60);
    // The helper returns the common element type, so the clip is cast back to a sound clip before
    // it can be marked.
    std::static_pointer_cast<CTAudio>(separated)->SetSeparated(1);
    document->MoveTo(CTimeStamp());
    const std::string file = WriteProjectText(*document, 0, 0);

    loaded = std::make_unique<CTDocument>();
    ASSERT_EQ(LoadProjectText(file, *loaded, nullptr, nullptr,
                              CString((folder.path + "/project.rfpjx").c_str())),
              ProjectLoadResult::kLoaded);
    // Both sides pass through text and the parser, so numbers have the same form and a difference
    // comes from the project and not from how a value was held in memory.
    const Json::Value stored = ParseJsonText(file);
    const Json::Value written = ParseJsonText(WriteProjectText(*loaded, 0, 0));
    // Two files that had both lost their clips would agree with each other. The counts, four clips
    // on the first track and three on the second, rule that out before the comparison.
    ASSERT_EQ(written["timeline"]["tracks"][1]["telements"].size(), 4u);
    ASSERT_EQ(written["timeline"]["tracks"][2]["telements"].size(), 3u);
    EXPECT_EQ(JsonDifferences(stored, written), std::vector<std::string>{});
}

} // namespace
