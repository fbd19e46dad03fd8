// Camera RAW files developed through the still-image source: a DNG the tests write from a scene
// they know, shot through a camera matrix they choose, must come out as the scene's sRGB
// picture, its grey patches grey.
#include "develop/Image.h"
#include "imaging/DIB.h"
#include "imaging/DefaultDevelopSettings.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "tests/develop/StillImageHost.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/plugins/modules/Fixtures.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/RawScene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

rawscene::Rgb Sample(const CDIBPtr& dib, int x, int y) {
    const BYTE* row = dib->GetRow(dib->GetHeight() - 1 - y);
    if (dib->GetBitCount() == 64) {
        const auto* p = reinterpret_cast<const WORD*>(row) + 4 * x;
        return {p[0] / 65535.0, p[1] / 65535.0, p[2] / 65535.0};
    }
    const int step = dib->GetBitCount() / 8;
    const BYTE* p = row + step * x;
    return {p[2] / 255.0, p[1] / 255.0, p[0] / 255.0};
}

CDIBPtr Develop(const testdng::Shot& shot) {
    StartStillImageHost();
    TempFolder folder;
    const std::string path = folder.File("shot.dng");
    WriteFile(path, testdng::WriteDng(shot));
    Image image(Utf8ToWide(path).c_str(), 0);
    if (!image.Open() || !image.DecodePage(DecodeRequest::ForStills()))
        return CDIBPtr();
    return image.GetPageBitmap(-1);
}

