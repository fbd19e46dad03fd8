// The records' defaults, comparison and copies, their XML element and their typed-parameter
// text, over every kind through one table.
#include "controls/UITheme.h"
#include "effects/AdjustmentLayerSettings.h"
#include "effects/PhotoEffectResourceSource.h"
#include "imaging/XMLNode.h"
#include "imaging/XMLParser.h"

#include <cstdio>
#include <cwctype>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Decides two things for a Member: how Other() moves its value away from the default, and which
// tag ParameterText() puts around it. Int and Flag go out as "int", Float and Double as "float". A
// Flag is also the type that the parameter tests expect to fall to 0 when its parameter is
// missing.
enum class T { Int, Float, Double, Flag };

// One scalar value of a record. A null XML name: not in the element; a null parameter name:
// not in the parameter text.
struct Member {
    const wchar_t* xml;
    const wchar_t* param;
    T type;
    // Kept as double so that one table covers each scalar type. The tests compare it exactly with
    // the field widened to double, so a float default that binary can't hold must be written as
    // double(0.45f); a plain 0.45 would differ from the stored float.
    double defaultValue;
    // Converts the double to the field's own type. The cast is to a reference, so a record of
    // another class throws std::bad_cast instead of being written to.
    std::function<void(CAdjustmentLayerSettings&, double)> set;
    std::function<double(const CAdjustmentLayerSettings&)> get;
};

// One row per kind. The tests loop over the rows and reach fields just through set and get, so a
// new kind is covered by adding a row, provided its scalar values fit a Member.
struct KindForm {
    std::string name;
    int kind;
    const wchar_t* element;
    // Gives a new record with its defaults at each call. The tests use a second k.make() as the
    // reference for "unchanged".
    std::function<std::shared_ptr<CAdjustmentLayerSettings>()> make;
    // Compared with the written child names one for one, so the order counts. It also lists
    // children that have no Member because they aren't scalars, such as "Data" or
    // "DizedUvualizerValues".
    std::vector<const wchar_t*> children; // the element's children in order
    // A member's position here is the salt that SetOthers() hands to Other(). It need not follow
    // the children's order: Emboss has Azimuth before Weight here and after it in the element.
    std::vector<Member> members;
};

// Builds a Member whose two lambdas capture nothing; class and field are baked in by the macro.
// decltype picks the field's type for the conversion, so an int field cuts off a fraction. The
// names are separate arguments because some fields have none, and BlurType is spelt "blurType" in
// the element.
#define RF_M(Class, Field, xml, param, type, def)                                                  \
    Member {                                                                                       \
        xml, param, T::type, def,                                                                  \
            [](CAdjustmentLayerSettings& s, double v) {                                            \
                using V = decltype(Class::Field);                                                  \
                dynamic_cast<Class&>(s).Field = V(v);                                              \
            },                                                                                     \
            [](const CAdjustmentLayerSettings& s) {                                                \
                return double(dynamic_cast<const Class&>(s).Field);                                \
            }                                                                                      \
    }
