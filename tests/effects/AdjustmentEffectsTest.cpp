// The plain adjustment effects: their registration, set rules, made values and constant
// blocks, and each kernel against a reference look computed here in double precision.
#include "effects/AdjustmentEffects.h"

#include "EffectsTestSupport.h"
#include "TestEffects.h"
#include "effects/D2DTransitionEffects.h"
#include "effects/LayerEffectGraph.h"
#include "effects/PixelShaders.h"
#include "imaging/ColorSpace.h"
#include "platform/d2d/ContextOptions.h"
#include "platform/win/CpuFeatures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <set>
#include <string>

namespace {

// Fed to the set functions among the ordinary values: a clamp must turn NaN and minus infinity
// into its lower bound and plus infinity into its upper one.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// --- what each class must register and keep -------------------------------------------------

enum class Rule { Clamp, Distance, Shape, Unchanged, Invert, Int };

// One property as it must be registered and as it must behave. The texts go into the description,
// where a null one leaves its entry out; the numbers describe the set function and a new instance.
// The two need not agree: Red of RGB registers 0.0 to 1000.0 but is kept between -1 and 1.
struct Property {
    const wchar_t* name;
    const wchar_t* display; // null: no sub-property
    const wchar_t* min;
    const wchar_t* max;
    const wchar_t* def;
    Rule rule;
    // Clamp takes its bounds from here. The other float rules have their own arithmetic in
    // StoredFor and use these only to choose the values that are tried.
    float lo, hi; // of a clamp
    // The value in a new instance, before any set. It may differ from the registered default and
    // even lie outside the clamp: degree of ColorFence starts at 0, while a set stores at least 1.
    float made;
};

// The name is the part of the class name after CD2DEffect. It finds the row for a class and also
// forms the shader's name, so it must match exactly.
struct Expected {
    const char* name;
    const wchar_t* display;
    const wchar_t* description;
    std::vector<Property> properties;
};

const wchar_t* const kRippleDescription = L"Adds a ripple effect that can be animated";

const std::vector<Expected>& ExpectedClasses() {
    // A property's place in its list is its index on the effect and its slot in the constant
    // block, so the order within a row matters. The rows themselves are found by name.
    static const std::vector<Expected> table = {
        {"PortionMosaic",
         L"Portion Mosaic",
         L"Adds a portion mosaic effect that can be animated",
         {{L"Left", L"Left", L"0.0", L"1000.0", L"0.0", Rule::Clamp, 0, 1, 0},
          {L"Top", L"Top", L"0.0", L"1000.0", L"0.0", Rule::Clamp, 0, 1, 0},
          {L"Width", L"Width", L"0.0", L"1000.0", L"0.0", Rule::Clamp, 0, 1, 0},
          {L"Height", L"Height", L"0.0", L"1000.0", L"0.0", Rule::Clamp, 0, 1.5f, 0},
          {L"Degree", L"Degree", L"0.0", L"1000.0", L"0.0", Rule::Clamp, 0, 1, 0},
          {L"Scale", L"Degree", nullptr, nullptr, L"1.0", Rule::Unchanged, 0, 0, 1}}},
        {"RGB",
         L"RGB",
         kRippleDescription,
         {{L"Red", L"Red", L"0.0", L"1000.0", L"0.0", Rule::Clamp, -1, 1, 0},
          {L"Green", L"Green", L"0.0", L"1000.0", L"0.0", Rule::Clamp, -1, 1, 0},
          {L"Blue", L"Blue", L"0.0", L"1000.0", L"0.0", Rule::Clamp, -1, 1, 0}}},
        {"BlackAndWhite",
         L"Ripple",
         kRippleDescription,
         {{L"Red", L"Frequency", L"0.0", L"1000.0", L"0.0", Rule::Clamp, 0, 1, 0.3f},
          {L"Green", L"Phase", L"-100.0", L"100.0", L"0.0", Rule::Clamp, 0, 1, 0.59f},
          {L"Blue", L"Amplitude", L"0.0001", L"1000.0", L"0.0", Rule::Clamp, 0, 1, 0.11f},
          {L"Brightness", L"Spread", L"0.0001", L"1000.0", L"0.0", Rule::Clamp, -1, 1, 0},
          {L"Opacity", L"Opacity", nullptr, nullptr, nullptr, Rule::Clamp, -1, 1, -1}}},
        {"Exposure",
         L"Exposure",
         kRippleDescription,
         {{L"Exposure", L"Exposure", nullptr, nullptr, nullptr, Rule::Clamp, -2, 2, 0},
          {L"Contrast", L"Contrast", nullptr, nullptr, nullptr, Rule::Clamp, -1, 1, 0}}},
        {"Vibrance",
         L"Vibrance",
         kRippleDescription,
         {{L"Hue", L"Hue", L"0.0", nullptr, nullptr, Rule::Clamp, -1, 1, 0},
          {L"Saturation", L"Saturation", L"0.0", nullptr, nullptr, Rule::Clamp, -1, 1, 0},
          {L"Lightness", L"Lightness", L"0.0", nullptr, nullptr, Rule::Clamp, -1, 1, 0},
          {L"Vibrance", L"Vibrance", L"0.0", nullptr, nullptr, Rule::Clamp, -1, 1, 0}}},
        {"Vignette",
         L"Vignette",
         kRippleDescription,
         {{L"Strength", L"Strength", nullptr, nullptr, nullptr, Rule::Clamp, -1, 1, 0},
          {L"Distance", L"Distance", nullptr, nullptr, nullptr, Rule::Distance, -1, 1, 0},
          {L"Shape", L"Shape", nullptr, nullptr, nullptr, Rule::Shape, 0, 2, 0}}},
        {"Reflection",
         L"Reflection",
         L"Adds a reflection effect that can be animated",
         {{L"Height", L"Height", L"0.01", L"1.0", L"0.5", Rule::Clamp, 0.01f, 0.99f, 0.5f}}},
        {"TVWall",
         L"TV Wall",
         L"Adds a TV wall effect that can be animated",
         {{L"Number", L"Number", L"0.0", L"5.0", L"0.0", Rule::Clamp, 0, 5, 0}}},
        {"VerticalDivide",
         L"Vertical Divide",
         L"Adds a vertical divide effect that can be animated",
         {{L"Number", L"Number", L"0.0", L"10.0", L"0.0", Rule::Clamp, 0, 9, 0}}},
        {"PartialMosaic",
         L"Partial Mosaic",
         L"Adds a partial mosaic effect that can be animated",
         {{L"Width", L"Width", L"0.0", L"1000.0", L"0.0", Rule::Clamp, 0, 0.5f, 0},
          {L"Height", L"Height", L"0.0", L"1000.0", L"0.0", Rule::Clamp, 0, 0.5f, 0},
          {L"Degree", L"Degree", L"0.0", L"1000.0", L"0.0", Rule::Clamp, 0, 1, 0}}},
        {"Emboss",
         L"Emboss",
         kRippleDescription,
         {{L"Azimuth", L"Azimuth", nullptr, nullptr, nullptr, Rule::Clamp, -1, 1, 0},
          {L"Elevation", L"Elevation", nullptr, nullptr, nullptr, Rule::Clamp, -1, 1, 0},
          {L"Weight", L"Weight", nullptr, nullptr, nullptr, Rule::Clamp, -1, 1, 0}}},
        {"HueShift",
         L"Hue Shift",
         L"Adds a hue shift effect that can be animated",
         {{L"Hue", L"Hue", L"0.0", L"100.0", L"95.0", Rule::Clamp, 0, 100, 0}}},
        {"Mirror",
         L"Mirror",
         L"Adds a mirror effect that can be animated",
         {{L"Axis", L"Axis", L"0.0", L"1000.0", L"0.0", Rule::Clamp, -1, 1, 0},
          {L"Horizontal", L"Horizontal", nullptr, nullptr, L"1", Rule::Int, 0, 0, 1}}},
        {"ColorFence",
         L"Color Fence",
         L"Adds a color fence effect that can be animated",
         {{L"degree", L"degree", L"0.0", L"1000.0", L"0.0", Rule::Clamp, 1, 100, 0}}},
        {"Season",
         L"Four Season",
         L"Adds a four season that can be animated",
         {{L"Vertical", L"Vertical", L"0.0", L"5.0", L"0.0", Rule::Clamp, 0, 1, 0}}},
        {"Shake",
         L"Shake",
         L"Adds a shake effect that can be animated",
         {{L"Progress", L"Progress", L"0.0", L"1.0", L"0.0", Rule::Clamp, 0, 1, 0},
          {L"Degree", L"Degree", L"1.0", L"10.0", L"3.0", Rule::Clamp, 1, 10, 5}}},
        {"Pane",
         L"Pane",
         L"Adds a pane effect that can be animated",
         {{L"Progress", L"Progress", L"0.0", L"1.0", L"0.0", Rule::Clamp, 0, 1, 0},
          {L"Width", L"Width", L"0.0", L"1.0", L"0.5", Rule::Clamp, 0, 1, 0.5f}}},
        {"RemoveColor",
         L"Remove a Color",
         L"Adds a remove a color effect that can be animated",
         {{L"Red", L"Red", L"0.0", L"1.0", L"0.0", Rule::Clamp, 0, 1, 0},
          {L"Green", L"Green", L"0.0", L"1.0", L"0.0", Rule::Clamp, 0, 1, 0},
          {L"Blue", L"Blue", L"0.0", L"1.0", L"0.0", Rule::Clamp, 0, 1, 0},
          {L"Tolerance", L"Tolerance", L"0.0", L"1.0", L"0.0", Rule::Clamp, 0, 1, 0},
          {L"Softness", L"Softness", L"0.0", L"1.0", L"0.0", Rule::Clamp, 0, 1, 0},
          {L"Invert", L"Invert", L"0.0", L"1.0", L"0.0", Rule::Invert, 0, 0, 0}}},
    };
    return table;
}

// The description a class must register, written out from the expected table.
std::wstring ExpectedXml(const Expected& e) {
    // The whole text is compared as one string, so spaces between tags and the order of the
    // entries count as much as the values.
    std::wstring xml = L"<?xml version = '1.0'?> <Effect> <!--System Properties--> <Property "
                       L"name = 'DisplayName' type = 'string' value = '";
    xml += e.display;
    xml += L"'/> <Property name = 'Author' type = 'string' value = 'Microsoft Corporation'/> "
           L"<Property name = 'Category' type = 'string' value = 'Stylize'/> <Property name = "
           L"'Description' type = 'string' value = '";
    xml += e.description;
    xml += L"'/> <Inputs> <Input name = 'Source'/> </Inputs> <!--Custom Properties go here--> ";
    for (const Property& p : e.properties) {
        // Only the Int rule registers an integer. Invert stores just 0 or 1 but is still a float
        // property.
        const std::wstring type = p.rule == Rule::Int ? L"int32" : L"float";
        xml += L"<Property name = '" + std::wstring(p.name) + L"' type = '" + type + L"'> ";
        if (p.display)
            xml += L"<Property name = 'DisplayName' type = 'string' value = '" +
                   std::wstring(p.display) + L"'/> ";
        // Adds one sub-property with the type of its parent, or nothing for a null text. Scale of
        // PortionMosaic thus gets a Default but neither Min nor Max.
        auto sub = [&](const wchar_t* key, const wchar_t* value) {
            if (value)
                xml += L"<Property name = '" + std::wstring(key) + L"' type = '" + type +
                       L"' value = '" + value + L"'/> ";
        };
        sub(L"Min", p.min);
        sub(L"Max", p.max);
        sub(L"Default", p.def);
        xml += L"</Property> ";
    }
    return xml + L"</Effect>";
}

// What a set function must store for v.
float StoredFor(const Property& p, float v) {
    // NaN has to be tested by itself: it fails both comparisons and would otherwise pass through
    // unchanged.
    auto clamp = [](float x, float lo, float hi) {
        return std::isnan(x) || x < lo ? lo : x > hi ? hi : x;
    };
    switch (p.rule) {
    case Rule::Clamp:
        return clamp(v, p.lo, p.hi);
    case Rule::Distance:
        // Scaled first and clamped after: 1 is stored as 0.7, and 2 becomes 1.4 and is stored as
        // 1.
        return clamp(0.7f * v, -1.f, 1.f);
    case Rule::Shape:
        // Shifted first and clamped after: -0.5 is stored as 0, 1 as 1.5, and 1.5 already reaches
        // the upper bound of 2.
        return clamp(v + 0.5f, 0.f, 2.f);
    case Rule::Invert:
        // A threshold and not a rounding: 0.99 gives 0. NaN fails the comparison and gives 0 as
        // well.
        return v >= 1.f ? 1.f : 0.f;
    default:
        // Stored as given, so NaN stays NaN and the caller has to compare it with isnan.
        return v;
    }
}

// --- the classes themselves, in the order of the table --------------------------------------

struct ClassOps {
    // One class flattened to constants and function pointers, so that the tests can loop over
    // classes that share no type they could be held by.
    const char* name;
    CLSID classId;
    GUID shaderId;
    const wchar_t* xml;
    const wchar_t* shaderFile;
    UINT32 slots;
    HRESULT (*registerOn)(ID2D1Factory1*);
    HRESULT (*createInstance)(IUnknown**);
    const float* (*constants)(IUnknown*);
    ComPtr<ID2D1Effect> (*create)(CDirect2DContextWrapper&);
};

template <class E>
ClassOps OpsOf(const char* name) {
    return {name,
            E::kClassId,
            E::kShaderId,
            E::kXml,
            E::kShaderFile,
            E::SlotCount(),
            &E::Register,
            &E::CreateInstance,
            [](IUnknown* u) {
                // static_cast checks nothing, so the pointer must be the IUnknown of an E, as the
                // createInstance of the same entry returns it. The constants belong to that
                // instance and must not be read after its last Release.
                return static_cast<E*>(static_cast<ID2D1EffectImpl*>(u))->GetConstants();
            },
            &CreateCustomD2DEffect<E>};
}

const std::vector<ClassOps>& Classes() {
#define RF_OPS(Name) OpsOf<CD2DEffect##Name>(#Name),
    // The macro list makes one entry per class, in list order.
    // IdentifiersAreDistinctAndClassesLiveSideBySide picks the pane and the mirror by their
    // position here, so a changed order has to be followed there.
    static const std::vector<ClassOps> classes = {RF_ADJUSTMENT_EFFECTS(RF_OPS)};
#undef RF_OPS
    return classes;
}

const Expected& ExpectedOf(const ClassOps& c) {
    for (const Expected& e : ExpectedClasses())
        if (std::string(e.name) == c.name)
            return e;
    // A class without a row in the table ends the test with its name as the message.
    throw std::runtime_error(c.name);
}

class AdjustmentEffectsTest : public EffectsTest {};

} // namespace

