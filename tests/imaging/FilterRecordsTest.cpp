/*
 * Checks the rules that filter parameter records follow when they are compared, cloned and reset.
 * Typed tests run the same checks over a list of record classes; the later tests pin default
 * values and the records that follow rules of their own. Equality looks at the class and at a
 * record's own settings, not at the run state in the base, such as progress, band rows and scale.
 * Clone carries both over, apart from a lens model, and Reset generally restores just the base
 * part.
 */
#include "imaging/AddNoise.h"
#include "imaging/DevelopFilterParams.h"
#include "imaging/FilterParamClasses.h"
#include "tests/imaging/ImagingTestSupport.h"

#include <typeinfo>

namespace {

template <class Record>
class RecordRules : public FactoryTest {};

using Records =
    ::testing::Types<CGaussianBlurParams, CResampleParams, CCropParams, CFreeAngleRotateParams,
                     CPerspectiveCorrectionParams, CDistortionCorrectionParams, CEdgeDetectParams,
                     CConvolveParams, CUnsharpMaskParams, CRippleParams, CRadialWavesParams,
                     CGammaParams, CCloudParams, CDauberParams, CGlowingEdgesParams, COldParams,
                     CPixelateParams, CRadialBlurParams, CZoomBlurParams, CAddSolidColorParams,
                     CDehazeParams, CExtractTextureParams, CPhotoEffectParams, CGradientMapParams,
                     CSkinTuneParams, CVariableBlurParams, CVignetteCorrectionParams,
                     CPyramidNLMDenoiseParams, CDevelopTuningPartIIIParams, CDemosaikParams,
                     CDNGLensCorrectionParams, CRedEyeParams, CRepairBrushParams, CRepairParams,
                     COutsideInParams, CAddNoiseParams>;
TYPED_TEST_SUITE(RecordRules, Records);

// A record of a class that no record of the list is.
class COtherParams : public CFilterParamsOf<COtherParams> {
public:
    // Has no fields, so a comparison that looked at fields and not at the class would find nothing
    // to tell it apart.
    auto Fields() const { return std::tie(); }
};

int Report(void*, UINT, UINT) {
    return 1;
}

} // namespace

TYPED_TEST(RecordRules, DefaultsAreEqualAndOtherClassesAreNot) {
    const TypeParam a, b;
    EXPECT_TRUE(a.Equals(b));
    const COtherParams other;
    EXPECT_FALSE(a.Equals(other));
    EXPECT_FALSE(other.Equals(a));
}

TYPED_TEST(RecordRules, BaseFieldsTakeNoPartInEquals) {
    TypeParam a, b;
    b.progress = Report;
    b.firstRow = 7;
    b.scale = 0.25f;
    b.inPlace = 1;
    b.bandTarget = this->Make(2, 2, 24);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_TRUE(b.Equals(a));
}

TYPED_TEST(RecordRules, CloneIsAnEqualRecordOfTheSameClass) {
    TypeParam a;
    a.progressFrom = 0.5;
    const std::unique_ptr<CFilterParams> clone = a.Clone();
    ASSERT_TRUE(clone);
    // typeid of the dereferenced pointer gives the class of the object itself, so a clone cut down
    // to a base record fails here.
    EXPECT_TRUE(typeid(*clone) == typeid(TypeParam));
    EXPECT_TRUE(a.Equals(*clone));
    EXPECT_EQ(clone->progressFrom, 0.5);
}

TYPED_TEST(RecordRules, ResetRestoresTheBaseFields) {
    TypeParam a;
    a.allowBanding = 0;
    a.bandTarget = this->Make(2, 2, 24);
    a.progress = Report;
    a.progressTo = 0.5;
    a.scale = 3.0f;
    a.Reset();
    if constexpr (std::is_same_v<TypeParam, CVignetteCorrectionParams>) {
        // its own Reset leaves the base as it was
        EXPECT_EQ(a.allowBanding, 0);
        EXPECT_EQ(a.progress, Report);
    } else {
        EXPECT_EQ(a.allowBanding, 1);
        EXPECT_FALSE(a.bandTarget);
        EXPECT_EQ(a.progress, nullptr);
        EXPECT_EQ(a.progressTo, 1.0);
        EXPECT_EQ(a.scale, 1.0f);
    }
}

