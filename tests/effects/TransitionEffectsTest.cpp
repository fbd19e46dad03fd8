/*
 * Checks the transition effect classes against a hand-written table: description text, shader
 * file, identifiers, slot layout, property access and the constant bytes that reach a kernel. Row
 * turns a class's static members and functions into plain values and function pointers, so the
 * tests loop over EffectRows without naming a class. The first two tests only read the table, and
 * the next two call the set and get functions on bare instances. The last one draws through the
 * wrapper with a recording kernel registered under each shader's name, and puts the former kernel
 * back before the next row.
 */
#include "EffectsTestSupport.h"
#include "TransitionTestSupport.h"
#include "effects/D2DTransitionEffects.h"

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

namespace {

// The order of the floats in the constant buffer, not of the properties: in both two-property
// layouts index 0 is Progress and index 1 is Left. With progress 0.25 and left 1, ProgressFirst
// gives the kernel {0.25, 1} and LeftFirst gives it {1, 0.25}.
enum class Layout { One, ProgressFirst, LeftFirst };

struct PropertyText {
    std::wstring name, display, min, max, def; // min and max empty when absent
};

// The description as the test expects it, built from the parts the table lists.
std::wstring Description(const std::wstring& display, const std::wstring& description, bool comment,
                         const std::vector<PropertyText>& properties) {
    // The result is compared with the class's text as a whole string, so each space and quote here
    // counts. Author and category are fixed because the table's classes share them.
    std::wstring s = L"<?xml version = '1.0'?> <Effect> <!--System Properties--> <Property name "
                     L"= 'DisplayName' type = 'string' value = '" +
                     display +
                     L"'/> <Property name = 'Author' type = 'string' value = 'Microsoft "
                     L"Corporation'/> <Property name = 'Category' type = 'string' value = "
                     L"'Stylize'/> <Property name = 'Description' type = 'string' value = '" +
                     description + L"'/> <Inputs> <Input name = 'Source'/> </Inputs>";
    // Some of the classes lack this XML comment, and the comparison would notice it, so each row
    // says whether it is expected.
    if (comment)
        s += L" <!--Custom Properties go here-->";
    for (const PropertyText& p : properties) {
        s += L" <Property name = '" + p.name +
             L"' type = 'float'> <Property name = "
             L"'DisplayName' type = 'string' value = '" +
             p.display + L"'/>";
        // An absent bound leaves out the whole element instead of writing an empty value; Cube's
        // Left has neither Min nor Max.
        if (!p.min.empty())
            s += L" <Property name = 'Min' type = 'float' value = '" + p.min + L"'/>";
        if (!p.max.empty())
            s += L" <Property name = 'Max' type = 'float' value = '" + p.max + L"'/>";
        s += L" <Property name = 'Default' type = 'float' value = '" + p.def + L"'/> </Property>";
    }
    return s + L" </Effect>";
}

using SetFn = HRESULT (*)(IUnknown*, const BYTE*, UINT32);
using GetFn = HRESULT (*)(const IUnknown*, BYTE*, UINT32, UINT32*);

// One class seen through plain values and pointers. Position k means the same property in
// slotNames, slots, set and get, while slots[k] is where that property's float lies in the array
// that constants returns.
struct EffectRow {
    std::string name;
    const wchar_t* xml;
    std::wstring expectedXml;
    CLSID classId;
    GUID shaderId;
    std::wstring shaderFile;
    D2DShaderReader reader;
    Layout layout;
    std::vector<const wchar_t*> slotNames;
    std::vector<UINT32> slots;
    // The second entry is null for a class with one property. The tests stop at slots.size(), so
    // they don't call it.
    SetFn set[2];
    GetFn get[2];
    HRESULT (*create)(IUnknown**);
    const float* (*constants)(IUnknown*);
    ComPtr<ID2D1Effect> (*make)(CDirect2DContextWrapper&);
};

// The expected text comes from the arguments and everything to be checked against it from T, so a
// mistake in a class cannot hide by being copied into its own expectation.
template <class T>
EffectRow Row(const char* name, D2DShaderReader reader, Layout layout, std::wstring display,
              std::wstring description, bool comment, std::vector<PropertyText> properties) {
    EffectRow r;
    r.name = name;
    r.xml = T::kXml;
    r.expectedXml = Description(display, description, comment, properties);
    r.classId = T::kClassId;
    r.shaderId = T::kShaderId;
    r.shaderFile = T::kShaderFile;
    r.reader = T::kReader;
    (void)reader;
    r.layout = layout;
    for (const D2DEffectSlot& s : T::kSlots) {
        r.slotNames.push_back(s.name);
        r.slots.push_back(s.slot);
    }
    r.set[0] = &T::template SetProperty<0>;
    r.get[0] = &T::template GetProperty<0>;
    // The branch not taken is not instantiated, so a class with a single slot is never asked for
    // SetProperty<1>. A plain if would still compile both branches.
    if constexpr (T::SlotCount() == 2) {
        r.set[1] = &T::template SetProperty<1>;
        r.get[1] = &T::template GetProperty<1>;
    } else {
        r.set[1] = nullptr;
        r.get[1] = nullptr;
    }
    r.create = &T::CreateInstance;
    r.constants = [](IUnknown* u) {
        // The static casts check nothing at run time: the pointer must belong to an object of this
        // very T, which holds for one made by the same row's create.
        return static_cast<T*>(static_cast<ID2D1EffectImpl*>(u))->GetConstants();
    };
    r.make = [](CDirect2DContextWrapper& w) { return CreateCustomD2DEffect<T>(w); };
    return r;
}

// Only the display name differs from kProgress1; the property itself is still called Progress,
// which is what the slot names are checked against.
const PropertyText kFrequency{L"Progress", L"Frequency", L"0.0", L"1.0", L"0.0"};
const PropertyText kProgress1{L"Progress", L"Progress", L"0.0", L"1.0", L"0.0"};
// The maximum of 100 is description text only. The set functions are expected to clamp to 1
// whatever the text says, so 50 is stored as 1 here too.
const PropertyText kProgress100{L"Progress", L"Progress", L"0.0", L"100.0", L"0.0"};
const PropertyText kProgress1000{L"Progress", L"Progress", L"0.0", L"1000.0", L"0.0"};
const PropertyText kLeft{L"Left", L"Left", L"0.0", L"1.0", L"0.0"};
// Shared by the eleven rows from Barn to ZigZag. The row of the Ripple class has the same title
// but a description of its own.
const std::wstring kRipple = L"Ripple", kRippleText = L"Adds a ripple effect that can be animated";

constexpr auto Loud = D2DShaderReader::Loud, Silent = D2DShaderReader::Silent;

// Built on the first call, which comes from inside a test, when the namespace-scope texts above
// are already constructed. The reference stays valid for the rest of the run.
const std::vector<EffectRow>& EffectRows() {
    static const std::vector<EffectRow> rows = {
        Row<CD2DEffectCircleStretch>("CircleStretch", Silent, Layout::ProgressFirst,
                                     L"Circle Stretch", L"Adds a circle stretch effect ", false,
                                     {kFrequency, kLeft}),
        Row<CD2DEffectCube>("Cube", Loud, Layout::LeftFirst, L"Cube",
                            L"Adds a cube effect that can be animated", true,
                            {kProgress100, {L"Left", L"Left", L"", L"", L"0.0"}}),
        Row<CD2DEffectFadeThroughBlack>("FadeThroughBlack", Silent, Layout::One, L"Offset",
                                        L"Adds a offset effect ", false, {kFrequency}),
        Row<CD2DEffectFadeThroughWhite>(
            "FadeThroughWhite", Silent, Layout::One, L"Fade Through White",
            L"Adds a fade through white effect that animated ", false, {kFrequency}),
        Row<CD2DEffectFlip>("Flip", Loud, Layout::One, L"Flip",
                            L"Adds a flip effect that can be animated", true, {kProgress100}),
        Row<CD2DEffectGradientWipe>("GradientWipe", Silent, Layout::ProgressFirst, L"Gradient Wipe",
                                    L"Adds a gradient wipe effect that animated", false,
                                    {kFrequency, kLeft}),
        Row<CD2DEffectIris>("Iris", Silent, Layout::One, L"Offset", L"Adds a offset effect ", true,
                            {kProgress1}),
        Row<CD2DEffectPuzzleIn>("PuzzleIn", Silent, Layout::ProgressFirst, L"PuzzleIn",
                                L"Adds a puzzle in effect that can be animated", true,
                                {kProgress1, kLeft}),
        Row<CD2DEffectPuzzleOut>("PuzzleOut", Silent, Layout::One, L"PuzzleOut",
                                 L"Adds a puzzle out effect that can be animated", true,
                                 {kProgress1}),
        Row<CD2DEffectRadialWipe>("RadialWipe", Silent, Layout::One, L"RadialWipe",
                                  L"Adds a radial wipe effect that can be animated", true,
                                  {kProgress1}),
        Row<CD2DEffectRipple>("Ripple", Silent, Layout::One, L"Ripple",
                              L"Adds a ripple effect that animated", false, {kFrequency}),
        Row<CD2DEffectSpiral>("Spiral", Silent, Layout::One, L"Spiral",
                              L"Adds a spiral effect that animated", true, {kProgress1}),
        Row<CD2DEffectStretch>("Stretch", Silent, Layout::ProgressFirst, L"Stretch",
                               L"Adds a stretch effect that animated", true, {kProgress1, kLeft}),
        Row<CD2DEffectStrips>("Strips", Silent, Layout::One, L"Strips",
                              L"Adds a strips effect that can be animated", true, {kProgress1}),
        Row<CD2DEffectWheel>("Wheel", Silent, Layout::One, L"Wheel",
                             L"Adds a wheel effect that can be animated", true, {kProgress1}),
        Row<CD2DEffectBarn>("Barn", Loud, Layout::One, kRipple, kRippleText, true, {kProgress1000}),
        Row<CD2DEffectBlinds>("Blinds", Loud, Layout::One, kRipple, kRippleText, true,
                              {kProgress1000}),
        Row<CD2DEffectCheckerboard>("Checkerboard", Loud, Layout::One, kRipple, kRippleText, true,
                                    {kProgress1000}),
        Row<CD2DEffectDepositUp>("DepositUp", Loud, Layout::One, kRipple, kRippleText, true,
                                 {kProgress1000}),
        Row<CD2DEffectFade>("Fade", Loud, Layout::One, kRipple, kRippleText, true, {kProgress1000}),
        Row<CD2DEffectFold>("Fold", Loud, Layout::ProgressFirst, kRipple, kRippleText, true,
                            {kProgress1000, kLeft}),
        Row<CD2DEffectInsert>("Insert", Loud, Layout::One, kRipple, kRippleText, true,
                              {kProgress1000}),
        Row<CD2DEffectPixelate>("Pixelate", Loud, Layout::One, kRipple, kRippleText, true,
                                {{L"Width", L"Width", L"0.0", L"1000.0", L"0.0"}}),
        Row<CD2DEffectRoundZoom>("RoundZoom", Loud, Layout::One, kRipple, kRippleText, true,
                                 {kProgress1000}),
        Row<CD2DEffectSkew>("Skew", Loud, Layout::One, kRipple, kRippleText, true, {kProgress1000}),
        Row<CD2DEffectZigZag>("ZigZag", Loud, Layout::One, kRipple, kRippleText, true,
                              {kProgress1000}),
    };
    return rows;
}

// The expected side of the reader check: a class named here must be Silent and one not named must
// be Loud, so a new silent class needs an entry.
const std::set<std::string> kSilent = {
    "CircleStretch", "FadeThroughBlack", "FadeThroughWhite", "GradientWipe", "Iris",    "PuzzleIn",
    "PuzzleOut",     "RadialWipe",       "Ripple",           "Spiral",       "Stretch", "Strips",
    "Wheel"};

// Owns the single reference that create hands out and gives it back at the end of the scope, so
// values set for one row cannot leak into another.
struct Instance {
    explicit Instance(const EffectRow& row) { EXPECT_EQ(row.create(&unknown), S_OK); }
    ~Instance() { unknown->Release(); }
    IUnknown* unknown = nullptr;
};

float GetValue(const EffectRow& row, int index, IUnknown* u) {
    // This start value lies outside the range 0 to 1, so a getter that reports success without
    // writing shows up as a mismatch in the caller.
    float v = -99.f;
    UINT32 size = 0;
    EXPECT_EQ(row.get[index](u, reinterpret_cast<BYTE*>(&v), 4, &size), S_OK);
    EXPECT_EQ(size, 4u);
    return v;
}

// Comparing raw bytes checks the length along with the values: Bytes({0.25f}) is 4 bytes long, so
// a kernel that receives a second constant fails the comparison.
std::vector<BYTE> Bytes(std::initializer_list<float> values) {
    std::vector<BYTE> b;
    for (float v : values) {
        const BYTE* p = reinterpret_cast<const BYTE*>(&v);
        b.insert(b.end(), p, p + 4);
    }
    return b;
}

using TransitionEffectsTest = EffectsTest;

} // namespace

