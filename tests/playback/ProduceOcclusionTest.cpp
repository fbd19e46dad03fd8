// A production of stacked clips decodes no layer under a picture that hides it, and the file is
// the one produced with every layer decoded.
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/TTrack.h"
#include "document/TVideo.h"
#include "engine/MediaSample.h"
#include "engine_api/ComPtr.h"
#include "engine_api/Engine.h"
#include "engine_api/Transcoder.h"
#include "platform/win/TextConversion.h"
#include "playback/EngineGraphFactory.h"
#include "playback/EngineGraphs.h"
#include "playback/ProduceFrame.h"
#include "produce/ProduceSettings.h"
#include "properties/ImageProperty.h"
#include "properties/PropertyController.h"
#include "tests/playback/ProducedDocumentFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using QorVE::kAdopt;
template <typename T>
using EngineRef = QorVE::ComPtr<T>;

constexpr int kFrames = 45;               // 1.5 s at 30 per second
constexpr int kTopFrom = 15, kTopTo = 30; // the top clip's frames

// What the engine hands the production's own composition, frame by frame.
struct RecordedComposition {
    std::unique_ptr<ProduceFrameContext> inner;
    std::vector<std::vector<bool>> withPicture; // per frame, per layer
    std::vector<int> hiddenBelow;
};

int RecordingCompose(int engineModel, QorVE::QorVEMediaSample** out,
                     const QorVE::EngineFrameSetRecord* frameSet, INT32* width, INT32* height,
                     void* context) {
    auto* recorded = static_cast<RecordedComposition*>(context);
    std::vector<bool> shown;
    for (QorVE::QorVEMediaSample* image : frameSet->images)
        shown.push_back(image != nullptr);
    recorded->withPicture.push_back(std::move(shown));
    recorded->hiddenBelow.push_back(frameSet->hiddenBelow);
    return ComposeProduceFrameCallback(engineModel, out, frameSet, width, height,
                                       recorded->inner.get());
}

int RecordingHidesBelow(void* context, INT32 layer, QorVE::VETimeStamp time,
                        QorVE::QorVEMediaSample* picture) {
    return HidesLayersBelowCallback(static_cast<RecordedComposition*>(context)->inner.get(), layer,
                                    time, picture);
}

class JobEnd : public QorVE::QorVETranscoderCallback {
public:
    void Progress(double, double) override {}
    void Finished(int s) override { status = s; }
    bool Continue() override { return true; }
    int status = -1;
};

struct StackCase {
    const char* what;
    int opacity; // of the top clip
    int blend;
    float scale;
    bool hides; // the top clip hides the two below it
};

