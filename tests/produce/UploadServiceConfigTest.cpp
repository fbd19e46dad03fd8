/*
 * Checks that the upload services' hosts, client identifiers and secrets survive a save and a
 * load, and when a service counts as configured. The tests start from an emptied store; two of
 * them fill it through ConfigureServices and then judge what a fresh Load returns, not the object
 * that was saved. The configuration and the two secrets are stored by separate calls, so a test
 * can take away one and leave the rest.
 */
#include "produce/UploadServiceConfig.h"

#include "platform/win/DebugOutput.h"
#include "produce/SharingCredential.h"
#include "tests/produce/UploadFixture.h"

#include <gtest/gtest.h>

using namespace rf::test;

namespace {

class UploadServiceConfigTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the key is emptied before the test body
    // runs.
    PrivateSettings settingsStore;
};

TEST_F(UploadServiceConfigTest, NothingShipsSoNoServiceIsConfigured) {
    const CUploadServiceConfig config = CUploadServiceConfig::Load();
    for (const int service : {CUploadServiceConfig::kYouTube, CUploadServiceConfig::kVimeo}) {
        SCOPED_TRACE(service);
        EXPECT_FALSE(config.IsConfigured(service));
        EXPECT_TRUE(config.Service(service).apiHost.IsEmpty());
        EXPECT_TRUE(config.Service(service).clientId.IsEmpty());
    }
    EXPECT_TRUE(CYouTubeClientSecretSetting::Load().empty());
    EXPECT_TRUE(CSharingCredentialSetting::Load().empty());
    // Unlike the service hosts, these two have values even when nothing has been stored.
    EXPECT_EQ(config.facebookHost, L"www.facebook.com");
    EXPECT_EQ(config.twitterHost, L"twitter.com");
}

TEST_F(UploadServiceConfigTest, TheConfigurationReadsBackAndNothingOfItIsLogged) {
    // Must exist before ConfigureServices, so that what storing the secrets logs is captured too.
    CDebugOutputCapture capture;
    ConfigureServices();
    CUploadServiceConfig config = CUploadServiceConfig::Load();
    const CUploadServiceConfig expected = ConfiguredServices();
    for (const int service : {CUploadServiceConfig::kYouTube, CUploadServiceConfig::kVimeo}) {
        SCOPED_TRACE(service);
        const CUploadServiceEndpoints& a = config.Service(service);
        const CUploadServiceEndpoints& b = expected.Service(service);
        EXPECT_EQ(a.authorizationHost, b.authorizationHost);
        EXPECT_EQ(a.tokenHost, b.tokenHost);
        EXPECT_EQ(a.apiHost, b.apiHost);
        EXPECT_EQ(a.uploadHost, b.uploadHost);
        EXPECT_EQ(a.webHost, b.webHost);
        EXPECT_EQ(a.clientId, b.clientId);
        EXPECT_EQ(a.redirectAddress, b.redirectAddress);
        EXPECT_TRUE(config.IsConfigured(service));
    }
    // Through the settings store, as no keyring answers in the tests.
    EXPECT_EQ(CYouTubeClientSecretSetting::Load(), "tube_secret_0123456789ab");
    EXPECT_EQ(CSharingCredentialSetting::Load(), "vid-client-0815:vid-secret-ABCDEF");

    config.facebookHost = L"share.example.test";
    ASSERT_TRUE(config.Save());
    EXPECT_EQ(CUploadServiceConfig::Load().facebookHost, L"share.example.test");

    const std::wstring log = capture.Text();
    // Fragments cover longer values: "vid.test" would also match "files.vid.test" and the redirect
    // address.
    for (const wchar_t* value : {L"tube-client-4711", L"tube_secret", L"vid-secret",
                                 L"api.tube.test", L"vid.test", L"share.example.test"})
        EXPECT_EQ(log.find(value), std::wstring::npos) << value;
}

TEST_F(UploadServiceConfigTest, AServiceWithoutItsSecretOrAHostIsNotConfigured) {
    ConfigureServices();
    CYouTubeClientSecretSetting::Clear();
    EXPECT_FALSE(CUploadServiceConfig::Load().IsConfigured(CUploadServiceConfig::kYouTube));
    EXPECT_TRUE(CUploadServiceConfig::Load().IsConfigured(CUploadServiceConfig::kVimeo));

    // Starts from the stored values, so the emptied upload host is the only change since Vimeo
    // counted as configured above.
    CUploadServiceConfig config = CUploadServiceConfig::Load();
    config.Service(CUploadServiceConfig::kVimeo).uploadHost.Empty();
    config.Save();
    EXPECT_FALSE(CUploadServiceConfig::Load().IsConfigured(CUploadServiceConfig::kVimeo));
}

} // namespace
