// The graphs through the real engine, on media the test writes.
#include "canvas/RFLayer.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/EngineMediaProber.h"
#include "document/MainFrameCache.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "document/TimelineItems.h"
#include "effects/Direct2DContextWrapper.h"
#include "effects/Direct2DManager.h"
#include "engine/MediaSample.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "playback/EngineGraphFactory.h"
#include "playback/EngineGraphs.h"
#include "playback/ProduceFrame.h"
#include "playback/SnapshotFrame.h"
#include "produce/ProduceSettings.h"
#include "properties/ClipSpeedProperty.h"
#include "properties/FreezeFrameProperty.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"
#include "properties/PropertyLayer.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"
#include "settings/Options.h"
#include "settings/WatermarkOptions.h"
#include "tests/engine/TestMediaWriter.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/playback/CountingClip.h"
#include "tests/playback/EffectTimeline.h"
#include "tests/playback/ProducedDocumentFixture.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <thread>

namespace {

using QorVE::kAdopt;
// Paired with kAdopt below around the raw pointers that engine calls hand out, so that a test
// which leaves early through an ASSERT still gives its sample or media info up.
template <typename T>
using EngineRef = QorVE::ComPtr<T>;

// The first fields of a PNG. A file too short to hold them leaves everything at its default; one
// that is long enough but is no PNG still gets its numbers filled in from whatever bytes lie
// there, so check valid before using the others.
struct PngHeader {
    bool valid = false;
    unsigned width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
};

// The signature and the IHDR chunk that every PNG starts with.
PngHeader ReadPngHeader(const std::string& path) {
    // Binary mode matters: the signature holds a carriage return and line feeds, which text mode
    // may translate on some platforms.
    std::ifstream in(path, std::ios::binary);
    // 26 bytes reach just past the colour type: 8 of signature, 4 of chunk length, 4 of chunk
    // type, 4 each of width and height, then one each of bit depth and colour type.
    unsigned char bytes[26] = {};
    PngHeader header;
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return header;
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // PNG stores its numbers with the high byte first. A width of 320 lies there as 00 00 01 40
    // and comes out as (1 << 8) | 0x40 = 256 + 64. The bytes are widened to unsigned before the
    // shift, so a high first byte can't run into a sign bit.
    const auto big = [&](int at) {
        return (unsigned(bytes[at]) << 24) | (unsigned(bytes[at + 1]) << 16) |
               (unsigned(bytes[at + 2]) << 8) | bytes[at + 3];
    };
    // The chunk type starts at byte 12, behind the signature and the chunk's length.
    header.valid = std::equal(kSignature, kSignature + 8, bytes) && bytes[12] == 'I' &&
                   bytes[13] == 'H' && bytes[14] == 'D' && bytes[15] == 'R';
    header.width = big(16);
    header.height = big(20);
    header.bitDepth = bytes[24];
    header.colourType = bytes[25];
    return header;
}

// Records how a produce job ended. The status stays -1 until Finished is called, so a job that
// returns without reporting an end shows in the failure message of ProduceAndProbe. The fields are
// plain, not atomic: set cancel before the job starts, and read the results once it is over.
class Callback : public QorVE::QorVETranscoderCallback {
public:
    void Progress(double done, double) override { last = done; }
    void Finished(int s) override { status = s; }
    bool Continue() override { return !cancel; }
    double last = 0;
    int status = -1;
    bool cancel = false;
};

class EndToEndTest : public ProducedDocumentTest {
protected:
    // The settings the tests share, in a file inside the test's temporary folder. A test that
    // needs others changes the returned copy, as the GIF test does with the rate and size. The 320
    // by 240 size is also the one the pixel comparisons further down count on.
    CProduceSettings Output(const std::string& name, const wchar_t* format, const wchar_t* video,
                            const wchar_t* audio) {
        CProduceSettings out;
        out.container = format;
        out.videoCodec = video;
        out.audioCodec = audio;
        out.outputPath = CString(Utf8ToWide(folder.File(name)).c_str());
        out.frameRate = L"30";
        out.width = 320;
        out.height = 240;
        out.videoBitrate = 2000;
        out.audioBitrate = 192;
        out.audioSampleRate = 44100;
        out.audioChannels = 2;
        return out;
    }
    // Produces the document as out says and probes the file; null when either fails.
    EngineRef<QorVE::QorVEMediaInfo> ProduceAndProbe(const CProduceSettings& out) {
        Callback callback;
        // Both the return value and the reported status must tell of success. ADD_FAILURE is used
        // because an ASSERT can't stand in a function that returns a value; the caller's own
        // ASSERT_TRUE on the result is what stops the test.
        if (!document->BuildProduceGraph(out, &callback) || callback.status != QorVE::kJobDone) {
            ADD_FAILURE() << "the produce job ended with " << callback.status;
            return {};
        }
        // A file that can't be opened adds no failure here: the null result reaches the caller,
        // which has to assert on it before reading any stream.
        return EngineRef<QorVE::QorVEMediaInfo>(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain)
                                                    ->OpenMediaInfo(out.outputPath.GetString(), 0),
                                                kAdopt);
    }
    // The frame number drawn in the produced file's picture at the time, or -1.
    static int NumberAt(const CString& path, double seconds) {
        QorVE::QorVEPlayerService* player =
            QorVE::GetQorVedioEngine(QorVE::kEngineModelMain)->GetPlayerService();
        SIZE size{0, 0};
        QorVE::QorVEMediaSample* raw = nullptr;
        // The time is turned into a stamp at 30 frames a second. Callers add a millisecond to a
        // frame's start, so that rounding in a value such as 10 / 30 can't land on the frame
        // before it.
        if (!player->DecodeSingleFrame(path.GetString(), QorVE::TimeStampFromSeconds(seconds, 30),
                                       21, &size, &raw))
            return -1;
        // Adopted only after the call succeeded; from here each way out gives the sample up, once
        // its pixels have been read.
        EngineRef<QorVE::QorVEMediaSample> picture(raw, kAdopt);
        return rf::testmedia::ReadFrameNumber(picture->Pixels(), picture->Width(),
                                              picture->Height(), picture->Pitch());
    }
};