TEST_F(AdjustmentEffectsTest, DescriptionsAsRegistered) {
    // Both sizes are checked because the lookup goes from class to row only: a row whose class is
    // gone would otherwise go unnoticed.
    ASSERT_EQ(Classes().size(), 18u);
    ASSERT_EQ(ExpectedClasses().size(), 18u);
    ComPtr<ID2D1Factory1> factory = wrapper->GetFactory();
    for (const ClassOps& c : Classes()) {
        SCOPED_TRACE(c.name);
        const Expected& e = ExpectedOf(c);
        EXPECT_EQ(std::wstring(c.xml), ExpectedXml(e));
        // The name is plain ASCII, so widening it character by character is enough; Pane must give
        // D2DEffectPane.cso.
        EXPECT_EQ(std::wstring(c.shaderFile),
                  L"D2DEffect" + std::wstring(c.name, c.name + std::strlen(c.name)) + L".cso");
        // Each property takes one slot of the constant block, the mirror's integer included, which
        // is also why each value size below is 4 bytes.
        EXPECT_EQ(c.slots, e.properties.size());
        EXPECT_EQ(c.registerOn(factory.Get()), S_OK);
        EXPECT_EQ(c.registerOn(factory.Get()), S_OK) << "a repeated registration";
        EXPECT_EQ(c.registerOn(nullptr), E_POINTER);
        ComPtr<ID2D1Effect> effect = c.create(*wrapper);
        ASSERT_TRUE(effect);
        ASSERT_EQ(effect->GetPropertyCount(), e.properties.size());
        for (UINT32 i = 0; i < effect->GetPropertyCount(); ++i)
            EXPECT_EQ(effect->GetValueSize(i), 4u);
        EXPECT_EQ(effect->GetInputCount(), 1u);
    }
}

TEST_F(AdjustmentEffectsTest, SetRulesAtAndBeyondTheirBounds) {
    for (const ClassOps& c : Classes()) {
        SCOPED_TRACE(c.name);
        const Expected& e = ExpectedOf(c);
        ComPtr<ID2D1Effect> effect = c.create(*wrapper);
        ASSERT_TRUE(effect);
        for (UINT32 i = 0; i < e.properties.size(); ++i) {
            const Property& p = e.properties[i];
            SCOPED_TRACE(i);
            if (p.rule == Rule::Int) {
                // Integers are not clamped, so both ends of the range must come back as they were
                // set.
                for (const std::int32_t v : {-3, 0, 1, 7, std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max()}) {
                    EXPECT_EQ(effect->SetValue(i, v), S_OK);
                    EXPECT_EQ(effect->GetValue<std::int32_t>(i), v);
                }
                EXPECT_EQ(effect->SetValue(i, std::int64_t(5)), E_INVALIDARG);
                // The refused 8-byte set must leave the last accepted value, which is the maximum
                // because it stands last in the loop.
                EXPECT_EQ(effect->GetValue<std::int32_t>(i),
                          std::numeric_limits<std::int32_t>::max());
                continue;
            }
            // Each bound is tried itself, one step of float precision outside and a whole unit
            // outside. The fixed values in between hit the thresholds of the Distance, Shape and
            // Invert rules.
            const float values[] = {p.lo - 1.f,
                                    p.lo,
                                    std::nextafter(p.lo, -kInf),
                                    p.hi,
                                    p.hi + 1.f,
                                    std::nextafter(p.hi, kInf),
                                    (p.lo + p.hi) / 2,
                                    0.99f,
                                    1.f,
                                    1.4f,
                                    2.f,
                                    5.f,
                                    -0.5f,
                                    kNaN,
                                    kInf,
                                    -kInf,
                                    1e30f};
            for (const float v : values) {
                SCOPED_TRACE(v);
                EXPECT_EQ(effect->SetValue(i, v), S_OK);
                const float stored = effect->GetValue<float>(i);
                // StoredFor does its arithmetic in float like the stored value, so the results can
                // be compared exactly.
                const float want = StoredFor(p, v);
                if (std::isnan(want))
                    EXPECT_TRUE(std::isnan(stored));
                else
                    EXPECT_EQ(stored, want);
            }
            // Gives the property a known state before the refused sets. What is kept is the stored
            // form of 0.25, such as 1 for degree of ColorFence or 0 for Invert.
            EXPECT_EQ(effect->SetValue(i, 0.25f), S_OK);
            const float before = effect->GetValue<float>(i);
            EXPECT_EQ(effect->SetValue(i, 0.75), E_INVALIDARG) << "8 bytes";
            EXPECT_EQ(effect->SetValue(i, std::uint16_t(1)), E_INVALIDARG) << "2 bytes";
            EXPECT_EQ(effect->GetValue<float>(i), before) << "the old value is kept";
        }
    }
}

TEST_F(AdjustmentEffectsTest, EdgeCasesOfTheSetRules) {
    // Returns what the effect holds after the set, not the value passed in. The result of SetValue
    // was already checked by the test above.
    auto stored = [&](ComPtr<ID2D1Effect> effect, UINT32 index, float v) {
        effect->SetValue(index, v);
        return effect->GetValue<float>(index);
    };
    auto portion = CreateCustomD2DEffect<CD2DEffectPortionMosaic>(*wrapper);
    auto divide = CreateCustomD2DEffect<CD2DEffectVerticalDivide>(*wrapper);
    auto fence = CreateCustomD2DEffect<CD2DEffectColorFence>(*wrapper);
    auto remove = CreateCustomD2DEffect<CD2DEffectRemoveColor>(*wrapper);
    auto vignette = CreateCustomD2DEffect<CD2DEffectVignette>(*wrapper);
    ASSERT_TRUE(portion && divide && fence && remove && vignette);
    // Height of the portion mosaic may go up to 1.5, while Left, checked two lines further down,
    // stops at 1.
    EXPECT_EQ(stored(portion, 3, 1.4f), 1.4f);
    EXPECT_EQ(stored(portion, 3, 2.f), 1.5f);
    EXPECT_EQ(stored(portion, 0, 1.4f), 1.f);
    // The description of VerticalDivide registers a maximum of 10.0, but the set function stops at
    // 9.
    EXPECT_EQ(stored(divide, 0, 10.f), 9.f);
    EXPECT_EQ(stored(fence, 0, 0.f), 1.f);
    EXPECT_EQ(stored(remove, 5, 0.99f), 0.f);
    EXPECT_EQ(stored(remove, 5, 1.f), 1.f);
    EXPECT_EQ(stored(remove, 5, 5.f), 1.f);
    EXPECT_EQ(stored(vignette, 2, -0.5f), 0.f);
    EXPECT_EQ(stored(vignette, 2, 1.5f), 2.f);
    EXPECT_EQ(stored(vignette, 1, 2.f), 1.f);
    EXPECT_EQ(stored(vignette, 1, 1.f), 0.7f) << "read back as stored";
}