TEST(TransitionEffects, TwentySixClassesDescribedAsRegistered) {
    ASSERT_EQ(EffectRows().size(), 26u);
    for (const EffectRow& r : EffectRows()) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(std::wstring(r.xml), r.expectedXml);
        EXPECT_EQ(r.shaderFile,
                  L"D2DEffect" + std::wstring(r.name.begin(), r.name.end()) + L".cso");
        EXPECT_EQ(r.reader,
                  kSilent.count(r.name) ? D2DShaderReader::Silent : D2DShaderReader::Loud);
        const bool pixelate = r.name == "Pixelate";
        switch (r.layout) {
        case Layout::One:
            // The size is asserted, not just expected, because the lines below index the vectors
            // and would read past the end of a shorter one.
            ASSERT_EQ(r.slots.size(), 1u);
            EXPECT_EQ(std::wstring(r.slotNames[0]), pixelate ? L"Width" : L"Progress");
            EXPECT_EQ(r.slots[0], 0u);
            break;
        case Layout::ProgressFirst:
        case Layout::LeftFirst:
            ASSERT_EQ(r.slots.size(), 2u);
            EXPECT_EQ(std::wstring(r.slotNames[0]), L"Progress");
            EXPECT_EQ(std::wstring(r.slotNames[1]), L"Left");
            // Cube is the only LeftFirst row, and its slots must read {1, 0}: Progress goes to the
            // second float and Left to the first.
            EXPECT_EQ(r.slots[0], r.layout == Layout::LeftFirst ? 1u : 0u);
            EXPECT_EQ(r.slots[1], r.layout == Layout::LeftFirst ? 0u : 1u);
            break;
        }
    }
}

