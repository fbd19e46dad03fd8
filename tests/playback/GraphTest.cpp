/*
 * Builds documents of stub clips and checks what is made from them: the play graph, the produce
 * job and the scene of still frames. For the first two, a recording engine stands in for the real
 * one. Its factories hand out counted objects and its log gets a text line per value set, so a
 * test compares lines, order included. The still scene is read directly from its layers instead.
 * The fixtures build on one another: the base one points the registry at a temporary folder,
 * installs the options and opens a new document, and the derived ones add what producing or
 * composing needs.
 */
#include "RecordingEngine.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/MediaFrameCacheManager.h"
#include "document/TDocument.h"
#include "document/TMedia.h"
#include "document/TTrack.h"
#include "document/TimelineItems.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIBFactory.h"
#include "platform/win/Registry.h"
#include "playback/EngineGraphs.h"
#include "produce/ProduceSettings.h"
#include "settings/AdvancedOptions.h"
#include "settings/Options.h"
#include "tests/platform/win/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// A clip of any kind; a media one (video, audio, image) may have lost its file. Its cell holds
// its id, begin and length.
class GraphClip : public CTMedia {
public:
    // The clip starts without a media item, and its type comes from the test, so one class can
    // stand for any kind of element.
    GraphClip(CTDocument* document, int type, CTimeStamp begin, CTimeStamp end)
        : CTMedia(nullptr, document, nullptr) {
        m_type = type;
        m_begin = begin;
        m_end = end;
    }
    // Captions, overlays and annotations answer 0 here. That is the split the graph tests rely on
    // when they mark an image as missing and expect its cell to vanish.
    int IsMediaElement() const override {
        return m_type == kElementVideo || m_type == kElementAudio || m_type == kElementImage;
    }
    // Goes straight to CTElement, past whatever CTMedia would add, so a cell can be filled for a
    // clip that has no media item behind it.
    void FillEngineCell(QorVE::layer::QorVECell& cell) override { CTElement::FillEngineCell(cell); }
    // Carries over the type, begin and end and nothing else: a selection or missing flag set on
    // the original is not handed on by this code. A derived class that does not override it gets a
    // plain GraphClip as its clone.
    std::shared_ptr<CTElement> Clone() override {
        auto copy = std::make_shared<GraphClip>(m_document, m_type, m_begin, m_end);
        return copy;
    }
};

class GraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The order matters: the store is closed before the path changes, and the path is set
        // before COptions is created, so that the options work on this test's own registry file.
        // The document comes last, once the options are installed.
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", registry.File("registry.sqlite3"));
        settings = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        SetOptions(settings.get());
        document.NewDocument(); // the drop row and one track
    }
    void TearDown() override {
        // The global pointer is cleared before the object it points to is destroyed, so nothing
        // can reach the options through it in between.
        SetOptions(nullptr);
        settings.reset();
        RegistryCloseStore();
    }
    // Index 0 is the drop row, so 1 is the first real track. The index must name a CTTrack, since
    // the result of the cast is dereferenced unchecked. The reference does not keep the track
    // alive; the document does.
    CTTrack& Track(int index) {
        return *std::dynamic_pointer_cast<CTTrack>(document.GetChildAt(index));
    }
    // The new track goes to the end of the document's children. As layers run bottom up, it ends
    // up below the tracks already there and its layer comes earlier in the log.
    std::shared_ptr<CTTrack> AddTrack() {
        auto track = CreateTrackElement(&document, 0);
        document.AddChild(track);
        return track;
    }
    // Begin and end are whole seconds: Place(track, type, 5, 6) gives a clip one second long. The
    // caller may drop the returned pointer, as the track holds the clip too.
    std::shared_ptr<GraphClip> Place(CTTrack& track, int type, int begin, int end) {
        auto clip =
            std::make_shared<GraphClip>(&document, type, CTimeStamp(begin, 0), CTimeStamp(end, 0));
        track.AddChild(clip);
        document.MoveTo(CTimeStamp());
        return clip;
    }
    // The log is not cleared first, so a second call in one test returns the lines of both. The
    // option is released on return, but the lines are a copy and the engine's records can still be
    // looked at.
    Lines PlayGraph(std::shared_ptr<CTElement>* selected = nullptr) {
        std::shared_ptr<CTElement> clip;
        const auto option = MakePlayGraph(document, engine, clip);
        if (selected)
            *selected = clip;
        // An option must come back exactly when no factory was told to fail, so this one check
        // serves both kinds of caller.
        EXPECT_EQ(static_cast<bool>(option), engine.fail.empty());
        return engine.log.lines;
    }
    static std::string Id(const CTElement& e) { return std::to_string(e.GetID()); }

    // Members are destroyed in reverse order: the engine and document go first, then the options,
    // then the environment setting, and the folder with the registry file last. Keep the folder
    // and the setting ahead of whatever depends on them.
    TempFolder registry;
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<COptions> settings;
    CTDocument document;
    rec::Engine engine;
};

