// Support for the caption tests: the settings with their caption and timing groups over a
// scratch registry, a measurer with fixed advances, and texts built from strings.
#pragma once

#include "TestElements.h"
#include "document/CaptionTextMeasurer.h"
#include "document/CharacterInfo.h"
#include "document/TextInfo.h"
#include "platform/mfc/TestSupport.h"
#include "platform/win/Registry.h"
#include "settings/CaptionOptions.h"
#include "settings/Options.h"
#include "settings/TimingOptions.h"
#include "tests/platform/win/TempFolder.h"

#include <map>
#include <string>
#include <vector>

// Every character is `advance` wide (a blank only with its trailing white space) and `height`
// high, or as wide as `widths` says.
class FixedMeasurer : public ICaptionTextMeasurer {
public:
    SIZE GetCanvasSize() const override { return canvas; }
    bool Measure(const CString& text, int, int, float, float, float,
                 CCaptionCharMetrics& out) const override {
        ++calls;
        if (fail)
            return false;
        const wchar_t ch = text.IsEmpty() ? 0 : text[0];
        const auto wide = widths.find(ch);
        const float w = wide != widths.end() ? wide->second : advance;
        out.width = ch == L' ' ? 0 : w;
        out.widthIncludingTrailingWhitespace = w;
        out.height = height;
        return true;
    }

    SIZE canvas{100, 100};
    float advance = 10;
    float height = 20;
    std::map<wchar_t, float> widths;
    bool fail = false;
    mutable int calls = 0;
};

// Settings over a scratch registry, installed as the application's.
class CaptionSettingsTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        rf::mfc::test::EnsureApplication();
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", registry.File("registry.sqlite3"));
        settings = std::make_unique<COptions>(L"Software\\Qor Systems\\Kestra Reelforge\\40");
        captions = settings->GetCaptionOptions();
        timing = settings->GetTimingOptions();
        SetOptions(settings.get());
    }
    void TearDown() override {
        SetOptions(nullptr);
        captions.reset();
        timing.reset();
        settings.reset();
        RegistryCloseStore();
        env.reset();
        ModelTest::TearDown();
    }
    void SetPreset(int preset) {
        LockedHolderGuard<CCaptionOptions> guard(captions);
        guard.LockOptionsGroup()->alignmentPreset = preset;
    }
    void SetCaptionFont(const wchar_t* family, int size) {
        LockedHolderGuard<CCaptionOptions> guard(captions);
        CCaptionOptions* options = guard.LockOptionsGroup();
        options->fontType = family;
        options->fontSize = size;
    }
    void SetCaptionDuration(double seconds) {
        LockedHolderGuard<CTimingOptions> guard(timing);
        guard.LockOptionsGroup()->captionDuration = seconds;
    }

    TempFolder registry;
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<COptions> settings;
    LockedHolderHandle captions;
    LockedHolderHandle timing;
};

// A text of the given paragraphs ("" for an empty one).
inline void FillText(CTextInfo& text, const std::vector<std::wstring>& paragraphs) {
    std::wstring all;
    for (const std::wstring& p : paragraphs)
        all += p + L"\r\n";
    text.SetText(CString(all));
}
