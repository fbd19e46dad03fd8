/*
 * Checks the transitions that CreateD2DTransitionOfType makes for types 0 to 29. One table of
 * expectations drives the broad tests: a type is created, given progress, extent and direction,
 * and CreateEffect then yields a chain of one effect plus a transform, both compared with values
 * worked out here. Further tests take slide edge cases, direction flags, repeated calls and failed
 * calls. The cases that need a changed shader folder sit in a disabled test, which the last test
 * starts in a child process.
 */
#include "EffectsTestSupport.h"
#include "TestEffects.h"
#include "TransitionTestSupport.h"
#include "effects/D2DTransitionClasses.h"

#include <cmath>
#include <functional>

namespace {

// Picks the check a row gets: a slide moves by extent times progress along one axis, while a
// custom type is judged by its effect's float properties.
enum class MoveKind { SlideX, SlideY, Custom };

// What one type number is expected to produce. The defaults suit a plain custom effect with a
// single value, so a row states only where it differs.
struct TypeRow {
    int type;
    std::function<bool(CD2DTransition*)> isClass;
    MoveKind kind;
    // Type 0 has -1, so extent 640 at progress 0.3 expects a shift of about -192.
    float sign = 0;          // slides: the translation's sign
    const char* shader = ""; // custom: the effect's shader name
    int values = 1;          // custom: 1, or 2 with "Left"
    bool pixelate = false, fold = false;
};

// Wraps the cast in a std::function so that rows for different classes fit one table. A
// dynamic_cast also accepts derived classes, so a type whose class derived from another row's
// class would match both rows.
template <class T>
std::function<bool(CD2DTransition*)> Is() {
    return [](CD2DTransition* t) { return dynamic_cast<T*>(t) != nullptr; };
}

template <class T>
TypeRow Custom(int type, const char* shader, int values = 1) {
    return {type, Is<T>(), MoveKind::Custom, 0, shader, values};
}

// Builds the table once, on first use. A row's index must equal its type number, because the flags
// below are set by index.
const std::vector<TypeRow>& Types() {
    static const std::vector<TypeRow> rows = [] {
        std::vector<TypeRow> r = {
            {0, Is<CD2DTransitionSlideLeft>(), MoveKind::SlideX, -1},
            {1, Is<CD2DTransitionSlideRight>(), MoveKind::SlideX, 1},
            Custom<CD2DTransitionBarn>(2, "Barn"),
            Custom<CD2DTransitionInsert>(3, "Insert"),
            Custom<CD2DTransitionDepositUp>(4, "DepositUp"),
            Custom<CD2DTransitionBlinds>(5, "Blinds"),
            Custom<CD2DTransitionCheckerboard>(6, "Checkerboard"),
            Custom<CD2DTransitionSkew>(7, "Skew"),
            Custom<CD2DTransitionFold>(8, "Fold", 2),
            Custom<CD2DTransitionRoundZoom>(9, "RoundZoom"),
            Custom<CD2DTransitionFade>(10, "Fade"),
            Custom<CD2DTransitionZigZag>(11, "ZigZag"),
            Custom<CD2DTransitionPixelate>(12, "Pixelate"),
            Custom<CD2DTransitionFadeThroughBlack>(13, "FadeThroughBlack"),
            Custom<CD2DTransitionIris>(14, "Iris"),
            Custom<CD2DTransitionRadialWipe>(15, "RadialWipe"),
            Custom<CD2DTransitionWheel>(16, "Wheel"),
            Custom<CD2DTransitionStrips>(17, "Strips"),
            {18, Is<CD2DTransitionSlideTop>(), MoveKind::SlideY, 1},
            {19, Is<CD2DTransitionSlideBottom>(), MoveKind::SlideY, -1},
            Custom<CD2DTransitionPuzzleIn>(20, "PuzzleIn", 2),
            Custom<CD2DTransitionPuzzleOut>(21, "PuzzleOut"),
            Custom<CD2DTransitionStretch>(22, "Stretch", 2),
            Custom<CD2DTransitionSpiral>(23, "Spiral"),
            Custom<CD2DTransitionFlip>(24, "Flip"),
            Custom<CD2DTransitionFadeThroughWhite>(25, "FadeThroughWhite"),
            Custom<CD2DTransitionRipple>(26, "Ripple"),
            Custom<CD2DTransitionCircleStretch>(27, "CircleStretch", 2),
            Custom<CD2DTransitionCube>(28, "Cube", 2),
            Custom<CD2DTransitionGradientWipe>(29, "GradientWipe", 2),
        };
        // Only these two rows depart from the custom pattern: type 12 passes on a width worked out
        // from the progress, and type 8 also has a transform of its own.
        r[12].pixelate = true;
        r[8].fold = true;
        return r;
    }();
    return rows;
}

// Exact comparison is enough here, as an identity holds only zeros and ones.
bool IsIdentity(const D2D1_MATRIX_3X2_F& m) {
    return m._11 == 1 && m._12 == 0 && m._21 == 0 && m._22 == 1 && m._31 == 0 && m._32 == 0;
}

::testing::AssertionResult SameMatrix(const D2D1_MATRIX_3X2_F& a, const D2D1_MATRIX_3X2_F& b) {
    // Compares without tolerance, so expected values must be computed to the same float. Zero and
    // negative zero count as equal, which lets a leftward slide at progress 0 match a plain 0.
    if (a._11 == b._11 && a._12 == b._12 && a._21 == b._21 && a._22 == b._22 && a._31 == b._31 &&
        a._32 == b._32)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << a._11 << ", " << a._12 << ", " << a._21 << ", " << a._22 << ", " << a._31
           << ", " << a._32 << ") is not (" << b._11 << ", " << b._12 << ", " << b._21 << ", "
           << b._22 << ", " << b._31 << ", " << b._32 << ")";
}

// Maps x to m11 * x + dx and y to y + dy, which covers both the slides and the fold's horizontal
// squeeze.
D2D1_MATRIX_3X2_F Matrix(float m11, float dx, float dy) {
    D2D1_MATRIX_3X2_F m = D2D1::IdentityMatrix();
    m._11 = m11;
    m._31 = dx;
    m._32 = dy;
    return m;
}

// Lets the main test expect the right outcome for each type: "Fold" looks for D2DEffectFold.cso in
// the program's shader folder.
bool HasShaderFile(const std::string& shader) {
    return std::filesystem::exists(ShaderFolder() / ("D2DEffect" + shader + ".cso"));
}

using TransitionTest = EffectsTest;

} // namespace

