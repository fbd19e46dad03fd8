// The overlay store over descriptor folders the tests write, with thumbnails decoded through
// the real plug-in host.
#include "document/OverlayLibraryStore.h"

#include "imaging/DIB.h"
#include "imaging/DIBFactory.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInManager.h"
#include "tests/platform/win/TempFolder.h"
#include "tests/plugins/modules/Fixtures.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// Ten members; extra members are added by the cases.
std::string Descriptor(int id, int category, const std::string& extra = "",
                       const std::string& thumbnail = "thumb.png") {
    // The extra text has to bring its own leading comma, as it goes straight in before the closing
    // brace. The cases search for and replace pieces of this text, so its spacing and the id's
    // place at the front matter to them.
    return "{\"id\": " + std::to_string(id) +
           ", \"blend_mode\": 3, \"category\": " + std::to_string(category) +
           ", \"caption_key\": \"IDS_NO_SUCH_KEY\", \"default_caption\": \"Overlay " +
           std::to_string(id) + "\", \"preview_video\": \"p.mp4\", \"preview_thumbnail\": \"" +
           thumbnail + "\", \"preview_video_duration\": 75, \"element_video\": \"e" +
           std::to_string(id) + ".mp4\", \"element_video_duration\": 301" + extra + "}";
}

TEST(OverlayDescriptorTest, MemberRulesDecideWhichFilesLoad) {
    // The ten members are required and a mask may be the eleventh; a twelfth makes the file fail.
    // A null mask counts as none, but a number in its place rejects the file. Reading ends at a
    // 0xFF byte: after a complete object the rest is ignored, while at the very start, as in a
    // UTF-16 mark, nothing is left to parse. In the "string id" case, offset 7 is the digit in
    // {"id": 1.
    const struct {
        const char* name;
        std::string text;
        bool loads;
        const wchar_t* mask;
    } cases[] = {
        {"ten members", Descriptor(1, 1), true, L""},
        {"mask", Descriptor(1, 1, ", \"mask_video\": \"m.mp4\""), true, L"m.mp4"},
        {"null mask", Descriptor(1, 1, ", \"mask_video\": null"), true, L""},
        {"numeric mask", Descriptor(1, 1, ", \"mask_video\": 4"), false, L""},
        {"twelve", Descriptor(1, 1, ", \"mask_video\": \"m\", \"x\": 1"), false, L""},
        {"nine", "{\"id\": 1}", false, L""},
        {"not an object", "[1, 2, 3]", false, L""},
        {"broken", "{\"id\": ", false, L""},
        {"string id", Descriptor(1, 1).replace(7, 1, "\"1\""), false, L""},
        {"stops at 0xFF", Descriptor(1, 1) + "\xFF garbage", true, L""},
        {"UTF-16 mark", "\xFF\xFE" + Descriptor(1, 1), false, L""},
    };
    for (const auto& c : cases) {
        OverlayDescriptor d;
        EXPECT_EQ(ParseOverlayDescriptor(c.text, d), c.loads) << c.name;
        // The mask is compared only when the file should load, since a rejected one promises
        // nothing about the fields.
        if (c.loads) {
            EXPECT_EQ(d.maskVideo, CString(c.mask)) << c.name;
        }
    }
}

TEST(OverlayDescriptorTest, NumbersAcceptRealsAndBooleansInRange) {
    // Reals lose their fraction towards zero, so 7.9 gives 7 and -2.5 gives -2. Booleans count as
    // 1 and 0, and null as 0. 4294967296 is 2^32, which would wrap to 0 in 32 bits; it has to be
    // refused instead. Strings and arrays are refused even when they hold a 7.
    const struct {
        const char* value;
        bool loads;
        int id;
    } cases[] = {{"7", true, 7},           {"7.9", true, 7},    {"-2.5", true, -2},
                 {"true", true, 1},        {"false", true, 0},  {"null", true, 0},
                 {"4294967296", false, 0}, {"\"7\"", false, 0}, {"[7]", false, 0}};
    for (const auto& c : cases) {
        std::string text = Descriptor(1, 2);
        // The seven characters replaced are "id": 1 with its quotes, so the rest of the descriptor
        // stays valid and the id alone decides the result.
        text.replace(text.find("\"id\": 1"), 7, std::string("\"id\": ") + c.value);
        OverlayDescriptor d;
        ASSERT_EQ(ParseOverlayDescriptor(text, d), c.loads) << c.value;
        if (c.loads) {
            EXPECT_EQ(d.id, c.id) << c.value;
        }
    }
}

class OverlayLibraryStoreTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, because the plug-in scan serves all the tests. The registry
    // is pointed at a temporary file first, before the plug-in host starts.
    static void SetUpTestSuite() {
        s_registry = new TempFolder;
        // An already open store is closed before the path changes, so that the next use can open
        // the new one.
        RegistryCloseStore();
        s_env = new ScopedEnv("QOR_REGISTRY_PATH", s_registry->File("registry.sqlite3"));
        CreateDIBFactory();
        PlugInHostParams params;
        params.companyName = L"Qor Systems";
        params.productName = L"Kestra Reelforge 4";
        params.quiet = 1;
        // Only the address is used, as a handle that is not null. Being static, the variable keeps
        // that address valid after this function returns.
        static int resources = 0;
        params.resourceModule = reinterpret_cast<HINSTANCE>(&resources);
        GetPlugInManager().Init(params, 0);
        GetPlugInManager().AddFolder(Utf8ToWide(RF_PROGRAM_PLUGINS_DIR).c_str());
        // The scan comes after the folder is added, and it makes the decoders available that the
        // thumbnail checks need.
        GetPlugInManager().Scan(kDecoderKind);
    }
    static void TearDownTestSuite() {
        // The environment variable is let go before the folder it points into is deleted.
        delete s_env;
        delete s_registry;
    }
    // The store is a single shared instance, so it is destroyed after each test to keep items and
    // the chosen category from reaching the next one. This happens while m_folder still exists, as
    // members are destroyed after TearDown.
    void TearDown() override { COverlayLibraryStore::DestroyInstance(); }

    // The temporary stream closes at the end of the statement, so the text is complete before a
    // store reads it.
    void WriteText(const std::string& name, const std::string& text) {
        std::ofstream(m_folder.File(name), std::ios::binary) << text;
    }
    CString Folder() const { return CString(Utf8ToWide(m_folder.Path()).c_str()); }

    TempFolder m_folder;
    // Static because the suite set-up runs before any fixture object exists; m_folder, by
    // contrast, is new for each test.
    static TempFolder* s_registry;
    static ScopedEnv* s_env;
};

TempFolder* OverlayLibraryStoreTest::s_registry = nullptr;
ScopedEnv* OverlayLibraryStoreTest::s_env = nullptr;

