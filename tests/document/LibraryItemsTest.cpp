/*
 * Pins the contents of the library item tables and the helpers that read them: kind from type,
 * section from kind, category filtering, display names and preview paths. The table tests compare
 * rows against literal copies or rules, so changing a type, key, English name or clip name means
 * changing the expectation here too. Display names are tested by installing a temporary language
 * file program-wide, which must be uninstalled again because the other tests expect English. The
 * last test reads the program's own English language file and checks that it agrees with the
 * defaults in the tables.
 */
#include "document/LibraryItems.h"

#include "shell/MultiLanguage.h"
#include "tests/platform/win/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>

namespace {

// Test messages are streamed as narrow text, so wide keys and section names are converted before
// they go into a trace or a failure message.
std::string Utf8(const wchar_t* text) {
    return CString(text).ToUtf8();
}

// A language file the test writes, installed as the program's language; English again
// afterwards.
class LanguageScope {
public:
    // The unnamed stream closes at the end of its statement, which puts the whole text on disk
    // before UseTextFile is given the path. Keeping the stream in a named variable would leave it
    // open, and possibly unflushed, at that point.
    explicit LanguageScope(const std::string& ini) {
        std::ofstream(m_folder.File("texts.ini")) << ini;
        auto language = std::make_shared<CMultiLanguage>();
        language->UseTextFile(CString(m_folder.File("texts.ini").c_str()));
        SetMultiLanguage(language);
    }
    // The destructor body runs before m_folder is destroyed, so the language is uninstalled while
    // its folder still exists.
    ~LanguageScope() { SetMultiLanguage(nullptr); }

private:
    TempFolder m_folder;
};

} // namespace

TEST(LibraryItems, AdvanceTableIsInItsPanelsOrder) {
    // The types run 1, 3, 2, 6: a row's position is the panel order and not its type, so this
    // table must not be indexed by type. The last row is an annotation that sits among the advance
    // items.
    const struct {
        int type;
        const wchar_t *id, *english, *clip;
        LibraryItemKind kind;
    } rows[] = {
        {1, L"IDS_ADVANCE_REMOVE_COLOR", L"Remove Color", L"Advance_RemoveColor.mp4",
         LibraryItemKind::Advance},
        {3, L"IDS_ADVANCE_COLOR_LUT", L"Color LUTs", L"", LibraryItemKind::Advance},
        {2, L"IDS_ADVANCE_CLIP_SPEED", L"Clip Speed", L"Advance_ClipSpeed.mp4",
         LibraryItemKind::Advance},
        {6, L"IDS_ANNOTATION_BLUR_HIGHLIGHT_MOSAIC", L"Mosaic", L"", LibraryItemKind::Annotation},
    };
    // The size check has to stop the test, because the loop below indexes the item table by the
    // number of expected rows and would read past the end of a shorter one.
    ASSERT_EQ(AdvanceLibraryItems.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const LibraryItemInfo& item = AdvanceLibraryItems[i];
        EXPECT_EQ(item.type, rows[i].type);
        // EXPECT_STREQ compares the characters, where EXPECT_EQ would compare two pointers. It
        // also tells null from empty, so a row without a preview must hold L"" and not a null
        // pointer.
        EXPECT_STREQ(item.stringId, rows[i].id);
        EXPECT_STREQ(item.englishName, rows[i].english);
        EXPECT_STREQ(item.previewClip, rows[i].clip);
        EXPECT_EQ(AdvanceItemKind(item.type), rows[i].kind);
    }
}

TEST(LibraryItems, AdvanceTypesPickTheirItemKind) {
    // The cases sit on the edges of the ranges: 1 to 3 give Advance, 4 to 7 give Annotation, and
    // the neighbours 0 and 8, like the negative type, give None.
    const struct {
        int type;
        LibraryItemKind kind;
    } cases[] = {{0, LibraryItemKind::None},       {1, LibraryItemKind::Advance},
                 {3, LibraryItemKind::Advance},    {4, LibraryItemKind::Annotation},
                 {7, LibraryItemKind::Annotation}, {8, LibraryItemKind::None},
                 {-1, LibraryItemKind::None}};
    for (const auto& c : cases)
        EXPECT_EQ(AdvanceItemKind(c.type), c.kind) << c.type;
    EXPECT_STREQ(LibraryItemSection(LibraryItemKind::Advance), L"LibraryAdvance");
    EXPECT_STREQ(LibraryItemSection(LibraryItemKind::Annotation), L"LibraryAnnotation");
    EXPECT_STREQ(LibraryItemSection(LibraryItemKind::Animation), L"LibraryAnimation");
    EXPECT_STREQ(LibraryItemSection(LibraryItemKind::Transition), L"LibraryTransition");
    // None has no section at all, reported as null and not as an empty name, so callers must allow
    // for null.
    EXPECT_EQ(LibraryItemSection(LibraryItemKind::None), nullptr);
}

