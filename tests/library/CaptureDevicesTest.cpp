/*
 * Follows capture sources from a sound server into an owner's device list. A lister names the
 * sources, the enumeration hands them to CaptureDeviceEnumCallback, and the callback appends
 * entries of GUID text and description to the owner passed as its context. FakeSources replaces
 * the lister in the tests that need a fixed answer; the last two tests ask a running server and
 * skip when there is none. The lister is shared by the whole process, so a replacement has to be
 * taken back before the next test.
 */
#include "library/CaptureDevices.h"

#include "tests/library/PrivateSoundServer.h"

#include <gtest/gtest.h>
#include <regex>

namespace {

// Reports a fixed list instead of the sound server's, for one test.
class FakeSources {
public:
    // The lambda keeps its own copy of the vector, and returns a filled optional even for an empty
    // list: "no devices" is an answer, unlike the empty optional that means no server.
    explicit FakeSources(std::vector<CaptureSourceInfo> sources) {
        SetCaptureSourceLister([sources] { return std::optional(sources); });
    }
    // Without this reset the fixed list would reach later tests, including the ones that ask a
    // running server.
    ~FakeSources() { SetCaptureSourceLister(nullptr); }
};

class Owner : public CCaptureDeviceListOwner {};

// The whole text has to match: lower case, no braces, 32 digits and 4 hyphens, which gives the
// length of 36 expected below.
bool IsGuidText(const CString& text) {
    static const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    return std::regex_match(text.ToUtf8(), form);
}

TEST(CaptureDevices, ThePrimaryDriverIsSkippedAndDevicesKeepTheirOrder) {
    const FakeSources fake({{"alsa_input.usb-mic", "USB Microphone", false},
                            {"alsa_output.speakers.monitor", "Monitor of Speakers", true},
                            {"alsa_input.pci-analog", "Built-in Audio Analog Stereo", false}});
    Owner owner;
    owner.RebuildCaptureDeviceList();
    const auto& list = owner.GetCaptureDevices();
    ASSERT_EQ(list.size(), 2u) << "the primary driver and the monitor do not enter";
    EXPECT_EQ(list[0].description, CString(L"USB Microphone"));
    EXPECT_EQ(list[1].description, CString(L"Built-in Audio Analog Stereo"));
    for (const CaptureDeviceEntry& entry : list) {
        SCOPED_TRACE(entry.description.ToUtf8());
        EXPECT_EQ(entry.guidText.GetLength(), 36);
        EXPECT_TRUE(IsGuidText(entry.guidText)) << entry.guidText.ToUtf8();
    }
    EXPECT_NE(list[0].guidText, list[1].guidText);
}

TEST(CaptureDevices, EqualDescriptionsGiveTwoEntriesAndALookupFindsTheFirst) {
    const FakeSources fake({{"a", "Headset", false}, {"b", "Headset", false}});
    Owner owner;
    owner.RebuildCaptureDeviceList();
    ASSERT_EQ(owner.GetCaptureDevices().size(), 2u);
    const CaptureDeviceEntry* found = owner.FindCaptureDeviceByDescription(L"Headset");
    ASSERT_NE(found, nullptr);
    // Both entries have the same description, so the address is what tells which of them was
    // found.
    EXPECT_EQ(found, &owner.GetCaptureDevices()[0]);
    EXPECT_EQ(owner.FindCaptureDeviceByDescription(L"headset"), nullptr);
}

TEST(CaptureDevices, EnumeratingTwiceWithoutEmptyingListsEveryDeviceTwice) {
    const FakeSources fake({{"a", "One", false}, {"b", "Two", false}});
    Owner owner;
    DirectSoundCaptureEnumerateW(CaptureDeviceEnumCallback, &owner);
    // The callback appends and does not look for duplicates, so 2 + 2 gives 4 entries, and entry 2
    // is device "a" again with the GUID text it had as entry 0.
    DirectSoundCaptureEnumerateW(CaptureDeviceEnumCallback, &owner);
    ASSERT_EQ(owner.GetCaptureDevices().size(), 4u);
    EXPECT_EQ(owner.GetCaptureDevices()[2].guidText, owner.GetCaptureDevices()[0].guidText);
    owner.RebuildCaptureDeviceList();
    EXPECT_EQ(owner.GetCaptureDevices().size(), 2u) << "a rebuild empties the list first";
}

TEST(CaptureDevices, TheCallbackCopiesTheDeviceAndIgnoresTheModule) {
    GUID guid{0x01234567, 0x89ab, 0xcdef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
    Owner owner;
    // A null GUID marks the primary driver. It is skipped, yet the callback still returns TRUE,
    // because FALSE would end a DirectSound enumeration before the real devices.
    EXPECT_TRUE(CaptureDeviceEnumCallback(nullptr, L"Primary", L"", &owner));
    EXPECT_TRUE(owner.GetCaptureDevices().empty());
    EXPECT_TRUE(CaptureDeviceEnumCallback(&guid, L"Mic \u00E9", L"module-a", &owner));
    EXPECT_TRUE(CaptureDeviceEnumCallback(&guid, L"Mic \u00E9", L"module-b", &owner));
    ASSERT_EQ(owner.GetCaptureDevices().size(), 2u);
    const CaptureDeviceEntry& entry = owner.GetCaptureDevices()[0];
    // The last eight bytes are printed in their order, two before the final hyphen and six after
    // it.
    EXPECT_EQ(entry.guidText, CString(L"01234567-89ab-cdef-0123-456789abcdef"));
    EXPECT_EQ(entry.description, CString(L"Mic \u00E9"));
    EXPECT_EQ(owner.GetCaptureDevices()[1].guidText, entry.guidText);
}

TEST(CaptureDevices, ARemovalNoticeMatchesByGuidTextCaseSensitively) {
    const CaptureDeviceEntry entry{L"01234567-89ab-cdef-0123-456789abcdef", L"Mic"};
    const CaptureDeviceEntry noGuid{L"", L"Mic"};
    struct Case {
        const wchar_t* interfaceName;
        bool matches;
    };
    const Case cases[] = {
        {L"\\\\?\\SWD#MMDEVAPI#{0.0.1.00000000}.{01234567-89ab-cdef-0123-456789abcdef}", true},
        {L"\\\\?\\SWD#MMDEVAPI#{0.0.1.00000000}.{01234567-89AB-CDEF-0123-456789ABCDEF}", false},
        {L"unrelated", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(CString(row.interfaceName).ToUtf8());
        EXPECT_EQ(CaptureDeviceMatchesInterface(entry, row.interfaceName), row.matches);
        // An empty text is contained in any string, so a plain substring search would match an
        // entry without a GUID to each of these names; such an entry has to be refused.
        EXPECT_FALSE(CaptureDeviceMatchesInterface(noGuid, row.interfaceName));
    }
}

TEST(CaptureDevices, NoDeviceOrOnlyMonitorsAppendNothing) {
    for (const auto& sources : {std::vector<CaptureSourceInfo>{},
                                std::vector<CaptureSourceInfo>{{"m.monitor", "Monitor", true}}}) {
        const FakeSources fake(sources);
        Owner owner;
        owner.RebuildCaptureDeviceList();
        EXPECT_TRUE(owner.GetCaptureDevices().empty());
    }
}

TEST(CaptureDevices, ARealSoundServerListsItsMicrophones) {
    const auto sources = ListPulseAudioSources();
    if (!sources)
        GTEST_SKIP() << "no sound server answers";
    std::size_t microphones = 0;
    for (const CaptureSourceInfo& source : *sources)
        microphones += !source.isMonitor;
    Owner owner;
    owner.RebuildCaptureDeviceList();
    ASSERT_EQ(owner.GetCaptureDevices().size(), microphones);
    // Counts microphones alone, so it stays in step with the list while the loop passes over
    // monitors.
    std::size_t at = 0;
    for (const CaptureSourceInfo& source : *sources) {
        if (source.isMonitor)
            continue;
        const CaptureDeviceEntry& entry = owner.GetCaptureDevices()[at++];
        EXPECT_EQ(entry.description, CString(source.description.c_str()));
        RPC_WSTR text = nullptr;
        const GUID guid = CaptureSourceGuid(source.name);
        UuidToStringW(&guid, &text);
        EXPECT_EQ(entry.guidText, CString(text));
        // UuidToStringW allocates the text, so it is freed here, after the comparison has used it.
        RpcStringFreeW(&text);
    }
}

TEST(CaptureDevices, APrivateSoundServerGivesItsTwoMicrophonesWithoutTheMonitor) {
    const PrivateSoundServer server;
    if (!server.Answers())
        GTEST_SKIP() << "no sound server program here";
    Owner owner;
    owner.RebuildCaptureDeviceList();
    const auto& list = owner.GetCaptureDevices();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].description, CString(L"Studio_Mic"));
    EXPECT_EQ(list[1].description, CString(L"Headset_Mic"));
    RPC_WSTR text = nullptr;
    const GUID first = CaptureSourceGuid("mic.one");
    UuidToStringW(&first, &text);
    EXPECT_EQ(list[0].guidText, CString(text));
    RpcStringFreeW(&text);
    EXPECT_TRUE(IsGuidText(list[1].guidText));
}

} // namespace