TEST(Transition, ThirtyTypesOneClassEach) {
    ASSERT_EQ(Types().size(), 30u);
    for (const TypeRow& row : Types()) {
        SCOPED_TRACE(row.type);
        auto t = CreateD2DTransitionOfType(row.type);
        ASSERT_TRUE(t);
        EXPECT_TRUE(row.isClass(t.get()));
        EXPECT_EQ(t->GetProgress(), 0.f);
        EXPECT_EQ(t->GetExtent(), 0);
        EXPECT_EQ(t->GetDirection(), 0);
        EXPECT_TRUE(IsIdentity(t->GetTransform())) << "the identity before CreateEffect";
        // Each object is also held against the other 29 rows, so two types sharing a class, or one
        // class deriving from another, would fail.
        for (const TypeRow& other : Types())
            if (other.type != row.type) {
                EXPECT_FALSE(other.isClass(t.get())) << "also type " << other.type;
            }
    }
    // The numbers just outside 0 to 29 must give a null pointer.
    EXPECT_FALSE(CreateD2DTransitionOfType(-1));
    EXPECT_FALSE(CreateD2DTransitionOfType(30));
    CD2DTransition base;
    EXPECT_FALSE(base.CreateEffect(nullptr));
    EXPECT_TRUE(IsIdentity(base.GetTransform()));
}