TEST(TransitionEffects, EveryIdentifierIsDistinct) {
    std::set<std::string> seen;
    // GUID has no ordering that std::set could use, so its 16 bytes serve as the key. The explicit
    // length matters because the bytes may include zeros.
    auto text = [](const GUID& g) {
        return std::string(reinterpret_cast<const char*>(&g), sizeof g);
    };
    for (const EffectRow& r : EffectRows()) {
        EXPECT_TRUE(seen.insert(text(r.classId)).second) << r.name << " class";
        EXPECT_TRUE(seen.insert(text(r.shaderId)).second) << r.name << " shader";
    }
    EXPECT_TRUE(seen.insert(text(CLSID_D2D12DAffineTransform)).second);
    // 26 classes with two identifiers each, plus the built-in affine transform, make 53.
    EXPECT_EQ(seen.size(), 53u);
}

TEST(TransitionEffects, SetFunctionsClampToTheUnitRange) {
    // NaN needs its own case because every ordered comparison with it is false, so a clamp made of
    // comparisons alone would pass it through. It must be stored as 0.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float in, stored;
    } cases[] = {{-0.5f, 0.f},
                 {1.7f, 1.f},
                 {nan, 0.f},
                 {1000.f, 1.f},
                 {50.f, 1.f},
                 {0.25f, 0.25f},
                 {1.f, 1.f},
                 {-std::numeric_limits<float>::infinity(), 0.f},
                 {std::numeric_limits<float>::infinity(), 1.f},
                 {0.f, 0.f}};
    for (const EffectRow& r : EffectRows()) {
        SCOPED_TRACE(r.name);
        Instance instance(r);
        // One instance takes all the cases in turn, so each set must also replace what the one
        // before it stored.
        for (std::size_t k = 0; k < r.slots.size(); ++k)
            for (const auto& c : cases) {
                SCOPED_TRACE(c.in);
                ASSERT_EQ(r.set[k](instance.unknown, reinterpret_cast<const BYTE*>(&c.in), 4),
                          S_OK);
                EXPECT_EQ(GetValue(r, int(k), instance.unknown), c.stored);
                // The getter and the constant array must agree, and this line also checks the
                // slot: for Cube, property 0 is looked up in constant 1.
                EXPECT_EQ(r.constants(instance.unknown)[r.slots[k]], c.stored);
            }
    }
}