// A new document has no clips, so its duration is 0. Its one track still gets a layer, with an
// empty cell list, while the drop row gets none. The "ahead" value is computed by
// ComputeMemoryBudget here too rather than written as a literal.
TEST_F(GraphTest, TheOptionsFixedValuesComeFirstTheLayerListLast) {
    EXPECT_EQ(PlayGraph(),
              (Lines{"width 1920", "height 1920", "rate 30", "format 21", "aspect.h 16",
                     "aspect.v 9", "bits 16", "channels 2", "samples 44100",
                     "ahead " + std::to_string(static_cast<UINT64>(ComputeMemoryBudget().bytes)),
                     "duration 0:0@30", "layer.id " + Id(Track(1)), "layer.length 0:0@30",
                     "layer.cells", "layers " + Id(Track(1))}));
}

// Children 1, 2 and 3 are the top, middle and bottom tracks, so the log must list them as 3, 2, 1.
// Within a track the cells keep the order of the clips.
TEST_F(GraphTest, LayersRunBottomUpAndCellsSkipCaptionsMissingMediaAndDisabledTracks) {
    const auto top = document.GetChildAt(1);
    auto middle = AddTrack();
    auto bottom = AddTrack();
    const auto video = Place(Track(1), kElementVideo, 0, 4);
    Place(Track(1), kElementCaption, 1, 2);
    const auto overlay = Place(Track(1), kElementOverlay, 5, 6);
    const auto annotation = Place(Track(1), kElementAnnotation, 6, 7);
    const auto missing = Place(*middle, kElementImage, 0, 3);
    missing->SetMissing(1);
    const auto neighbour = Place(*middle, kElementAudio, 3, 8);
    Place(*bottom, kElementVideo, 0, 9)->SetSelected(1);
    bottom->SetEnabled(0);
    const Lines lines = PlayGraph();
    // The duration is 9 because of the clip in the disabled track, which counts even though it
    // gets no cell. Each layer takes that full length, not the end of its own last clip: the top
    // track's clips stop at 7, yet its layer is 9 long.
    const Lines expected = {"duration 9:0@30",
                            "layer.id " + Id(*bottom),
                            "layer.length 9:0@30", // disabled: no cell list at all
                            "layer.id " + Id(*middle),
                            "layer.length 9:0@30",
                            "layer.cells " + Id(*neighbour),
                            "layer.id " + Id(*top),
                            "layer.length 9:0@30",
                            "layer.cells " + Id(*video) + " " + Id(*overlay) + " " +
                                Id(*annotation),
                            "layers " + Id(*bottom) + " " + Id(*middle) + " " + Id(*top)};
    // The first ten lines, "width" to "ahead", are the fixed values the test above covers. A
    // further fixed value in the graph means changing this offset as well.
    EXPECT_EQ(Lines(lines.begin() + 10, lines.end()), expected);
    // The bottom track's layer is made first, hence index 0. A list that was never set is
    // different from an empty one, which an enabled track without clips gets and which logs a bare
    // "layer.cells".
    EXPECT_FALSE(engine.layers[0]->HasCellList());
}

