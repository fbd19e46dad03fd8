/*
 * Checks the filter properties as a family, from a table that lists the settings kind, JSON keys
 * and defaults for each sub id. The tests create properties through the controller's factory, then
 * save, load, copy or commit them and compare the results with the table. A property holds two
 * settings records, a live one and a committed one, and several tests depend on these being
 * separate objects. Later tests cover the exceptions: fields that are not saved, flags for single
 * members, rescaling after a speed change, and names that come from a shared list.
 */
#include "PropertyTestSupport.h"
#include "document/FilterItem.h"
#include "properties/FilterProperties.h"

#include <set>
#include <string>
#include <vector>

namespace {

// The way a key is stored in JSON. It decides which replacement value OtherValue picks and whether
// the saved number must have the real type.
enum class Kind { Int, UInt, Real, Flag };

struct Key {
    const char* name;
    Kind kind;
    // Holds integers and flags too, so that one comparison serves all kinds.
    double defaultValue;
};

// settingsKind is what the settings record reports as its kind. It does not follow from subId: sub
// id 1 has kind 9 and sub id 2 has kind 1.
struct Member {
    int subId;
    int settingsKind;
    std::vector<Key> keys;
};

// The table is built on the first call and shared by the tests. Sub ids 5 and 7 are left out
// because the factory makes nothing for them. A new filter needs a row here, or the table-driven
// tests pass it by.
const std::vector<Member>& Members() {
    static const std::vector<Member> members = {
        {1,
         9,
         {{"red", Kind::Int, 30},
          {"green", Kind::Int, 59},
          {"blue", Kind::Int, 11},
          {"brightness", Kind::Int, 0}}},
        {2, 1, {{"brightness", Kind::Int, 0}, {"contrast", Kind::Int, 0}}},
        {3, 12, {{"red", Kind::Int, 0}, {"green", Kind::Int, 0}, {"blue", Kind::Int, 0}}},
        {4, 23, {{"filterindex", Kind::UInt, 0}}},
        {6, 2, {{"radius", Kind::Int, 20}, {"angle", Kind::Int, 0}, {"blurtype", Kind::Int, 0}}},
        {8, 20, {{"brightening", Kind::Real, 0.25}, {"darkening", Kind::Real, 0.0}}},
        {9,
         16,
         {{"strength", Kind::Int, 70},
          {"radius", Kind::Int, 3},
          {"threshold", Kind::Int, 1},
          {"detail", Kind::Int, 50}}},
        {10,
         18,
         {{"hue", Kind::Int, 0},
          {"saturation", Kind::Int, 0},
          {"lightness", Kind::Int, 0},
          {"vibrance", Kind::Int, 0}}},
        {11,
         15,
         {{"strength", Kind::Int, 50}, {"distance", Kind::Int, 50}, {"shape", Kind::Int, 50}}},
        {12, 24, {{"temperatureoffset", Kind::Real, 0.0}, {"tintoffset", Kind::Real, 0.0}}},
        {13, 29, {{"height", Kind::Real, 0.5}}},
        {14, 30, {{"number", Kind::Int, 2}}},
        {15, 31, {{"number", Kind::Int, 3}}},
        {16, 32, {{"width", Kind::Int, 25}, {"height", Kind::Int, 25}, {"degree", Kind::Int, 50}}},
        {17,
         33,
         {{"elevation", Kind::Int, 15}, {"azimuth", Kind::Int, 0}, {"weight", Kind::Int, 15}}},
        {18, 34, {{"hue", Kind::Int, 95}}},
        {19, 35, {{"width", Kind::Int, 14}, {"height", Kind::Int, 1}}},
        {20, 36, {{"axis", Kind::Int, 0}, {"horizontal", Kind::Flag, 1}}},
        {21, 37, {{"degree", Kind::Int, 50}}},
        {22, 38, {{"vertical", Kind::Real, 0.0}}},
        {23, 40, {}},
        {24,
         41,
         {{"red", Kind::Int, 0},
          {"green", Kind::Int, 255},
          {"blue", Kind::Int, 0},
          {"tolerance", Kind::Int, 10},
          {"softness", Kind::Int, 5},
          {"invert", Kind::Flag, 0}}},
        {25,
         39,
         {{"left", Kind::Real, 0.45},
          {"top", Kind::Real, 0.45},
          {"width", Kind::Real, 0.2},
          {"height", Kind::Real, 0.2},
          {"degree", Kind::Int, 20}}},
        {26, 42, {{"degree", Kind::Int, 2}}},
        {27, 43, {{"width", Kind::Int, 50}, {"frequency", Kind::Int, 1000}}},
        {28, 44, {{"radius", Kind::Int, 20}, {"angle", Kind::Int, 0}, {"blurtype", Kind::Int, 0}}},
    };
    return members;
}

// Written by every filter property, even one without a settings record. The spelling entimestamp
// is part of the stored format, so correcting it would break reading of saved data.
const std::set<std::string> kRangeKeys = {"begintimestamp", "entimestamp", "leftdock", "rightdock"};

// Returns a set so that two objects can be compared by their keys, whatever the order.
std::set<std::string> KeysOf(const Json::Value& object) {
    const auto names = object.getMemberNames();
    return {names.begin(), names.end()};
}

// A value unlike the default of its kind, as a JSON value and as the number it reads back as.
Json::Value OtherValue(Kind kind) {
    switch (kind) {
    case Kind::Int:
        // A negative number also shows that loading does not clamp: a radius of -7 is stored and
        // written back as it is.
        return -7;
    case Kind::UInt:
        return 7u;
    case Kind::Real:
        // 0.75 has an exact binary form, so single precision does not change it.
        return 0.75;
    case Kind::Flag:
        // Differs from the 0 that a missing flag reads as.
        return 1;
    }
    return {};
}

class FilterPropertyTest : public PropertyTest {
protected:
    // Gives null for an unassigned sub id. The property refers to the clip's controller but is not
    // added to its layer.
    std::shared_ptr<CFilterProperty> Make(int subId) {
        return CPropertyController::CreateFilterProperty(&clip.Controller(), subId);
    }
    TestElement clip{2, Sec(0), Sec(10)};
};

TEST_F(FilterPropertyTest, EveryMemberHasItsTypeSettingsDefaultsAndKeys) {
    for (const Member& member : Members()) {
        SCOPED_TRACE(member.subId);
        auto property = Make(member.subId);
        ASSERT_TRUE(property);
        // The type is the sub id plus 3, so sub id 1 has type 4 and sub id 28 has type 31.
        EXPECT_EQ(property->GetType(), member.subId + 3);
        ASSERT_TRUE(property->GetSettings());
        EXPECT_EQ(property->GetSettings()->GetKind(), member.settingsKind);
        ASSERT_TRUE(property->GetCommittedSettings());
        // Live and committed settings start with equal contents in two objects. If they shared
        // one, editing the live record would change the committed state as well.
        EXPECT_NE(property->GetSettings(), property->GetCommittedSettings());
        EXPECT_TRUE(property->GetSettings()->Equals(*property->GetCommittedSettings()));

        Json::Value saved;
        property->Save(saved);
        std::set<std::string> expected = kRangeKeys;
        for (const Key& key : member.keys) {
            SCOPED_TRACE(key.name);
            expected.insert(key.name);
            ASSERT_TRUE(saved[key.name].isNumeric());
            // A real key must be written as a real even when its value is whole, such as the
            // default 0.0, and an integer or flag must not be.
            EXPECT_EQ(saved[key.name].type() == Json::realValue, key.kind == Kind::Real);
            // The tolerance leaves room for values such as 0.45 that single precision cannot hold
            // exactly.
            EXPECT_NEAR(saved[key.name].asDouble(), key.defaultValue, 1e-6);
        }
        // This key is text and not a number, so it is missing from the table's numeric keys and
        // added by hand.
        if (member.subId == 23)
            expected.insert("lutfile");
        // Comparing the complete sets also catches a key that is written without being listed.
        EXPECT_EQ(KeysOf(saved), expected);
    }
}

TEST_F(FilterPropertyTest, AMissingKeyReadsAsZeroAndEveryKeyRoundTrips) {
    for (const Member& member : Members()) {
        SCOPED_TRACE(member.subId);
        Json::Value onlyRange;
        // Filter times are stored as whole frames at 30 per second, so 30 and 60 are 1 s and 2 s.
        onlyRange["begintimestamp"] = 30;
        onlyRange["entimestamp"] = 60;
        auto property = Make(member.subId);
        property->Load(onlyRange);
        Json::Value reread;
        property->Save(reread);
        for (const Key& key : member.keys) {
            SCOPED_TRACE(key.name);
            // Loading does not keep a default for a key that is absent. Red of sub id 1 starts at
            // 30 and becomes 0.
            EXPECT_EQ(reread[key.name].asDouble(), 0.0);
        }

        Json::Value changed = onlyRange;
        for (const Key& key : member.keys)
            changed[key.name] = OtherValue(key.kind);
        // A fresh property is used, so the values written below can only come from this load.
        auto other = Make(member.subId);
        other->Load(changed);
        Json::Value written;
        other->Save(written);
        for (const Key& key : member.keys) {
            SCOPED_TRACE(key.name);
            EXPECT_NEAR(written[key.name].asDouble(), OtherValue(key.kind).asDouble(), 1e-6);
        }
        EXPECT_EQ(other->m_begin, Sec(1));
        EXPECT_EQ(other->m_end, Sec(2));
    }
}

TEST_F(FilterPropertyTest, UnassignedSubIdsMakeNoProperty) {
    // 5 and 7 are gaps inside the assigned range; 0 and 29 lie just outside its ends.
    for (int subId : {-1, 0, 5, 7, 29, 100}) {
        SCOPED_TRACE(subId);
        EXPECT_FALSE(Make(subId));
    }
}

TEST_F(FilterPropertyTest, FlagsReadAsBooleansAndIntegersAsReals) {
    struct Case {
        // A number other than 0 counts as true, so 5 reads as 1. The text "1" is not converted and
        // reads as 0.
        Json::Value stored;
        int horizontal;
    } const cases[] = {{0, 0}, {true, 1}, {5, 1}, {false, 0}, {"1", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStyledString());
        Json::Value object;
        object["horizontal"] = c.stored;
        auto mirror = std::dynamic_pointer_cast<CFilterPropertyMirror>(Make(20));
        mirror->Load(object);
        EXPECT_EQ(mirror->Record()->Horizontal, c.horizontal);
    }
    // One object serves two properties, since each reads its own keys and ignores the other's.
    Json::Value object;
    object["darkening"] = 1;
    object["filterindex"] = -3;
    auto lce = std::dynamic_pointer_cast<CFilterPropertyLCE>(Make(8));
    lce->Load(object);
    EXPECT_FLOAT_EQ(lce->Record()->Darkening, 1.0f);
    auto photo = std::dynamic_pointer_cast<CFilterPropertyPhotoEffect>(Make(4));
    photo->Load(object);
    EXPECT_EQ(photo->Record()->EffectIndex, 0) << "a negative index is no unsigned value";
}

TEST_F(FilterPropertyTest, TheRendererFlagsBelongToShakePaneBlurrAndPortionMosaic) {
    for (const Member& member : Members()) {
        SCOPED_TRACE(member.subId);
        auto property = Make(member.subId);
        // Both time-driven members are named by sub id, so a new one has to be added to this
        // condition as well.
        EXPECT_EQ(property->IsTimeDriven(), member.subId == 26 || member.subId == 27);
        EXPECT_EQ(property->UsesSecondChain(), member.subId == 28);
        EXPECT_EQ(property->UsesRenderScale(), member.subId == 25);
    }
}

TEST_F(FilterPropertyTest, ShakeCopiesItsUnsavedFrequencyAndLosesItOnReload) {
    auto source = std::dynamic_pointer_cast<CFilterPropertyShake>(Make(26));
    source->Record()->Frequency = 500;
    source->Record()->Degree = 9;
    // Progress is state of the running effect: unlike Frequency and Degree, it does not reach the
    // copy.
    source->Record()->Progress = 0.5f;
    auto copy = std::dynamic_pointer_cast<CFilterPropertyShake>(Make(26));
    copy->CopyFrom(source.get());
    EXPECT_EQ(copy->Record()->Frequency, 500);
    EXPECT_EQ(copy->Record()->Degree, 9);
    EXPECT_EQ(copy->Record()->Progress, 0.0f);

    Json::Value saved;
    copy->Save(saved);
    auto reloaded = std::dynamic_pointer_cast<CFilterPropertyShake>(Make(26));
    reloaded->Load(saved);
    // Save leaves Frequency out, so the reloaded property has 2000 and not the 500 that was
    // copied. Degree is saved and survives.
    EXPECT_EQ(reloaded->Record()->Frequency, 2000);
    EXPECT_EQ(reloaded->Record()->Degree, 9);
}

TEST_F(FilterPropertyTest, CopyingKeepsTheRecordObjectAndLeavesTheRenderScale) {
    auto source = std::dynamic_pointer_cast<CPortionMosaicProperty>(Make(25));
    *source->Record() = CAdjustmentLayerPortionMosaicSettings();
    source->Record()->Left = 0.1f;
    source->Record()->Degree = 40;
    source->Record()->Scale = 0.5f;
    source->SetRange(Sec(1), Sec(3));
    source->SetDockState(1);
    auto copy = std::dynamic_pointer_cast<CPortionMosaicProperty>(Make(25));
    // Kept to show that CopyFrom fills the existing record. Code holding this pointer sees the new
    // values and is not left with a detached record.
    const auto record = copy->GetSettings();
    copy->CopyFrom(source.get());
    EXPECT_EQ(copy->GetSettings(), record);
    EXPECT_FLOAT_EQ(copy->Record()->Left, 0.1f);
    EXPECT_EQ(copy->Record()->Degree, 40);
    // The source's scale of 0.5 is not taken over, though the other fields of the same record are.
    EXPECT_FLOAT_EQ(copy->Record()->Scale, 1.0f);
    EXPECT_EQ(copy->m_end, Sec(3));
    EXPECT_EQ(copy->GetDockState(), 1);

    // Another class or no record copies the range only.
    auto blur = Make(6);
    // Sub ids 6 and 28 have the same keys and defaults but different classes, so their settings
    // are not exchanged. The temporary property lives until the end of this statement, which keeps
    // the raw pointer valid during the call.
    blur->CopyFrom(Make(28).get());
    EXPECT_TRUE(blur->GetSettings()->Equals(CAdjustmentLayerBlurSettings()));
}

TEST_F(FilterPropertyTest, OnlyACommitReplacesTheCommittedCopy) {
    auto property = Make(1);
    const auto original = property->GetCommittedSettings();
    auto live = std::make_shared<CAdjustmentLayerBlackAndWhiteSettings>();
    live->Red = 99;
    // The second argument tells whether to commit. With 0 the property takes over the live object
    // and leaves the committed record untouched.
    property->SetSettings(live, 0);
    EXPECT_EQ(property->GetSettings(), live);
    EXPECT_EQ(property->GetCommittedSettings(), original);

    property->SetSettings(live, 1);
    // A commit stores a copy, so later edits to live do not reach the committed record.
    EXPECT_NE(property->GetCommittedSettings(), live);
    EXPECT_TRUE(property->GetCommittedSettings()->Equals(*live));

    // Committing null clears both records, and Save then writes the range keys alone.
    property->SetSettings(nullptr, 1);
    EXPECT_FALSE(property->GetSettings());
    EXPECT_FALSE(property->GetCommittedSettings());
    Json::Value saved;
    property->Save(saved);
    EXPECT_EQ(KeysOf(saved), kRangeKeys);
}

TEST_F(FilterPropertyTest, ASpeedChangeRescalesByTheDockState) {
    // State 1 ties the begin to the clip's begin, 2 ties the end to the clip's end, and 3 ties
    // both. An untied edge is scaled by old speed over new speed: 1 s becomes 15 frames and 4 s
    // becomes 2 s. A tied end lands on the clip's new end at 5 s.
    struct Case {
        int dock;
        CTimeStamp begin;
        CTimeStamp end;
    } const cases[] = {
        {0, Sec(0, 15), Sec(2)}, {1, Sec(0), Sec(2)}, {2, Sec(0, 15), Sec(5)}, {3, Sec(0), Sec(5)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dock);
        auto property = Make(1);
        property->SetRange(Sec(1), Sec(4));
        property->SetDockState(c.dock);
        // The clip [0 s, 10 s] at speed 1 becomes [0 s, 5 s] at speed 2.
        property->OnRangeChanged(Sec(0), Sec(10), Sec(0), Sec(5), 1.0, 2.0);
        EXPECT_EQ(property->m_begin, c.begin);
        EXPECT_EQ(property->m_end, c.end);
    }
}

TEST_F(FilterPropertyTest, NamesComeFromTheFilterLibraryList) {
    // Has to run before the list is acquired: without a holder there is no list to take a name
    // from.
    EXPECT_EQ(Make(1)->GetName(), CString());
    std::shared_ptr<CFilterItemList> list = AcquireFilterItemList();
    EXPECT_EQ(Make(1)->GetName(), CString(L"Black & White"));
    EXPECT_EQ(Make(8)->GetName(), CString(L"Tonara\u2122"));
    EXPECT_EQ(Make(2)->GetName(), CString(L"Exposure"));
    EXPECT_EQ(Make(25)->GetName(), CString(L"Portion Mosaic")) << "hidden from the grid";
    // Drops the last reference, so the name lookup below finds no list again.
    list.reset();
    EXPECT_EQ(Make(8)->GetName(), CString()) << "the list went with its holder";
    // Remove Color is named by the advance library's item, not the filter list.
    EXPECT_EQ(Make(24)->GetName(), CString(L"Remove Color"));
}

} // namespace