TEST(Transition, PixelateWidthStepsInSinglePrecision) {
    // The widths rise to 1 at progress 0.5 and fall back to 0 at 1, cut down to hundredths: 0.123
    // doubles to 0.246 and gives 0.24, while 0.999 leaves about 0.002 and gives 0. The comparison
    // is exact, so a result one float step away fails.
    const struct {
        float p, width;
    } cases[] = {{0.f, 0.f}, {0.25f, 0.5f},  {0.5f, 1.f},   {0.7f, 0.6f}, {0.123f, 0.24f},
                 {1.f, 0.f}, {0.01f, 0.02f}, {0.999f, 0.f}, {0.75f, 0.5f}};
    for (const auto& c : cases)
        EXPECT_EQ(PixelateWidthForProgress(c.p), c.width) << c.p;
}

// Every type at one set of values: its chain of one effect with its values, its transform.
TEST_F(TransitionTest, EachTypeBuildsItsChainValuesAndTransform) {
    // 5 stands beside 1 to show that a direction counts as zero or non-zero, not by its value.
    for (int direction : {0, 1, 5}) {
        for (const TypeRow& row : Types()) {
            SCOPED_TRACE(testing::Message() << "type " << row.type << " direction " << direction);
            auto t = CreateD2DTransitionOfType(row.type);
            // The setters must come before CreateEffect, since the effect's values and the
            // transform are fixed by that call.
            t->SetProgress(0.3f);
            t->SetExtent(640);
            t->SetDirection(direction);
            const auto chain = t->CreateEffect(wrapper);
            // Without its shader file a custom type must return a null chain, so the loop moves on
            // before anything dereferences it.
            if (row.kind == MoveKind::Custom && !HasShaderFile(row.shader)) {
                EXPECT_FALSE(chain) << "no shader file, no chain";
                EXPECT_TRUE(IsIdentity(t->GetTransform()));
                continue;
            }
            ASSERT_TRUE(chain);
            ASSERT_EQ(chain->GetEntries().size(), 1u);
            const auto& entry = chain->GetEntries()[0];
            EXPECT_EQ(entry->GetInputIndex(), 0);
            ID2D1Effect* effect = entry->GetEffect();
            ASSERT_TRUE(effect);
            // Kept in float, because the transform is compared exactly.
            const float distance = 640.f * 0.3f;
            switch (row.kind) {
            case MoveKind::SlideX:
            case MoveKind::SlideY: {
                const D2D1_MATRIX_3X2_F expected = row.kind == MoveKind::SlideX
                                                       ? Matrix(1, row.sign * distance, 0)
                                                       : Matrix(1, 0, row.sign * distance);
                EXPECT_TRUE(SameMatrix(t->GetTransform(), expected));
                // The translation has to appear twice: in the transition's own transform and in
                // the matrix property of its affine effect.
                D2D1_MATRIX_3X2_F carried{};
                ASSERT_EQ(effect->GetValue(D2D1_2DAFFINETRANSFORM_PROP_TRANSFORM_MATRIX,
                                           D2D1_PROPERTY_TYPE_UNKNOWN,
                                           reinterpret_cast<BYTE*>(&carried), sizeof carried),
                          S_OK);
                EXPECT_TRUE(SameMatrix(carried, expected)) << "the effect carries the same";
                break;
            }
            case MoveKind::Custom:
                EXPECT_EQ(effect->GetPropertyCount(), UINT32(row.values));
                // The first value is the progress itself, except for type 12, where 0.3 becomes a
                // width of 0.6.
                EXPECT_EQ(effect->GetValue<float>(0), row.pixelate ? 0.6f : 0.3f);
                if (row.values == 2) {
                    EXPECT_EQ(effect->GetValue<float>(1), direction ? 1.f : 0.f);
                }
                if (row.fold) {
                    // Direction 0 runs the angle backwards: cos(0.7 pi) * 0.5 + 0.5 is about
                    // 0.206, against about 0.794 for a non-zero direction. The cosine is taken in
                    // double and narrowed once at the end, and only direction 0 shifts by the
                    // extent.
                    const double angle = direction ? double(0.3f) : double(1.f - 0.3f);
                    const float m11 = float(std::cos(angle * 3.141592654) * 0.5 + 0.5);
                    EXPECT_TRUE(
                        SameMatrix(t->GetTransform(), Matrix(m11, direction ? 0.f : 640.f, 0)));
                } else {
                    EXPECT_TRUE(IsIdentity(t->GetTransform()));
                }
                break;
            }
        }
    }
}