TEST_F(EndToEndTest, ProducedFilesProbeBackWithTheAskedSizeRateAndLength) {
    // AddVideo takes the track, the begin and end on the timeline, and the in-point in the source.
    // The in-point of 15 frames is deliberately not zero: a production that ignored it would show
    // number 10 instead of 25 in the last check.
    AddVideo(1, CTimeStamp(0, 0), CTimeStamp(2, 0), CTimeStamp(0, 15));
    document->SetSavedRange(CTimeStamp(), CTimeStamp(2, 0));
    const struct Case {
        const char* name;
        const wchar_t* format;
        const wchar_t* video;
        const wchar_t* audio;
    } cases[] = {{"out.mp4", L"MP4", L"H264", L"AAC"}, {"out.webm", L"WEBM", L"VP8", L"Vorbis"}};
    // An ASSERT leaves the whole test, not just this round, so a failing MP4 case hides the WebM
    // one; the trace says which case was running.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CProduceSettings out = Output(c.name, c.format, c.video, c.audio);
        const EngineRef<QorVE::QorVEMediaInfo> info = ProduceAndProbe(out);
        ASSERT_TRUE(info);
        const auto* video = info->GetVideoStreamInfo();
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->GetWidth(), 320);
        EXPECT_EQ(video->GetHeight(), 240);
        // The tolerance is tight enough to tell 30 from 29.97, which lies 0.03 away. The length
        // below may be off by a tenth of a second, which is three frames.
        EXPECT_NEAR(video->GetFrameRate(), 30.0, 0.01);
        EXPECT_NEAR(video->GetDuration(), 2.0, 0.1);
        EXPECT_NE(info->GetAudioStreamInfo(), nullptr) << "a video clip keeps the sound";
        // Upright and from the in-point: the source's frame 15 + n at n / 30 s.
        EXPECT_EQ(NumberAt(out.outputPath, 1.0 / 30 * 10 + 0.001), 25);
    }
}