TEST_F(AdjustmentEffectsTest, TheMirrorsIntegerSlotKeepsItsBits) {
    IUnknown* unknown = nullptr;
    ASSERT_EQ(CD2DEffectMirror::CreateInstance(&unknown), S_OK);
    const std::int32_t minus3 = -3;
    // Calls the class's own property functions on a bare instance, without an effect around it. A
    // wrong size and a null pointer must both be refused, and the later get shows that -3 survived
    // them.
    EXPECT_EQ(CD2DEffectMirror::SetIntProperty(unknown, reinterpret_cast<const BYTE*>(&minus3), 4),
              S_OK);
    EXPECT_EQ(CD2DEffectMirror::SetIntProperty(unknown, reinterpret_cast<const BYTE*>(&minus3), 2),
              E_INVALIDARG);
    EXPECT_EQ(CD2DEffectMirror::SetIntProperty(unknown, nullptr, 4), E_INVALIDARG);
    std::int32_t back = 0;
    UINT32 size = 0;
    EXPECT_EQ(CD2DEffectMirror::GetIntProperty(unknown, reinterpret_cast<BYTE*>(&back), 4, &size),
              S_OK);
    EXPECT_EQ(back, -3);
    EXPECT_EQ(size, 4u);
    // Two bytes cannot hold the integer, so the get must fail instead of writing past the buffer.
    BYTE small[2];
    EXPECT_EQ(CD2DEffectMirror::GetIntProperty(unknown, small, 2, &size), HRESULT(0x8007007A));
    // Cleared so that the 4 checked below can only have been written by the size-only call.
    size = 0;
    EXPECT_EQ(CD2DEffectMirror::GetIntProperty(unknown, nullptr, 0, &size), S_OK);
    EXPECT_EQ(size, 4u) << "a size-only get";
    // Horizontal is the mirror's second property, hence the + 1. The block is typed as float, so
    // the bytes are copied out; they must be those of the integer -3 and not of -3.0f.
    std::int32_t slot;
    std::memcpy(
        &slot,
        static_cast<CD2DEffectMirror*>(static_cast<ID2D1EffectImpl*>(unknown))->GetConstants() + 1,
        4);
    EXPECT_EQ(slot, -3) << "the block holds the integer's own bytes";
    // CreateInstance handed over a reference, and the block read above is gone with it.
    unknown->Release();
}

TEST_F(AdjustmentEffectsTest, MadeValuesAndTheConstantBlock) {
    for (const ClassOps& c : Classes()) {
        SCOPED_TRACE(c.name);
        const Expected& e = ExpectedOf(c);
        IUnknown* unknown = nullptr;
        ASSERT_EQ(c.createInstance(&unknown), S_OK);
        // Points into the instance, so the checks have to come before the Release below.
        const float* block = c.constants(unknown);
        for (UINT32 i = 0; i < e.properties.size(); ++i) {
            const Property& p = e.properties[i];
            if (p.rule == Rule::Int) {
                std::int32_t v;
                std::memcpy(&v, block + i, 4);
                EXPECT_EQ(v, std::int32_t(p.made));
            } else {
                EXPECT_EQ(block[i], p.made) << i;
            }
        }
        unknown->Release();

        // Created on a context, the effect keeps its made values, not the registered defaults.
        ComPtr<ID2D1Effect> effect = c.create(*wrapper);
        ASSERT_TRUE(effect);
        // The hue shift must read 0 although it registers 95.0, and Degree of Shake must read 5
        // although it registers 3.0.
        for (UINT32 i = 0; i < e.properties.size(); ++i) {
            if (e.properties[i].rule == Rule::Int)
                EXPECT_EQ(effect->GetValue<std::int32_t>(i), std::int32_t(e.properties[i].made));
            else
                EXPECT_EQ(effect->GetValue<float>(i), e.properties[i].made) << i;
        }
    }
}

// --- the kernels -----------------------------------------------------------------------------

namespace {

using Px = std::array<double, 4>; // premultiplied r, g, b, a

// An image in bitmap rows (row 0 the picture's bottom), pixels premultiplied.
struct Plane {
    int w = 0, h = 0;
    std::vector<Px> px;
    Px At(long x, long y) const {
        // Outside the image there is transparent black. Shake and Mirror rely on it where a source
        // position falls off the picture.
        if (x < 0 || y < 0 || x >= w || y >= h)
            return {0, 0, 0, 0};
        // Widened before the multiplication, so that the index is not computed in int.
        return px[std::size_t(y) * w + x];
    }
    // Picture coordinates: qy from the top.
    Px Pic(long px_, long qy) const { return At(px_, h - 1 - qy); }
};

// The test card: grey and colour ramps, greys, saturated colours, semi-transparent and
// transparent pixels; 8-bit premultiplied values (as 0xAARRGGBB).
std::vector<UINT32> Card(int w, int h) {
    static const UINT32 saturated[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF00FFFF,
                                       0xFFFF00FF, 0xFFFFFF00, 0xFFFF8000, 0xFF8000FF};
    std::vector<UINT32> card(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Unsigned arithmetic wraps without undefined behaviour, so the same position gives
            // the same pixel on each run and on each platform.
            const UINT32 hash = UINT32(x * 73856093u) ^ UINT32(y * 19349663u) ^ 0x5bd1e995u;
            // Runs from 0 in the first column to 255 in the last. A card one pixel wide takes 128,
            // since the formula would divide by zero.
            const UINT32 ramp = w > 1 ? UINT32(x * 255 / (w - 1)) : 128;
            UINT32 p;
            // Bands three pixels wide that shift with each row, so that different kinds of pixels
            // become neighbours in both directions. A 1x1 card has the grey ramp alone.
            switch ((x / 3 + y) % 7) {
            case 0:
                p = 0xFF000000 | ramp * 0x010101;
                break;
            case 1:
                p = saturated[(x + 2 * y) % 8];
                break;
            case 2: { // semi-transparent
                // Alpha lies between 1 and 254. Each channel is taken modulo a + 1 and so cannot
                // exceed alpha, as premultiplied colour requires.
                const UINT32 a = 1 + hash % 254;
                p = a << 24 | (hash >> 8) % (a + 1) << 16 | (hash >> 12) % (a + 1) << 8 |
                    (hash >> 16) % (a + 1);
                break;
            }
            case 3:
                // Transparent and mid-grey pixels alternate like a chessboard, so a kernel that
                // reads neighbours meets alpha 0 right beside opaque colour.
                p = (x + y) % 2 ? 0 : 0xFF808080;
                break;
            case 4:
                p = 0xFF000000 | (hash & 0xFFFFFF);
                break;
            case 5:
                p = 0xFF000000 | ramp << 16 | (255 - ramp) << 8 | (y * 37) % 256;
                break;
            default:
                // Almost white or almost black, where a small gain or lift already reaches the
                // clamp.
                p = 0xFF000000 | ((hash % 2) ? 0xFAFAFA : 0x050505);
            }
            card[std::size_t(y) * w + x] = p;
        }
    return card;
}

Plane ImageOf(const std::vector<UINT32>& argb, int w, int h) {
    Plane img{w, h, {}};
    for (const UINT32 p : argb)
        img.px.push_back({Channel(p, 2) / 255.0, Channel(p, 1) / 255.0, Channel(p, 0) / 255.0,
                          Channel(p, 3) / 255.0});
    return img;
}

double Clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}
double Toward(double v, double amount) {
    // Moves towards 1 for a positive amount and towards 0 for a negative one, reaching it at 1 or
    // -1. From 0.4, an amount of 0.5 gives 0.7 and one of -0.3 gives 0.28.
    return amount >= 0 ? v + (1 - v) * amount : v * (1 + amount);
}

// A colour look on the un-premultiplied colour; alpha kept unless the look changes it.
Px Colour(Px p, const std::function<void(double c[3], double& a)>& look) {
    // A transparent pixel has no colour to recover, and dividing by its alpha would give NaN.
    if (!(p[3] > 0))
        return {0, 0, 0, 0};
    double a = p[3];
    double c[3] = {Clamp01(p[0] / a), Clamp01(p[1] / a), Clamp01(p[2] / a)};
    look(c, a);
    // Uses the alpha as the look left it, so a look that lowers alpha also scales the
    // premultiplied colour.
    return {c[0] * a, c[1] * a, c[2] * a, a};
}

void ToHsl(const double c[3], double& h, double& s, double& l) {
    const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    l = (mx + mn) / 2;
    const double d = mx - mn;
    // Grey has no hue, and both divisions by d further down need it to be above zero.
    if (d <= 0) {
        h = s = 0;
        return;
    }
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    // Hue in sixths of the circle, measured from the largest channel; adding 6 keeps reds with
    // more blue than green from going negative. (1, 0.5, 0) gives l = 0.5, s = 1 and h = 0.5,
    // which the last line turns into 1/12.
    if (mx == c[0])
        h = (c[1] - c[2]) / d + (c[1] < c[2] ? 6 : 0);
    else if (mx == c[1])
        h = (c[2] - c[0]) / d + 2;
    else
        h = (c[0] - c[1]) / d + 4;
    h /= 6;
}
void FromHsl(double h, double s, double l, double c[3]) {
    if (s <= 0) {
        c[0] = c[1] = c[2] = Clamp01(l);
        return;
    }
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    // One wrap is enough, as h is between 0 and 1 and is shifted by a third at most. For h = 1/12,
    // s = 1, l = 0.5, q is 1 and p is 0: red at 5/12 gives 1, green at 1/12 gives 0.5, and blue at
    // -1/4 wraps to 3/4 and gives 0.
    auto ch = [&](double t) {
        t = t < 0 ? t + 1 : t > 1 ? t - 1 : t;
        return t < 1.0 / 6   ? p + (q - p) * 6 * t
               : t < 0.5     ? q
               : t < 2.0 / 3 ? p + (q - p) * (2.0 / 3 - t) * 6
                             : p;
    };
    c[0] = Clamp01(ch(h + 1.0 / 3));
    c[1] = Clamp01(ch(h));
    c[2] = Clamp01(ch(h - 1.0 / 3));
}
double Frac(double v) {
    // floor and not truncation, so negative values wrap upwards as well: -0.25 gives 0.75, as a
    // hue turned backwards needs.
    return v - std::floor(v);
}
double Luma(const double c[3]) {
    // The weights add up to 1, so a grey keeps its own value.
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
}

// The looks, k the constants as stored. x, y in bitmap rows.
using LookOf = std::function<Px(const Plane&, const std::vector<double>& k, long x, long y)>;