TEST_F(OverlayLibraryStoreTest, ItemsSortByIdAndCategoriesFilterInIdOrder) {
    // The file names run against the ids: a, b and c carry 3, 1 and 2, so sorting by id is told
    // apart from load order. d.json lacks members and e.txt has the wrong extension, which leaves
    // three items.
    WriteFile(m_folder.File("thumb.png"), WritePng(480, 200, 2, 8, false));
    WriteText("a.json", Descriptor(3, 2));
    WriteText("b.json", Descriptor(1, 5, ", \"mask_video\": \"m1.mp4\""));
    WriteText("c.json", Descriptor(2, 2, "", "missing.png"));
    WriteText("d.json", "{\"id\": 4}");
    WriteText("e.txt", Descriptor(9, 2));
    COverlayLibraryStore* store = COverlayLibraryStore::Instance();
    store->LoadDescriptors(Folder());

    ASSERT_EQ(store->GetItems().size(), 3u);
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(store->GetItemById(id)->GetId(), id);
    EXPECT_EQ(store->GetItemById(0), nullptr);
    EXPECT_EQ(store->GetItemById(4), nullptr);
    ASSERT_EQ(store->GetVisibleItems().size(), 3u) << "all after loading";

    const COverlayItem& first = *store->GetItemById(1);
    // Positions count from zero in load order: a.json is 0 and b.json, which holds id 1, is 1.
    // Sorting by id does not change them.
    EXPECT_EQ(first.GetIndex(), 1) << "load position among accepted files";
    EXPECT_EQ(first.GetCaption(), CString(L"Overlay 1")) << "unknown key: the default";
    EXPECT_EQ(first.GetElementClipPath(), Folder() + L"/e1.mp4");
    EXPECT_EQ(first.GetMaskClipPath(), Folder() + L"/m1.mp4");
    EXPECT_EQ(first.GetPreviewPath(), Folder() + L"/p.mp4");
    EXPECT_EQ(first.GetBlendMode(), 3);
    // Lengths in the descriptor are frames at 30 a second: 75 is 2 x 30 + 15, and 301 is 10 x 30 +
    // 1.
    EXPECT_EQ(first.GetPreviewLength().seconds, 2);
    EXPECT_EQ(first.GetPreviewLength().frames, 15);
    EXPECT_EQ(first.GetElementLength().seconds, 10);
    EXPECT_EQ(first.GetElementLength().frames, 1);
    EXPECT_TRUE(store->GetItemById(2)->GetMaskClipPath().IsEmpty());

    const CDIBPtr& thumbnail = store->GetItemById(3)->GetThumbnail();
    ASSERT_TRUE(thumbnail);
    // The 480 x 200 picture is halved to 240 x 100, which keeps its proportions.
    EXPECT_EQ(thumbnail->GetWidth(), 240);
    EXPECT_EQ(thumbnail->GetHeight(), 100);
    // A missing thumbnail file does not reject the item; it loads with an empty picture.
    EXPECT_FALSE(store->GetItemById(2)->GetThumbnail()) << "thumbnail file missing";

    // Items 3 and 2 are in this category and come out in id order. A position past the end gives
    // null, an unused category gives an empty list, and category 0 brings everything back.
    store->ApplyCategory(2);
    ASSERT_EQ(store->GetVisibleItems().size(), 2u);
    EXPECT_EQ(store->GetVisibleOverlay(0)->GetId(), 2);
    EXPECT_EQ(store->GetVisibleOverlay(1)->GetId(), 3);
    EXPECT_EQ(store->GetVisibleOverlay(2), nullptr);
    store->ApplyCategory(7);
    EXPECT_TRUE(store->GetVisibleItems().empty());
    store->ApplyCategory(0);
    EXPECT_EQ(store->GetVisibleItems().size(), 3u);
}

TEST_F(OverlayLibraryStoreTest, IdsAreFoundByValueNotByPosition) {
    // The ids have gaps and are out of order, so a lookup that used the id as a position would
    // fail. Of the absent ids, 1 and 2 would be valid positions and 8 falls between two real ids.
    WriteText("a.json", Descriptor(40, 1));
    WriteText("b.json", Descriptor(7, 1));
    WriteText("c.json", Descriptor(12, 1));
    COverlayLibraryStore* store = COverlayLibraryStore::Instance();
    store->LoadDescriptors(Folder());
    ASSERT_EQ(store->GetItems().size(), 3u);
    for (const int id : {7, 12, 40}) {
        ASSERT_NE(store->GetItemById(id), nullptr) << id;
        EXPECT_EQ(store->GetItemById(id)->GetId(), id);
    }
    for (const int id : {0, 1, 2, 3, 8, -7})
        EXPECT_EQ(store->GetItemById(id), nullptr) << id;
    EXPECT_EQ(store->GetVisibleOverlay(0)->GetId(), 7) << "by id";
    EXPECT_EQ(store->GetVisibleOverlay(0)->GetIndex(), 1) << "the second file accepted";
}

