/*
 * Checks how a second start finds the running instance and hands its files over. A named semaphore
 * tells whether another instance exists, and a window message and fixed-size records carry the
 * request to the first one's main window. The record format is tested alone in both directions,
 * then through a real child process started against a recording window. The expected bytes are
 * built here by hand, so a mistake shared by writer and reader would still show.
 */
#include "app/SingleInstance.h"

#include "platform/mfc/InstanceWindow.h"
#include "platform/mfc/WinApp.h"
#include "platform/mfc/WindowClass.h"
#include "platform/mfc/Wnd.h"
#include "platform/win/KernelObject.h"
#include "platform/win/TextConversion.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/mfc/Harness.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The record exactly as the receiver reads it: kind, then 260 little-endian UTF-16 units.
std::string ExpectedRecord(std::int32_t kind, const std::u16string& path) {
    // 4 bytes of kind and 260 x 2 bytes of path make 524. The zero fill supplies both the
    // terminator and the padding after it.
    std::string bytes(524, '\0');
    // Lowest byte first, whatever the byte order of the machine. The cast to unsigned makes the
    // shifts well defined for a negative kind: -1 gives four bytes of 0xFF.
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((static_cast<std::uint32_t>(kind) >> (8 * i)) & 0xFF);
    // Nothing checks the length here: a path must stay within 259 units to keep its terminator,
    // and one above 260 would write past the record.
    for (size_t i = 0; i < path.size(); ++i) {
        bytes[4 + 2 * i] = static_cast<char>(path[i] & 0xFF);
        bytes[5 + 2 * i] = static_cast<char>(path[i] >> 8);
    }
    return bytes;
}

// hasFiles follows from kinds, not from the paths, so a request can claim a project and name none.
// The last case of the table below uses this.
CommandLineFiles Files(int kinds, const wchar_t* project, std::vector<CString> media) {
    CommandLineFiles files;
    files.hasFiles = kinds != 0 ? 1 : 0;
    files.kinds = kinds;
    files.projectPath = project;
    files.mediaPaths = std::move(media);
    return files;
}

TEST(InstanceFileRecords, AreBuiltInTheirOrderByteForByte) {
    // "/media/" has 7 units, so 7 + 253 = 260 fills the field and leaves no room for the
    // terminator, while 7 + 252 = 259 just leaves it.
    const std::wstring longPath = L"/media/" + std::wstring(253, L'x'); // 260 units
    const std::wstring longest = L"/media/" + std::wstring(252, L'y');  // 259 units: fits
    struct Case {
        const char* name;
        CommandLineFiles files;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing named", Files(0, L"", {}), ""},
        {"a project", Files(1, L"/p/a.rfpjx", {}), ExpectedRecord(0, u"/p/a.rfpjx")},
        {"media only", Files(2, L"", {L"/m/a.mp4", L"/m/b.png"}),
         ExpectedRecord(1, u"/m/a.mp4") + ExpectedRecord(1, u"/m/b.png")},
        {"project and three media",
         Files(3, L"/p/a.rfpjx", {L"/m/1.mp3", L"/m/2.mp4", L"/m/3.png"}),
         ExpectedRecord(0, u"/p/a.rfpjx") + ExpectedRecord(1, u"/m/1.mp3") +
             ExpectedRecord(1, u"/m/2.mp4") + ExpectedRecord(1, u"/m/3.png")},
        {"a name beyond the basic plane takes two units", Files(1, L"/p/\U0001F3AC.rfpjx", {}),
         ExpectedRecord(0, u"/p/\U0001F3AC.rfpjx")},
        {"a path of 260 units is left out, the rest goes",
         Files(3, L"/p/a.rfpjx", {CString(longPath), L"/m/b.mp4"}),
         ExpectedRecord(0, u"/p/a.rfpjx") + ExpectedRecord(1, u"/m/b.mp4")},
        {"259 units still fit", Files(2, L"", {CString(longest)}),
         ExpectedRecord(1, WideToUtf16(longest))},
        {"kinds 1 without a project path", Files(1, L"", {}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InstanceFileRecordBytes(BuildInstanceFileRecords(c.files)), c.expected);
    }
}

TEST(InstanceFileRecords, ReadBackOnlyWholeWellFormedPayloads) {
    // Two records, 1048 bytes. The malformed cases cut this to 523 bytes, one short of a record,
    // and to 786, which is 524 + 262 or one and a half.
    const std::string good = ExpectedRecord(0, u"/p/a.rfpjx") + ExpectedRecord(1, u"/m/b.mp4");
    const std::vector<InstanceFile> files = ReadInstanceFileRecords(good.data(), good.size());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].kind, kInstanceFileProject);
    EXPECT_EQ(files[0].path, L"/p/a.rfpjx");
    EXPECT_EQ(files[1].kind, kInstanceFileMedia);
    EXPECT_EQ(files[1].path, L"/m/b.mp4");

    std::string unterminated = ExpectedRecord(1, u"/m/b.mp4");
    // Fills the low byte of each of the 260 units. The high bytes stay zero, so the path becomes
    // "z" throughout without a zero unit to end it.
    for (size_t i = 4; i < unterminated.size(); i += 2)
        unterminated[i] = 'z';
    struct Case {
        const char* name;
        std::string payload;
    };
    const Case malformed[] = {
        {"empty", ""},
        {"a short record", good.substr(0, 523)},
        {"a record and a half", good.substr(0, 786)},
        {"kind 2", ExpectedRecord(2, u"/m/b.mp4")},
        {"negative kind", ExpectedRecord(-1, u"/m/b.mp4")},
        {"no terminator", unterminated},
        {"an empty path", ExpectedRecord(1, u"")},
        {"a good record before a bad one", good + ExpectedRecord(7, u"/x")},
    };
    for (const Case& c : malformed) {
        SCOPED_TRACE(c.name);
        // One bad record spoils the whole payload: even the two good ones before it must not be
        // returned.
        EXPECT_TRUE(ReadInstanceFileRecords(c.payload.data(), c.payload.size()).empty());
    }
}

