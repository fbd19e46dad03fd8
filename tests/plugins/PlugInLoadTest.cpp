/*
 * Loads real test modules through the plug-in objects and checks what a load, an unload and a
 * failed call leave behind. A plug-in is given its file first; Load then binds the entries, runs
 * the module's Init and copies its information into the object, where it stays after Unload. Calls
 * on an enabled plug-in load the module on demand, so several tests depend on whether an earlier
 * line has already loaded it. Further tests cover the block of host data passed to modules, the
 * display names and loading by file name.
 */
#include "platform/win/DebugOutput.h"
#include "platform/win/TextConversion.h"
#include "tests/plugins/PlugInTestSupport.h"

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

class PlugInLoadTest : public PlugInTest {
protected:
    void SetUp() override {
        PlugInTest::SetUp();
        Start({});
    }
    // Installs the variant but does not load it. The zero size and time are enough here, since
    // these tests read no cache record.
    std::unique_ptr<ID_PlugIn> MakeDecoder(const std::string& variant) {
        auto decoder = std::make_unique<ID_PlugIn>(*m_manager);
        decoder->SetFile(Install(variant), 0, {});
        return decoder;
    }
};

TEST_F(PlugInLoadTest, LoadAnswersItsCodes) {
    struct Case {
        const char* variant;
        int expected;
        bool loaded;
    };
    // The last two variants fail at different stages: one lacks a required entry, the other has
    // its entries but its Init refuses.
    const Case cases[] = {
        {"std", PlugIn::kLoaded, true},            // OpenImage only
        {"wide", PlugIn::kLoaded, true},           // OpenImageW only
        {"no_page", PlugIn::kEntryMissing, false}, // no PageDecode
        {"init_fail", PlugIn::kInitFailed, false}, // Init answers 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        auto decoder = MakeDecoder(c.variant);
        EXPECT_EQ(decoder->Load(), c.expected);
        EXPECT_EQ(decoder->IsLoaded(), c.loaded);
        // A failed load leaves no module and no entries behind.
        EXPECT_EQ(decoder->GetModule() != nullptr, c.loaded);
        EXPECT_EQ(decoder->HasRequiredEntries(), c.loaded);
    }
    ID_PlugIn missing(*m_manager);
    missing.SetFile(Folder() + L"/absent.apl", 0, {});
    EXPECT_EQ(missing.Load(), PlugIn::kLoadFailed);
}

TEST_F(PlugInLoadTest, LoadingWritesItsDiagnosticsAndSetsTheFlags) {
    auto decoder = MakeDecoder("std");
    // The capture must exist before Load, or the loading line would be missed.
    CDebugOutputCapture capture;
    ASSERT_EQ(decoder->Load(), PlugIn::kLoaded);
    EXPECT_NE(capture.Text().find(L"PIM: Loading " + decoder->GetPath() + L"\n"),
              std::wstring::npos);
    EXPECT_EQ(decoder->GetFlags(), PlugIn::kEnabled | PlugIn::kInfoValid);
    const auto info = decoder->GetInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Name(), "Test decoder");
    EXPECT_EQ(info->EntryCount(), 2);
    ASSERT_EQ(info->formats.size(), 2u);
    EXPECT_EQ(info->formats[0].extensions, (std::vector<std::string>{"jpg", "jpeg"}));
    EXPECT_EQ(info->formats[0].text, "jfif");
    EXPECT_EQ(info->formats[0].metadata.size(), 2u);
    EXPECT_TRUE(info->formats[1].metadata.empty());
    decoder->Unload();
    EXPECT_NE(capture.Text().find(L"PIM: Unloading " + decoder->GetPath() + L"\n"),
              std::wstring::npos);
    // The information outlives the module.
    EXPECT_EQ(decoder->GetModule(), nullptr);
    EXPECT_FALSE(decoder->IsLoaded());
    // Compares the pointers: it is the same information object as before the unload, not a fresh
    // copy.
    EXPECT_EQ(decoder->GetInfo(), info);
    // The next call loads it again.
    std::uint32_t size = 0;
    EXPECT_EQ(decoder->GetImageInfo(12345, &size), -1); // the module's own answer
    EXPECT_TRUE(decoder->IsLoaded());
}

