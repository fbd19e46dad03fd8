/*
 * Checks OpenSharePages from the outside: which addresses it hands to the page opener, how long it
 * sleeps between them and which message box comes last. The fixture puts in an opener that records
 * instead of opening, and Share puts in a clock that records its sleeps, so the tests read their
 * results from opened, sleepsBeforeOpen and clock.sleeps. These vectors gather over several calls,
 * so a test that loops over cases clears those it checks before each call.
 */
#include "produce/SharePages.h"

#include "platform/mfc/ModalAnswers.h"
#include "platform/mfc/WinControls.h"
#include "platform/win/Clock.h"
#include "tests/platform/mfc/Harness.h"
#include "tests/produce/UploadFixture.h"

#include <chrono>
#include <gtest/gtest.h>
#include <vector>

using namespace rf::test;
using namespace std::chrono_literals;

namespace {

// A clock whose sleeps are recorded and pass at once.
class CRecordingClock final : public IClock {
public:
    std::chrono::nanoseconds Now() const override { return m_now; }
    // Jumps to the deadline without using the condition variable or the lock, and records nothing:
    // a wait made this way does not show in sleeps.
    void WaitUntil(std::condition_variable&, std::unique_lock<std::mutex>&,
                   std::chrono::nanoseconds deadline) override {
        m_now = std::max(m_now, deadline);
    }
    void SleepUntil(std::chrono::nanoseconds deadline) override {
        // The length has to be taken before m_now moves, or every recorded sleep would be zero.
        sleeps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - m_now));
        m_now = std::max(m_now, deadline);
    }
    std::vector<std::chrono::milliseconds> sleeps;

private:
    std::chrono::nanoseconds m_now{1'000'000'000};
};

class SharePagesTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ConfigureServices();
        // The number of sleeps at the moment of opening shows the order of events: 0 for the first
        // page and 1 for the second means that the wait fell between them.
        SetSharePageOpener([this](const CString& address) {
            opened.push_back(address.GetString());
            sleepsBeforeOpen.push_back(clock.sleeps.size());
        });
    }
    void TearDown() override {
        // The opener captured this fixture, so it has to be gone before the fixture is.
        SetSharePageOpener(nullptr);
        rf::mfc::test::ClearAnswers();
        WindowTest::TearDown();
    }

    // Runs the step, every box answered; the text of the last box shown ("" for none).
    std::wstring Share(const wchar_t* link, const wchar_t* title, bool facebook, bool twitter) {
        // Two answers are enough for one failure box per site; ClearAnswers below drops those not
        // used.
        rf::mfc::test::AnswerNextMessageBox(IDOK);
        rf::mfc::test::AnswerNextMessageBox(IDOK);
        rf::mfc::detail::RecordMessageBox(kNoBox, L"", 0); // the mark of "nothing shown since"
        {
            CClockOverride use(clock);
            OpenSharePages(link, title, facebook, twitter);
        }
        const auto* shown = rf::mfc::test::LastMessageBox();
        const std::wstring last = shown ? shown->text : kNoBox;
        rf::mfc::test::ClearAnswers();
        return last == kNoBox ? L"" : last;
    }

    PrivateSettings settingsStore;
    CRecordingClock clock;
    std::vector<std::wstring> opened;
    std::vector<std::size_t> sleepsBeforeOpen;
    static constexpr const wchar_t* kNoBox = L"<no box>";
};

constexpr const wchar_t* kLink = L"https://www.tube.test/watch?v=abc_1-2";
// kLink with its reserved characters percent-encoded: the colon as %3A, the slash as %2F, the
// question mark as %3F and the equals sign as %3D. The underscore and the hyphen stay as they are.
constexpr const wchar_t* kEncodedLink = L"https%3A%2F%2Fwww.tube.test%2Fwatch%3Fv%3Dabc_1-2";

