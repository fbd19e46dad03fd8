// The lens-correction bridge and our "OptiqBridge" library over lensfun: loading from a folder
// (once, and only a library no one else could have replaced), the objects' mapping against
// lensfun's own for a lens of the installed database, a record of explicit terms, and the
// object's record test and colour switch.
#include "develop/LensBridge.h"

#include "DatabaseLens.h"
#include "platform/win/Paths.h"
#include "platform/win/TextConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <lensfun.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kLibrary = fs::path(RF_PROGRAM_DIR) / "OptiqBridge.so";

// A folder holding a copy of the library with the permissions asked.
class BridgeFolder {
public:
    explicit BridgeFolder(fs::perms perms) {
        fs::copy_file(kLibrary, m_folder.File("OptiqBridge.so"));
        fs::permissions(m_folder.File("OptiqBridge.so"), perms);
    }
    std::wstring Path() const { return Utf8ToWide(m_folder.Path()); }

private:
    TempFolder m_folder;
};

using Object = std::unique_ptr<CLensFunModWrapper>;

// One bridge over our library for the whole program, as the program has.
const LensBridge& Bridge() {
    static const BridgeFolder folder(fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    static const LensBridge bridge(folder.Path());
    return bridge;
}

TEST(LensBridgeTest, AFolderWithoutTheLibraryGivesNoObject) {
    TempFolder empty;
    const LensBridge bridge(Utf8ToWide(empty.Path()));
    EXPECT_EQ(bridge.module, nullptr);
    EXPECT_EQ(bridge.CreateLensFunModWrapper, nullptr);
    EXPECT_EQ(bridge.CreateLensObject(AutoLensCorrectionParams{}), nullptr);
    // The library put there later is not loaded by the bridge made before.
    fs::copy_file(kLibrary, empty.File("OptiqBridge.so"));
    EXPECT_EQ(bridge.CreateLensObject(AutoLensCorrectionParams{}), nullptr);
}

TEST(LensBridgeTest, TheProcesssBridgeIsMadeOnceFromTheProgramFolder) {
    // The test program's folder holds no bridge library.
    ASSERT_FALSE(fs::exists(WideToUtf8(GetProgramFolder()) + "/OptiqBridge.so"));
    LensBridge& first = GetLensBridge();
    EXPECT_EQ(&GetLensBridge(), &first);
    EXPECT_EQ(first.module, nullptr);
    EXPECT_EQ(first.CreateLensObject(AutoLensCorrectionParams{}), nullptr);
}

TEST(LensBridgeTest, ALibraryOthersMayWriteIsRefused) {
    for (const fs::perms writable : {fs::perms::others_write, fs::perms::group_write}) {
        const BridgeFolder folder(fs::perms::owner_all | writable);
        const LensBridge bridge(folder.Path());
        EXPECT_EQ(bridge.module, nullptr);
        EXPECT_EQ(bridge.CreateLensObject(AutoLensCorrectionParams{}), nullptr);
    }
    const LensBridge& trusted = Bridge();
    ASSERT_NE(trusted.module, nullptr);
    EXPECT_NE(trusted.RetrieveLensFunDB, nullptr);
    EXPECT_NE(trusted.CreateLensFunModWrapper, nullptr);
    EXPECT_NE(trusted.ReleaseLensFunDB, nullptr);
}

// lensfun's own mapping of count pixels of row y from x 0 on, step apart (a step other than 1
// maps one pixel a call, as lensfun's result depends on the run it maps), as the bridge's object
// should give it.
std::vector<float> LensfunRow(const DatabaseLens& found, const AutoLensCorrectionParams& record,
                              int width, int height, int y, int count, int step, bool tca) {
    const auto cameras = found.db->FindCamerasExt(lf_mlstr_get(found.camera->Maker),
                                                  lf_mlstr_get(found.camera->Model));
    const lfCamera* camera = cameras[0];
    const auto lenses = found.db->FindLenses(camera, lf_mlstr_get(found.lens->Maker),
                                             lf_mlstr_get(found.lens->Model));
    const lfLens* lens = lenses[0];
    lfModifier modifier(lens, camera->CropFactor, width, height);
    const int flags = LF_MODIFY_DISTORTION | LF_MODIFY_SCALE | (tca ? LF_MODIFY_TCA : 0);
    modifier.Initialize(
        lens, LF_PF_F32, static_cast<float>(record.m_dFocalLength),
        static_cast<float>(record.m_dAperture), static_cast<float>(record.m_dFocalDistance),
        static_cast<float>(record.m_dScale), LF_RECTILINEAR, flags, record.m_bFlag1 != 0);
    const int values = tca ? 6 : 2;
    std::vector<float> row(static_cast<std::size_t>(count) * values);
    const int run = step == 1 ? count : 1;
    for (int i = 0; i < count; i += run) {
        const float x = static_cast<float>(i * step);
        float* out = row.data() + static_cast<std::size_t>(i) * values;
        if (tca)
            modifier.ApplySubpixelGeometryDistortion(x, static_cast<float>(y), run, 1, out);
        else
            modifier.ApplyGeometryDistortion(x, static_cast<float>(y), run, 1, out);
    }
    lf_free(cameras);
    lf_free(lenses);
    return row;
}

TEST(LensBridgeTest, ADatabaseLensMapsAsLensfunDoesWithAndWithoutTCA) {
    const DatabaseLens found;
    ASSERT_NE(found.lens, nullptr) << "no calibrated lens in the installed lensfun database";
    const int width = 600;
    const int height = 400;
    for (const bool tca : {false, true})
        for (const std::uint8_t direction : {0, 1}) {
            SCOPED_TRACE(testing::Message() << lf_mlstr_get(found.lens->Model) << " tca " << tca
                                            << " direction " << int(direction));
            AutoLensCorrectionParams record = found.Record();
            record.m_bDoTCA = tca ? 1 : 0;
            record.m_bFlag1 = direction;
            const Object object(Bridge().CreateLensObject(record));
            ASSERT_NE(object, nullptr);
            ASSERT_NE(object->Prepare(height, width), 0);
            ASSERT_EQ(object->IsPerChannel(), tca ? 1 : 0);
            for (const int y : {0, 137, height - 1})
                for (const int step : {1, 3}) {
                    const int count = width / step;
                    const std::vector<float> expected =
                        LensfunRow(found, record, width, height, y, count, step, tca);
                    std::vector<float> row(expected.size() + 6, -1.0f);
                    object->MapRun(0, y, count, step, row.data());
                    for (std::size_t i = 0; i < expected.size(); ++i)
                        ASSERT_FLOAT_EQ(row[i], expected[i])
                            << "row " << y << " step " << step << " value " << i;
                    EXPECT_EQ(row[expected.size()], -1.0f); // nothing past the run
                }
        }
}

TEST(LensBridgeTest, ARecordOfExplicitTermsUsesItsOwnModels) {
    AutoLensCorrectionParams record;
    record.m_dFocalLength = 35.0;
    record.m_dScale = 1.0; // no rescaling: the lens model alone
    record.m_eDistModel = LF_DIST_MODEL_POLY3;
    record.m_dDistortionTerms = {0.05, 0.0, 0.0};
    record.m_bDoTCA = 1;
    record.m_eTCAModel = LF_TCA_MODEL_LINEAR;
    record.m_dTCATerms = {1.002, 0.997, 0, 0, 0, 0};
    const Object object(Bridge().CreateLensObject(record));
    ASSERT_NE(object, nullptr);
    const int width = 301;
    const int height = 201;
    ASSERT_NE(object->Prepare(height, width), 0);
    ASSERT_EQ(object->IsPerChannel(), 1);
    const double cx = (width - 1) / 2.0;
    const double cy = (height - 1) / 2.0;
    float centre[6];
    object->MapRun(cx, cy, 1, 1, centre);
    for (int v = 0; v < 6; v += 2) {
        EXPECT_NEAR(centre[v], cx, 1e-3);
        EXPECT_NEAR(centre[v + 1], cy, 1e-3);
    }
    // A place within half the short side of the centre: every channel's place lies on the ray
    // from the centre; pincushion terms (k1 > 0) take a corrected place in to the camera's
    // picture there, red further out than green and blue further in by the TCA terms.
    float corner[6];
    object->MapRun(cx + 40, cy + 30, 1, 1, corner);
    const double du = 40;
    const double dv = 30;
    double radius[3];
    for (int c = 0; c < 3; ++c) {
        const double dx = corner[2 * c] - cx;
        const double dy = corner[2 * c + 1] - cy;
        EXPECT_NEAR(dx * dv - dy * du, 0.0, 1e-2 * std::hypot(du, dv)) << c;
        radius[c] = std::hypot(dx, dy);
    }
    EXPECT_LT(radius[1], std::hypot(du, dv));
    EXPECT_NEAR(radius[0] / radius[1], 1.002, 1e-4);
    EXPECT_NEAR(radius[2] / radius[1], 0.997, 1e-4);
}

TEST(LensBridgeTest, ARecordWithNoLensAndNoModelsHasNothingToApply) {
    const Object object(Bridge().CreateLensObject(AutoLensCorrectionParams{}));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->Prepare(100, 100), 0);
    EXPECT_EQ(object->IsPerChannel(), 0);
    // Without a model every place is its own.
    float out[4] = {-1, -1, -1, -1};
    object->MapRun(3, 7, 2, 1, out);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[1], 7.0f);
    EXPECT_EQ(out[2], 4.0f);
    EXPECT_EQ(out[3], 7.0f);
}

