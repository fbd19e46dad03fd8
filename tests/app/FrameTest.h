// The start and end that every test of a whole main frame shares: the window harness with no
// scripted answers left, the manual clock, sleeps that end at once (the project loader's
// pauses for its progress texts), the built theme at 96 dpi and the title bar's pictures at
// their own sizes.
#pragma once

#include "app/ReelforgeFrame.h"
#include "controls/DpiScale.h"
#include "platform/mfc/ModalAnswers.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/TitleBarImageSizes.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/platform/win/SleepSkippingClock.h"

#include <optional>

// A frame whose Space control plays nothing.
class NoPreview : public IFramePreviewControl {
public:
    bool IsAvailable() const override { return false; }
    bool IsStopped() const override { return true; }
    void Pause() override {}
    void StartPlayback() override {}
};

class FrameTest : public WindowTest {
protected:
    void SetUp() override {
        m_sleeps.emplace(CSleepSkippingClock::Shared());
        WindowTest::SetUp();
        rf::mfc::test::ClearAnswers();
        rf::mfc::test::UseManualClock(true);
        UseBuiltTheme();
        CDpiScale::SetScreenDpi(96, 96);
        m_titleBarImages.emplace();
    }
    void TearDown() override {
        m_titleBarImages.reset();
        rf::mfc::test::ClearAnswers();
        rf::mfc::test::UseManualClock(false);
        WindowTest::TearDown();
        m_sleeps.reset();
    }

private:
    std::optional<CClockOverride> m_sleeps;
    std::optional<TitleBarImageSizes> m_titleBarImages;
};
