// Every test of this program runs against its own X server, started before the application.
#include "platform/mfc/TestSupport.h"
#include "platform/mfc/WinApp.h"
#include "tests/recorder/x11/PrivateXServer.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class XServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        m_server = std::make_unique<PrivateXServer>();
        ASSERT_TRUE(m_server->Running()) << "Xvfb did not start";
        rf::mfc::test::EnsureApplication();
    }
    void TearDown() override {
        AfxWinTerm();
        m_server.reset();
    }

private:
    std::unique_ptr<PrivateXServer> m_server;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XServerEnvironment);

} // namespace
