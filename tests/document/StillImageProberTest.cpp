// Still pictures probed through the real plug-in host and our modules: their size, depth,
// duration and thumbnail, refusals, and picture files imported into a media bin list whose
// probe worker loads them.
#include "document/StillImageProber.h"

#include "MediaTestSupport.h"
#include "PlugInHostFixture.h"
#include "develop/Image.h"
#include "develop/SharedImage.h"
#include "document/EngineMediaProber.h"
#include "document/MediaInfoManager.h"
#include "engine_api/Engine.h"
#include "imaging/DIB.h"
#include "platform/win/ManualClock.h"
#include "tests/engine/TestMediaWriter.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Fixture for probing stills at a chosen screen scale. Tests write real picture files into the
// fixture's folder and probe them either directly, to see the raw result, or through an item or a
// bin, to see what the item takes over.
class StillProbeTest : public ImageFilesTest {
protected:
    void SetUp() override { CDpiScale::SetScreenDpi(96, 96); }
    // The DPI is program-wide state and a test may leave it at 144, also when an ASSERT ends it
    // early, so it is put back here rather than in the test body.
    void TearDown() override {
        CDpiScale::SetScreenDpi(96, 96);
        ImageFilesTest::TearDown();
    }
    // Storage and picture agree: the thumbnail's top-left pixel is the file's.
    static void ExpectTestPicture(const CDIBPtr& picture, int width, int height) {
        // An ASSERT here leaves only this helper, so the calling test goes on after a failure. The
        // pointer and both sizes have to hold before pixels are read.
        ASSERT_TRUE(picture);
        ASSERT_EQ(picture->GetWidth(), width);
        ASSERT_EQ(picture->GetHeight(), height);
        // The two top corners and a point in the bottom row expose a mirrored or upside-down
        // picture. The fixed x of 3 needs a picture at least four pixels wide.
        for (const auto& [x, y] :
             {std::pair{0, 0}, std::pair{width - 1, 0}, std::pair{3, height - 1}}) {
            const RGBQUAD pixel = picture->GetPixel(x, y);
            // The file's samples are computed from position and channel, so no reference picture
            // is kept. One level of difference is allowed for rounding.
            EXPECT_NEAR(pixel.rgbRed, Sample8(x, y, 0), 1) << x << "," << y;
            EXPECT_NEAR(pixel.rgbGreen, Sample8(x, y, 1), 1) << x << "," << y;
            EXPECT_NEAR(pixel.rgbBlue, Sample8(x, y, 2), 1) << x << "," << y;
        }
    }
    CStillImageProber prober;
};

// The box is 120 x 70 at 96 DPI and grows with the screen scale. The smaller ratio decides: 400 x
// 300 gives min(120/400, 70/300) = 0.233, so 93 x 70, while 640 x 80 is bound by its width at
// 0.1875, so 120 x 15. Pictures that already fit, such as 21 x 13, are not enlarged.
TEST_F(StillProbeTest, TakesSizeDepthAndAThumbnailWithinTheBox) {
    const struct {
        const char* name;
        Bytes content;
        int dpi, width, height, depth, thumbWidth, thumbHeight;
    } cases[] = {
        {"small.png", WritePng(21, 13, 6, 8, false), 96, 21, 13, 32, 21, 13},
        {"grey.png", WritePng(30, 20, 0, 8, false), 96, 30, 20, 8, 30, 20},
        {"photo.jpg", WriteJpeg(400, 300, false, false), 96, 400, 300, 24, 93, 70},
        {"wide.jpg", WriteJpeg(640, 80, false, false), 96, 640, 80, 24, 120, 15},
        // 150 %: a 180 x 105 box.
        {"photo150.jpg", WriteJpeg(400, 300, false, false), 144, 400, 300, 24, 140, 105},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the probe, as the box is scaled during it. At 144 DPI, 400 x 300 shrinks by
        // 105/300 = 0.35 to 140 x 105, while the reported picture size stays 400 x 300.
        CDpiScale::SetScreenDpi(c.dpi, c.dpi);
        CImageInfo item(CString(Write(c.name, c.content).c_str()));
        CMediaProbeResult out;
        ASSERT_TRUE(prober.Probe(item, out));
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_EQ(out.bitDepth, c.depth);
        // A still has no length of its own; the prober gives it four seconds.
        EXPECT_DOUBLE_EQ(out.duration, 4.0);
        // Checks both that the result carries a thumbnail and that the picture pointer in it is
        // not null, since the next lines dereference both.
        ASSERT_TRUE(out.thumbnail && *out.thumbnail);
        EXPECT_EQ((*out.thumbnail)->GetWidth(), c.thumbWidth);
        EXPECT_EQ((*out.thumbnail)->GetHeight(), c.thumbHeight);
        // The item's own source keeps no decoded page: only the thumbnail stays.
        EXPECT_FALSE(item.GetImageSource()->GetPageBitmap(-1));
    }
}