// A fade between two clips produced at once, before any boundary frame was decoded ahead: each
// side's partner frame is decoded when the transition first needs it, so the frames across the
// cut are as bright as the clips (a missing partner would be black, halving them at the cut).
TEST_F(EndToEndTest, AProducedFadeShowsBothClipsWithoutFramesDecodedAhead) {
    // Both clips are made from one item of the media bin, so the two sides of the cut read the
    // same file at different places.
    CMediaInfoManager& bin = *document->GetMediaInfoManager();
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    bin.CreateItemsForFiles({CString(Utf8ToWide(SharedCountingClip().path).c_str())}, 0, items,
                            rejected);
    ASSERT_EQ(items.size(), 1u);
    CEngineMediaProber prober(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr);
    ASSERT_TRUE(items[0]->ProbeWith(prober));
    bin.AddItems(items);
    // A plain pointer into the item: the clips made below are given this pointer, while the items
    // list keeps the object alive for the rest of the test body.
    auto* binItem = dynamic_cast<CVideoInfo*>(items[0].get());
    ASSERT_TRUE(binItem);
    // The internal end is the in-point plus the length on the timeline, so the source runs at
    // normal speed. For a that is 2 s + 1 s = 3 s; for b it is 1 s + 1 s = 2 s.
    const auto clip = [&](CTimeStamp begin, CTimeStamp end, CTimeStamp in) {
        auto video = std::make_shared<CTVideo>(&Track(1), document.get(), binItem);
        video->SetBegin(begin);
        video->SetEnd(end);
        video->SetInPoint(in);
        video->SetInternalEnd(in.Plus(end.Minus(begin)));
        Track(1).AddChild(video);
        return video;
    };
    const auto a = clip(CTimeStamp(0, 0), CTimeStamp(1, 0), CTimeStamp(2, 0));
    const auto b = clip(CTimeStamp(1, 0), CTimeStamp(2, 0), CTimeStamp(1, 0));
    // The transition is two halves under one connection key: direction 1 goes on the end of a,
    // direction 0 on the beginning of b. Each lasts 15 frames, so together they cover half a
    // second on either side of the cut at 1 s.
    for (const auto& [element, direction] : {std::pair{a, 1}, std::pair{b, 0}}) {
        auto half =
            std::dynamic_pointer_cast<CTransitionProperty>(CPropertyController::CreateProperty(
                element->GetPropertyController(), kTransitionPropertyType, 10));
        ASSERT_TRUE(half);
        half->SetDirection(direction);
        half->SetPending(0);
        half->ApplyDuration(CTimeStamp(0, 15));
        half->SetConnectionKey(CString(L"cut"));
        if (direction == 0)
            element->GetPropertyController()->GetTransitionController()->SetBegin(half);
        else
            element->GetPropertyController()->GetTransitionController()->SetEnd(half);
    }
    document->SetSavedRange(CTimeStamp(), CTimeStamp(2, 0));
    document->MoveTo(CTimeStamp());
    // The cache is made after the playhead was moved and is checked to be empty, since the test is
    // about a production that finds no boundary frame ready. It has to be released at the end of
    // the test.
    const auto cache = CreateMainFrameCache(QorVE::GetQorVedioEngine(QorVE::kEngineModelPreview),
                                            CFrameCacheBudget{1e8, 16});
    ASSERT_EQ(cache->GetCount(), 0);
    const CProduceSettings out = Output("fade.mp4", L"MP4", L"H264", L"AAC");
    ASSERT_TRUE(ProduceAndProbe(out));
    // The mean brightness of the picture at the time, or -1 when it can't be decoded. The -1 fails
    // the checks below by itself: it is under the floor of 20 for the source frames, and far from
    // any expected mix of bright pictures.
    const auto meanLuma = [&](const CString& path, double seconds) {
        QorVE::QorVEMediaSample* raw = nullptr;
        SIZE size{320, 240};
        if (!QorVE::GetQorVedioEngine(QorVE::kEngineModelMain)
                 ->GetPlayerService()
                 ->DecodeSingleFrame(path.GetString(), QorVE::TimeStampFromSeconds(seconds, 30), 21,
                                     &size, &raw))
            return -1.0;
        EngineRef<QorVE::QorVEMediaSample> picture(raw, kAdopt);
        double sum = 0;
        for (int y = 0; y < picture->Height(); ++y) {
            // Rows are found by the pitch, not by width times four, as a row may be longer than
            // its pixels. Within a pixel the bytes are blue, green, red, which is the order of the
            // weights below.
            const BYTE* row = picture->Pixels() + std::size_t(y) * picture->Pitch();
            for (int x = 0; x < picture->Width(); ++x)
                sum += 0.114 * row[4 * x] + 0.587 * row[4 * x + 1] + 0.299 * row[4 * x + 2];
        }
        return sum / (double(picture->Width()) * picture->Height());
    };
    // The fade runs p = t - 0.5 over [0.5 s, 1.5 s]: a's picture mixed with b's first (the
    // file's 1 s) before the cut, a's last (the file's 2 s 29 f) mixed with b's after it.
    const CString source(Utf8ToWide(SharedCountingClip().path).c_str());
    const double bFirst = meanLuma(source, 1.0 + 0.001);
    // The last of the 30 frames before the source's 3 s, where a ends: 2 s + 29/30 s. It stands in
    // for a during the half of the fade in which a is already over.
    const double aLast = meanLuma(source, 2.0 + 29.0 / 30 + 0.001);
    // The clips must be clearly brighter than black, or a missing partner would hardly change the
    // mix and the 6 % tolerance below would let it pass.
    ASSERT_GT(bFirst, 20);
    ASSERT_GT(aLast, 20);
    for (const double t : {0.6, 0.8, 0.9, 1.0, 1.1, 1.3}) {
        SCOPED_TRACE(t);
        const double p = t - 0.5;
        // At 0.8 s, p is 0.3: expect 0.7 of the source at 2.8 s and 0.3 of b's first frame. At 1.1
        // s, p is 0.6: expect 0.4 of a's last frame and 0.6 of the source at 1.1 s. The timeline
        // and source times of b are equal because it begins at 1 s on both. The cut itself, t = 1,
        // already counts as b's side.
        const double outgoing = t < 1 ? meanLuma(source, 2 + t + 0.001) : aLast;
        const double incoming = t < 1 ? bFirst : meanLuma(source, t + 0.001);
        const double expected = (1 - p) * outgoing + p * incoming;
        EXPECT_NEAR(meanLuma(out.outputPath, t + 0.001), expected, 0.06 * expected);
    }
    // Counted before the release below, and after the production, which is what must have filled
    // the cache.
    EXPECT_GE(cache->GetCount(), 2) << "both sides' boundary frames were decoded and kept";
    ReleaseMainFrameCache();
}

TEST_F(EndToEndTest, AnAnimatedGifOfTwoClipsProbesBackWithItsSizeRateAndFrames) {
    // Adds the track that the longer clip goes on, so that the produced range holds a stretch with
    // two clips and then one with a single clip.
    document->AddChild(CreateTrackElement(document.get(), 0));
    AddVideo(1, CTimeStamp(0, 0), CTimeStamp(1, 0), CTimeStamp(0, 15));
    AddVideo(2, CTimeStamp(0, 0), CTimeStamp(2, 0), CTimeStamp());
    document->SetSavedRange(CTimeStamp(), CTimeStamp(2, 0));
    // The audio codec is left empty, and the file is expected to have no sound stream although its
    // source clips have sound.
    CProduceSettings out = Output("out.gif", L"GIFV", L"GIF", L"");
    out.frameRate = L"10";
    out.width = 160;
    out.height = 120;
    const EngineRef<QorVE::QorVEMediaInfo> info = ProduceAndProbe(out);
    ASSERT_TRUE(info);
    const auto* video = info->GetVideoStreamInfo();
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->GetWidth(), 160);
    EXPECT_EQ(video->GetHeight(), 120);
    EXPECT_NEAR(video->GetFrameRate(), 10.0, 0.01);
    // The range of 2 s at 10 frames a second gives 20 frames. A production that kept the
    // timeline's 30 a second would give 60.
    EXPECT_EQ(video->GetFrameCount(), 20);
    EXPECT_EQ(info->GetAudioStreamInfo(), nullptr);
}

