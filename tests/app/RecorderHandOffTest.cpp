// The recorder hand-off between two processes: a peer writes paths into the block and sets the
// event, the listener's thread hands each path it reads to its sink.
#include "shell/RecorderHandOff.h"

#include "platform/win/NamedEvent.h"
#include "platform/win/Process.h"
#include "platform/win/SharedMemory.h"
#include "platform/win/TextConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What the sink received, waited for by the test thread.
class Received {
public:
    void Add(const std::wstring& path) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_paths.push_back(path);
        m_changed.notify_all();
    }
    // Waits (20 s at most, so that a broken listener fails instead of hanging) until count
    // paths arrived; the paths so far.
    std::vector<std::wstring> WaitFor(size_t count) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait_for(hold, std::chrono::seconds(20), [&] { return m_paths.size() >= count; });
        return m_paths;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_paths;
};

// Opens and releases a gate between two threads.
class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    void Pass() {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [&] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
};

class RecorderHandOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int serial = 0;
        const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++serial);
        map = "QorRF3Map-test-" + tag;
        event = "QorRF3Event-test-" + tag;
        SetRecorderHandOffNames(Utf8ToWide(map), Utf8ToWide(event));
    }
    void TearDown() override {
        listener.reset();
        SetRecorderHandOffNames({}, {});
    }

    // Runs the peer to its end; its exit code.
    int Peer(const std::vector<std::string>& args) {
        std::vector<std::string> all{map, event};
        all.insert(all.end(), args.begin(), args.end());
        auto child = CChildProcess::Start(RF_HANDOFF_PEER, all);
        if (!child || !child->Wait(20000))
            return -1;
        return child->ExitCode();
    }
    // Starts the peer with a step that ends in a sleep, and waits (20 s at most) until it
    // made its ready file and sleeps.
    std::unique_ptr<CChildProcess> PeerAsleep(const std::string& step) {
        const std::string ready = testing::TempDir() + "/handoff-ready-" + map;
        std::filesystem::remove(ready);
        auto child = CChildProcess::Start(RF_HANDOFF_PEER, {map, event, step, ready});
        for (int i = 0; child && i < 2000 &&
                        !(std::filesystem::exists(ready) && ProcessState(child->Pid()) == 'S');
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::filesystem::remove(ready);
        return child;
    }
    static char ProcessState(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
    }
    static void Kill(CChildProcess& child) {
        kill(child.Pid(), SIGKILL);
        child.Wait(20000);
    }
    int Write(const std::vector<std::wstring>& paths) {
        std::vector<std::string> args{"write"};
        for (const std::wstring& path : paths)
            args.push_back(WideToUtf8(path));
        return Peer(args);
    }
    // The listener thread with a sink that records, after before(path) ran.
    void Listen(std::function<void(const std::wstring&)> before = nullptr) {
        listener = std::make_unique<CRecorderHandOffListener>();
        ASSERT_TRUE(listener->HasHandOffObjects());
        CRecorderHandOffListener* self = listener.get();
        listener->Start([this, self, before] {
            return self->Listen([this, before](const std::wstring& path) {
                if (before)
                    before(path);
                received.Add(path);
            });
        });
    }

    std::string map;
    std::string event;
    Received received;
    std::unique_ptr<CRecorderHandOffListener> listener;
};

TEST_F(RecorderHandOffTest, EachPathWrittenInTurnArrivesOnceInOrder) {
    Listen();
    const std::vector<std::wstring> paths{L"/home/u/Videos/one.mp4", L"/home/u/Videos/twö.mp4",
                                          L"/tmp/three 3.mkv"};
    for (size_t i = 0; i < paths.size(); ++i) {
        ASSERT_EQ(Write({paths[i]}), 0);
        ASSERT_EQ(received.WaitFor(i + 1).size(), i + 1);
    }
    // A marker last: a path read twice would stand before it.
    ASSERT_EQ(Write({L"/marker.mp4"}), 0);
    std::vector<std::wstring> expected = paths;
    expected.push_back(L"/marker.mp4");
    EXPECT_EQ(received.WaitFor(4), expected);
}

TEST_F(RecorderHandOffTest, TwoPathsWrittenWhileTheListenerIsBusyArriveAsTheLastOne) {
    Gate entered;
    Gate release;
    Listen([&](const std::wstring& path) {
        if (path != L"/first.mp4")
            return;
        entered.Open();
        release.Pass();
    });
    ASSERT_EQ(Write({L"/first.mp4"}), 0);
    entered.Pass();
    // The listener holds the first path in its sink while two more are written.
    ASSERT_EQ(Write({L"/second.mp4", L"/third.mp4"}), 0);
    release.Open();
    // The marker only after the third arrived: written sooner, it would replace it in the block.
    ASSERT_EQ(received.WaitFor(2).size(), 2u);
    ASSERT_EQ(Write({L"/marker.mp4"}), 0);
    const std::vector<std::wstring> got = received.WaitFor(3);
    EXPECT_EQ(got, (std::vector<std::wstring>{L"/first.mp4", L"/third.mp4", L"/marker.mp4"}));
}

