/*
 * Checks the update repository against a seeded registry and a real update file in the test's own
 * data folder. Loading reads the file, rates each notice against the installed build, writes the
 * file back, publishes values under the products' keys and clears stale entries from their
 * folders. Storing an answer changes one record of the file as it stands at that moment, under a
 * lock shared between processes. The tests therefore seed products and the file first, run the
 * repository, and then look at the registry, the file and the folders rather than at the
 * repository alone.
 */
#include "notices/UpdateRepository.h"

#include "platform/win/LockFile.h"
#include "platform/win/Process.h"
#include "tests/notices/UpdateFixture.h"

#include <thread>

namespace {

class UpdateRepositoryTest : public UpdateTest {
protected:
    // The base fixture is complete by now, so its data home can already be asked for the path.
    UpdateRepositoryTest() : m_folder(Utf8ToWide(UpdateFolderPath())) {}

    // Each call gives a new repository over the same folder and product list; without a lock
    // passed in, it works with a null one.
    std::unique_ptr<UpdateRepository> Repository(CLockFile* lock = nullptr) {
        return std::make_unique<UpdateRepository>(m_folder, m_products,
                                                  std::make_unique<XmlUpdateSerializer>(), lock);
    }
    static std::vector<std::int32_t> Statuses(const std::vector<UpdateRecord>& records) {
        std::vector<std::int32_t> statuses;
        for (const UpdateRecord& record : records)
            statuses.push_back(record.status);
        return statuses;
    }

