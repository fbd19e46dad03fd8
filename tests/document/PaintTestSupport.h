// Support for the layout and painting tests: a track view, a memory DC to
// paint into and the generated dark theme.
#pragma once

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TestSupport.h"
#include "tests/timeline_view/RecordingTrackView.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

// The painting tests only need the rectangles the recording view answers.
using FakeTrackView = RecordingTrackView;

// A memory DC over a bitmap of the given size, filled with the paper colour.
class PaintCanvas {
public:
    PaintCanvas(int width, int height, COLORREF paper) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, width, height);
        previous = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, width, height, paper);
    }
    ~PaintCanvas() { dc.SelectObject(previous); }
    PaintCanvas(const PaintCanvas&) = delete;
    PaintCanvas& operator=(const PaintCanvas&) = delete;

    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }

    CDC dc;
    CBitmap bitmap;
    CBitmap* previous = nullptr;
};

// The theme the build draws, loaded at 100 % for the whole test program.
inline void EnsurePaintTheme() {
    rf::mfc::test::EnsureApplication();
    if (CUITheme::Initialized)
        return;
    CDpiScale::SetScreenDpi(96, 96);
    CUITheme::SetThemeFolder(CString(RF_TEST_THEME_DIR));
    CUITheme::Initialize(0);
}

// Each channel within tolerance.
inline ::testing::AssertionResult ColorNear(COLORREF actual, COLORREF expected, int tolerance) {
    const int dr = std::abs(GetRValue(actual) - GetRValue(expected));
    const int dg = std::abs(GetGValue(actual) - GetGValue(expected));
    const int db = std::abs(GetBValue(actual) - GetBValue(expected));
    if (dr <= tolerance && dg <= tolerance && db <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << std::hex << "colour 0x" << actual << " is not within " << std::dec << tolerance
           << " of 0x" << std::hex << expected;
}