// The two tilt rows have keys that say TILE while their English names and clips say Tilt. The key
// is what a language file is searched for, so respelling it in the table alone would lose the
// translated text.
TEST(LibraryItems, AnimationTableKeepsItsKeysAsSpelt) {
    const struct {
        const wchar_t *id, *english, *clip;
    } rows[] = {
        {L"IDS_LIBRARY_ANIMATION_CUSTOM", L"Custom", L"Animation_Custom.mp4"},
        {L"IDS_LIBRARY_ANIMATION_RESTORE", L"Restore", L"Animation_Restore.mp4"},
        {L"IDS_LIBRARY_ANIMATION_NO_OPACITY", L"No Opacity", L"Animation_NoOpacity.mp4"},
        {L"IDS_LIBRARY_ANIMATION_FULL_OPACITY", L"Full Opacity", L"Animation_FullOpacity.mp4"},
        {L"IDS_LIBRARY_ANIMATION_TILE_LEFT", L"Tilt Left", L"Animation_TiltLeft.mp4"},
        {L"IDS_LIBRARY_ANIMATION_TILE_RIGHT", L"Tilt Right", L"Animation_TiltRight.mp4"},
        {L"IDS_LIBRARY_ANIMATION_SCALE_UP", L"Scale Up", L"Animation_ScaleUp.mp4"},
        {L"IDS_LIBRARY_ANIMATION_SCALE_DOWN", L"Scale Down", L"Animation_ScaleDown.mp4"},
        {L"IDS_LIBRARY_ANIMATION_SCALE_TO_FIT", L"Scale to Fit", L"Animation_ScaleToFit.mp4"},
    };
    ASSERT_EQ(AnimationLibraryItems.size(), 9u);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const LibraryItemInfo& item = AnimationLibraryItems[i];
        EXPECT_EQ(item.type, static_cast<int>(i)); // the row index is the preset id
        EXPECT_STREQ(item.stringId, rows[i].id);
        EXPECT_STREQ(item.englishName, rows[i].english);
        EXPECT_STREQ(item.previewClip, rows[i].clip);
    }
    EXPECT_EQ(AnimationLibraryItems[8].type, 8);
    EXPECT_STREQ(AnimationLibraryItems[8].englishName, L"Scale to Fit");
}

TEST(LibraryItems, TransitionTableIsInTypeOrderWithValidCategories) {
    ASSERT_EQ(TransitionLibraryItems.size(), 30u);
    // The set holds strings, not pointers, so two rows with the same key text collapse into one
    // entry and the count after the loop falls below 30.
    std::set<std::wstring> ids;
    for (std::size_t i = 0; i < TransitionLibraryItems.size(); ++i) {
        const TransitionItemInfo& item = TransitionLibraryItems[i];
        SCOPED_TRACE(Utf8(item.stringId));
        EXPECT_EQ(item.type, static_cast<int>(i));
        // Rows carry categories 1 to 5 only. Category 0 is the "All" entry of the category list,
        // which is a filter choice and not a property of a transition.
        EXPECT_GE(item.category, 1);
        EXPECT_LE(item.category, 5);
        EXPECT_TRUE(std::wstring(item.stringId).starts_with(L"IDS_LIBRARY_TRANSITION_"));
        EXPECT_TRUE(std::wstring(item.previewClip).starts_with(L"Trans_"));
        EXPECT_TRUE(std::wstring(item.previewClip).ends_with(L".mp4"));
        ids.insert(item.stringId);
    }
    EXPECT_EQ(ids.size(), 30u);
    // Rows whose English text differs from their key or clip name.
    EXPECT_STREQ(TransitionLibraryItems[13].englishName, L"Fade to Black");
    EXPECT_STREQ(TransitionLibraryItems[13].stringId, L"IDS_LIBRARY_TRANSITION_FADE_THROUGH_BLACK");
    EXPECT_STREQ(TransitionLibraryItems[13].previewClip, L"Trans_FadeThroughBlack.mp4");
    EXPECT_STREQ(TransitionLibraryItems[28].englishName, L"Cube Rotate");
    EXPECT_STREQ(TransitionLibraryItems[28].stringId, L"IDS_LIBRARY_TRANSITION_CUBE");
    EXPECT_STREQ(TransitionLibraryItems[28].previewClip, L"Trans_Cube.mp4");
    EXPECT_STREQ(TransitionLibraryItems[11].englishName, L"Zig Zag");
    EXPECT_STREQ(TransitionLibraryItems[11].previewClip, L"Trans_ZigZag.mp4");
}