const std::map<std::string, LookOf>& Looks() {
    // Keyed by class name and looked up with at(), which throws for a class without a look. The
    // looks that move pixels return them still premultiplied; the colour looks go through Colour.
    static const std::map<std::string, LookOf> looks = {
        {"RGB",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             return Colour(in.At(x, y), [&](double c[3], double&) {
                 for (int i = 0; i < 3; ++i)
                     c[i] = Clamp01(Toward(c[i], k[i]));
             });
         }},
        {"BlackAndWhite",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             return Colour(in.At(x, y), [&](double c[3], double&) {
                 // The weighted sum plus the brightness is the grey, and the size of k[4] says how
                 // far to go towards it. Its sign has no effect, so the made value of -1 means
                 // fully grey.
                 const double g = Clamp01(k[0] * c[0] + k[1] * c[1] + k[2] * c[2] + k[3]);
                 for (int i = 0; i < 3; ++i)
                     c[i] = c[i] + (g - c[i]) * std::fabs(k[4]);
             });
         }},
        {"Exposure",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             return Colour(in.At(x, y), [&](double c[3], double&) {
                 // k[0] counts in doublings, and k[1] stretches around the middle. With k = (1,
                 // 0.5), 0.3 becomes 0.6 and then 0.1 x 1.5 + 0.5 = 0.65. A contrast of -1
                 // flattens everything to 0.5.
                 for (int i = 0; i < 3; ++i)
                     c[i] = Clamp01((c[i] * std::exp2(k[0]) - 0.5) * (1 + k[1]) + 0.5);
             });
         }},
        {"Vibrance",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             return Colour(in.At(x, y), [&](double c[3], double&) {
                 double h, s, l;
                 ToHsl(c, h, s, l);
                 // A setting of 1 or -1 turns the hue by half the circle, and Frac brings it back
                 // into range.
                 h = Frac(h + k[0] / 2);
                 s = Clamp01(Toward(s, k[1]));
                 // The gain shrinks as saturation grows, so pale colours change more. With k[3] =
                 // 0.5, 0.2 becomes 0.28, while 0.9 becomes just 0.945. It works on the saturation
                 // already changed by k[1], so the order of these lines matters.
                 s = Clamp01(s * (1 + k[3] * (1 - s)));
                 l = Clamp01(Toward(l, k[2]));
                 FromHsl(h, s, l, c);
             });
         }},
        {"Vignette",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             // Distance of the pixel's centre from the middle of the picture, as a share of the
             // half width. With a width of 4, the outer columns are both at 0.75.
             const double u = std::fabs(2 * (x + 0.5) / in.w - 1);
             const double v = std::fabs(2 * ((in.h - 1 - y) + 0.5) / in.h - 1);
             // The exponent shapes the outline: k[2] = 0 gives 1, a diamond; 0.5 gives 2, an
             // ellipse; 2 gives 5, close to a rectangle. The falloff starts at r0, which lies
             // between 0.2 and 1 for the stored range of k[1], so 1.5 - r0 below stays positive.
             const double e = 1 + 2 * k[2], r0 = 0.6 + 0.4 * k[1];
             const double r = std::pow(std::pow(u, e) + std::pow(v, e), 1 / e);
             double f = Clamp01((r - r0) / (1.5 - r0));
             // Eases the ramp in and out, so it starts and ends without a visible edge.
             f = f * f * (3 - 2 * f);
             // A positive strength darkens towards black and a negative one lightens towards
             // white.
             return Colour(in.At(x, y), [&](double c[3], double&) {
                 for (int i = 0; i < 3; ++i)
                     c[i] = k[0] >= 0 ? c[i] * (1 - k[0] * f) : c[i] + (1 - c[i]) * -k[0] * f;
             });
         }},
        {"RemoveColor",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             return Colour(in.At(x, y), [&](double c[3], double& a) {
                 // Divided by 3, so the distance from black to white is 1 and tolerance and
                 // softness use the same scale.
                 const double d = std::sqrt((std::pow(c[0] - k[0], 2) + std::pow(c[1] - k[1], 2) +
                                             std::pow(c[2] - k[2], 2)) /
                                            3);
                 // On the edge of a hard key either side is right.
                 if (!(k[4] > 0) && d > 0 && std::fabs(d - k[3]) < 1e-6)
                     a = std::numeric_limits<double>::quiet_NaN();
                 // With softness, the kept share rises from the tolerance on: tolerance 0.1,
                 // softness 0.05 and distance 0.12 keep 0.4. Without it, a pixel is kept only
                 // beyond the tolerance, and the division by zero is avoided.
                 double keep = k[4] > 0 ? Clamp01((d - k[3]) / k[4]) : d > k[3] ? 1 : 0;
                 if (k[5] >= 0.5)
                     keep = 1 - keep;
                 // An alpha marked NaN above stays NaN even when multiplied by 0, and Check leaves
                 // such pixels out.
                 a *= keep;
             });
         }},
        {"HueShift",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             return Colour(in.At(x, y), [&](double c[3], double&) {
                 double h, s, l;
                 ToHsl(c, h, s, l);
                 // A grey pixel has no hue to turn and stays as it is. Whole turns drop out of the
                 // shift, so 2.75 acts like 0.75.
                 if (s > 0)
                     FromHsl(Frac(h + Frac(k[0])), s, l, c);
             });
         }},
        {"Season",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             static const double gain[4][3] = {
                 {0.95, 1.08, 0.95}, {1.10, 1.05, 0.90}, {1.15, 0.90, 0.70}, {0.90, 0.95, 1.15}};
             static const double lift[4][3] = {
                 {0.02, 0.04, 0}, {0.03, 0.02, 0}, {0.04, 0.01, 0}, {0, 0.02, 0.05}};
             // Spreads the setting over the three steps between four seasons. 0.5 gives t = 1.5,
             // halfway from season 1 to season 2. At 1, t is 3, and limiting first to 2 keeps
             // first + 1 inside the tables while the weight becomes 1.
             const double t = 3 * k[0];
             const int first = std::min(int(t), 2);
             return Colour(in.At(x, y), [&](double c[3], double&) {
                 double out[2][3];
                 for (int j = 0; j < 2; ++j) {
                     const int i = first + j;
                     double s[3] = {c[0], c[1], c[2]};
                     // The last season is also drained halfway towards grey. Luma is taken from c,
                     // which this loop does not change, so each channel moves towards the same
                     // grey.
                     if (i == 3)
                         for (double& v : s)
                             v = (v + Luma(c)) / 2;
                     for (int ch = 0; ch < 3; ++ch)
                         out[j][ch] = Clamp01(s[ch] * gain[i][ch] + lift[i][ch]);
                 }
                 for (int ch = 0; ch < 3; ++ch)
                     c[ch] = out[0][ch] + (out[1][ch] - out[0][ch]) * (t - first);
             });
         }},
        {"Emboss",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             const Px own = in.At(x, y);
             if (!(own[3] > 0))
                 return Px{0, 0, 0, 0};
             auto luma = [&](long xx, long yy) {
                 // Neighbours beyond the border repeat the edge pixel. The transparent black that
                 // At gives there would put a false relief along the frame.
                 const Px p =
                     in.At(std::clamp<long>(xx, 0, in.w - 1), std::clamp<long>(yy, 0, in.h - 1));
                 if (!(p[3] > 0))
                     return 0.0;
                 const double c[3] = {Clamp01(p[0] / p[3]), Clamp01(p[1] / p[3]),
                                      Clamp01(p[2] / p[3])};
                 return Luma(c);
             };
             const double gx = luma(x + 1, y) - luma(x - 1, y);
             const double gy = luma(x, y - 1) - luma(x, y + 1); // picture rows run downward
             const double theta = std::numbers::pi * k[0];
             // Maps the elevation from -1..1 to 0..90 degrees. At 1 the cosine is 0, and the whole
             // picture becomes the flat middle grey.
             const double phi = std::numbers::pi * (k[1] + 1) / 4;
             // Without a slope the result is 0.5. The light's direction theta decides which slopes
             // turn lighter and which darker.
             const double g = Clamp01(0.5 + (2 + 2 * k[2]) * std::cos(phi) *
                                                (gx * std::cos(theta) + gy * std::sin(theta)) / 2);
             return Px{g * own[3], g * own[3], g * own[3], own[3]};
         }},
        {"ColorFence",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             // The made value is 0, below what a set can store, so the number of steps is held at
             // 1 or more here.
             const double m = std::max(1.0, std::floor(k[0]));
             auto level = [&](long xx, long yy) {
                 const Px p = in.At(xx, yy);
                 std::array<int, 3> q{};
                 // Rounds to the nearest step, but with slightly less than a half added, so exact
                 // halves go down: 0.5 with m = 3 is 1.5 + 0.499 and gives step 1.
                 for (int i = 0; i < 3; ++i)
                     q[i] = p[3] > 0 ? int(std::floor(Clamp01(p[i] / p[3]) * m + 511.0 / 1024)) : 0;
                 return q;
             };
             const Px own = in.At(x, y);
             if (!(own[3] > 0))
                 return Px{0, 0, 0, 0};
             // A pixel is on a border when one of its four neighbours inside the image has other
             // steps. The frame itself makes no border, and a transparent neighbour counts as step
             // 0 in each channel.
             const auto q = level(x, y);
             bool border = false;
             const long dx[4] = {-1, 1, 0, 0}, dy[4] = {0, 0, -1, 1};
             for (int n = 0; n < 4; ++n) {
                 const long xx = x + dx[n], yy = y + dy[n];
                 if (xx >= 0 && yy >= 0 && xx < in.w && yy < in.h && level(xx, yy) != q)
                     border = true;
             }
             if (border)
                 return Px{0, 0, 0, own[3]};
             return Px{q[0] / m * own[3], q[1] / m * own[3], q[2] / m * own[3], own[3]};
         }},
        {"PortionMosaic",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             const long qy = in.h - 1 - y;
             // The block size is Degree times Scale times a tenth of the width: 10 pixels for a
             // width of 100 and both at 1. Below 2 pixels the picture stays as it is.
             const double f = k[4] * k[5] * in.w / 10;
             const long n = f >= 2 ? long(std::min(f, double(in.w))) : 1;
             const double x0 = k[0] * in.w, x1 = (k[0] + k[2]) * in.w;
             const double y0 = k[1] * in.h, y1 = (k[1] + k[3]) * in.h;
             // The pixel's centre decides, with the left and top edges inside and the right and
             // bottom ones outside.
             if (n < 2 || x + 0.5 < x0 || x + 0.5 >= x1 || qy + 0.5 < y0 || qy + 0.5 >= y1)
                 return in.At(x, y);
             // The grid starts at the rectangle's corner rounded down, not at the picture's. Each
             // block shows its middle pixel: 13 pixels in, with n = 10, reads 10 + 5 = 15, held
             // inside the picture at the last column and row.
             const long gx = long(std::floor(x0)), gy = long(std::floor(y0));
             return in.Pic(std::min(gx + (x - gx) / n * n + n / 2, long(in.w - 1)),
                           std::min(gy + (qy - gy) / n * n + n / 2, long(in.h - 1)));
         }},
        {"PartialMosaic",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             const long qy = in.h - 1 - y;
             // Here the grid starts at the picture's top left corner. A block is a fifth of the
             // setting times the side, 10 pixels for 0.5 of 100, and at least 1, since x / bw
             // would otherwise divide by zero.
             const long bw = std::max(1L, long(k[0] * in.w / 5));
             const long bh = std::max(1L, long(k[1] * in.h / 5));
             const Px own = in.At(x, y);
             const Px m = in.Pic(std::min(x / bw * bw + bw / 2, long(in.w - 1)),
                                 std::min(qy / bh * bh + bh / 2, long(in.h - 1)));
             Px out;
             // Alpha is mixed along with the colour, which is right because both pixels are
             // premultiplied.
             for (int i = 0; i < 4; ++i)
                 out[i] = own[i] + (m[i] - own[i]) * k[2];
             return out;
         }},
        {"Reflection",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             const long qy = in.h - 1 - y;
             // The top s rows stay, and the rows below show them upside down. With s = 3, rows 3,
             // 4 and 5 read 2, 1 and 0, and from row 6 on the top row repeats.
             const long s = std::max(1L, long(std::floor(k[0] * in.h)));
             return in.Pic(x, qy < s ? qy : std::max(2 * s - 1 - qy, 0L));
         }},
        {"TVWall",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             // Squeezes n copies into each direction in whole numbers, using twice the pixel
             // centre. With a width of 4 and n = 2, the columns read 1, 3, 1, 3; with n = 1 each
             // column reads itself.
             const long n = long(std::floor(k[0])) + 1, qy = in.h - 1 - y;
             return in.Pic((2 * x + 1) * n % (2 * in.w) / 2, (2 * qy + 1) * n % (2 * in.h) / 2);
         }},
        {"VerticalDivide",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             // The same arithmetic as the TV wall, but across the width only, so the rows stay
             // where they are.
             const long n = long(std::floor(k[0])) + 1;
             return in.At((2 * x + 1) * n % (2 * in.w) / 2, y);
         }},
        {"Mirror",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             const bool horizontal = k[1] != 0;
             // t is twice the axis position, in whole pixels, so an axis may also run through the
             // middle of a pixel. With a size of 8 and k[0] = 0, t is 8, and pixel 5 reads 8 - 1 -
             // 5 = 2.
             const long t = long(std::floor((1 + k[0]) * (horizontal ? in.w : in.h) + 0.5));
             long px = x, qy = in.h - 1 - y;
             // Refers to the coordinate that is mirrored, so one formula serves both directions.
             // It may become negative when the axis is in the first half, and Pic then gives
             // transparent black.
             long& along = horizontal ? px : qy;
             if (2 * along + 1 > t)
                 along = t - 1 - along;
             return in.Pic(px, qy);
         }},
        {"Shake",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             // The swing is Degree / 200 of the shorter side: 5 pixels for 10 and a side of 100.
             // The vertical swing runs twice as fast as the horizontal one, and both are back at
             // rest at progress 0, 0.5 and 1.
             const double a = k[1] * std::min(in.w, in.h) / 200;
             const long dx = std::lround(a * std::sin(2 * std::numbers::pi * k[0]));
             const long dy = std::lround(a * std::sin(4 * std::numbers::pi * k[0]));
             return in.Pic(x - dx, (in.h - 1 - y) - dy);
         }},
        {"Pane",
         [](const Plane& in, const std::vector<double>& k, long x, long y) {
             // The window travels from just outside the left edge, x0 = -w, to just outside the
             // right one, x0 = the width. Halfway it is centred: 8 columns and a window of 4 give
             // x0 = 2, so columns 2 to 5 show.
             const double w = k[1] * in.w, x0 = k[0] * (in.w + w) - w;
             return x + 0.5 >= x0 && x + 0.5 < x0 + w ? in.At(x, y) : Px{0, 0, 0, 0};
         }},
    };
    return looks;
}

