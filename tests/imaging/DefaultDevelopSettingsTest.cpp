// The stored default develop settings, read from a private registry store that the tests seed
// (the program never writes these values).
#include "imaging/DefaultDevelopSettings.h"

#include "imaging/DevelopParams.h"
#include "imaging/DevelopSettingsText.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "tests/imaging/SettingsTextBuilder.h"
#include "tests/support/FreshProcess.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Stores the bytes exactly as given, under any registry type, so that tests can seed malformed
// data; a terminator is the caller's business. A failed ASSERT returns from this function only,
// and the calling test runs on.
void Seed(const wchar_t* name, const std::string& bytes, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kDefaultDevelopSettingsKey, 0, nullptr, 0,
                              KEY_READ | KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

void SeedText(const wchar_t* name, const SettingsText& text) {
    std::string bytes = WideToUtf16LEBytes(text.Text());
    // REG_SZ data counts its terminator, which in UTF-16 is two zero bytes.
    bytes.append(2, '\0');
    Seed(name, bytes);
}

// A new mask starts with its flags at 1, so an empty one has to be cleared explicitly.
DevelopGroupMask Cleared() {
    DevelopGroupMask mask;
    mask.SetAll(0);
    return mask;
}

// Builds the mask expected when a load takes a single group.
DevelopGroupMask Only(int flag) {
    DevelopGroupMask mask = Cleared();
    mask[flag] = 1;
    return mask;
}

// A record with a value of its own in every group, to see which ones a load replaces.
CDevelopParams Marked() {
    CDevelopParams p;
    p.Exposure->Exposure = 1.25;
    // Active 1 and Version 4 differ from the 0 and 9 that a loaded exposure group brings, so they
    // show whether that group was taken.
    p.Exposure->Active = 1;
    p.Exposure->Version = 4;
    // Shares a record with Exposure but not its flag, so it must survive a load that takes only
    // the exposure value.
    p.Exposure->Contrast = 3;
    p.Style->GradientMapColorDark = 12;
    p.Style->PhotoEffectOpacity = 12;
    p.Sharpening->Amount = 12;
    return p;
}

TEST(DevelopGroupMask, IntersectAndSetAll) {
    DevelopGroupMask a;
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[39], 1);
    DevelopGroupMask b = Cleared();
    // A value other than 1 still counts as set, and intersecting it with 1 gives 1, not 7.
    b[4] = 7;
    b[20] = 1;
    // Flag 20 is now set in one mask only, as are the flags that b leaves at 0, so flag 4 alone
    // survives.
    a[20] = 0;
    a.Intersect(b);
    EXPECT_EQ(a, Only(4));
    a.SetAll(1);
    EXPECT_EQ(a, DevelopGroupMask());
}

TEST(DefaultDevelopSettings, AMissingValueChangesNothingAndIsLookedUpOnce) {
    CDevelopParams target = Marked();
    DevelopGroupMask mask;
    // The mask works both ways: it goes in as the groups the caller accepts and comes back as the
    // groups that were taken. A missing value still counts as success, with an empty mask.
    EXPECT_TRUE(LoadDefaultDevelopSettings(L"K3Missing", mask, target));
    EXPECT_EQ(mask, Cleared());
    EXPECT_TRUE(target.Equals(Marked()));
    // The read opened the key read-only: it was not created.
    HKEY key = nullptr;
    // Has to run before the SeedText call below, because seeding creates the key.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kDefaultDevelopSettingsKey, 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // The miss itself is remembered, which is why the value seeded next goes unseen by the second
    // load.
    EXPECT_TRUE(DefaultDevelopSettingsCache::Process().Contains(L"K3Missing"));

    SeedText(L"K3Missing", SettingsText().Float(L"Exposure.Exposure", 0.5));
    DevelopGroupMask again;
    LoadDefaultDevelopSettings(L"K3Missing", again, target);
    EXPECT_EQ(again, Cleared());
    EXPECT_TRUE(target.Equals(Marked()));
}

TEST(DefaultDevelopSettings, GroupsAreTakenByMask) {
    // The cache keeps the first result for a name as long as the process runs, so tests sharing it
    // need value names of their own.
    SeedText(L"K3Exposure", SettingsText().Float(L"Exposure.Exposure", 0.5));
    CDevelopParams target = Marked();
    DevelopGroupMask mask;
    EXPECT_TRUE(LoadDefaultDevelopSettings(L"K3Exposure", mask, target));
    // The default mask accepted every group; what remains is the one group that the text carries.
    EXPECT_EQ(mask, Only(kFlagExposureExposure));
    CDevelopParams expected = Marked();
    expected.Exposure->Exposure = 0.5;
    expected.Exposure->Active = 0; // the stored text's, with its version
    expected.Exposure->Version = 9;
    EXPECT_TRUE(target.Equals(expected));
    EXPECT_EQ(target.Exposure->Version, 9);
    EXPECT_EQ(target.Exposure->Contrast, 3);

    CDevelopParams untouched = Marked();
    DevelopGroupMask without;
    // The caller refuses the one group on offer, so nothing is taken, and the switch and version
    // that would travel with it stay as they were.
    without[kFlagExposureExposure] = 0;
    LoadDefaultDevelopSettings(L"K3Exposure", without, untouched);
    EXPECT_EQ(without, Cleared());
    EXPECT_TRUE(untouched.Equals(Marked()));
    EXPECT_EQ(untouched.Exposure->Version, 4);
}

