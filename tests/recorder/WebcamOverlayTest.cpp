#include "recorder/WebcamOverlay.h"

#include "engine_api/Sample.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace recorder;

namespace {

// The size is a percentage of the frame's width and the height follows the camera's proportions:
// 10 % of 1920 is 192, and 192 * 480 / 640 is 144. Cells count from 1 at the top left, row by row,
// to 9 at the bottom right. Cell 2 centres the box at (1920 - 192) / 2 = 864, cell 3 puts it at
// 1920 - 192 - 1 = 1727.
struct BoxCase {
    int width, height, size, position, cameraWidth, cameraHeight;
    RECT box;
};

// GoogleTest prints the parameter of a failed case with this; otherwise it would show the raw
// bytes.
std::ostream& operator<<(std::ostream& out, const BoxCase& c) {
    return out << c.width << "x" << c.height << " " << c.size << "% cell " << c.position
               << " camera " << c.cameraWidth << "x" << c.cameraHeight;
}

class OverlayBoxTest : public ::testing::TestWithParam<BoxCase> {};

TEST_P(OverlayBoxTest, PlacesTheBox) {
    const BoxCase& c = GetParam();
    // For the portrait camera, 50 % asks for 960 x 1280, more than the frame's height. The box is
    // held to 1080 high, which makes it 810 wide.
    const RECT box =
        WebcamOverlayBox(c.width, c.height, c.size, c.position, c.cameraWidth, c.cameraHeight);
    EXPECT_EQ(box.left, c.box.left);
    EXPECT_EQ(box.top, c.box.top);
    EXPECT_EQ(box.right, c.box.right);
    EXPECT_EQ(box.bottom, c.box.bottom);
}

// The box of 192 x 144 with margin 1 in every cell of a 1920 x 1080 frame, then other sizes and
// cameras: a portrait camera as high as the frame (margin 0), sizes outside the page's range
// held to it, cells out of range at the corner, no camera size at all.
INSTANTIATE_TEST_SUITE_P(
    Geometry, OverlayBoxTest,
    ::testing::Values(BoxCase{1920, 1080, 10, 1, 640, 480, {1, 1, 193, 145}},
                      BoxCase{1920, 1080, 10, 2, 640, 480, {864, 1, 1056, 145}},
                      BoxCase{1920, 1080, 10, 3, 640, 480, {1727, 1, 1919, 145}},
                      BoxCase{1920, 1080, 10, 4, 640, 480, {1, 468, 193, 612}},
                      BoxCase{1920, 1080, 10, 5, 640, 480, {864, 468, 1056, 612}},
                      BoxCase{1920, 1080, 10, 6, 640, 480, {1727, 468, 1919, 612}},
                      BoxCase{1920, 1080, 10, 7, 640, 480, {1, 935, 193, 1079}},
                      BoxCase{1920, 1080, 10, 8, 640, 480, {864, 935, 1056, 1079}},
                      BoxCase{1920, 1080, 10, 9, 640, 480, {1727, 935, 1919, 1079}},
                      BoxCase{1920, 1080, 50, 1, 480, 640, {0, 0, 810, 1080}},
                      BoxCase{1920, 1080, 50, 9, 480, 640, {1110, 0, 1920, 1080}},
                      BoxCase{1366, 768, 15, 8, 640, 360, {581, 653, 785, 767}},
                      BoxCase{1280, 720, 30, 5, 1280, 720, {448, 252, 832, 468}},
                      BoxCase{1920, 1080, 200, 1, 640, 480, {1, 1, 961, 721}},
                      BoxCase{1920, 1080, 5, 1, 640, 480, {1, 1, 193, 145}},
                      BoxCase{1920, 1080, 10, 0, 640, 480, {0, 0, 192, 144}},
                      BoxCase{1920, 1080, 10, 10, 640, 480, {0, 0, 192, 144}},
                      BoxCase{1920, 1080, 10, 5, 0, 480, {0, 0, 0, 0}},
                      BoxCase{720, 1280, 50, 6, 640, 480, {359, 505, 719, 775}}));

TEST(OverlayGridTest, CellsOutsideOneToNineAreTheCorner) {
    for (int position : {-1, 0, 10, 99}) {
        // The result is (0, 0) and not (1, 1): the margin passed as the last argument does not
        // apply to a cell out of range.
        const POINT at = GetOverlayGridPosition(position, 1920, 1080, 100, 50, 1);
        EXPECT_EQ(at.x, 0);
        EXPECT_EQ(at.y, 0);
    }
}

// A camera whose picture is red in its upper half and blue in its lower half.
class TwoColourCamera final : public QorVE::QorVEWebcamDevice {
public:
    TwoColourCamera(int width, int height) : m_width(width), m_height(height) {}
    bool Open(const std::wstring&) override { return true; }
    void Close() override {}
    bool ListDevices(std::vector<std::pair<std::wstring, std::wstring>>&) override { return true; }
    bool GetOpenDevice(std::wstring&) override { return true; }
    void GetFrameSize(INT32* width, INT32* height) override {
        *width = m_width;
        *height = m_height;
    }
    bool FillSample(QorVE::QorVEMediaSample* sample) override { return FillOverlaySample(sample); }
    bool FillOverlaySample(QorVE::QorVEMediaSample* sample) override {
        // Counted before the picture test, so a refused request counts too and 0 means the camera
        // was not asked at all.
        ++fills;
        if (!picture)
            return false;
        // Engine pictures start with their bottom row.
        for (int y = 0; y < sample->Height(); ++y) {
            // Row 0 is the bottom of the picture, so the first half of the rows is the lower, blue
            // half.
            const bool lower = y < sample->Height() / 2;
            const std::uint32_t colour = lower ? 0xFF0000FFu : 0xFFFF0000u;
            // Rows are stepped by the sample's pitch, not its width, so padding at the end of a
            // row does no harm.
            auto* row = reinterpret_cast<std::uint32_t*>(sample->Pixels() + y * sample->Pitch());
            for (int x = 0; x < sample->Width(); ++x)
                row[x] = colour;
        }
        return true;
    }
    // False makes the camera refuse its picture while it still reports a size.
    bool picture = true;
    int fills = 0;

private:
    int m_width, m_height;
};

// Differs from both camera colours, so any pixel that was written can be told from one that was
// not.
constexpr std::uint32_t kUntouched = 0x11223344;

std::vector<std::uint32_t> Frame(int width, int height) {
    return std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, kUntouched);
}