TEST_F(EndToEndTest, ASoundOutputAndACancel) {
    AddVideo(1, CTimeStamp(0, 0), CTimeStamp(1, 0), CTimeStamp());
    document->SetSavedRange(CTimeStamp(), CTimeStamp(1, 0));
    // A video codec is named here too; the MP3 container must win over it, so the file may hold no
    // picture stream.
    const CProduceSettings sound = Output("out.mp3", L"MP3", L"H264", L"MP3");
    Callback callback;
    ASSERT_TRUE(document->BuildProduceGraph(sound, &callback));
    EngineRef<QorVE::QorVEMediaInfo> info(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain)
                                              ->OpenMediaInfo(sound.outputPath.GetString(), 0),
                                          kAdopt);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->GetVideoStreamInfo(), nullptr);
    ASSERT_NE(info->GetAudioStreamInfo(), nullptr);

    const CProduceSettings video = Output("cancelled.mp4", L"MP4", L"H264", L"AAC");
    Callback cancelling;
    // Set before the job starts, so its first question whether to go on is already answered with
    // no. The job must return false, report itself as cancelled rather than done, and leave no
    // partial file behind.
    cancelling.cancel = true;
    EXPECT_FALSE(document->BuildProduceGraph(video, &cancelling));
    EXPECT_EQ(cancelling.status, QorVE::kJobCancelled);
    EXPECT_FALSE(std::filesystem::exists(folder.File("cancelled.mp4")));
}

TEST_F(EndToEndTest, TheUIThreadEditsWhileTheJobRunsOnACopy) {
    auto clip = AddVideo(1, CTimeStamp(0, 0), CTimeStamp(2, 0), CTimeStamp());
    document->SetSavedRange(CTimeStamp(), CTimeStamp(2, 0));
    const CProduceSettings out = Output("edited.mp4", L"MP4", L"H264", L"AAC");
    // The job is prepared on this thread before the other one starts. From then on the task thread
    // works on the job alone and this thread alone touches the document; preparing it inside the
    // task would race with the edits below.
    auto job = PrepareProduceJob(*document, out, GetEngineGraphFactory());
    ASSERT_TRUE(job);
    std::atomic<bool> result{false};
    // The task refers to locals of this test by reference, and a std::thread destroyed before it
    // is joined ends the process. So nothing that can leave the test early, such as an ASSERT, may
    // stand between here and the join.
    std::thread task([&] {
        Callback callback;
        result = RunProduceJob(*job, &callback, GetEngineGraphFactory());
    });
    for (int i = 0; i < 200; ++i) {
        // The end moves between 2 s and 2 s 29 f, and the playhead within the first second, so the
        // document keeps changing while the job is running.
        clip->SetEnd(CTimeStamp(2, i % 30));
        document->SetPlayheadTime(CTimeStamp(0, i % 30));
        document->MoveTo(CTimeStamp());
    }
    task.join();
    EXPECT_TRUE(result);
    // The clip starts at its source's beginning, so the frame at 20/30 s must carry number 20.
    EXPECT_EQ(NumberAt(out.outputPath, 1.0 / 30 * 20 + 0.001), 20);
}

TEST_F(EndToEndTest, ThePlayOptionGivesTheClipsFramesOnItsLayer) {
    // With the added track there are two, and only the lower one gets a clip. Its picture has to
    // arrive in entry 0 of the frame set, while the empty track above it still takes up an entry.
    document->AddChild(CreateTrackElement(document.get(), 0));
    AddVideo(2, CTimeStamp(0, 0), CTimeStamp(1, 0), CTimeStamp(1, 0)); // bottom: layer 0
    std::shared_ptr<CTElement> selected;
    const auto option = MakePlayGraph(*document, GetEngineGraphFactory(), selected);
    ASSERT_TRUE(option);
    QorVE::QorVEPlayerService* player =
        QorVE::GetQorVedioEngine(QorVE::kEngineModelPreview)->GetPlayerService();
    ASSERT_TRUE(player->Open(option.Get()));
    // A missing picture is noted as -1 instead of stopping at once, so the comparison after the
    // loop shows the whole sequence that was read.
    std::vector<int> numbers;
    for (int n = 0; n < 3; ++n) {
        QorVE::EngineFrameSetRecord set;
        ASSERT_TRUE(player->ReadVideoFrameSet(&set));
        ASSERT_EQ(set.images.size(), 2u) << "one entry per track";
        numbers.push_back(set.images[0] ? rf::testmedia::ReadFrameNumber(
                                              set.images[0]->Pixels(), set.images[0]->Width(),
                                              set.images[0]->Height(), set.images[0]->Pitch())
                                        : -1);
    }
    player->Close();
    EXPECT_EQ(numbers, (std::vector<int>{30, 31, 32})) << "from the in-point at 1 s";
}

TEST_F(EndToEndTest, ASnapshotIsAPngOfTheDisplayArea) {
    document->GetCanvasSettings().backgroundColor = RGB(0, 0, 255);
    const CString path(Utf8ToWide(folder.File("shot.png")).c_str());
    // With no layer renderer passed, the snapshot has no canvas scene to draw from; the test below
    // covers the case with one.
    ASSERT_TRUE(RenderSnapshotFrame(*document, nullptr, path));
    const PngHeader header = ReadPngHeader(folder.File("shot.png"));
    ASSERT_TRUE(header.valid);
    EXPECT_EQ(header.width, 320u);
    EXPECT_EQ(header.height, 240u);
    EXPECT_EQ(header.bitDepth, 8);
    EXPECT_EQ(header.colourType, 6) << "RGBA";

    // Linux lets nobody create folders in /proc, root included, so this write fails whatever user
    // runs the tests. The call must report it by returning false.
    const CString unwritable(L"/proc/no-such-folder/shot.png");
    EXPECT_FALSE(RenderSnapshotFrame(*document, nullptr, unwritable));
    EXPECT_FALSE(std::filesystem::exists("/proc/no-such-folder/shot.png"));
}