// For a field whose XML child and parameter both carry its C++ name: RF_I(EX, Brightness, 0)
// yields L"Brightness" for both. Renaming such a field therefore changes the names the tests look
// for.
#define RF_I(Class, Field, def) RF_M(Class, Field, L## #Field, L## #Field, Int, def)
#define RF_F(Class, Field, def) RF_M(Class, Field, L## #Field, L## #Field, Float, def)
// Forms the row's name, element name and class from one stem: Blur gives "Blur",
// L"AdjustmentLayerBlur" and CAdjustmentLayerBlurSettings. It must be variadic, since braces don't
// shield commas from the preprocessor: the two braced lists arrive as many arguments and
// __VA_ARGS__ joins them again.
#define RF_KIND(Stem, kind, ...)                                                                   \
    KindForm {                                                                                     \
#Stem, kind, L"AdjustmentLayer" #Stem,                                                     \
            [] { return std::make_shared<CAdjustmentLayer##Stem##Settings>(); }, __VA_ARGS__       \
    }

using EX = CAdjustmentLayerExposureSettings;
using BL = CAdjustmentLayerBlurSettings;
using BW = CAdjustmentLayerBlackAndWhiteSettings;
using RG = CAdjustmentLayerRGBSettings;
using VG = CAdjustmentLayerVignetteSettings;
using SH = CAdjustmentLayerSharpenSettings;
using VB = CAdjustmentLayerVibranceSettings;
using LC = CAdjustmentLayerLCESettings;
using PE = CAdjustmentLayerPhotoEffectSettings;
using WB = CAdjustmentLayerWhiteBalanceSettings;
using RF = CAdjustmentLayerReflectionSettings;
using TV = CAdjustmentLayerTVWallSettings;
using VD = CAdjustmentLayerVerticalDivideSettings;
using PM = CAdjustmentLayerPartialMosaicSettings;
using EM = CAdjustmentLayerEmbossSettings;
using HS = CAdjustmentLayerHueShiftSettings;
using MO = CAdjustmentLayerMorphologySettings;
using MI = CAdjustmentLayerMirrorSettings;
using CF = CAdjustmentLayerColorFenceSettings;
using SE = CAdjustmentLayerSeasonSettings;
using PO = CAdjustmentLayerPortionMosaicSettings;
using LU = CAdjustmentLayerColorLUTSettings;
using RC = CAdjustmentLayerRemoveColorSettings;
using SK = CAdjustmentLayerShakeSettings;
using PA = CAdjustmentLayerPaneSettings;
using BR = CAdjustmentLayerBlurrSettings;

// Builds a new table at each call, so row addresses can be compared only within one returned
// vector. EffectIndex, Scale and Frequency of Pane have neither name, because they are compared
// and copied but are not scalars of the element or parameter text. The ColorLUT extents have an
// XML name only.
std::vector<KindForm> Kinds() {
    return {
        RF_KIND(Exposure, 1, {L"Brightness", L"Contrast"},
                {RF_I(EX, Brightness, 0), RF_I(EX, Contrast, 0)}),
        RF_KIND(Blur, 2, {L"Radius", L"Angle", L"blurType"},
                {RF_I(BL, Radius, 20), RF_I(BL, Angle, 0),
                 RF_M(BL, BlurType, L"blurType", L"BlurType", Int, 0)}),
        RF_KIND(
            BlackAndWhite, 9, {L"Red", L"Green", L"Blue", L"Brightness"},
            {RF_I(BW, Red, 30), RF_I(BW, Green, 59), RF_I(BW, Blue, 11), RF_I(BW, Brightness, 0)}),
        RF_KIND(RGB, 12, {L"Red", L"Green", L"Blue"},
                {RF_I(RG, Red, 0), RF_I(RG, Green, 0), RF_I(RG, Blue, 0)}),
        RF_KIND(Vignette, 15, {L"Strength", L"Distance", L"Shape"},
                {RF_I(VG, Strength, 50), RF_I(VG, Distance, 50), RF_I(VG, Shape, 50)}),
        RF_KIND(Sharpen, 16, {L"Strength", L"Radius", L"Threshold", L"Detail"},
                {RF_I(SH, Strength, 70), RF_I(SH, Radius, 3), RF_I(SH, Threshold, 1),
                 RF_I(SH, Detail, 50)}),
        RF_KIND(Vibrance, 18, {L"Hue", L"Saturation", L"Lightness", L"Vibrance"},
                {RF_I(VB, Hue, 0), RF_I(VB, Saturation, 0), RF_I(VB, Lightness, 0),
                 RF_I(VB, Vibrance, 0)}),
        RF_KIND(LCE, 20, {L"Brightening", L"Darkening", L"DizedUvualizerValues"},
                {RF_F(LC, Brightening, 0.25), RF_F(LC, Darkening, 0.0)}),
        RF_KIND(PhotoEffect, 23, {L"PhotoEffectName"},
                {RF_M(PE, EffectIndex, nullptr, nullptr, Int, 0)}),
        RF_KIND(WhiteBalance, 24, {L"TemperatureOffset", L"TintOffset"},
                {RF_F(WB, TemperatureOffset, 0.0), RF_F(WB, TintOffset, 0.0)}),
        RF_KIND(Reflection, 29, {L"Height"}, {RF_F(RF, Height, 0.5)}),
        RF_KIND(TVWall, 30, {L"Number"}, {RF_I(TV, Number, 2)}),
        RF_KIND(VerticalDivide, 31, {L"Number"}, {RF_I(VD, Number, 3)}),
        RF_KIND(PartialMosaic, 32, {L"Width", L"Height", L"Degree"},
                {RF_I(PM, Width, 25), RF_I(PM, Height, 25), RF_I(PM, Degree, 50)}),
        RF_KIND(Emboss, 33, {L"Elevation", L"Weight", L"Azimuth"},
                {RF_I(EM, Elevation, 15), RF_I(EM, Azimuth, 0), RF_I(EM, Weight, 15)}),
        RF_KIND(HueShift, 34, {L"Hue"}, {RF_I(HS, Hue, 95)}),
        RF_KIND(Morphology, 35, {L"Width", L"Height"}, {RF_I(MO, Width, 14), RF_I(MO, Height, 1)}),
        RF_KIND(Mirror, 36, {L"Axis", L"Horizontal"},
                {RF_I(MI, Axis, 0), RF_M(MI, Horizontal, L"Horizontal", L"Horizontal", Flag, 1)}),
        RF_KIND(ColorFence, 37, {L"Degree"}, {RF_I(CF, Degree, 50)}),
        RF_KIND(Season, 38, {L"Vertical"}, {RF_F(SE, Vertical, 0.0)}),
        RF_KIND(PortionMosaic, 39, {L"Left", L"Top", L"Width", L"Height", L"Degree"},
                {RF_F(PO, Left, double(0.45f)), RF_F(PO, Top, double(0.45f)),
                 RF_F(PO, Width, double(0.2f)), RF_F(PO, Height, double(0.2f)),
                 RF_I(PO, Degree, 20), RF_M(PO, Scale, nullptr, nullptr, Float, 1.0)}),
        RF_KIND(ColorLUT, 40,
                {L"Data", L"Extents00", L"Extents01", L"Extents02", L"Title", L"FilePath"},
                {RF_M(LU, Extents00, L"Extents00", nullptr, Int, 0),
                 RF_M(LU, Extents01, L"Extents01", nullptr, Int, 0),
                 RF_M(LU, Extents02, L"Extents02", nullptr, Int, 0)}),
        RF_KIND(RemoveColor, 41, {L"Red", L"Green", L"Blue", L"Tolerance", L"Softness", L"Invert"},
                {RF_I(RC, Red, 0), RF_I(RC, Green, 255), RF_I(RC, Blue, 0), RF_I(RC, Tolerance, 10),
                 RF_I(RC, Softness, 5), RF_I(RC, Invert, 0)}),
        RF_KIND(Shake, 42, {L"Progress", L"Degree", L"Frequency"},
                {RF_M(SK, Progress, L"Progress", L"Progress", Double, 0.0), RF_I(SK, Degree, 2),
                 RF_I(SK, Frequency, 2000)}),
        RF_KIND(Pane, 43, {L"Progress", L"Width"},
                {RF_M(PA, Progress, L"Progress", L"Progress", Double, 0.0), RF_I(PA, Width, 50),
                 RF_M(PA, Frequency, nullptr, nullptr, Int, 1000)}),
        RF_KIND(Blurr, 44, {L"Radius", L"Angle", L"blurType"},
                {RF_I(BR, Radius, 20), RF_I(BR, Angle, 0),
                 RF_M(BR, BlurType, L"blurType", L"BlurType", Int, 0)}),
    };
}
#undef RF_KIND
#undef RF_F
#undef RF_I
#undef RF_M

// A value other than the default that every type holds exactly (for a flag: its other state).
double Other(const Member& m, int salt) {
    // The salt gives neighbouring members different offsets, so a record that mixes up two fields
    // is noticed more easily than if all moved by the same amount.
    switch (m.type) {
    case T::Flag:
        return m.defaultValue != 0 ? 0 : 1;
    case T::Int:
        // Exposure becomes Brightness 0 + 7 + 0 = 7 and Contrast 0 + 7 + 1 = 8. The result may
        // leave a field's usual range: Green of RemoveColor becomes 255 + 7 + 1 = 263, and the
        // tests expect it back as it is, so a record that clamps would fail.
        return m.defaultValue + 7 + salt;
    case T::Float:
        // Rounded to float because get() returns the float field widened to double. Without the
        // rounding a default such as 0.45f could give a sum the field can't hold, and the exact
        // comparison would fail. Brightening with salt 0 gives 0.25 + 0.375 = 0.625.
        return double(float(m.defaultValue + 0.375 + 0.125 * salt));
    case T::Double:
        return m.defaultValue + 0.375 + 0.125 * salt;
    }
    // Reached only for a type outside the enumerators; each case above returns.
    return 0;
}

// Turns each wide character into one char, so only ASCII text comes through whole. That is enough
// for the names and versions it puts into test messages.
std::string Narrow(std::wstring_view text) {
    return std::string(text.begin(), text.end());
}

// Makes one typed parameter element. Nine decimals are enough for the float values used here to
// read back as the same float. The name is a separate argument so that a test can pass a wrong one
// with the member's value.
std::wstring ParameterText(const Member& m, double value, const wchar_t* name) {
    // Name, value and tags must fit in 64 characters with the terminator. The longest name,
    // TemperatureOffset, takes 49 characters with 0.375 as its value, so a much longer name needs
    // a bigger buffer.
    wchar_t buffer[64];
    if (m.type == T::Int || m.type == T::Flag)
        std::swprintf(buffer, 64, L"<int id=\"%ls\">%d</int>", name, int(value));
    else
        std::swprintf(buffer, 64, L"<float id=\"%ls\">%.9f</float>", name, value);
    return buffer;
}

// LoadFromString() is expected to find the parameters inside this wrapping, with "command" as the
// root or below it.
std::wstring Command(const std::wstring& parameters) {
    return L"<command><parameters>" + parameters + L"</parameters></command>";
}

// The record written under a fresh root.
struct Written {
    CXMLNode root;
    // Points at the node that WriteXml() put under root and owns nothing; it is valid only while
    // this object's root lives.
    CXMLNode* element = nullptr;
};

// The index is the salt, so a later check must call Other() with the same member and the same
// index to get the expected value.
void SetOthers(const KindForm& k, CAdjustmentLayerSettings& s) {
    for (std::size_t i = 0; i < k.members.size(); ++i)
        k.members[i].set(s, Other(k.members[i], int(i)));
}

// Gives null when there is no such child. The Pane test relies on that; most other callers use the
// result directly, so the child must exist there.
CXMLNode* ChildNamed(CXMLNode* element, const wchar_t* name) {
    return element->FindChildExact(name);
}

// Removes the element's child of that name.
std::unique_ptr<CXMLNode> CopyWithout(const CXMLNode& element, const wchar_t* missing);

// Deep copy by recursion. The name to leave out applies to the direct children only, because the
// recursive call passes null: a grandchild of the same name is kept.
void CopyInto(const CXMLNode& from, CXMLNode& to, const wchar_t* missing) {
    if (from.GetName())
        to.SetName(std::wstring(from.GetName()));
    // An absent text stays absent instead of becoming an empty one, so the copy is read just as
    // its source would be.
    if (from.GetText())
        to.SetText(std::wstring(from.GetText()));
    // Each attribute becomes a new object, so changing Size or version on a copy leaves the source
    // element as it was.
    for (const auto& a : from.Attributes())
        CXMLNode::AppendAttribute(&to, std::make_unique<CXMLAttribute>(*a));
    for (const auto& c : from.Children()) {
        if (missing && c->GetName() && std::wstring(c->GetName()) == missing)
            continue;
        auto child = std::make_unique<CXMLNode>();
        CopyInto(*c, *child, nullptr);
        CXMLNode::AppendChild(&to, std::move(child));
    }
}

// With a null name this is a full copy. The caller owns the result, which hangs under no parent.
std::unique_ptr<CXMLNode> CopyWithout(const CXMLNode& element, const wchar_t* missing) {
    auto copy = std::make_unique<CXMLNode>();
    CopyInto(element, *copy, missing);
    return copy;
}

// Changes a version attribute that is there and adds none. An element without one has to be built
// separately, as VersionAttributeRules does.
void SetVersionAttribute(CXMLNode& element, const wchar_t* version) {
    for (const auto& a : element.Attributes())
        if (a->name == L"version")
            a->value = version;
}

class AdjustmentLayerFormTest : public ::testing::Test {
protected:
    // The remove-colour defaults come from the theme's colour table.
    void SetUp() override { CUITheme::FillColorTable(); }
};

} // namespace