TEST_F(StillProbeTest, AThumbnailSmallerThanTheBoxIsThePictureItself) {
    CImageInfo item(CString(Write("small.png", WritePng(21, 13, 2, 8, false)).c_str()));
    // Goes through the item instead of calling the prober directly, so this also covers the item
    // taking over the result and changing its load state.
    ASSERT_TRUE(item.ProbeWith(prober));
    EXPECT_EQ(item.GetLoadState(), MediaLoadState::Loaded);
    ExpectTestPicture(item.GetThumbnail(), 21, 13);
    EXPECT_EQ(item.GetThumbnailWidth(), 21);
    EXPECT_EQ(item.GetThumbnailHeight(), 13);
    EXPECT_EQ(item.GetBitDepth(), 24);
}

TEST_F(StillProbeTest, RefusesWhatIsNoReadablePictureWithoutWaiting) {
    const std::string fifo = m_folder.File("pipe.png");
    // Has to succeed: without the pipe this path would be one more missing file, and the case
    // would pass without testing a FIFO.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::wstring broken = Write("broken.png", Bytes(64, 0x00));
    const std::wstring text = Write("notes.jpg", Bytes(300, 'x'));
    // Five kinds of refusal: zero bytes named as a PNG, text named as a JPEG, a pipe, a directory
    // and a path that does not exist.
    for (const std::wstring& path : {broken, text, Utf8ToWide(fifo), Utf8ToWide(m_folder.Path()),
                                     Utf8ToWide(m_folder.File("missing.png"))}) {
        SCOPED_TRACE(WideToUtf8(path));
        CImageInfo item{CString(path.c_str())};
        CMediaProbeResult out;
        // A marker value: it shows that a refused probe leaves the caller's result as it was,
        // rather than clearing or half filling it.
        out.width = 77;
        // A FIFO would block this call forever if it were opened for a read.
        EXPECT_FALSE(prober.Probe(item, out));
        EXPECT_EQ(out.width, 77) << "the result is left alone";
        EXPECT_FALSE(out.thumbnail);
    }
    // The file itself is a valid PNG, so the refusal can only come from the type of the item.
    CVideoInfo video(CString(Write("still.png", WritePng(8, 8, 2, 8, false)).c_str()));
    CMediaProbeResult out;
    EXPECT_FALSE(prober.Probe(video, out)) << "only still items";
}

// Tests the image source on its own, below the prober. Creating it must not block either, and
// after the failed open its width reads as 0.
TEST_F(StillProbeTest, TheStillImageSourceNeverWaitsOnAFifo) {
    const std::string fifo = m_folder.File("named.png");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // With no writer, a blocking open for reading would never return.
    const std::shared_ptr<Image> source = MakeSharedImageFromFile(Utf8ToWide(fifo).c_str());
    EXPECT_FALSE(source->Open());
    EXPECT_EQ(source->GetWidth(-1), 0);
}