// Effects that only move pixels, and so must give them back exactly.
bool Places(const std::string& name) {
    // PartialMosaic is left out because it mixes the block's pixel with the own one and so has to
    // round.
    static const std::set<std::string> placing = {
        "PortionMosaic", "Reflection", "TVWall", "VerticalDivide", "Mirror", "Shake", "Pane"};
    return placing.count(name) > 0;
}

// Values to set, index by index (the mirror's second as an integer); empty: none, the effect
// renders with its made values.
const std::map<std::string, std::vector<std::vector<double>>>& Settings() {
    // Values are in property order, and the first setting of each class is empty. The last one is
    // also used by EveryKernelOnAFullFrame, so it has to change the picture there.
    static const std::map<std::string, std::vector<std::vector<double>>> settings = {
        {"PortionMosaic", {{}, {0.1, 0.2, 0.6, 0.5, 1, 1}, {0.25, 0, 0.5, 1.5, 1, 2}}},
        {"RGB", {{}, {0.5, -0.3, 0.1}, {-1, 1, -0.75}}},
        {"BlackAndWhite", {{}, {0.2, 0.7, 0.1, 0.15}, {0.5, 0.5, 0.5, -0.4, 0.5}}},
        {"Exposure", {{}, {0.5, 0}, {-1.3, 0.4}, {2, -1}}},
        {"Vibrance", {{}, {0.3, 0.2, -0.1, 0.5}, {-0.8, -0.5, 0.4, -0.3}}},
        {"Vignette", {{}, {0.8, 0.2, 0}, {-0.6, -0.5, 1}, {0.9, -1, 0.75}}},
        {"Reflection", {{}, {0.3}, {0.99}}},
        {"TVWall", {{}, {1}, {2.5}, {5}}},
        {"VerticalDivide", {{}, {2}, {9}}},
        {"PartialMosaic", {{}, {0.3, 0.4, 1}, {0.5, 0.1, 0.6}}},
        {"Emboss", {{}, {0.25, 0.2, 0.5}, {-0.7, -0.6, -0.2}}},
        {"HueShift", {{}, {0.25}, {0.5}, {2.75}}},
        {"Mirror", {{}, {0.3, 1}, {-0.4, 0}, {0.5, 0}}},
        {"ColorFence", {{}, {3}, {8}}},
        {"Season", {{}, {0.2}, {0.5}, {0.9}, {1}}},
        {"Shake", {{}, {0.25, 10}, {0.37, 10}}},
        {"Pane", {{}, {0.3, 0.5}, {0.8, 0.25}}},
        {"RemoveColor",
         {{}, {0, 1, 0, 0.1, 0.05, 0}, {1, 0, 0, 0.3, 0.2, 1}, {0.5, 0.5, 0.5, 0.2, 0, 0}}},
    };
    return settings;
}

// Draws an effect through the real context and compares each pixel with the look of its class.
// Check sets the values, reads back what the effect stored and computes the reference from that,
// so the set rules do not disturb the comparison of the kernels.
class AdjustmentKernelTest : public EffectsTest {
protected:
    // Renders the effect over the card on a target of the given format; every pixel as r, g,
    // b, a in [0, 1].
    std::vector<Px> Render(ID2D1Effect* effect, const std::vector<UINT32>& card, int w, int h,
                           DXGI_FORMAT format) {
        ComPtr<ID2D1Bitmap1> source;
        // The float source gets the same values divided by 255 and reordered from BGRA to RGBA, so
        // one card serves both formats.
        if (format == DXGI_FORMAT_R32G32B32A32_FLOAT) {
            std::vector<float> values;
            for (const UINT32 p : card)
                for (const int c : {2, 1, 0, 3})
                    values.push_back(float(Channel(p, c)) / 255.f);
            source = MakeBitmap(UINT32(w), UINT32(h), format, values.data(), UINT32(w) * 16);
        } else {
            source = MakeBgra(UINT32(w), UINT32(h), card);
        }
        ComPtr<ID2D1Bitmap1> target = MakeBitmap(UINT32(w), UINT32(h), format);
        effect->SetInput(0, source.Get());
        ComPtr<ID2D1Image> output;
        effect->GetOutput(&output);
        context->SetTarget(target.Get());
        Frame([&] { context->DrawImage(output.Get()); });
        // Target and input are released after the draw, so the next render with the same effect
        // starts without this source.
        context->SetTarget(nullptr);
        effect->SetInput(0, nullptr);
        std::vector<Px> out;
        const auto bytes = Read(target.Get());
        if (format == DXGI_FORMAT_R32G32B32A32_FLOAT) {
            const float* f = reinterpret_cast<const float*>(bytes.data());
            // Sixteen bytes a pixel, already in r, g, b, a order; the 8-bit branch below has to
            // swap blue and red.
            for (std::size_t i = 0; i < bytes.size() / 16; ++i)
                out.push_back({f[4 * i], f[4 * i + 1], f[4 * i + 2], f[4 * i + 3]});
        } else {
            for (std::size_t i = 0; i < bytes.size() / 4; ++i)
                out.push_back({bytes[4 * i + 2] / 255.0, bytes[4 * i + 1] / 255.0,
                               bytes[4 * i] / 255.0, bytes[4 * i + 3] / 255.0});
        }
        return out;
    }

    // The stored constants of an effect, as the looks take them.
    static std::vector<double> Stored(ID2D1Effect* effect, const std::string& name) {
        // The looks take the values back from the effect, with the clamps applied and rounded to
        // float, because those are the numbers the kernel works with.
        std::vector<double> k;
        for (UINT32 i = 0; i < effect->GetPropertyCount(); ++i)
            k.push_back(name == "Mirror" && i == 1 ? double(effect->GetValue<std::int32_t>(i))
                                                   : double(effect->GetValue<float>(i)));
        return k;
    }

    static void Apply(ID2D1Effect* effect, const std::string& name,
                      const std::vector<double>& values) {
        for (UINT32 i = 0; i < values.size(); ++i) {
            // The mirror's second slot is an integer of the same size as a float, so a float set
            // there would put the wrong bits into it.
            if (name == "Mirror" && i == 1)
                effect->SetValue(i, std::int32_t(values[i]));
            else
                effect->SetValue(i, float(values[i]));
        }
    }

    // Checks one effect with one setting over the card of w × h on both targets.
    void Check(const ClassOps& c, const std::vector<double>& values, int w, int h,
               bool floatTarget = true) {
        const std::string name = c.name;
        ComPtr<ID2D1Effect> effect = c.create(*wrapper);
        ASSERT_TRUE(effect);
        Apply(effect.Get(), name, values);
        const std::vector<double> k = Stored(effect.Get(), name);
        const std::vector<UINT32> card = Card(w, h);
        const Plane in = ImageOf(card, w, h);
        const LookOf& look = Looks().at(name);
        std::vector<Px> want(std::size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                want[std::size_t(y) * w + x] = look(in, k, x, y);
        const bool exact = Places(name);
        // Guards against a setting that does nothing, with which the comparison would prove
        // little. Small cards may well come out unchanged, so it starts at 4000 pixels; 31x130 has
        // 4030.
        if (!values.empty() && w * h >= 4000) {
            bool changes = false;
            for (std::size_t i = 0; i < want.size() && !changes; ++i)
                for (int ch = 0; ch < 4; ++ch)
                    changes = changes || std::fabs(want[i][ch] - in.px[i][ch]) > 2.0 / 255;
            EXPECT_TRUE(changes) << name << ": the setting changes the picture";
        }
        for (const DXGI_FORMAT format :
             {DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R32G32B32A32_FLOAT}) {
            if (format == DXGI_FORMAT_R32G32B32A32_FLOAT && !floatTarget)
                continue;
            const bool eight = format == DXGI_FORMAT_B8G8R8A8_UNORM;
            const std::vector<Px> got = Render(effect.Get(), card, w, h, format);
            ASSERT_EQ(got.size(), want.size());
            int failures = 0;
            // Counts the pixels the look marked NaN because either answer is right. At most about
            // one in fifty, plus one, may be left out: 81 of 4030.
            const auto open = std::count_if(want.begin(), want.end(),
                                            [](const Px& p) { return std::isnan(p[3]); });
            EXPECT_LE(std::size_t(open) * 50, want.size() + 50) << "pixels on a hard edge";
            // Stops after a few bad pixels, so one broken kernel does not flood the log with the
            // whole frame.
            for (std::size_t i = 0; i < got.size() && failures < 5; ++i)
                for (int ch = 0; ch < 4 && !std::isnan(want[i][3]); ++ch) {
                    const double expected = Clamp01(want[i][ch]);
                    const double diff = eight ? std::fabs(got[i][ch] * 255 - expected * 255)
                                              : std::fabs(got[i][ch] - expected);
                    // Kernels that only move pixels must match exactly in 8 bits and within 1e-7
                    // in float. The computing ones may be off by one level or by 1e-5.
                    const double tolerance = exact ? (eight ? 0.0 : 1e-7) : (eight ? 1.0 : 1e-5);
                    // Written as a negated comparison so that a NaN in the drawn picture fails
                    // too. The small addition absorbs the rounding of the division and
                    // multiplication by 255.
                    if (!(diff <= tolerance + 1e-9)) {
                        ADD_FAILURE()
                            << name << " " << w << "x" << h << (eight ? " 8-bit" : " float")
                            << " pixel (" << i % w << ", " << i / w << ") channel " << ch << ": "
                            << got[i][ch] << " against " << expected;
                        ++failures;
                        break;
                    }
                }
        }
    }
};

} // namespace

