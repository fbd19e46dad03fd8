/*
 * Checks that stored settings reach a new document and its media bin, and that a changed sort
 * order is written back to the settings. The fixture points the registry at a file in a temporary
 * folder, so each test works on its own values. The order matters: store the values, call Start,
 * then create the document. The settings object is published through a global pointer and the sort
 * order is static, so both are reset after each test.
 */
#include "MediaTestSupport.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "platform/win/Registry.h"
#include "settings/Options.h"

namespace {

// Used both for storing test values and for building the settings object, so the two always refer
// to the same key.
constexpr const wchar_t* kSettingsProductKey = L"Software\\Qor Systems\\Kestra Reelforge\\40";

// The settings object the program makes at start-up, over a private registry.
class DocumentSettingsTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        // Closes a store that may still be open before the variable names the new file.
        RegistryCloseStore();
        env = std::make_unique<ScopedEnv>("QOR_REGISTRY_PATH", registry.File("registry.sqlite3"));
        home = std::make_unique<ScopedEnv>("HOME", registry.Path());
    }
    void TearDown() override {
        // The global pointer is cleared before the object behind it is destroyed, so nothing can
        // reach a dead object in between.
        SetOptions(nullptr);
        settings.reset();
        // The sort order belongs to the class, not to a document, and would otherwise carry over
        // into later tests.
        CMediaInfoManager::ResetSortOrder(kMediaSortByName, 0);
        RegistryCloseStore();
        home.reset();
        env.reset();
        MediaTest::TearDown();
    }
    // Call this after storing the values a test needs. The global gets a plain pointer; the
    // fixture remains the owner.
    void Start() {
        settings = std::make_unique<COptions>(kSettingsProductKey);
        SetOptions(settings.get());
    }
    static void StoreDword(const wchar_t* name, DWORD value) {
        HKEY key = nullptr;
        // A failed assertion leaves just this helper, and the calling test carries on.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsProductKey, 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
        RegCloseKey(key);
    }
    int GenericValue(int CGenericOptions::*field) {
        // The guard holds the group's lock while the field is copied out, so the caller gets a
        // plain value and no reference into locked data.
        LockedHolderGuard<CGenericOptions> guard(settings->GetGenericOptions());
        return guard.LockOptionsGroup()->*field;
    }

    TempFolder registry;
    std::unique_ptr<ScopedEnv> env;
    std::unique_ptr<ScopedEnv> home;
    std::unique_ptr<COptions> settings;
};

TEST_F(DocumentSettingsTest, ANewDocumentTakesTheStoredTrackHeightFactor) {
    const struct {
        const char* what;
        DWORD stored;
        int factor;
    } cases[] = {{"stored 12", 12, 12}, {"stored 0", 0, 0}, {"missing", 0xFFFFFFFF, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the case before stored; otherwise the missing case would find the 0 of its
        // predecessor.
        RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsProductKey);
        if (c.stored != 0xFFFFFFFF)
            StoreDword(L"TrackHeightFactor", c.stored);
        Start();
        const CTDocument document;
        EXPECT_EQ(document.GetTrackHeightFactor(), c.factor);
        SetOptions(nullptr);
        settings.reset();
    }
    // With no settings object at all, the factor is the same 30 as for a missing value.
    const CTDocument withoutSettings;
    EXPECT_EQ(withoutSettings.GetTrackHeightFactor(), 30);
}

TEST_F(DocumentSettingsTest, TheMediaBinSortsAndLimitsByTheGenericGroup) {
    StoreDword(L"MediaSortType", kMediaSortBySize);
    StoreDword(L"MediaSortDirection", 0);
    StoreDword(L"MediaBinCapacity", 2);
    StoreDword(L"ExportIncludeMediaBin", 0);
    Start();
    CTDocument document;
    CMediaInfoManager* bin = document.GetMediaInfoManager();
    EXPECT_EQ(CMediaInfoManager::GetSortType(), kMediaSortBySize);
    // The direction is stored the other way round: 0 in the registry means descending.
    EXPECT_EQ(CMediaInfoManager::IsSortDescending(), 1);
    EXPECT_EQ(bin->GetCapacity(), 2);
    // The capacity itself is still allowed: 2 fits, 3 is too many.
    EXPECT_TRUE(bin->WouldExceedCapacity(3));
    EXPECT_FALSE(bin->WouldExceedCapacity(2));
    EXPECT_EQ(bin->IsExportIncludingMediaBin(), 0);

    // Passing 0 asks for ascending order and is stored as direction 1; the call below passes 1 and
    // is stored as 0. Both the type and the direction must reach the settings group.
    EXPECT_TRUE(bin->SetSortOrder(kMediaSortByTime, 0, 0));
    EXPECT_EQ(GenericValue(&CGenericOptions::mediaSortType), kMediaSortByTime);
    EXPECT_EQ(GenericValue(&CGenericOptions::mediaSortDirection), 1);
    EXPECT_TRUE(bin->SetSortOrder(kMediaSortByName, 1, 0));
    EXPECT_EQ(GenericValue(&CGenericOptions::mediaSortType), kMediaSortByName);
    EXPECT_EQ(GenericValue(&CGenericOptions::mediaSortDirection), 0);
}

} // namespace