TEST_F(PlugInLoadTest, ThePatternAnswersTheKindsCodes) {
    auto decoder = MakeDecoder("std");
    // A switched-off decoder answers kNotAvailable before it tries to load, which the null module
    // below confirms.
    decoder->ClearFlag(PlugIn::kEnabled);
    std::uint32_t record[20] = {};
    EXPECT_EQ(decoder->GetImageInfo(1, record), ID_PlugIn::kNotAvailable);
    EXPECT_EQ(decoder->PageDecode(1, record, record), ID_PlugIn::kNotAvailable);
    EXPECT_EQ(decoder->GetModule(), nullptr); // not loaded for that
    // IsAutoRotated tests its entry first: none bound while not loaded.
    EXPECT_EQ(decoder->IsAutoRotated(1), -1);
    decoder->SetFlags(PlugIn::kEnabled);
    // This call loads the module, and only then is the entry found to be missing. The order
    // matters: IsAutoRotated does not load by itself and gives the module's 0 because of this
    // line.
    EXPECT_EQ(decoder->PageDecodeStart(1, record, record), ID_PlugIn::kEntryMissingCode);
    EXPECT_EQ(decoder->PageDecodeStep(1, record), ID_PlugIn::kEntryMissingCode);
    EXPECT_EQ(decoder->IsAutoRotated(1), 0);
    // A module that cannot be loaded is not available.
    auto broken = MakeDecoder("init_fail");
    EXPECT_EQ(broken->GetImageInfo(1, record), ID_PlugIn::kNotAvailable);

    // The code for "not available" belongs to the kind, so an encoder is checked against its own.
    IE_PlugIn encoder(*m_manager, 0);
    encoder.SetFile(Install("init_fail"), 0, {});
    EXPECT_EQ(encoder.ShowPlugInDialog(nullptr), IE_PlugIn::kKind.notAvailable);
}

