#include "app/BlendColor.h"
#include "app/DebugTrace.h"
#include "app/OsVersion.h"
#include "app/SharingCredential.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Semaphore.h"
#include "platform/win/String.h"
#include "platform/win/SystemVersion.h"
#include "tests/platform/win/TempFolder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(OsVersion, TheSystemAnswersWindows10) {
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_TRUE(GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    struct Case {
        unsigned major, minor;
        bool expected;
    };
    const Case cases[] = {{10, 0, true},  {6, 3, true},   {9, 99, true},
                          {10, 1, false}, {11, 0, false}, {0, 0, true}};
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.major << "." << row.minor);
        EXPECT_EQ(IsOsVersionAtLeast(row.major, row.minor), row.expected);
    }
}

TEST(OsVersion, EveryLevelUpTo12HoldsAndOthersAreRefused) {
    for (int level = 0; level <= 12; ++level) {
        SCOPED_TRACE(level);
        EXPECT_TRUE(IsOsLevelAtLeast(level));
    }
    EXPECT_FALSE(IsOsLevelAtLeast(13));
    EXPECT_FALSE(IsOsLevelAtLeast(-1));
}

TEST(BlendColor, MixesEachChannelTowardTheFirstColour) {
    struct Case {
        COLORREF a, b;
        double t;
        COLORREF expected;
    };
    const Case cases[] = {
        {RGB(200, 100, 50), RGB(0, 0, 0), 0.0, RGB(0, 0, 0)},
        {RGB(200, 100, 50), RGB(0, 0, 0), 1.0, RGB(200, 100, 50)},
        // Red 255 x 0.25 + 0 x 0.75 = 63.75 -> 63; green 250 x 0.25 + 10 x 0.75 = 70;
        // blue 0 x 0.25 + 255 x 0.75 = 191.25 -> 191.
        {RGB(0, 10, 255), RGB(255, 250, 0), 0.75, RGB(63, 70, 191)},
        // The top byte of the inputs never reaches the result.
        {0xFF0000FF, 0xFF00FF00, 0.5, RGB(127, 127, 0)},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.t);
        EXPECT_EQ(BlendColor(row.a, row.b, row.t), row.expected);
        EXPECT_EQ(BlendColor(row.a, row.b, row.t) >> 24, 0u);
    }
}

TEST(ReportLastError, AppendsTheSystemTextOfTheLastError) {
    CDebugOutputCapture capture;
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReportLastError(L"LoadPlugIn %s (%d)", L"a.apl", 3), 1);
    EXPECT_EQ(capture.Text(),
              L"LoadPlugIn a.apl (3) : The system cannot find the file specified.\r\n");
}

TEST(ReportLastError, AnErrorWithoutSystemTextOutputsNothing) {
    CDebugOutputCapture capture;
    SetLastError(0x2FFFFFFF);
    EXPECT_EQ(ReportLastError(L"anything"), 0);
    EXPECT_TRUE(capture.Texts().empty());
}

TEST(DeltaTimer, PrintsItsLabelWhenItGoesAndNothingWithoutOne) {
    CDebugOutputCapture capture;
    { DeltaTimer silent(nullptr); }
    EXPECT_TRUE(capture.Texts().empty());
    { DeltaTimer stage(L"CDemosaik::Run"); }
    ASSERT_EQ(capture.Texts().size(), 1u);
    const std::wstring line = capture.Texts()[0];
    EXPECT_EQ(line.rfind(L"CDemosaik::Run: ", 0), 0u) << CString(line.c_str()).ToUtf8();
    EXPECT_EQ(line.substr(line.size() - 4), L" ms\n");
}

TEST(DeltaTimer, ALongLabelIsCutTo255Characters) {
    CDebugOutputCapture capture;
    const std::wstring label(400, L'L');
    { DeltaTimer stage(label.c_str()); }
    ASSERT_EQ(capture.Texts().size(), 1u);
    EXPECT_EQ(capture.Texts()[0], std::wstring(255, L'L'));
}

// --- upload credential ----------------------------------------------------------------------

class SharingCredentialTest : public ::testing::Test {
protected:
    TempFolder folder;
    ScopedEnv registry{"QOR_REGISTRY_PATH", folder.File("registry.sqlite3")};
    // No keyring answers inside the tests: the settings store holds the pair.
    ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.File("no-bus")};
};

TEST_F(SharingCredentialTest, Base64GroupsFollowTheStandardAlphabet) {
    struct Case {
        const char* input;
        int length;
        const char* expected;
    };
    const Case cases[] = {
        {"Man", 3, "TWFu"}, {"Ma", 2, "TWE="}, {"M", 1, "TQ=="}, {"\xFF\xFE\xFD", 3, "//79"}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.input);
        char out[5] = {};
        EXPECT_EQ(Base64EncodeGroup(out, reinterpret_cast<const BYTE*>(row.input), row.length),
                  S_OK);
        EXPECT_STREQ(out, row.expected);
    }
    char out[5] = {};
    const BYTE bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(Base64EncodeGroup(out, bytes, 4), E_INVALIDARG);
    EXPECT_EQ(Base64EncodeGroup(nullptr, bytes, 3), E_POINTER);
    EXPECT_EQ(Base64EncodeGroup(out, nullptr, 3), E_POINTER);
}

TEST_F(SharingCredentialTest, NothingIsConfiguredUntilTheSettingIsStored) {
    EXPECT_TRUE(CSharingCredentialSetting::Load().empty());
    char out[8] = {};
    EXPECT_EQ(EncodeSharingCredential(out, 3), E_INVALIDARG);
    EXPECT_STREQ(out, "") << "nothing written";
    EXPECT_EQ(EncodeSharingCredential(nullptr, 3), E_POINTER);
}

TEST_F(SharingCredentialTest, A169BytePairEncodesTo228Characters) {
    // A made-up pair of the service's shape: 40 hexadecimal digits, a colon, 128 base64
    // letters. 169 = 3 x 56 + 1, so 56 full groups and one of one byte: 4 x 57 = 228.
    std::string pair(40, 'a');
    pair += ':';
    for (int i = 0; i < 128; ++i)
        pair += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i % 64];
    ASSERT_EQ(pair.size(), 169u);
    ASSERT_TRUE(CSharingCredentialSetting::Store(pair));
    EXPECT_EQ(CSharingCredentialSetting::Load(), pair);

    CDebugOutputCapture capture;
    char buffer[230] = {};
    EXPECT_EQ(EncodeSharingCredential(buffer, 169), S_OK);
    const std::string encoded(buffer);
    ASSERT_EQ(encoded.size(), 228u);
    EXPECT_EQ(encoded.substr(0, 4), "YWFh"); // "aaa"
    EXPECT_EQ(encoded.substr(224), "Lw==") << "the last byte '/' alone, two padding characters";
    EXPECT_EQ(capture.Text().find(L"aaaa"), std::wstring::npos) << "never logged";

    CSharingCredentialSetting::Clear();
    EXPECT_TRUE(CSharingCredentialSetting::Load().empty());
}

} // namespace