TEST(LensBridgeTest, AnObjectKnowsItsRecordAndSizeAndCanLeaveTheColoursAlone) {
    AutoLensCorrectionParams record;
    record.m_dFocalLength = 24.0;
    record.m_dScale = 1.0;
    record.m_eDistModel = LF_DIST_MODEL_POLY5;
    record.m_dDistortionTerms = {-0.03, 0.01, 0.0};
    record.m_bDoTCA = 1;
    record.m_eTCAModel = LF_TCA_MODEL_POLY3;
    record.m_dTCATerms = {1.001, 0.999, 0.0, 0.0, 0.0005, -0.0005};
    const Object object(Bridge().CreateLensObject(record));
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->Prepare(80, 120), 0);
    EXPECT_TRUE(object->Matches(record, 120, 80));
    EXPECT_FALSE(object->Matches(record, 80, 120));
    AutoLensCorrectionParams other = record;
    other.m_dDistortionTerms[1] = 0.02;
    EXPECT_FALSE(object->Matches(other, 120, 80));
    other = record;
    other.m_strLensModel = L"Another lens";
    EXPECT_FALSE(object->Matches(other, 120, 80));

    float colours[6];
    object->MapRun(5, 5, 1, 1, colours);
    ASSERT_EQ(object->IsPerChannel(), 1);
    object->SetGrayInput(0);
    EXPECT_EQ(object->IsPerChannel(), 0);
    float one[4] = {-1, -1, 99, 99};
    object->MapRun(5, 5, 1, 1, one);
    // One pair, the green channel's place; nothing written past it.
    EXPECT_NEAR(one[0], colours[2], 1e-3);
    EXPECT_NEAR(one[1], colours[3], 1e-3);
    EXPECT_EQ(one[2], 99.0f);
    object->SetGrayInput(1);
    EXPECT_EQ(object->IsPerChannel(), 1);
}

TEST(LensBridgeTest, SeveralThreadsMapAsOneDoes) {
    AutoLensCorrectionParams record;
    record.m_dFocalLength = 28.0;
    record.m_eDistModel = LF_DIST_MODEL_PTLENS;
    record.m_dDistortionTerms = {0.01, -0.03, 0.02};
    record.m_bDoTCA = 1;
    record.m_eTCAModel = LF_TCA_MODEL_LINEAR;
    record.m_dTCATerms = {1.001, 0.999, 0, 0, 0, 0};
    const Object object(Bridge().CreateLensObject(record));
    ASSERT_NE(object, nullptr);
    const int width = 257;
    const int height = 64;
    ASSERT_NE(object->Prepare(height, width), 0);
    const std::size_t rowValues = static_cast<std::size_t>(width) * 6;
    std::vector<float> alone(rowValues * height);
    for (int y = 0; y < height; ++y)
        object->MapRun(0, y, width, 1, alone.data() + rowValues * y);
    std::vector<float> shared(alone.size());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int y = t; y < height; y += 4)
                object->MapRun(0, y, width, 1, shared.data() + rowValues * y);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared, alone);
}

} // namespace
