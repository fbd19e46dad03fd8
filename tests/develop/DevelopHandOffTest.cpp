// The develop hand-off: the camera curves of the RAW decoder's text, settings texts on pictures
// that are not RAW, the failure line, and the processor it runs.
#include "develop/DevelopHandOff.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "imaging/DevelopParams.h"
#include "imaging/UnsharpMask.h"
#include "platform/win/DebugOutput.h"
#include "tests/develop/DevelopTestImages.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Wraps entries in the smallest document that the settings reader accepts; an empty argument gives
// a valid document without any settings.
std::wstring Text(const std::wstring& parameters) {
    return L"<command><parameters>" + parameters + L"</parameters></command>";
}

std::wstring Int(const std::wstring& key, int value) {
    return L"<int id=\"" + key + L"\">" + std::to_wstring(value) + L"</int>";
}

// Curves of the given node counts, node i at (10 i + c, 200 - 20 i) on a 100 x 200 area.
std::wstring CurveText(const std::vector<int>& counts, int width = 100, int height = 200,
                       int missingNode = -1) {
    // The order matches the indices of CameraCurves, and the names are part of the keys, so
    // reordering them would attach counts and nodes to the wrong curves.
    const wchar_t* names[4] = {L"RGB", L"Red", L"Green", L"Blue"};
    std::wstring p = Int(L"CurveControlWidthEx", width) + Int(L"CurveControlHeightEx", height);
    for (int c = 0; c < 4; ++c) {
        p += Int(std::wstring(L"Num") + names[c] + L"NodesEx", counts[std::size_t(c)]);
        // The limit lies above the 257 nodes of the oversized case, so that text really holds
        // every node it announces and is refused for its count, not for a gap.
        for (int i = 0; i < std::min(counts[std::size_t(c)], 300); ++i) {
            // Leaves out both coordinates of one green node while the announced count stays. The
            // default of -1 matches no index, so nothing is skipped.
            if (i == missingNode && c == 2)
                continue;
            p += Int(std::wstring(names[c]) + L"NodesExX" + std::to_wstring(i), 10 * i + c);
            p += Int(std::wstring(names[c]) + L"NodesExY" + std::to_wstring(i), 200 - 20 * i);
        }
    }
    return Text(p);
}

// Progress callback that answers 0 at once, which makes the develop stop and count as failed.
int Refuse(void*, UINT, UINT) {
    return 0;
}

const std::wstring kFailedLine = L"ApplyDevelopProcessing: Failed!\n";

// The channel number is added to each x, so a curve filled from another channel's keys fails. Node
// 2 of the blue curve is written at (23, 160) on the 100 x 200 area and must read as (0.23, 0.2),
// since y is measured upwards from the bottom.
TEST(ReadRawCameraCurves, NodesAreFractionsOfTheCurveAreaWithYFromTheBottom) {
    DevelopRenderRequest request;
    ASSERT_TRUE(ReadRawCameraCurves(CurveText({3, 2, 4, 5}).c_str(), request));
    EXPECT_EQ(request.CameraCurvesValid, 1);
    const int counts[4] = {3, 2, 4, 5};
    for (int c = 0; c < 4; ++c) {
        const CameraToneCurve& curve = request.CameraCurves[std::size_t(c)];
        ASSERT_EQ(curve.NodeCount, counts[c]);
        for (int i = 0; i < counts[c]; ++i) {
            EXPECT_DOUBLE_EQ(curve.X[std::size_t(i)], (10.0 * i + c) / 100);
            EXPECT_DOUBLE_EQ(curve.Y[std::size_t(i)], 1.0 - (200.0 - 20 * i) / 200);
        }
    }
}

// A single bad curve is enough to reject all four. The zero sizes matter because node coordinates
// are divided by the width and height.
TEST(ReadRawCameraCurves, TextsThatDescribeNoUsableCurvesLeaveThemInvalid) {
    const struct {
        const char* what;
        std::wstring text;
    } cases[] = {
        {"no document", L"<command><parameters>"},
        {"an empty document", Text(L"")},
        {"width 0", CurveText({2, 2, 2, 2}, 0, 200)},
        {"height 0", CurveText({2, 2, 2, 2}, 100, 0)},
        {"a red curve of one node", CurveText({2, 1, 2, 2})},
        {"more nodes than a curve holds", CurveText({2, 2, 257, 2})},
        {"a node without coordinates", CurveText({2, 2, 3, 2}, 100, 200, 1)},
    };
    for (const auto& c : cases) {
        DevelopRenderRequest request;
        // Set to valid beforehand, so the check below proves that a refused text clears the flag
        // and does not merely leave it alone.
        request.CameraCurvesValid = 1;
        EXPECT_FALSE(ReadRawCameraCurves(c.text.c_str(), request)) << c.what;
        EXPECT_EQ(request.CameraCurvesValid, 0) << c.what;
    }
    DevelopRenderRequest request;
    // The highest accepted count, one below the refused case. Its last nodes lie far outside the
    // 100 x 200 area, so the reader does not refuse coordinates beyond it.
    EXPECT_TRUE(ReadRawCameraCurves(CurveText({2, 2, 256, 2}).c_str(), request)) << "256 nodes fit";
    EXPECT_EQ(request.CameraCurves[2].NodeCount, 256);
}