// The probe worker polls on a manual clock; the test moves it until the items are loaded.
TEST_F(StillProbeTest, APngAndAJpegImportAsMediaBinItemsWithTheirPictures) {
    CManualClock clock;
    // Declared before the bin, so the workers run on the manual clock from the start and the
    // override outlives the bin, which is destroyed first.
    CClockOverride clockOverride{clock};
    CMediaBinServices services;
    // There is no engine here, so what is learnt about the pictures has to come from the still
    // prober.
    services.prober =
        std::make_shared<CEngineMediaProber>(nullptr, std::make_shared<CStillImageProber>());
    CMediaInfoManager bin(nullptr, services);
    const CString png(Write("logo.png", WritePng(48, 30, 6, 8, false)).c_str());
    const CString jpeg(Write("photo.jpg", WriteJpeg(360, 140, false, false)).c_str());
    const CString broken(Write("broken.png", Bytes(64, 'x')).c_str());
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    // The broken file sits between the good ones to show that a rejection does not stop the
    // import. The items keep the order of the files, so items[0] is the logo.
    bin.CreateItemsForFiles({png, broken, jpeg}, 0, items, rejected);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(rejected, std::vector<CString>{broken}) << "no plug-in reads it";
    // The import's header read gave the facts already.
    EXPECT_EQ(items[0]->GetWidth(), 48);
    // Knowing the size is not the same as being loaded: the item still waits for its probe, which
    // the worker does after AddItems.
    EXPECT_EQ(items[0]->GetLoadState(), MediaLoadState::NotProbed);
    bin.AddItems(items);

    const auto loaded = [&] {
        for (const auto& item : items)
            if (item->GetLoadState() != MediaLoadState::Loaded)
                return false;
        return true;
    };
    // The limit uses real time, because the manual clock moves only when this loop moves it. A
    // stuck worker thus fails the test after 20 seconds instead of hanging it.
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    while (!loaded() && std::chrono::steady_clock::now() < giveUp) {
        // Time moves only once three waits are pending on the clock; a false result ends the test.
        ASSERT_TRUE(clock.WaitForWaiters(3));
        clock.Advance(10ms);
        std::this_thread::yield();
    }
    ASSERT_TRUE(loaded());

    const auto* logo = dynamic_cast<CImageInfo*>(bin.FindByPath(png));
    const auto* photo = dynamic_cast<CImageInfo*>(bin.FindByPath(jpeg));
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(photo, nullptr);
    EXPECT_EQ(logo->GetKind(), kMediaKindImage);
    EXPECT_EQ(logo->GetWidth(), 48);
    EXPECT_EQ(logo->GetHeight(), 30);
    EXPECT_DOUBLE_EQ(logo->GetDuration(), 4.0);
    EXPECT_EQ(logo->GetFormatText(), CString(L"PNG Image"));
    EXPECT_EQ(logo->GetBitDepth(), 32);
    EXPECT_EQ(photo->GetFormatText(), CString(L"JPG Image"));
    EXPECT_FALSE(photo->GetImageSource()->HasPageData(-1)) << "only the thumbnail stays";
    // The logo fits the box unscaled, so its pixels can be compared with the file's. The photo is
    // scaled, so only its size is checked below.
    ExpectTestPicture(logo->GetThumbnail(), 48, 30);
    EXPECT_EQ(photo->GetWidth(), 360);
    EXPECT_EQ(photo->GetHeight(), 140);
    // 360 x 140 into 120 x 70: a third of its size.
    ASSERT_TRUE(photo->GetThumbnail());
    EXPECT_EQ(photo->GetThumbnail()->GetWidth(), 120);
    // 140 / 3 is 46.67, rounded to the nearest pixel.
    EXPECT_EQ(photo->GetThumbnail()->GetHeight(), 47);

    Json::Value entry;
    logo->WriteJson(entry, 0);
    EXPECT_EQ(entry["width"].asInt(), 48);
    EXPECT_EQ(entry["height"].asInt(), 30);
    // Stops the workers while the clock and the other locals above still exist.
    bin.StopWorkers();
}

