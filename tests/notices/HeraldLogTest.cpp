#include "notices/HeraldLog.h"

#include "platform/mfc/TestSupport.h"
#include "platform/win/Clock.h"
#include "platform/win/ManualClock.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"
#include "platform/win/Thread.h"
#include "tests/notices/NoticesFixture.h"
#include "tests/support/FreshProcess.h"

#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

class HeraldLogTest : public NoticesTest {
protected:
    std::string LogPath() const { return DataHome() + "/HR2.log"; }
    std::string LogBytes() const {
        std::ifstream file(LogPath(), std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
    static void SwitchOn(HKEY hive = HKEY_CURRENT_USER) {
        SeedDword(kLogSwitchValue, 1, hive, kHeraldKey);
    }
};

TEST_F(HeraldLogTest, TheSwitchIsAFourByteOneInEitherHive) {
    struct Case {
        const char* what;
        HKEY hive;
        DWORD type;
        std::string bytes;
        bool enabled;
    };
    const Case cases[] = {
        {"user hive", HKEY_CURRENT_USER, REG_DWORD, std::string("\x01\0\0\0", 4), true},
        {"machine hive", HKEY_LOCAL_MACHINE, REG_DWORD, std::string("\x01\0\0\0", 4), true},
        {"two", HKEY_CURRENT_USER, REG_DWORD, std::string("\x02\0\0\0", 4), false},
        {"eight bytes", HKEY_CURRENT_USER, REG_QWORD, std::string("\x01\0\0\0\0\0\0\0", 8), false},
    };
    EXPECT_FALSE(IsLogEnabled()) << "absent";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeedBytes(kLogSwitchValue, c.type, c.bytes, c.hive, kHeraldKey);
        EXPECT_EQ(IsLogEnabled(), c.enabled);
        SeedBytes(kLogSwitchValue, REG_DWORD, std::string(4, '\0'), c.hive, kHeraldKey);
    }
}

TEST_F(HeraldLogTest, NothingIsMadeWhileTheSwitchIsOff) {
    // The process-wide log is made once, by its first line: a process of its own.
    ExpectInFreshProcess([this] {
        SeedDword(kLogSwitchValue, 2, HKEY_CURRENT_USER, kHeraldKey);
        HeraldLog(L"not written");
        EXPECT_EQ(Log::Existing(), nullptr);
        EXPECT_FALSE(std::filesystem::exists(LogPath()));
    });
}

TEST_F(HeraldLogTest, TheUptimeIsDividedUnsigned) {
    EXPECT_EQ(FormatUptime(3723004), L"1h-2m-3s-4ms");
    // 4294967295 = 1193 h (4294800000) + 2 min (120000) + 47 s (47000) + 295 ms.
    EXPECT_EQ(FormatUptime(4294967295u), L"1193h-2m-47s-295ms");
    EXPECT_EQ(FormatUptime(0), L"0h-0m-0s-0ms");
}

TEST_F(HeraldLogTest, ALogNameWithAFolderIsUsedAsItIs) {
    EXPECT_EQ(ResolveLogPath(L"C:\\logs\\x.log"), L"C:\\logs\\x.log");
    EXPECT_EQ(ResolveLogPath(L"HR2.log"), Utf8ToWide(LogPath()));
}

TEST_F(HeraldLogTest, ALineCarriesTheUptimeProgramAndIdsInWindows1252WithCrLf) {
    // The process-wide log is made once, by its first line: a process of its own.
    ExpectInFreshProcess([this] {
        rf::mfc::test::EnsureApplication();
        SwitchOn();
        CManualClock clock(std::chrono::milliseconds(3723004));
        CClockOverride useClock(clock);
        HeraldLog(L"caf\u00e9 \u20ac \u4e00");
        ASSERT_NE(Log::Existing(), nullptr);
        Log::Existing()->Impl().Flush();

        wchar_t program[520] = {};
        GetModuleFileNameW(nullptr, program, 520);
        const std::string expected = "[systime:1h-2m-3s-4ms - exe:" + WideToUtf8(program) +
                                     " - pid:" + std::to_string(::getpid()) +
                                     " - tid:" + std::to_string(GetCurrentThreadId()) +
                                     "]: caf\xe9 \x80 ?\r\n";
        EXPECT_EQ(LogBytes(), expected);

        Log::Existing()->Impl().Flush();
        EXPECT_EQ(LogBytes(), expected) << "a flush writes each line once";
    });
}

TEST_F(HeraldLogTest, TheTimerWindowLivesOnTheMainThreadAndWritesEveryThreePointSixSeconds) {
    // The process-wide log is made once, by its first line: a process of its own.
    ExpectInFreshProcess([this] {
        rf::mfc::test::EnsureApplication();
        rf::mfc::test::UseManualClock(true);
        SwitchOn();
        std::thread([] { HeraldLog(L"from a worker"); }).join();
        ASSERT_NE(Log::Existing(), nullptr);
        rf::mfc::test::PumpMessages();
        EXPECT_NE(Log::Existing()->Impl().GetTimerWindow(), nullptr) << "made on the main thread";

        rf::mfc::test::AdvanceClock(kLogTimerPeriodMs - 1);
        EXPECT_FALSE(std::filesystem::exists(LogPath()));
        rf::mfc::test::AdvanceClock(1);
        EXPECT_NE(LogBytes().find("]: from a worker\r\n"), std::string::npos);
        rf::mfc::test::UseManualClock(false);
    });
}

TEST_F(HeraldLogTest, TheBatchesOfTwoProcessesStayWhole) {
    SwitchOn();
    constexpr int kLines = 3000;
    auto first = CChildProcess::Start(RF_HERALD_LOG_CHILD, {std::to_string(kLines), "first"});
    auto second = CChildProcess::Start(RF_HERALD_LOG_CHILD, {std::to_string(kLines), "second"});
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->Wait(INFINITE) && second->Wait(INFINITE));
    EXPECT_EQ(first->ExitCode(), 0);
    EXPECT_EQ(second->ExitCode(), 0);

    std::istringstream lines(LogBytes());
    std::vector<std::string> order; // the tags, one per run of lines
    std::map<std::string, int> counts;
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("]: ");
        ASSERT_NE(at, std::string::npos) << line;
        const std::string tag = line.substr(at + 3, line.find(' ', at + 3) - at - 3);
        if (order.empty() || order.back() != tag)
            order.push_back(tag);
        ++counts[tag];
    }
    EXPECT_EQ(order.size(), 2u) << "each batch is contiguous";
    EXPECT_EQ(counts["first"], kLines);
    EXPECT_EQ(counts["second"], kLines);
}

} // namespace