TEST_F(RecorderHandOffTest, APathAnnouncedBeforeTheStartArrivesAtOnceAndOnlyTheLastOfTwo) {
    // The recorder's handles keep the objects while no editor listens.
    DWORD error = 0;
    auto block = CSharedMemory::Open(Utf8ToWide(map), kRecorderHandOffBytes, nullptr, &error);
    auto kept = CNamedEvent::Open(Utf8ToWide(event), true, false, &error);
    ASSERT_NE(block, nullptr);
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(Write({L"/home/u/a much longer earlier recording name.mp4", L"/home/u/b.mp4"}), 0);
    ASSERT_TRUE(kept->IsSet());
    Listen();
    // The marker only after the announced path arrived: written sooner, it would replace it.
    ASSERT_EQ(received.WaitFor(1).size(), 1u);
    ASSERT_EQ(Write({L"/marker.mp4"}), 0);
    EXPECT_EQ(received.WaitFor(2), (std::vector<std::wstring>{L"/home/u/b.mp4", L"/marker.mp4"}))
        << "the shorter last path, not the tail of the longer one behind it";
}

TEST_F(RecorderHandOffTest, TheLongestPathTheBlockHoldsArrivesWholeAndNoneLongerFits) {
    // 1023 units: a character outside the basic plane counts two.
    std::wstring longest = L"/";
    longest += L"\U0001F3AC";
    longest += L"é";
    while (Utf16Length(longest) < kRecorderHandOffUnits - 1 - 4)
        longest += L'a';
    longest += L".mp4";
    ASSERT_EQ(Utf16Length(longest), 1023u);
    Listen();
    ASSERT_EQ(Write({longest}), 0);
    ASSERT_EQ(received.WaitFor(1).size(), 1u);
    EXPECT_EQ(received.WaitFor(1).front(), longest);
    EXPECT_NE(Write({longest + L"x"}), 0) << "1024 units leave no room for the terminator";
    // A block filled to the end without a terminator yields all of it and no more.
    ASSERT_EQ(Peer({"fill", "1024", "b"}), 0);
    const std::vector<std::wstring> got = received.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], std::wstring(1024, L'b'));
}

TEST_F(RecorderHandOffTest, StoppingDuringAHandOffLetsItFinishAndTakesNoMore) {
    Gate entered;
    Gate release;
    std::atomic<bool> sinkDone{false};
    Listen([&](const std::wstring&) {
        entered.Open();
        release.Pass();
        sinkDone = true;
    });
    ASSERT_EQ(Write({L"/during.mp4"}), 0);
    entered.Pass();
    std::atomic<bool> finishedFirst{false};
    std::thread stopper([&] {
        listener->Stop();
        finishedFirst = sinkDone.load();
    });
    // Whether or not the stop has set quit yet, it may only return after the sink.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release.Open();
    stopper.join();
    EXPECT_TRUE(finishedFirst) << "the hand-off in progress finished before the thread ended";
    EXPECT_EQ(received.WaitFor(1), (std::vector<std::wstring>{L"/during.mp4"}));
    ASSERT_EQ(Write({L"/after.mp4"}), 0);
    EXPECT_EQ(received.WaitFor(1).size(), 1u) << "a stopped listener takes nothing";
}

TEST_F(RecorderHandOffTest, PeersThatDiedHoldingTheLockOrWaitingOnTheEventStopNoHandOff) {
    auto holder = PeerAsleep("hold");
    ASSERT_NE(holder, nullptr);
    Kill(*holder);
    auto waiter = PeerAsleep("wait");
    ASSERT_NE(waiter, nullptr);
    Kill(*waiter);
    Listen();
    ASSERT_EQ(Write({L"/after-the-dead.mp4"}), 0) << "the writer is not held by the dead peers";
    EXPECT_EQ(received.WaitFor(1), (std::vector<std::wstring>{L"/after-the-dead.mp4"}));
}