TEST_F(TransitionTest, SlidesAtTheEdgeCases) {
    // The non-zero shifts use progress values that are exact in binary, so they can be compared
    // without tolerance. A zero extent or zero progress must leave the picture in place.
    const struct {
        int type, extent;
        float progress, dx, dy;
    } cases[] = {{19, 720, 0.5f, 0, -360}, {18, 720, 0.5f, 0, 360}, {0, 1280, 0.25f, -320, 0},
                 {1, 1280, 0.25f, 320, 0}, {0, 1280, 0.f, 0, 0},    {1, 0, 0.7f, 0, 0},
                 {18, 1080, 1.f, 0, 1080}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto t = CreateD2DTransitionOfType(c.type);
        t->SetExtent(c.extent);
        t->SetProgress(c.progress);
        ASSERT_TRUE(t->CreateEffect(wrapper));
        EXPECT_TRUE(SameMatrix(t->GetTransform(), Matrix(1, c.dx, c.dy)));
    }
    // A slide draws its picture moved by the translation.
    auto t = CreateD2DTransitionOfType(1);
    // Extent 4 at progress 0.5 moves the picture two pixels to the right.
    t->SetExtent(4);
    t->SetProgress(0.5f);
    const auto chain = t->CreateEffect(wrapper);
    ASSERT_TRUE(chain);
    ComPtr<ID2D1Bitmap1> source = MakeBgra(4, 1, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF});
    ComPtr<ID2D1Bitmap1> target = MakeBitmap(4, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    ComPtr<ID2D1Effect> last = chain->Link(source.Get(), nullptr);
    ComPtr<ID2D1Image> output;
    last->GetOutput(&output);
    context->SetTarget(target.Get());
    Frame([&] {
        context->Clear(D2D1::ColorF(0, 0, 0, 0));
        context->DrawImage(output.Get());
    });
    context->SetTarget(nullptr);
    // Red and green land in the last two columns, blue and white fall off the right edge, and the
    // first two columns keep the transparent clear.
    EXPECT_EQ(Pixels(target.Get()), (std::vector<UINT32>{0, 0, 0xFFFF0000, 0xFF00FF00}));
}

// A direction of 5 must reach the effect as 1, not as 5. Unlike the loop over all types, this test
// requires the type's shader file to be present.
TEST_F(TransitionTest, DirectionFlagsOfAnyValueSetLeft) {
    auto t = CreateD2DTransitionOfType(29);
    t->SetDirection(5);
    t->SetProgress(0.5f);
    const auto chain = t->CreateEffect(wrapper);
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->GetEntries()[0]->GetEffect()->GetValue<float>(1), 1.f);
}

// Both chains are held to the end, so their addresses can't be reused and the inequality checks
// mean something. The first effect must still read 0.2 after the second is made at 0.9.
TEST_F(TransitionTest, EachCallMakesANewChainAndEffect) {
    auto t = CreateD2DTransitionOfType(10);
    t->SetProgress(0.2f);
    const auto first = t->CreateEffect(wrapper);
    t->SetProgress(0.9f);
    const auto second = t->CreateEffect(wrapper);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_NE(first->GetEntries()[0]->GetEffect(), second->GetEntries()[0]->GetEffect());
    EXPECT_EQ(first->GetEntries()[0]->GetEffect()->GetValue<float>(0), 0.2f);
    EXPECT_EQ(second->GetEntries()[0]->GetEffect()->GetValue<float>(0), 0.9f);
}

// A type over an effect whose shader file is missing returns no chain; the slides still work.
class CD2DTransitionOverMissing final : public CD2DCustomEffectTransition<CD2DEffectTestMissing> {};

