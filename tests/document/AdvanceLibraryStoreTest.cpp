/*
 * Checks the shared item store: its fixed table of four items, the lookups by type id, and that a
 * destroyed store is built afresh on the next use. Position and type id are different numbers:
 * Color LUTs is item 1 with type 3, and the lookups go by type. Each test reaches the store
 * through Instance().
 */
#include "document/AdvanceLibraryStore.h"

#include "document/LibraryItems.h"

#include <gtest/gtest.h>

namespace {

TEST(AdvanceLibraryStoreTest, TableRowsBecomeItemsOfTheirKindInTableOrder) {
    const CAdvanceLibraryStore* store = CAdvanceLibraryStore::Instance();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(CAdvanceLibraryStore::Instance(), store);
    const struct {
        int index, type;
        bool annotation;
        const wchar_t* caption;
    } rows[] = {{0, 1, false, L"Remove Color"},
                {1, 3, false, L"Color LUTs"},
                {2, 2, false, L"Clip Speed"},
                {3, 6, true, L"Mosaic"}};
    // Stops the test on a wrong size, since the loop indexes both lists together.
    ASSERT_EQ(store->GetItems().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // A reference cast throws on any other item class, which fails the test.
        const auto& item = dynamic_cast<const CAdvanceItem&>(*store->GetItems()[i]);
        EXPECT_EQ(item.GetIndex(), rows[i].index);
        EXPECT_EQ(item.GetTypeId(), rows[i].type);
        EXPECT_EQ(item.GetCaption(), CString(rows[i].caption));
        EXPECT_EQ(item.AsAnnotation() != nullptr, rows[i].annotation) << rows[i].type;
    }
}

TEST(AdvanceLibraryStoreTest, TheMosaicIsAnAnnotationOfItsOwnType) {
    const CAnnotationItem* mosaic = CAdvanceLibraryStore::Instance()->FindAnnotationItem(6);
    ASSERT_NE(mosaic, nullptr);
    EXPECT_EQ(mosaic->GetTypeId(), 6);
    EXPECT_EQ(mosaic->GetAnnotationType(), 6);
    EXPECT_EQ(mosaic->GetStyle(), 0u);
    EXPECT_EQ(mosaic->GetIndex(), 3);
    // Types 1, 2 and 3 are in the store but are no annotations; the others are absent.
    for (const int type : {1, 2, 3, 4, 5, 7, 0, -1})
        EXPECT_EQ(CAdvanceLibraryStore::Instance()->FindAnnotationItem(type), nullptr) << type;
}

TEST(AdvanceLibraryStoreTest, ItemTextNamesTheFirstItemOfTheTypeAndIsEmptyOtherwise) {
    const CAdvanceLibraryStore* store = CAdvanceLibraryStore::Instance();
    const struct {
        int type;
        const wchar_t* text;
    } cases[] = {{1, L"Remove Color"},
                 {3, L"Color LUTs"},
                 {2, L"Clip Speed"},
                 {6, L"Mosaic"},
                 {5, L""},
                 {0, L""},
                 {4, L""},
                 {99, L""}};
    for (const auto& c : cases)
        EXPECT_EQ(store->GetItemText(c.type), CString(c.text)) << c.type;
    EXPECT_EQ(store->FindItem(2), store->GetItems()[2].get());
    EXPECT_EQ(store->FindItem(8), nullptr);
}

TEST(AdvanceLibraryStoreTest, ShutdownDeletesTheStoreAndTheNextUseMakesANewOne) {
    CAdvanceLibraryStore::Instance();
    CAdvanceLibraryStore::DestroyInstance();
    // Only the contents are checked, as the new store may get the old one's address.
    EXPECT_EQ(CAdvanceLibraryStore::Instance()->GetItems().size(), 4u);
}

} // namespace