TEST_F(AdjustmentLayerFormTest, DefaultsKindsAndClonesOfEveryKind) {
    const std::vector<KindForm> kinds = Kinds();
    // Guards the table itself: a row lost by accident would otherwise only make the loops shorter.
    // The number has to be raised along with a new row.
    ASSERT_EQ(kinds.size(), 26u);
    for (const KindForm& k : kinds) {
        SCOPED_TRACE(k.name);
        const auto s = k.make();
        EXPECT_EQ(s->GetKind(), k.kind);
        EXPECT_EQ(s->GetVersionMajor(), 1u);
        EXPECT_EQ(s->GetVersionMinor(), 0u);
        for (const Member& m : k.members)
            EXPECT_EQ(m.get(*s), m.defaultValue) << Narrow(m.xml ? m.xml : L"(unsaved)");
        // Set before cloning, because a Clone() that merely made a default record would pass if
        // the source still held its defaults.
        SetOthers(k, *s);
        const auto clone = s->Clone();
        ASSERT_TRUE(clone);
        EXPECT_NE(clone.get(), s.get());
        EXPECT_EQ(clone->GetKind(), k.kind);
        EXPECT_TRUE(clone->Equals(*s));
        // Checked field by field as well, since a value that both Clone() and Equals() forgot
        // would slip through the Equals() check above.
        for (std::size_t i = 0; i < k.members.size(); ++i)
            EXPECT_EQ(k.members[i].get(*clone), Other(k.members[i], int(i)));
    }
}

TEST_F(AdjustmentLayerFormTest, EqualsNeedsTheKindTheMajorVersionAndEveryValue) {
    const std::vector<KindForm> kinds = Kinds();
    // Compares each row with each row, 26 × 26 pairs, and expects equality only where both names
    // refer to the same row. Blur and Blurr have the same fields and defaults, so for them the
    // kind alone must make the difference.
    for (const KindForm& a : kinds)
        for (const KindForm& b : kinds)
            EXPECT_EQ(a.make()->Equals(*b.make()), &a == &b) << a.name << " / " << b.name;
    for (const KindForm& k : kinds) {
        SCOPED_TRACE(k.name);
        // Changes one member at a time, so each value has to count by itself, and asks in both
        // directions because either record may be the one that does the comparing.
        for (std::size_t i = 0; i < k.members.size(); ++i) {
            const auto changed = k.make();
            k.members[i].set(*changed, Other(k.members[i], 0));
            EXPECT_FALSE(changed->Equals(*k.make())) << i;
            EXPECT_FALSE(k.make()->Equals(*changed)) << i;
        }
        // Read with another minor version: still equal. Another major: not.
        const auto defaults = k.make();
        Written w;
        w.element = defaults->WriteXml(&w.root);
        ASSERT_TRUE(w.element);
        // Both versions have minor 5, so the different outcome can only come from the major
        // number: 1.5 keeps the default's major 1, while 0.5 reads as major 0.
        for (const auto& [version, equal, minor] :
             {std::tuple{L"1.5", true, 5u}, std::tuple{L"0.5", false, 5u}}) {
            SetVersionAttribute(*w.element, version);
            const auto read = k.make();
            ASSERT_TRUE(read->ReadXml(w.element));
            EXPECT_EQ(read->GetVersionMinor(), minor);
            EXPECT_EQ(read->Equals(*defaults), equal) << Narrow(version);
            EXPECT_EQ(defaults->Equals(*read), equal) << Narrow(version);
        }
    }
    // The base record compares the major version only.
    CAdjustmentLayerSettings base;
    // The kinds differ here, 0 against 1 for Exposure, yet the base comparison answers true. The
    // derived comparison has to add the kind and the values.
    EXPECT_TRUE(base.Equals(*Kinds()[0].make()));
    EXPECT_EQ(base.GetKind(), 0);
    EXPECT_FALSE(base.GetAdjustmentEffect(nullptr, nullptr));
    EXPECT_EQ(base.WriteXml(nullptr), nullptr);
    CXMLNode root;
    // The base record has no element of its own, so it returns null even with a usable parent, and
    // its ReadXml() accepts a node that has neither name nor version.
    EXPECT_EQ(base.WriteXml(&root), nullptr);
    EXPECT_TRUE(base.ReadXml(&root));
}

