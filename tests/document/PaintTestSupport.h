// Support for the layout and painting tests: a track view, a memory DC to
// paint into and the generated dark theme.
#pragma once

#include "controls/DpiScale.h"
#include "controls/UITheme.h"
#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/mfc/DC.h"
#include "platform/mfc/TestSupport.h"
#include "tests/timeline_view/RecordingTrackView.h"

#include <cstddef>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

// The painting tests only need the rectangles the recording view answers.
using FakeTrackView = RecordingTrackView;

// The colour the painting tests fill a canvas with, found in no theme.
constexpr COLORREF kPaper = RGB(255, 0, 255);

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

// A colour the pictures of the painting tests are made of.
constexpr COLORREF kPicture = RGB(20, 90, 230);

// One colour over another at that alpha, channel by channel.
inline COLORREF Over(COLORREF top, COLORREF bottom, double alpha) {
    const auto mix = [alpha](int t, int b) {
        return static_cast<BYTE>(t * alpha + b * (1 - alpha) + 0.5);
    };
    return RGB(mix(GetRValue(top), GetRValue(bottom)), mix(GetGValue(top), GetGValue(bottom)),
               mix(GetBValue(top), GetBValue(bottom)));
}

// An opaque 32-bit picture of one colour.
inline CDIBPtr SolidPicture(int width, int height, COLORREF colour) {
    CreateDIBFactory();
    CDIBPtr picture = GetDIBFactory()->GetDIB(width, height, 32, 0, nullptr, nullptr, FALSE, 0);
    for (int y = 0; y < height; ++y) {
        BYTE* row = picture->GetBits() + static_cast<std::size_t>(y) * picture->GetStride();
        for (int x = 0; x < width; ++x) {
            row[4 * x] = GetBValue(colour);
            row[4 * x + 1] = GetGValue(colour);
            row[4 * x + 2] = GetRValue(colour);
            row[4 * x + 3] = 255;
        }
    }
    return picture;
}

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
