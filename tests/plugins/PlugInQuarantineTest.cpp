/*
 * Checks what happens when a plug-in crashes: the file it was working on is put on a quarantine
 * list in the registry and refused from then on, and the plug-in is switched off for the run. The
 * tests install modules that fail on purpose, open an image through the guarded call, and read
 * back the list, the plug-in's flags and the prompts. An opened handle is tied to its path, so a
 * crash in a later page call still finds the file. Prompts are answered by script, and the answer
 * has to be queued before the call that raises the prompt.
 */
#include "platform/mfc/Button.h"
#include "platform/mfc/DialogItems.h"
#include "platform/mfc/MessageBox.h"
#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WinControls.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/TextConversion.h"
#include "plugins/PlugInPrompts.h"
#include "tests/plugins/PlugInTestSupport.h"

#include <atomic>
#include <thread>

namespace {

// Holds both lists of files and, beside them, the enable switch that turns the quarantine off.
constexpr const wchar_t* kQuarantineKey = L"Software\\Qor Systems\\PlugIns\\V2\\Quarantine";

// Reads one of the two lists straight from the registry, so that the tests see what is stored and
// not what the quarantine object remembers. The entries are UTF-8 text. An empty result means that
// nothing has been listed.
std::vector<std::string> Listed(const wchar_t* value = L"quarantinedfiles") {
    const CFallbackRegKey key(HKEY_CURRENT_USER, kQuarantineKey);
    std::vector<std::string> list;
    key.GetMultiString(value, list);
    return list;
}

class PlugInQuarantineTest : public PlugInTest {
protected:
    // Installs the variants, starts a host and scans. The scan must return as many decoders as
    // there are variants, so a variant that does not register, or that shares its file name with
    // another, can't be used here.
    void StartWith(std::initializer_list<const char*> variants, bool quiet = true,
                   bool autoQuarantine = true) {
        for (const char* variant : variants)
            Install(variant);
        Start({"a"}, quiet, autoQuarantine);
        ASSERT_EQ(m_manager->Scan(kDecoderKind), static_cast<int>(variants.size()));
    }
    // Asks one given decoder directly, without the manager choosing one, and returns its result
    // code: 0 for an opened image, otherwise an ID_PlugIn code or the module's own. The parameters
    // point into the path's buffer, so the string has to outlive the call.
    std::int32_t OpenWith(ID_PlugIn* decoder, const std::wstring& path, std::uint64_t* handle) {
        ImageOpenParams params{};
        params.path = path.c_str();
        return decoder->OpenImageGuarded(&params, handle);
    }
};

TEST(OpenImageMap, PrimeBucketCountsAndGrowth) {
    const std::uint64_t expected[] = {3,   7,    17,   37,   79,    163,   331,
                                      673, 1361, 2729, 5471, 10949, 21911, 43853};
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(COpenImageMap::BucketCounts()[i], expected[i]) << i;
    COpenImageMap map;
    EXPECT_EQ(map.BucketCount(), 2729u);
    // The limit is the whole part of 0.9 x 2729 = 2456.1, and it is compared before a node is
    // added. Key 2457 finds 2456 nodes, which is not above the limit; key 5000 finds 2457, and the
    // map moves on to the next prime, 5471.
    for (std::uint64_t key = 1; key <= 2457; ++key)
        ASSERT_TRUE(map.Insert(key, L"/p"));
    EXPECT_EQ(map.BucketCount(), 2729u); // 2456 nodes did not exceed (int)(0.9 x 2729)
    ASSERT_TRUE(map.Insert(5000, L"/q"));
    EXPECT_EQ(map.BucketCount(), 5471u);
    EXPECT_EQ(map.Size(), 2458u);
    // A key that is already present is refused and keeps its first path.
    EXPECT_FALSE(map.Insert(5000, L"/other"));
    EXPECT_EQ(*map.Find(5000), L"/q");
    EXPECT_EQ(*map.Find(1), L"/p");
    // Handles that agree in their low 32 bits are different keys.
    EXPECT_TRUE(map.Insert(0x1'0000'1388ull, L"/r"));
    // 0x1388 is 5000, so a map that cut its keys to 32 bits would have refused the insert above or
    // mixed up the two paths.
    EXPECT_EQ(*map.Find(0x1'0000'1388ull), L"/r");
    EXPECT_EQ(*map.Find(5000), L"/q");
    EXPECT_TRUE(map.Remove(5000));
    EXPECT_FALSE(map.Remove(5000));
    EXPECT_EQ(map.Find(5000), nullptr);
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
}

TEST_F(PlugInQuarantineTest, ACrashInOpenQuarantinesTheFileSilently) {
    // The second decoder is there to show that the refusal follows the file and not the plug-in
    // that crashed.
    StartWith({"fault_open", "std"});
    ID_PlugIn* faulty = Decoder(L"ID_FAULTOPEN.apl");
    const std::wstring file = MakeImage("crash.fop");
    const std::wstring other = MakeImage("fine.fop");
    CDebugOutputCapture capture;
    std::uint64_t handle = 0;
    EXPECT_EQ(OpenWith(faulty, file, &handle), ID_PlugIn::kCrashInOpen);
    EXPECT_EQ(Listed(), (std::vector<std::string>{WideToUtf8(file)}));
    EXPECT_EQ(rf::mfc::test::LastMessageBox(), nullptr); // no question asked
    // Switched off for the run, left loaded; not for good.
    EXPECT_TRUE(faulty->IsSwitchedOffForRun());
    EXPECT_NE(faulty->GetModule(), nullptr);
    // The kEnabled flag is the lasting setting. The switch-off for the run is kept apart from it
    // and leaves it set.
    EXPECT_NE(faulty->GetFlags() & PlugIn::kEnabled, 0);
    // This file is not listed, so the code is kNotAvailable and not kQuarantined: the plug-in is
    // off, the file is not refused.
    EXPECT_EQ(OpenWith(faulty, other, &handle), ID_PlugIn::kNotAvailable);
    // The quarantined file is refused by every decoder at once.
    EXPECT_EQ(OpenWith(Decoder(L"IDE_QorStd.apl"), file, &handle), ID_PlugIn::kQuarantined);
    // The manager's own open finds no decoder for a listed file, although the second decoder still
    // works.
    ImageOpenParams params{};
    params.path = file.c_str();
    EXPECT_EQ(m_manager->OpenImage(&params, nullptr, nullptr, 0), nullptr);
    // A later start still refuses it.
    Stop();
    // Start builds a new quarantine object, so the refusal can only come from the list in the
    // registry. The other file then opens with 0, which shows that the decoder itself is able to
    // work.
    Start({"a"});
    m_manager->Scan(kDecoderKind);
    EXPECT_EQ(OpenWith(Decoder(L"IDE_QorStd.apl"), file, &handle), ID_PlugIn::kQuarantined);
    EXPECT_EQ(OpenWith(Decoder(L"IDE_QorStd.apl"), other, &handle), 0);
}

TEST_F(PlugInQuarantineTest, ACrashInAPageCallQuarantinesTheFileOfItsHandle) {
    StartWith({"throw_page"});
    ID_PlugIn* decoder = Decoder(L"ID_THROWPAGE.apl");
    const std::wstring file = MakeImage("crash.tpg");
    std::uint64_t handle = 0;
    // The open must succeed first: it ties the handle to the path, and GetPageInfo is given the
    // handle alone.
    ASSERT_EQ(OpenWith(decoder, file, &handle), 0);
    std::uint32_t page[20] = {};
    EXPECT_EQ(decoder->GetPageInfo(handle, 0, page), ID_PlugIn::kNotAvailable);
    EXPECT_EQ(Listed(), (std::vector<std::string>{WideToUtf8(file)}));
    // Its handler asked for off-for-good, but the quarantine took the crash on itself.
    EXPECT_NE(decoder->GetFlags() & PlugIn::kEnabled, 0);
    EXPECT_TRUE(decoder->IsSwitchedOffForRun());
}

TEST_F(PlugInQuarantineTest, AClosedHandleOffersNothing) {
    StartWith({"throw_page"});
    const std::wstring file = MakeImage("quiet.tpg");
    ImageOpenParams params{};
    params.path = file.c_str();
    // Both handles have 5 in their low 32 bits. Forgetting the first must leave the second, which
    // works only if the whole 64-bit value is the key.
    m_quarantine->RegisterOpenHandle(0x2'0000'0005ull, &params);
    m_quarantine->RegisterOpenHandle(0x3'0000'0005ull, &params);
    EXPECT_EQ(m_quarantine->OpenImageCount(), 2u);
    m_quarantine->ForgetHandle(0x2'0000'0005ull);
    EXPECT_EQ(m_quarantine->OpenImageCount(), 1u);
    // A forgotten handle no longer leads to a path, so there is nothing to offer: the call returns
    // false and the list stays empty.
    EXPECT_FALSE(m_quarantine->OfferQuarantineForHandle(0x2'0000'0005ull, true));
    EXPECT_TRUE(Listed().empty());
    // A path without a folder is not kept.
    params.path = L"relative.tpg";
    m_quarantine->RegisterOpenHandle(9, &params);
    EXPECT_EQ(m_quarantine->OpenImageCount(), 1u);
}

TEST_F(PlugInQuarantineTest, PathsOutsideWindows1252AreKeptLosslessly) {
    StartWith({"fault_open", "std"});
    // The two Japanese characters do not exist in Windows-1252, so the path goes to the separate
    // UTF-8 list and the ordinary list stays empty.
    const std::wstring file = MakeImage("crash-\u65E5\u672C.fop");
    std::uint64_t handle = 0;
    EXPECT_EQ(OpenWith(Decoder(L"ID_FAULTOPEN.apl"), file, &handle), ID_PlugIn::kCrashInOpen);
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(Listed(L"quarantinedfilesutf8"), (std::vector<std::string>{WideToUtf8(file)}));
    EXPECT_EQ(OpenWith(Decoder(L"IDE_QorStd.apl"), file, &handle), ID_PlugIn::kQuarantined);
    // Never listed twice.
    EXPECT_TRUE(m_quarantine->OfferQuarantine(file.c_str(), true));
    // The offer above returns true for a file that is already listed, but adds no second entry.
    EXPECT_EQ(Listed(L"quarantinedfilesutf8").size(), 1u);
    // Compared exactly: another case is another file.
    std::wstring upper = file;
    upper.replace(upper.find(L"crash"), 5, L"CRASH");
    EXPECT_EQ(OpenWith(Decoder(L"IDE_QorStd.apl"), upper, &handle),
              -3); // not refused: the module itself finds no such file
}

TEST_F(PlugInQuarantineTest, WithTheQuarantineOffACrashIsReportedAndTheHandlerDecides) {
    {
        CFallbackRegKey key(HKEY_CURRENT_USER, kQuarantineKey);
        // Written before Start, so that the new quarantine object finds itself switched off.
        key.SetDword(L"enable", 0);
    }
    m_manager.reset();
    Install("throw_page");
    Install("std");
    Start({"a"});
    m_manager->Scan(kDecoderKind);
    ID_PlugIn* decoder = Decoder(L"ID_THROWPAGE.apl");
    const std::wstring file = MakeImage("crash.tpg");
    std::uint64_t handle = 0;
    ASSERT_EQ(OpenWith(decoder, file, &handle), 0);
    CDebugOutputCapture capture;
    std::uint32_t page[20] = {};
    // The caller gets the same code as with the quarantine on; the difference lies in what is kept
    // afterwards.
    EXPECT_EQ(decoder->GetPageInfo(handle, 0, page), ID_PlugIn::kNotAvailable);
    EXPECT_TRUE(Listed().empty());
    EXPECT_NE(
        capture.Text().find(L"Kestra Reelforge 4: the image plug-in ID_THROWPAGE caused an error"),
        std::wstring::npos);
    // Flags 3: reported, and off for good: the cache now says so.
    EXPECT_EQ(decoder->GetFlags() & PlugIn::kEnabled, 0);
    Stop();
    Start({"a"});
    m_manager->Scan(kDecoderKind);
    ASSERT_NE(Decoder(L"ID_THROWPAGE.apl"), nullptr);
    EXPECT_FALSE(Decoder(L"ID_THROWPAGE.apl")->IsEnabled());
    // A switched-off decoder does not offer its extensions, so tpg has no format now.
    EXPECT_EQ(m_manager->GetFormatIdForExtensionText(L"tpg"), kNoFormat);
    // Nothing is refused either.
    EXPECT_EQ(OpenWith(Decoder(L"IDE_QorStd.apl"), file, &handle), 0);
}

TEST_F(PlugInQuarantineTest, PromptedWhenNotQuiet) {
    rf::mfc::test::EnsureApplication();
    // Both switches are off, neither quiet nor automatic, so the crash leads to a question.
    StartWith({"fault_open"}, false, false);
    ID_PlugIn* decoder = Decoder(L"ID_FAULTOPEN.apl");
    const std::wstring file = MakeImage("crash.fop");
    // Queued first, because the box comes up inside the open call.
    rf::mfc::test::AnswerNextMessageBox(IDYES);
    std::uint64_t handle = 0;
    EXPECT_EQ(OpenWith(decoder, file, &handle), ID_PlugIn::kCrashInOpen);
    const auto* box = rf::mfc::test::LastMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->caption, L"Unrecoverable Plug-in Error");
    // The text names the file without its folder, while the list checked below stores the full
    // path.
    EXPECT_EQ(box->text, L"The file crash.fop is corrupt and causing plug-in errors. Should this "
                         L"file be added to the quarantine?");
    EXPECT_EQ(box->type, MB_ICONERROR | MB_YESNO);
    EXPECT_EQ(Listed(), (std::vector<std::string>{WideToUtf8(file)}));
    rf::mfc::test::ClearAnswers();
}