// Two selected clips with cells give null rather than the first of them. A caption has no cell, so
// selecting it next to a video leaves the video as the single candidate.
TEST_F(GraphTest, TheSelectedClipIsPassedOnlyWhenItIsTheOneSelectedWithACell) {
    const auto a = Place(Track(1), kElementVideo, 0, 4);
    const auto caption = Place(Track(1), kElementCaption, 4, 5);
    const auto b = Place(Track(1), kElementImage, 5, 6);
    const struct Case {
        std::vector<CTElement*> selected;
        CTElement* passed;
    } cases[] = {{{}, nullptr},
                 {{a.get(), caption.get()}, a.get()}, // captions never count
                 {{a.get(), b.get()}, nullptr}};
    // The three clips are shared by the cases, so each round clears all the selections before
    // setting its own.
    for (const Case& c : cases) {
        for (auto* clip : {a.get(), caption.get(), b.get()})
            clip->SetSelected(0);
        for (auto* clip : c.selected)
            clip->SetSelected(1);
        std::shared_ptr<CTElement> passed;
        PlayGraph(&passed);
        EXPECT_EQ(passed.get(), c.passed);
    }
}

TEST_F(GraphTest, TheBuilderKeepsNoReferenceAndAFactoryWithoutObjectDropsTheGraph) {
    // The clip is needed for both halves: without it no cell would be created, so there would be
    // no count to check and the "cell" failure would never be reached.
    Place(Track(1), kElementVideo, 0, 4);
    {
        std::shared_ptr<CTElement> selected;
        auto option = MakePlayGraph(document, engine, selected);
        ASSERT_TRUE(option);
        // The builder let go of its own: only the receivers' are left.
        EXPECT_EQ(engine.cells[0]->refs, 1) << "the layer's";
        EXPECT_EQ(engine.layers[0]->refs, 1) << "the option's";
        EXPECT_EQ(engine.playOptions[0]->refs, 1) << "the caller's";
    }
    // The option went out of scope with the block above, which drops the last reference. The
    // engine's own record does not count as one, so the object can still be read at 0.
    EXPECT_EQ(engine.playOptions[0]->refs, 0);
    // Each name makes one kind of creation fail, from the option down to the cell. Whichever step
    // fails, the caller must get an empty result and not a graph with parts lacking.
    for (const char* fail : {"play", "layer", "cell"}) {
        engine.fail = fail;
        std::shared_ptr<CTElement> selected;
        EXPECT_FALSE(MakePlayGraph(document, engine, selected)) << fail;
    }
}

// --- produce ----------------------------------------------------------------------------------