TEST_F(TransitionTest, AMissingShaderFileEmptiesTheChain) {
    CD2DTransitionOverMissing t;
    t.SetProgress(0.5f);
    EXPECT_FALSE(t.CreateEffect(wrapper));
    auto slide = CreateD2DTransitionOfType(0);
    slide->SetExtent(100);
    slide->SetProgress(0.5f);
    EXPECT_TRUE(slide->CreateEffect(wrapper));
    EXPECT_FALSE(t.CreateEffect(nullptr));
    EXPECT_FALSE(slide->CreateEffect(nullptr));
    // The slide keeps -(100 * 0.5) from its successful call, although the later call with a null
    // wrapper returned no chain.
    EXPECT_TRUE(SameMatrix(slide->GetTransform(), Matrix(1, -50, 0)))
        << "a failed call keeps the transform";
}

// Run in a sandbox without "D2DEffectBarn.cso" and with a "D2DEffectFold.cso" of the test's.
TEST_F(TransitionTest, DISABLED_SandboxWithoutBarn) {
    // Registers a kernel under the name of the added Fold file, which holds only its own name as
    // text. The registration stays in the child process.
    RegisterD2DPixelShader("D2DEffectFold", &RecordingKernel);
    auto barn = CreateD2DTransitionOfType(2);
    barn->SetProgress(0.5f);
    EXPECT_FALSE(barn->CreateEffect(wrapper)) << "no shader file, no chain";
    for (int type : {0, 1, 18, 19}) {
        auto slide = CreateD2DTransitionOfType(type);
        slide->SetExtent(10);
        slide->SetProgress(1.f);
        EXPECT_TRUE(slide->CreateEffect(wrapper)) << type;
    }

    // With direction 0 the angle is (1 - progress) * pi, otherwise progress * pi. Progress 0.25
    // with direction 1 gives cos(pi / 4) * 0.5 + 0.5 = 0.8535534, the same as 0.75 with direction
    // 0, which also shifts by the extent.
    const struct {
        int direction, extent;
        float progress;
        D2D1_MATRIX_3X2_F expected;
    } folds[] = {{0, 400, 0.f, Matrix(0, 400, 0)},
                 {1, 400, 0.f, Matrix(1, 0, 0)},
                 {1, 400, 0.25f, Matrix(0.8535534f, 0, 0)},
                 {1, 400, 0.5f, Matrix(0.5f, 0, 0)},
                 {0, 300, 0.75f, Matrix(0.8535534f, 300, 0)},
                 {7, 1, 1.f, Matrix(0, 0, 0)}};
    for (const auto& f : folds) {
        SCOPED_TRACE(f.progress);
        auto fold = CreateD2DTransitionOfType(8);
        fold->SetDirection(f.direction);
        fold->SetExtent(f.extent);
        fold->SetProgress(f.progress);
        ASSERT_TRUE(fold->CreateEffect(wrapper));
        const D2D1_MATRIX_3X2_F m = fold->GetTransform();
        // Only the scale gets a tolerance, as it comes from a cosine; the shift must equal the
        // extent or 0 exactly.
        EXPECT_NEAR(m._11, f.expected._11, 1e-6f);
        EXPECT_EQ(m._31, f.expected._31);
        EXPECT_EQ(m._12 + m._21 + m._32, 0.f);
        EXPECT_EQ(m._22, 1.f);
    }
    // A failed creation keeps the fold's previous transform.
    auto fold = CreateD2DTransitionOfType(8);
    fold->SetExtent(400);
    ASSERT_TRUE(fold->CreateEffect(wrapper));
    // Registering null makes the next creation fail while the Fold file stays in place. Had that
    // call updated the transform, it would hold a scale near 0.5 and a shift of 10 instead of 0
    // and 400.
    RegisterD2DPixelShader("D2DEffectFold", nullptr);
    fold->SetProgress(0.5f);
    fold->SetExtent(10);
    EXPECT_FALSE(fold->CreateEffect(wrapper));
    EXPECT_TRUE(SameMatrix(fold->GetTransform(), Matrix(0, 400, 0)));
}

// Runs the disabled test in its own process and expects status 0. The name passed must match that
// test exactly: a filter that selects nothing makes the helper return -1.
TEST(Transition, AMissingBarnShaderEmptiesTypeTwoWhileTheSlidesWork) {
    EXPECT_EQ(RunInShaderSandbox("TransitionTest.DISABLED_SandboxWithoutBarn", {"D2DEffectBarn"},
                                 {"D2DEffectFold"}),
              0);
}
