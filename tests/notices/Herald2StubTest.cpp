/*
 * Tests the stub's update checks, its launch of the message centre and the client's shared stub. A
 * small shell script in a temporary folder plays Herald and leaves its arguments in a file, which
 * is how a launch in another process is observed.
 */
#include "notices/Herald2Stub.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class RecordingStub : public QorID::Herald2Stub {
public:
    using Herald2Stub::Herald2Stub;
    int notices = 0;
    // Starts as a non-null marker that is never dereferenced, so a null seen later must have come
    // from a call to TellNoUpdate.
    HWND lastParent = reinterpret_cast<HWND>(1);

protected:
    void TellNoUpdate(HWND parent) override {
        ++notices;
        lastParent = parent;
    }
};

class Herald2StubTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/herald-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // A Herald that writes its arguments to "args" beside it.
    fs::path WriteHerald(bool executable) {
        const fs::path program = m_folder / "herald";
        // The script writes under a temporary name and then renames it, so a test polling for the
        // final name never reads a half-written file. The unnamed stream closes at the end of this
        // statement; a script still open for writing could fail to start.
        std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\"\n"
                                  "mv \"$0.args.tmp\" \"$0.args\"\n";
        ::chmod(program.c_str(), executable ? 0700 : 0600);
        return program;
    }

    fs::path m_folder;
};

TEST_F(Herald2StubTest, ChecksFindNoUpdateAndOnlyTheManualOneTellsTheUser) {
    RecordingStub stub(L"");
    EXPECT_FALSE(stub.CheckForUpdates(QorID::kSilentUpdateCheck, false, nullptr));
    EXPECT_EQ(stub.notices, 0);
    EXPECT_FALSE(stub.CheckForUpdates(QorID::kManualUpdateCheck, true, nullptr));
    EXPECT_EQ(stub.notices, 1);
    EXPECT_EQ(stub.lastParent, nullptr);
    EXPECT_EQ(stub.GetUnreadMessageCount(), 0u);
}

TEST_F(Herald2StubTest, MessageCentreIsNotStartedWithoutAnInstalledHerald) {
    EXPECT_FALSE(RecordingStub(L"").ShowMessageCenter());
    EXPECT_FALSE(RecordingStub((m_folder / "missing").wstring()).ShowMessageCenter());
    EXPECT_FALSE(RecordingStub(m_folder.wstring()).ShowMessageCenter()); // a folder
    // A regular file without execute permission, the last of the unusable paths after an empty, a
    // missing and a folder path.
    const fs::path plain = WriteHerald(false);
    EXPECT_FALSE(RecordingStub(plain.wstring()).ShowMessageCenter());
    EXPECT_FALSE(fs::exists(plain.string() + ".args"));
}

TEST_F(Herald2StubTest, MessageCentreStartsHeraldWithShowUiAsItsOneArgument) {
    const fs::path program = WriteHerald(true);
    ASSERT_TRUE(RecordingStub(program.wstring()).ShowMessageCenter());
    const fs::path args = program.string() + ".args";
    // Herald runs on its own after the call returns, so this waits up to 1000 times 10 ms, ten
    // seconds. If the file never appears, the text read is empty and the comparison fails.
    for (int i = 0; i < 1000 && !fs::exists(args); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(args);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "/showui\n");
}

TEST_F(Herald2StubTest, ClientHandsOutOneStubUntilReplaced) {
    // The stub is shared by the whole process, so it is reset here and again at the end; otherwise
    // this test would depend on earlier ones and leave its fake to later ones.
    QorID::HeraldClient::SetHerald(nullptr);
    QorID::Herald2Stub* first = QorID::HeraldClient::GetHerald();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(QorID::HeraldClient::GetHerald(), first);
    EXPECT_EQ(first->GetHeraldProgram(), QorID::DefaultHeraldProgram());
    auto fake = std::make_unique<RecordingStub>(L"x");
    // Kept to compare addresses after the move below has given up the test's ownership.
    RecordingStub* raw = fake.get();
    QorID::HeraldClient::SetHerald(std::move(fake));
    EXPECT_EQ(QorID::HeraldClient::GetHerald(), raw);
    QorID::HeraldClient::SetHerald(nullptr);
}

} // namespace