TEST_F(AdjustmentLayerFormTest, WrittenElementsReadBackEqual) {
    for (const KindForm& k : Kinds()) {
        SCOPED_TRACE(k.name);
        const auto s = k.make();
        // Uses values away from the defaults, so a ReadXml() that returned true without storing
        // anything would fail the comparison below.
        SetOthers(k, *s);
        Written w;
        // A null parent is allowed and gives null; the record must not fail on it.
        EXPECT_EQ(s->WriteXml(nullptr), nullptr);
        w.element = s->WriteXml(&w.root);
        ASSERT_TRUE(w.element);
        ASSERT_EQ(w.root.Children().size(), 1u);
        EXPECT_EQ(std::wstring(w.element->GetName()), k.element);
        ASSERT_EQ(w.element->Attributes().size(), 1u);
        EXPECT_EQ(w.element->Attributes()[0]->name, L"version");
        EXPECT_EQ(w.element->Attributes()[0]->value, L"1");
        std::vector<std::wstring> names;
        for (const auto& c : w.element->Children())
            names.emplace_back(c->GetName());
        // Covers both the set of children and their order, so an extra, missing or moved child
        // fails.
        EXPECT_EQ(names, std::vector<std::wstring>(k.children.begin(), k.children.end()));

        const auto read = k.make();
        // Values outside the element keep theirs; give them the written record's.
        for (const Member& m : k.members)
            if (!m.xml)
                m.set(*read, m.get(*s));
        ASSERT_TRUE(read->ReadXml(w.element));
        // Equals() is followed by a check of each member, so a value that Equals() overlooked
        // would still show.
        EXPECT_TRUE(read->Equals(*s));
        for (const Member& m : k.members)
            EXPECT_EQ(m.get(*read), m.get(*s)) << Narrow(m.xml ? m.xml : L"(unsaved)");

        // An object that read version 1.5 still writes "1".
        SetVersionAttribute(*w.element, L"1.5");
        ASSERT_TRUE(read->ReadXml(w.element));
        // Makes sure the record really took minor version 5. Without this the check for "1" below
        // would prove nothing about a record that holds another version.
        ASSERT_EQ(read->GetVersionMinor(), 5u);
        Written again;
        again.element = read->WriteXml(&again.root);
        ASSERT_TRUE(again.element);
        EXPECT_EQ(again.element->Attributes()[0]->value, L"1");
    }
}

TEST_F(AdjustmentLayerFormTest, VersionAttributeRules) {
    // An accepted text gives its first two numbers: "0.9" is major 0, minor 9, and in "1.0.7" the
    // third part is ignored. A major of 2 is refused, and so is a letter after either number. The
    // numbers in the refused rows are not used, since the checks then expect 1 and 0.
    struct Case {
        const wchar_t* version;
        bool accepted;
        UINT major, minor;
    } const cases[] = {
        {L"1", true, 1, 0},     {L"1.0", true, 1, 0}, {L"0.9", true, 0, 9},
        {L"1.0.7", true, 1, 0}, {L"", true, 0, 0},    {L"2", false, 0, 0},
        {L"2.0", false, 0, 0},  {L"1a", false, 0, 0}, {L"1.2x", false, 0, 0},
    };
    for (const KindForm& k : Kinds()) {
        SCOPED_TRACE(k.name);
        Written w;
        w.element = k.make()->WriteXml(&w.root);
        ASSERT_TRUE(w.element);
        for (const Case& c : cases) {
            SetVersionAttribute(*w.element, c.version);
            // A new record for each case, so that a version accepted earlier can't pass for the
            // untouched 1.0 of a refused one.
            const auto read = k.make();
            EXPECT_EQ(read->ReadXml(w.element), c.accepted) << Narrow(c.version);
            // A refused element leaves the record's own version.
            EXPECT_EQ(read->GetVersionMajor(), c.accepted ? c.major : 1u) << Narrow(c.version);
            EXPECT_EQ(read->GetVersionMinor(), c.accepted ? c.minor : 0u) << Narrow(c.version);
        }
        // No version attribute at all is refused.
        auto bare = std::make_unique<CXMLNode>();
        // The name is right and all children are copied in, so the missing attribute is the only
        // possible reason for the refusal.
        bare->SetName(std::wstring(k.element));
        for (const auto& c : w.element->Children()) {
            auto child = std::make_unique<CXMLNode>();
            CopyInto(*c, *child, nullptr);
            CXMLNode::AppendChild(bare.get(), std::move(child));
        }
        EXPECT_FALSE(k.make()->ReadXml(bare.get()));
    }
}

TEST_F(AdjustmentLayerFormTest, RefusedElementsLeaveTheRecordUnchanged) {
    const std::vector<KindForm> kinds = Kinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const KindForm& k = kinds[i];
        SCOPED_TRACE(k.name);
        const auto source = k.make();
        // Each member of the source differs from its default, so a refused read that stored even
        // one value would show in the default target.
        SetOthers(k, *source);
        Written w;
        w.element = source->WriteXml(&w.root);
        ASSERT_TRUE(w.element);
        // Each call reads into a new default record. The minor version and the members are checked
        // separately because Equals() passes over the minor version and could miss a value. The
        // element may be null.
        auto expectUnchanged = [&](CXMLNode* element, const std::string& why) {
            const auto target = k.make();
            EXPECT_FALSE(target->ReadXml(element)) << why;
            EXPECT_TRUE(target->Equals(*k.make())) << why;
            EXPECT_EQ(target->GetVersionMajor(), 1u) << why;
            EXPECT_EQ(target->GetVersionMinor(), 0u) << why;
            for (const Member& m : k.members)
                EXPECT_EQ(m.get(*target), m.defaultValue) << why;
        };
        expectUnchanged(nullptr, "no element");
        // Another kind's name, then this kind's name in another case.
        const KindForm& other = kinds[(i + 1) % kinds.size()];
        // The element is renamed in place, and from here on each step alters the same node; it has
        // to be put right again before the next rule is tried.
        w.element->SetName(std::wstring(other.element));
        expectUnchanged(w.element, "named " + other.name);
        std::wstring lower(k.element);
        // All element names begin with a capital A, so this changes the case of one letter only
        // and shows that the name is matched exactly.
        lower[0] = L'a';
        w.element->SetName(lower);
        expectUnchanged(w.element, "lower-case name");
        // Restored first, or the refusal of version 2 would really come from the name. The version
        // is put back below for the same reason, before children are taken away.
        w.element->SetName(std::wstring(k.element));
        SetVersionAttribute(*w.element, L"2");
        expectUnchanged(w.element, "version 2");
        SetVersionAttribute(*w.element, L"1");
        // Goes through the element's children, not the members, so lists and texts such as "Data"
        // and "Title" are required as well.
        for (const wchar_t* child : k.children) {
            const auto without = CopyWithout(*w.element, child);
            expectUnchanged(without.get(), "without " + Narrow(child));
        }
        // A child without text is refused as well, except the text children, which may be empty.
        for (const Member& m : k.members) {
            if (!m.xml)
                continue;
            // A full copy per member, so that just one child lacks its text at a time.
            auto copy = CopyWithout(*w.element, nullptr);
            ChildNamed(copy.get(), m.xml)->SetText(std::nullopt);
            expectUnchanged(copy.get(), "empty " + Narrow(m.xml));
        }
    }
}

