// The develop settings text: every key of the key table read alone, then the rules that join
// keys, one table row each.
#include "imaging/DevelopSettingsText.h"

#include "imaging/DevelopParams.h"
#include "imaging/DevelopSettingsKeys.h"
#include "tests/imaging/SettingsTextBuilder.h"

#include <cwchar>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Each wide character is cut to a char on its own, so only ASCII survives unchanged. That is
// enough here, because the results go only into trace and failure messages.
std::string TextNarrow(const std::wstring& w) {
    return std::string(w.begin(), w.end());
}

// A default-constructed mask is not empty: StampGroupVersionsByFlag passes one to stamp the
// groups. The flags therefore have to be cleared explicitly before a mask can stand for "nothing
// read".
DevelopGroupMask NoGroups() {
    DevelopGroupMask mask;
    mask.SetAll(0);
    return mask;
}

// Builds on NoGroups, so a flag that is not listed is 0 and a flag listed twice does no harm.
// Comparing a whole mask with this result also catches flags that were set by mistake.
DevelopGroupMask OnlyGroups(std::initializer_list<int> flags) {
    DevelopGroupMask mask = NoGroups();
    for (int f : flags)
        mask[f] = 1;
    return mask;
}

struct ReadResult {
    bool ok;
    DevelopGroupMask mask;
};

// The mask goes in as constructed, with flags already set, so an expected NoGroups proves that the
// reader cleared it. The params are the caller's and are changed in place, which lets a test
// preset fields and see which ones the read leaves alone.
ReadResult Read(const SettingsText& text, CDevelopParams& params) {
    DevelopGroupMask mask;
    const bool ok = ReadDevelopSettings(text.Text().c_str(), params, mask);
    return {ok, mask};
}

// One value per key type, and the text that carries it.
constexpr int kIntValue = 7;
// 0.375 is 3/8 and exact in binary, so it can be compared with EXPECT_EQ after the trip through
// text.
constexpr double kFloatValue = 0.375;

// Chooses the text form from the key's declared type. The values must stay in step with those in
// ExpectKeyValue. Text and TextObject look the same in the text and differ only in the kind of
// field they fill.
void AddKeyValue(SettingsText& text, const DevelopKey& key) {
    switch (key.type) {
    case DevelopKeyType::Int:
        text.Int(key.key, kIntValue);
        break;
    case DevelopKeyType::Float:
        text.Float(key.key, kFloatValue);
        break;
    case DevelopKeyType::IntArray:
        text.IntArray(key.key, {4, 5, 6});
        break;
    case DevelopKeyType::FloatArray:
        text.FloatArray(key.key, {0.25, 0.5, 0.75});
        break;
    case DevelopKeyType::Text:
    case DevelopKeyType::TextObject:
        text.String(key.key, L"Lens One");
        break;
    }
}

// The key's field function returns an untyped address, and the declared type alone decides the
// cast. A table row whose type does not fit its field therefore reads the memory wrongly here, and
// normally shows up as a failed comparison.
void ExpectKeyValue(CDevelopParams& params, const DevelopKey& key) {
    void* field = key.field(params);
    switch (key.type) {
    case DevelopKeyType::Int:
        EXPECT_EQ(*static_cast<int32_t*>(field), kIntValue);
        break;
    case DevelopKeyType::Float:
        EXPECT_DOUBLE_EQ(*static_cast<double*>(field), kFloatValue);
        break;
    case DevelopKeyType::IntArray: {
        const auto* v = static_cast<int32_t*>(field);
        EXPECT_EQ(v[0], 4);
        EXPECT_EQ(v[2], 6);
        break;
    }
    case DevelopKeyType::FloatArray: {
        const auto* v = static_cast<double*>(field);
        EXPECT_DOUBLE_EQ(v[0], 0.25);
        EXPECT_DOUBLE_EQ(v[2], 0.75);
        // Float arrays must also name a count field, which receives the number of values read,
        // here 3. The fatal check leaves this helper before the next line could call a null
        // function.
        ASSERT_NE(key.count, nullptr);
        EXPECT_EQ(*key.count(params), 3);
        break;
    }
    case DevelopKeyType::Text:
        EXPECT_STREQ(static_cast<wchar_t*>(field), L"Lens One");
        break;
    case DevelopKeyType::TextObject:
        EXPECT_STREQ(static_cast<CString*>(field)->GetString(), L"Lens One");
        break;
    }
}