TEST_F(PlugInQuarantineTest, AQuestionFromAWorkerThreadIsAskedOnTheMainThread) {
    rf::mfc::test::EnsureApplication();
    StartWith({"fault_open"}, false, false);
    ID_PlugIn* decoder = Decoder(L"ID_FAULTOPEN.apl");
    const std::wstring file = MakeImage("crash.fop");
    // The window must exist before the worker starts, since the worker's question reaches the main
    // thread through it.
    ASSERT_TRUE(HasPlugInPromptWindow());
    // Scripted answers belong to the main thread: the worker's question can only take it there.
    rf::mfc::test::AnswerNextMessageBox(IDYES);
    std::atomic<bool> done{false};
    // Needs no atomic: the worker writes it before it sets done, and it is read after the join.
    std::int32_t result = 0;
    std::thread worker([&] {
        std::uint64_t handle = 0;
        result = OpenWith(decoder, file, &handle);
        done = true;
    });
    // The worker waits inside OpenWith for its answer, so the main thread has to keep handling
    // messages. Joining at once would leave the two waiting for each other.
    while (!done)
        rf::mfc::test::PumpMessages();
    worker.join();
    EXPECT_EQ(result, ID_PlugIn::kCrashInOpen);
    ASSERT_NE(rf::mfc::test::LastMessageBox(), nullptr);
    EXPECT_EQ(Listed(), (std::vector<std::string>{WideToUtf8(file)}));
    rf::mfc::test::ClearAnswers();
    // Quiet hosts make no window.
    Start({"a"});
    EXPECT_FALSE(HasPlugInPromptWindow());
}