TEST(TransitionEffects, WrongSizesAreRefusedAndChangeNothing) {
    for (const EffectRow& r : EffectRows()) {
        SCOPED_TRACE(r.name);
        Instance instance(r);
        for (std::size_t k = 0; k < r.slots.size(); ++k) {
            // A value that differs from both the rejected 0.75 and a zeroed field, so the later
            // read shows whether a refused call touched anything.
            const float v = 0.5f;
            ASSERT_EQ(r.set[k](instance.unknown, reinterpret_cast<const BYTE*>(&v), 4), S_OK);
            const double wide = 0.75;
            EXPECT_EQ(r.set[k](instance.unknown, reinterpret_cast<const BYTE*>(&wide), 8),
                      E_INVALIDARG);
            EXPECT_EQ(r.set[k](instance.unknown, reinterpret_cast<const BYTE*>(&wide), 2),
                      E_INVALIDARG);
            EXPECT_EQ(GetValue(r, int(k), instance.unknown), 0.5f) << "the old value is kept";
            BYTE small[2] = {7, 7};
            UINT32 size = 0;
            // This HRESULT wraps the Win32 error for an insufficient buffer. The call must still
            // report the 4 bytes needed and leave the caller's buffer alone, which the 7 below
            // confirms.
            EXPECT_EQ(r.get[k](instance.unknown, small, 2, &size), HRESULT(0x8007007A));
            EXPECT_EQ(size, 4u);
            EXPECT_EQ(small[0], 7);
            size = 0;
            // A null buffer of size 0 is a question about the size and succeeds, unlike the buffer
            // of 2 bytes above.
            EXPECT_EQ(r.get[k](instance.unknown, nullptr, 0, &size), S_OK);
            EXPECT_EQ(size, 4u);
        }
    }
}

