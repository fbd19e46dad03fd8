#include "document/TransitionLibraryStore.h"

#include "document/LibraryItems.h"

#include <gtest/gtest.h>

namespace {

TEST(TransitionLibraryStoreTest, EveryCatalogueRowIsAnItemIndexedFromZero) {
    const CTransitionLibraryStore* store = CTransitionLibraryStore::Instance();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(CTransitionLibraryStore::Instance(), store) << "one store";
    ASSERT_EQ(store->GetItemCount(), static_cast<int>(TransitionLibraryItems.size()));
    for (int i = 0; i < store->GetItemCount(); ++i) {
        const CTransitionLibraryItem* item = store->GetItem(i);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->index, i);
        EXPECT_EQ(item->type, TransitionLibraryItems[static_cast<size_t>(i)].type);
        EXPECT_EQ(item->info, &TransitionLibraryItems[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(store->GetItem(-1), nullptr);
    EXPECT_EQ(store->GetItem(store->GetItemCount()), nullptr);
}

TEST(TransitionLibraryStoreTest, NamesComeFromTheTypesRowAndAreEmptyForUnknownTypes) {
    const CTransitionLibraryStore* store = CTransitionLibraryStore::Instance();
    struct Case {
        int type;
        const wchar_t* name;
    };
    for (const Case& c :
         {Case{0, L"Slide Left"}, Case{10, L"Fade"}, Case{13, L"Fade to Black"},
          Case{29, L"Gradient Wipe"}, Case{30, L""}, Case{-1, L""}, Case{1000000, L""}})
        EXPECT_EQ(store->GetTransitionName(c.type), CString(c.name)) << c.type;
}

TEST(TransitionLibraryStoreTest, ShutdownDeletesTheStoreAndTheNextUseMakesANewOne) {
    CTransitionLibraryStore::Instance();
    CTransitionLibraryStore::DestroyInstance();
    const CTransitionLibraryStore* fresh = CTransitionLibraryStore::Instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetItemCount(), 30);
}

} // namespace