using FilterRecordsTest = FactoryTest;

TEST_F(FilterRecordsTest, ImageFieldsCompareByIdentity) {
    CUnsharpMaskParams a, b;
    EXPECT_TRUE(a.Equals(b)) << "both empty";
    a.edgeSource = Make(3, 3, 24);
    b.edgeSource = Make(3, 3, 24);
    std::memcpy(b.edgeSource->GetBits(), a.edgeSource->GetBits(), a.edgeSource->GetImageSize());
    EXPECT_FALSE(a.Equals(b)) << "same pixels, another image";
    // One reference is added by the assignment to b and one by the copy below, hence before + 2.
    // The assignment also lets go of b's first image.
    const int before = a.edgeSource.GetRefCount();
    b.edgeSource = a.edgeSource;
    EXPECT_TRUE(a.Equals(b));
    const CUnsharpMaskParams copy = a;
    EXPECT_EQ(a.edgeSource.GetRefCount(), before + 2) << "each copy holds a reference of its own";
}

namespace {
struct CountedLens : CLensFunModWrapper {
    // Counts live objects through a reference, so the counter must outlive the model; the test
    // declares it outside the block that holds the record.
    explicit CountedLens(int& alive) : alive(alive) { ++alive; }
    ~CountedLens() override { --alive; }
    int Prepare(int, int) override { return 1; }
    void MapRun(double, double, int, int, float*) override {}
    bool Matches(const AutoLensCorrectionParams&, int, int) override { return false; }
    int IsPerChannel() override { return 0; }
    void SetGrayInput(int) override {}
    int& alive;
};
} // namespace

TEST_F(FilterRecordsTest, CloneOfADistortionRecordHasNoLensModel) {
    int alive = 0;
    {
        CDistortionCorrectionParams record;
        // The record takes over the raw pointer and deletes the model when it goes. A clone
        // sharing that pointer would delete it a second time, so the clone starts without one.
        record.lensModel.Reset(new CountedLens(alive));
        std::unique_ptr<CFilterParams> clone = record.Clone();
        auto& copy = static_cast<CDistortionCorrectionParams&>(*clone);
        EXPECT_FALSE(copy.lensModel);
        EXPECT_TRUE(record.Equals(copy)) << "the lens model takes no part";
        clone.reset();
        EXPECT_EQ(alive, 1) << "deleting the clone leaves the model";
    }
    EXPECT_EQ(alive, 0) << "deleting the record deletes it";
}

TEST_F(FilterRecordsTest, VectorsAreCopiedApart) {
    CConvolveParams a;
    ASSERT_EQ(a.kernel.size(), 9u);
    EXPECT_TRUE(std::equal(a.kernel.begin(), a.kernel.end(), a.defaultKernel.begin()));
    std::unique_ptr<CFilterParams> clone = a.Clone();
    // Entry 4 is the middle of the nine. Changing it to 8 in the clone must leave the original's 4
    // alone, which fails if the two share storage.
    static_cast<CConvolveParams&>(*clone).kernel[4] = 8;
    EXPECT_EQ(a.kernel[4], 4);
    EXPECT_FALSE(a.Equals(*clone));
}

TEST_F(FilterRecordsTest, DefaultsOfTheDetailedRecords) {
    CRippleParams ripple;
    EXPECT_EQ(ripple.backgroundColor, 0u);
    EXPECT_EQ(ripple.amplitude, 8);
    EXPECT_EQ(ripple.wavelength, 20);
    CRadialWavesParams waves;
    EXPECT_EQ(waves.amplitude, 200);
    EXPECT_EQ(waves.wavelength, 400);
    EXPECT_FALSE(ripple.Equals(waves));
    CGaussianBlurParams blur;
    EXPECT_EQ(blur.radius, 30.0f);
    EXPECT_EQ(blur.integerKernel, 0);
    EXPECT_EQ(blur.renormalizeEdges, 1);
    blur.radius = 2.5f;
    blur.progressFrom = 0.3;
    // The base part goes back to its defaults: progressFrom returns from 0.3 to 0, while radius
    // stays 2.5 instead of going back to 30. A caller wanting default settings needs a new record.
    blur.Reset();
    EXPECT_EQ(blur.radius, 2.5f) << "Reset keeps the record's own fields";
    EXPECT_EQ(blur.progressFrom, 0.0);
    CRepairBrushParams brush;
    EXPECT_TRUE(IsRectEmpty(&brush.strokeRect));
    CDistortionCorrectionParams distortion;
    EXPECT_EQ(distortion.channelGains, std::vector<double>(4, 0.0));
    EXPECT_EQ(CZoomBlurParams().values, (std::array<int, 4>{500, 500, 500, 1}));
    EXPECT_EQ(CCloudParams().color, 0xFFFFFFu);
}