TEST_F(RecorderHandOffTest, APeerHangingOnTheLockLeavesTheEditorWithoutTheHandOffButFree) {
    // The listener opened first holds the objects; one opened while the peer hangs gets none.
    Listen();
    auto holder = PeerAsleep("hold");
    ASSERT_NE(holder, nullptr);
    auto bounded = std::async(std::launch::async, [&] {
        const bool written = WriteRecorderHandOff(L"/blocked.mp4");
        CRecorderHandOffListener late;
        const bool lateHasObjects = late.HasHandOffObjects();
        // The event still wakes the first listener, which cannot read the block and goes on.
        const bool set = Peer({"set"}) == 0;
        listener->Stop();
        return std::vector<bool>{written, lateHasObjects, set};
    });
    const bool finished = bounded.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    // Killing the holder frees whatever still waits, so that a failure does not hang the suite.
    Kill(*holder);
    ASSERT_TRUE(finished) << "a wait on the hanging peer's lock has no bound";
    EXPECT_EQ(bounded.get(), (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(received.WaitFor(0).empty());
}

TEST_F(RecorderHandOffTest, TheReaderStopsAtTheTerminatorAndAtTheBlocksEnd) {
    std::vector<unsigned char> block(kRecorderHandOffBytes + 8, 'z');
    const std::string bytes = WideToUtf16LEBytes(L"/x.mp4");
    std::copy(bytes.begin(), bytes.end(), block.begin());
    block[bytes.size()] = 0;
    block[bytes.size() + 1] = 0;
    EXPECT_EQ(ReadRecorderHandOffPath(block.data(), block.size()), L"/x.mp4");
    std::fill(block.begin(), block.end(), 'z');
    EXPECT_EQ(ReadRecorderHandOffPath(block.data(), block.size()).size(), kRecorderHandOffUnits)
        << "never past the block's 1024 units";
    EXPECT_EQ(ReadRecorderHandOffPath(block.data(), 6).size(), 3u);
}

// One user logged in twice: one runtime folder, two displays, an editor in each. Each recording
// goes to the editor of its own session, and a second start reaches the first instance of its
// own session only.
TEST_F(RecorderHandOffTest, TwoSessionsOfOneUserEachKeepTheirOwnEditor) {
    TempFolder runtime;
    chmod(runtime.Path().c_str(), 0700);
    ScopedEnv folder("XDG_RUNTIME_DIR", runtime.Path());
    ScopedEnv wayland("WAYLAND_DISPLAY", "");
    unsetenv("WAYLAND_DISPLAY");
    const std::string channel = "KestraReelforgeSessionTest-" + map;
    struct Session {
        std::string display;
        std::string out;
        std::unique_ptr<CChildProcess> editor;
    };
    Session sessions[] = {{":71", runtime.Path() + "/editor-71", nullptr},
                          {":72", runtime.Path() + "/editor-72", nullptr}};
    // The editors end with the test, also when an assertion leaves it early.
    struct EndEditors {
        Session* sessions;
        ~EndEditors() {
            for (int i = 0; i < 2; ++i)
                if (sessions[i].editor)
                    Kill(*sessions[i].editor);
        }
    } endEditors{sessions};
    const auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto waitFor = [&](const std::string& path, const std::string& text) {
        for (int i = 0; i < 2000 && read(path).find(text) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return read(path);
    };
    for (Session& s : sessions) {
        ScopedEnv display("DISPLAY", s.display);
        const std::string ready = s.out + ".ready";
        s.editor =
            CChildProcess::Start(RF_HANDOFF_PEER, {map, event, "editor", ready, s.out, channel});
        ASSERT_NE(s.editor, nullptr);
        for (int i = 0; i < 2000 && !std::filesystem::exists(ready) && !s.editor->Wait(0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(ready))
            << "the editor on " << s.display << " did not start: exit " << s.editor->ExitCode();
    }
    for (Session& s : sessions) {
        SCOPED_TRACE(s.display);
        ScopedEnv display("DISPLAY", s.display);
        EXPECT_EQ(FindRunningProgram("recorder_handoff_peer"), ProgramSearch::Running);
        ASSERT_EQ(Write({Utf8ToWide("/home/u/Videos/on" + s.display + ".mp4")}), 0);
        EXPECT_NE(waitFor(s.out, "handoff /home/u/Videos/on" + s.display + ".mp4")
                      .find("handoff /home/u/Videos/on" + s.display + ".mp4"),
                  std::string::npos);
        ASSERT_EQ(Peer({"second", channel, "started on " + s.display}), 0);
        EXPECT_NE(waitFor(s.out, "channel started on " + s.display)
                      .find("channel started on " + s.display),
                  std::string::npos);
    }
    // Nothing crossed over; every line of each file names its own display.
    for (const Session& s : sessions) {
        const std::string got = read(s.out);
        const std::string other = &s == &sessions[0] ? sessions[1].display : sessions[0].display;
        EXPECT_EQ(got.find(other), std::string::npos) << got;
    }
    {
        ScopedEnv display("DISPLAY", ":73");
        EXPECT_EQ(FindRunningProgram("recorder_handoff_peer"), ProgramSearch::NotRunning)
            << "an editor of another session does not count";
    }
}

} // namespace