TEST(OverlayPasteTest, TheCameraLandsUprightInsideItsBoxAndNowhereElse) {
    TwoColourCamera camera(640, 480);
    std::vector<std::uint32_t> frame = Frame(320, 240);
    // 10 % of 320: a box of 32 x 24 in cell 5, at (144, 108).
    PasteWebcamPicture(
        frame.data(), 320, 240, 32, camera, [] { return 10; }, [] { return 5; });
    // The frame is addressed from its top row with 320 pixels to a row and no padding.
    const auto at = [&](int x, int y) { return frame[static_cast<std::size_t>(y) * 320 + x]; };
    // The height is 32 * 480 / 640 = 24, so rows 108 to 119 are red and 120 to 131 blue. The
    // camera delivers its bottom row first, so a paste without a flip would swap the colours.
    EXPECT_EQ(at(144, 108), 0xFFFF0000u); // the frame's row 0 is its top: red on top
    EXPECT_EQ(at(175, 119), 0xFFFF0000u);
    EXPECT_EQ(at(144, 120), 0xFF0000FFu);
    EXPECT_EQ(at(175, 131), 0xFF0000FFu);
    // The four neighbours just outside the box: left, right, above and below.
    EXPECT_EQ(at(143, 108), kUntouched);
    EXPECT_EQ(at(176, 131), kUntouched);
    EXPECT_EQ(at(144, 107), kUntouched);
    EXPECT_EQ(at(144, 132), kUntouched);
    int changed = 0;
    for (std::uint32_t p : frame)
        changed += p != kUntouched;
    // Counting the changed pixels catches a stray write anywhere in the frame, not only at the
    // points probed above.
    EXPECT_EQ(changed, 32 * 24);
}

TEST(OverlayPasteTest, FramesOfAnotherDepthAndCamerasWithoutAPictureAreLeftAlone) {
    TwoColourCamera camera(640, 480);
    std::vector<std::uint32_t> frame = Frame(320, 240);
    const std::vector<std::uint32_t> before = frame;
    PasteWebcamPicture(
        frame.data(), 320, 240, 24, camera, [] { return 10; }, [] { return 5; });
    EXPECT_EQ(frame, before);
    // At 24 bits the paste gives up before it asks the camera for a picture.
    EXPECT_EQ(camera.fills, 0);
    camera.picture = false;
    PasteWebcamPicture(
        frame.data(), 320, 240, 32, camera, [] { return 10; }, [] { return 5; });
    EXPECT_EQ(frame, before);
    // A camera of 0 x 0 does deliver a picture here, but it has no proportions to work out a box
    // from.
    TwoColourCamera sizeless(0, 0);
    PasteWebcamPicture(
        frame.data(), 320, 240, 32, sizeless, [] { return 10; }, [] { return 5; });
    EXPECT_EQ(frame, before);
}

TEST(OverlayPasteTest, ASizeFromTheRegistryAbove100StaysInsideTheFrame) {
    // 150 % would be a box 480 wide in a frame of 320: held to 50 %.
    TwoColourCamera camera(640, 480);
    // Sixteen extra pixels behind the frame catch a write past its end.
    std::vector<std::uint32_t> frame(320 * 240 + 16, kUntouched);
    PasteWebcamPicture(
        frame.data(), 320, 240, 32, camera, [] { return 150; }, [] { return 9; });
    for (std::size_t i = 320 * 240; i < frame.size(); ++i)
        EXPECT_EQ(frame[i], kUntouched);
    // A box of 160 x 120 at (159, 119), one pixel in from the right and bottom edges.
    EXPECT_EQ(frame[238 * 320 + 318], 0xFF0000FFu);
    // The box covers columns 159 to 318 and rows 119 to 238. Column 319 and row 239 are the margin
    // and keep the marker.
    EXPECT_EQ(frame[238 * 320 + 319], kUntouched);
    EXPECT_EQ(frame[239 * 320 + 318], kUntouched);
    EXPECT_EQ(frame[119 * 320 + 159], 0xFFFF0000u);
}

TEST(MicrophoneLostCallbackTest, WithoutAPanelNothingIsStored) {
    std::int32_t lost = 7;
    // The return value is 0 and the caller's number stays as it was; a null first argument is
    // accepted as well.
    EXPECT_EQ(MicrophoneLostCallback(&lost, nullptr), 0);
    EXPECT_EQ(lost, 7);
    EXPECT_EQ(MicrophoneLostCallback(nullptr, nullptr), 0);
}

} // namespace