TEST_F(PlugInLoadTest, TheHostInformationBlock) {
    auto decoder = MakeDecoder("std");
    ASSERT_EQ(decoder->Load(), PlugIn::kLoaded);
    const auto* host = CallProbe<const PlugInHostInfo*>(*decoder, "TM_HostInfo");
    ASSERT_NE(host, nullptr);
    // The module was handed the address of the manager's own block, so the manager's block has to
    // stay in place while modules are loaded.
    EXPECT_EQ(host, &m_manager->HostInfo());
    EXPECT_STREQ(host->companyName, "Qor Systems");
    // Read by length, all 18 characters, without relying on where a zero falls.
    EXPECT_EQ(std::string(host->productName, 18), "Kestra Reelforge 4");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(host);
    for (int i = 36; i < 44; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(host->handleExceptions, 1);
    EXPECT_EQ(host->ignoreFileExtension, 0);
    EXPECT_EQ(host->quiet, 1);
    // Without a host value the marker must not read as kHostValueMarker; the next test has the
    // opposite case.
    EXPECT_NE(host->marker, kHostValueMarker);
    // The module reaches the host answer routine.
    EXPECT_EQ(CallProbe<std::int32_t>(*decoder, "TM_AskHost", "question"),
              CPlugInManager::HostAnswer("question"));
    // Two questions with different answers, so the check above could not pass on a constant.
    EXPECT_NE(CPlugInManager::HostAnswer("question"), CPlugInManager::HostAnswer("other"));
}

TEST_F(PlugInLoadTest, AHostValueKeepsItsMarkerUncovered) {
    // The last argument is the host value. With it the product name is shortened to 15 characters
    // and a zero, which leaves the marker and the value behind it readable.
    Start({}, true, true, 0x1122334455667788ull);
    const PlugInHostInfo& host = m_manager->HostInfo();
    EXPECT_EQ(host.marker, kHostValueMarker);
    EXPECT_EQ(host.hostValue, 0x1122334455667788ull);
    EXPECT_EQ(std::string(host.productName), "Kestra Reelforg"); // cut to its field
    EXPECT_EQ(host.answerRoutine, reinterpret_cast<std::uint64_t>(&CPlugInManager::HostAnswer));
}

TEST_F(PlugInLoadTest, DisplayNames) {
    auto decoder = MakeDecoder("std");
    ASSERT_EQ(decoder->Load(), PlugIn::kLoaded);
    struct Case {
        std::int32_t code;
        std::int32_t capacity;
        std::wstring expected;
    };
    // The capacity counts the closing zero. For code 3, five places hold "JPEG" and four hold
    // nothing, because the list drops whole names. Code 0 also goes empty when the file name does
    // not fit, while code 2 cuts its text: five places give "Test".
    const Case cases[] = {
        {3, 20, L"JPEG PNG"},    {3, 5, L"JPEG"},    {3, 4, L""},
        {0, 260, L"IDE_QorStd"}, {0, 5, L""},        {2, 260, L"Test decoder"},
        {2, 5, L"Test"},         {4, 260, Folder()}, {1, 260, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SCOPED_TRACE(c.capacity);
        wchar_t buffer[260];
        // Filled with letters so that an answer which writes no closing zero, or nothing at all,
        // cannot pass as empty text.
        std::wmemset(buffer, L'x', 260);
        decoder->GetDisplayName({c.code, buffer, c.capacity});
        EXPECT_EQ(std::wstring(buffer), c.expected);
    }

    // The second constructor argument decides whether the encoder lists the format of its own
    // besides PNG.
    for (const int listOwn : {0, 1}) {
        IE_PlugIn encoder(*m_manager, listOwn);
        encoder.SetFile(Install("both"), 0, {});
        ASSERT_EQ(encoder.Load(), PlugIn::kLoaded);
        wchar_t buffer[64] = {};
        encoder.GetDisplayName({3, buffer, 64});
        EXPECT_EQ(std::wstring(buffer), listOwn != 0 ? L"PNG QORC" : L"PNG");
    }
    CX_PlugIn command(*m_manager);
    command.SetFile(Install("beamlet"), 0, {});
    ASSERT_EQ(command.Load(), PlugIn::kLoaded);
    wchar_t buffer[64] = {};
    command.GetDisplayName({3, buffer, 64});
    EXPECT_EQ(std::wstring(buffer), L"");
    command.GetDisplayName({2, buffer, 64});
    EXPECT_EQ(std::wstring(buffer), L"Test command");
    EXPECT_EQ(command.GetIcon(1), nullptr);
}

TEST_F(PlugInLoadTest, FlatEntriesAreCopiedAsTheModuleGaveThem) {
    CX_PlugIn command(*m_manager);
    command.SetFile(Install("beamlet"), 0, {});
    ASSERT_EQ(command.Load(), PlugIn::kLoaded);
    const auto info = command.GetInfo();
    ASSERT_EQ(info->blocks.size(), 1u);
    ASSERT_EQ(info->blocks[0].size(), kCommandEntryBytes);
    EXPECT_EQ(info->blocks[0][0], 0xFE);
    // The module fills its entry by a rule, byte i being i * 3 + 1 cut to eight bits: 235 gives
    // 706, stored as 194. Byte 235 is the last one copied from the short form.
    EXPECT_EQ(info->blocks[0][235], static_cast<std::uint8_t>(235 * 3 + 1));
    for (std::size_t i = kCommandEntryShortBytes; i < kCommandEntryBytes; ++i)
        EXPECT_EQ(info->blocks[0][i], 0) << i; // bit 0 clear: the last 40 bytes are not its
    IE_PlugIn encoder(*m_manager, 0);
    encoder.SetFile(Install("both"), 0, {});
    ASSERT_EQ(encoder.Load(), PlugIn::kLoaded);
    ASSERT_EQ(encoder.GetInfo()->blocks.size(), 2u);
    EXPECT_EQ(encoder.GetInfo()->blocks[1].size(), kEncoderEntryBytes);
    EXPECT_EQ(encoder.GetInfo()->blocks[1][10], 10);
}

TEST_F(PlugInLoadTest, UntrustedFilesAreNotLoaded) {
    auto decoder = MakeDecoder("std");
    // Adds the one permission bit and keeps the others. Write access for everyone is enough for
    // Load to refuse a module that loaded in the tests above.
    std::filesystem::permissions(WideToUtf8(decoder->GetPath()),
                                 std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(decoder->Load(), PlugIn::kLoadFailed);
    EXPECT_EQ(decoder->GetModule(), nullptr);
}

TEST_F(PlugInLoadTest, AFaultWhileLoadingIsACrashAndLoadAnswers1) {
    // The threadsafe style starts the test program afresh for the child instead of going on from a
    // plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a child of its own: the fault leaves the system loader's state behind.
    EXPECT_EXIT(
        {
            auto decoder = MakeDecoder("load_fault");
            CDebugOutputCapture capture;
            const int result = decoder->Load();
            const bool reported = capture.Text().find(L"ID_LOADFAULT") != std::wstring::npos;
            _exit((result == PlugIn::kLoadFailed ? 0 : 1) |
                  (decoder->IsSwitchedOffForRun() ? 0 : 2) | (reported ? 0 : 4));
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(PlugInLoadTest, LoadByFileName) {
    Start({"a"});
    Install("both");
    Install("std");
    // Two files give three plug-ins, because "both" serves as decoder and as encoder.
    ASSERT_EQ(m_manager->Scan(kDecoderKind | kEncoderKind), 3);
    EXPECT_EQ(m_manager->LoadByFileName(L"nothing.apl"), -1);
    // Collected before the load, so the same objects can be checked on both sides of it. The scan
    // leaves no module loaded.
    STable<PlugIn> all;
    m_manager->CollectAll(all);
    for (int i = 0; i < all.GetCount(); ++i)
        EXPECT_EQ(all[i]->GetModule(), nullptr);
    // The name is matched without regard to case, and 0 means success where an unknown name gives
    // -1.
    EXPECT_EQ(m_manager->LoadByFileName(L"ie_both.APL"), 0);
    int loaded = 0;
    for (int i = 0; i < all.GetCount(); ++i)
        if (std::wstring(all[i]->GetFileName()) == L"IE_BOTH.apl") {
            EXPECT_TRUE(all[i]->IsLoaded());
            EXPECT_NE(all[i]->GetModule(), nullptr);
            ++loaded;
        } else {
            EXPECT_FALSE(all[i]->IsLoaded());
        }
    // Both plug-ins of the one file are loaded, not just the first match.
    EXPECT_EQ(loaded, 2);
}

} // namespace
