/*
 * Checks GUID text, name-based GUIDs and the DirectSound capture enumeration built on the same
 * source list. The enumeration tests pass a vector through the callback's context pointer, and the
 * callbacks append what they are told, so order and count can be compared afterwards. The source
 * lister is shared state and is reset at the end.
 */
#include "platform/dsound/DirectSoundCapture.h"
#include "platform/win/String.h"

#include <gtest/gtest.h>

namespace {

// Copies the text into a CString before freeing the RPC string, and checks that freeing also nulls
// the pointer.
CString Text(const GUID& guid) {
    RPC_WSTR text = nullptr;
    EXPECT_EQ(UuidToStringW(&guid, &text), RPC_S_OK);
    CString result(text);
    EXPECT_EQ(RpcStringFreeW(&text), RPC_S_OK);
    EXPECT_EQ(text, nullptr);
    return result;
}

TEST(Guid, TextIsLowerCaseHexInGroupsWithoutBraces) {
    struct Case {
        GUID guid;
        const wchar_t* text;
    };
    // Bytes that all differ expose a swapped order: the first two of the eight trailing bytes form
    // the group a0b1, the other six the last group.
    const Case cases[] = {
        {{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}, L"00000000-0000-0000-0000-000000000000"},
        {{0xDEADBEEF, 0xCAFE, 0x0102, {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5, 0x06, 0x17}},
         L"deadbeef-cafe-0102-a0b1-c2d3e4f50617"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(CString(row.text).ToUtf8());
        EXPECT_EQ(Text(row.guid), CString(row.text));
    }
    EXPECT_EQ(UuidToStringW(&cases[0].guid, nullptr), RPC_S_INVALID_ARG);
}

TEST(Guid, NameBasedGuidsFollowVersion5) {
    // RFC 4122's DNS namespace and "www.example.com" give this UUID in every SHA-1 version-5
    // implementation.
    const GUID dns{0x6ba7b810, 0x9dad, 0x11d1, {0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8}};
    EXPECT_EQ(Text(MakeNameBasedGuid(dns, "www.example.com")),
              CString(L"2ed6657d-e927-568b-95e1-2665a8aea6a2"));
    // The same name must give the same GUID each time, and one more character a different one.
    EXPECT_EQ(CaptureSourceGuid("alsa_input.mic"), CaptureSourceGuid("alsa_input.mic"));
    EXPECT_NE(CaptureSourceGuid("alsa_input.mic"), CaptureSourceGuid("alsa_input.mic2"));
}

struct Reported {
    bool hasGuid;
    CString description;
    CString module;
};

// The context must point to a vector of Reported; a null GUID is recorded as a flag, since the
// primary driver has none.
BOOL CALLBACK Collect(LPGUID guid, LPCWSTR description, LPCWSTR module, LPVOID context) {
    static_cast<std::vector<Reported>*>(context)->push_back({guid != nullptr, description, module});
    return TRUE;
}

// Continues past the primary driver, whose GUID is null, and returns FALSE at the first real
// device, so two entries are recorded.
BOOL CALLBACK StopAtFirstDevice(LPGUID guid, LPCWSTR description, LPCWSTR module, LPVOID context) {
    Collect(guid, description, module, context);
    return guid == nullptr;
}

TEST(DirectSoundCapture, ReportsThePrimaryDriverThenEveryMicrophone) {
    SetCaptureSourceLister([] {
        return std::optional(std::vector<CaptureSourceInfo>{
            {"in.a", "Mic A", false}, {"out.monitor", "Monitor", true}, {"in.b", "Mic B", false}});
    });
    std::vector<Reported> seen;
    EXPECT_EQ(DirectSoundCaptureEnumerateW(Collect, &seen), DS_OK);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_FALSE(seen[0].hasGuid);
    EXPECT_EQ(seen[0].description, CString(kPrimaryCaptureDriverDescription));
    EXPECT_TRUE(seen[1].hasGuid);
    EXPECT_EQ(seen[1].description, CString(L"Mic A"));
    EXPECT_EQ(seen[1].module, CString(L"in.a"));
    // The monitor between the two microphones is skipped, which leaves three entries with the
    // primary driver.
    EXPECT_EQ(seen[2].description, CString(L"Mic B"));

    seen.clear();
    DirectSoundCaptureEnumerateW(StopAtFirstDevice, &seen);
    EXPECT_EQ(seen.size(), 2u) << "FALSE ends the enumeration";
    EXPECT_EQ(DirectSoundCaptureEnumerateW(nullptr, &seen), DSERR_INVALIDPARAM);

    SetCaptureSourceLister([] { return std::optional<std::vector<CaptureSourceInfo>>(); });
    seen.clear();
    // Without a server even the primary driver is not reported, yet the call succeeds.
    EXPECT_EQ(DirectSoundCaptureEnumerateW(Collect, &seen), DS_OK);
    EXPECT_TRUE(seen.empty()) << "no server: nothing";
    SetCaptureSourceLister(nullptr);
}

} // namespace
