/*
 * Checks how a scan turns files in the plug-in folders into registered plug-ins, and when it can
 * do without loading a module because the registry cache already describes it. Loading is observed
 * through the debug output, where the tests count the lines that name a file. Some tests scan,
 * stop and start again on the same registry with one thing changed in between, and look for the
 * difference. The later ones cover scans of single files, files that are refused, and the stored
 * state of outside software that certain decoders depend on.
 */
#include "platform/win/DebugOutput.h"
#include "platform/win/Registry.h"
#include "platform/win/TextConversion.h"
#include "tests/plugins/PlugInTestSupport.h"

#include <filesystem>

namespace {

class PlugInScanTest : public PlugInTest {
protected:
    // The "PIM: Loading" lines that name the file.
    static int Loads(const std::wstring& text, const std::wstring& file) {
        int count = 0;
        const std::wstring head = L"PIM: Loading ";
        for (std::size_t at = text.find(head); at != std::wstring::npos;
             at = text.find(head, at + 1)) {
            // Each hit is cut to its own line. On a last line without a newline, find returns npos
            // and substr runs to the end of the text.
            const std::wstring line = text.substr(at, text.find(L'\n', at) - at);
            // The line has to end with the file name, so the folder in front does not matter. The
            // size is tested first because a longer name would make the start position wrap
            // around, and compare would throw.
            if (line.size() >= file.size() &&
                line.compare(line.size() - file.size(), file.size(), file) == 0)
                ++count;
        }
        return count;
    }
    // Reads the version that a scan wrote under the plug-in's title. A missing value gives an
    // empty string, which is how a test sees that nothing was written.
    std::wstring VersionText(const std::wstring& title) {
        const CFallbackRegKey key(HKEY_CURRENT_USER,
                                  (std::wstring(kPlugInBaseKey) + L"\\" + title).c_str());
        const auto text = key.QueryStringAlloc(L"version");
        return text ? std::wstring(text.get()) : std::wstring();
    }
};

TEST_F(PlugInScanTest, TheNewestFileOfANameIsScanned) {
    Install("same_old", "a");
    Install("same_new", "b");
    Start({"b", "a"});
    // Two folders hold a file of the same name and one plug-in is registered. With equal versions
    // the copy in a would win, as the next test shows, so b's copy is chosen here for its version
    // 2.0.0.0000.
    ASSERT_EQ(m_manager->Scan(kDecoderKind), 1);
    ID_PlugIn* decoder = Decoder(L"ID_SAME.apl");
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->GetPath(), Folder("b") + L"/ID_SAME.apl");
    EXPECT_EQ(VersionText(L"ID_SAME"), L"2.0.0.0000");
}

TEST_F(PlugInScanTest, WithEqualVersionsTheFirstFolderWins) {
    Install("same_old", "b");
    Install("same_old", "a");
    // Folder b is added first and the copy in a still wins, so the order that counts is not that
    // of the AddFolder calls.
    Start({"b", "a"});
    ASSERT_EQ(m_manager->Scan(kDecoderKind), 1);
    EXPECT_EQ(Decoder(L"ID_SAME.apl")->GetPath(), Folder("a") + L"/ID_SAME.apl");
    EXPECT_EQ(m_manager->GetFolders().size(), 2u);
}

TEST_F(PlugInScanTest, FoldersAndPatterns) {
    Install("std");
    Install("png_c"); // ID_C.APL: the pattern matches any case
    // A folder whose name fits the pattern. The listing does not tell it from a file, so it is one
    // of the three entries counted below.
    std::filesystem::create_directory(WideToUtf8(Folder()) + "/FAKE.apl");
    Start({"a"});
    // This folder does not exist, so it is not added and the count below stays at 1.
    m_manager->AddFolder((Folder() + L"/../missing").c_str());
    m_manager->AddFolder(Folder().c_str()); // not twice
    EXPECT_EQ(m_manager->GetFolders().size(), 1u);
    CPlugInManager::FileMap files;
    m_manager->EnumeratePlugInFiles(m_manager->GetFolders(), files, L"*.APL");
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.count(L"FAKE.apl"), 1u); // names as found
    EXPECT_EQ(files.count(L"ID_C.APL"), 1u);
    // The folder fails to load and is not registered.
    EXPECT_EQ(m_manager->Scan(kDecoderKind), 2);
    EXPECT_EQ(Decoder(L"FAKE.apl"), nullptr);
}