TEST_F(EndToEndTest, ASnapshotHoldsThePictureTheCanvasShows) {
    auto clip = AddVideo(1, CTimeStamp(0, 0), CTimeStamp(2, 0), CTimeStamp());
    // The canvas's scene: the video's group shows a green frame of the display area's size.
    const auto shown = std::make_shared<CRFLayerRenderer>();
    // A scene of the test's own, filled by hand. Its layer carries the document's clip as its
    // element, which is how the picture set below is tied to that clip.
    shown->SetScene(MakeSharedMultiLayerManager());
    LayerDescription d;
    d.kind = kLayerKindMovingImage;
    d.image = GetDIBFactory()->GetDIB(320, 240, 32, 0, nullptr, nullptr, FALSE, 0);
    d.element = clip;
    ASSERT_GE(shown->GetScene()->AddLayer(d, 0, 1), 0);
    CDIBPtr green = GetDIBFactory()->GetDIB(320, 240, 32, 0, nullptr, nullptr, FALSE, 0);
    // Each pixel is opaque with 0xC0 in green alone, a shade that is not full green, so the exact
    // value can be looked for in the file afterwards.
    for (int y = 0; y < 240; ++y) {
        auto* row = reinterpret_cast<UINT32*>(green->GetRow(y));
        std::fill(row, row + 320, 0xFF00C000u);
    }
    shown->GetScene()->SetLayerImages(green, {}, 0, CTimeStamp());
    const std::string file = folder.File("shown.png");
    ASSERT_TRUE(RenderSnapshotFrame(*document, shown, CString(Utf8ToWide(file).c_str())));
    // libpng's simplified reader wants the structure zeroed and the version set before reading
    // begins. The wanted format is set between begin and finish, and only then is the buffer
    // measured, as its size depends on that format.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, file.c_str()));
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
    // The pixel in row 120 and column 160: (38400 + 160) * 4 = byte 154240. The index takes the
    // snapshot to be 320 pixels wide, like the scene's picture.
    const unsigned char* middle = &pixels[(120 * 320 + 160) * 4];
    EXPECT_EQ(middle[0], 0);
    EXPECT_EQ(middle[1], 0xC0);
    EXPECT_EQ(middle[2], 0);
}

TEST_F(EndToEndTest, AProducedFrameCarriesTheWatermarkWhenEnabled) {
    // Blue has no green part, so without a watermark no pixel of the background can be counted
    // below.
    document->GetCanvasSettings().backgroundColor = RGB(0, 0, 255);
    auto frames = MakeProduceFrameContext(CopyTimeline(*document));
    ASSERT_TRUE(frames);
    // The picture stands for the file on the production's own context: 10 x 6 of green.
    std::vector<UINT32> pixels(60, 0xFF00FF00u);
    const auto props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_NONE,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    // Made on the production's own device context because a Direct2D bitmap can only be drawn with
    // the resources it belongs to. The 40 passed below is the row length in bytes: 10 pixels of 4
    // bytes.
    ComPtr<ID2D1Bitmap1> picture;
    ASSERT_EQ(frames->context->GetDeviceContext()->CreateBitmap({10, 6}, pixels.data(), 40, &props,
                                                                &picture),
              S_OK);
    // Applies one change to the watermark options while their lock is held, and drops the lock on
    // return. Composing a frame must therefore come after the edit and not inside it.
    const auto edit = [&](auto change) {
        LockedHolderGuard<CWatermarkOptions> guard(settings->GetWatermarkOptions());
        if (CWatermarkOptions* options = guard.LockOptionsGroup())
            change(*options);
    };
    edit([&](CWatermarkOptions& o) { o.SetCachedBitmap(frames->context, picture); });
    // The count of pure green pixels in a newly composed frame, or -1 when composing fails, which
    // matches neither expected count. The frame set passed in is empty, so only the background and
    // the watermark can show.
    const auto greenPixels = [&](bool enabled) {
        edit([&](CWatermarkOptions& o) { o.enabled = enabled ? 1 : 0; });
        QorVE::QorVEMediaSample* raw = nullptr;
        if (!RenderProduceFrame(QorVE::kEngineModelMain, *frames, SIZE{320, 240}, PreviewFrameSet{},
                                &raw))
            return -1;
        EngineRef<QorVE::QorVEMediaSample> frame(raw, kAdopt);
        int count = 0;
        for (int y = 0; y < frame->Height(); ++y) {
            const auto* row = reinterpret_cast<const UINT32*>(frame->Pixels() + y * frame->Pitch());
            // The mask drops alpha, so only the colour decides. The match is exact: a scaled or
            // blended watermark would have edge pixels of other shades and miss the count of 10 *
            // 6 = 60.
            for (int x = 0; x < frame->Width(); ++x)
                count += (row[x] & 0x00FFFFFFu) == 0x0000FF00u;
        }
        return count;
    };
    EXPECT_EQ(greenPixels(false), 0);
    EXPECT_EQ(greenPixels(true), 60) << "the picture at its size";
    // The options belong to the settings and not to the document, so the watermark is switched off
    // again by hand.
    edit([&](CWatermarkOptions& o) { o.enabled = 0; });
}

