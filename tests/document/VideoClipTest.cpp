/*
 * Follows a video clip through the places that use it: the cell it fills for the engine, the
 * project's JSON, fit and display sizes, trimming and splitting, thumbnails and painting. A video
 * item takes its size, rotation, sound and thumbnail from the prober when it is made, so tests set
 * videoProber before MakeVideo. Fake cells record what a clip hands to the engine in shared lists,
 * which are cleared before the call under test. The last test uses the real engine and a worker
 * thread instead.
 */
#include "FakeEngineCell.h"
#include "PaintTestSupport.h"
#include "SoundClipTestSupport.h"
#include "document/CurrentDocument.h"
#include "document/EngineMediaProber.h"
#include "document/FrameCacheKey.h"
#include "document/JsonRead.h"
#include "document/MediaFrameCacheManager.h"
#include "document/MediaInfoManager.h"
#include "document/ThumbnailBitmaps.h"
#include "engine_api/Engine.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/WinGdi.h"
#include "platform/win/TextConversion.h"
#include "tests/document/JsonTestSupport.h"
#include "tests/engine/TestMediaWriter.h"

#include <chrono>
#include <json/writer.h>
#include <thread>

namespace {

// One solid colour for the thumbnails, so a single pixel tells whether the picture was drawn.
constexpr COLORREF kFrame = RGB(30, 160, 60);

// The video item is 20 s of 1920 x 1080 with sound unless a test probes another.
using VideoClipTest = SoundClipTest;

TEST_F(VideoClipTest, AFileWithoutSoundHasNoEnvelopeAndFillsAPlainVideoCell) {
    videoProber.sound = false;
    const auto silent = MakeVideo("silent.mp4");
    auto clip = AddVideo({2, 0}, {5, 0}, {0, 0}, silent.get());
    EXPECT_EQ(clip->HasAudio(), 0);
    EXPECT_EQ(clip->GetAudioMediaInfo(), nullptr);
    EXPECT_EQ(clip->GetAudioProperty(), nullptr);
    // Emptied so that entry 0 below is the media this call makes.
    FakeEngineMedia().clear();
    FakeCell cell;
    clip->FillEngineCell(cell);
    EXPECT_EQ(FakeEngineMedia().at(0)->kind, QorVE::layer::kMediaKindVideo);
    EXPECT_EQ(cell.gain, nullptr);
    Json::Value written;
    clip->WriteJson(written, 0);
    // A file without sound leaves both keys out. A clip whose sound was dropped still writes
    // audioEnable as 0.
    EXPECT_FALSE(written.isMember("audioEnable"));
    EXPECT_FALSE(written.isMember("attributesAudioControlPoints"));
}

TEST_F(VideoClipTest, CellsOfKindsTwoAndFourCarryRotationSpeedAndFreezeFrames) {
    videoProber.rotation = 90;
    const auto turned = MakeVideo("turned.mp4");
    auto clip = AddVideo({2, 0}, {8, 0}, {1, 0}, turned.get());
    // The freeze runs from 3 s to 4 s and 10 frames, which is the length of 1:10:0 expected below.
    AddFreeze(*clip, {3, 0}, {4, 10});
    FakeEngineCalls().clear();
    FakeEngineMedia().clear();
    FakeCell cell;
    clip->FillEngineCell(cell);
    // The order of the calls is compared as well as their values. The duration is 8 s - 2 s = 6 s,
    // so the freeze frame does not change it, and the media starts at the clip's in-point of 1 s.
    const std::vector<std::string> expected = {"cell.media",
                                               "media.kind 4",
                                               "cell.gain",
                                               "cell.context",
                                               "cell.rotation 90",
                                               "cell.speed 1.000000",
                                               "cell.freeze 1",
                                               "media.path",
                                               "media.in 1:0:0@30",
                                               "media.duration 6:0:0@30",
                                               "cell.id " + std::to_string(clip->GetID()),
                                               "cell.begin 2:0:0@30",
                                               "cell.duration 6:0:0@30"};
    EXPECT_EQ(FakeEngineCalls(), expected);
    ASSERT_EQ(cell.freezeFrames.size(), 1u);
    EXPECT_EQ(ShowEngineTime(cell.freezeFrames[0].length), "1:10:0@30");
    EXPECT_EQ(cell.context, clip.get());

    // Sound turned off: a plain video cell without the gain callback.
    clip->GetAudioProperty()->SetSoundOn(0);
    FakeEngineMedia().clear();
    // A new cell, so a gain left over from the first fill cannot hide or fake the result. The
    // rotation must still be passed without sound.
    FakeCell off;
    clip->FillEngineCell(off);
    EXPECT_EQ(FakeEngineMedia().at(0)->kind, QorVE::layer::kMediaKindVideo);
    EXPECT_EQ(off.gain, nullptr);
    EXPECT_EQ(off.rotation, 90u);
}

TEST_F(VideoClipTest, AudioEnableZeroDropsTheSoundForGood) {
    auto clip = AddVideo({2, 0}, {5, 0});
    Json::Value written;
    clip->WriteJson(written, 0);
    EXPECT_EQ(JsonInt(written, "audioEnable"), 1);
    // Turns the written form into that of a clip without sound, to be read into a new clip of the
    // same item.
    written["audioEnable"] = 0;
    CTVideo read(track.get(), &document, video.get());
    read.ReadJson(written, nullptr, nullptr, CString());
    // The property itself is gone. This differs from SetSoundOn(0), after which the property
    // remains and the sound can be turned on again.
    EXPECT_EQ(read.GetAudioProperty(), nullptr);
    FakeEngineMedia().clear();
    FakeCell cell;
    read.FillEngineCell(cell);
    EXPECT_EQ(FakeEngineMedia().at(0)->kind, QorVE::layer::kMediaKindVideo);
    const auto copy = CTVideo::Narrow(read.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetAudioProperty(), nullptr) << "the clone has no sound either";
    Json::Value again;
    read.WriteJson(again, 0);
    EXPECT_EQ(JsonInt(again, "audioEnable"), 0);
    // Asking a Json object for a missing key also gives null, so this holds whether the points are
    // written as null or left out.
    EXPECT_TRUE(again["attributesAudioControlPoints"].isNull());
}

TEST_F(VideoClipTest, TheProjectFormReadsBackEqual) {
    auto clip = AddVideo({3, 10}, {9, 0}, {2, 5});
    // Opacity, transition, freeze frame and control point are given values of their own, so a
    // field lost in reading does not pass unnoticed as a default.
    clip->GetPropertyController()->GetImageProperty()->m_opacity = 70;
    AddTransition(*clip, CTransitionProperty::kBegin, {1, 0});
    AddFreeze(*clip, {5, 0}, {6, 0});
    clip->GetAudioProperty()->AddControlPoint(
        clip->GetAudioProperty()->MakeControlPoint({3, 0}, 40, 0, 0));
    Json::Value written;
    clip->WriteJson(written, 0);
    EXPECT_EQ(JsonString(written, "_type"), CString(L"VIDEO"));
    CTVideo read(track.get(), &document, video.get());
    read.ReadJson(written, nullptr, nullptr, CString());
    // Checked directly, because comparing the two written forms would not reveal a value missing
    // from both.
    EXPECT_EQ(read.GetInPoint(), CTimeStamp(2, 5));
    Json::Value again;
    read.WriteJson(again, 0);
    EXPECT_EQ(JsonLine(again), JsonLine(written));
}

TEST_F(VideoClipTest, FitAndDisplaySizesFollowTheRotation) {
    // display packs the height into the upper 32 bits and the width into the lower. A rotation of
    // 90 or 270 swaps the two sides in both results. The fit halves 3840 x 2160 to 1920 x 1080,
    // and scales 3000 x 1000 by 0.64 to 1920 x 640.
    const struct {
        int width, height, rotation;
        int fitW, fitH;
        std::uint64_t display;
    } cases[] = {
        {3840, 2160, 0, 1920, 1080, (std::uint64_t{2160} << 32) | 3840},
        {3840, 2160, 90, 1080, 1920, (std::uint64_t{3840} << 32) | 2160},
        {3840, 2160, 180, 1920, 1080, (std::uint64_t{2160} << 32) | 3840},
        {3840, 2160, 270, 1080, 1920, (std::uint64_t{3840} << 32) | 2160},
        // 1000 x 333.33: rounded, not truncated.
        {3000, 1000, 0, 1920, 640, (std::uint64_t{1000} << 32) | 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " at " +
                     std::to_string(c.rotation));
        // Set before MakeVideo, since the item keeps what the prober reports at that time.
        videoProber.width = c.width;
        videoProber.height = c.height;
        videoProber.rotation = c.rotation;
        const auto item = MakeVideo("size.mp4");
        CTVideo clip(track.get(), &document, item.get());
        EXPECT_EQ(clip.GetRotation(), c.rotation);
        const CSize fit = clip.GetFitSize();
        EXPECT_EQ(fit.cx, c.fitW);
        EXPECT_EQ(fit.cy, c.fitH);
        EXPECT_EQ(clip.GetDisplaySize(), c.display);
    }
    videoProber.width = 1000;
    videoProber.height = 1000;
    videoProber.rotation = 0;
    const auto square = MakeVideo("square.mp4");
    CTVideo zoomed(track.get(), &document, square.get());
    // The square is not enlarged to fill the frame: its side of 1000 is divided by 3 and rounds
    // down to 333.
    zoomed.GetPropertyController()->GetImageProperty()->m_internalZoomDen = 3;
    EXPECT_EQ(zoomed.GetFitSize().cx, 333);
    zoomed.GetPropertyController()->GetImageProperty()->m_transform.xscale = 2.0f;
    EXPECT_EQ(zoomed.GetFitSize().cx, 667) << "2000 / 3 rounds up";
}

TEST_F(VideoClipTest, TransitionsAndFreezeFramesWidenAndNarrowTheTrimLimits) {
    // 100 pixels a second; the clip [10 s, 15 s] plays 4 s to 9 s of the 20 s file.
    const struct {
        const char* what;
        // The handles are grabbed one pixel inside the clip, whose edges lie at x 1000 and 1500.
        // Moving from 1499 to 36001499 is 360000 s, far past any limit, so the result shows the
        // limit itself.
        int grabX, mouseX;
        // With both transitions the clip keeps at least 2 s and one frame. The left edge therefore
        // stops at 15 s less that, 12 s and 29 frames, and the right edge at 12 s and one frame.
        bool transitions; // 1 s at each end
        // A freeze frame of 2 s adds its length to the room at the end, moving the limit from 26 s
        // to 28 s. Zero means no freeze frame.
        CTimeStamp freeze;
        CTimeStamp begin, end;
    } cases[] = {
        {"left in stops at two seconds and a frame", 1001, 3001, true, {}, {12, 29}, {15, 0}},
        {"right in stops at two seconds and a frame", 1499, 0, true, {}, {10, 0}, {12, 1}},
        {"without transitions one frame", 1499, 0, false, {}, {10, 0}, {10, 1}},
        // The room: 15 s + (20 s - 9 s).
        {"the source's end", 1499, 36001499, false, {}, {10, 0}, {26, 0}},
        {"freeze frames lengthen the source", 1499, 36001499, false, {2, 0}, {10, 0}, {28, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the clip of the case before, which would otherwise lie in the same place on the
        // track.
        ClearTrack();
        auto clip = AddVideo({10, 0}, {15, 0}, {4, 0});
        if (c.transitions) {
            AddTransition(*clip, CTransitionProperty::kBegin, {1, 0});
            AddTransition(*clip, CTransitionProperty::kEnd, {1, 0});
        }
        if (c.freeze.Key() != 0)
            AddFreeze(*clip, {11, 0}, CTimeStamp(11, 0).Plus(c.freeze));
        // Picks the handle that the drag then moves, so it has to come first; DragTrimHandle is
        // given only the mouse position.
        clip->HitTestTrimHandles({c.grabX, 20});
        EXPECT_EQ(clip->DragTrimHandle({c.mouseX, 20}), 1);
        EXPECT_EQ(clip->GetBegin(), c.begin);
        EXPECT_EQ(clip->GetEnd(), c.end);
    }
}

TEST_F(VideoClipTest, PiecesDropTheTransitionOfEveryCutEdge) {
    auto clip = AddVideo({10, 0}, {20, 0}, {0, 0});
    AddTransition(*clip, CTransitionProperty::kBegin, {1, 0});
    AddTransition(*clip, CTransitionProperty::kEnd, {1, 0});
    // Direction 0 is the transition at the begin, 1 the one at the end.
    const auto at = [](const std::shared_ptr<CTElement>& piece, int direction) {
        return piece->GetPropertyController()->GetTransitionAt(direction) != nullptr;
    };
    std::vector<std::shared_ptr<CTElement>> pieces;
    clip->SplitAt(pieces, {15, 0});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_TRUE(at(pieces[0], 0) && !at(pieces[0], 1));
    EXPECT_TRUE(!at(pieces[1], 0) && at(pieces[1], 1));
    // The cut must neither lose nor repeat source material: the first piece ends in the file where
    // the second starts.
    EXPECT_EQ(pieces[0]->GetInternalEnd(), pieces[1]->GetInPoint());
    pieces.clear();
    // Taking 12 s to 18 s out of the clip leaves 10 to 12 and 18 to 20. The second piece closes
    // the gap by beginning at 12 s, and its in-point is 18 - 10 = 8 s into the file.
    clip->PiecesOutside(pieces, {12, 0}, {18, 0});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[1]->GetBegin(), CTimeStamp(12, 0));
    EXPECT_EQ(pieces[1]->GetInPoint(), CTimeStamp(8, 0));
    EXPECT_TRUE(at(pieces[0], 0) && !at(pieces[0], 1) && !at(pieces[1], 0) && at(pieces[1], 1));
    const std::shared_ptr<CTElement> middle = clip->ClonePart(0, {12, 0}, {18, 0});
    // Both edges of the middle part are cuts, so it keeps neither transition. Its source ends at 8
    // s, where the piece after the gap starts.
    EXPECT_FALSE(at(middle, 0) || at(middle, 1));
    EXPECT_EQ(middle->GetBegin(), CTimeStamp(12, 0));
    EXPECT_EQ(middle->GetInternalEnd(), CTimeStamp(8, 0));
}

TEST_F(VideoClipTest, TheCachedFrameReplacesTheItemsThumbnailWhichIsNeverDeleted) {
    videoProber.thumbnail = SolidPicture(93, 52, kFrame);
    const auto item = MakeVideo("thumb.mp4");
    item->SetId(7);
    const HBITMAP own = item->GetThumbnailBitmap();
    ASSERT_NE(own, nullptr);
    {
        // Lives only in this block, so that the check after it runs once the clip is destroyed.
        CTVideo clip(track.get(), &document, item.get());
        EXPECT_EQ(clip.GetThumbnail(), own);
        EXPECT_FALSE(clip.GetCachedThumbnail()) << "nothing cached at 2 s";
        clip.SetInPoint({2, 0});
        // Moving the in-point changes nothing while the cache has no frame for 2 s.
        EXPECT_EQ(clip.GetThumbnail(), own);
        // The key joins the item's id 7 with the clip's in-point, so only a clip of this item at 2
        // s finds the frame.
        document.GetMediaInfoManager()->GetThumbnailCache()->Insert(MakeFrameKey(7, {2, 0}),
                                                                    SolidPicture(93, 52, kFrame));
        // The clip does not switch to the frame when it is inserted; this call fetches it, and
        // GetThumbnail returns it from then on.
        ASSERT_TRUE(clip.GetCachedThumbnail());
        EXPECT_NE(clip.GetThumbnail(), own);
        BITMAP info{};
        ASSERT_NE(GetObject(clip.GetThumbnail(), sizeof(info), &info), 0);
        EXPECT_EQ(info.bmBitsPixel, 24) << "the frame loses its alpha";
        EXPECT_EQ(info.bmWidth, 93);
    }
    BITMAP info{};
    // GetObject returns 0 for a deleted bitmap. The clip replaced this one and was then destroyed,
    // and neither may delete what belongs to the item.
    EXPECT_NE(GetObject(own, sizeof(info), &info), 0) << "the item's bitmap is alive";
    document.GetMediaInfoManager()->StopWorkers();
}

// Clips of one item at one in-point draw one bitmap between them, made once; a clip at another
// in-point has its own; the bitmap goes with the last clip that holds it.
TEST_F(VideoClipTest, ClipsShowingTheSameCachedFrameShareOneThumbnailBitmap) {
    videoProber.thumbnail = SolidPicture(93, 52, kFrame);
    const auto item = MakeVideo("shared.mp4");
    item->SetId(8);
    const std::shared_ptr<CMediaFrameCacheManager> cache =
        document.GetMediaInfoManager()->GetThumbnailCache();
    cache->Insert(MakeFrameKey(8, {0, 0}), SolidPicture(93, 52, kFrame));
    cache->Insert(MakeFrameKey(8, {3, 0}), SolidPicture(93, 52, kFrame));
    // Bitmaps may already be alive, so the counts below are taken relative to this one.
    const std::size_t before = CountThumbnailBitmaps();
    {
        std::vector<std::unique_ptr<CTVideo>> clips;
        for (int i = 0; i < 100; ++i) {
            // The clips keep their in-point of zero and so share the first frame.
            clips.push_back(std::make_unique<CTVideo>(track.get(), &document, item.get()));
            ASSERT_TRUE(clips.back()->GetCachedThumbnail());
        }
        CTVideo later(track.get(), &document, item.get());
        later.SetInPoint({3, 0});
        ASSERT_TRUE(later.GetCachedThumbnail());
        for (const auto& clip : clips)
            EXPECT_EQ(clip->GetThumbnail(), clips.front()->GetThumbnail());
        EXPECT_NE(later.GetThumbnail(), clips.front()->GetThumbnail());
        // The 101 clips hold two bitmaps, one for each in-point in use.
        EXPECT_EQ(CountThumbnailBitmaps(), before + 2);
        // Destroys 99 of the 100 holders; the bitmap must survive as long as the first clip is
        // there.
        clips.resize(1);
        BITMAP info{};
        EXPECT_NE(GetObject(clips.front()->GetThumbnail(), sizeof(info), &info), 0)
            << "the last holder keeps it";
    }
    // Both bitmaps are freed once the block has destroyed the last clips that held them.
    EXPECT_EQ(CountThumbnailBitmaps(), before);
    document.GetMediaInfoManager()->StopWorkers();
}

// The clip [1 s, 4 s] lies at x 100 to 400 and y 48 to 99 of the view.
class VideoPaintTest : public SoundClipTest {
protected:
    void SetUp() override {
        SoundClipTest::SetUp();
        EnsurePaintTheme();
        // The view begins at row 46, so content rows and view rows differ and positions go through
        // ContentToClient before pixels are read.
        view.view = CRect(0, 46, 1000, 300);
        videoProber.width = 160;
        videoProber.height = 90;
        videoProber.thumbnail = SolidPicture(120, 68, kFrame);
        // Replaces the fixture's video with one made from the prober settings just above.
        video = MakeVideo("painted.mp4");
    }
};

TEST_F(VideoPaintTest, TheThumbnailStripFadesWhileHighlighted) {
    auto clip = AddVideo({1, 0}, {4, 0});
    const CRect thumb = clip->ContentToClient(clip->GetThumbnailRect());
    ASSERT_FALSE(thumb.IsRectEmpty());
    // The middle of the strip, away from edges where blending or a frame could change the colour.
    const POINT inside{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
    for (const int highlighted : {0, 1}) {
        SCOPED_TRACE(highlighted ? "highlighted" : "plain");
        clip->SetHighlighted(highlighted);
        // A new canvas for each state, since the faded strip would otherwise blend with the one
        // drawn before.
        PaintCanvas canvas(1000, 300, kPaper);
        clip->DrawAudioPart(canvas.dc, POINT{0, 0});
        // A highlighted clip shows the frame at 34 % over the paper. The tolerance of 3 in the
        // check allows for rounding in the blend.
        const COLORREF expected = highlighted ? Over(kFrame, kPaper, 0.34) : kFrame;
        EXPECT_TRUE(ColorNear(canvas.At(inside.x, inside.y), expected, 3));
        // The strip must stay inside its box: the column left of it and the first row below it are
        // still paper. A rectangle's bottom row is exclusive, so thumb.bottom is already outside.
        EXPECT_EQ(canvas.At(thumb.left - 1, inside.y), kPaper);
        EXPECT_EQ(canvas.At(inside.x, thumb.bottom), kPaper);
    }
    clip->SetHighlighted(0);
    PaintCanvas canvas(1000, 300, kPaper);
    clip->Draw(canvas.dc, POINT{0, 0});
    const CRect name = clip->ContentToClient(clip->GetNameRect());
    EXPECT_EQ(name.left, thumb.right + 10);
    EXPECT_TRUE(ColorNear(canvas.At(inside.x, inside.y), kFrame, 3));
}

TEST_F(VideoPaintTest, FreezeMarksAndTheEnvelopeAreDrawnOverTheBody) {
    auto clip = AddVideo({1, 0}, {4, 0});
    AddFreeze(*clip, {2, 0}, {3, 0});
    // Laid out again because the freeze frame was added after the clip was placed.
    clip->LayoutOnTrack(CRect(0, 0, 100000, 55));
    // Drawn with the sound off. It also serves as the reference the second canvas is compared
    // with.
    PaintCanvas plain(1000, 300, kPaper);
    clip->GetAudioProperty()->SetSoundOn(0);
    clip->Draw(plain.dc, POINT{0, 0});
    // The freeze frame's left edge at x 200: the theme's two edge columns, inside the body.
    EXPECT_TRUE(ColorNear(plain.At(250, 90), CUITheme::GetColor077(), 0));
    EXPECT_TRUE(ColorNear(plain.At(200, 90), CUITheme::GetColor149(), 0));
    EXPECT_TRUE(ColorNear(plain.At(201, 90), CUITheme::GetColor150(), 0));

    // The selected clip with its envelope open shows the envelope line over the body.
    clip->GetAudioProperty()->SetSoundOn(1);
    // Sound, selection and envelope editing are all turned on before the layout and the drawing
    // that should show the line.
    clip->SetSelected(1);
    clip->GetAudioProperty()->SetEnvelopeEditing(1);
    clip->LayoutOnTrack(CRect(0, 0, 100000, 55));
    PaintCanvas editing(1000, 300, kPaper);
    clip->Draw(editing.dc, POINT{0, 0});
    // The 100 % line lies 40 % down the body; the area below it is shaded at alpha 50.
    const CRect body = clip->ContentToClient(clip->GetBodyRect());
    // The function gives a distance from the top of the body, so the body's own top is added.
    const int lineY = body.top + EnvelopeYFromPercent(body, 100);
    bool line = false;
    // Accepts the line on any of three rows and with a wide tolerance, as its colour may be
    // blended with the body. Column 320 lies right of the freeze frame, which ends at x 300.
    for (int y = lineY - 1; y <= lineY + 1; ++y)
        line = line || ColorNear(editing.At(320, y), CUITheme::GetColor108(), 40);
    EXPECT_TRUE(line) << "the envelope line at an interior column";
    // The expected colour is built from the same pixel of the plain canvas, with the shade laid
    // over it at 50 / 255, about 20 %.
    EXPECT_TRUE(ColorNear(editing.At(320, lineY + 10),
                          Over(CUITheme::GetColor107(), plain.At(320, lineY + 10), 50 / 255.0), 3))
        << "the shaded area below it";
    // Ten rows above the line both canvases must match exactly, so the shading goes down from the
    // line and not up.
    EXPECT_EQ(editing.At(320, lineY - 10), plain.At(320, lineY - 10)) << "nothing above it";
}

// A clip of a file the engine's test-media writer makes gets its thumbnail through the
// frame-request worker: it posts the frame-cached message to the main window, and the clip
// takes the frame from the cache.
TEST_F(MediaTest, AVideoClipGetsARealThumbnailThroughTheWorker) {
    CreateDIBFactory();
    rf::testmedia::MediaSpec spec;
    spec.frameCount = 60;
    const std::string path = folder.path + "/real.mp4";
    std::string reason;
    // Where the system cannot encode the test file, the test is skipped with the reason and does
    // not fail.
    if (!rf::testmedia::WriteMedia(path, spec, &reason))
        GTEST_SKIP() << "test media could not be written: " << reason;
    // Not a real window. The value is only compared with the target of the recorded messages.
    const HWND mainWindow = reinterpret_cast<HWND>(0x10);
    CMediaBinServices services;
    services.decodeEngine = QorVE::GetQorVedioEngine(QorVE::kEngineModelPreview);
    services.poster = poster;
    services.mainWindow = mainWindow;
    SetDefaultMediaBinServices(services);
    // Drops the fixture's clock override, as this test waits for a worker in real time.
    clockOverride.reset();
    CTDocument document;
    // A clip takes frames from the cache only while its document is the current one.
    SetCurrentDocument(&document);
    CMediaInfoManager& bin = *document.GetMediaInfoManager();
    CMediaInfoManager::ItemList items;
    std::vector<CString> rejected;
    bin.CreateItemsForFiles({CString(Utf8ToWide(path).c_str())}, 0, items, rejected);
    ASSERT_EQ(items.size(), 1u);
    CEngineMediaProber prober(QorVE::GetQorVedioEngine(QorVE::kEngineModelMain), nullptr);
    // Probed here directly, so the item's facts are known before it joins the bin and before a
    // clip is made from it.
    ASSERT_TRUE(items[0]->ProbeWith(prober));
    bin.AddItems(items);
    {
        // The clip needs no track for this. The block destroys it before the workers stop and the
        // document goes.
        CTVideo clip(nullptr, &document, items[0].get());
        const HBITMAP own = clip.GetThumbnail();
        clip.SetInPoint({1, 0});
        // Ends the wait after 20 s, so a frame that never arrives fails the test and does not hang
        // it.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        bool told = false;
        while (!told && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Goes through all recorded messages on every pass. One counts only if it is the
            // frame-cached message, addressed to this window and carrying this clip's id.
            for (const PostedMessage& m : poster->Posted())
                told = told || (m.message == kMsgFrameCached && m.window == mainWindow &&
                                m.wParam == WPARAM(clip.GetID()));
        }
        ASSERT_TRUE(told);
        // What the main window's handler does.
        ASSERT_TRUE(clip.GetCachedThumbnail());
        EXPECT_NE(clip.GetThumbnail(), own);
        BITMAP info{};
        ASSERT_NE(GetObject(clip.GetThumbnail(), sizeof(info), &info), 0);
        // The height of a bitmap can be negative when its rows run from the top down, so only its
        // size is compared.
        EXPECT_EQ(info.bmHeight < 0 ? -info.bmHeight : info.bmHeight, 70);
        clip.RepaintThumbnail();
    }
    bin.StopWorkers();
    // Cleared before the local document is destroyed, so that no pointer to it stays behind.
    SetCurrentDocument(nullptr);
}

} // namespace