TEST_F(PlugInScanTest, ASecondStartRegistersFromTheCacheWithoutLoading) {
    // Four modules with three outcomes: std and wide register, no_page is loaded but not accepted,
    // and init_fail does not get through its start. The scan result of 2 covers the first two.
    Install("std");
    Install("wide");
    Install("no_page");
    Install("init_fail");
    Start({"a"});
    {
        // The capture has a block of its own, so that loads of the first start are not mixed with
        // those of the second.
        CDebugOutputCapture capture;
        EXPECT_EQ(m_manager->Scan(kDecoderKind), 2);
        EXPECT_EQ(Loads(capture.Text(), L"ID_NOPAGE.apl"), 1);
        EXPECT_EQ(Loads(capture.Text(), L"IDE_QorStd.apl"), 1);
    }
    EXPECT_EQ(VersionText(L"ID_WIDE"), L"1.2.3.0004");
    EXPECT_EQ(VersionText(L"IDE_QorStd"), L"4.0.0.0010");
    // Every registered plug-in is unloaded after the scan.
    EXPECT_EQ(Decoder(L"IDE_QorStd.apl")->GetModule(), nullptr);

    Stop();
    {
        CFallbackRegKey key(HKEY_CURRENT_USER,
                            (std::wstring(kPlugInBaseKey) + L"\\ID_WIDE").c_str());
        // Deleted so that a rewrite would show: if the second scan went through full registration,
        // the version would be back.
        RegDeleteValueW(key.GetWriteKey(), L"version");
    }
    Start({"a"});
    CDebugOutputCapture capture;
    EXPECT_EQ(m_manager->Scan(kDecoderKind), 2);
    EXPECT_EQ(Loads(capture.Text(), L"IDE_QorStd.apl"), 0);
    EXPECT_EQ(Loads(capture.Text(), L"ID_WIDE.apl"), 0);
    // Cached with flag 1 clear: not loaded again while the file is unchanged.
    EXPECT_EQ(Loads(capture.Text(), L"ID_NOPAGE.apl"), 0);
    // Init failed: nothing was cached, so it is loaded again.
    EXPECT_EQ(Loads(capture.Text(), L"ID_INITFAIL.apl"), 1);
    EXPECT_EQ(VersionText(L"ID_WIDE"), L""); // registered from its cache: nothing written
    ID_PlugIn* decoder = Decoder(L"IDE_QorStd.apl");
    ASSERT_NE(decoder, nullptr);
    // The module has not been loaded in this run, so its two formats come from the cache record.
    EXPECT_EQ(decoder->GetInfo()->formats.size(), 2u);
    // Loaded on first use.
    const std::wstring image = MakeImage("a.jpg");
    ImageOpenParams params{};
    params.path = image.c_str();
    EXPECT_EQ(m_manager->OpenImage(&params, nullptr, nullptr, 1), decoder);
    // The same capture counted 0 before the image was opened, so this one load belongs to
    // OpenImage.
    EXPECT_EQ(Loads(capture.Text(), L"IDE_QorStd.apl"), 1);
}

TEST_F(PlugInScanTest, AChangedFileIsLoadedAgainAndKeepsItsPlace) {
    Install("std");
    Install("png_b");
    Start({"a"});
    ASSERT_EQ(m_manager->Scan(kDecoderKind), 2);
    EXPECT_EQ(Decoder(L"id_b.apl")->GetOrdinal(), 0);
    Stop();
    // An hour ahead differs from the cached time however coarse the file system's clock is.
    std::filesystem::last_write_time(WideToUtf8(Folder() + L"/id_b.apl"),
                                     std::filesystem::file_time_type::clock::now() +
                                         std::chrono::hours(1));
    Start({"a"});
    CDebugOutputCapture capture;
    ASSERT_EQ(m_manager->Scan(kDecoderKind), 2);
    EXPECT_EQ(Loads(capture.Text(), L"id_b.apl"), 1);
    EXPECT_EQ(Loads(capture.Text(), L"IDE_QorStd.apl"), 0);
    // Loading the module afresh does not move it behind the decoder that came from the cache.
    EXPECT_EQ(DecoderOrder(), L"id_b.apl IDE_QorStd.apl");
}