TEST(InstanceSemaphore, ASecondCreationFindsItUntilTheFirstIsClosed) {
    AppFolders folders;
    // Starts as true so that the check for false proves the call wrote it.
    bool other = true;
    HANDLE first = CreateInstanceSemaphore(&other);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(other);
    HANDLE second = CreateInstanceSemaphore(&other);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(other);
    // The named object lives as long as one handle to it is open, so the second must be closed too
    // before the third creation can find nothing.
    CloseHandle(second);
    CloseHandle(first);
    HANDLE third = CreateInstanceSemaphore(&other);
    EXPECT_FALSE(other) << "the first instance is gone";
    CloseHandle(third);
}

// A top-level window of the main window's class that records what reaches it.
class CRecordingMainWindow : public CWnd {
public:
    struct Received {
        UINT message;
        std::string data;
    };
    std::vector<Received> received;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_RF_BRING_TO_FRONT) {
            received.push_back({message, {}});
            return 1;
        }
        if (message == WM_COPYDATA) {
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            // The data is copied, because the memory behind WM_COPYDATA may be read only while the
            // message is being handled.
            received.push_back(
                {message, std::string(static_cast<const char*>(copy->lpData), copy->cbData)});
            return 1;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Plays the running first instance: it holds the semaphore, owns a window of the main window's
// class, and has a listener started on that window so that other processes can reach it.
class SecondInstance : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        m_folders = std::make_unique<AppFolders>();
        bool other = false;
        m_semaphore = CreateInstanceSemaphore(&other);
        WNDCLASS wc{};
        wc.lpszClassName = kMainWindowClassName;
        RegisterClass(&wc);
        ASSERT_TRUE(m_window.CreateEx(0, kMainWindowClassName, L"first", WS_POPUP, 0, 0, 50, 50,
                                      nullptr, nullptr));
        ASSERT_TRUE(m_listener.Start(m_window.GetSafeHwnd()));
    }
    void TearDown() override {
        // The listener goes before the window it was started on, and the folders stay until the
        // semaphore is closed.
        m_listener.Stop();
        m_window.DestroyWindow();
        CloseHandle(m_semaphore);
        m_folders.reset();
        WindowTest::TearDown();
    }
    std::string MakeFile(const std::string& name) {
        const std::string path = m_folders->File(name);
        std::ofstream(path) << "x";
        return path;
    }
    // Puts the program's path in front, as a process expects its own name first, and returns the
    // child's exit code. The child's messages are in m_window.received when it returns.
    int RunSecond(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), std::string(RF_TEST_PROGRAM_DIR) + "/reelforge");
        return RunChildServing(arguments);
    }

    std::unique_ptr<AppFolders> m_folders;
    HANDLE m_semaphore = nullptr;
    CRecordingMainWindow m_window;
    CInstanceWindowListener m_listener;
};

