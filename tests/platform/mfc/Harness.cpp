/*
 * Gives window tests a shared application and a manual clock, and keeps an unanswered modal dialog
 * from hanging the run. The guard is installed once before the first test, with its limit read
 * from the environment; the application ends after the last.
 */
#include "tests/platform/mfc/Harness.h"

#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/TextConversion.h"

#include <cstdlib>
#include <string>

using namespace rf::mfc;

void WindowTest::SetUp() {
    test::EnsureApplication();
    test::UseManualClock(true);
}

void WindowTest::TearDown() {
    // Messages still waiting are handled before the manual clock is switched off.
    test::PumpMessages();
    test::UseManualClock(false);
}

void FailUnansweredModalsAfter(std::chrono::milliseconds limit) {
    // The limit is captured by value because the callback runs after this function has returned.
    test::LimitUnansweredModals(limit, [limit](const std::wstring& shown) {
        ADD_FAILURE() << "A modal dialog was left unanswered for " << limit.count()
                      << " ms and closed as cancelled: " << WideToUtf8(shown);
    });
}

std::chrono::milliseconds DefaultUnansweredModalLimit() {
    constexpr std::chrono::milliseconds kDefault{60000};
    const char* text = std::getenv("RF_TEST_MODAL_LIMIT_S");
    if (!text || !*text)
        return kDefault;
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    // Text after the number, as in "5s", gives the default, and the negated comparison also
    // rejects NaN. "1.5" becomes 1500 ms; anything above a day is refused.
    if (*end != '\0' || !(seconds >= 0) || seconds > 86400)
        return kDefault;
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

namespace {

// The application ends before the test program does, while Qt is still whole. An unanswered
// modal loop would otherwise hold the test until the run's time-out, naming nothing.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { FailUnansweredModalsAfter(DefaultUnansweredModalLimit()); }
    void TearDown() override { AfxWinTerm(); }
};

// Registers during static initialisation, before the tests run. GoogleTest owns the object and
// deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