TEST_F(PlugInScanTest, WithoutCacheWritesModulesAreLoadedAtEveryStart) {
    Install("std");
    // The second start is the telling one: had the first written a record, the module would not be
    // loaded again.
    for (int start = 0; start < 2; ++start) {
        Stop();
        m_quarantine = std::make_unique<CPlugInQuarantine>();
        // Built by hand because Start has no argument for noCacheWrite.
        m_manager = std::make_unique<CPlugInManager>(*m_quarantine);
        PlugInHostParams params;
        params.noCacheWrite = 1;
        params.quiet = 1;
        m_manager->Init(params, 0);
        m_manager->AddFolder(Folder().c_str());
        CDebugOutputCapture capture;
        EXPECT_EQ(m_manager->Scan(kDecoderKind), 1);
        EXPECT_EQ(Loads(capture.Text(), L"IDE_QorStd.apl"), 1);
        EXPECT_FALSE(m_manager->CacheKey(kDecoderKind)
                         ->QueryValueAlloc(Decoder(L"IDE_QorStd.apl")->GetPath().c_str()));
    }
}

TEST_F(PlugInScanTest, ScanFileRules) {
    Install("std");
    Install("both");
    // The old and the new archive module share one file name, so they need a folder each. Start is
    // given neither folder; the files are reached by their full paths.
    Install("pack_old", "old");
    Install("pack_new", "new");
    Install("beamlet");
    Start({"a"});
    EXPECT_TRUE(m_manager->ScanFile(kDecoderKind, (Folder() + L"/IDE_QorStd.apl").c_str()));
    // The same file again makes no second object.
    EXPECT_FALSE(m_manager->ScanFile(kDecoderKind, (Folder() + L"/IDE_QorStd.apl").c_str()));
    // A bare name is looked for in the folders; only the mask's kinds are made.
    EXPECT_TRUE(m_manager->ScanFile(kEncoderKind, L"IE_BOTH.apl"));
    // The mask asked for the encoder, so no decoder was made, although the file offers both.
    EXPECT_EQ(Decoder(L"IE_BOTH.apl"), nullptr);
    // The encoder made above does not count as the same plug-in again, so the decoder is still
    // created.
    EXPECT_TRUE(m_manager->ScanFile(kDecoderKind, L"IE_BOTH.apl"));
    EXPECT_NE(Decoder(L"IE_BOTH.apl"), nullptr);
    EXPECT_FALSE(m_manager->ScanFile(kDecoderKind, L"ABSENT.apl"));
    // The old archive file is never scanned; 1.1.1.x is.
    EXPECT_TRUE(m_manager->IsBlacklistedArchivePlugIn((Folder("old") + L"/AM_PACK.APL").c_str()));
    EXPECT_FALSE(m_manager->ScanFile(kArchiveKind, (Folder("old") + L"/AM_PACK.APL").c_str()));
    EXPECT_FALSE(m_manager->IsBlacklistedArchivePlugIn((Folder("new") + L"/AM_PACK.APL").c_str()));
    EXPECT_TRUE(m_manager->ScanFile(kArchiveKind, (Folder("new") + L"/AM_PACK.APL").c_str()));
    // A filter may refuse a file by its name.
    m_manager->SetFileFilter(
        [](const wchar_t* name) { return std::wstring(name) != L"cx_beamlet.apl"; });
    // The path is given in full, but the filter compares the bare name.
    EXPECT_FALSE(m_manager->ScanFile(kCommandKind, (Folder() + L"/cx_beamlet.apl").c_str()));
    m_manager->SetFileFilter(nullptr);
    // With the filter removed the same file is accepted, so the earlier refusal left no mark on
    // it.
    EXPECT_TRUE(m_manager->ScanFile(kCommandKind, (Folder() + L"/cx_beamlet.apl").c_str()));
}

TEST_F(PlugInScanTest, FilesOthersMayWriteAreSkipped) {
    const std::wstring path = Install("std");
    // Install gives the file rights without group write, so this one bit makes the difference.
    std::filesystem::permissions(WideToUtf8(path), std::filesystem::perms::group_write,
                                 std::filesystem::perm_options::add);
    Start({"a"});
    CDebugOutputCapture capture;
    EXPECT_EQ(m_manager->Scan(kDecoderKind), 0);
    // Not being registered is not enough: the file has to be turned away before it is loaded,
    // because loading already runs its code.
    EXPECT_EQ(Loads(capture.Text(), L"IDE_QorStd.apl"), 0);
}