    // Both members are handed to the repositories the tests make, which are locals of the test
    // bodies and so are gone before the fixture is.
    UpdateFolder m_folder;
    ProductSummaryList m_products;
};

TEST_F(UpdateRepositoryTest, TheProductListKeepsOnlyCompleteProducts) {
    std::vector<std::wstring> names;
    std::vector<InstalledProduct> products;
    EXPECT_FALSE(EnumProductKeys(names)) << "no Products key, and an ordinary user makes none";
    EXPECT_FALSE(LoadInstalledProducts(products));

    SeedThisProduct();
    SeedProduct(L"EightByteConly", L"Software\\E", 1);
    // Replaces the DWORD seeded just before by an eight-byte value, which makes this product
    // incomplete: its key is still listed, but it is missing from the two products loaded.
    SeedBytes(L"conly", REG_QWORD, std::string(8, '\1'), HKEY_LOCAL_MACHINE,
              std::wstring(kProductsKey) + L"\\EightByteConly");
    SeedProduct(L"Flags", L"Software\\F", 1, 0);
    SeedDword(L"controlsUpdates", 1, HKEY_LOCAL_MACHINE, std::wstring(kProductsKey) + L"\\Flags");
    ASSERT_TRUE(LoadInstalledProducts(products));
    ASSERT_EQ(products.size(), 2u);
    // Flags comes first although it was seeded last, so the order is that of the keys and not of
    // the seeding.
    EXPECT_EQ(products[0].productId, L"Flags");
    EXPECT_FALSE(products[0].conly);
    EXPECT_TRUE(products[0].controlsUpdates);
    EXPECT_FALSE(products[0].controlsNotifications);
    EXPECT_EQ(products[1].productId, kTestProductId);
    EXPECT_EQ(products[1].regPath, kTestProductKey);
    EXPECT_TRUE(products[1].conly);

    // A name of 32 characters ends the listing with failure, keeping the names before it.
    SeedProduct(std::wstring(32, L'z'), L"Software\\Z", 1);
    names.clear();
    EXPECT_FALSE(EnumProductKeys(names));
    // EightByteConly, Flags and the test product sort before the name of z's, so these three were
    // listed before the failure.
    EXPECT_EQ(names.size(), 3u);
    products.clear();
    // A listing that fails part way fails the whole load, and the complete products before it are
    // not handed out either.
    EXPECT_FALSE(LoadInstalledProducts(products));
    EXPECT_TRUE(products.empty());
}

TEST_F(UpdateRepositoryTest, AnOfferedBuildAppliesOnlyAboveTheInstalledOne) {
    ProductSummaryList list;
    // The same list is asked again after the seeding below, so this failure must not stick to it.
    EXPECT_FALSE(CheckAppVersion(list, kTestProductId, L"950")) << "no product list";
    SeedProduct(kTestProductId, kTestProductKey, 399);
    SeedProduct(L"NoBuild", L"Software\\N", -1);
    struct Case {
        const wchar_t* id;
        const wchar_t* offered;
        bool applies;
    };
    // The installed build is 399, so 400 applies and 399 does not. Leading digits count, which
    // makes "400.1" 400 and "1234abc" 1234, while text without them never applies. The id is
    // matched ignoring case, and a product without a build or outside the list gets no offer.
    const Case cases[] = {
        {kTestProductId, L"400", true},
        {kTestProductId, L"399", false},
        {kTestProductId, L"400.1", true},
        {kTestProductId, L"1234abc", true},
        {kTestProductId, L"0", false},
        {kTestProductId, L"new", false},
        {kTestProductId, L"-500", false},
        {kTestProductId, L"", false},
        {L"kestrareelforge4", L"400", true},
        {L"NoBuild", L"400", false},
        {L"Unlisted", L"400", false},
        // A build that does not fit 32 bits is refused, never read as the largest build.
        {kTestProductId, L"2147483647", true},
        {kTestProductId, L"2147483648", false},
        {kTestProductId, L"18446744073709551616", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckAppVersion(list, c.id, c.offered), c.applies) << c.id << " " << c.offered;
}

TEST_F(UpdateRepositoryTest, LoadingMovesStatusesRewritesTheFileAndPublishes) {
    SeedThisProduct(933);
    SeedProduct(L"Recorder", L"Software\\Qor Systems\\Kestra Reelcapture\\40", 100);
    SeedProduct(L"Hostile", L"Elsewhere\\Key", 1);
    SeedProduct(L"Root", L"", 1);
    // The four records cover a status to be raised, one to be lowered, an answer to be kept and a
    // product whose key lies outside Software.
    WriteManifest({Notice(L"rf-950", L"950", NotApplicable), Notice(L"rf-900", L"900", RemindLater),
                   Notice(L"rf-960", L"960", Ignored), Notice(L"h-5", L"5", New, L"Hostile")});
    auto repository = Repository();
    ASSERT_TRUE(repository->Load());
    // Against build 933, 950 turns from NotApplicable to New and 900 from RemindLater to
    // NotApplicable. 960 would apply but keeps the user's Ignored, and 5 is above Hostile's build
    // 1.
    EXPECT_EQ(Statuses(repository->Records()),
              (std::vector<std::int32_t>{New, NotApplicable, Ignored, New}));
    EXPECT_EQ(Statuses(ManifestRecords()), Statuses(repository->Records())) << "rewritten";
    EXPECT_EQ(UpdateValues(), L"950|https://download.test/rf-950") << "the first record";
    EXPECT_EQ(UpdateValues(L"Software\\Qor Systems\\Kestra Reelcapture\\40"), L"|")
        << "a product without a notice is cleared";
    // Hostile's notice is rated like the others, but its reg_path does not start in Software, so
    // no values are written there.
    EXPECT_EQ(UpdateValues(L"Elsewhere\\Key"), L"<none>") << "nothing outside Software";
    EXPECT_FALSE(HasValue(kHeraldValueUpdateVersion, L"Herald2"));

    // The installed build catches up: the notice no longer applies; then it applies again.
    SeedThisProduct(955);
    ASSERT_TRUE(Repository()->Load());
    // 950 is now below 955 and falls back to NotApplicable; Ignored stays as it is.
    EXPECT_EQ(Statuses(ManifestRecords()),
              (std::vector<std::int32_t>{NotApplicable, NotApplicable, Ignored, New}));
    SeedThisProduct(900);
    ASSERT_TRUE(Repository()->Load());
    // Above build 900 the notice for 950 is New again, while 900 equals the installed build and
    // still does not apply.
    EXPECT_EQ(Statuses(ManifestRecords()),
              (std::vector<std::int32_t>{New, NotApplicable, Ignored, New}));
}

TEST_F(UpdateRepositoryTest, AMissingOrRootlessFileFindsNothingAndWritesNothing) {
    SeedThisProduct();
    UpdateRecord found;
    auto repository = Repository();
    // A missing file is no error: the load succeeds with no records, and neither the file nor the
    // registry values come into being.
    EXPECT_TRUE(repository->Load());
    EXPECT_FALSE(repository->FindRecord(kTestProductId, found));
    EXPECT_FALSE(HasValue(kHeraldValueUpdateVersion));
    EXPECT_FALSE(std::filesystem::exists(ManifestPath()));

    WriteManifest({Notice(L"rf-950", L"950")});
    // Gives the same repository one good record, so that the next load has something to lose.
    ASSERT_TRUE(repository->Load());
    std::ofstream(ManifestPath(), std::ios::binary) << "not markup";
    // Text without a root also counts as a successful load, but it replaces neither the records in
    // memory nor the bytes on disk.
    EXPECT_TRUE(repository->Load());
    EXPECT_EQ(repository->Records().size(), 1u) << "the old records stay";
    EXPECT_EQ(ManifestBytes(), "not markup");
}

TEST_F(UpdateRepositoryTest, RecordsAreFoundByExactProductAndReplacedByIdIgnoringCase) {
    SeedThisProduct();
    WriteManifest({Notice(L"rf-950", L"950"), Notice(L"rf-951", L"951")});
    auto repository = Repository();
    ASSERT_TRUE(repository->Load());
    UpdateRecord found;
    // The record's pid is compared letter for letter, unlike the id in the product check, which
    // ignores case.
    EXPECT_FALSE(repository->FindRecord(L"kestrareelforge4", found));
    ASSERT_TRUE(repository->FindRecord(kTestProductId, found));
    EXPECT_EQ(found.id, L"rf-950") << "the first of two";

    UpdateRecord answered = found;
    // Only the case differs from the stored id, so the record is matched and replaced whole,
    // taking over the new spelling too.
    answered.id = L"RF-950";
    answered.status = Ignored;
    repository->StoreRecord(answered);
    EXPECT_EQ(Statuses(ManifestRecords()), (std::vector<std::int32_t>{Ignored, New}));
    EXPECT_EQ(ManifestRecords()[0].id, L"RF-950");

    const std::string before = ManifestBytes();
    UpdateRecord gone = Notice(L"rf-999", L"999", RemindLater);
    // An unknown id is neither appended nor a reason to rewrite the file, so a notice withdrawn in
    // the meantime does not come back with the user's answer.
    repository->StoreRecord(gone);
    EXPECT_EQ(ManifestBytes(), before) << "a notice the file no longer holds is not written";
}

TEST_F(UpdateRepositoryTest, StaleEntriesGoWhileNamedOnesManifestsAndOtherFoldersStay) {
    namespace fs = std::filesystem;
    SeedThisProduct();
    const std::string product = UpdateFolderPath() + "/" + WideToUtf8(kTestProductId);
    const std::string outside = folder.File("outside");
    // One entry is named by a record, one by none, one belongs to a product missing from the list,
    // and one lies outside the update folder altogether.
    for (const std::string& path : {product + "/rf-950/content", product + "/rf-old/content",
                                    UpdateFolderPath() + "/Unlisted/x", outside + "/keep"})
        fs::create_directories(path);
    // The odd case shows that a manifest in the product's folder is recognised whatever its
    // letters, while the plain file beside it goes.
    std::ofstream(product + "/MANIFEST.XML") << "x";
    std::ofstream(product + "/other-product-notice") << "x";
    fs::create_directory_symlink(outside, product + "/link");
    // These product ids climb out of the folder, are a bare separator or hold a control character.
    // None belongs to a listed product, so the clean-up must not follow them.
    WriteManifest({Notice(L"rf-950", L"950"), Notice(L"x", L"5", New, L"../../../../../outside"),
                   Notice(L"y", L"5", New, L"/"), Notice(L"z", L"5", New, L"Lin\x01k")});
    ASSERT_TRUE(Repository()->Load());
    EXPECT_TRUE(fs::exists(product + "/rf-950/content"));
    EXPECT_TRUE(fs::exists(product + "/MANIFEST.XML"));
    EXPECT_FALSE(fs::exists(product + "/rf-old"));
    EXPECT_FALSE(fs::exists(product + "/other-product-notice"));
    // symlink_status looks at the link itself; a plain exists would follow it to the target, which
    // is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(product + "/link"))) << "the link goes";
    EXPECT_TRUE(fs::exists(outside + "/keep")) << "its target stays";
    EXPECT_TRUE(fs::exists(UpdateFolderPath() + "/Unlisted/x"));
    EXPECT_TRUE(fs::exists(ManifestPath()));

    // A product folder that is itself a link is never listed.
    fs::remove_all(product);
    // The real folder had to go first, since a link cannot be made over an existing name.
    fs::create_directory_symlink(outside, product);
    ASSERT_TRUE(Repository()->Load());
    EXPECT_TRUE(fs::exists(outside + "/keep"));
}

TEST_F(UpdateRepositoryTest, TwoProcessesTakeTheLockInTurn) {
    // The second record belongs to a product that is not installed; it has to survive the store as
    // the other process left it.
    SeedThisProduct();
    WriteManifest({Notice(L"rf-950", L"950"), Notice(L"rf-r", L"5", New, L"Recorder")});
    // What the other process writes while it holds the lock.
    std::vector<UpdateRecord> theirs = ManifestRecords();
    // This title reaches the final file only if the store reads the file again after it has the
    // lock.
    theirs[1].title = L"changed by the other process";
    const std::string content = folder.File("theirs.xml");
    {
        std::ofstream file(content, std::ios::binary);
        XmlUpdateSerializer().Write(theirs, file);
    }
    // The paths are the child's marker, its go signal, the file to replace and the new content, in
    // that order.
    auto child = CChildProcess::Start(
        RF_UPDATE_LOCK_CHILD, {folder.File("locked"), folder.File("go"), ManifestPath(), content});
    ASSERT_NE(child, nullptr);
    // The child writes the marker once it holds the lock, so the check below cannot run too early.
    // The wait ends after 2000 tries of 5 ms, at least 10 seconds.
    for (int tries = 0; !std::filesystem::exists(folder.File("locked")) && tries < 2000; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CLockFile lock(kUpdateRepositoryLockName);
    EXPECT_EQ(lock.TryLock(), CLockFile::Result::HeldElsewhere);

    CLockFile repositoryLock(kUpdateRepositoryLockName);
    // No load comes before the store, so the records can come only from the file.
    auto repository = Repository(&repositoryLock);
    UpdateRecord answered = Notice(L"rf-950", L"950", Ignored);
    // The signal must come before the store: the store blocks on the lock, and the child would
    // otherwise wait for a signal until it gave up with exit code 3.
    std::ofstream(folder.File("go")) << "go";
    repository->StoreRecord(answered); // waits for the other process
    ASSERT_TRUE(child->Wait(INFINITE));
    EXPECT_EQ(child->ExitCode(), 0);
    const auto records = ManifestRecords();
    ASSERT_EQ(records.size(), 2u);
    // Both changes are present: this process's answer in the first record and the child's title in
    // the second.
    EXPECT_EQ(records[0].status, Ignored);
    EXPECT_EQ(records[1].title, L"changed by the other process");
    // A second lock object can take the name only once the repository's own has let it go.
    EXPECT_EQ(lock.TryLock(), CLockFile::Result::Acquired) << "released after the store";
}

} // namespace