TEST_F(FilterRecordsTest, ParticularEqualityRules) {
    CRedEyeParams a, b;
    // Positions match within a tolerance that lies between 0.0005 and 0.002; x is still 0.0005
    // apart in the second check, so y alone decides it.
    a.eyePositions = {{10.0, 20.0}};
    b.eyePositions = {{10.0005, 20.0}};
    EXPECT_TRUE(a.Equals(b)) << "0.0005 apart";
    b.eyePositions[0].y = 20.002;
    EXPECT_FALSE(a.Equals(b)) << "0.002 apart";

    CSkinTuneParams s, t;
    t.fullImageSize.cy = 1;
    EXPECT_FALSE(s.Equals(t));

    CDNGLensCorrectionParams l, m;
    EXPECT_TRUE(l.Equals(m));
    m.warpParams.fRadParams[1].values[2] = 0.01;
    EXPECT_FALSE(l.Equals(m));

    CDemosaikParams d, e;
    EXPECT_TRUE(d.Equals(e));
    // 0.0 and -0.0 are equal under == but differ in the sign bit, so this pair tells a bitwise
    // comparison from a numeric one.
    d.channelGains[0] = 0.0;
    e.channelGains[0] = -0.0;
    EXPECT_FALSE(d.Equals(e)) << "gains compare bit for bit";

    CDevelopTuningPartIIIParams u, v;
    v.colorMatrix = dng_identity_matrix(3);
    EXPECT_FALSE(u.Equals(v));
    u.colorMatrix = dng_identity_matrix(3);
    EXPECT_TRUE(u.Equals(v));
}

// The opposite of the blur record above: radius and levelCount go back to 50 and 65535 while the
// base keeps its callback, so a caller that reuses this record must clear the base fields itself.
TEST_F(FilterRecordsTest, VignetteResetRestoresItsOwnFields) {
    CVignetteCorrectionParams v;
    v.radius = 10;
    v.levelCount = 255;
    v.progress = Report;
    v.Reset();
    EXPECT_EQ(v.radius, 50);
    EXPECT_EQ(v.levelCount, 65535);
    EXPECT_EQ(v.progress, Report);
}

TEST(DngTypes, IdentityWarpAndExactEquality) {
    const dng_warp_params_rectilinear warp;
    EXPECT_EQ(warp.fPlanes, 1u);
    EXPECT_EQ(warp.fCenter.h, 0.5);
    EXPECT_EQ(warp.fCenter.v, 0.5);
    EXPECT_EQ(warp.fRadParams[0].count, 4u);
    EXPECT_EQ(warp.fRadParams[0].values[0], 1.0);
    EXPECT_EQ(warp.fTanParams[0].count, 2u);
    dng_warp_params_rectilinear copy = warp;
    EXPECT_TRUE(copy == warp);
    copy.fCenter.h = 0.5000001;
    EXPECT_FALSE(copy == warp);

    const dng_matrix empty;
    EXPECT_TRUE(empty.IsEmpty());
    dng_matrix m = dng_identity_matrix(3);
    EXPECT_FALSE(m == empty);
    EXPECT_EQ(m[2][2], 1.0);
    dng_matrix n = m;
    EXPECT_TRUE(n == m);
    // Far below any usual tolerance, so only an exact comparison with zero sees it.
    n[0][1] = 1e-300;
    EXPECT_FALSE(n == m);
    EXPECT_TRUE(dng_matrix(5, 5).Rows() == 4u) << "limited to four planes";
}