// A clip drawn whole over nothing is the decoded picture itself: the engine gets that picture
// back instead of a copy; with anything drawn over it the frame is a picture of its own.
TEST_F(EndToEndTest, AFrameThatIsOneClipAsItLiesIsTheDecodedPicture) {
    AddVideo(1, CTimeStamp(0, 0), CTimeStamp(2, 0), CTimeStamp());
    auto frames = MakeProduceFrameContext(CopyTimeline(*document));
    ASSERT_TRUE(frames);
    // A picture as the decoder leaves it: converted pixels beside the planes they came from.
    const auto picture = QorVE::impl::PictureSample::Create(320, 240);
    ASSERT_TRUE(picture);
    // Every fourth byte is alpha and is made opaque; the others get a pattern that wraps at 256,
    // so a picture that was shifted or redrawn would not compare equal.
    for (UINT i = 0; i < picture->ByteLength(); ++i)
        picture->Pixels()[i] = i % 4 == 3 ? 0xFF : BYTE(i * 7 / 5);
    // A copy taken before anything is composed. Comparing the picture with itself later would
    // prove nothing, as the frame may be the very same object.
    const std::vector<BYTE> decoded(picture->Pixels(), picture->Pixels() + picture->ByteLength());
    QorVE::impl::FramePtr planes(av_frame_alloc());
    ASSERT_TRUE(planes);
    // Format, width and height have to be set before av_frame_get_buffer, which works out the size
    // of the planes from them. The planes' contents are left unset: the test only asks whether
    // they are still offered, never what they hold.
    planes->format = AV_PIX_FMT_YUV420P;
    planes->width = 320;
    planes->height = 240;
    ASSERT_EQ(av_frame_get_buffer(planes.get(), 0), 0);
    // Comes after the pixels were written, as it does for a decoded picture, and hands the planes
    // over to the sample; the local pointer is empty afterwards.
    picture->KeepSource(std::move(planes));
    QorVE::EngineFrameSetRecord record;
    // Both entries carry the same picture, so the result does not depend on which of them the
    // clip's layer reads.
    record.images = {picture.Get(), picture.Get()};
    record.masks = {nullptr, nullptr};
    // Runs the engine's compose callback on the same record each time, so the two calls below
    // differ only in the settings changed between them. On failure the pointer stays null, and the
    // caller's ASSERT_TRUE stops the test.
    const auto compose = [&] {
        QorVE::QorVEMediaSample* raw = nullptr;
        INT32 w = 0, h = 0;
        EXPECT_EQ(ComposeProduceFrameCallback(QorVE::kEngineModelMain, &raw, &record, &w, &h,
                                              frames.get()),
                  0);
        return EngineRef<QorVE::QorVEMediaSample>(raw, kAdopt);
    };
    const auto frame = compose();
    ASSERT_TRUE(frame);
    // Compares the objects, not the pixels: an equal copy would fail here.
    EXPECT_EQ(frame.Get(), picture.Get());
    // Asked before the Pixels() calls below, since those hand out writable memory. The next test
    // reads through ReadOnlyPixels() instead and so can ask at any point.
    EXPECT_NE(picture->UntouchedSource(), nullptr)
        << "the composition only reads the picture, so the encoder may take its planes";
    EXPECT_EQ(std::vector<BYTE>(frame->Pixels(), frame->Pixels() + frame->ByteLength()), decoded);

    document->GetCanvasSettings().backgroundColor = RGB(0, 0, 255);
    std::vector<UINT32> mark(60, 0xFF00FF00u);
    const auto props = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_NONE,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ComPtr<ID2D1Bitmap1> watermark;
    ASSERT_EQ(frames->context->GetDeviceContext()->CreateBitmap({10, 6}, mark.data(), 40, &props,
                                                                &watermark),
              S_OK);
    {
        // The guard lives in a block of its own, so the options are unlocked again before the next
        // frame is composed.
        LockedHolderGuard<CWatermarkOptions> guard(settings->GetWatermarkOptions());
        CWatermarkOptions* options = guard.LockOptionsGroup();
        ASSERT_TRUE(options);
        options->SetCachedBitmap(frames->context, watermark);
        options->enabled = 1;
    }
    const auto marked = compose();
    ASSERT_TRUE(marked);
    EXPECT_NE(marked.Get(), picture.Get());
    EXPECT_NE(std::vector<BYTE>(marked->Pixels(), marked->Pixels() + marked->ByteLength()),
              decoded);
    // Drawing the watermark straight into the decoded picture would pass the two checks above only
    // if a new object came back; this one catches a frame that was copied after the drawing.
    EXPECT_EQ(std::vector<BYTE>(picture->Pixels(), picture->Pixels() + picture->ByteLength()),
              decoded)
        << "the decoded picture is never drawn into";
    LockedHolderGuard<CWatermarkOptions> guard(settings->GetWatermarkOptions());
    if (CWatermarkOptions* options = guard.LockOptionsGroup())
        options->enabled = 0;
}

