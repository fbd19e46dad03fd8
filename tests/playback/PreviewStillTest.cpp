// A camera RAW picture on the timeline, previewed as the editor does it: the document's play
// graph through the preview engine into the controller's scene, whose still is decoded (and
// developed) through the image plug-ins while the engine's frame sets arrive.
#include "canvas/RFLayer.h"
#include "canvas/RFMultiLayerManager.h"
#include "document/CurrentDocument.h"
#include "document/ElementFactories.h"
#include "document/MediaInfo.h"
#include "document/StillImageProber.h"
#include "document/TDocument.h"
#include "document/TImage.h"
#include "document/TTrack.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "playback/PreviewEngine.h"
#include "playback/RFEditablePreviewController.h"
#include "plugins/PlugInManager.h"
#include "properties/PropertyController.h"
#include "settings/ImageFileHelpers.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/playback/PreviewFakes.h"
#include "tests/support/ProgramPlugIns.h"
#include "tests/support/RawScene.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Patch positions derive from this width: a side is 240 / 10 = 24, so the six patches span 144
// pixels with a margin of 48 on each side.
constexpr int kWidth = 240;
constexpr int kHeight = 160;

// Blue, green, red of pixel (x, y) counted from the top, on the 0 … 255 scale.
std::array<double, 3> ColourAt(const CDIBPtr& image, int x, int y) {
    // Rows are stored bottom first, so y is flipped: in a picture 160 high, y = 80 reads row 79.
    const BYTE* row = image->GetRow(image->GetHeight() - 1 - y);
    // A 16-bit pixel is four words; dividing by 257 maps 65535 to exactly 255, so both depths
    // compare on one scale.
    if (image->Is16BitPerChannel()) {
        const auto* p = reinterpret_cast<const WORD*>(row) + 4 * x;
        return {p[2] / 257.0, p[1] / 257.0, p[0] / 257.0};
    }
    const BYTE* p = row + image->GetBitCount() / 8 * x;
    return {double(p[0]), double(p[1]), double(p[2])};
}

// Polls every 2 ms and gives up with false after 30 s. The loop dispatches no window messages, so
// the condition has to come true through work on other threads or in done itself.
bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Owns the global state a preview needs: current document, engine and preview player. The test
// body creates item and controller itself, so both may still be null at tear-down.
class PreviewStillTest : public ::testing::Test {
protected:
    void SetUp() override {
        rf::mfc::test::EnsureApplication();
        CreateDIBFactory();
        RegistryCloseStore();
        StartProgramPlugInHost();
        InstallElementFactories();
        document = std::make_unique<CTDocument>();
        SetCurrentDocument(document.get());
        document->NewDocument();
        document->GetCanvasSettings().width = 320;
        document->GetCanvasSettings().height = 240;
        // Dropping an engine left from before makes the test start with its own, created after the
        // document is current.
        ReleasePreviewEngine();
        CPreviewEngine::Create();
        ASSERT_TRUE(GetPreviewEngine()->GetPlayer());
    }
    // Takes things down from consumer to source: the player is unregistered and shut down before
    // the engine goes, and the document, whose clip was built from a raw pointer to item, goes
    // before item.
    void TearDown() override {
        // Null when an assertion ended the test before the controller was made; TearDown runs even
        // then.
        if (controller) {
            SetPreviewPlayer(nullptr);
            controller->Shutdown();
            controller.reset();
        }
        ReleasePreviewEngine();
        SetCurrentDocument(nullptr);
        document.reset();
        item.reset();
    }

    // Declared ahead of registry, whose initialiser asks it for a path, and therefore destroyed
    // after it.
    TempFolder folder;
    ScopedEnv registry{"QOR_REGISTRY_PATH", folder.File("registry.sqlite3")};
    std::unique_ptr<CImageInfo> item;
    std::unique_ptr<CTDocument> document;
    std::shared_ptr<fake::Presenter> view = std::make_shared<fake::Presenter>();
    std::shared_ptr<CRFEditablePreviewController> controller;
};

TEST_F(PreviewStillTest, ACameraRawStillShowsItsDevelopedPictureWhileFramesArrive) {
    const std::string path = folder.File("shot.dng");
    {
        // The inner scope closes the stream, so the whole file is on disk before it is loaded
        // below.
        const testdng::Bytes bytes = testdng::WriteDng(rawscene::Shot(kWidth, kHeight));
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The reference picture, loaded directly from the file without the preview.
    CDIBPtr developed;
    ASSERT_TRUE(LoadStillImageFile(Utf8ToWide(path).c_str(), developed));
    item = std::make_unique<CImageInfo>(CString(Utf8ToWide(path).c_str()));
    CStillImageProber prober;
    ASSERT_TRUE(item->ProbeWith(prober));
    auto& track = *std::dynamic_pointer_cast<CTTrack>(document->GetChildAt(1));
    auto clip = std::make_shared<CTImage>(&track, document.get(), item.get());
    // Time stamps are seconds and frames: the clip covers 0 to 2 s, which includes the playhead at
    // zero.
    clip->SetBegin(CTimeStamp(0, 0));
    clip->SetEnd(CTimeStamp(2, 0));
    track.AddChild(clip);
    document->MoveTo(CTimeStamp());

    controller = MakeSharedPreviewController();
    controller->Attach(view);
    // The controller has its view and is the registered player before the graph is built, so that
    // the build finds it in place.
    SetPreviewPlayer(controller);
    document->BuildPlayGraph();
    ASSERT_TRUE(WaitFor([&] {
        return controller->GetAppliedGraphCount() == 1 && controller->GetPresentedCount() >= 1;
    })) << "the graph was applied and the frame at the playhead shown";

    const std::shared_ptr<CRFMultiLayerManager> scene = controller->GetScene();
    ASSERT_EQ(scene->GetGroupCount(), 1);
    const std::shared_ptr<CRFLayer> layer = scene->GetGroupLayerAt(0, CTimeStamp());
    ASSERT_TRUE(layer && layer->IsStillImageLayer());
    const CDIBPtr shown = layer->GetImage(0);
    ASSERT_TRUE(shown);
    // Equal sizes let one (x, y) address the same spot in both pictures.
    ASSERT_EQ(shown->GetWidth(), kWidth);
    ASSERT_EQ(shown->GetHeight(), kHeight);
    // The middle of each grey patch as the still-image source developed it: grey, not the
    // camera's own neutral.
    const int side = kWidth / 10;
    for (int patch = 0; patch < 6; ++patch) {
        SCOPED_TRACE("patch " + std::to_string(patch));
        // Patch centres run from 48 + 12 = 60 for patch 0 to 180 for patch 5, in steps of 24.
        const int x = (kWidth - 6 * side) / 2 + patch * side + side / 2;
        const int y = kHeight / 2;
        const std::array<double, 3> want = ColourAt(developed, x, y);
        const std::array<double, 3> got = ColourAt(shown, x, y);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[std::size_t(c)], want[std::size_t(c)], 2.0) << "channel " << c;
        // Agreement with the reference alone would pass if both pictures had the same colour cast,
        // so the channels are also compared with each other.
        EXPECT_NEAR(got[0], got[1], 3.0) << "blue against green";
        EXPECT_NEAR(got[2], got[1], 3.0) << "red against green";
    }
}

} // namespace
