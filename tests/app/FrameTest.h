// The start and end that every test of a whole main frame shares: the window harness with no
// scripted answers left, the manual clock, the built theme at 96 dpi and the title bar's
// pictures at their own sizes.
#pragma once

#include "controls/DpiScale.h"
#include "platform/mfc/ModalAnswers.h"
#include "tests/app/AppTestSupport.h"
#include "tests/app/TitleBarImageSizes.h"
#include "tests/platform/mfc/Harness.h"

#include <optional>

class FrameTest : public WindowTest {
protected:
    void SetUp() override {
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
    }

private:
    std::optional<TitleBarImageSizes> m_titleBarImages;
};