TEST(LibraryItems, CategoryFilterKeepsTableOrder) {
    // The five real categories split the table without overlap: 3 + 13 + 1 + 1 + 12 = 30 types.
    // Within a category the types ascend because the table itself is in type order. Unknown
    // categories such as 6 and -1 give an empty list.
    const struct {
        int category;
        std::vector<int> types;
    } cases[] = {
        {1, {10, 13, 25}}, {2, {0, 1, 3, 8, 18, 19, 20, 21, 22, 23, 24, 26, 27}}, {3, {28}},
        {4, {12}},         {5, {2, 4, 5, 6, 7, 9, 11, 14, 15, 16, 17, 29}},       {6, {}},
        {-1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.category);
        std::vector<int> types;
        for (const TransitionItemInfo* item : FilterTransitionItems(c.category))
            types.push_back(item->type);
        EXPECT_EQ(types, c.types);
    }
    // The "All" filter returns pointers to the table's own rows, checked by address, so a filter
    // that handed out copies would fail here.
    const auto all = FilterTransitionItems(TRANSITION_CATEGORY_ALL);
    ASSERT_EQ(all.size(), 30u);
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i], &TransitionLibraryItems[i]);
    // No language is installed in this test, so the names are the English defaults of types 10, 13
    // and 25, the same rows expected for category 1 above.
    std::vector<std::wstring> fades;
    for (const TransitionItemInfo* item : FilterTransitionItems(TRANSITION_CATEGORY_FADE))
        fades.push_back(GetTransitionItemDisplayName(*item).str());
    EXPECT_EQ(fades, (std::vector<std::wstring>{L"Fade", L"Fade to Black", L"Fade to White"}));
}

TEST(LibraryItems, CategoryNamesAreInListOrder) {
    const struct {
        int category;
        const wchar_t *id, *english;
    } rows[] = {
        {0, L"IDS_LIBRARY_TRANSITION_CATEGORY_ALL", L"All"},
        {1, L"IDS_LIBRARY_TRANSITION_CATEGORY_FADE", L"Fades"},
        {2, L"IDS_LIBRARY_TRANSITION_CATEGORY_MOVEMENT", L"Movement"},
        {3, L"IDS_LIBRARY_TRANSITION_CATEGORY_OBJECT", L"Objects"},
        {4, L"IDS_LIBRARY_TRANSITION_CATEGORY_STYLE", L"Stylized"},
        {5, L"IDS_LIBRARY_TRANSITION_CATEGORY_WIPE", L"Wipes"},
    };
    // Each row's position equals its category number, with "All" first at 0, so both the order and
    // the numbers are fixed here.
    ASSERT_EQ(TransitionCategoryNames.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(TransitionCategoryNames[i].category, rows[i].category);
        EXPECT_STREQ(TransitionCategoryNames[i].stringId, rows[i].id);
        EXPECT_STREQ(TransitionCategoryNames[i].englishName, rows[i].english);
    }
}