class ProduceGraphTest : public GraphTest {
protected:
    // The base set-up runs first, because the options and the document must exist before the rest.
    // The values are chosen so that a conversion shows: the odd size 1279 x 719 must come out as
    // 1280 x 720, and the bitrates 5000 and 128 as 5000000 and 128000.
    void SetUp() override {
        GraphTest::SetUp();
        InstallElementFactories();
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        settingsRecord.container = L"MP4";
        settingsRecord.audioCodec = L"AAC";
        settingsRecord.videoCodec = L"H264";
        settingsRecord.outputPath = L"/tmp/out.mp4";
        settingsRecord.frameRate = L"29.97";
        settingsRecord.width = 1279;
        settingsRecord.height = 719;
        settingsRecord.videoBitrate = 5000;
        settingsRecord.audioBitrate = 128;
        settingsRecord.audioSampleRate = 48000;
        settingsRecord.audioChannels = 6;
        settingsRecord.loopCount = 3;
    }
    // Clears the log first, so the result holds the lines of this one job and the table test can
    // call it in a loop. The job itself is gone on return; a test that needs it calls
    // PrepareProduceJob directly.
    Lines Produce() {
        engine.log.lines.clear();
        const auto job = PrepareProduceJob(document, settingsRecord, engine);
        EXPECT_TRUE(job);
        return engine.log.lines;
    }
    // Compares whole lines: "video.info" does not match "video.info none". The table below depends
    // on that difference.
    static bool Has(const Lines& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    CProduceSettings settingsRecord;
};

// The clip runs from 0 to 30 but the saved range is 10 to 20, so the duration is 20 - 10 = 10. The
// odd canvas of 1921 x 1081 is rounded up to even as well, giving 1922 x 1082.
TEST_F(ProduceGraphTest, TheMergeOptionCarriesTheDerivedValuesInOrder) {
    Place(Track(1), kElementVideo, 0, 30);
    document.GetCanvasSettings().width = 1921;
    document.GetCanvasSettings().height = 1081;
    document.SetSavedRange(CTimeStamp(10, 0), CTimeStamp(20, 0));
    {
        // The guard lives in its own block so that the options are unlocked again before the job
        // is prepared, which reads the GPU values from them.
        LockedHolderGuard<CAdvancedOptions> guard(settings->GetAdvancedOptions());
        // Any value but 0 or 1 would do: 5 must reach the engine as 1, whereas the GPU type is
        // passed on as it is.
        guard.LockOptionsGroup()->useGPU = 5;
        guard.LockOptionsGroup()->gpuType = 2;
    }
    const Lines lines = Produce();
    // 25 lines of values, then four for the single layer and the layer list, then "compose". This
    // must be an ASSERT, since the lines are indexed below.
    ASSERT_EQ(lines.size(), 30u);
    const Lines head(lines.begin(), lines.begin() + 25);
    EXPECT_EQ(head, (Lines{"job 5",
                           "path",
                           "video.info",
                           "audio.info",
                           "gpu 1",
                           "gpu.type 2",
                           "job.value 0",
                           "video.bitrate 5000000",
                           "video.rate 29.97",
                           "video.loop 3",
                           "video.codec 8199",
                           "video.width 1280",
                           "video.height 720",
                           "video.width2 1280",
                           "video.height2 720",
                           "video.format 21",
                           "audio.codec 4105",
                           "audio.samples 48000",
                           "audio.bitrate 128000",
                           "audio.channels 6",
                           "container 12290",
                           "range 10:0@30 20:0@30",
                           "duration 10:0@30",
                           "out.width 1922",
                           "out.height 1082"}));
    // The layers of the copied timeline, each as long as the range's end.
    EXPECT_EQ(lines[25].rfind("layer.id ", 0), 0u);
    // The length is the end of the range, 20, and not its duration of 10: the layers still count
    // from the timeline's start.
    EXPECT_EQ(lines[26], "layer.length 20:0@30");
    EXPECT_EQ(lines[27].rfind("layer.cells ", 0), 0u);
    // The ids belong to the copied timeline, so the test cannot know them beforehand. It takes the
    // layer's id from its own line, past the nine characters of "layer.id ", and expects the list
    // to name the same one.
    EXPECT_EQ(lines[28], "layers " + lines[25].substr(9));
    EXPECT_EQ(lines[29], "compose 1");
}

TEST_F(ProduceGraphTest, TableOfFormatsRatesAndStreams) {
    // Each row names a line that must appear and one that must not. The rates show the limits: 5
    // and 60 are kept, while 4.9, 60.5, an empty text and "fast" fall back to 30. An image alone
    // gives no audio, a video does, and an unknown format gets the same container value as MP4.
    const struct Case {
        const wchar_t* format;
        const wchar_t* path;
        const wchar_t* rate;
        int clipType;
        const char* present;
        const char* absent;
    } cases[] = {
        {L"mp3", L"/tmp/a.mp3", L"30", kElementAudio, "audio.format 8", "video.info"},
        {L"MP4", L"/tmp/a.mp4", L"4.9", kElementVideo, "video.rate 30", "audio.format 8"},
        {L"MP4", L"/tmp/a.mp4", L"60.5", kElementVideo, "video.rate 30", "audio.info none"},
        {L"MP4", L"/tmp/a.mp4", L"", kElementVideo, "video.rate 30", "audio.info none"},
        {L"MP4", L"/tmp/a.mp4", L"fast", kElementVideo, "video.rate 30", "audio.info none"},
        {L"MP4", L"/tmp/a.mp4", L"5", kElementVideo, "video.rate 5", "audio.info none"},
        {L"MP4", L"/tmp/a.mp4", L"60", kElementVideo, "video.rate 60", "audio.info none"},
        {L"WEBM", L"/tmp/a.webm", L"25", kElementImage, "audio.info none", "video.info none"},
        {L"gif", L"/tmp/a.gif", L"10", kElementVideo, "container 16389", "container 12290"},
        {L"Nonesuch", L"/tmp/a.mp4", L"25", kElementOverlay, "container 12290", "video.rate 30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " " << c.rate);
        // The document lives through all the rows, so the clip of the row before is removed, or
        // its kind would still affect which streams are present.
        while (Track(1).GetChildCount() > 0)
            Track(1).RemoveChildAt(0);
        Place(Track(1), c.clipType, 0, 5);
        document.SetSavedRange(CTimeStamp(), CTimeStamp(5, 0));
        settingsRecord.container = c.format;
        settingsRecord.outputPath = c.path;
        settingsRecord.frameRate = c.rate;
        const Lines lines = Produce();
        EXPECT_TRUE(Has(lines, c.present));
        EXPECT_FALSE(Has(lines, c.absent));
    }
}

TEST_F(ProduceGraphTest, TheProducedTimelineIsACopy) {
    const auto clip = Place(Track(1), kElementVideo, 0, 5);
    document.SetSavedRange(CTimeStamp(), CTimeStamp(5, 0));
    const auto job = PrepareProduceJob(document, settingsRecord, engine);
    ASSERT_TRUE(job);
    const auto& copy = job->GetTimeline();
    ASSERT_EQ(copy->GetChildCount(), document.GetChildCount());
    // Child 1 is the first track in the copy as in the document, because the drop row is copied
    // along with the rest.
    const auto copiedClip =
        std::dynamic_pointer_cast<CTContainer>(copy->GetChildAt(1))->GetChildAt(0);
    EXPECT_NE(copiedClip.get(), clip.get());
    EXPECT_EQ(copiedClip->GetBegin(), clip->GetBegin());
    EXPECT_EQ(copiedClip->GetEnd(), clip->GetEnd());
    // Editing the live clip afterwards changes nothing the job holds.
    clip->SetEnd(CTimeStamp(9, 0));
    EXPECT_EQ(copiedClip->GetEnd(), CTimeStamp(5, 0));
    // The cell took its duration when the job was prepared, so it still says 5 after the live clip
    // has been stretched to 9.
    EXPECT_EQ(engine.cells[0]->GetDuration().seconds, 5);
}

} // namespace

// --- the still scene --------------------------------------------------------------------------

#include "canvas/RFImageLayer.h"
#include "canvas/RFLayer.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/FrameCacheKey.h"
#include "document/MainFrameCache.h"
#include "document/MediaInfo.h"
#include "document/TImage.h"
#include "imaging/DIB.h"
#include "platform/win/TextConversion.h"
#include "properties/ImageProperty.h"

namespace {

// A clip over a media item: its still is looked up under the item's id.
class ItemClip : public GraphClip {
public:
    // Runs from 0 to 5 seconds. The item is set here because the base class passes none on; the
    // clip merely points to it, so the test must keep it alive while scenes are composed.
    ItemClip(CTDocument* document, int type, CMediaInfo* item)
        : GraphClip(document, type, CTimeStamp(), CTimeStamp(5, 0)) {
        m_mediaInfo = item;
    }
    // Two sizes packed in one value: the width, 200, in the low 32 bits and the height, 100, in
    // the high ones. A still that cannot be found gets a blank of this size.
    std::uint64_t GetWorkingSize() const override { return 200 | (std::uint64_t(100) << 32); }
    std::uint64_t GetMediaSize() const override { return m_media; }
    std::uint64_t m_media = 0;
};

class StillFramesTest : public GraphTest {
protected:
    void SetUp() override {
        GraphTest::SetUp();
        CreateDIBFactory();
        SetCurrentDocument(&document);
    }
    // The current document and the frame cache are global, so they are let go before the base
    // class tears down. A cache left behind could hand its pictures to the next test.
    void TearDown() override {
        SetCurrentDocument(nullptr);
        ReleaseMainFrameCache();
        GraphTest::TearDown();
    }
    // Group 0 is the bottom track, and the index counts the layers within the group. Callers check
    // the result before using it.
    std::shared_ptr<CRFLayer> LayerOf(const std::shared_ptr<CRFMultiLayerManager>& scene, int group,
                                      int index = 0) {
        return scene->GetLayerAt(LayerAddress::Make(group, index));
    }
};

// The middle track keeps its group though no clip in it gets a layer, so the group numbers still
// match the tracks: 0 for the bottom one, 2 for the first real track. The drop row has no group.
TEST_F(StillFramesTest, GroupsRunBottomUpAndAudioAndMissingMediaGetNoLayer) {
    auto middle = AddTrack();
    auto bottom = AddTrack();
    Place(Track(1), kElementCaption, 0, 2);
    Place(*middle, kElementAudio, 0, 2);
    Place(*middle, kElementImage, 2, 3)->SetMissing(1);
    Place(*bottom, kElementVideo, 0, 2);
    const auto scene = document.ComposeStillFrames()->GetScene();
    ASSERT_EQ(scene->GetGroupCount(), 3);
    EXPECT_TRUE(scene->GetTrackGroup(1)->layers.empty()) << "audio and a missing still";
    EXPECT_TRUE(std::dynamic_pointer_cast<CRFMovingImageLayer>(LayerOf(scene, 0)))
        << "the bottom track";
    EXPECT_TRUE(scene->IsTextLayer(LayerAddress::Make(2, 0))) << "the first real track";
}

// To cover the canvas, the larger of the two ratios is used, in ten-thousandths and cut off, not
// rounded. For 1280 x 720 both are 0.6666, giving 6666. For 1080 x 1920 they are 0.5625 and
// 1.7777, giving 17777, so the sides overhang.
TEST_F(StillFramesTest, OverlaysCoverTheCanvasCentred) {
    const struct Case {
        int width, height;
        int numerator;
    } cases[] = {{1280, 720, 6666}, {1080, 1920, 17777}, {1920, 1080, 10000}};
    for (const Case& c : cases) {
        document.GetCanvasSettings().width = c.width;
        document.GetCanvasSettings().height = c.height;
        while (Track(1).GetChildCount() > 0)
            Track(1).RemoveChildAt(0);
        Place(Track(1), kElementOverlay, 0, 2);
        const auto layer = LayerOf(document.ComposeStillFrames()->GetScene(), 0);
        ASSERT_TRUE(layer);
        int numerator = 0, denominator = 0;
        layer->GetZoom(numerator, denominator);
        EXPECT_EQ(numerator, c.numerator) << c.width;
        EXPECT_EQ(denominator, 10000);
        ASSERT_TRUE(layer->GetImage(0));
        EXPECT_EQ(layer->GetImage(0)->GetWidth(), 1920) << "a blank 1920 x 1080 picture";
    }
}

TEST_F(StillFramesTest, AStillComesFromTheFrameCacheOrBecomesATransparentBlank) {
    CImageInfo item(L"/nonexistent/still.png");
    item.SetId(7);
    auto cache = CreateMainFrameCache(nullptr);
    CDIBPtr cached = GetDIBFactory()->GetDIB(64, 48, 32, 0, nullptr, nullptr, FALSE, 0);
    // The key joins the item's id, 7, with the clip's first moment. It has to match what the scene
    // looks up, or the blank would be used instead.
    ASSERT_TRUE(cache->Insert(MakeFrameKey(7, CTimeStamp()), cached));
    ASSERT_TRUE(cache->Insert(MakeFrameKey(8, CTimeStamp()), cached));
    Track(1).AddChild(std::make_shared<ItemClip>(&document, kElementImage, &item));
    const auto layer = LayerOf(document.ComposeStillFrames()->GetScene(), 0);
    ASSERT_TRUE(layer);
    // The same object is expected, not an equal picture. The item's path does not exist, so the
    // cache is the one place it can have come from.
    EXPECT_EQ(layer->GetImage(0).Get(), cached.Get()) << "no file is read";

    ReleaseMainFrameCache();
    const auto blank = LayerOf(document.ComposeStillFrames()->GetScene(), 0);
    ASSERT_TRUE(blank && blank->GetImage(0));
    EXPECT_EQ(blank->GetImage(0)->GetWidth(), 200) << "the clip's working size";
    EXPECT_EQ(blank->GetImage(0)->GetHeight(), 100);
}

// Every file probes as a picture of the size set.
class SizedPictureProber : public IMediaProber {
public:
    bool Probe(const CMediaInfo&, CMediaProbeResult& out) override {
        out.width = width;
        out.height = height;
        return true;
    }
    int width = 0, height = 0;
};

// Nothing has laid the canvas out (a project produced straight after opening): the produce's
// scene still fits each still as the preview would, inside the canvas and centred.
TEST_F(StillFramesTest, StillsAreFittedByTheDocumentWithoutACanvasLayout) {
    // The fit is the smaller ratio of canvas to file size, at most 1. For 640 x 240 that is 0.5:
    // 320 x 120 on the canvas, with (240 - 120) / 2 = 60 above. In the last case a 400 x 400 file
    // fits at 0.6, so 240 x 240; the decoded picture is 100 wide, so its zoom is 2.4, or 24000,
    // and x is (320 - 240) / 2 = 40.
    document.GetCanvasSettings().width = 320;
    document.GetCanvasSettings().height = 240;
    const struct {
        int width, height;   // the picture
        int mediaW, mediaH;  // the file's size, the fit's box
        int numerator, x, y; // over 10000; top-left on the canvas
    } cases[] = {
        {640, 480, 640, 480, 5000, 0, 0},    // larger: inside
        {640, 240, 640, 240, 5000, 0, 60},   // wider: inside, centred downwards
        {160, 120, 160, 120, 10000, 80, 60}, // smaller: 1:1, centred
        {100, 100, 400, 400, 24000, 40, 0},  // a reduced decode of a large file: as the file
    };
    TempFolder files;
    int id = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::string path = files.File("still" + std::to_string(id) + ".png");
        // The content does not matter, as the prober below never opens the file. The temporary
        // stream is closed at the end of the statement, so the file is complete before the probe.
        std::ofstream(path) << "x";
        CImageInfo item(CString(Utf8ToWide(path).c_str()));
        SizedPictureProber prober;
        prober.width = c.mediaW;
        prober.height = c.mediaH;
        ASSERT_TRUE(item.ProbeWith(prober));
        // Raised before use, so each round has an id of its own, and the same value must go into
        // the frame key below.
        item.SetId(++id);
        auto cache = CreateMainFrameCache(nullptr);
        CDIBPtr picture =
            GetDIBFactory()->GetDIB(c.width, c.height, 32, 0, nullptr, nullptr, FALSE, 0);
        ASSERT_TRUE(cache->Insert(MakeFrameKey(id, CTimeStamp()), picture));
        while (Track(1).GetChildCount() > 0)
            Track(1).RemoveChildAt(0);
        // A real CTImage, not the stub clip: the stub returns fixed sizes, while here the size
        // found by the probe has to reach the fit.
        auto clip = std::make_shared<CTImage>(&Track(1), &document, &item);
        clip->SetBegin(CTimeStamp());
        clip->SetEnd(CTimeStamp(2, 0));
        Track(1).AddChild(clip);
        const auto layer = LayerOf(document.ComposeStillFrames()->GetScene(), 0);
        ASSERT_TRUE(layer);
        int numerator = 0, denominator = 0;
        layer->GetZoom(numerator, denominator);
        EXPECT_EQ(numerator, c.numerator);
        EXPECT_EQ(denominator, 10000);
        const std::shared_ptr<CImageProperty> placed =
            layer->GetImagePropertyAt(CTimeStamp(0, 0, 0, 30));
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->m_internalOffsetX, c.x);
        EXPECT_EQ(placed->m_internalOffsetY, c.y);
        // Each round starts with a new cache. If an ASSERT leaves the loop early, TearDown does
        // this release.
        ReleaseMainFrameCache();
    }
}

} // namespace