TEST_F(SharePagesTest, BothSitesOpenTwoSecondsApartWithTheirValuesEncoded) {
    EXPECT_EQ(Share(kLink, L"Tom & Jerry #1", true, true), L"");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], std::wstring(L"https://www.facebook.com/sharer/sharer.php?u=") +
                             kEncodedLink + L"&t=Tom%20%26%20Jerry%20%231");
    EXPECT_EQ(opened[1], std::wstring(L"https://twitter.com/?status=") + kEncodedLink);
    // Two pages need one sleep; a wait before the first or after the last would add another.
    ASSERT_EQ(clock.sleeps.size(), 1u);
    EXPECT_EQ(clock.sleeps[0], 2000ms);
    EXPECT_EQ(sleepsBeforeOpen, (std::vector<std::size_t>{0, 1})) << "the wait comes between";
}

TEST_F(SharePagesTest, OneSiteOpensWithoutAWaitAndNoneOpensNothing) {
    struct Case {
        bool facebook, twitter;
        const wchar_t* prefix;
    };
    const Case cases[] = {
        {true, false, L"https://www.facebook.com/sharer/sharer.php?u="},
        {false, true, L"https://twitter.com/?status="},
        {false, false, nullptr},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(testing::Message() << row.facebook << row.twitter);
        opened.clear();
        clock.sleeps.clear();
        Share(kLink, L"t", row.facebook, row.twitter);
        if (row.prefix) {
            ASSERT_EQ(opened.size(), 1u);
            // With position 0, rfind can match at the very start alone, which makes this a prefix
            // test.
            EXPECT_EQ(opened[0].rfind(row.prefix, 0), 0u) << opened[0];
        } else {
            EXPECT_TRUE(opened.empty());
        }
        EXPECT_TRUE(clock.sleeps.empty());
    }
}

TEST_F(SharePagesTest, AnEmptyOrForeignLinkShowsTheFailureBoxesAndOpensNothing) {
    const wchar_t* links[] = {
        L"",                                 // the response carried no video identifier
        L"http://www.tube.test/watch?v=abc", // not https
        L"https://elsewhere.test/watch?v=a", // not a configured service site
        L"https://user@www.tube.test/x",     // a user part
        L"https://www.tube.test:8443/x",     // another port
        L"https://www.tube.test/a b",        // a blank inside
        L"file:///home/user/video.mp4",
    };
    for (const wchar_t* link : links) {
        SCOPED_TRACE(link);
        opened.clear();
        clock.sleeps.clear();
        EXPECT_EQ(Share(link, L"t", true, false), L"Failed to share video to Facebook!");
        EXPECT_EQ(Share(link, L"t", false, true), L"Failed to share video to Twitter!");
        // With both sites asked for, the last box is Twitter's, so a failure for Facebook does not
        // end the step.
        EXPECT_EQ(Share(link, L"t", true, true), L"Failed to share video to Twitter!");
        EXPECT_TRUE(opened.empty());
        EXPECT_TRUE(clock.sleeps.empty()) << "no wait without a page to open";
    }
}

TEST_F(SharePagesTest, TheOtherServicesSiteAndItsPortAreShareable) {
    // The capitals and the written-out port do not stop the link from matching, yet it is encoded
    // as given: VID keeps its letters and :443 becomes %3A443.
    Share(L"https://VID.test:443/123456", L"t", false, true);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], L"https://twitter.com/?status=https%3A%2F%2FVID.test%3A443%2F123456");
}

TEST_F(SharePagesTest, TheShareSitesAreSettings) {
    // Starts from the stored configuration so that Save changes the two share hosts and nothing
    // else.
    CUploadServiceConfig config = CUploadServiceConfig::Load();
    config.facebookHost = L"fb.share.test";
    config.twitterHost = L"tw.share.test";
    config.Save();
    Share(kLink, L"t", true, true);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].rfind(L"https://fb.share.test/sharer/sharer.php?u=", 0), 0u);
    EXPECT_EQ(opened[1].rfind(L"https://tw.share.test/?status=", 0), 0u);
}

} // namespace