// Each key alone (with what its group needs to be read at all) fills its field, sets its flag
// and no other, and leaves its group stamped; the version key of the group is present with an
// old version, which converts nothing and is stamped away.
TEST(DevelopSettingsText, EveryGroupKeyFillsItsFieldAndFlag) {
    // Counts the keys really visited, so that an empty or badly shortened table cannot let the
    // test pass without checking anything.
    int checked = 0;
    for (const DevelopKeyGroup& group : DevelopKeyGroups()) {
        if (std::wstring(group.name) == L"ColorProfile")
            continue; // its switch depends on the name: rows below
        for (const DevelopKey& key : group.keys) {
            SCOPED_TRACE(TextNarrow(key.key));
            SettingsText text;
            AddKeyValue(text, key);
            // The version matters for the value as well: a group without its version key counts as
            // -1, and NoiseReduction would then be converted, so its fields would no longer hold
            // the value written. Version 6 is not converted.
            if (group.versionKey)
                text.Int(group.versionKey, 6);
            if (std::wstring(group.name) == L"CameraCurves")
                text.Int(L"CameraCurves.Active", 0);
            CDevelopParams params;
            const ReadResult result = Read(text, params);
            ASSERT_TRUE(result.ok);
            ExpectKeyValue(params, key);
            DevelopGroupMask expected = NoGroups();
            // Some keys are read into their field without counting as a change to the group; for
            // these the mask must stay empty.
            if (key.flag != kNotCounted)
                expected[key.flag] = 1;
            // The CameraCurves switch added above sets the curve group's flag merely by being
            // present, even with the value 0, so this flag is expected whichever key of the group
            // is under test.
            if (std::wstring(group.name) == L"CameraCurves")
                expected[kFlagBrightnessContrastCurves] = 1;
            EXPECT_EQ(result.mask, expected);
            if (group.version) {
                // SkinTune is never stamped, so the 6 from its version key stays, while other
                // counted groups end at 9. A key that is not counted does not make its group
                // present, so the version key is passed over; 9 is expected there too, since it is
                // also the version that fresh params carry.
                const int stamped = std::wstring(group.name) == L"SkinTune" ? 6 : 9;
                EXPECT_EQ(*group.version(params), key.flag == kNotCounted ? 9 : stamped);
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 180);
}

// Each key is read twice: first without the lens switch, where neither the mask nor the parameters
// may change, then with it. The flag that results belongs to the lens group, as these keys have
// none of their own in the expected mask.
TEST(DevelopSettingsText, AutomaticLensKeysAreReadOnlyWithTheLensGroup) {
    for (const DevelopKey& key : DevelopAutoLensKeys()) {
        SCOPED_TRACE(TextNarrow(key.key));
        SettingsText text;
        AddKeyValue(text, key);
        CDevelopParams alone;
        EXPECT_EQ(Read(text, alone).mask, NoGroups());
        // Compared with the parameters of a freshly built object, so a stray write to another
        // automatic lens field is caught as well, not just one to the field of this key.
        EXPECT_TRUE(alone.LensDistortion->AutoLensCorrectionParams->IsEqual(
            *CDevelopParams().LensDistortion->AutoLensCorrectionParams));

        text.Int(L"LensDistortion.bActive", 1);
        CDevelopParams params;
        EXPECT_EQ(Read(text, params).mask, OnlyGroups({kFlagLensDistortion}));
        ExpectKeyValue(params, key);
        EXPECT_EQ(params.LensDistortion->Version, 9);
    }
}

// Runs every pairing of list and entry key, including pairs where the list does not support the
// key. Such a key must be ignored without disturbing the entry or the list's flag.
TEST(DevelopSettingsText, EveryEntryKeyOfEveryListFillsItsEntry) {
    const auto lists = DevelopLocalLists();
    int checked = 0;
    for (std::size_t n = 0; n < lists.size(); ++n) {
        for (const DevelopEntryKey& key : DevelopEntryKeys()) {
            const std::wstring name = lists[n].name;
            // The suffix brings its own dot: a suffix of ".Exposure" on TuningBrushes gives
            // "TuningBrushes.[3].Exposure". Index 3 rather than 0 shows that the index in the text
            // is used.
            const std::wstring id = name + L".[3]" + key.suffix;
            SCOPED_TRACE(TextNarrow(id));
            SettingsText text;
            // Both switches are needed before the key under test can be reached: a list without
            // Active is skipped whole, and an entry that is not enabled is skipped too.
            text.Int(name + L".Active", 1).Int(name + L".[3].Enabled", 1);
            if (key.intField)
                text.Int(id, kIntValue);
            else
                text.Float(id, kFloatValue);
            CDevelopParams params;
            const ReadResult result = Read(text, params);
            EXPECT_EQ(result.mask, OnlyGroups({lists[n].flag}));
            const LocalAdjustmentList& list = params.*lists[n].list;
            EXPECT_EQ(list.Version, 9);
            const LocalAdjustmentEntry& entry = list.Entries[3];
            const LocalAdjustmentEntry fresh;
            // Bit n of key.lists stands for the list at position n in DevelopLocalLists, so the
            // third list tests the value 4. Reordering the lists without adapting these bits would
            // move keys to the wrong lists.
            const bool has = (key.lists & (1u << n)) != 0;
            if (key.intField)
                EXPECT_EQ(entry.*key.intField, has ? kIntValue : fresh.*key.intField);
            else
                EXPECT_EQ(entry.*key.floatField, has ? kFloatValue : fresh.*key.floatField);
            ++checked;
        }
    }
    // 48 pairs of list and key. Adding a list or an entry key means changing this product.
    EXPECT_EQ(checked, 6 * 8);
}

// --- the rules that join keys ------------------------------------------------------------------

TEST(DevelopSettingsText, AnEmptyDocumentClearsTheMaskAndWritesOnlyTheAlwaysWrittenFields) {
    // The presets differ from what the read should leave in the fields it always writes, so a
    // field it forgot still shows its old value. Exposure->Version and PhotoEffectOpacity work the
    // other way round and must keep theirs.
    CDevelopParams params;
    params.Exposure->Version = 4;
    params.ColorProfile->Active = 1;
    wcscpy(params.ColorProfile->ProfileName.data(), L"ProPhoto.icm");
    params.Lighting->CurvesValid = 1;
    params.Style->PhotoEffectBlendMode = 3;
    params.Style->AddColorBlendMode = 3;
    params.Style->AddColorColor = 3;
    params.Style->GradientMapBlendMode = 3;
    params.Style->GradientMapColorDark = 3;
    params.Style->GradientMapColorLight = 3;
    params.Style->PhotoEffectOpacity = 3; // not always written
    params.RedEye->EyePositions.push_back({0.5, 0.5});
    params.RedEye->EyeSizes.push_back(1);
    params.RedEye->EyeDarkeningAmounts.push_back(1);

    // A document without keys still parses, so the read succeeds; it is not treated like the
    // broken texts in the next test.
    const ReadResult result = Read(SettingsText(), params);
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.mask, NoGroups());
    EXPECT_EQ(params.Exposure->Version, 4);
    EXPECT_EQ(params.ColorProfile->Active, 0);
    EXPECT_EQ(params.ColorProfile->ProfileName[0], L'\0');
    EXPECT_EQ(params.Lighting->CurvesValid, 0);
    EXPECT_EQ(params.Style->PhotoEffectBlendMode, 0);
    EXPECT_EQ(params.Style->AddColorBlendMode, 0);
    EXPECT_EQ(params.Style->AddColorColor, 0);
    EXPECT_EQ(params.Style->GradientMapBlendMode, 0);
    // The two gradient colours go back to fixed values of their own and not to 0 like the fields
    // before them.
    EXPECT_EQ(params.Style->GradientMapColorDark, 0xFF0000);
    EXPECT_EQ(params.Style->GradientMapColorLight, 0x7CFF);
    EXPECT_EQ(params.Style->PhotoEffectOpacity, 3);
    // The three eye vectors are emptied together, which keeps them the same length even when no
    // red-eye key is present.
    EXPECT_TRUE(params.RedEye->EyePositions.empty());
    EXPECT_TRUE(params.RedEye->EyeSizes.empty());
    EXPECT_TRUE(params.RedEye->EyeDarkeningAmounts.empty());
}

// Covers text without markup, a tag with an unquoted attribute value and a null pointer. In each
// case both outputs must stay as the caller had them, so a mask or params may be reused after a
// failed read.
TEST(DevelopSettingsText, ATextThatDoesNotParseChangesNothing) {
    CDevelopParams params;
    params.Exposure->Exposure = 0.5;
    // One flag is preset, so both clearing the mask and filling it would show.
    DevelopGroupMask mask = OnlyGroups({3});
    EXPECT_FALSE(ReadDevelopSettings(L"no tags at all", params, mask));
    EXPECT_FALSE(ReadDevelopSettings(L"<command x=2/>", params, mask));
    EXPECT_FALSE(ReadDevelopSettings(nullptr, params, mask));
    EXPECT_EQ(mask, OnlyGroups({3}));
    // The expected object gets the same single change as params, which extends the check from
    // Exposure to whatever Equals compares.
    EXPECT_TRUE(params.Equals([] {
        CDevelopParams expected;
        expected.Exposure->Exposure = 0.5;
        return expected;
    }()));
}

// The order is what counts: a present group first gets -1, then the value of its version key if
// there is one, then the stamp. Here Exposure goes from 4 to -1 to 9, while SkinTune goes from 4
// to -1 and stays there.
TEST(DevelopSettingsText, VersionsOfPresentGroupsAreMinusOneThenReadThenStamped) {
    CDevelopParams params;
    params.Exposure->Version = 4;
    params.SkinTune->Version = 4;
    params.Sharpening->Version = 4;
    // Exposure.Active is not a counted key. On its own it does not make the group present, so the
    // old version 4 survives.
    EXPECT_EQ(Read(SettingsText().Int(L"Exposure.Active", 1), params).mask, NoGroups());
    EXPECT_EQ(params.Exposure->Version, 4);

    const ReadResult result =
        Read(SettingsText().Float(L"Exposure.Exposure", 0.5).Int(L"SkinTune.Glow", 3), params);
    EXPECT_EQ(result.mask, OnlyGroups({kFlagExposureExposure, kFlagSkinTune}));
    EXPECT_EQ(params.Exposure->Version, 9);
    EXPECT_EQ(params.SkinTune->Version, -1); // never stamped: -1 without its version key
    // No Sharpening key is in the text, so its version is not even set to -1.
    EXPECT_EQ(params.Sharpening->Version, 4);
}

// The words are matched exactly, including case. An unknown word leaves the field as it was:
// "Linux" keeps 0 and "mac" keeps 1. The two known words start from the opposite value, so the
// write is visible.
TEST(DevelopSettingsText, PlatformWord) {
    struct Row {
        const wchar_t* value;
        int before;
        int after;
    } rows[] = {{L"Mac", 1, 0}, {L"Windows", 0, 1}, {L"Linux", 0, 0}, {L"mac", 1, 1}};
    for (const Row& row : rows) {
        CDevelopParams params;
        params.Platform = row.before;
        Read(SettingsText().String(L"Platform", row.value), params);
        EXPECT_EQ(params.Platform, row.after) << TextNarrow(row.value);
    }
}

// A profile needs an exact, case-sensitive match with a known name and an Active key that is not
// 0. A refused profile sets no flag and leaves the group switched off with an empty name.
TEST(DevelopSettingsText, AProfileIsTakenOnlyWhenKnownAndActive) {
    struct Row {
        const wchar_t* name;
        int active; // -1: no key
        bool taken;
    } rows[] = {
        {L"ProPhoto.icm", 0, false},      {L"ProPhoto.icm", 1, true},
        {L"prophoto.icm", 1, false},      {L"sRGB Color Space Profile.icm", 2, true},
        {L"ColorMatchRGB.icc", 1, true},  {L"AdobeRGB1998.icc", 1, true},
        {L"AdobeRGB1998.icc", -1, false}, {L"Other.icc", 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(TextNarrow(row.name));
        SettingsText text;
        text.String(L"ColorProfile.ProfileName", row.name).Int(L"ColorProfile.Version", 3);
        if (row.active >= 0)
            text.Int(L"ColorProfile.Active", row.active);
        CDevelopParams params;
        // Active starts at 1 so that the row without the key proves that the old value does not
        // count as a switch. Version starts at 4, which differs from both the 3 in the text and
        // the stamp 9.
        params.ColorProfile->Active = 1;
        params.ColorProfile->Version = 4;
        const ReadResult result = Read(text, params);
        EXPECT_EQ(result.mask[kFlagColorProfile], row.taken ? 1 : 0);
        // The number itself is stored and not reduced to 0 or 1: the row with Active 2 expects 2.
        EXPECT_EQ(params.ColorProfile->Active, row.taken ? row.active : 0);
        EXPECT_EQ(std::wstring(params.ColorProfile->ProfileName.data()),
                  row.taken ? row.name : L"");
        // A taken profile is stamped 9 over the 3 from its key. A refused one keeps the earlier 4,
        // so it was neither set to -1 nor given the 3.
        EXPECT_EQ(params.ColorProfile->Version, row.taken ? 9 : 4);
    }
}

// Conversion needs both a version below 6 and no LumaStrength key. A missing version counts as -1
// and so as old. A converted group goes from Luma 0.4 and Color 0.8 to 0.2 and 0.6, with
// LumaStrength set to 0.5; otherwise the numbers from the text stand.
TEST(DevelopSettingsText, OlderNoiseReductionIsConverted) {
    struct Row {
        int version; // -1: no key
        bool lumaStrength;
        bool converted;
    } rows[] = {{5, false, true}, {5, true, false}, {6, false, false}, {-1, false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        SettingsText text;
        text.Float(L"NoiseReduction.Luma", 0.4).Float(L"NoiseReduction.Color", 0.8);
        if (row.version >= 0)
            text.Int(L"NoiseReduction.Version", row.version);
        if (row.lumaStrength)
            text.Float(L"NoiseReduction.LumaStrength", 0.9);
        CDevelopParams params;
        Read(text, params);
        const DevelopNoiseReduction& nr = *params.NoiseReduction;
        EXPECT_DOUBLE_EQ(nr.Luma, row.converted ? 0.2 : 0.4);
        EXPECT_DOUBLE_EQ(nr.Color, row.converted ? 0.6 : 0.8);
        // Three outcomes: 0.5 from the conversion, 0.9 from the key when it is present, or the 1.0
        // that the field already held when neither applies.
        EXPECT_DOUBLE_EQ(nr.LumaStrength, row.converted ? 0.5 : row.lumaStrength ? 0.9 : 1.0);
        // The stamp is the same whether or not the group was converted, so the converted values
        // are not converted again on account of the version held.
        EXPECT_EQ(nr.Version, 9);
    }
}

// Only a mode of -1 from a version before 6 becomes 0. Version 6 keeps -1 as a valid mode, and an
// old text with mode 2 keeps its 2.
TEST(DevelopSettingsText, OlderHslModeIsConverted) {
    struct Row {
        int version;
        int mode;
        int after;
    } rows[] = {{5, -1, 0}, {6, -1, -1}, {5, 2, 2}};
    for (const Row& row : rows) {
        CDevelopParams params;
        Read(SettingsText()
                 .Int(L"AdvancedHSL.Mode", row.mode)
                 .Int(L"AdvancedHSL.Version", row.version),
             params);
        EXPECT_EQ(params.AdvancedHSL->Mode, row.after) << row.version << " " << row.mode;
    }
}

// The count is first held to the range 0 to 16, and the array lengths are compared with the held
// value, not with the one in the text. A count of 20 becomes 16, so arrays of 16 match and arrays
// of 20 do not; -3 becomes 0, which empty arrays match.
TEST(DevelopSettingsText, EqualiserCountsAreHeldAndCountOnlyWhenTheArraysMatch) {
    const std::vector<double> sixteen(16, 0.5), twenty(20, 0.5), four(4, 0.5), none;
    struct Row {
        int points;
        const std::vector<double>* arrays;
        int stored;
        bool counted;
    } rows[] = {
        {20, &sixteen, 16, true}, {20, &twenty, 16, false}, {4, &four, 4, true},
        {4, &sixteen, 4, false},  {-3, &none, 0, true},     {0, &four, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.points);
        CDevelopParams params;
        const ReadResult result =
            Read(SettingsText()
                     .Int(L"Lighting.Tonara.NumEQPoints", row.points)
                     .FloatArray(L"Lighting.Tonara.BrighteningEQPoints", *row.arrays)
                     .FloatArray(L"Lighting.Tonara.DarkeningEQPoints", *row.arrays),
                 params);
        // The held count is stored even when the arrays do not match, so NumEQPoints alone does
        // not tell whether the group was counted; the flag does.
        EXPECT_EQ(params.Lighting->NumEQPoints, row.stored);
        EXPECT_EQ(result.mask[kFlagLighting], row.counted ? 1 : 0);
    }
    // Without the count key the arrays are not read.
    CDevelopParams params;
    const ReadResult result =
        Read(SettingsText().FloatArray(L"Lighting.Tonara.BrighteningEQPoints", four), params);
    EXPECT_EQ(result.mask[kFlagLighting], 0);
    // The array in the text holds 0.5, so 0.0 shows that nothing was copied.
    EXPECT_EQ(params.Lighting->BrighteningEQPoints[0], 0.0);
}

// Both curves must arrive with all 256 values. One value short, or one curve missing, leaves
// CurvesValid and the group's flag at 0.
TEST(DevelopSettingsText, LightCurvesAreValidOnlyWithBothOfAllValues) {
    const std::vector<double> full(256, 0.75), short255(255, 0.75);
    // A null darkening pointer means that the key is left out of the text altogether, unlike the
    // short array, which is present but incomplete.
    struct Row {
        const std::vector<double>* brightening;
        const std::vector<double>* darkening;
        int valid;
    } rows[] = {{&full, &full, 1}, {&short255, &full, 0}, {&full, nullptr, 0}};
    for (const Row& row : rows) {
        SettingsText text;
        text.FloatArray(L"Lighting.BrighteningCurve", *row.brightening);
        if (row.darkening)
            text.FloatArray(L"Lighting.DarkeningCurve", *row.darkening);
        CDevelopParams params;
        const ReadResult result = Read(text, params);
        EXPECT_EQ(params.Lighting->CurvesValid, row.valid);
        EXPECT_EQ(result.mask[kFlagLighting], row.valid);
        // An incomplete pair still writes the curve it has, so the contents of the arrays say
        // nothing about validity; readers have to go by CurvesValid.
        EXPECT_EQ(params.Lighting->BrighteningCurve[0], 0.75); // read either way
    }
}

// The mere presence of the CameraCurves switch takes over: although both Active keys say 0, the
// curve group ends up on and in its legacy form. It also forces the lens scale to legacy,
// overriding the 0 that the text gives.
TEST(DevelopSettingsText, CameraCurvesSwitchTheCurveGroupOnAndTheLegacyLensScale) {
    CDevelopParams params;
    const ReadResult result = Read(SettingsText()
                                       .Int(L"CameraCurves.Active", 0)
                                       .Int(L"BrightnessContrastCurves.Active", 0)
                                       .Int(L"BrightnessContrastCurves.RGBNodeCount", 5)
                                       .Int(L"LensDistortion.bActive", 1)
                                       .Int(L"LensDistortion.bLegacyScaleCalculation", 0),
                                   params);
    EXPECT_EQ(params.BrightnessContrastCurves->Active, 1);
    EXPECT_EQ(params.BrightnessContrastCurves->UseLegacyCameraCurve, 1);
    // 2 is the node count of a fresh curve, so the 5 in the text was passed over.
    EXPECT_EQ(params.BrightnessContrastCurves->RGB.NodeCount, 2); // the other form is not read
    EXPECT_EQ(params.LensDistortion->bLegacyScaleCalculation, 1);
    EXPECT_EQ(result.mask, OnlyGroups({kFlagBrightnessContrastCurves, kFlagLensDistortion}));

    // Without camera curves the scale key is taken as written. It also counts for the lens group
    // on its own, without the group's bActive switch.
    CDevelopParams plain;
    const ReadResult alone =
        Read(SettingsText().Int(L"LensDistortion.bLegacyScaleCalculation", 1), plain);
    EXPECT_EQ(plain.LensDistortion->bLegacyScaleCalculation, 1);
    EXPECT_EQ(alone.mask, OnlyGroups({kFlagLensDistortion}));
}

// The -1 marks a crop that was read without an orientation. It is written only when crop keys are
// present: an empty document leaves the 2 that fresh params hold, and an orientation key in the
// text wins, even with just one edge beside it.
TEST(DevelopSettingsText, ACropWithoutOrientationEndsWithMinusOne) {
    CDevelopParams edges;
    Read(SettingsText()
             .Float(L"Crop.Left", 0.1)
             .Float(L"Crop.Top", 0.1)
             .Float(L"Crop.Right", 0.9)
             .Float(L"Crop.Bottom", 0.9),
         edges);
    EXPECT_EQ(edges.Crop->ProportionOrientation, -1);

    CDevelopParams oriented;
    Read(SettingsText().Float(L"Crop.Left", 0.1).Int(L"Crop.ProportionOrientation", 1), oriented);
    EXPECT_EQ(oriented.Crop->ProportionOrientation, 1);

    CDevelopParams none;
    Read(SettingsText(), none);
    EXPECT_EQ(none.Crop->ProportionOrientation, 2);
}

// An array longer than its field is dropped whole and not cut to fit. Neither nine slider values
// nor 257 curve nodes leave a trace: the first slider stays 0, the curve keeps its two nodes
// ending at 1.0, and no flag is set.
TEST(DevelopSettingsText, ArraysBeyondTheirFieldAreRefused) {
    CDevelopParams params;
    const ReadResult result =
        Read(SettingsText()
                 .IntArray(L"AdvancedHSL.SaturationSliders", {1, 2, 3, 4, 5, 6, 7, 8, 9})
                 .FloatArray(L"ToneCurves.RGBNodesX", std::vector<double>(257, 0.5)),
             params);
    EXPECT_EQ(result.mask, NoGroups());
    EXPECT_EQ(params.AdvancedHSL->SaturationSliders[0], 0);
    EXPECT_EQ(params.ToneCurves->RGB.NodeCount, 2);
    EXPECT_EQ(params.ToneCurves->RGB.NodesX[1], 1.0);
}

// Raw puts the number into the text exactly as spelled here. 1e400 looks like an ordinary number
// but lies beyond the range of a double, which ends near 1.8e308, so it has to be caught after
// conversion and not by its spelling.
TEST(DevelopSettingsText, NonFiniteNumbersReadAsZero) {
    CDevelopParams params;
    Read(SettingsText()
             .Raw(L"float", L"Exposure.Exposure", L"inf")
             .Raw(L"float", L"Rotation.StraightenAngle", L"nan")
             .Raw(L"float", L"Crop.Left", L"1e400"),
         params);
    EXPECT_EQ(params.Exposure->Exposure, 0.0);
    EXPECT_EQ(params.Rotation->StraightenAngle, 0.0);
    EXPECT_EQ(params.Crop->Left, 0.0);
}

// Null params are refused with false. A default mask stamps the groups checked here, both those
// held by pointer and the local lists held by value.
TEST(DevelopSettingsText, StampGroupVersionsByFlag) {
    EXPECT_FALSE(StampGroupVersions(nullptr, 9, DevelopGroupMask()));
    CDevelopParams params;
    DevelopGroupMask all;
    ASSERT_TRUE(StampGroupVersions(&params, 3, all));
    EXPECT_EQ(params.Exposure->Version, 3);
    EXPECT_EQ(params.Style->Version, 3);
    EXPECT_EQ(params.DetailRadialGradients.Version, 3);
    EXPECT_EQ(params.CloneHeal->Version, 3);
    EXPECT_EQ(params.SkinTune->Version, 9); // never stamped

    // One flag of a group is enough: the clarity flag stamps the whole Exposure group.
    // TuningBrushes has no flag in this mask and keeps the 9 it was built with.
    CDevelopParams some;
    StampGroupVersions(
        &some, 4,
        OnlyGroups({kFlagExposureClarityStrength, kFlagStylePhotoEffect, kFlagTuningGradients}));
    EXPECT_EQ(some.Exposure->Version, 4);
    EXPECT_EQ(some.Style->Version, 9); // 36-38 stamp nothing
    EXPECT_EQ(some.TuningGradients.Version, 4);
    EXPECT_EQ(some.TuningBrushes.Version, 9);
}

// --- retouch and the local lists -------------------------------------------------------------

TEST(DevelopSettingsRetouch, AListWithoutItsSwitchIsSkippedWhole) {
    // The entry is enabled and has a value, yet without TuningBrushes.Active nothing of it is
    // read, not even its own Enabled.
    CDevelopParams params;
    const ReadResult result = Read(SettingsText()
                                       .Int(L"TuningBrushes.[0].Enabled", 1)
                                       .Float(L"TuningBrushes.[0].Exposure", 0.5),
                                   params);
    EXPECT_EQ(result.mask, NoGroups());
    EXPECT_EQ(params.TuningBrushes.Entries[0].Enabled, 0);
    EXPECT_EQ(params.TuningBrushes.Entries[0].Exposure, 0.0);
}

// The switch only has to be present for the list to be read; its value is stored but does not
// decide. A list that is switched off thus keeps its edits when settings are carried over.
TEST(DevelopSettingsRetouch, AnOffListStillCarriesItsEntriesAndStrokes) {
    CDevelopParams params;
    const ReadResult result = Read(SettingsText()
                                       .Int(L"TuningBrushes.Active", 0)
                                       .Int(L"TuningBrushes.[0].Enabled", 1)
                                       .Float(L"TuningBrushes.[0].Exposure", 0.5)
                                       .Int(L"TuningBrushes.[0].NumStrokes", 2)
                                       .String(L"TuningBrushes.[0][0]", L"one")
                                       .String(L"TuningBrushes.[0][1]", L"two")
                                       .Int(L"TuningBrushes.[7].Enabled", 1),
                                   params);
    EXPECT_EQ(result.mask, OnlyGroups({kFlagTuningBrushes}));
    EXPECT_EQ(params.TuningBrushes.Active, 0);
    EXPECT_EQ(params.TuningBrushes.Entries[0].Exposure, 0.5);
    ASSERT_EQ(params.TuningBrushes.Entries[0].Strokes.size(), 2u);
    EXPECT_STREQ(params.TuningBrushes.Entries[0].Strokes[1].GetString(), L"two");
}

// The Enabled key decides when it is present; otherwise the value already held in params does. The
// row {1, 0} is skipped although the entry was enabled before, and {0, 1} is read although it was
// not.
TEST(DevelopSettingsRetouch, EnabledEntriesAreReadAndDisabledOnesSkipped) {
    struct Row {
        int before;
        int key; // -1: no key
        bool read;
    } rows[] = {{1, -1, true}, {0, -1, false}, {1, 0, false}, {0, 1, true}};
    for (const Row& row : rows) {
        SettingsText text;
        text.Int(L"DetailBrushes.Active", 1).Int(L"DetailBrushes.[2].Sharpness", 40);
        if (row.key >= 0)
            text.Int(L"DetailBrushes.[2].Enabled", row.key);
        CDevelopParams params;
        // Set before the read because the row without a key depends on it.
        params.DetailBrushes.Entries[2].Enabled = row.before;
        Read(text, params);
        EXPECT_EQ(params.DetailBrushes.Entries[2].Sharpness, row.read ? 40 : 0)
            << row.before << " " << row.key;
    }
}

// The stroke count gives the range of indexes to look up, not the number of strokes stored. With a
// count of 3 and keys 0 and 2, the gap closes and "third" lands at position 1. The key ending in
// "[1]x" must not be taken for the missing one.
TEST(DevelopSettingsRetouch, StrokesSkipMissingKeysAndReplaceThoseHeld) {
    const SettingsText text = SettingsText()
                                  .Int(L"DetailBrushes.Active", 1)
                                  .Int(L"DetailBrushes.[0].Enabled", 1)
                                  .Int(L"DetailBrushes.[0].NumStrokes", 3)
                                  .String(L"DetailBrushes.[0][0]", L"first")
                                  .String(L"DetailBrushes.[0][2]", L"third")
                                  .Raw(L"string", L"DetailBrushes.[0][1]x", L"other")
                                  .Int(L"CloneHeal.Active", 1)
                                  .Int(L"CloneHealBrushes.NumStrokes", 2)
                                  .String(L"CloneHealBrushes.[1]", L"heal");
    CDevelopParams params;
    params.DetailBrushes.Entries[0].Strokes.push_back(CString(L"old"));
    // A stroke is held beforehand in both places, so appending instead of replacing would give one
    // stroke too many on the first pass already.
    params.CloneHeal->Strokes.push_back(CString(L"old"));
    for (int pass = 0; pass < 2; ++pass) { // a second read never doubles them
        const ReadResult result = Read(text, params);
        EXPECT_EQ(result.mask, OnlyGroups({kFlagDetailBrushes, kFlagCloneHeal}));
        const auto& strokes = params.DetailBrushes.Entries[0].Strokes;
        ASSERT_EQ(strokes.size(), 2u);
        EXPECT_STREQ(strokes[0].GetString(), L"first");
        EXPECT_STREQ(strokes[1].GetString(), L"third");
        ASSERT_EQ(params.CloneHeal->Strokes.size(), 1u);
        EXPECT_STREQ(params.CloneHeal->Strokes[0].GetString(), L"heal");
    }
    // Without a count key the strokes held stay.
    Read(SettingsText().Int(L"DetailBrushes.Active", 1).Int(L"DetailBrushes.[0].Enabled", 1),
         params);
    EXPECT_EQ(params.DetailBrushes.Entries[0].Strokes.size(), 2u);
}

// The switch is CloneHeal.Active, under a different prefix from the CloneHealBrushes stroke keys.
// Strokes without it are not read.
TEST(DevelopSettingsRetouch, CloneHealWithoutItsSwitchIsSkipped) {
    CDevelopParams params;
    const ReadResult result = Read(SettingsText()
                                       .Int(L"CloneHealBrushes.NumStrokes", 1)
                                       .String(L"CloneHealBrushes.[0]", L"heal"),
                                   params);
    EXPECT_EQ(result.mask, NoGroups());
    EXPECT_TRUE(params.CloneHeal->Strokes.empty());
}

// In the raw text the first number is the declared count and the values follow. The number of eyes
// is the smallest number of values that any of the four arrays really carries: a third x without a
// third y is dropped, and "3 0.1 0.2" counts as two. A missing array gives no eyes.
TEST(DevelopSettingsRetouch, RedEyeArraysAreBuiltFromTheValuesEveryArrayCarried) {
    struct Row {
        const wchar_t* x;
        const wchar_t* y;
        const wchar_t* sizes;
        const wchar_t* amounts;
        std::size_t eyes;
    } rows[] = {
        {L"2 0.1 0.2", L"2 0.3 0.4", L"2 5 6", L"2 0.5 0.6", 2},
        {L"3 0.1 0.2 0.9", L"2 0.3 0.4", L"3 5 6 7", L"3 0.5 0.6 0.7", 2},
        {L"3 0.1 0.2", L"3 0.3 0.4 0.8", L"3 5 6 7", L"3 0.5 0.6 0.7", 2}, // a short array
        {L"2 0.1 0.2", nullptr, L"2 5 6", L"2 0.5 0.6", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(TextNarrow(row.x));
        SettingsText text;
        // EyeCount says 5 in each row and yet never decides the number of eyes.
        text.Int(L"RedEye.EyeCount", 5)
            .Raw(L"float-array", L"RedEye.EyePositionsX", row.x)
            .Raw(L"float-array", L"RedEye.EyeSizes", row.sizes)
            .Raw(L"float-array", L"RedEye.EyeDarkeningAmounts", row.amounts);
        if (row.y)
            text.Raw(L"float-array", L"RedEye.EyePositionsY", row.y);
        CDevelopParams params;
        const ReadResult result = Read(text, params);
        // The group counts even when no eye could be built, as in the row without y values.
        EXPECT_EQ(result.mask, OnlyGroups({kFlagRedEye}));
        const DevelopRedEye& eye = *params.RedEye;
        ASSERT_EQ(eye.EyePositions.size(), row.eyes);
        EXPECT_EQ(eye.EyeSizes.size(), row.eyes);
        EXPECT_EQ(eye.EyeDarkeningAmounts.size(), row.eyes);
        // Index 1 exists only when two eyes were built. Looking at the second eye shows that x, y
        // and size were paired by position.
        if (row.eyes == 2) {
            EXPECT_DOUBLE_EQ(eye.EyePositions[1].x, 0.2);
            EXPECT_DOUBLE_EQ(eye.EyePositions[1].y, 0.4);
            EXPECT_DOUBLE_EQ(eye.EyeSizes[1], 6);
            EXPECT_DOUBLE_EQ(eye.EyeDarkeningAmounts[0], 0.5);
        }
        EXPECT_EQ(eye.Version, 9);
    }
}

} // namespace