class ProduceOcclusionTest : public ProducedDocumentTest,
                             public testing::WithParamInterface<StackCase> {
protected:
    // Three tracks: the counting clip over the whole 1.5 s at the bottom, at half size from its
    // frame 20 in the middle, and as the case says from its frame 40 over 0.5-1 s on top.
    void BuildStack(const StackCase& c) {
        document->AddChild(CreateTrackElement(document.get(), 0));
        document->AddChild(CreateTrackElement(document.get(), 0));
        AddVideo(3, CTimeStamp(0, 0), CTimeStamp(1, 15), CTimeStamp());
        const auto middle = AddVideo(2, CTimeStamp(0, 0), CTimeStamp(1, 15), CTimeStamp(0, 20));
        CImageProperty& half = *middle->GetPropertyController()->GetImageProperty();
        half.m_transform.xscale = half.m_transform.yscale = 0.5f;
        const auto top = AddVideo(1, CTimeStamp(0, 15), CTimeStamp(1, 0), CTimeStamp(1, 10));
        CImageProperty& image = *top->GetPropertyController()->GetImageProperty();
        image.m_opacity = c.opacity;
        image.m_transform.xscale = image.m_transform.yscale = c.scale;
        top->GetPropertyController()->SetBlendMode(c.blend);
        document->SetSavedRange(CTimeStamp(), CTimeStamp(1, 15));
        document->MoveTo(CTimeStamp());
    }
    // Produces the document into the file, with or without the occlusion test; what the
    // composition was handed.
    RecordedComposition Produce(const CString& path, bool occlusion) {
        CProduceSettings out;
        out.container = L"MP4";
        out.videoCodec = L"H264";
        out.audioCodec = L"AAC";
        out.outputPath = path;
        out.frameRate = L"30";
        out.width = 320;
        out.height = 240;
        out.videoBitrate = 2000;
        out.audioBitrate = 128;
        out.audioSampleRate = 44100;
        out.audioChannels = 2;
        RecordedComposition recorded;
        const auto job = PrepareProduceJob(*document, out, GetEngineGraphFactory());
        if (!job) {
            ADD_FAILURE() << "no produce job";
            return recorded;
        }
        recorded.inner = MakeProduceFrameContext(job->GetTimeline());
        job->GetMergeOption()->SetCompositionCallback({RecordingCompose, &recorded, 0, nullptr});
        job->GetMergeOption()->SetOcclusionTest(
            occlusion ? QorVE::options::QorVEOcclusionTest{RecordingHidesBelow}
                      : QorVE::options::QorVEOcclusionTest{});
        JobEnd finished;
        EXPECT_TRUE(RunProduceJob(*job, &finished, GetEngineGraphFactory()));
        EXPECT_EQ(finished.status, QorVE::kJobDone);
        return recorded;
    }
    // The file's picture n, decoded to BGRA.
    static std::vector<BYTE> FrameOf(const CString& path, int n) {
        QorVE::QorVEMediaSample* raw = nullptr;
        SIZE size{320, 240};
        if (!QorVE::GetQorVedioEngine(QorVE::kEngineModelMain)
                 ->GetPlayerService()
                 ->DecodeSingleFrame(path.GetString(), QorVE::TimeStampFromSeconds(n / 30.0, 30),
                                     21, &size, &raw))
            return {};
        EngineRef<QorVE::QorVEMediaSample> picture(raw, kAdopt);
        const BYTE* const pixels = picture->Pixels();
        return std::vector<BYTE>(pixels,
                                 pixels + std::size_t(picture->Pitch()) * picture->Height());
    }
};

