// Times one 1920x1080 frame of the layer renderer: three picture layers, one drawn through a
// blur filter and one halfway through a fade into the next clip, reported as a ratio to copying
// the same bytes in the same run ("over_copy").
#include "bench/FrameBench.h"
#include "bench/StatedContext.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/ElementTypes.h"
#include "document/TDocument.h"
#include "document/TTrack.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "properties/FilterProperties.h"
#include "properties/PropertyController.h"
#include "properties/PropertyTypes.h"
#include "properties/TransitionProperty.h"
#include "properties/TransitionPropertyController.h"

#include <benchmark/benchmark.h>

namespace {

// Builds one scene of four clips in three layer groups through the document's own classes, then
// times how long the renderer takes to draw it at a fixed moment. The scene is made on first use
// and shared by both benchmarks, so neither its construction nor the pictures enter the timing.
// RunFrames draws two untimed frames, loops over the timed ones and divides the mean by the time
// of a plain copy. The factory, the device context and the current document have to be in place
// before clips and layers are added, and they are taken down in the destructor.
const rfbench::StatedContext
    kStated("layer renderer", "none: a copy of the same bytes in the same run",
            "1920x1080 frame, three picture layers, one blurred, one halfway through a fade");

using namespace rfbench;

// A picture clip that takes transitions.
class BenchClip : public CTElement {
public:
    BenchClip(CTDocument* document, CTimeStamp begin, CTimeStamp end)
        : CTElement(nullptr, document) {
        m_type = kElementImage;
        m_begin = begin;
        m_end = end;
        // Scene attaches the blur and the fade halves through this controller right after
        // construction, so it has to exist by then.
        SetPropertyController(std::make_unique<CPropertyController>(this));
    }
    int HasImageProperty() const override { return 1; }
    int IsMediaElement() const override { return 1; }
    int CanAddTransition() const override { return 1; }
};

// Makes an opaque picture whose low 24 bits follow from the position, with the seed keeping the
// pictures different. With seed 3, the pixel at x 100, y 10 gets 300 + 70 = 370, or 0xFF000172.
// Rows are reached through GetRow, so the code assumes nothing about their spacing.
CDIBPtr Picture(int width, int height, UINT32 seed) {
    CDIBPtr image = GetDIBFactory()->GetDIB(width, height, 32, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<UINT32*>(image->GetRow(y));
        for (int x = 0; x < width; ++x)
            row[x] = 0xFF000000u | ((UINT32(x) * seed + UINT32(y) * 7) & 0xFFFFFFu);
    }
    return image;
}

struct Scene {
    Scene() {
        // Picture asks for this factory further down, so it is created first.
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        ComPtr<ID3D11Device1> d3d;
        ComPtr<IDXGIDevice> dxgi;
        wrapper =
            CDirect2DManager::GetInstance()->CreateDirect2DDeviceContext(d3d, dxgi, false, false);
        document.NewDocument();
        document.GetCanvasSettings().width = int(kW);
        document.GetCanvasSettings().height = int(kH);
        SetCurrentDocument(&document);
        // The cast is unchecked: child 1 of a new document has to be a track.
        auto track = std::static_pointer_cast<CTTrack>(document.GetChildAt(1));
        // The two clips meet at 2 s, the cut that the fade belongs to.
        auto outgoing = std::make_shared<BenchClip>(&document, CTimeStamp(0, 0), CTimeStamp(2, 0));
        auto incoming = std::make_shared<BenchClip>(&document, CTimeStamp(2, 0), CTimeStamp(6, 0));
        track->AddChild(outgoing);
        track->AddChild(incoming);
        Half(*outgoing, 1);
        Half(*incoming, 0);
        auto filtered = std::make_shared<BenchClip>(&document, CTimeStamp(0, 0), CTimeStamp(6, 0));
        auto blur = std::make_shared<CFilterPropertyBlur>(filtered->GetPropertyController());
        blur->SetSettings(std::make_shared<CAdjustmentLayerBlurSettings>(), 1);
        // The range covers the whole clip, so the blur is in force at both timed moments, 1.5 s
        // and 3 s.
        blur->SetRange(CTimeStamp(0, 0), CTimeStamp(6, 0));
        filtered->GetPropertyController()->AddLayerProperty(blur, -1);
        auto plain = std::make_shared<BenchClip>(&document, CTimeStamp(0, 0), CTimeStamp(6, 0));

        // Both sides of the fade share group 0, so the four clips make three layers.
        Add(outgoing, 0, Picture(int(kW), int(kH), 3));
        Add(incoming, 0, Picture(int(kW), int(kH), 5));
        Add(filtered, 1, Picture(int(kW) / 2, int(kH) / 2, 11));
        Add(plain, 2, Picture(int(kW) / 3, int(kH) / 3, 13));
        renderer.SetScene(scene);
        // The filtered and plain clips join no track; this list keeps them alive as long as the
        // scene.
        clips = {outgoing, incoming, filtered, plain};
    }
    // The global pointer is cleared first, because the document it refers to is a member about to
    // be destroyed. The renderer lets go of the layers before they are dropped, and the context
    // goes before the manager that created it.
    ~Scene() {
        SetCurrentDocument(nullptr);
        renderer.SetScene(nullptr);
        scene.reset();
        wrapper.reset();
        CDirect2DManager::ReleaseInstance();
    }
    static void Half(BenchClip& clip, int direction) {
        auto half =
            std::dynamic_pointer_cast<CTransitionProperty>(CPropertyController::CreateProperty(
                clip.GetPropertyController(), kTransitionPropertyType, 10));
        half->SetDirection(direction);
        half->SetPending(0);
        half->ApplyDuration(CTimeStamp(1, 0));
        half->SetConnectionKey(CString(L"cut"));
        // Direction 0 puts the half at the start of the clip, any other value at its end.
        if (direction == 0)
            clip.GetPropertyController()->GetTransitionController()->SetBegin(half);
        else
            clip.GetPropertyController()->GetTransitionController()->SetEnd(half);
    }
    void Add(const std::shared_ptr<CTElement>& clip, int group, CDIBPtr image) {
        LayerDescription d;
        d.kind = 1;
        d.image = std::move(image);
        d.element = clip;
        scene->AddLayer(d, group, 0);
    }
    bool Frame(const CTimeStamp& time) {
        ComPtr<ID2D1Bitmap1> frame;
        wrapper->BeginDraw();
        renderer.RenderFrame(frame, wrapper, {0, 0, LONG(kW), LONG(kH)}, {0, 0}, 1.f,
                             {LONG(kW), LONG(kH)}, time, 0);
        wrapper->EndDraw();
        benchmark::DoNotOptimize(frame.Get());
        // An empty pointer means that nothing was rendered, which RunFrames turns into an error.
        return bool(frame);
    }