TEST_F(AdjustmentKernelTest, EveryKernelAgainstItsLookOnTheTestCard) {
    // From a single pixel, where blocks, neighbours and ramps degenerate, through small odd sizes
    // to a tall card. The last is the only one large enough for the check that the setting changes
    // the picture.
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 3}, {7, 5}, {33, 17}, {31, 130}};
    for (const ClassOps& c : Classes()) {
        ASSERT_TRUE(Looks().count(c.name)) << c.name;
        for (const auto& values : Settings().at(c.name))
            for (const auto& [w, h] : sizes) {
                SCOPED_TRACE(testing::Message()
                             << c.name << " " << w << "x" << h << " setting " << values.size());
                Check(c, values, w, h);
            }
    }
}

TEST_F(AdjustmentKernelTest, EveryKernelOnAFullFrame) {
    for (const ClassOps& c : Classes()) {
        SCOPED_TRACE(c.name);
        // The last setting of each class on the 8-bit target alone, which keeps the run short at
        // two million pixels a class.
        Check(c, Settings().at(c.name).back(), 1920, 1080, false);
    }
}

TEST_F(AdjustmentKernelTest, BlackAndWhiteWithoutValuesUsesItsMadeWeights) {
    ComPtr<ID2D1Effect> effect = CreateCustomD2DEffect<CD2DEffectBlackAndWhite>(*wrapper);
    ASSERT_TRUE(effect);
    // An opaque colour (R 200, G 100, B 50) turns to the grey 0.3 R + 0.59 G + 0.11 B.
    const std::vector<Px> got =
        Render(effect.Get(), {0xFFC86432, 0x80402010}, 2, 1, DXGI_FORMAT_B8G8R8A8_UNORM);
    // 60 + 59 + 5.5 is 124.5 levels, so the tolerance of 0.6 accepts both 124 and 125.
    const double grey = (0.3 * 200 + 0.59 * 100 + 0.11 * 50) / 255;
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(got[0][ch], grey, 0.6 / 255);
    EXPECT_EQ(got[0][3], 1.0);
    EXPECT_NEAR(got[1][3], 128 / 255.0, 1e-9) << "alpha kept";
}

TEST_F(AdjustmentKernelTest, HueShiftAgreesWithTheImagingHslConversions) {
    ComPtr<ID2D1Effect> effect = CreateCustomD2DEffect<CD2DEffectHueShift>(*wrapper);
    ASSERT_TRUE(effect);
    effect->SetValue(0, 0.3f);
    const int w = 64, h = 16;
    std::vector<UINT32> card = Card(w, h);
    for (UINT32& p : card)
        p |= 0xFF000000; // opaque: the imaging conversions take straight colour
    const std::vector<Px> got = Render(effect.Get(), card, w, h, DXGI_FORMAT_B8G8R8A8_UNORM);
    for (std::size_t i = 0; i < card.size(); ++i) {
        float hue, sat, light;
        RGBToHSL8(Channel(card[i], 2), Channel(card[i], 1), Channel(card[i], 0), hue, sat, light);
        BYTE r, g, b;
        // A negative hue is taken as no hue at all, so the pixel is expected back unchanged, just
        // as the kernel leaves greys alone.
        if (hue < 0)
            r = BYTE(Channel(card[i], 2)), g = BYTE(Channel(card[i], 1)),
            b = BYTE(Channel(card[i], 0));
        else
            HSLToRGB8(float(Frac(hue + 0.3)), sat, light, r, g, b);
        EXPECT_NEAR(got[i][0] * 255, r, 1.0) << i;
        EXPECT_NEAR(got[i][1] * 255, g, 1.0) << i;
        EXPECT_NEAR(got[i][2] * 255, b, 1.0) << i;
    }
}

namespace {

// The vector rows of every width the processor has (AVX2, AVX-512), each taken in turn.
std::vector<AdjustmentRows> VectorWidths() {
    // Relies on the widths being ordered in the enum. The list is empty on a processor without
    // vector rows, and a loop over it then checks nothing.
    std::vector<AdjustmentRows> widths;
    for (const AdjustmentRows rows : {AdjustmentRows::Avx2, AdjustmentRows::Avx512})
        if (AdjustmentRowsAvailable() >= rows)
            widths.push_back(rows);
    return widths;
}

// Runs draw() with the kernels' rows limited to `rows` (General: the fast paths off), checking
// that those are the rows that ran.
template <class Draw>
auto WithRows(AdjustmentRows rows, Draw&& draw) {
    SetD2DFastPaths(rows == AdjustmentRows::General ? FALSE : TRUE);
    LimitAdjustmentRows(rows);
    // Without this check, a width that was silently not used would be compared with the scalar
    // rows under the wrong name and pass.
    EXPECT_EQ(AdjustmentRowsInUse(), rows);
    auto drawn = draw();
    // Back to the widest limit and the fast paths, since both settings outlive this call and would
    // otherwise affect the draws that follow.
    LimitAdjustmentRows(AdjustmentRows::Avx512);
    SetD2DFastPaths(TRUE);
    return drawn;
}

} // namespace

// A processor with AVX2 and FMA takes the AVX2 rows at least.
TEST(AdjustmentRowsTest, AvxTwoProcessorsTakeVectorRows) {
    // Both are asked for, because a processor with AVX2 alone is not promised vector rows.
    if (!rfcpu::HasAvx2() || !rfcpu::HasFma())
        GTEST_SKIP() << "no AVX2 with FMA here";
    EXPECT_GE(AdjustmentRowsAvailable(), AdjustmentRows::Avx2);
    EXPECT_EQ(AdjustmentRowsAvailable() == AdjustmentRows::Avx512, rfcpu::HasAvx512F());
    EXPECT_STREQ(AdjustmentRowsName(AdjustmentRows::Avx2), "AVX2");
}

// The colour kernels' vector rows of each width against their scalar ones on float targets, bit
// for bit: odd widths (the tail of each row goes the scalar way), transparent, grey, tied and
// saturated pixels among random ones, and settings on both sides of each branch.
TEST_F(AdjustmentKernelTest, VectorRowsGiveTheScalarRowsBits) {
    const struct {
        const char* name;
        std::vector<std::vector<double>> settings;
    } kernels[] = {
        {"HueShift", {{0.3}, {0.75}, {2.5}}},
        {"Vibrance", {{0.3, 0.2, -0.1, 0.5}, {-0.8, -0.5, 0.4, -0.3}, {0.9, 1, 1, 1}}},
        {"RGB", {{0.5, -0.3, 0.1}, {-1, 1, -0.75}}},
        {"Exposure", {{0.8, 0.4}, {-1.5, -0.6}, {3, 2}}},
        {"BlackAndWhite", {{0.3, 0.59, 0.11, 0.1, 1}, {0.5, 0.5, 0.5, -0.4, -0.3}}},
        {"RemoveColor", {{0.2, 0.8, 0.1, 0.2, 0.1, 0}, {0.5, 0.5, 0.5, 0.2, 0, 1}}},
        {"Vignette", {{0.8, 0.2, 0}, {-0.6, -0.5, 1}, {0.5, 0.3, -0.5}}},
        {"Season", {{0.1}, {0.5}, {0.9}}},
        {"ColorFence", {{2}, {6}, {17}}},
    };
    // The loops over the widths would otherwise run zero times and the test would pass without
    // comparing anything.
    ASSERT_FALSE(VectorWidths().empty()) << "no vector rows on this processor";
    std::uint32_t seed = 12345;
    // A linear congruential step that wraps at 32 bits. The callers use the top byte, since the
    // low bits of such a sequence repeat after a short period.
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    // AVX2 takes 8 floats at a time and AVX-512 16. The widths lie just below, at and above those,
    // so rows with no full vector, with no tail and with both occur.
    for (const int w : {1, 7, 8, 9, 15, 16, 17, 40, 67}) {
        const int h = 4;
        std::vector<UINT32> card(std::size_t(w) * h);
        for (std::size_t i = 0; i < card.size(); ++i) {
            // The last row opaque, as a video frame is.
            const UINT32 a = i / w == h - 1 ? 255
                             : i % 7 == 0   ? 0
                             : i % 5 == 0   ? 255
                                            : next() >> 24;
            // Stays at or below alpha, as premultiplied colour must, and draws no number for a
            // transparent pixel.
            const auto channel = [&] { return a ? (next() >> 24) % (a + 1) : 0; };
            UINT32 r = channel(), g = channel(), b = channel();
            if (i % 4 == 1)
                g = r; // a tie for the largest or the smallest
            if (i % 6 == 2)
                g = b = r; // grey
            card[i] = (a << 24) | (r << 16) | (g << 8) | b;
        }
        for (const auto& k : kernels)
            for (const auto& values : k.settings) {
                SCOPED_TRACE(testing::Message() << k.name << " width " << w << " " << values[0]);
                // The name must be one of the classes, as the result of the search is dereferenced
                // without a test.
                const ClassOps c =
                    *std::find_if(Classes().begin(), Classes().end(),
                                  [&](const ClassOps& o) { return std::string(o.name) == k.name; });
                ComPtr<ID2D1Effect> effect = c.create(*wrapper);
                ASSERT_TRUE(effect);
                for (UINT32 i = 0; i < values.size(); ++i)
                    effect->SetValue(i, float(values[i]));
                const auto render = [&] {
                    return Render(effect.Get(), card, w, h, DXGI_FORMAT_R32G32B32A32_FLOAT);
                };
                // The scalar rows are drawn once per setting and serve as the reference for each
                // width.
                const std::vector<Px> general = WithRows(AdjustmentRows::General, render);
                for (const AdjustmentRows rows : VectorWidths()) {
                    SCOPED_TRACE(AdjustmentRowsName(rows));
                    const std::vector<Px> fast = WithRows(rows, render);
                    ASSERT_EQ(fast.size(), general.size());
                    for (std::size_t i = 0; i < fast.size(); ++i)
                        for (int ch = 0; ch < 4; ++ch)
                            ASSERT_EQ(fast[i][ch], general[i][ch])
                                << "pixel " << i << " channel " << ch;
                }
            }
    }
}