// A clip at half size over a clip drawn whole: the frame tells the encoder that it shows the
// lower clip's decoded picture everywhere but under the upper one.
TEST_F(EndToEndTest, AFrameWithAClipOverPartOfAnotherShowsTheLowerPictureAroundIt) {
    document->AddChild(CreateTrackElement(document.get(), 0));
    // Track 2 lies below track 1, so this clip is the lower one and its picture goes into entry 0
    // of the record.
    AddVideo(2, CTimeStamp(0, 0), CTimeStamp(2, 0), CTimeStamp());
    const auto upper = AddVideo(1, CTimeStamp(0, 0), CTimeStamp(2, 0), CTimeStamp());
    CImageProperty& image = *upper->GetPropertyController()->GetImageProperty();
    image.m_transform.xscale = 0.5f;
    image.m_transform.yscale = 0.5f;
    image.m_transform.yoffset = 20.f;
    // Half transparent, so the lower picture shows through the upper one. The covered area must
    // still be reported as differing. These properties are set before the timeline is copied,
    // because the frame context works from the copy.
    image.m_opacity = 50;
    auto frames = MakeProduceFrameContext(CopyTimeline(*document));
    ASSERT_TRUE(frames);
    // Makes an opaque picture whose pattern depends on the seed, so that the two clips differ.
    // Only the lower one gets planes: they are what the composed frame is to pass on to the
    // encoder.
    const auto picture = [](BYTE seed, bool planes) {
        auto p = QorVE::impl::PictureSample::Create(320, 240);
        for (UINT i = 0; p && i < p->ByteLength(); ++i)
            p->Pixels()[i] = i % 4 == 3 ? 0xFF : BYTE(i * seed / 5);
        if (p)
            p->SetOpaque(true);
        if (p && planes) {
            QorVE::impl::FramePtr source(av_frame_alloc());
            source->format = AV_PIX_FMT_YUV420P;
            source->width = 320;
            source->height = 240;
            EXPECT_EQ(av_frame_get_buffer(source.get(), 0), 0);
            p->KeepSource(std::move(source));
        }
        return p;
    };
    const auto lower = picture(7, true), top = picture(3, false);
    ASSERT_TRUE(lower && top);
    QorVE::EngineFrameSetRecord record;
    record.images = {lower.Get(), top.Get()};
    record.masks = {nullptr, nullptr};
    QorVE::QorVEMediaSample* raw = nullptr;
    INT32 w = 0, h = 0;
    ASSERT_EQ(
        ComposeProduceFrameCallback(QorVE::kEngineModelMain, &raw, &record, &w, &h, frames.get()),
        0);
    EngineRef<QorVE::QorVEMediaSample> frame(raw, kAdopt);
    auto* const composed = dynamic_cast<QorVE::impl::PictureSample*>(frame.Get());
    ASSERT_NE(composed, nullptr);
    EXPECT_NE(lower->UntouchedSource(), nullptr) << "the lower picture is only read";
    // Called with a rectangle, UntouchedSource gives the planes together with the area in which
    // the frame differs from them. Called without one, it has to return null here, since a caller
    // that can't be told of the area must not take the planes for the whole frame.
    RECT differs{};
    ASSERT_NE(composed->UntouchedSource(&differs), nullptr);
    EXPECT_EQ(composed->UntouchedSource(), nullptr) << "not the picture as a whole";
    // The upper clip at half size, centred, then 20 pixels up (offsets count y upwards).
    EXPECT_EQ(differs.left, 80);
    // Across: half of 320 is 160, centred with 80 on each side, so 80 to 240. Down: half of 240 is
    // 120, centred from 60 to 180, then moved up by 20, so 40 to 160. Right and bottom are
    // exclusive.
    EXPECT_EQ(differs.right, 240);
    EXPECT_EQ(differs.top, 40);
    EXPECT_EQ(differs.bottom, 160);
    // Outside, the frame's pixels are the lower picture's as they lie (memory rows bottom first).
    for (int y = 0; y < 240; ++y) {
        // Image row 0 is the last row in memory. Row 40, the first one covered, is memory row 199
        // and starts at byte 199 * 1280 = 254720.
        const std::size_t row = std::size_t(239 - y) * 320 * 4;
        const BYTE* const got = composed->ReadOnlyPixels() + row;
        const BYTE* const want = lower->ReadOnlyPixels() + row;
        if (y < differs.top || y >= differs.bottom) {
            EXPECT_TRUE(std::equal(got, got + 320 * 4, want)) << "image row " << y;
            continue;
        }
        EXPECT_TRUE(std::equal(got, got + 80 * 4, want)) << "image row " << y;
        // Only asks that some byte in the covered stretch differs. The stretches to its left and
        // right must match exactly, which shows that the reported rectangle is not too small.
        EXPECT_FALSE(std::equal(got + 80 * 4, got + 240 * 4, want + 80 * 4)) << "image row " << y;
        EXPECT_TRUE(std::equal(got + 240 * 4, got + 320 * 4, want + 240 * 4)) << "image row " << y;
    }
}

TEST_F(EndToEndTest, ThePlayOptionFollowsTheClipsSpeedAndFreezeFrames) {
    // Builds a new play graph on each call, so it sees the clip as edited so far, and returns the
    // numbers of its first three frames. When the graph, the player or a picture fails, the list
    // comes back short or empty and the comparison fails with it.
    const auto firstNumbers = [&]() {
        std::shared_ptr<CTElement> selected;
        const auto option = MakePlayGraph(*document, GetEngineGraphFactory(), selected);
        std::vector<int> numbers;
        QorVE::QorVEPlayerService* player =
            QorVE::GetQorVedioEngine(QorVE::kEngineModelPreview)->GetPlayerService();
        if (!option || !player->Open(option.Get()))
            return numbers;
        for (int n = 0; n < 3; ++n) {
            QorVE::EngineFrameSetRecord set;
            if (!player->ReadVideoFrameSet(&set) || set.images.empty() || !set.images[0])
                break;
            numbers.push_back(
                rf::testmedia::ReadFrameNumber(set.images[0]->Pixels(), set.images[0]->Width(),
                                               set.images[0]->Height(), set.images[0]->Pitch()));
        }
        player->Close();
        return numbers;
    };
    auto clip = AddVideo(1, CTimeStamp(0, 0), CTimeStamp(1, 0), CTimeStamp());
    CPropertyController* controller = clip->GetPropertyController();
    ASSERT_NE(controller, nullptr);
    auto layer = std::make_shared<CPropertyLayer>(kClipSpeedType);
    auto speed = std::make_shared<CClipSpeedProperty>();
    speed->m_speedFactor = 2.0;
    layer->m_properties.push_back(speed);
    controller->m_layers.push_back(layer);
    // At twice the speed, 1 s on the timeline uses up 2 s of the source, so the internal end moves
    // along with the factor. Frame n then shows source frame 2n: 0, 2, 4.
    clip->SetInternalEnd(CTimeStamp(2, 0));
    EXPECT_EQ(firstNumbers(), (std::vector<int>{0, 2, 4})) << "twice the speed";

    // Undoes the speed and its longer source range first, so the freeze frame is tested on a clip
    // of normal speed.
    controller->m_layers.clear();
    clip->SetInternalEnd(CTimeStamp(1, 0));
    ASSERT_TRUE(controller->m_freezeFrameController);
    auto freeze = std::make_shared<CFreezeFrameProperty>();
    freeze->m_begin = CTimeStamp(0, 0);
    // The hold covers the first 10 frames. The three that are read all lie inside it, so each
    // shows frame 0, not 0, 1, 2.
    freeze->m_end = CTimeStamp(0, 10);
    controller->m_freezeFrameController->m_freezeFrames.push_back(freeze);
    EXPECT_EQ(firstNumbers(), (std::vector<int>{0, 0, 0})) << "held at the first frame";
}

} // namespace