TEST_P(ProduceOcclusionTest, CoveredLayersAreNotDecodedAndTheFileIsTheSame) {
    const StackCase& c = GetParam();
    BuildStack(c);
    const CString skipping(Utf8ToWide(folder.File("skipping.mp4")).c_str());
    const CString every(Utf8ToWide(folder.File("every.mp4")).c_str());
    const RecordedComposition withTest = Produce(skipping, /*occlusion=*/true);
    const RecordedComposition without = Produce(every, /*occlusion=*/false);
    ASSERT_EQ(withTest.withPicture.size(), std::size_t(kFrames));
    ASSERT_EQ(without.withPicture.size(), std::size_t(kFrames));
    for (int n = 0; n < kFrames; ++n) {
        SCOPED_TRACE(n);
        const bool covered = c.hides && n >= kTopFrom && n < kTopTo;
        // Layers from the top: the top clip, the middle and the bottom one.
        const std::vector<bool> all = {n >= kTopFrom && n < kTopTo, true, true};
        const std::vector<bool> shown = {all[0], !covered, !covered};
        // The engine's layer 0 is the bottom track.
        const auto fromTop = [](std::vector<bool> v) {
            return std::vector<bool>(v.rbegin(), v.rend());
        };
        EXPECT_EQ(withTest.withPicture[std::size_t(n)], fromTop(shown));
        EXPECT_EQ(withTest.hiddenBelow[std::size_t(n)], covered ? 2 : 0);
        EXPECT_EQ(without.withPicture[std::size_t(n)], fromTop(all));
        EXPECT_EQ(without.hiddenBelow[std::size_t(n)], 0);
        // Before, under and after the top clip: the lower clips' decoders read on from where the
        // covered stretch left them.
        const std::vector<BYTE> a = FrameOf(skipping, n), b = FrameOf(every, n);
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << "the produced frames differ";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProduceOcclusionTest,
    testing::Values(StackCase{"OpaqueOverTheWholeFrame", 100, 0, 1.f, true},
                    StackCase{"HalfOpacity", 50, 0, 1.f, false},
                    StackCase{"Multiplied", 100, 2, 1.f, false},
                    StackCase{"ThreeQuartersOfTheFrame", 100, 0, 0.75f, false}),
    [](const testing::TestParamInfo<StackCase>& info) { return info.param.what; });

// The picture decides once it is decoded: one not known to be opaque hides nothing.
TEST_F(ProduceOcclusionTest, APictureNotKnownToBeOpaqueHidesNothing) {
    BuildStack({"", 100, 0, 1.f, true});
    const auto frames = MakeProduceFrameContext(CopyTimeline(*document));
    ASSERT_TRUE(frames);
    const QorVE::VETimeStamp t = QorVE::TimeStampFromSeconds(20 / 30.0, 30);
    for (const bool opaque : {true, false}) {
        auto picture = QorVE::impl::PictureSample::Create(320, 240);
        ASSERT_TRUE(picture);
        picture->SetOpaque(opaque);
        EXPECT_EQ(HidesLayersBelowCallback(frames.get(), 2, t, picture.Get()), opaque ? 1 : 0);
    }
    EXPECT_EQ(HidesLayersBelowCallback(frames.get(), 2, t, nullptr), 1) << "before decoding";
    EXPECT_EQ(HidesLayersBelowCallback(frames.get(), 1, t, nullptr), 0) << "the half-size clip";
    EXPECT_EQ(
        HidesLayersBelowCallback(frames.get(), 2, QorVE::TimeStampFromSeconds(0.1, 30), nullptr), 0)
        << "before the top clip begins";
}

// A frame whose lower layers the engine did not decode leaves their scene layers without a
// frame; a frame that shows them again gives them one.
TEST_F(ProduceOcclusionTest, LayersTheEngineDidNotDecodeHoldNoFrame) {
    BuildStack({"", 100, 0, 1.f, true});
    const auto frames = MakeProduceFrameContext(CopyTimeline(*document));
    ASSERT_TRUE(frames);
    const std::shared_ptr<CRFMultiLayerManager> scene = frames->renderer->GetScene();
    ASSERT_TRUE(scene);
    std::vector<EngineRef<QorVE::impl::PictureSample>> pictures;
    for (int i = 0; i < 3; ++i) {
        pictures.push_back(QorVE::impl::PictureSample::Create(320, 240));
        ASSERT_TRUE(pictures.back());
        pictures.back()->SetOpaque(true);
    }
    const CTimeStamp t(0, 20);
    const auto held = [&](int group) {
        return bool(
            scene->GetLayerImage(LayerAddress::Make(group, scene->IndexOfGroupLayerAt(group, t))));
    };
    const auto compose = [&](bool lowerDecoded) {
        QorVE::EngineFrameSetRecord record;
        for (int i = 0; i < 3; ++i)
            record.images.push_back(lowerDecoded || i == 2 ? pictures[std::size_t(i)].Get()
                                                           : nullptr);
        record.masks.assign(3, nullptr);
        record.time = QorVE::TimeStampFromSeconds(20 / 30.0, 30);
        record.hiddenBelow = lowerDecoded ? 0 : 2;
        QorVE::QorVEMediaSample* raw = nullptr;
        INT32 w = 0, h = 0;
        EXPECT_EQ(ComposeProduceFrameCallback(QorVE::kEngineModelMain, &raw, &record, &w, &h,
                                              frames.get()),
                  0);
        EngineRef<QorVE::QorVEMediaSample> frame(raw, kAdopt);
        EXPECT_TRUE(frame);
    };
    compose(/*lowerDecoded=*/true);
    EXPECT_TRUE(held(0) && held(1) && held(2));
    compose(/*lowerDecoded=*/false);
    EXPECT_FALSE(held(0));
    EXPECT_FALSE(held(1));
    EXPECT_TRUE(held(2));
    compose(/*lowerDecoded=*/true);
    EXPECT_TRUE(held(0) && held(1) && held(2));
}

} // namespace