// The pixel-wise kernels over an 8-bit layer stream its rows (Exposure and RGB as tables of their
// own results), the vignette reads each row alone, the placing kernels place its 8-bit pixels,
// the partial mosaic mixes them by a table, and the hue shift, remove colour, vignette and emboss
// run their vector rows on the bytes: the bytes drawn are those of the kernels run
// through the whole drawing, into a blank
// target (stored as they come) and over a coloured one (blended), with transparent, partly
// transparent and opaque pixels.
TEST_F(AdjustmentKernelTest, KernelsOverBytesGiveTheKernelsBits) {
    const struct {
        const char* name;
        std::vector<float> values;
    } kernels[] = {{"Exposure", {0.8f, 0.4f}},
                   {"Exposure", {-1.2f, -0.5f}},
                   {"RGB", {0.5f, -0.3f, 0.1f}},
                   {"BlackAndWhite", {0.3f, 0.59f, 0.11f, 0.1f, 1.f}},
                   {"Vibrance", {0.3f, 0.2f, -0.1f, 0.5f}},
                   {"HueShift", {0.3f}},
                   {"RemoveColor", {0.2f, 0.8f, 0.1f, 0.2f, 0.1f, 0.f}},
                   {"RemoveColor", {0.5f, 0.5f, 0.5f, 0.2f, 0.f, 1.f}},
                   {"Season", {0.7f}},
                   {"Season", {0.2f}},
                   {"ColorFence", {5.f}},
                   {"Vignette", {0.8f, 0.2f, 0.f}},
                   {"Vignette", {-0.6f, 0.5f, 0.5f}},
                   {"Vignette", {0.5f, -0.3f, -0.5f}},
                   {"Emboss", {0.25f, 0.2f, 0.5f}},
                   {"Emboss", {-0.7f, -0.6f, -0.2f}},
                   {"PortionMosaic", {0.1f, 0.2f, 0.6f, 0.7f, 0.3f, 1.f}},
                   {"PartialMosaic", {0.2f, 0.3f, 0.6f}},
                   {"PartialMosaic", {0.05f, 1.f, 1.f}},
                   {"PartialMosaic", {0.1f, 0.2f, 0.f}},
                   {"Reflection", {0.4f}},
                   {"TVWall", {1.f}},
                   {"VerticalDivide", {2.f}},
                   {"Mirror", {0.2f}},
                   {"Mirror", {-0.3f}},
                   {"Shake", {0.3f, 20.f}},
                   {"Pane", {0.3f, 0.5f}}};
    // 67 is no multiple of 8 or 16, so each row has a tail after its last full vector.
    const int w = 67, h = 29;
    std::uint32_t seed = 777;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<UINT32> card(std::size_t(w) * h);
    for (std::size_t i = 0; i < card.size(); ++i) {
        // The lower rows opaque, as a video frame is, with ties and greys.
        const bool opaque = i / w >= h / 2;
        const UINT32 a = opaque ? 255 : i % 7 == 0 ? 0 : i % 3 == 0 ? 255 : next() >> 24;
        const auto channel = [&] { return a ? (next() >> 24) % (a + 1) : 0; };
        UINT32 r = channel(), g = channel(), b = channel();
        if (opaque && i % 4 == 1)
            g = r;
        if (opaque && i % 6 == 2)
            g = b = r;
        card[i] = (a << 24) | (r << 16) | (g << 8) | b;
    }
    const auto draw = [&](ID2D1Effect* effect, bool overColour) {
        ComPtr<ID2D1Bitmap1> source = MakeBgra(UINT32(w), UINT32(h), card);
        ComPtr<ID2D1Bitmap1> target = MakeBitmap(UINT32(w), UINT32(h), DXGI_FORMAT_B8G8R8A8_UNORM);
        effect->SetInput(0, source.Get());
        ComPtr<ID2D1Image> output;
        effect->GetOutput(&output);
        context->SetTarget(target.Get());
        // Without the Clear, the drawn pixels land on an empty target; with it, they are blended
        // over an opaque colour.
        Frame([&] {
            if (overColour)
                context->Clear(D2D1_COLOR_F{0.2f, 0.4f, 0.6f, 1.f});
            context->DrawImage(output.Get());
        });
        context->SetTarget(nullptr);
        effect->SetInput(0, nullptr);
        return Read(target.Get());
    };
    for (const auto& k : kernels)
        for (const bool overColour : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << k.name << " " << k.values[0] << " over colour " << overColour);
            const ClassOps c =
                *std::find_if(Classes().begin(), Classes().end(),
                              [&](const ClassOps& o) { return std::string(o.name) == k.name; });
            ComPtr<ID2D1Effect> effect = c.create(*wrapper);
            ASSERT_TRUE(effect);
            // Lists may be shorter than the property count: the mirror gets its axis alone and
            // stays horizontal. Values beyond a bound are clamped as usual, so Shake's 20 is
            // stored as 10.
            for (UINT32 i = 0; i < k.values.size(); ++i)
                effect->SetValue(i, k.values[i]);
            // The reference is drawn anew for each kind of target, because a blended result
            // differs from a stored one.
            const auto kernel =
                WithRows(AdjustmentRows::General, [&] { return draw(effect.Get(), overColour); });
            for (const AdjustmentRows rows : VectorWidths()) {
                SCOPED_TRACE(AdjustmentRowsName(rows));
                const auto table = WithRows(rows, [&] { return draw(effect.Get(), overColour); });
                ASSERT_EQ(table.size(), kernel.size());
                for (std::size_t i = 0; i < table.size(); ++i)
                    ASSERT_EQ(int(table[i]), int(kernel[i])) << "byte " << i;
            }
        }
}

// The emboss keeps each row's lumas for the next rows of one pass: rows drawn in order, out of
// order and across the edges give the bits of rows drawn each on its own (no pass).
TEST_F(AdjustmentKernelTest, TheEmbossesKeptLumasAreTheRowsOwn) {
    const LONG w = 37, h = 9;
    std::vector<float> pixels(std::size_t(w) * h * 4);
    std::uint32_t seed = 99;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        // i steps by 4, so i % 12 makes each third pixel transparent, and i % 5 makes each fifth
        // opaque unless it was already transparent.
        const float a = i % 12 == 0 ? 0.f : i % 5 == 0 ? 1.f : float(seed >> 24) / 255.f;
        for (int c = 0; c < 3; ++c) {
            seed = seed * 1664525u + 1013904223u;
            pixels[i + std::size_t(c)] = a * float(seed >> 24) / 255.f;
        }
        pixels[i + 3] = a;
    }
    const D2D1ShaderImage image{pixels.data(), {0, 0, w, h}, std::size_t(w) * 4, {0, 0, w, h}};
    const float constants[3] = {0.3f, 0.2f, 0.5f};
    const D2D1PixelShaderKernel emboss = FindD2DPixelShader("D2DEffectEmboss");
    ASSERT_NE(emboss, nullptr);
    // Calls the kernel directly for one row, without a context. The buffer holds only the columns
    // from x0 to x1, which must agree with the output rectangle.
    const auto draw = [&](LONG y, std::uint64_t pass, LONG x0, LONG x1) {
        D2D1ShaderArgs args;
        args.inputs = &image;
        args.inputCount = 1;
        args.constants = reinterpret_cast<const BYTE*>(constants);
        args.constantSize = sizeof constants;
        args.output = {x0, 0, x1, h};
        args.pass = pass;
        std::vector<float> row(std::size_t(x1 - x0) * 4);
        emboss(args, y, row.data());
        return row;
    };
    for (const auto& [x0, x1] : {std::pair<LONG, LONG>{0, w}, {5, 20}}) {
        // A new pass for each column range, so lumas kept for the full width are not taken for
        // those of columns 5 to 20.
        const std::uint64_t pass = NextD2DShaderPass();
        // Rows 0 to 3 follow each other, then the order jumps to the bottom edge, back to the
        // middle, and to both edges again. Each row must equal the one drawn with pass 0, which
        // keeps nothing.
        for (const LONG y : {0, 1, 2, 3, 7, 8, 4, 5, 0, 8})
            ASSERT_EQ(draw(y, pass, x0, x1), draw(y, 0, x0, x1)) << "row " << y;
    }
}

TEST_F(AdjustmentKernelTest, KernelsReceiveTheWholeConstantBlock) {
    // Both are static because the replacement kernel is passed as a plain function pointer, and a
    // lambda that captures cannot become one.
    static std::vector<BYTE> seen;
    static D2D1PixelShaderKernel real = nullptr;
    for (const ClassOps& c : Classes()) {
        SCOPED_TRACE(c.name);
        const std::string shader = std::string("D2DEffect") + c.name;
        real = FindD2DPixelShader(shader);
        ASSERT_NE(real, nullptr);
        RegisterD2DPixelShader(shader, [](const D2D1ShaderArgs& args, LONG y, float* row) {
            // Rows may be drawn on several threads at once, and each call writes the shared copy
            // of the block.
            static std::mutex m;
            {
                std::lock_guard lock(m);
                seen.assign(args.constants, args.constants + args.constantSize);
            }
            real(args, y, row);
        });
        ComPtr<ID2D1Effect> effect = c.create(*wrapper);
        ASSERT_TRUE(effect);
        const Expected& e = ExpectedOf(c);
        std::vector<BYTE> want;
        for (UINT32 i = 0; i < e.properties.size(); ++i) {
            BYTE bytes[4];
            if (e.properties[i].rule == Rule::Int) {
                // A negative number whose bytes differ clearly from those of a float. The mirror's
                // slot 1 gets -4.
                const std::int32_t v = -3 - std::int32_t(i);
                effect->SetValue(i, v);
                std::memcpy(bytes, &v, 4);
            } else {
                effect->SetValue(i, 0.375f);
                // The block must hold the stored form: 0.375 becomes 0.2625 for Distance, 0.875
                // for Shape and 0 for Invert.
                const float v = StoredFor(e.properties[i], 0.375f);
                std::memcpy(bytes, &v, 4);
            }
            want.insert(want.end(), bytes, bytes + 4);
        }
        // Emptied so that a kernel that was not called cannot pass with the block of the class
        // before it.
        seen.clear();
        Render(effect.Get(), Card(4, 3), 4, 3, DXGI_FORMAT_B8G8R8A8_UNORM);
        EXPECT_EQ(seen, want);
        EXPECT_EQ(seen.size(), 4 * e.properties.size());
        // The real kernel goes back under its name. Otherwise later draws would run the recorder,
        // which calls whatever real points to by then.
        RegisterD2DPixelShader(shader, real);
    }
}