// The stored "Generic" defaults, which a camera develop reads once per process.
void SeedGeneric(const std::wstring& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kDefaultDevelopSettingsKey, 0, nullptr, 0,
                              KEY_READ | KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    std::string bytes = WideToUtf16LEBytes(text);
    bytes.append(2, '\0');
    ASSERT_EQ(RegSetValueExW(key, L"Generic", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// CIE L*a*b* (D65) of an sRGB colour.
rawscene::Rgb Lab(const rawscene::Rgb& srgb) {
    rawscene::Rgb lin;
    for (int c = 0; c < 3; ++c) {
        const double v = srgb[std::size_t(c)];
        lin[std::size_t(c)] = v > 0.04045 ? std::pow((v + 0.055) / 1.055, 2.4) : v / 12.92;
    }
    const rawscene::Rgb xyz = rawscene::Apply(rawscene::kSrgbToXyz, lin);
    const auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    const double fx = f(xyz[0] / rawscene::kD65[0]), fy = f(xyz[1] / rawscene::kD65[1]),
                 fz = f(xyz[2] / rawscene::kD65[2]);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double DeltaE(const rawscene::Rgb& a, const rawscene::Rgb& b) {
    const rawscene::Rgb p = Lab(a), q = Lab(b);
    return std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                     (p[2] - q[2]) * (p[2] - q[2]));
}

// Mean colour of patch i, inside its margin.
rawscene::Rgb PatchMean(const CDIBPtr& picture, int patch) {
    const int width = picture->GetWidth(), height = picture->GetHeight();
    rawscene::Rgb sum{};
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rawscene::PatchAt(x, y, width, height) == patch) {
                const rawscene::Rgb c = Sample(picture, x, y);
                for (int k = 0; k < 3; ++k)
                    sum[std::size_t(k)] += c[std::size_t(k)];
                ++n;
            }
    for (double& v : sum)
        v /= std::max(n, 1);
    return sum;
}

std::string Checked(bool ok, const std::string& what) {
    return ok ? std::string() : what + "\n";
}

// "Generic" is read once per process: each check of it runs in a fresh process.
TEST(RawDevelopQuality, ADngDevelopsToTheScenesSrgbPictureWithGreyPatchesGrey) {
    ExpectInFreshProcess([] {
        StartStillImageHost();
        SeedGeneric(L"<command><parameters><int id=\"Sharpening.Active\">0</int>"
                    L"</parameters></command>");
        const int width = 160, height = 100;
        const CDIBPtr picture = Develop(rawscene::Shot(width, height));
        if (!picture)
            return std::string("no picture\n");
        std::string problems =
            Checked(picture->GetWidth() == width && picture->GetHeight() == height, "size");
        if (!problems.empty())
            return problems;
        // The demosaic at the patches' edges sets the bound; the camera's default sharpening
        // (which the stored text turns off) would stay below it.
        const double psnr = rawscene::Psnr(
            width, height, 2, [&](int x, int y) { return Sample(picture, x, y); },
            [&](int x, int y, rawscene::Rgb& want) {
                want = rawscene::ExpectedAt(x, y, width, height);
                return true;
            });
        problems += Checked(psnr > 43.0, "PSNR " + std::to_string(psnr) + " dB, want above 43");
        for (int i = 0; i < 6; ++i) {
            const double g = rawscene::SrgbEncode(rawscene::kGreys[std::size_t(i)]);
            const double e = DeltaE(PatchMean(picture, i), {g, g, g});
            problems += Checked(e < 0.5, "grey patch " + std::to_string(i) +
                                             ": colour difference " + std::to_string(e));
        }
        return problems;
    });
}

// Where the DNG's rectilinear warp takes a pixel of the corrected picture from: the centre at
// the whole pixel of its fractions, the radius to the farthest corner.
void WarpSource(const testdng::Warp& warp, int width, int height, double x, double y, double& sx,
                double& sy) {
    const int cx = int(width * warp.centerX), cy = int(height * warp.centerY);
    const double dx = std::max(width - cx, cx), dy = std::max(height - cy, cy);
    const double r = std::sqrt(dx * dx + dy * dy);
    const double xn = (x - cx) / r, yn = (y - cy) / r;
    const double r2 = std::min(xn * xn + yn * yn, 1.0);
    const auto& k = warp.planes[0];
    const double f = k[0] + r2 * (k[1] + r2 * (k[2] + r2 * k[3]));
    sx = f * xn * r + cx;
    sy = f * yn * r + cy;
}

// The shot of a camera whose lens warp the DNG describes, stored as the sensor saw it and
// shown turned by its orientation (0 as stored, 6 a quarter clockwise): its problems.
std::string CheckWarpedShot(int orientation) {
    const int width = 160, height = 100; // the sensor's
    testdng::Shot shot = rawscene::Shot(width, height);
    shot.orientation = orientation;
    testdng::Warp warp;
    warp.planes = {{0.94, 0.10, 0.0, 0.0, 0.0, 0.0}};
    shot.warp = warp;
    const CDIBPtr picture = Develop(shot);
    const std::string name = "orientation " + std::to_string(orientation) + ": ";
    if (!picture)
        return name + "no picture\n";
    const bool turned = orientation == 6;
    const int shownWidth = turned ? height : width, shownHeight = turned ? width : height;
    if (picture->GetWidth() != shownWidth || picture->GetHeight() != shownHeight)
        return name + "size " + std::to_string(picture->GetWidth()) + "x" +
               std::to_string(picture->GetHeight()) + "\n";
    // A shown pixel's place on the sensor.
    const auto sensor = [&](int x, int y, double& sx, double& sy) {
        sx = turned ? y : x;
        sy = turned ? height - 1 - x : y;
    };
    const auto warped = [&](int x, int y, rawscene::Rgb& want) {
        double px = 0, py = 0, sx = 0, sy = 0;
        sensor(x, y, px, py);
        WarpSource(warp, width, height, px, py, sx, sy);
        if (sx < 2 || sy < 2 || sx > width - 3 || sy > height - 3 ||
            rawscene::NearPatchEdge(sx, sy, width, height, 2.0))
            return false;
        want = rawscene::ExpectedAt(sx, sy, width, height);
        return true;
    };
    const auto straight = [&](int x, int y, rawscene::Rgb& want) {
        double sx = 0, sy = 0;
        sensor(x, y, sx, sy);
        want = rawscene::ExpectedAt(sx, sy, width, height);
        return !rawscene::NearPatchEdge(sx, sy, width, height, 2.0);
    };
    const auto got = [&](int x, int y) { return Sample(picture, x, y); };
    const double toWarped = rawscene::Psnr(shownWidth, shownHeight, 2, got, warped);
    const double toStraight = rawscene::Psnr(shownWidth, shownHeight, 2, got, straight);
    return Checked(toWarped > 55.0, name + "PSNR against the warped scene " +
                                        std::to_string(toWarped) + " dB, want above 55") +
           Checked(toStraight < toWarped - 6,
                   name + "no nearer the warped scene (" + std::to_string(toWarped) +
                       " dB) than the straight one (" + std::to_string(toStraight) + " dB)");
}

TEST(RawDevelopQuality, ALensWarpIsCorrectedAndAPortraitShotTurned) {
    ExpectInFreshProcess([] {
        StartStillImageHost();
        SeedGeneric(L"<command><parameters><int id=\"Sharpening.Active\">0</int>"
                    L"</parameters></command>");
        return CheckWarpedShot(0) + CheckWarpedShot(6);
    });
}

} // namespace

namespace {

// Develops share nothing: four at once on threads of their own give what one gives alone.
TEST(RawDevelopQuality, DevelopsOnSeveralThreadsGiveWhatOneGives) {
    const testdng::Shot shot = rawscene::Shot(300, 200);
    const CDIBPtr alone = Develop(shot);
    ASSERT_TRUE(alone);
    std::vector<CDIBPtr> results(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { results[std::size_t(i)] = Develop(shot); });
    for (auto& t : threads)
        t.join();
    for (const CDIBPtr& r : results) {
        ASSERT_TRUE(r);
        int differ = 0;
        for (int y = 0; y < 200; ++y)
            differ += std::memcmp(r->GetRow(y), alone->GetRow(y), 300 * 8) != 0;
        EXPECT_EQ(differ, 0);
    }
}
} // namespace