TEST_F(OverlayLibraryStoreTest, TextsAreUtf8AndNamesMustStayInsideTheFolder) {
    std::string named = Descriptor(1, 1);
    // The 11 characters replaced are the caption with its quotes. The bytes C3 A4 and E2 9C A8 are
    // UTF-8 for U+00E4 and U+2728, which the last check expects as single wide characters.
    named.replace(named.find("\"Overlay 1\""), 11, "\"Lichtschl\xC3\xA4ge \xE2\x9C\xA8\"");
    WriteText("a.json", named);
    // Each case spoils one file name in an otherwise valid descriptor, so the name alone causes
    // the rejection. The doubled backslashes leave an escaped one in the JSON, which parses to a
    // single backslash.
    const struct {
        const char* name;
        const char* from;
        const char* to;
    } skipped[] = {
        {"parent", "\"e2.mp4\"", "\"../e2.mp4\""},
        {"dots", "\"e2.mp4\"", "\"..\""},
        {"absolute", "\"p.mp4\"", "\"/etc/passwd\""},
        {"backslash", "\"thumb.png\"", "\"sub\\\\thumb.png\""},
        {"subfolder mask", "\"e2.mp4\"", "\"e2.mp4\", \"mask_video\": \"sub/m.mp4\""},
        {"empty", "\"p.mp4\"", "\"\""},
    };
    int n = 0;
    for (const auto& c : skipped) {
        std::string text = Descriptor(2, 1);
        text.replace(text.find(c.from), std::strlen(c.from), c.to);
        // Every case gets its own file beside the good one, so one load tests them all.
        WriteText("skip" + std::to_string(n++) + ".json", text);
    }
    COverlayLibraryStore* store = COverlayLibraryStore::Instance();
    store->LoadDescriptors(Folder());
    ASSERT_EQ(store->GetItems().size(), 1u) << "only the plain names load";
    EXPECT_EQ(store->GetItemById(1)->GetCaption(), CString(L"Lichtschl\u00E4ge \u2728"));
}

TEST_F(OverlayLibraryStoreTest, TheOverlaysTheBuildInstallsLoadFromTheDataFolders) {
    // The first of the data folders that holds an overlay folder.
    const ScopedEnv dataDirs("XDG_DATA_DIRS", std::string("/nonexistent:") + RF_TEST_DATA_DIR);
    // The first folder in the list does not exist, so the search has to pass over it and go on to
    // the second.
    EXPECT_EQ(COverlayLibraryStore::GetOverlayFolder(),
              CString(Utf8ToWide(std::string(RF_TEST_DATA_DIR) +
                                 "/Qor Systems/Kestra Reelforge/40/Overlay")
                          .c_str()));
    COverlayLibraryStore* store = COverlayLibraryStore::Instance();
    // Without an argument the store looks for its folder itself, which is why the environment
    // variable is set first and stays set until the test ends.
    store->LoadDescriptors();
    ASSERT_EQ(store->GetItems().size(), 4u);
    const int categories[] = {1, 2, 6, 13};
    for (int id = 1; id <= 4; ++id) {
        const COverlayItem* item = store->GetItemById(id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->GetCategoryId(), categories[id - 1]);
        EXPECT_TRUE(std::filesystem::exists(WideToUtf8(item->GetElementClipPath().GetString())));
        EXPECT_TRUE(std::filesystem::exists(WideToUtf8(item->GetPreviewPath().GetString())));
        // Ids 2 and 4 come with a mask, ids 1 and 3 without.
        EXPECT_EQ(item->GetMaskClipPath().IsEmpty(), id % 2 == 1) << id;
        ASSERT_TRUE(item->GetThumbnail()) << id;
        EXPECT_EQ(item->GetThumbnail()->GetWidth(), 240);
        EXPECT_EQ(item->GetElementLength(), CTimeStamp(3, 0, 0, 30));
    }
    EXPECT_EQ(store->GetItemById(2)->GetCaption(), CString(L"Film Grain"));
}

TEST_F(OverlayLibraryStoreTest, AMissingFolderLoadsNothing) {
    COverlayLibraryStore* store = COverlayLibraryStore::Instance();
    // The path lies inside this test's own new folder, so it cannot exist. Loading from it leaves
    // both lists empty.
    store->LoadDescriptors(Folder() + L"/absent");
    EXPECT_TRUE(store->GetItems().empty());
    EXPECT_TRUE(store->GetVisibleItems().empty());
}

} // namespace
