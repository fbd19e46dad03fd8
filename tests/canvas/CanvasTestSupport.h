// Shared set-up of the canvas drawing tests: the application (for the fonts), an image factory,
// the drawing manager with one context, a settings object on a private registry, and helpers
// to read bitmaps back and to build caption texts.
#pragma once

#include "document/CaptionTextMeasurer.h"
#include "document/CharacterInfo.h"
#include "document/ParagraphInfo.h"
#include "document/TextInfo.h"
#include "effects/Direct2DManager.h"
#include "imaging/DIBFactory.h"
#include "platform/d2d/BitmapRows.h"
#include "platform/d2d/DWrite.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/Registry.h"
#include "settings/Options.h"
#include "tests/platform/win/TempFolder.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// The set-up order is a chain: application, image factory, drawing manager, device context, text
// factory, registry store, settings; TearDown walks back through it. GoogleTest runs TearDown even
// after a failed assertion in SetUp, so it has to cope with members that were not filled yet. The
// bitmap and text helpers are public and static so that tests of other fixtures can call them.
class CanvasDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        rf::mfc::test::EnsureApplication();
        CreateDIBFactory();
        CDirect2DManager::CreateInstance();
        D2DManagerRef manager = CDirect2DManager::GetInstance();
        ASSERT_TRUE(manager);
        ComPtr<ID3D11Device1> d3d;
        ComPtr<IDXGIDevice> dxgi;
        wrapper = manager->CreateDirect2DDeviceContext(d3d, dxgi, false, false);
        ASSERT_TRUE(wrapper);
        IUnknown* unknown = nullptr;
        ASSERT_EQ(
            DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, rf_uuidof<IDWriteFactory>(), &unknown),
            S_OK);
        // The factory arrives with one reference already counted, which the smart pointer takes
        // over.
        dwrite = ComPtr<IDWriteFactory>::Adopt(static_cast<IDWriteFactory*>(unknown));
        // The store is closed before the variable naming its file changes, and the settings are
        // built only after that, on the private file.
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", registry.File("registry.sqlite3"));
        settings = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        SetOptions(settings.get());
    }
    void TearDown() override {
        // The global pointer is cleared first, so it does not outlive the settings object it
        // points to.
        SetOptions(nullptr);
        settings.reset();
        // The store must let go of its file before the path variable goes and before the temporary
        // folder is destroyed along with the fixture.
        RegistryCloseStore();
        env.reset();
        dwrite.Reset();
        wrapper.reset();
        CDirect2DManager::ReleaseInstance();
        DestroyDIBFactory();
    }

    // Runs the change while the guard holds the group. If the lock yields null, the change is
    // skipped silently and the test goes on with the old options.
    template <typename Change>
    void EditCaptionOptions(Change change) {
        LockedHolderGuard<CCaptionOptions> guard(settings->GetCaptionOptions());
        if (CCaptionOptions* options = guard.LockOptionsGroup())
            change(*options);
    }
    template <typename Change>
    void EditWatermarkOptions(Change change) {
        LockedHolderGuard<CWatermarkOptions> guard(settings->GetWatermarkOptions());
        if (CWatermarkOptions* options = guard.LockOptionsGroup())
            change(*options);
    }

public:
    // Every BGRA pixel as 0xAARRGGBB, storage row 0 first.
    static std::vector<UINT32> Pixels(ID2D1Bitmap* bitmap) {
        const D2D1_SIZE_U size = bitmap->GetPixelSize();
        std::vector<UINT32> out(std::size_t(size.width) * size.height);
        // Rows are packed without padding, four bytes per pixel. EXPECT is used because ASSERT
        // cannot return from a function with a result; after a failed read the values are not
        // meaningful.
        EXPECT_EQ(ReadD2DBitmapRows(bitmap, out.data(), size.width * 4, D2DRowOrder::Storage),
                  S_OK);
        return out;
    }
    // Reads the whole bitmap back on each call, so loops should use Pixels. The index is
    // unchecked: x and y must lie inside. In a bitmap 600 wide, (3, 2) is element 1203.
    static UINT32 PixelAt(ID2D1Bitmap* bitmap, int x, int y) {
        return Pixels(bitmap)[std::size_t(y) * bitmap->GetPixelSize().width + std::size_t(x)];
    }

    // A stacked layout is the one that clears the fits flag.
    static void MarkNotFitting(CCharacterInfo& character) {
        // Gives each character the size 1 x 1, so no real font is needed.
        struct Unit : ICaptionTextMeasurer {
            SIZE GetCanvasSize() const override { return {100, 100}; }
            bool Measure(const CString&, int, int, float, float, float,
                         CCaptionCharMetrics& out) const override {
                out.width = out.widthIncludingTrailingWhitespace = out.height = 1;
                return true;
            }
        } unit;
        float x = 0, y = 0, bottom = 0;
        character.LayoutStacked(unit, RECT{0, 0, 100, 100}, x, y, bottom);
    }

    // One paragraph per line of the text; flags per character by position: 'b' bold, 'i' italic,
    // 'u' underline, 'x' does not fit.
    static std::unique_ptr<CTextInfo> MakeText(const std::vector<std::wstring>& paragraphs,
                                               const std::vector<std::string>& flags = {}) {
        // Children keep being handed raw parent pointers; the text lives on the heap, so its
        // address stays the same when the unique_ptr is returned.
        auto text = std::make_unique<CTextInfo>();
        for (std::size_t p = 0; p < paragraphs.size(); ++p) {
            auto paragraph = std::make_shared<CParagraphInfo>(text.get());
            for (std::size_t k = 0; k < paragraphs[p].size(); ++k) {
                auto character = std::make_shared<CCharacterInfo>(paragraph.get());
                character->SetText(CString(paragraphs[p].substr(k, 1).c_str()));
                // A missing flag means plain: for paragraphs "ab" and "c" with the flags {"b"},
                // only the "a" is bold. One flag per character also means that styles cannot be
                // combined.
                const char flag = p < flags.size() && k < flags[p].size() ? flags[p][k] : ' ';
                character->SetBold(flag == 'b');
                character->SetItalic(flag == 'i');
                character->SetUnderline(flag == 'u');
                if (flag == 'x')
                    MarkNotFitting(*character);
                paragraph->AppendChild(character);
            }
            text->AppendChild(paragraph);
        }
        return text;
    }

protected:
    std::shared_ptr<CDirect2DContextWrapper> wrapper;
    ComPtr<IDWriteFactory> dwrite;
    // Declared before env and settings, so the folder is destroyed after both.
    TempFolder registry;
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<COptions> settings;
};