TEST_F(SecondInstance, HandsItsFilesOverAndMakesNothingOfItsOwn) {
    const std::string project = MakeFile("a.rfpjx");
    const std::string other = MakeFile("b.rfpjx");
    const std::string clip = MakeFile("c.mp4");
    const std::string picture = MakeFile("d.png");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string payload; // empty: no WM_COPYDATA
    };
    const Case cases[] = {
        {"no arguments only brings it to the front", {}, ""},
        {"two projects hand over the first",
         {project, other},
         ExpectedRecord(0, WideToUtf16(Utf8ToWide(project)))},
        {"a project and media, the project first",
         {clip, project, picture},
         ExpectedRecord(0, WideToUtf16(Utf8ToWide(project))) +
             ExpectedRecord(1, WideToUtf16(Utf8ToWide(clip))) +
             ExpectedRecord(1, WideToUtf16(Utf8ToWide(picture)))},
        {"media only", {picture}, ExpectedRecord(1, WideToUtf16(Utf8ToWide(picture)))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Records from the previous case would otherwise be counted in this one.
        m_window.received.clear();
        EXPECT_EQ(RunSecond(c.arguments), 0);
        ASSERT_FALSE(m_window.received.empty());
        // The request to come to the front arrives first, then the files in a single message,
        // however many there are.
        EXPECT_EQ(m_window.received[0].message, WM_RF_BRING_TO_FRONT);
        if (c.payload.empty()) {
            EXPECT_EQ(m_window.received.size(), 1u);
        } else {
            ASSERT_EQ(m_window.received.size(), 2u);
            EXPECT_EQ(m_window.received[1].message, static_cast<UINT>(WM_COPYDATA));
            EXPECT_EQ(m_window.received[1].data, c.payload);
        }
    }
    // The second instance touched no setting and made no folder of its own.
    EXPECT_FALSE(std::filesystem::exists(m_folders->Registry()));
    EXPECT_TRUE(std::filesystem::is_empty(m_folders->Data()));
}

TEST_F(SecondInstance, WithoutAnAnsweringWindowHandsNothingOverAndSaysSo) {
    // TearDown stops the listener and destroys the window once more, so both calls have to bear
    // being repeated.
    m_listener.Stop();
    m_window.DestroyWindow();
    CommandLineFiles files;
    files.hasFiles = 1;
    files.kinds = kCommandLineKindProject;
    files.projectPath = CString(Utf8ToWide(MakeFile("a.rfpjx")).c_str());
    EXPECT_FALSE(ForwardToRunningInstance(files));
    EXPECT_TRUE(m_window.received.empty());
}

TEST_F(SecondInstance, TheSemaphoreIsOursOnceTheRunningInstanceEnded) {
    // A wait of 0 ms is a single look. Null means that another handle still holds the semaphore;
    // otherwise the result is a handle that the caller must close.
    EXPECT_EQ(WaitForRunningInstanceToEnd(0), nullptr) << "the first still holds it";
    CloseHandle(m_semaphore);
    // Stored in the member, so TearDown closes the new handle in place of the old one.
    m_semaphore = WaitForRunningInstanceToEnd(0);
    ASSERT_NE(m_semaphore, nullptr);
    bool other = false;
    HANDLE again = CreateInstanceSemaphore(&other);
    EXPECT_TRUE(other);
    CloseHandle(again);
}

} // namespace