TEST_F(AdjustmentLayerFormTest, ParameterTextsSetWhatTheyName) {
    for (const KindForm& k : Kinds()) {
        SCOPED_TRACE(k.name);
        // Holds pointers into this row's members, valid for one pass of the loop. PhotoEffect and
        // ColorLUT have no scalar parameters, so their list is empty and the checks below come
        // down to LoadFromString() accepting a command that names nothing.
        std::vector<const Member*> params;
        for (const Member& m : k.members)
            if (m.param)
                params.push_back(&m);
        std::wstring all;
        for (std::size_t i = 0; i < params.size(); ++i)
            all += ParameterText(*params[i], Other(*params[i], int(i)), params[i]->param);
        {
            const auto s = k.make();
            ASSERT_TRUE(s->LoadFromString(Command(all).c_str()));
            for (std::size_t i = 0; i < params.size(); ++i)
                EXPECT_EQ(params[i]->get(*s), Other(*params[i], int(i)))
                    << Narrow(params[i]->param);
            // The "command" element may also lie under the root.
            const auto nested = k.make();
            // Loading the nested form must give a record equal to the one from the plain form.
            ASSERT_TRUE(nested->LoadFromString((L"<root>" + Command(all) + L"</root>").c_str()));
            EXPECT_TRUE(nested->Equals(*s));
        }
        // Each one missing in turn: that one keeps its value, unless a missing one means 0.
        for (std::size_t missing = 0; missing < params.size(); ++missing) {
            std::wstring text;
            for (std::size_t i = 0; i < params.size(); ++i)
                if (i != missing)
                    text += ParameterText(*params[i], Other(*params[i], int(i)), params[i]->param);
            const auto s = k.make();
            // Salt 5 moves a number away from its default and from what the full text would give
            // it, which tells "kept" from "reset to the default". Height of Reflection becomes 0.5
            // + 0.375 + 0.625 = 1.5 and must stay so.
            params[missing]->set(*s, Other(*params[missing], 5));
            ASSERT_TRUE(s->LoadFromString(Command(text).c_str()));
            // Two cases don't keep their value: a Flag, and Vertical of Season. The latter is set
            // to 0 + 0.375 + 0.625 = 1.0 above and must come back as 0.
            const bool zero =
                params[missing]->type == T::Flag ||
                (k.name == "Season" && std::wstring(params[missing]->param) == L"Vertical");
            EXPECT_EQ(params[missing]->get(*s), zero ? 0.0 : Other(*params[missing], 5))
                << "without " << Narrow(params[missing]->param);
            // The absent parameter must not disturb the ones that are present, whether they come
            // before or after it.
            for (std::size_t i = 0; i < params.size(); ++i) {
                if (i != missing) {
                    EXPECT_EQ(params[i]->get(*s), Other(*params[i], int(i)));
                }
            }
        }
        // Misspelt names and other types change nothing that does not reset.
        std::wstring misspelt, retyped;
        for (std::size_t i = 0; i < params.size(); ++i) {
            std::wstring name(params[i]->param);
            // Changes the case of the first letter only: "BlurType" becomes "blurType", which is
            // the XML child's name and still must not be taken as a parameter.
            name[0] = name[0] == L'b' ? L'B' : name[0] == L'B' ? L'b' : std::towlower(name[0]);
            misspelt += ParameterText(*params[i], Other(*params[i], int(i)), name.c_str());
            // The right name with a space after it, so names are matched whole and not trimmed.
            misspelt += ParameterText(*params[i], Other(*params[i], int(i)),
                                      (std::wstring(params[i]->param) + L" ").c_str());
            // Here the name is right but the element is a "string"; a numeric parameter must be
            // matched by its type too.
            retyped += L"<string id=\"" + std::wstring(params[i]->param) + L"\">3</string>";
        }
        for (const std::wstring& text : {misspelt, retyped}) {
            const auto s = k.make();
            ASSERT_TRUE(s->LoadFromString(Command(text).c_str()));
            for (const Member* m : params) {
                // Nothing valid is named, so Flag and Season fall to 0 as if their parameter were
                // missing. Season has one parameter, so its name is test enough.
                const bool zero = m->type == T::Flag || k.name == "Season";
                EXPECT_EQ(m->get(*s), zero ? 0.0 : m->defaultValue) << Narrow(m->param);
            }
        }
        // Text that is not XML: false, nothing changed.
        for (const wchar_t* bad : {L"", L"no markup here", L"   "}) {
            const auto s = k.make();
            EXPECT_FALSE(s->LoadFromString(bad)) << Narrow(bad);
            // Text that can't be parsed must not trigger the reset either: Horizontal of Mirror
            // stays 1 here, while a well-formed command without it sets it to 0.
            EXPECT_TRUE(s->Equals(*k.make()));
            for (const Member* m : params)
                EXPECT_EQ(m->get(*s), m->defaultValue);
        }
        EXPECT_FALSE(k.make()->LoadFromString(nullptr));
    }
}

TEST_F(AdjustmentLayerFormTest, RemoveColorDefaultsAreTheThemeKeyColour) {
    const CAdjustmentLayerRemoveColorSettings s;
    const COLORREF key = CUITheme::GetColor137();
    // Pins the theme colour itself. If it changes, the values below and the RemoveColor row in
    // Kinds() have to change with it.
    EXPECT_EQ(key, RGB(0, 255, 0));
    EXPECT_EQ(s.Red, 0);
    EXPECT_EQ(s.Green, 255);
    EXPECT_EQ(s.Blue, 0);
    EXPECT_EQ(s.Tolerance, 10);
    EXPECT_EQ(s.Softness, 5);
    EXPECT_EQ(s.Invert, 0);
}