// A produced cross-fade blends the two clips inside its fades: a fade-in that came out as a cut
// at its end, or a fade-out as no fade, shows one clip alone there.
TEST_F(EndToEndTest, AProducedCrossFadeBlendsTheTwoClipsInsideItsFades) {
    // The media items are owned here while the timeline's clips are given plain pointers to them,
    // so they must live until the file has been produced and compared.
    std::unique_ptr<CVideoInfo> clips[2];
    for (int n = 0; n < 2; ++n) {
        rf::testmedia::MediaSpec spec;
        spec.width = 320;
        spec.height = 240;
        // 90 frames are 3 s at 30 a second, the length of the timeline built below.
        spec.frameCount = 90;
        spec.picture = rf::testmedia::Picture::Detail;
        // The seed is what makes the two files differ; with equal pictures no blend could be told
        // from a cut.
        spec.detailSeed = unsigned(n + 1);
        std::string why;
        const std::string path = folder.File("clip" + std::to_string(n) + ".mp4");
        ASSERT_TRUE(rf::testmedia::WriteMedia(path, spec, &why)) << why;
        clips[n] = ProbeVideoFile(path);
        ASSERT_TRUE(clips[n]);
    }
    // The first file becomes the bottom clip and the second the top one. With fades of 1 s in a
    // timeline of 3 s, the top clip fades in over 0 to 1 s and out over 2 to 3 s, so 0.5 and 2.5
    // are the midpoints sampled below.
    rf::playbacktest::BuildCrossFadeTimeline(*document, clips[0].get(), clips[1].get(),
                                             CTimeStamp(3, 0), CTimeStamp(1, 0));
    document->SetSavedRange(CTimeStamp(), CTimeStamp(3, 0));
    const CProduceSettings out = Output("fade.mp4", L"MP4", L"H264", L"AAC");
    ASSERT_TRUE(ProduceAndProbe(out));

    QorVE::QorVEPlayerService* player =
        QorVE::GetQorVedioEngine(QorVE::kEngineModelMain)->GetPlayerService();
    const auto decode = [&](const CString& path, double seconds) {
        SIZE size{0, 0};
        QorVE::QorVEMediaSample* raw = nullptr;
        if (!player->DecodeSingleFrame(path.GetString(), QorVE::TimeStampFromSeconds(seconds, 30),
                                       21, &size, &raw))
            ADD_FAILURE() << "no frame at " << seconds << " s";
        return EngineRef<QorVE::QorVEMediaSample>(raw, kAdopt);
    };
    // Mean absolute difference of the green samples, over the whole picture.
    const auto distance = [](QorVE::QorVEMediaSample* a, QorVE::QorVEMediaSample* b,
                             QorVE::QorVEMediaSample* c = nullptr) {
        double sum = 0;
        const int w = a->Width(), h = a->Height();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t at = std::size_t(y) * a->Pitch() + std::size_t(x) * 4 + 1;
                const double want =
                    c ? (double(b->ReadOnlyPixels()[at]) + c->ReadOnlyPixels()[at]) / 2
                      : double(b->ReadOnlyPixels()[at]);
                sum += std::abs(double(a->ReadOnlyPixels()[at]) - want);
            }
        return sum / (double(w) * h);
    };
    // Half-way through each fade (by the fade-in's curve the upper clip is then about a quarter of
    // the picture; the fade-out is even), and the middle where the upper clip shows alone.
    for (const double seconds : {0.5, 2.5}) {
        SCOPED_TRACE(seconds);
        const auto produced = decode(out.outputPath, seconds);
        const auto lower = decode(CString(clips[0]->GetPath()), seconds);
        const auto upper = decode(CString(clips[1]->GetPath()), seconds);
        ASSERT_TRUE(produced && lower && upper);
        ASSERT_EQ(produced->Width(), lower->Width());
        // The distance between the two clips is the yardstick for the limits below, so they hold
        // for any pair of pictures that differ enough.
        const double apart = distance(lower.Get(), upper.Get());
        ASSERT_GT(apart, 10) << "the two clips must differ for the test to see a blend";
        // With a share p of the upper clip, the frame lies about p * apart from the lower clip and
        // (1 - p) * apart from the upper one. A quarter gives 0.25 and 0.75, a half gives 0.5
        // twice, all well over 0.15; a frame showing one clip alone gives about 0 on one of the
        // two checks.
        EXPECT_GT(distance(produced.Get(), lower.Get()), 0.15 * apart)
            << "not the lower clip alone";
        EXPECT_GT(distance(produced.Get(), upper.Get()), 0.15 * apart)
            << "not the upper clip alone";
        // Only the fade-out is held against the even mix. At a quarter, the fade-in lies about
        // 0.25 * apart from that mix and would miss the limit of 0.2 although it is right.
        if (seconds > 2) {
            EXPECT_LT(distance(produced.Get(), lower.Get(), upper.Get()), 0.2 * apart)
                << "half of each";
        }
    }
}
