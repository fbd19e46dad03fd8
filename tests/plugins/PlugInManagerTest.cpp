/*
 * Checks the plug-in manager from the outside: how its sorted tables grow and order plug-ins, what
 * a scan numbers and writes to the registry caches, which settings are read at start, and how it
 * shuts down. Tests that need real modules copy them into a temporary folder with Install, build a
 * manager with Start, scan, and then ask the manager or the registry what came of it. Settings
 * have to be written before Start. The last test builds the manager by hand, because there the
 * start-up routine does the initialising.
 */
#include "platform/win/DebugOutput.h"
#include "platform/win/FileFind.h"
#include "platform/win/Registry.h"
#include "tests/plugins/PlugInTestSupport.h"

namespace {

class PlugInManagerTest : public PlugInTest {};

TEST_F(PlugInManagerTest, TablesGrowBy64) {
    Start({});
    STable<ID_PlugIn> table(true);
    EXPECT_EQ(table.GetCapacity(), 32);
    // Pairs of the count to reach and the capacity expected there. The table starts at 32 and adds
    // 64 when it is full: the 33rd entry takes it to 96 and the 97th to 160.
    const std::pair<int, int> steps[] = {{32, 32}, {33, 96}, {96, 96}, {97, 160}};
    int added = 0;
    for (const auto& [count, capacity] : steps) {
        while (added < count) {
            table.InsertSorted(new ID_PlugIn(*m_manager));
            ++added;
        }
        EXPECT_EQ(table.GetCount(), count);
        EXPECT_EQ(table.GetCapacity(), capacity);
    }
    // A null pointer is not stored, so the count stays at 97.
    table.InsertSorted(nullptr);
    EXPECT_EQ(table.GetCount(), 97);
    table.Clear();
    EXPECT_EQ(table.GetCount(), 0);
    // Clear gives the grown storage back as well: the capacity falls from 160 to 32.
    EXPECT_EQ(table.GetCapacity(), 32);
}

TEST_F(PlugInManagerTest, PlugInOrderIsOrdinalThenNameWithoutCase) {
    Start({});
    struct Entry {
        const wchar_t* path;
        std::uint16_t ordinal;
    };
    const Entry entries[] = {{L"/p/ID_C.APL", 5}, {L"/p/zz.apl", 1},     {L"/q/id_b.apl", 5},
                             {L"/p/ID_A.apl", 9}, {L"/p/second.apl", 5}, {L"/p/ID_C.APL", 5}};
    STable<ID_PlugIn> table(true);
    // Keeps the objects in the order they were made, so that the expected order can be given as
    // indexes into entries.
    std::vector<ID_PlugIn*> made;
    for (const Entry& entry : entries) {
        auto* plugIn = new ID_PlugIn(*m_manager);
        plugIn->SetFile(entry.path, 0, {});
        plugIn->SetOrdinal(entry.ordinal);
        table.InsertSorted(plugIn);
        made.push_back(plugIn);
    }
    // Ordinal 1 comes first and 9 last. Among the four with ordinal 5 the file name decides,
    // whatever its case or folder: id_b from /q goes before ID_C from /p, and second.apl follows.
    const std::vector<ID_PlugIn*> expected = {made[1], made[2], made[0], made[5], made[4], made[3]};
    ASSERT_EQ(table.GetCount(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(table[i], expected[i]) << i; // equal keys keep their arrival order
}

TEST_F(PlugInManagerTest, NumberingAndWhatTheCachesSave) {
    Install("png_c");
    Install("png_b");
    Install("std");
    Install("beamlet");
    Start({"a"});
    // Three decoders and one command plug-in. png_c was installed before png_b, yet id_b.apl comes
    // first: the new decoders are placed by name and numbered 0, 1, 2 in that order.
    ASSERT_EQ(m_manager->Scan(kDecoderKind | kCommandKind), 4);
    EXPECT_EQ(DecoderOrder(), L"id_b.apl ID_C.APL IDE_QorStd.apl");
    STable<ID_PlugIn> decoders;
    m_manager->CollectDecoders(decoders);
    for (int i = 0; i < decoders.GetCount(); ++i)
        EXPECT_EQ(decoders[i]->GetOrdinal(), i);
    STable<CX_PlugIn> commands;
    m_manager->CollectCommands(commands);
    ASSERT_EQ(commands.GetCount(), 1);
    // A scan numbers the decoders; the command plug-in keeps the unnumbered mark.
    EXPECT_EQ(commands[0]->GetOrdinal(), PlugIn::kUnnumbered);
    // cx_beamlet.apl is registered switched off.
    EXPECT_FALSE(commands[0]->IsEnabled());

    // The caches hold the scan's records; SaveInfoCaches(4) rewrites the decoders' alone.
    for (int i = 0; i < decoders.GetCount(); ++i)
        RegDeleteValueW(m_manager->CacheKey(kDecoderKind)->GetWriteKey(),
                        decoders[i]->GetPath().c_str());
    // The command's record goes too, so that finding it missing at the end proves that the decoder
    // save left the command cache alone.
    RegDeleteValueW(m_manager->CacheKey(kCommandKind)->GetWriteKey(),
                    commands[0]->GetPath().c_str());
    // No decoder has this number after the scan, so a record with 40 must come from the live
    // object and not from an older copy.
    decoders[0]->SetOrdinal(40);
    m_manager->SaveInfoCaches(kDecoderKind);
    for (int i = 0; i < decoders.GetCount(); ++i) {
        DWORD size = 0;
        const auto record = m_manager->CacheKey(kDecoderKind)
                                ->QueryValueAlloc(decoders[i]->GetPath().c_str(), &size);
        ASSERT_TRUE(record);
        // Byte 2 of a record carries the ordinal: 40 for the changed first decoder, 1 and 2 for
        // the others.
        EXPECT_EQ(record[2], i == 0 ? 40 : i);
    }
    EXPECT_FALSE(
        m_manager->CacheKey(kCommandKind)->QueryValueAlloc(commands[0]->GetPath().c_str()));
}

// Both settings are one byte long. A missing value or one of another size leaves the default,
// which is 1 for HandleExceptions and 0 for IgnoreFileExtension. The third case stores four-byte
// numbers that would flip both defaults if they were read: 0 against 1, and 1 against 0.
TEST_F(PlugInManagerTest, TheOneByteSettings) {
    struct Case {
        const char* name;
        std::vector<BYTE> handleExceptions; // empty: missing
        DWORD type;
        std::uint8_t expectedHandle;
        std::vector<BYTE> ignoreExtension;
        std::uint8_t expectedIgnore;
    };
    const Case cases[] = {
        {"missing", {}, REG_BINARY, 1, {}, 0},
        {"one byte", {0}, REG_BINARY, 0, {1}, 1},
        {"a four-byte number is not read", {0, 0, 0, 0}, REG_DWORD, 1, {1, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The cases share one test registry, so both values are deleted first; otherwise an
            // earlier case would show through in the next.
            CFallbackRegKey key(HKEY_CURRENT_USER, kPlugInBaseKey);
            RegDeleteValueW(key.GetWriteKey(), L"HandleExceptions");
            RegDeleteValueW(key.GetWriteKey(), L"IgnoreFileExtension");
            if (!c.handleExceptions.empty())
                key.SetValue(L"HandleExceptions", c.handleExceptions.data(),
                             static_cast<DWORD>(c.handleExceptions.size()), c.type);
            if (!c.ignoreExtension.empty())
                key.SetValue(L"IgnoreFileExtension", c.ignoreExtension.data(),
                             static_cast<DWORD>(c.ignoreExtension.size()), c.type);
        }
        Start({});
        EXPECT_EQ(m_manager->HostInfo().handleExceptions, c.expectedHandle);
        EXPECT_EQ(m_manager->GetIgnoreFileExtension(), c.expectedIgnore);
    }
}

TEST_F(PlugInManagerTest, WithoutTheGuardAPlugInCallRunsDirectly) {
    {
        // Written before Start, because the manager reads the setting when it is initialised.
        CFallbackRegKey key(HKEY_CURRENT_USER, kPlugInBaseKey);
        const BYTE off = 0;
        key.SetBinary(L"HandleExceptions", &off, 1);
    }
    Install("std");
    Start({"a"});
    ASSERT_EQ(m_manager->Scan(kDecoderKind), 1);
    const std::wstring image = MakeImage("one.png");
    ImageOpenParams params{};
    params.path = image.c_str();
    std::uint64_t handle = 0;
    // The handle belongs to the decoder that took the file, so the page and close calls below must
    // go to that same plug-in.
    ASSERT_EQ(m_manager->OpenImage(&params, nullptr, &handle, 1), Decoder(L"IDE_QorStd.apl"));
    std::uint32_t output = 0;
    EXPECT_EQ(Decoder(L"IDE_QorStd.apl")->PageDecode(handle, nullptr, &output), 0);
    EXPECT_NE(output, 0u);
    EXPECT_EQ(Decoder(L"IDE_QorStd.apl")->CloseImage(handle), 0);
}

TEST_F(PlugInManagerTest, ShutdownFreesEveryModule) {
    Install("std");
    Start({"a"});
    ASSERT_EQ(m_manager->Scan(kDecoderKind), 1);
    // A scan leaves its modules unloaded, so one is loaded by name to give Shutdown something to
    // free.
    ASSERT_EQ(m_manager->LoadByFileName(L"IDE_QorStd.apl"), 0);
    // Starts after the load, so that an unloading line in the text can come from Shutdown alone.
    CDebugOutputCapture capture;
    m_manager->Shutdown();
    EXPECT_NE(capture.Text().find(L"PIM: Unloading "), std::wstring::npos);
    STable<PlugIn> all;
    m_manager->CollectAll(all);
    EXPECT_EQ(all.GetCount(), 0);
    m_manager->Shutdown(); // a second time does nothing
}

} // namespace

namespace {

TEST_F(PlugInManagerTest, TheEditorsStartUp) {
    // Start is not used here because it fills in the host details itself. StartImagePlugIns has to
    // do that, and the checks below read them back.
    m_quarantine = std::make_unique<CPlugInQuarantine>();
    m_manager = std::make_unique<CPlugInManager>(*m_quarantine);
    // Sets a known mode and keeps the old one. The second SetErrorMode both checks that 0 was put
    // back and restores the test program's own mode.
    const UINT before = SetErrorMode(0);
    // Its address serves as a distinct, non-null module handle that can be recognised afterwards.
    static int resources = 0;
    // No "PlugIns" beside the test program: nothing is scanned and the HEIC decoder is missing.
    EXPECT_EQ(StartImagePlugIns(*m_manager, reinterpret_cast<HINSTANCE>(&resources)), -1);
    EXPECT_EQ(SetErrorMode(before), 0u); // the mode before the start-up is back
    EXPECT_EQ(m_manager->GetAutoQuarantine(), 1);
    EXPECT_EQ(m_manager->HostInfo().quiet, 1);
    EXPECT_EQ(m_manager->HostInfo().hostFlag, 0);
    EXPECT_STREQ(m_manager->HostInfo().companyName, "Qor Systems");
    EXPECT_EQ(m_manager->GetProductName(), L"Kestra Reelforge 4");
    EXPECT_EQ(m_manager->GetListOwnFormat(), 0);
    EXPECT_EQ(m_manager->GetNoCacheWrite(), 0);
    EXPECT_EQ(m_manager->GetResourceModule(), reinterpret_cast<HINSTANCE>(&resources));
    EXPECT_EQ(m_manager->GetLoadingWindow(), nullptr);
}

} // namespace