TEST_F(AdjustmentLayerFormTest, DefaultRgbAndPortionMosaicTexts) {
    Written rgb;
    // The record is a temporary and is gone after this statement; the written nodes belong to the
    // root and stay usable.
    rgb.element = CAdjustmentLayerRGBSettings().WriteXml(&rgb.root);
    ASSERT_TRUE(rgb.element);
    for (const wchar_t* name : {L"Red", L"Green", L"Blue"})
        EXPECT_STREQ(ChildNamed(rgb.element, name)->GetText(), L"0");
    Written mosaic;
    mosaic.element = CAdjustmentLayerPortionMosaicSettings().WriteXml(&mosaic.root);
    ASSERT_TRUE(mosaic.element);
    // Floats are written with twelve decimals after widening to double, so the text shows the
    // float nearest to 0.45 and not 0.45 itself. The long form is what lets the same float be read
    // back.
    EXPECT_STREQ(ChildNamed(mosaic.element, L"Left")->GetText(), L"0.449999988079");
    EXPECT_STREQ(ChildNamed(mosaic.element, L"Top")->GetText(), L"0.449999988079");
    EXPECT_STREQ(ChildNamed(mosaic.element, L"Width")->GetText(), L"0.200000002980");
    EXPECT_STREQ(ChildNamed(mosaic.element, L"Height")->GetText(), L"0.200000002980");
    EXPECT_STREQ(ChildNamed(mosaic.element, L"Degree")->GetText(), L"20");
}

// The sign decides, not whether the value is zero: 5 and 9 become 1, while -5 and -3 become 0. A
// plain "not zero" test would turn the negative ones into 1. The rule must hold for parameter
// text, for writing and for reading the element.
TEST_F(AdjustmentLayerFormTest, MirrorHorizontalIsZeroOrOne) {
    CAdjustmentLayerMirrorSettings m;
    ASSERT_TRUE(m.LoadFromString(Command(L"<int id=\"Horizontal\">5</int>").c_str()));
    EXPECT_EQ(m.Horizontal, 1);
    ASSERT_TRUE(m.LoadFromString(Command(L"<int id=\"Horizontal\">-5</int>").c_str()));
    EXPECT_EQ(m.Horizontal, 0);
    // The field is public and can hold any number, so writing has to bring it to 0 or 1 by itself.
    m.Horizontal = 7; // set directly: written as 1
    Written w;
    w.element = m.WriteXml(&w.root);
    EXPECT_STREQ(ChildNamed(w.element, L"Horizontal")->GetText(), L"1");
    ChildNamed(w.element, L"Horizontal")->SetText(std::wstring(L"-3"));
    ASSERT_TRUE(m.ReadXml(w.element));
    EXPECT_EQ(m.Horizontal, 0);
    ChildNamed(w.element, L"Horizontal")->SetText(std::wstring(L"9"));
    ASSERT_TRUE(m.ReadXml(w.element));
    EXPECT_EQ(m.Horizontal, 1);
}

TEST_F(AdjustmentLayerFormTest, LocalContrastListHoldsFive) {
    CAdjustmentLayerLCESettings s;
    Written w;
    w.element = s.WriteXml(&w.root);
    EXPECT_STREQ(ChildNamed(w.element, L"Brightening")->GetText(), L"0.250000000000");
    EXPECT_STREQ(ChildNamed(w.element, L"Darkening")->GetText(), L"0.000000000000");
    CXMLNode* list = ChildNamed(w.element, L"DizedUvualizerValues");
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->FindAttribute(L"Size"));
    EXPECT_EQ(list->FindAttribute(L"Size")->value, L"5");
    // The default list writes no Value children, and Size still gives the full length of 5.
    EXPECT_TRUE(list->Children().empty());

    // Values by index: 7 is ignored, the others kept; any Size still gives five.
    qor::CXMLParser parser;
    ASSERT_TRUE(
        parser.Parse(L"<AdjustmentLayerLCE version=\"1\"><Brightening>0.5</Brightening>"
                     L"<Darkening>0.125</Darkening><DizedUvualizerValues Size=\"2\">"
                     L"<Value Index=\"1\">0.25</Value><Value Index=\"4\">-0.5</Value>"
                     L"<Value Index=\"7\">9</Value></DizedUvualizerValues></AdjustmentLayerLCE>"));
    // Filled with ones so that untouched entries can be seen: indexes 0, 2 and 3 stay 1, index 1
    // becomes 0.25 and index 4 becomes -0.5, although Size says 2.
    s.DizedUvualizerValues = {1, 1, 1, 1, 1};
    ASSERT_TRUE(s.ReadXml(parser.GetRoot()));
    EXPECT_EQ(s.Brightening, 0.5f);
    EXPECT_EQ(s.Darkening, 0.125f);
    EXPECT_EQ(s.DizedUvualizerValues, (std::array<float, 5>{1, 0.25f, 1, 1, -0.5f}));

    // A round trip of a full list.
    s.DizedUvualizerValues = {0.5f, -0.25f, 0, 0.125f, 1};
    Written full;
    full.element = s.WriteXml(&full.root);
    CAdjustmentLayerLCESettings read;
    ASSERT_TRUE(read.ReadXml(full.element));
    EXPECT_EQ(read.DizedUvualizerValues, s.DizedUvualizerValues);

    // A Value without an Index, or a list without Size, refuses the element.
    for (const wchar_t* list : {L"<DizedUvualizerValues Size=\"5\"><Value>1</Value>"
                                L"</DizedUvualizerValues>",
                                L"<DizedUvualizerValues><Value Index=\"0\">1</Value>"
                                L"</DizedUvualizerValues>"}) {
        qor::CXMLParser bad;
        // The text is well-formed, so parsing succeeds and the refusal has to come from ReadXml().
        ASSERT_TRUE(bad.Parse((std::wstring(L"<AdjustmentLayerLCE version=\"1\"><Brightening>0.5"
                                            L"</Brightening><Darkening>0.5</Darkening>") +
                               list + L"</AdjustmentLayerLCE>")
                                  .c_str()));
        CAdjustmentLayerLCESettings target;
        target.DizedUvualizerValues = {1, 2, 3, 4, 5};
        EXPECT_FALSE(target.ReadXml(bad.GetRoot()));
        // Brightening 0.5 stands before the bad list in the element, yet the record keeps 0.25.
        // The values must be held back until the whole element has been accepted.
        EXPECT_EQ(target.Brightening, 0.25f);
        EXPECT_EQ(target.DizedUvualizerValues, (std::array<float, 5>{1, 2, 3, 4, 5}));
    }
}

// The array text starts with a count, followed by the values: "3 0.5 0.25 -1" sets the first three
// entries and leaves the last two at 9. A count above 5 or below 0 must drop the array whole and
// not fill in a part of it.
TEST_F(AdjustmentLayerFormTest, LocalContrastParameterArrayIsBoundedByTheList) {
    struct Case {
        const wchar_t* array;
        std::array<float, 5> expected;
    } const cases[] = {
        {L"3 0.5 0.25 -1", {0.5f, 0.25f, -1, 9, 9}},
        {L"5 1 2 3 4 5", {1, 2, 3, 4, 5}},
        {L"0", {9, 9, 9, 9, 9}},
        {L"6 1 2 3 4 5 6", {9, 9, 9, 9, 9}},       // longer than the list: refused
        {L"2000000 1 2 3 4 5 6", {9, 9, 9, 9, 9}}, // a count from the text, far too big
        {L"-1 1", {9, 9, 9, 9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.array));
        CAdjustmentLayerLCESettings s;
        // Nine appears in none of the arrays, so an entry that still holds it was not written.
        s.DizedUvualizerValues = {9, 9, 9, 9, 9};
        ASSERT_TRUE(s.LoadFromString(
            Command(std::wstring(L"<floatingPoint-array id=\"DizedUvualizerValues\">") + c.array +
                    L"</floatingPoint-array><float id=\"Darkening\">0.5</float>")
                .c_str()));
        EXPECT_EQ(s.DizedUvualizerValues, c.expected);
        // Refusing the array doesn't refuse the text: the load still returns true and the
        // parameter after the array is read. Brightening is not named and keeps its default.
        EXPECT_EQ(s.Darkening, 0.5f);
        EXPECT_EQ(s.Brightening, 0.25f);
    }
}