    std::shared_ptr<CDirect2DContextWrapper> wrapper;
    CTDocument document;
    std::shared_ptr<CRFMultiLayerManager> scene = MakeSharedMultiLayerManager();
    CRFLayerRenderer renderer;
    std::vector<std::shared_ptr<CTElement>> clips;
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// At 1.5 s the first group is halfway through the fade; at 3 s it shows the next clip plainly.
void RunFrames(benchmark::State& state, const CTimeStamp& time) {
    Scene& scene = TheScene();
    // Work done only for the first frames stays out of the timing. After SkipWithError the
    // function must return without entering the loop.
    if (!scene.Frame(time) || !scene.Frame(time)) {
        state.SkipWithError("no frame");
        return;
    }
    std::int64_t n = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        scene.Frame(time);
        ++n;
    }
    // The lower bound of 1 avoids a division by zero if the loop never ran.
    const double ours = MsSince(start) / double(std::max<std::int64_t>(n, 1));
    // The bytes a frame of this scene reads and writes at the least: four pictures in (three
    // layers and the transition's partner) and the frame out.
    const double copy = CopyMs(5);
    state.counters["ms"] = ours;
    state.counters["copy_ms"] = copy;
    // With 30 ms for a frame and 6 ms for the copy this is 5.
    state.counters["over_copy"] = ours / copy;
}
void BM_ThreeLayerFrameInFade(benchmark::State& state) {
    // The outgoing clip ends at 2 s and its half lasts one second, so 1.5 s is the middle.
    RunFrames(state, CTimeStamp(1, 15));
}
void BM_ThreeLayerFrameAfterFade(benchmark::State& state) {
    // The blurred and plain clips cover this moment too, so the two benchmarks differ in what
    // group 0 shows.
    RunFrames(state, CTimeStamp(3, 0));
}
// Wall-clock time is used because the CPU time of the calling thread would miss work done on other
// threads.
BENCHMARK(BM_ThreeLayerFrameInFade)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ThreeLayerFrameAfterFade)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

BENCHMARK_MAIN();
