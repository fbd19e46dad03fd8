// The renderer tests' set-up: the layer tests' document and context, plus the application (for
// the fonts), a settings object on a private registry and a scene with a renderer over it.
#pragma once

#include "CanvasTestSupport.h"
#include "LayerTestSupport.h"
#include "canvas/RFLayer.h"
#include "canvas/RFLayerRenderer.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/CanvasDimensionSettings.h"
#include "document/TCaption.h"
#include "document/TTrack.h"
#include "effects/Direct2DUtils.h"

// Opaque colours of the pictures the renderer tests draw, as the frame reads them back.
constexpr UINT32 kRed = 0xFFFF0000;
constexpr UINT32 kGreen = 0xFF00FF00;

class RendererTest : public LayerTest {
protected:
    void SetUp() override {
        rf::mfc::test::EnsureApplication();
        LayerTest::SetUp();
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", registry.File("registry.sqlite3"));
        settings = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        SetOptions(settings.get());
        renderer.SetScene(scene);
        SetCanvas(kW, kH);
        document.GetCanvasSettings().backgroundColor = RGB(0, 0, 255);
    }
    void TearDown() override {
        SetOptions(nullptr);
        settings.reset();
        RegistryCloseStore();
        env.reset();
        LayerTest::TearDown();
    }

    // A layer of the kind for the clip in the group; the clip's picture when given.
    void Add(int kind, const std::shared_ptr<CTElement>& clip, int group, CDIBPtr image = {}) {
        LayerDescription d;
        d.kind = kind;
        d.image = std::move(image);
        d.element = clip;
        ASSERT_GE(scene->AddLayer(d, group, 0), 0);
    }
    // A picture clip over [begin, end) filling the canvas, of one colour.
    std::shared_ptr<TestClip> Picture(int group, UINT32 argb, CTimeStamp begin = CTimeStamp(0, 0),
                                      CTimeStamp end = CTimeStamp(10, 0)) {
        auto clip = Clip(kElementImage, begin, end);
        Add(kLayerKindImage, clip, group, MakeImage(kW, kH, argb));
        return clip;
    }
    ComPtr<ID2D1Bitmap1> Render(const CTimeStamp& time, float scale = 1.f, POINT offset = {0, 0},
                                int watermark = 0, RECT output = {0, 0, kW, kH}) {
        ComPtr<ID2D1Bitmap1> frame;
        wrapper->BeginDraw();
        renderer.RenderFrame(frame, wrapper, output, offset, scale, SIZE{kW, kH}, time, watermark);
        wrapper->EndDraw();
        return frame;
    }

public:
    // Frame pixel (x, y) with y from the picture's bottom, as 0xAARRGGBB.
    static UINT32 At(ID2D1Bitmap1* frame, int x, int y) {
        return CanvasDrawingTest::PixelAt(frame, x, y);
    }
    static int Red(UINT32 p) { return int((p >> 16) & 0xFF); }
    static int Green(UINT32 p) { return int((p >> 8) & 0xFF); }
    static int Blue(UINT32 p) { return int(p & 0xFF); }

protected:
    static constexpr int kW = 400;
    static constexpr int kH = 300;
    TempFolder registry;
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<COptions> settings;
    std::shared_ptr<CRFMultiLayerManager> scene = MakeSharedMultiLayerManager();
    CRFLayerRenderer renderer;
};