// The language stays installed until the scope object is destroyed at the end of the test, so the
// lookups below go through its text. Keys left out of the text are as deliberate as those in it,
// since they show the fallback to English.
TEST(LibraryItems, DisplayNamesComeFromTheItemsSection) {
    // The same key under another section is not the advance item's text.
    LanguageScope language("[LibraryAdvance]\n"
                           "IDS_ADVANCE_REMOVE_COLOR=Farbe entfernen\n"
                           "[LibraryAnnotation]\n"
                           "IDS_ADVANCE_CLIP_SPEED=wrong section\n"
                           "IDS_ANNOTATION_BLUR_HIGHLIGHT_MOSAIC=Mosaik\n"
                           "[LibraryAnimation]\n"
                           "IDS_LIBRARY_ANIMATION_TILE_LEFT=Links neigen\n"
                           "[LibraryTransition]\n"
                           "IDS_LIBRARY_TRANSITION_FADE=Blende\n"
                           "IDS_LIBRARY_TRANSITION_CATEGORY_WIPE=Wischen\n");

    // Takes a row position, not a type: row 3 is the mosaic item of type 6, whose kind is
    // Annotation, so its text is looked up in LibraryAnnotation.
    const auto advanceName = [](std::size_t row) {
        const LibraryItemInfo& item = AdvanceLibraryItems[row];
        return GetLibraryItemDisplayName(AdvanceItemKind(item.type), item).str();
    };
    EXPECT_EQ(advanceName(0), L"Farbe entfernen");
    // The file has this key only under LibraryAnnotation, while type 2 is looked up in
    // LibraryAdvance, so the English name is returned.
    EXPECT_EQ(advanceName(2), L"Clip Speed");
    EXPECT_EQ(advanceName(3), L"Mosaik");
    EXPECT_EQ(GetLibraryItemDisplayName(LibraryItemKind::Animation, AnimationLibraryItems[4]).str(),
              L"Links neigen");
    // The file does translate this key, but kind None has no section to look in, so the result is
    // English and not "Farbe entfernen".
    EXPECT_EQ(GetLibraryItemDisplayName(LibraryItemKind::None, AdvanceLibraryItems[0]).str(),
              L"Remove Color");
    EXPECT_EQ(GetTransitionItemDisplayName(TransitionLibraryItems[10]).str(), L"Blende");
    // No entry for the cube key: the English default stands.
    EXPECT_EQ(GetTransitionItemDisplayName(TransitionLibraryItems[28]).str(), L"Cube Rotate");
    // Category names share the LibraryTransition section with the transitions themselves.
    EXPECT_EQ(GetTransitionCategoryDisplayName(TransitionCategoryNames[5]).str(), L"Wischen");
    EXPECT_EQ(GetTransitionCategoryDisplayName(TransitionCategoryNames[0]).str(), L"All");
}

TEST(LibraryItems, PreviewClipsLieInThePanelsThemeFolder) {
    // The first folder has no trailing slash and the second has one. Both must give exactly one
    // separator before the clip name.
    EXPECT_EQ(GetLibraryItemPreviewPath(L"/opt/rf/theme/Transition",
                                        TransitionLibraryItems[0].previewClip)
                  .str(),
              L"/opt/rf/theme/Transition/Trans_SlideLeft.mp4");
    EXPECT_EQ(
        GetLibraryItemPreviewPath(L"/opt/rf/theme/Animation/", AnimationLibraryItems[0].previewClip)
            .str(),
        L"/opt/rf/theme/Animation/Animation_Custom.mp4");
    // An item without a clip gives an empty path and not the bare folder, so callers can test for
    // emptiness to see that there is no preview. A null clip name is treated the same way.
    EXPECT_TRUE(
        GetLibraryItemPreviewPath(L"/opt/rf/theme", AdvanceLibraryItems[1].previewClip).IsEmpty());
    EXPECT_TRUE(GetLibraryItemPreviewPath(L"/opt/rf/theme", nullptr).IsEmpty());
}

TEST(LibraryItems, TheEnglishLanguageFileHoldsEveryRowsDefault) {
    auto language = std::make_shared<CMultiLanguage>();
    // The path is joined by literal concatenation, so RF_TEST_PROGRAM_DIR must expand to a quoted
    // string. The language object is used directly and never installed, so nothing needs restoring
    // afterwards.
    language->UseTextFile(CString(RF_TEST_PROGRAM_DIR "/Languages/reelforge.ini"));
    const auto check = [&](const wchar_t* section, const wchar_t* id, const wchar_t* english) {
        // A default no row has shows whether the file answered.
        EXPECT_EQ(language->GetString(section, id, L"<missing>").str(), english)
            << Utf8(section) << " " << Utf8(id);
    };
    // The section is worked out per row because this table mixes kinds: the mosaic row has to be
    // found under LibraryAnnotation, the others under LibraryAdvance.
    for (const LibraryItemInfo& item : AdvanceLibraryItems)
        check(LibraryItemSection(AdvanceItemKind(item.type)), item.stringId, item.englishName);
    for (const LibraryItemInfo& item : AnimationLibraryItems)
        check(kLibraryAnimationSection, item.stringId, item.englishName);
    for (const TransitionItemInfo& item : TransitionLibraryItems)
        check(kLibraryTransitionSection, item.stringId, item.englishName);
    for (const TransitionCategoryName& category : TransitionCategoryNames)
        check(kLibraryTransitionSection, category.stringId, category.englishName);
    // One key from outside the library sections, checked against a literal because none of the
    // tables above holds it.
    check(L"DimensionDlg", L"IDS_DIMENSION_GIF_SIZE", L"GIF Size");
}