TEST_F(AdjustmentEffectsTest, IdentifiersAreDistinctAndClassesLiveSideBySide) {
    RegisterTestKernels();
    std::set<std::string> ids;
    auto add = [&](const GUID& g) {
        // A GUID has no ordering of its own, so its bytes are put into a string that the set can
        // compare.
        const std::string bytes(reinterpret_cast<const char*>(&g), sizeof g);
        EXPECT_TRUE(ids.insert(bytes).second) << std::hex << g.Data1;
    };
    for (const ClassOps& c : Classes()) {
        add(c.classId);
        add(c.shaderId);
    }
    // The tests' own effects and the built-in ones.
    const GUID others[] = {
        CD2DEffectTestIdentity::kClassId, CD2DEffectTestIdentity::kShaderId,
        CD2DEffectTestMissing::kClassId, CD2DEffectTestMissing::kShaderId,
        CD2DEffectTestFolder::kClassId, CD2DEffectTestFolder::kShaderId,
        CLSID_D2D12DAffineTransform, CLSID_D2D1ArithmeticComposite, CLSID_D2D1Blend,
        CLSID_D2D1Border, CLSID_D2D1ColorMatrix, CLSID_D2D1Composite, CLSID_D2D1Crop,
        CLSID_D2D1DirectionalBlur, CLSID_D2D1Flood, CLSID_D2D1GaussianBlur, CLSID_D2D1Morphology,
        CLSID_D2D1Premultiply, CLSID_D2D1Scale, CLSID_D2D1UnPremultiply,
        // the transition effects
        CD2DEffectCircleStretch::kClassId, CD2DEffectCircleStretch::kShaderId,
        CD2DEffectCube::kClassId, CD2DEffectCube::kShaderId, CD2DEffectFadeThroughBlack::kClassId,
        CD2DEffectFadeThroughBlack::kShaderId, CD2DEffectFadeThroughWhite::kClassId,
        CD2DEffectFadeThroughWhite::kShaderId, CD2DEffectFlip::kClassId, CD2DEffectFlip::kShaderId,
        CD2DEffectGradientWipe::kClassId, CD2DEffectGradientWipe::kShaderId,
        CD2DEffectIris::kClassId, CD2DEffectIris::kShaderId, CD2DEffectPuzzleIn::kClassId,
        CD2DEffectPuzzleIn::kShaderId, CD2DEffectPuzzleOut::kClassId,
        CD2DEffectPuzzleOut::kShaderId, CD2DEffectRadialWipe::kClassId,
        CD2DEffectRadialWipe::kShaderId, CD2DEffectRipple::kClassId, CD2DEffectRipple::kShaderId,
        CD2DEffectSpiral::kClassId, CD2DEffectSpiral::kShaderId, CD2DEffectStretch::kClassId,
        CD2DEffectStretch::kShaderId, CD2DEffectStrips::kClassId, CD2DEffectStrips::kShaderId,
        CD2DEffectWheel::kClassId, CD2DEffectWheel::kShaderId, CD2DEffectBarn::kClassId,
        CD2DEffectBarn::kShaderId, CD2DEffectBlinds::kClassId, CD2DEffectBlinds::kShaderId,
        CD2DEffectCheckerboard::kClassId, CD2DEffectCheckerboard::kShaderId,
        CD2DEffectDepositUp::kClassId, CD2DEffectDepositUp::kShaderId, CD2DEffectFade::kClassId,
        CD2DEffectFade::kShaderId, CD2DEffectFold::kClassId, CD2DEffectFold::kShaderId,
        CD2DEffectInsert::kClassId, CD2DEffectInsert::kShaderId, CD2DEffectRoundZoom::kClassId,
        CD2DEffectRoundZoom::kShaderId, CD2DEffectSkew::kClassId, CD2DEffectSkew::kShaderId,
        CD2DEffectZigZag::kClassId, CD2DEffectZigZag::kShaderId, CD2DEffectPixelate::kClassId,
        CD2DEffectPixelate::kShaderId};
    for (const GUID& g : others)
        add(g);
    // Two identifiers a class plus the listed ones; a single duplicate makes the set smaller.
    EXPECT_EQ(ids.size(), 2 * Classes().size() + std::size(others));

    // Every class on one factory, created side by side, each running its own kernel.
    std::vector<ComPtr<ID2D1Effect>> effects;
    for (const ClassOps& c : Classes()) {
        effects.push_back(c.create(*wrapper));
        ASSERT_TRUE(effects.back()) << c.name;
    }
    ComPtr<ID2D1Effect> identity = CreateCustomD2DEffect<CD2DEffectTestIdentity>(*wrapper);
    ASSERT_TRUE(identity);
    // Positions in the macro list. The next line guards the one for the pane.
    ComPtr<ID2D1Effect> pane = effects[16], mirror = effects[12];
    ASSERT_EQ(std::string(Classes()[16].name), "Pane");
    pane->SetValue(0, 0.5f);
    pane->SetValue(1, 0.5f);
    const std::vector<UINT32> card(8 * 2, 0xFF204080);
    ComPtr<ID2D1Bitmap1> source = MakeBgra(8, 2, card);
    auto draw = [&](ID2D1Effect* e) {
        ComPtr<ID2D1Bitmap1> target = MakeBitmap(8, 2, DXGI_FORMAT_B8G8R8A8_UNORM);
        e->SetInput(0, source.Get());
        ComPtr<ID2D1Image> out;
        e->GetOutput(&out);
        context->SetTarget(target.Get());
        Frame([&] { context->DrawImage(out.Get()); });
        context->SetTarget(nullptr);
        return Pixels(target.Get());
    };
    // The pane at half way shows the middle half; the identity keeps everything.
    const std::vector<UINT32> panes = draw(pane.Get());
    EXPECT_EQ(panes[0], 0u);
    EXPECT_EQ(panes[3], 0xFF204080u);
    EXPECT_EQ(panes[7], 0u);
    EXPECT_EQ(draw(identity.Get()), card);
    EXPECT_EQ(draw(mirror.Get()), card) << "a uniform picture mirrored";
}

// Runs of chains of one channel-wise effect each (exposure, RGB, the fades) are drawn as one
// table: the bytes are those of the chains drawn one by one on the general path, with a
// pixel-wise effect that is not channel-wise ending a run, for transparent, partly transparent
// and opaque pixels.
TEST_F(AdjustmentKernelTest, ChannelWiseChainsDrawnAsOneTableGiveTheBytesOfTheirSteps) {
    const int w = 45, h = 21;
    std::uint32_t seed = 4242;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<UINT32> card(std::size_t(w) * h);
    for (std::size_t i = 0; i < card.size(); ++i) {
        const bool opaque = i / w >= h / 3;
        const UINT32 a = opaque ? 255 : i % 5 == 0 ? 0 : next() >> 24;
        const auto channel = [&] { return a ? (next() >> 24) % (a + 1) : 0; };
        // The order in which the three channel calls run is not fixed by the language, so the card
        // may differ between compilers. That does no harm, as both draws use the same card.
        card[i] = (a << 24) | (channel() << 16) | (channel() << 8) | channel();
    }
    const auto adjustment = [&](const char* name, std::vector<float> values) {
        const ClassOps c =
            *std::find_if(Classes().begin(), Classes().end(),
                          [&](const ClassOps& o) { return std::string(o.name) == name; });
        ComPtr<ID2D1Effect> effect = c.create(*wrapper);
        // An EXPECT, because an ASSERT cannot return from a lambda that has a result. The null
        // effect is passed on and stops the test in the loop below.
        EXPECT_TRUE(effect) << name;
        for (UINT32 i = 0; effect && i < values.size(); ++i)
            effect->SetValue(i, values[i]);
        return effect;
    };
    const auto transition = [&](ComPtr<ID2D1Effect> effect, float progress) {
        EXPECT_TRUE(effect);
        if (effect)
            effect->SetValue(0, progress);
        return effect;
    };
    const auto fade = [&](float p) {
        return transition(CreateCustomD2DEffect<CD2DEffectFade>(*wrapper), p);
    };
    const auto throughWhite = [&](float p) {
        return transition(CreateCustomD2DEffect<CD2DEffectFadeThroughWhite>(*wrapper), p);
    };
    // In the first lists all steps are channel-wise and can form a single table. In the last one
    // the hue shift mixes the channels, so it splits the list and leaves exposure and fade as a
    // run behind it.
    const std::vector<std::pair<const char*, std::vector<ComPtr<ID2D1Effect>>>> lists = {
        {"exposure, fade", {adjustment("Exposure", {0.8f, 0.4f}), fade(0.3f)}},
        {"fade, exposure", {fade(0.6f), adjustment("Exposure", {-0.5f, 0.7f})}},
        {"exposure, RGB, fade through white",
         {adjustment("Exposure", {0.3f, -0.2f}), adjustment("RGB", {0.5f, -0.3f, 0.1f}),
          throughWhite(0.45f)}},
        {"RGB, hue shift, exposure, fade",
         {adjustment("RGB", {-0.2f, 0.4f, 0.f}), adjustment("HueShift", {0.3f}),
          adjustment("Exposure", {0.6f, 0.1f}), fade(0.8f)}},
    };
    ComPtr<ID2D1Bitmap1> source = MakeBgra(UINT32(w), UINT32(h), card);
    for (const auto& [name, effects] : lists) {
        SCOPED_TRACE(name);
        CAdjustmentLayerEffectChainList chains;
        for (const ComPtr<ID2D1Effect>& effect : effects) {
            ASSERT_TRUE(effect);
            auto entry = std::make_shared<CAdjustmentLayerEffect>();
            entry->SetEffect(effect.Get());
            entry->SetInputIndex(0);
            // Each effect gets a chain of its own, since runs are formed from chains holding a
            // single effect.
            chains.push_back(std::make_shared<CAdjustmentLayerEffectChain>());
            chains.back()->Append(entry);
        }
        LayerCompositeParams request;
        request.context = wrapper;
        const auto draw = [&](BOOL fast) {
            SetD2DFastPaths(fast);
            ComPtr<ID2D1Bitmap1> result;
            Frame([&] {
                result = ApplyEffectChainList(source.Get(), request, &chains, nullptr,
                                              DXGI_FORMAT_B8G8R8A8_UNORM);
            });
            SetD2DFastPaths(TRUE);
            // A missing result becomes an empty vector, which the check below reports instead of
            // two empty results comparing equal.
            return result ? Read(result.Get()) : std::vector<BYTE>();
        };
        // The fast path gives the fused bytes, and the general path draws the same chains step by
        // step as the reference.
        const std::vector<BYTE> fused = draw(TRUE), steps = draw(FALSE);
        ASSERT_FALSE(fused.empty());
        ASSERT_EQ(fused.size(), steps.size());
        for (std::size_t i = 0; i < fused.size(); ++i)
            ASSERT_EQ(int(fused[i]), int(steps[i])) << "byte " << i;
    }
}