TEST_F(AdjustmentLayerFormTest, PhotoEffectNamesSelectTheLook) {
    const CPhotoEffectResourceSource table;
    CAdjustmentLayerPhotoEffectSettings s;
    Written w;
    w.element = s.WriteXml(&w.root);
    EXPECT_STREQ(ChildNamed(w.element, L"PhotoEffectName")->GetText(), L"110");
    struct Case {
        // The name must match an id whole: "1210" gives index 0 although it begins with "121",
        // which is index 1. An unknown name also selects 0, while an absent text is accepted and
        // leaves the index alone.
        const wchar_t* name; // null: no text
        bool read;
        int index;
    } const cases[] = {
        {L"121", true, 1},     {L"102", true, 20}, {L"108", true, 0},
        {L"nothing", true, 0}, {L"1210", true, 0}, {nullptr, true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? Narrow(c.name) : "no text");
        ChildNamed(w.element, L"PhotoEffectName")
            ->SetText(c.name ? std::optional<std::wstring>(c.name) : std::nullopt);
        CAdjustmentLayerPhotoEffectSettings target;
        // Starts at 6, so "left alone" can be told from the fallback to 0.
        target.EffectIndex = 6;
        EXPECT_EQ(target.ReadXml(w.element), c.read);
        EXPECT_EQ(target.EffectIndex, c.index);
        // Only the element can have a child without text in this table, so the parameter form is
        // tried for the named cases.
        if (c.name) {
            CAdjustmentLayerPhotoEffectSettings fromText;
            fromText.EffectIndex = 6;
            ASSERT_TRUE(fromText.LoadFromString(
                Command(std::wstring(L"<string id=\"PhotoEffectName\">") + c.name + L"</string>")
                    .c_str()));
            EXPECT_EQ(fromText.EffectIndex, c.index);
        }
    }
    // Every look writes its own id and reads back to its position.
    for (int i = 0; i < CPhotoEffectResourceSource::kEntryCount; ++i) {
        CAdjustmentLayerPhotoEffectSettings look;
        look.EffectIndex = i;
        Written lw;
        lw.element = look.WriteXml(&lw.root);
        EXPECT_STREQ(ChildNamed(lw.element, L"PhotoEffectName")->GetText(),
                     table.GetEntry(i).effectId);
        CAdjustmentLayerPhotoEffectSettings read;
        ASSERT_TRUE(read.ReadXml(lw.element));
        // Holds only if the ids in the table are all different; two positions with the same id
        // could not both read back to themselves.
        EXPECT_EQ(read.EffectIndex, i);
    }
    // A parameter text without the name leaves the index.
    s.EffectIndex = 4;
    // The name is right but the type is "int", so the parameter is passed over and the load still
    // succeeds.
    ASSERT_TRUE(s.LoadFromString(Command(L"<int id=\"PhotoEffectName\">1</int>").c_str()));
    EXPECT_EQ(s.EffectIndex, 4);
    // Each record holds a table of its own; the table takes no part in Equals.
    const auto clone = std::dynamic_pointer_cast<CAdjustmentLayerPhotoEffectSettings>(s.Clone());
    ASSERT_TRUE(clone && clone->ResourceSource && s.ResourceSource);
    // The two records must not share one table, so that dropping it from one can't affect the
    // other.
    EXPECT_NE(clone->ResourceSource, s.ResourceSource);
    EXPECT_EQ(clone->EffectIndex, 4);
    s.ResourceSource.reset();
    EXPECT_TRUE(clone->Equals(s));
    const auto fromEmpty =
        std::dynamic_pointer_cast<CAdjustmentLayerPhotoEffectSettings>(s.Clone());
    // A clone of a record whose table was dropped has one again, so Clone() must provide a table
    // and can't just pass on what the source holds.
    EXPECT_TRUE(fromEmpty->ResourceSource);
}

TEST_F(AdjustmentLayerFormTest, PaneFrequencyIsCopiedAndComparedButNeverSaved) {
    CAdjustmentLayerPaneSettings s;
    s.Frequency = 700;
    s.Width = 30;
    Written w;
    w.element = s.WriteXml(&w.root);
    // Both spellings are looked for, so the value can't slip into the element under a lower-case
    // name.
    EXPECT_FALSE(ChildNamed(w.element, L"Frequency"));
    EXPECT_FALSE(ChildNamed(w.element, L"frequency"));
    CAdjustmentLayerPaneSettings read;
    ASSERT_TRUE(read.ReadXml(w.element));
    EXPECT_EQ(read.Frequency, 1000);
    EXPECT_EQ(read.Width, 30);
    // Width is 30 in both, so only Frequency, 1000 against 700, makes them unequal. A saved and
    // reloaded record can thus differ from its source.
    EXPECT_FALSE(read.Equals(s));
    ASSERT_TRUE(read.LoadFromString(Command(L"<int id=\"Frequency\">5</int>"
                                            L"<int id=\"frequency\">5</int>")
                                        .c_str()));
    EXPECT_EQ(read.Frequency, 1000);
    const auto clone = s.Clone();
    EXPECT_EQ(dynamic_cast<CAdjustmentLayerPaneSettings&>(*clone).Frequency, 700);
    EXPECT_TRUE(clone->Equals(s));
}

// The two kinds treat a missing parameter differently: Vertical falls from 0.75 to 0, while Height
// keeps its 0.75. A shared reading routine has to preserve that difference.
TEST_F(AdjustmentLayerFormTest, SeasonAndReflectionWithoutTheirParameter) {
    CAdjustmentLayerSeasonSettings season;
    season.Vertical = 0.75f;
    ASSERT_TRUE(season.LoadFromString(Command(L"").c_str()));
    EXPECT_EQ(season.Vertical, 0.0f);
    CAdjustmentLayerReflectionSettings reflection;
    reflection.Height = 0.75f;
    ASSERT_TRUE(reflection.LoadFromString(Command(L"").c_str()));
    EXPECT_EQ(reflection.Height, 0.75f);
    // The blur kinds read "BlurType"; "blurType" is the XML child's name only.
    CAdjustmentLayerBlurSettings blur;
    ASSERT_TRUE(blur.LoadFromString(Command(L"<int id=\"blurType\">1</int>").c_str()));
    EXPECT_EQ(blur.BlurType, 0);
    ASSERT_TRUE(blur.LoadFromString(Command(L"<int id=\"BlurType\">1</int>").c_str()));
    EXPECT_EQ(blur.BlurType, 1);
}

