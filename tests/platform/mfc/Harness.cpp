#include "tests/platform/mfc/Harness.h"

#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"

using namespace rf::mfc;

void WindowTest::SetUp() {
    test::EnsureApplication();
    test::UseManualClock(true);
}

void WindowTest::TearDown() {
    test::PumpMessages();
    test::UseManualClock(false);
}

namespace {

// The application ends before the test program does, while Qt is still whole.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override { AfxWinTerm(); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
