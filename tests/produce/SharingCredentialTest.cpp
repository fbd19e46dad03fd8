/*
 * Checks how the upload secrets are stored and how the sharing credential becomes base64 text. The
 * tests store a value through the setting classes, load it back or encode it into a buffer of
 * their own, over a private settings store for each test. The last test runs in a fresh process
 * and reads stderr, because what it checks is reported once per run.
 */
#include "produce/SharingCredential.h"

#include "platform/win/DebugOutput.h"
#include "tests/produce/UploadFixture.h"
#include "tests/support/FreshProcess.h"

#include <gtest/gtest.h>
#include <string>

namespace {

class SharingCredentialTest : public ::testing::Test {
protected:
    // No keyring answers inside the tests: the settings store holds the pair.
    rf::test::PrivateSettings settingsStore;
};

TEST_F(SharingCredentialTest, Base64GroupsFollowTheStandardAlphabet) {
    struct Case {
        const char* input;
        int length;
        const char* expected;
    };
    // A group is three bytes; with two or one, padding fills the four characters. The last row
    // reaches the end of the alphabet: FF FE FD splits into the six-bit values 63, 63, 59 and 61,
    // which are two slashes, 7 and 9.
    const Case cases[] = {
        {"Man", 3, "TWFu"}, {"Ma", 2, "TWE="}, {"M", 1, "TQ=="}, {"\xFF\xFE\xFD", 3, "//79"}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.input);
        // Four characters and a terminator; the zero fill ends the string for the comparison.
        char out[5] = {};
        EXPECT_EQ(Base64EncodeGroup(out, reinterpret_cast<const BYTE*>(row.input), row.length),
                  S_OK);
        EXPECT_STREQ(out, row.expected);
    }
    char out[5] = {};
    const BYTE bytes[4] = {1, 2, 3, 4};
    // Both pointers are valid here, so the length of 4 alone causes the error.
    EXPECT_EQ(Base64EncodeGroup(out, bytes, 4), E_INVALIDARG);
    EXPECT_EQ(Base64EncodeGroup(nullptr, bytes, 3), E_POINTER);
    EXPECT_EQ(Base64EncodeGroup(out, nullptr, 3), E_POINTER);
}

TEST_F(SharingCredentialTest, NothingIsConfiguredUntilTheSettingIsStored) {
    EXPECT_TRUE(CSharingCredentialSetting::Load().empty());
    char out[8] = {};
    EXPECT_EQ(EncodeSharingCredential(out, 3), E_INVALIDARG);
    EXPECT_STREQ(out, "") << "nothing written";
    // Nothing is configured here either, yet the result is E_POINTER: the null buffer takes
    // precedence over the missing setting.
    EXPECT_EQ(EncodeSharingCredential(nullptr, 3), E_POINTER);
}

TEST_F(SharingCredentialTest, A169BytePairEncodesTo228Characters) {
    // A made-up pair of the service's shape: 40 hexadecimal digits, a colon, 128 base64
    // letters. 169 = 3 x 56 + 1, so 56 full groups and one of one byte: 4 x 57 = 228.
    std::string pair(40, 'a');
    pair += ':';
    // 128 letters run through the 64-letter alphabet exactly twice, so the pair ends in a slash,
    // on which the check of the last group relies.
    for (int i = 0; i < 128; ++i)
        pair += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i % 64];
    ASSERT_EQ(pair.size(), 169u);
    ASSERT_TRUE(CSharingCredentialSetting::Store(pair));
    EXPECT_EQ(CSharingCredentialSetting::Load(), pair);

    CDebugOutputCapture capture;
    // The 228 characters and a terminator need 229 bytes.
    char buffer[230] = {};
    EXPECT_EQ(EncodeSharingCredential(buffer, 169), S_OK);
    const std::string encoded(buffer);
    ASSERT_EQ(encoded.size(), 228u);
    EXPECT_EQ(encoded.substr(0, 4), "YWFh"); // "aaa"
    // The slash is 0x2F: its first six bits give 11, the letter L, and the other two, filled up
    // with zeros, give 48, the letter w.
    EXPECT_EQ(encoded.substr(224), "Lw==") << "the last byte '/' alone, two padding characters";
    EXPECT_EQ(capture.Text().find(L"aaaa"), std::wstring::npos) << "never logged";

    CSharingCredentialSetting::Clear();
    EXPECT_TRUE(CSharingCredentialSetting::Load().empty());
}

TEST_F(SharingCredentialTest, TheTwoSecretsAreKeptApart) {
    ASSERT_TRUE(CSharingCredentialSetting::Store("id:pair-secret"));
    ASSERT_TRUE(CYouTubeClientSecretSetting::Store("other-secret"));
    EXPECT_EQ(CSharingCredentialSetting::Load(), "id:pair-secret");
    EXPECT_EQ(CYouTubeClientSecretSetting::Load(), "other-secret");
    CYouTubeClientSecretSetting::Clear();
    EXPECT_TRUE(CYouTubeClientSecretSetting::Load().empty());
    EXPECT_EQ(CSharingCredentialSetting::Load(), "id:pair-secret");
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // Moves on by one character after each hit, so overlapping hits would count separately.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Said once a run: a process of its own sees the run's first stores.
TEST_F(SharingCredentialTest, ASecretKeptOutsideTheKeyringIsSaidOnceAndNeverShown) {
    ExpectInFreshProcess([] {
        // Capturing starts before the first store, as that is the one expected to report.
        testing::internal::CaptureStderr();
        for (int round = 0; round < 3; ++round) {
            EXPECT_TRUE(CSharingCredentialSetting::Store("id:pair-secret-7"));
            EXPECT_TRUE(CYouTubeClientSecretSetting::Store("other-secret-7"));
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Count(log, "upload secret ClientCredential: no keyring took it"), 1u) << log;
        EXPECT_EQ(Count(log, "upload secret YouTubeClientSecret: no keyring took it"), 1u) << log;
        // Both stored values end in this text, so one search covers the two of them.
        EXPECT_EQ(log.find("secret-7"), std::string::npos) << log;
    });
}

} // namespace