TEST(DefaultDevelopSettings, StyleTravelsWhole) {
    SeedText(L"K3Style", SettingsText().Int(L"Style.Active", 1).Int(L"Style.EnableAddColor", 1));
    CDevelopParams target = Marked();
    DevelopGroupMask mask;
    LoadDefaultDevelopSettings(L"K3Style", mask, target);
    DevelopGroupMask expected = Cleared();
    // This flag comes from Style.Active: the text further down, without that entry, raises the
    // add-colour flag alone.
    expected[kFlagStyleCrossProcess] = 1;
    expected[kFlagStyleAddColor] = 1;
    EXPECT_EQ(mask, expected);
    EXPECT_EQ(target.Style->Active, 1);
    EXPECT_EQ(target.Style->EnableAddColor, 1);
    // The text names neither the gradient colour nor the opacity, yet both lose their marked 12,
    // because the whole style record is replaced.
    EXPECT_EQ(target.Style->GradientMapColorDark, 0xFF0000); // always written by the reader
    EXPECT_EQ(target.Style->PhotoEffectOpacity, 100);
    EXPECT_EQ(target.Sharpening->Amount, 12);

    // The add-colour flag alone carries nothing.
    SeedText(L"K3AddColor", SettingsText().Int(L"Style.EnableAddColor", 1));
    CDevelopParams other = Marked();
    DevelopGroupMask addColor;
    LoadDefaultDevelopSettings(L"K3AddColor", addColor, other);
    // The flag is reported as taken although the target does not change, so a set flag is no proof
    // that data was copied.
    EXPECT_EQ(addColor, Only(kFlagStyleAddColor));
    EXPECT_TRUE(other.Equals(Marked()));
}

TEST(DefaultDevelopSettings, AValueChangedWhileRunningIsNotSeen) {
    SeedText(L"K3Change", SettingsText().Int(L"Sharpening.Amount", 40));
    CDevelopParams first;
    DevelopGroupMask mask;
    LoadDefaultDevelopSettings(L"K3Change", mask, first);
    EXPECT_EQ(first.Sharpening->Amount, 40);
    // Overwrites the registry value after the first load has cached it; the second load must still
    // give 40.
    SeedText(L"K3Change", SettingsText().Int(L"Sharpening.Amount", 90));
    CDevelopParams second;
    DevelopGroupMask again;
    LoadDefaultDevelopSettings(L"K3Change", again, second);
    EXPECT_EQ(second.Sharpening->Amount, 40);
    EXPECT_EQ(again, Only(kFlagSharpening));
}

TEST(DefaultDevelopSettings, StoredBytesOfAnyShape) {
    struct Row {
        const wchar_t* name;
        std::string bytes;
        DWORD type;
        // Can stand for "nothing taken" because a new record's sharpening amount is 0 too.
        int amount; // 0: nothing taken
    } rows[] = {
        // No terminator and an odd last byte.
        {L"K3Odd", WideToUtf16LEBytes(SettingsText().Int(L"Sharpening.Amount", 33).Text()) + "x",
         REG_BINARY, 33},
        // Text after the first zero does not count.
        {L"K3Zero",
         WideToUtf16LEBytes(SettingsText().Int(L"Sharpening.Amount", 34).Text()) +
             std::string(2, '\0') + "garbage",
         REG_SZ, 34},
        {L"K3Broken", WideToUtf16LEBytes(L"<command><parameters>"), REG_SZ, 0},
        {L"K3Empty", std::string(), REG_SZ, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(WideToUtf8(row.name));
        // The type goes along because the loader accepts REG_BINARY as well as REG_SZ and reads
        // both as UTF-16 text.
        Seed(row.name, row.bytes, row.type);
        CDevelopParams target;
        DevelopGroupMask mask;
        LoadDefaultDevelopSettings(row.name, mask, target);
        EXPECT_EQ(target.Sharpening->Amount, row.amount);
        // Unclosed markup and an empty value both end as an empty mask, just like a value that is
        // missing.
        EXPECT_EQ(mask, row.amount ? Only(kFlagSharpening) : Cleared());
    }
}

TEST(DefaultDevelopSettings, CopyByFlag) {
    CDevelopParams source;
    const std::wstring text =
        SettingsText()
            .Int(L"Exposure.Vibrance", 5)
            .Int(L"WhiteBalance.Tint", 5)
            .Int(L"LensDistortion.bActive", 1)
            .String(L"LensDistortion.AutoLensCorrectionParams.m_strLensModel", L"L")
            .Int(L"TuningGradients.Active", 1)
            .Int(L"SkinTune.Glow", 5)
            .Text();
    DevelopGroupMask carried;
    ASSERT_TRUE(ReadDevelopSettings(text.c_str(), source, carried));
    struct Row {
        int flag;
        // Tests one field that the source text sets and a new record does not have, so true means
        // that the group was copied.
        bool (*changed)(const CDevelopParams&);
    } rows[] = {
        {kFlagExposureVibrance, [](const CDevelopParams& p) { return p.Exposure->Vibrance == 5; }},
        {kFlagWhiteBalance, [](const CDevelopParams& p) { return p.WhiteBalance->Tint == 5; }},
        {kFlagLensDistortion,
         [](const CDevelopParams& p) {
             return p.LensDistortion->AutoLensCorrectionParams->m_strLensModel == CString(L"L");
         }},
        {kFlagTuningGradients,
         [](const CDevelopParams& p) { return p.TuningGradients.Active == 1; }},
        {kFlagSkinTune, [](const CDevelopParams& p) { return p.SkinTune->Glow == 5; }},
    };
    // Copies one group at a time into a new record, then checks that its own field arrived and
    // that the other four groups did not come along.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flag);
        CDevelopParams target;
        CopyDevelopGroups(source, target, Only(row.flag));
        EXPECT_TRUE(row.changed(target));
        for (const Row& other : rows) {
            if (other.flag != row.flag) {
                EXPECT_FALSE(other.changed(target)) << other.flag;
            }
        }
    }
    // The lens data is the target's own copy.
    CDevelopParams target;
    CopyDevelopGroups(source, target, Only(kFlagLensDistortion));
    // Equal pointers would mean shared lens data, where a later edit of one record would show in
    // the other.
    EXPECT_NE(target.LensDistortion->AutoLensCorrectionParams.get(),
              source.LensDistortion->AutoLensCorrectionParams.get());
}