// Every kind the engine or a picture plug-in reads is imported, by name or, where the name does
// not tell, by one look at the contents; each file left out comes back with its reason.
TEST_F(StillProbeTest, EveryReadableKindImportsAndEachFileLeftOutHasItsReason) {
    using rf::testmedia::Container;
    CMediaBinServices services;
    // Unlike the test before, this one passes the real engine, which the video and sound files
    // need.
    services.prober = std::make_shared<CEngineMediaProber>(
        QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), std::make_shared<CStillImageProber>());
    CMediaInfoManager bin(nullptr, services);
    // Written under a name whose extension picks the muxer, then renamed when asked.
    const auto media = [&](const std::string& name, Container container, bool video,
                           const char* writtenAs = nullptr) {
        rf::testmedia::MediaSpec spec;
        spec.container = container;
        spec.withVideo = video;
        spec.frameCount = 15;
        const std::string path = m_folder.File(name);
        // For example "recording.clip" with ".mp4" is written as "recording.clip.mp4", then
        // renamed to "recording.clip".
        const std::string written = writtenAs ? path + writtenAs : path;
        std::string reason;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
        // returns a path.
        EXPECT_TRUE(rf::testmedia::WriteMedia(written, spec, &reason)) << name << ": " << reason;
        if (writtenAs)
            std::filesystem::rename(written, path);
        return CString(Utf8ToWide(path).c_str());
    };
    const auto file = [&](const std::string& name, const Bytes& bytes) {
        return CString(Write(name, bytes).c_str());
    };
    // The rejected cases differ in what is known: notes.xyz tells nothing by name or contents,
    // broken.webm has a known extension but unreadable contents, and gone.mkv is not there.
    // Imported cases leave the reason empty, and it is not compared.
    const struct {
        CString path;
        int kind; // kMediaKindNone: left out for the reason
        MediaRejectReason reason;
    } cases[] = {
        {media("clip.mkv", Container::MkvH264Aac, true), kMediaKindVideo, {}},
        {media("clip.webm", Container::WebmVp8Vorbis, true), kMediaKindVideo, {}},
        {media("tone.flac", Container::Flac, false), kMediaKindAudio, {}},
        {media("tone.opus", Container::OggOpus, false), kMediaKindAudio, {}},
        {media("tone.oga", Container::OggVorbis, false), kMediaKindAudio, {}},
        {file("page.tiff", WriteTiff({TiffPage{}})), kMediaKindImage, {}},
        {file("page.TIF", WriteTiff({TiffPage{}})), kMediaKindImage, {}},
        {file("photo.webp", WriteWebp(16, 12, true, true)), kMediaKindImage, {}},
        // Names that tell nothing: the engine looks.
        {media("recording.clip", Container::Mp4H264Aac, true, ".mp4"), kMediaKindVideo, {}},
        {media("voice", Container::Wav, false, ".wav"), kMediaKindAudio, {}},
        {file("notes.xyz", Bytes(300, 'x')), kMediaKindNone, MediaRejectReason::UnknownKind},
        {file("broken.webm", Bytes(300, 'x')), kMediaKindNone, MediaRejectReason::Unsupported},
        {CString(Utf8ToWide(m_folder.File("gone.mkv")).c_str()), kMediaKindNone,
         MediaRejectReason::Missing},
    };
    std::vector<CString> paths;
    std::vector<CMediaRejection> expectedRejections;
    // Expected rejections are gathered in input order, so the comparison below also checks the
    // order in which they are reported.
    for (const auto& c : cases) {
        paths.push_back(c.path);
        if (c.kind == kMediaKindNone)
            expectedRejections.push_back({c.path, c.reason});
    }
    CMediaInfoManager::ItemList items;
    std::vector<CMediaRejection> rejected;
    bin.CreateItemsForFiles(paths, 0, items, rejected);
    EXPECT_EQ(rejected, expectedRejections);
    for (const auto& c : cases) {
        if (c.kind == kMediaKindNone)
            continue;
        SCOPED_TRACE(c.path.ToUtf8());
        // Looked up by path, so a missing item fails under its own name instead of shifting the
        // cases after it.
        const auto at = std::find_if(items.begin(), items.end(),
                                     [&](const auto& item) { return item->GetPath() == c.path; });
        ASSERT_NE(at, items.end()) << "not imported";
        EXPECT_EQ((*at)->GetKind(), c.kind);
        // The items are never added to the bin, so kind and length come from the import itself;
        // stills have a length too.
        EXPECT_GT((*at)->GetDuration(), 0.0);
    }
    bin.StopWorkers();
}

} // namespace