// Compares the whole hand-off with the one filter that the text switches on, run directly. Equal
// bytes mean that no other stage touched the picture.
TEST(ApplyDevelopProcessing, ASettingsTextOnAPictureThatIsNotRawIsDevelopedWithIt) {
    const CDIBPtr picture = BusyPicture(30, 20, 24, 1);
    // Bytes are copied before the run because the handle still refers to the caller's picture;
    // comparing the handle with itself afterwards would prove nothing.
    const std::vector<BYTE> before = PixelBytes(picture);
    const std::wstring text = Text(Int(L"Sharpening.Active", 1) + Int(L"Sharpening.Amount", 140) +
                                   Int(L"Sharpening.Radius", 3));
    CDIBPtr out;
    CDebugOutputCapture capture;
    ApplyDevelopProcessing(out, picture, 0, nullptr, RawImageInfo(), nullptr, text.c_str(), 1.0,
                           nullptr, nullptr, 0, 0, DevelopListMasks(), 0);
    ASSERT_TRUE(out);
    EXPECT_EQ(capture.Text().find(kFailedLine), std::wstring::npos);
    EXPECT_EQ(PixelBytes(picture), before) << "the caller's picture was written into";

    // Repeats the three values of the text, since the direct run reads the settings record as well
    // as its own parameters.
    CDevelopParams settings; // no camera defaults for a picture that is not RAW
    settings.Sharpening->Active = 1;
    settings.Sharpening->Amount = 140;
    settings.Sharpening->Radius = 3;
    CUnsharpMask direct;
    CUnsharpMaskParams p;
    p.amount = 140;
    p.radius = 3;
    p.reservedC = 1;
    // Reference and target size are the same and the rectangle covers the whole picture, so the
    // direct run works at full scale without an offset.
    p.maskReferenceSize = p.maskTargetSize = SIZE{30, 20};
    p.maskRect = RECT{0, 0, 30, 20};
    // Only a pointer is stored, so the settings must stay alive until Run returns.
    p.developSettings = &settings;
    EXPECT_EQ(PixelBytes(out), PixelBytes(direct.Run(picture, p)));

    // A valid text without entries must give the source pixels back unchanged, which also rules
    // out a hidden default stage in the comparison above.
    CDIBPtr plain;
    ApplyDevelopProcessing(plain, picture, 0, nullptr, RawImageInfo(), nullptr, Text(L"").c_str(),
                           1.0, nullptr, nullptr, 0, 0, DevelopListMasks(), 0);
    ASSERT_TRUE(plain);
    EXPECT_EQ(PixelBytes(plain), before) << "nothing switched on: no colour profile, no stage";
}

// Two ways to fail: a callback that cancels a valid develop, and an empty source picture. Each
// must leave the result empty and write the failure line once.
TEST(ApplyDevelopProcessing, AFailedOrCancelledDevelopWritesTheLineAndGivesNothing) {
    const std::wstring text = Text(Int(L"Sharpening.Active", 1) + Int(L"Sharpening.Amount", 100));
    // Created before the first call and kept through both, so the count of 2 at the end covers one
    // line per failure.
    CDebugOutputCapture capture;
    // Starts with an unrelated picture, so an empty handle afterwards shows that the failed call
    // cleared it.
    CDIBPtr out = BusyPicture(4, 4, 24, 9);
    ApplyDevelopProcessing(out, BusyPicture(40, 30, 24, 2), 0, nullptr, RawImageInfo(), nullptr,
                           text.c_str(), 1.0, &Refuse, nullptr, 1, 0, DevelopListMasks(), 0);
    EXPECT_FALSE(out);
    ApplyDevelopProcessing(out, CDIBPtr(), 0, nullptr, RawImageInfo(), nullptr, nullptr, 1.0,
                           nullptr, nullptr, 1, 0, DevelopListMasks(), 0);
    EXPECT_FALSE(out);
    const std::vector<std::wstring> texts = capture.Texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kFailedLine), 2);
}

} // namespace