// Success gives an empty string and failure a line of text, so several checks can be joined with +
// and each failure is named in the result.
std::string Check(bool ok, const char* what) {
    return ok ? std::string() : std::string(what) + "\n";
}

// "Generic" is read once per process: each check of it runs in a fresh process.
TEST(DefaultDevelopSettings, ACameraDefaultsResetAppliesGenericAfterTheBuiltInDefaults) {
    ExpectInFreshProcess([] {
        // Must come before the first record built with camera defaults, because that is what
        // triggers the single read of this value.
        SeedText(L"Generic",
                 SettingsText().Float(L"Exposure.Exposure", 0.25).Int(L"Sharpening.Amount", 20));
        const CDevelopParams camera(1);
        // Built after the stored text has been read, so its zero exposure shows that the flag, not
        // the order of calls, decides whether Generic applies.
        const CDevelopParams plain(0);
        // The stored sharpening group comes whole, over the camera default of 75.
        return Check(camera.Exposure->Exposure == 0.25, "stored exposure") +
               Check(camera.Sharpening->Amount == 20, "stored sharpening amount") +
               Check(camera.Sharpening->Active == 0, "stored sharpening switch") +
               Check(plain.Exposure->Exposure == 0.0, "built-in defaults without the flag");
    });
}

TEST(DefaultDevelopSettings, AFlatGenericTextDoesNotRecurse) {
    ExpectInFreshProcess([] {
        // The entry name has no group prefix, which makes this the flat form of the text.
        SeedText(L"Generic", SettingsText().Int(L"ExposureCompensationAmount", 50));
        // The flat text resets with camera defaults while it is being read.
        const CDevelopParams camera(1);
        DevelopGroupMask mask;
        CDevelopParams target;
        // The reset inside the read asks for Generic again and must get nothing, not start another
        // read. The outer read then ends normally, with no groups in the entry.
        const bool loaded = LoadGenericDevelopSettings(mask, target);
        return Check(camera.Exposure->Exposure == 0.0, "no groups from a flat text") +
               Check(camera.Sharpening->Amount == 75, "camera defaults") +
               Check(loaded && mask == Cleared(), "an empty entry");
    });
}

TEST(DefaultDevelopSettings, EightThreadsResettingWithCameraDefaultsReadGenericOnce) {
    ExpectInFreshProcess([] {
        SeedText(L"Generic",
                 SettingsText().Float(L"Exposure.Exposure", 0.75).Int(L"Style.Active", 1));
        // One counter per thread, so no lock is needed: different elements of a vector of int may
        // be written at the same time.
        std::vector<int> right(8, 0);
        {
            // A jthread joins when destroyed, so the enclosing block ends after the last thread
            // has finished and the counters can then be read.
            std::vector<std::jthread> threads;
            for (int t = 0; t < 8; ++t)
                threads.emplace_back([t, &right] {
                    CDevelopParams params;
                    for (int i = 0; i < 25; ++i) {
                        params.ResetToDefaults(1);
                        // Exposure and style come from the stored text. The amount of 75 is the
                        // camera default, which stays because the text has no sharpening entry.
                        if (params.Exposure->Exposure == 0.75 && params.Style->Active == 1 &&
                            params.Sharpening->Amount == 75)
                            ++right[std::size_t(t)];
                    }
                });
        }
        // Every one of the 200 resets must match, including those that ran while another thread
        // was still doing the first read.
        return Check(right == std::vector<int>(8, 25), "every reset took the stored defaults");
    });
}

} // namespace
