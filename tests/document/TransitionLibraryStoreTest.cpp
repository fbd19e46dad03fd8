// The transition store without a window: its items in catalogue order, the categories' visible
// lists, the type names the editor reads and the tiles a drag position resolves to.
#include "document/TransitionLibraryStore.h"

#include "document/LibraryItems.h"

#include <gtest/gtest.h>

namespace {

// The store is a single shared instance, so it is destroyed before and after each test to keep
// items and the chosen category from passing between tests. Build is given no window.
class TransitionLibraryStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        CTransitionLibraryStore::DestroyInstance();
        store = CTransitionLibraryStore::Instance();
        store->Build(nullptr);
    }
    void TearDown() override { CTransitionLibraryStore::DestroyInstance(); }

    // Walks the positions from 0 until the store returns null, so it depends on the visible list
    // having no null in the middle.
    std::vector<int> VisibleTypes() const {
        std::vector<int> types;
        for (int p = 0; const CTransitionItemEx* item = store->GetVisibleTransition(p); ++p)
            types.push_back(item->GetTransitionType());
        return types;
    }

    CTransitionLibraryStore* store = nullptr;
};

TEST_F(TransitionLibraryStoreTest, EveryCatalogueRowIsATileIndexedByItsRow) {
    EXPECT_EQ(CTransitionLibraryStore::Instance(), store) << "one store";
    ASSERT_EQ(store->GetItemCount(), 30);
    for (int row = 0; row < 30; ++row) {
        const auto* item = dynamic_cast<const CTransitionItemEx*>(store->GetItem(row));
        ASSERT_NE(item, nullptr);
        const TransitionItemInfo& info = TransitionLibraryItems[static_cast<size_t>(row)];
        EXPECT_EQ(item->GetIndex(), row);
        EXPECT_EQ(item->GetTransitionType(), info.type);
        EXPECT_EQ(item->GetCategoryId(), info.category);
        EXPECT_EQ(item->GetCategory(), CRFMiniVideoPreviewCtrl::kCategoryTransition);
        EXPECT_EQ(item->GetCaption(), GetTransitionItemDisplayName(info));
        EXPECT_EQ(item->GetPreviewLength(), CTimeStamp(2, 12, 0, 30)) << row;
        EXPECT_TRUE(item->GetPreviewPath().Right(4) == L".mp4");
    }
    // Building again must leave the same number of tiles, not append a second set.
    store->Build(nullptr);
    EXPECT_EQ(store->GetItemCount(), 30) << "a second window gets the same items";
}

TEST_F(TransitionLibraryStoreTest, EachCategoryShowsItsTilesInCatalogueOrder) {
    // The first five lists hold 3, 1, 1, 13 and 12 types, together the 30 of the catalogue with
    // none repeated. Category 42 has no tiles and gives an empty list.
    const struct {
        int category;
        std::vector<int> types;
    } cases[] = {
        {TRANSITION_CATEGORY_FADE, {10, 13, 25}},
        {TRANSITION_CATEGORY_OBJECT, {28}},
        {TRANSITION_CATEGORY_STYLE, {12}},
        {TRANSITION_CATEGORY_MOVEMENT, {0, 1, 3, 8, 18, 19, 20, 21, 22, 23, 24, 26, 27}},
        {TRANSITION_CATEGORY_WIPE, {2, 4, 5, 6, 7, 9, 11, 14, 15, 16, 17, 29}},
        {42, {}},
    };
    for (const auto& c : cases) {
        // The category is chosen first and then applied; the visible list is read after both
        // calls.
        store->SetCurrentCategory(c.category);
        store->ApplyCategory();
        EXPECT_EQ(VisibleTypes(), c.types) << c.category;
    }
    store->SetCurrentCategory(TRANSITION_CATEGORY_ALL);
    store->ApplyCategory();
    // With all categories shown, position, catalogue row and type number are the same from 0 to
    // 29.
    std::vector<int> all(30);
    for (int i = 0; i < 30; ++i)
        all[static_cast<size_t>(i)] = i;
    EXPECT_EQ(VisibleTypes(), all);
}

TEST_F(TransitionLibraryStoreTest, ADragPositionResolvesThroughTheVisibleList) {
    store->SetCurrentCategory(TRANSITION_CATEGORY_FADE);
    store->ApplyCategory();
    ASSERT_NE(store->GetVisibleTransition(1), nullptr);
    // The visible fades are 10, 13 and 25, so position 1 means type 13. Reading the position as a
    // type or as a catalogue row would give type 1.
    EXPECT_EQ(store->GetVisibleTransition(1)->GetTransitionType(), 13) << "Fade to Black, not 1";
    EXPECT_EQ(store->GetVisibleTransition(-1), nullptr);
    EXPECT_EQ(store->GetVisibleTransition(3), nullptr) << "past the three fades";
}

TEST_F(TransitionLibraryStoreTest, NamesCoverHiddenTypesAndNothingOutsideTheRange) {
    // Only type 28 is visible now, and the names of types 0, 10, 13 and 29 must still be found.
    // The lookup therefore cannot go through the visible list.
    store->SetCurrentCategory(TRANSITION_CATEGORY_OBJECT);
    store->ApplyCategory();
    const struct {
        int type;
        const wchar_t* name;
    } cases[] = {{0, L"Slide Left"},
                 {10, L"Fade"},
                 {13, L"Fade to Black"},
                 {28, L"Cube Rotate"},
                 {29, L"Gradient Wipe"},
                 {30, L""},
                 {-1, L""},
                 {1000000, L""}};
    for (const auto& c : cases)
        EXPECT_EQ(store->GetNameByType(c.type), CString(c.name)) << c.type;
}

TEST_F(TransitionLibraryStoreTest, BeforeTheListWindowIsMadeNoTypeHasAName) {
    // The instance the fixture built is gone after this, so the test asks Instance() again and
    // does not touch store.
    CTransitionLibraryStore::DestroyInstance();
    EXPECT_EQ(CTransitionLibraryStore::Instance()->GetNameByType(10), CString());
    EXPECT_EQ(CTransitionLibraryStore::Instance()->GetItemCount(), 0);
}

// The catalogue's types run from 0 to 29, and these are the first values outside on either side.
// No store is needed for the call.
TEST(TransitionThumbnailTest, TypesOutsideTheCatalogueHaveNoThumbnail) {
    EXPECT_FALSE(GetTransitionThumbnail(-1));
    EXPECT_FALSE(GetTransitionThumbnail(30));
}

} // namespace