TEST_F(PlugInQuarantineTest, RefusedPromptShowsTheCrashReportAnsweredByScript) {
    rf::mfc::test::EnsureApplication();
    StartWith({"fault_open"}, false, false);
    ID_PlugIn* decoder = Decoder(L"ID_FAULTOPEN.apl");
    const std::wstring file = MakeImage("crash.fop");
    // A No to the quarantine question hands the crash over to the report dialog, whose script is
    // queued next.
    rf::mfc::test::AnswerNextMessageBox(IDNO);
    std::wstring shownText;
    std::wstring shownPath;
    // Runs while OpenWith is showing the report, so the captured locals are still alive. OK is
    // posted and not sent, so the dialog handles it after this script has returned.
    rf::mfc::test::AnswerNextDialog([&](HWND dialog) {
        wchar_t text[512] = {};
        GetDlgItemText(dialog, 6719, text, 512);
        shownText = text;
        GetDlgItemText(dialog, 6718, text, 512);
        shownPath = text;
        CheckDlgButton(dialog, 6720, BST_CHECKED);
        PostMessage(dialog, WM_COMMAND, IDOK, 0);
    });
    std::uint64_t handle = 0;
    EXPECT_EQ(OpenWith(decoder, file, &handle), ID_PlugIn::kCrashInOpen);
    EXPECT_TRUE(Listed().empty());
    EXPECT_EQ(shownPath, decoder->GetPath());
    EXPECT_NE(shownText.find(L"Kestra Reelforge 4"), std::wstring::npos);
    // The product name takes the place of the placeholder in the message, so no raw %s may remain.
    EXPECT_EQ(shownText.find(L"%s"), std::wstring::npos);
    // OK with the box ticked: off, and the cache keeps it off.
    EXPECT_EQ(decoder->GetFlags() & PlugIn::kEnabled, 0);
    DWORD size = 0;
    const auto record =
        m_manager->CacheKey(kDecoderKind)->QueryValueAlloc(decoder->GetPath().c_str(), &size);
    ASSERT_TRUE(record);
    // Byte 4 of the record carries the flags. The cache was rewritten during the crash handling,
    // without a new scan or a shutdown.
    EXPECT_EQ(record[4] & PlugIn::kEnabled, 0);
    rf::mfc::test::ClearAnswers();
}

} // namespace