TEST_F(PlugInScanTest, EnvironmentStatesOfTheMediaAndPostScriptDecoders) {
    Start({});
    CFallbackRegKey key(HKEY_CURRENT_USER, kPlugInBaseKey);
    EXPECT_TRUE(m_manager->CheckEnvironmentState(L"/p/id_cine.apl")); // -1 stored: differs
    // The default of 7 stands for a missing value, so reading 0 proves that the check has written
    // its result.
    EXPECT_EQ(key.GetDword(L"LAST-QT-STATE", 7), 0u);
    EXPECT_EQ(key.GetDword(L"LAST-DX-STATE", 7), 0u);
    // The first call stored what it saw, so the same state now counts as unchanged. The file name
    // is matched without case.
    EXPECT_FALSE(m_manager->CheckEnvironmentState(L"/p/ID_CINE.APL"));
    EXPECT_FALSE(m_manager->CheckEnvironmentState(L"/p/ID_VECT.APL")); // 0 stored, 0 seen
    // A stored 1 against a seen 0 is a change, and the check then writes the 0 back.
    key.SetDword(L"LAST-GS-STATE", 1);
    EXPECT_TRUE(m_manager->CheckEnvironmentState(L"/p/ID_VECT.APL"));
    EXPECT_EQ(key.GetDword(L"LAST-GS-STATE", 7), 0u);
    EXPECT_FALSE(m_manager->CheckEnvironmentState(L"/p/IDE_QorStd.apl"));
}

TEST_F(PlugInScanTest, EnvironmentStatesReadTheMachineRoot) {
    Start({});
    // Makes a key under the machine root, with a value if a name is given. The null name is for
    // Ghostscript, where the name of the sub-key is the version and no value is needed.
    const auto machineValue = [](const wchar_t* subKey, const wchar_t* name, DWORD type,
                                 const std::vector<BYTE>& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegistryCreateMachineKeyForSetup(subKey, &key), 0);
        if (name != nullptr)
            RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
        RegCloseKey(key);
    };
    CFallbackRegKey key(HKEY_CURRENT_USER, kPlugInBaseKey);
    // Stores the state with neither product present, so that the changes below are measured
    // against a known start.
    EXPECT_TRUE(m_manager->CheckEnvironmentState(L"/p/ID_CINE.APL"));
    // QuickTime 7 (the major version in the fourth byte) and DirectX 4.09.
    machineValue(L"SOFTWARE\\Apple Computer, Inc.\\QuickTime", L"Version", REG_DWORD, {0, 0, 0, 7});
    const std::string directX = WideToUtf16LEBytes(L"4.09.00.0904");
    machineValue(L"SOFTWARE\\Microsoft\\DirectX", L"Version", REG_SZ,
                 std::vector<BYTE>(directX.begin(), directX.end()));
    // One call compares and stores both states, so the call after it finds nothing new.
    EXPECT_TRUE(m_manager->CheckEnvironmentState(L"/p/ID_CINE.APL"));
    EXPECT_EQ(key.GetDword(L"LAST-QT-STATE", 7), 1u);
    EXPECT_EQ(key.GetDword(L"LAST-DX-STATE", 7), 1u);
    EXPECT_FALSE(m_manager->CheckEnvironmentState(L"/p/ID_CINE.APL"));
    // Ghostscript: the first sub-key between 7.0 and 8.99 decides.
    machineValue(L"SOFTWARE\\AFPL Ghostscript\\6.50", nullptr, 0, {});
    // 6.50 lies below the range, so the state is 0 as if nothing were there, and no change is
    // reported.
    EXPECT_FALSE(m_manager->CheckEnvironmentState(L"/p/ID_VECT.APL"));
    machineValue(L"SOFTWARE\\AFPL Ghostscript\\8.54", nullptr, 0, {});
    // 8.54 lies inside the range, so the state goes from 0 to 1.
    EXPECT_TRUE(m_manager->CheckEnvironmentState(L"/p/ID_VECT.APL"));
    EXPECT_EQ(key.GetDword(L"LAST-GS-STATE", 7), 1u);
}

} // namespace