// Top and Height are not named and keep 0.45 and 0.2, unlike Vertical of Season, which would fall
// to 0. The expected values are float literals because the fields are floats.
TEST_F(AdjustmentLayerFormTest, PortionMosaicMissingFloatKeepsItsValue) {
    CAdjustmentLayerPortionMosaicSettings s;
    ASSERT_TRUE(s.LoadFromString(Command(L"<float id=\"Left\">0.125</float>"
                                         L"<float id=\"Width\">0.5</float>"
                                         L"<int id=\"Degree\">80</int>")
                                     .c_str()));
    EXPECT_EQ(s.Left, 0.125f);
    EXPECT_EQ(s.Top, 0.45f);
    EXPECT_EQ(s.Width, 0.5f);
    EXPECT_EQ(s.Height, 0.2f);
    EXPECT_EQ(s.Degree, 80);
    EXPECT_EQ(s.Scale, 1.0f);
}

TEST_F(AdjustmentLayerFormTest, WhiteBalanceWithOnlyTheTemperatureIsRefusedWhole) {
    qor::CXMLParser parser;
    ASSERT_TRUE(parser.Parse(L"<AdjustmentLayerWhiteBalance version=\"1\">"
                             L"<TemperatureOffset>0.5</TemperatureOffset>"
                             L"</AdjustmentLayerWhiteBalance>"));
    CAdjustmentLayerWhiteBalanceSettings s;
    // Set away from its default of 0, so that both a reset and a partial read would be noticed.
    s.TintOffset = 0.25f;
    EXPECT_FALSE(s.ReadXml(parser.GetRoot()));
    // The temperature in the element is valid and still must not be stored, because the tint after
    // it is missing.
    EXPECT_EQ(s.TemperatureOffset, 0.0f);
    EXPECT_EQ(s.TintOffset, 0.25f);
}

TEST_F(AdjustmentLayerFormTest, ColorLutTableTitleAndPath) {
    CAdjustmentLayerColorLUTSettings s;
    s.Title = L"Warm \u00e9t\u00e9";
    s.FilePath = L"/home/user/looks/warm.cube";
    s.Extents00 = s.Extents01 = s.Extents02 = 2;
    // Three extents of 2 with three values per entry give 2 × 2 × 2 × 3 = 24 floats.
    s.Data.assign(24, 0.0f);
    // Every third value, from index 0 on, is 0 and the others are i / 32. Those fractions are
    // exact in binary and short in decimal, so they can be compared exactly after passing through
    // text.
    for (std::size_t i = 0; i < s.Data.size(); ++i)
        s.Data[i] = i % 3 ? float(i) / 32 : 0.0f;

    // Title and path take no part in Equals, but every copy keeps them.
    CAdjustmentLayerColorLUTSettings other = s;
    other.Title = L"Other";
    other.FilePath = L"/elsewhere.3dl";
    EXPECT_TRUE(other.Equals(s));
    // Changes a single table value, which is enough to make the records unequal while title and
    // path were not.
    other.Data[1] += 1;
    EXPECT_FALSE(other.Equals(s));
    const auto clone = std::dynamic_pointer_cast<CAdjustmentLayerColorLUTSettings>(s.Clone());
    EXPECT_EQ(clone->Title, s.Title);
    EXPECT_EQ(clone->FilePath, s.FilePath);
    EXPECT_EQ(clone->Data, s.Data);

    Written w;
    w.element = s.WriteXml(&w.root);
    CAdjustmentLayerColorLUTSettings read;
    ASSERT_TRUE(read.ReadXml(w.element));
    // The reading record starts with an empty table, so the zeros that were not written have to
    // come from bringing the table to its size.
    EXPECT_EQ(read.Data, s.Data);
    EXPECT_EQ(read.Title, s.Title);
    EXPECT_EQ(read.FilePath, s.FilePath);
    EXPECT_EQ(read.Extents02, 2);

    // A table of the same size keeps its values where the element names none (zeros are not
    // written).
    CAdjustmentLayerColorLUTSettings filled;
    // Starts with the right size and all sevens: after reading, indexes 0, 3, 6 and so on still
    // hold 7. An exact reload therefore needs a record whose table is not already filled.
    filled.Data.assign(24, 7.0f);
    ASSERT_TRUE(filled.ReadXml(w.element));
    for (std::size_t i = 0; i < 24; ++i)
        EXPECT_EQ(filled.Data[i], i % 3 ? s.Data[i] : 7.0f) << i;

    // Empty texts are empty titles and paths.
    ChildNamed(w.element, L"Title")->SetText(std::nullopt);
    ChildNamed(w.element, L"FilePath")->SetText(std::nullopt);
    // The record still holds title and path from the earlier read, so this shows that an absent
    // text clears them and doesn't just leave them.
    ASSERT_TRUE(read.ReadXml(w.element));
    EXPECT_EQ(read.Title, CString());
    EXPECT_EQ(read.FilePath, CString());

    // A Data size out of bounds is refused.
    for (const wchar_t* size : {L"-3", L"50331649"}) {
        auto copy = CopyWithout(*w.element, nullptr);
        // Only the size in the copy is changed, once below zero and once too large; it has to be
        // checked before the table is resized, and the target's table stays empty.
        ChildNamed(copy.get(), L"Data")->FindAttribute(L"Size")->value = size;
        CAdjustmentLayerColorLUTSettings target;
        EXPECT_FALSE(target.ReadXml(copy.get())) << Narrow(size);
        EXPECT_TRUE(target.Data.empty());
    }

    // The parameter text carries no table.
    CAdjustmentLayerColorLUTSettings fromText = s;
    // The extents can't be set this way either: the load succeeds and Extents00 keeps 2, so it
    // can't get out of step with the table.
    ASSERT_TRUE(fromText.LoadFromString(Command(L"<int id=\"Extents00\">4</int>").c_str()));
    EXPECT_EQ(fromText.Extents00, 2);
}

// Up to 10 and from 90 on the value is returned as it is, even below 0, so there is no clamping.
// In between it runs below the straight line, 30 to 12, 50 to 20 and 70 to 37, and climbs steeply
// near the end, 89 to 77, to meet 90.
TEST(RemoveColorToleranceCurve, RisesSlowlyBetweenTenAndNinety) {
    const std::pair<int, int> cases[] = {{-5, -5}, {0, 0},   {9, 9},   {10, 10},
                                         {30, 12}, {50, 20}, {70, 37}, {89, 77},
                                         {90, 90}, {91, 91}, {95, 95}, {100, 100}};
    for (const auto& [t, expected] : cases)
        EXPECT_EQ(RemoveColorToleranceCurve(t), expected) << t;
}