// Index 0 and 1 as the transition classes set them, and the bytes the kernel then receives.
TEST_F(TransitionEffectsTest, TheKernelReceivesTheLayoutOfItsClass) {
    ComPtr<ID2D1Bitmap1> source = MakeBgra(2, 1, {0xFF336699, 0x80402010});
    ComPtr<ID2D1Bitmap1> target = MakeBitmap(2, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    for (const EffectRow& r : EffectRows()) {
        SCOPED_TRACE(r.name);
        const std::string shader = "D2DEffect" + r.name;
        // The kernel registry is keyed by name and outlives this test, so the real kernel is kept
        // here and registered again at the end of the row; tests that draw the real looks depend
        // on it.
        const D2D1PixelShaderKernel real = FindD2DPixelShader(shader);
        RegisterD2DPixelShader(shader, &RecordingKernel);
        const bool hasFile = std::filesystem::exists(ShaderFolder() / (shader + ".cso"));
        ComPtr<ID2D1Effect> effect = r.make(*wrapper);
        // A class whose shader file is absent must give no effect at all. This path leaves the
        // loop body early and therefore restores the kernel itself.
        if (!hasFile) {
            EXPECT_FALSE(effect) << "no shader file: no effect";
            RegisterD2DPixelShader(shader, real);
            continue;
        }
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->GetPropertyCount(), UINT32(r.slots.size()));
        // Progress and left differ so that swapped constants are visible, and huge tests the clamp
        // on the path through SetValue.
        const float progress = 0.25f, left = 1.f, huge = 1000.f;
        effect->SetValue(0, D2D1_PROPERTY_TYPE_UNKNOWN, reinterpret_cast<const BYTE*>(&progress),
                         4);
        if (r.slots.size() == 2)
            effect->SetValue(1, D2D1_PROPERTY_TYPE_UNKNOWN, reinterpret_cast<const BYTE*>(&left),
                             4);
        effect->SetInput(0, source.Get());
        ComPtr<ID2D1Image> output;
        effect->GetOutput(&output);
        context->SetTarget(target.Get());
        Frame([&] { context->DrawImage(output.Get()); });
        {
            // The lock covers only the reading and is released before the next frame draws.
            std::lock_guard lock(g_recordedMutex);
            switch (r.layout) {
            case Layout::One:
                EXPECT_EQ(g_recordedConstants, Bytes({0.25f}));
                break;
            case Layout::ProgressFirst:
                EXPECT_EQ(g_recordedConstants, Bytes({0.25f, 1.f}));
                break;
            case Layout::LeftFirst:
                EXPECT_EQ(g_recordedConstants, Bytes({1.f, 0.25f})) << "direction first";
                break;
            }
        }
        // The effect and its output image are the ones already drawn, so this also checks that a
        // changed property reaches the next draw without linking anything again.
        effect->SetValue(0, D2D1_PROPERTY_TYPE_UNKNOWN, reinterpret_cast<const BYTE*>(&huge), 4);
        Frame([&] { context->DrawImage(output.Get()); });
        context->SetTarget(nullptr);
        {
            std::lock_guard lock(g_recordedMutex);
            // A byte offset: with LeftFirst, progress is the second float and starts at byte 4.
            const UINT32 at = r.layout == Layout::LeftFirst ? 4 : 0;
            float seen = 0;
            // Guards the memcpy below, which would otherwise read past the end if fewer constants
            // had arrived.
            ASSERT_GE(g_recordedConstants.size(), at + 4);
            std::memcpy(&seen, g_recordedConstants.data() + at, 4);
            EXPECT_EQ(seen, 1.f) << "1000 is stored as 1";
        }
        RegisterD2DPixelShader(shader, real);
    }
}
