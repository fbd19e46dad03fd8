/*
 * Tests locks, instance channels, shared memory and events that processes find by name. Where a
 * second process is needed, the object is opened here first, then the helper program is run with a
 * command and its exit code is the answer. The fixture points XDG_RUNTIME_DIR at a private folder,
 * which keeps the lock files and sockets of one test away from the next. Shared memory lives
 * outside that folder, in /dev/shm, so those tests put the process id into the name instead.
 */
#include "platform/win/NamedObjects.h"

#include "platform/win/FileMapping.h"
#include "platform/win/InstanceChannel.h"
#include "platform/win/LockFile.h"
#include "platform/win/NamedEvent.h"
#include "platform/win/Process.h"
#include "platform/win/SharedMemory.h"
#include "platform/win/TextConversion.h"
#include "tests/platform/win/TempFolder.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr UINT kCopyData = 74; // WM_COPYDATA

// Writes each byte as two hex digits, high half first, so that data with zero bytes fits into a
// command-line argument; FromHex in the helper undoes it. The loop variable is unsigned because a
// negative char would give a negative index after the shift. Example: the byte 0xE9 has the halves
// 14 and 9 and becomes "e9".
std::string LowerHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Runs the peer helper to its end and returns its exit code (-1 when it did not end in time).
int RunPeer(const std::vector<std::string>& args) {
    auto child = CChildProcess::Start(RF_NAMED_OBJECT_PEER, args);
    // A missing child gives the same -1 as a wait of 20 seconds that runs out. The helper's own
    // codes are 0 to 3, so -1 cannot be mistaken for one of them.
    if (child == nullptr || !child->Wait(20000))
        return -1;
    return child->ExitCode();
}

// A name no other test run uses at the same time.
std::wstring UniqueName(const wchar_t* base) {
    // The process id sets runs apart, but not two calls within one run, so each test passes a base
    // text of its own.
    return base + std::to_wstring(getpid());
}

// Every test gets a private runtime folder of its own.
class NamedObjectsTest : public ::testing::Test {
protected:
    NamedObjectsTest() : m_runtime("XDG_RUNTIME_DIR", m_folder.Path()) {
        // RuntimeFolder() turns down a folder that others may enter, so without this mode the
        // tests would work in the fallback folder instead.
        chmod(m_folder.Path().c_str(), 0700);
    }

    // Must stay declared above m_runtime, whose initializer reads this path: members are built in
    // the order of their declaration. They are destroyed in reverse, so the folder outlives the
    // variable that names it.
    TempFolder m_folder;
    ScopedEnv m_runtime;
};

TEST_F(NamedObjectsTest, TheRuntimeFolderMustBePrivate) {
    EXPECT_EQ(rf::named::RuntimeFolder(), m_folder.Path());
    // A runtime folder that others may enter is not used; the private fallback in TMPDIR is.
    chmod(m_folder.Path().c_str(), 0755);
    TempFolder tmp;
    ScopedEnv tmpdir("TMPDIR", tmp.Path());
    // The fallback is named after the effective user id, for example rf-1000 for user 1000. The
    // call below creates it, as the stat after it shows.
    const std::string fallback = tmp.Path() + "/rf-" + std::to_string(geteuid());
    EXPECT_EQ(rf::named::RuntimeFolder(), fallback);
    struct stat info {};
    ASSERT_EQ(stat(fallback.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A fallback folder that someone else prepared open is refused.
    chmod(fallback.c_str(), 0777);
    // With the runtime folder at 0755 and the fallback at 0777 no choice is left, and the empty
    // string says so.
    EXPECT_EQ(rf::named::RuntimeFolder(), "");
}

TEST_F(NamedObjectsTest, WindowsObjectNamesBecomeFileNames) {
    struct Case {
        const wchar_t* name;
        std::string expected;
    };
    // The Global and Local prefixes are dropped, and slashes of either kind that remain become
    // underscores, so that the result is a single path component. Spaces and the exclamation mark
    // stay. The name ".." has its first dot replaced, since as it stands it would mean the parent
    // folder.
    const Case cases[] = {
        {L"KestraReelforgeInstance4", "KestraReelforgeInstance4"},
        {L"QorSCInstance 4!", "QorSCInstance 4!"},
        {L"Global\\hr2_silent_check_for_updates", "hr2_silent_check_for_updates"},
        {L"Local\\HR2LogMutex", "HR2LogMutex"},
        {L"a/b\\c", "a_b_c"},
        {L"..", "_.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name));
        EXPECT_EQ(rf::named::ObjectFileName(c.name), c.expected);
    }
}

TEST_F(NamedObjectsTest, NamesBelongToTheSessionsDisplayUnlessGlobal) {
    struct Case {
        const char* wayland;
        const char* x11;
        const wchar_t* name;
        std::string expected;
    };
    // The expected form is "s", the display, a dash and the object name. The Wayland display wins
    // when both are set, slashes in it become underscores, and with neither set there is no
    // prefix. So /run/user/7/wayland-1 turns into s_run_user_7_wayland-1. A Global name skips the
    // display and is the same in each session of the user.
    const Case cases[] = {
        {nullptr, nullptr, L"QorRF3Map", "QorRF3Map"},
        {nullptr, ":0", L"QorRF3Map", "s:0-QorRF3Map"},
        {nullptr, ":1", L"Local\\HR2LogMutex", "s:1-HR2LogMutex"},
        {"wayland-0", ":0", L"QorRF3Map", "swayland-0-QorRF3Map"},
        {"/run/user/7/wayland-1", nullptr, L"QorRF3Map", "s_run_user_7_wayland-1-QorRF3Map"},
        {"wayland-0", ":0", L"Global\\hr2_silent_check_for_updates",
         "hr2_silent_check_for_updates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.name) + " on " + (c.wayland ? c.wayland : "-") + " / " +
                     (c.x11 ? c.x11 : "-"));
        // ScopedEnv gets an empty text where the case has null, and the unsetenv calls below then
        // take the variable away, because set but empty and not set are two different states.
        ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland ? c.wayland : "");
        ScopedEnv x11("DISPLAY", c.x11 ? c.x11 : "");
        if (!c.wayland)
            unsetenv("WAYLAND_DISPLAY");
        if (!c.x11)
            unsetenv("DISPLAY");
        EXPECT_EQ(rf::named::SessionObjectName(c.name), c.expected);
        // Shared memory names lie in one space for all users, hence the user id: for user 1000 and
        // display :0, QorRF3Map becomes /rf-1000-s:0-QorRF3Map. A path in the runtime folder needs
        // no id, as that folder belongs to one user.
        EXPECT_EQ(rf::named::SharedMemoryName(c.name),
                  "/rf-" + std::to_string(geteuid()) + "-" + c.expected);
        EXPECT_EQ(rf::named::RuntimeObjectPath(c.name), m_folder.Path() + "/" + c.expected);
    }
}

TEST_F(NamedObjectsTest, ASecondProcessSeesTheInstanceLockHeldUntilItIsReleased) {
    const std::wstring name = L"KestraReelforgeInstance4";
    CLockFile lock(name);
    ASSERT_EQ(lock.TryLock(), CLockFile::Result::Acquired);
    struct stat info {};
    ASSERT_EQ(stat(lock.Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_EQ(RunPeer({"lock", WideToUtf8(name)}), 1);
    // Another object in this process is another holder too.
    CLockFile second(name);
    EXPECT_EQ(second.TryLock(), CLockFile::Result::HeldElsewhere);
    // A shared request is turned down like an exclusive one while another object holds the lock
    // exclusively.
    EXPECT_EQ(second.TryLockShared(), CLockFile::Result::HeldElsewhere);

    // The lock object stays alive after this, so it is Unlock() and not the destructor that lets
    // the helper in.
    lock.Unlock();
    EXPECT_EQ(RunPeer({"lock", WideToUtf8(name)}), 0);
    // The peer has ended, and the kernel dropped its lock with it.
    EXPECT_EQ(second.TryLock(), CLockFile::Result::Acquired);
}

TEST_F(NamedObjectsTest, AWaitingLockIsTakenOnceTheHolderReleasesIt) {
    CLockFile holder(L"HR2LogMutex");
    CLockFile waiter(L"HR2LogMutex");
    ASSERT_EQ(holder.Lock(), CLockFile::Result::Acquired);
    // Starts as Failed, so the check below can pass only when the thread has written a result.
    CLockFile::Result result = CLockFile::Result::Failed;
    // The thread may reach Lock() before or after the release below, and both orders must end in
    // Acquired, so the outcome does not hang on timing. The join has to come before result is
    // read, since the thread writes it without any guard.
    std::thread thread([&] { result = waiter.Lock(); });
    holder.Unlock();
    thread.join();
    EXPECT_EQ(result, CLockFile::Result::Acquired);
    // The lock has passed to the waiter, so the former holder is now the one turned away.
    EXPECT_EQ(holder.TryLock(), CLockFile::Result::HeldElsewhere);
}

TEST_F(NamedObjectsTest, WithoutAUsableRuntimeFolderALockFails) {
    chmod(m_folder.Path().c_str(), 0755);
    TempFolder tmp;
    ScopedEnv tmpdir("TMPDIR", tmp.Path());
    // Prepares the fallback so that it is refused as well. The umask cuts the mode given to mkdir,
    // for example 0777 to 0755 under umask 022, so the chmod after it sets the full mode.
    mkdir((tmp.Path() + "/rf-" + std::to_string(geteuid())).c_str(), 0777);
    chmod((tmp.Path() + "/rf-" + std::to_string(geteuid())).c_str(), 0777);
    CLockFile lock(L"KestraReelforgeInstance4");
    // The constructor does not throw without a folder but leaves an object that is not open. Its
    // TryLock() gives Failed and not HeldElsewhere, so a caller can tell a broken setup from a
    // running instance.
    EXPECT_FALSE(lock.IsOpen());
    EXPECT_EQ(lock.TryLock(), CLockFile::Result::Failed);
}

// Builds one record of 524 bytes: a kind of 4 bytes, then 520 bytes for the path in UTF-16LE,
// which is room for 260 units. The unused rest stays zero, so a path of up to 259 units ends in a
// terminator. The caller must pass a path that fits.
std::string InstanceFileRecord(int32_t kind, const std::wstring& path) {
    std::string record(524, '\0');
    std::memcpy(record.data(), &kind, 4); // little-endian on this machine
    const std::string units = WideToUtf16LEBytes(path);
    std::memcpy(record.data() + 4, units.data(), units.size());
    return record;
}

TEST_F(NamedObjectsTest, ARecordFromASecondProcessArrivesByteForByte) {
    CInstanceChannelListener listener;
    ASSERT_TRUE(listener.Listen(L"KestraReelforge4MainWindow"));
    const std::string path = rf::named::RuntimeObjectPath(L"KestraReelforge4MainWindow");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Two records back to back, 1048 bytes with many zeros among them, can arrive whole only if
    // the channel goes by length and does not stop at a zero.
    const std::string records =
        InstanceFileRecord(0, L"/home/u/Projects/Film \u00e9t\u00e9.rfpjx") +
        InstanceFileRecord(1, L"/home/u/Videos/clip.mp4");
    // Started without waiting for its end: the helper needs an answer before it exits, and that
    // answer comes from ServeOne() in this process. RunPeer() would block here until its time ran
    // out.
    auto sender = CChildProcess::Start(RF_NAMED_OBJECT_PEER,
                                       {"send", "KestraReelforge4MainWindow", LowerHex(records)});
    ASSERT_NE(sender, nullptr);
    ChannelMessage received;
    ASSERT_EQ(listener.ServeOne(20000,
                                [&](const ChannelMessage& message) {
                                    received = message;
                                    // The helper exits with 0 only when the answer it gets back is
                                    // 1.
                                    return LRESULT{1};
                                }),
              CInstanceChannelListener::Result::Handled);
    ASSERT_TRUE(sender->Wait(20000));
    EXPECT_EQ(sender->ExitCode(), 0);
    EXPECT_EQ(received.message, kCopyData);
    EXPECT_EQ(received.dwData, 0u);
    ASSERT_EQ(received.data.size(), 2u * 524u);
    EXPECT_EQ(received.data, records);
}

TEST_F(NamedObjectsTest, APeerOfAnotherUserIsRefused) {
    // The check itself, on a connected pair: our own id passes, any other fails.
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    EXPECT_TRUE(IsChannelPeerAllowed(pair[0], geteuid()));
    EXPECT_FALSE(IsChannelPeerAllowed(pair[0], geteuid() + 1));
    close(pair[0]);
    close(pair[1]);

    // A listener for another user refuses us, and our sender gets no answer.
    CInstanceChannelListener listener;
    // Listening on behalf of another user id makes our own child the foreign peer, so the test
    // needs no second account.
    ASSERT_TRUE(listener.Listen(L"KestraReelcapture4MainWindow", geteuid() + 1));
    auto sender =
        CChildProcess::Start(RF_NAMED_OBJECT_PEER, {"send", "KestraReelcapture4MainWindow", "00"});
    ASSERT_NE(sender, nullptr);
    bool handlerRan = false;
    EXPECT_EQ(listener.ServeOne(20000,
                                [&](const ChannelMessage&) {
                                    handlerRan = true;
                                    return LRESULT{1};
                                }),
              CInstanceChannelListener::Result::RefusedPeer);
    // The peer is checked before the handler is called, so nothing from a refused sender reaches
    // it.
    EXPECT_FALSE(handlerRan);
    ASSERT_TRUE(sender->Wait(20000));
    EXPECT_NE(sender->ExitCode(), 0);
}

TEST_F(NamedObjectsTest, ALiveListenerKeepsItsNameAndADeadOnesSocketIsReplaced) {
    const std::string path = rf::named::RuntimeObjectPath(L"KestraReelforge4MainWindow");
    {
        // What a crashed instance leaves: a bound socket file nobody listens on.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Closing the socket does not remove the file that bind() made, so the path is still taken
        // when the first listener starts.
        close(fd);
    }
    CInstanceChannelListener first;
    EXPECT_TRUE(first.Listen(L"KestraReelforge4MainWindow"));
    CInstanceChannelListener second;
    EXPECT_FALSE(second.Listen(L"KestraReelforge4MainWindow"));
    // The second listener's probe reached the first as a connection that says nothing.
    const auto answer = [](const ChannelMessage&) { return LRESULT{0}; };
    // A limit of 0 is enough, because the probe is already waiting in the queue. It closed without
    // sending a record and so counts as BadMessage; the next call finds no connection and times
    // out.
    EXPECT_EQ(first.ServeOne(0, answer), CInstanceChannelListener::Result::BadMessage);
    EXPECT_EQ(first.ServeOne(0, answer), CInstanceChannelListener::Result::TimedOut);
}

TEST_F(NamedObjectsTest, APeerTricklingItsRecordIsCutOffAtOneLimitForTheWholeRecord) {
    const std::wstring name = UniqueName(L"TrickleChannel");
    CInstanceChannelListener listener;
    ASSERT_TRUE(listener.Listen(name));
    // A byte every 400 ms: each read alone is well within the limit, the record as a whole
    // (a 32-byte header and 8 bytes of data) is far beyond it.
    std::thread peer([path = rf::named::RuntimeObjectPath(name)] {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return;
        }
        std::string record(32 + 8, '\0');
        const std::uint32_t header[] = {0x31434652u, kCopyData};
        std::memcpy(record.data(), header, sizeof header);
        // The header is filled by offset, and this is the low byte of a little-endian field. The
        // value must match the 8 bytes that follow the 32-byte header.
        record[24] = 8; // payload size
        // Sent to its end, the record would take 40 times 400 ms, which is 16 seconds and less
        // than the 20 seconds given to ServeOne(). A BadMessage therefore has to come from a
        // shorter limit inside the channel.
        for (char byte : record) {
            // MSG_NOSIGNAL turns a send to a closed connection into an error return. Without it,
            // SIGPIPE would end the whole test program once the listener hangs up.
            if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        close(fd);
    });
    int handled = 0;
    const auto result = listener.ServeOne(20000, [&](const ChannelMessage&) {
        ++handled;
        return LRESULT{1};
    });
    peer.join();
    EXPECT_EQ(result, CInstanceChannelListener::Result::BadMessage);
    EXPECT_EQ(handled, 0);
}

TEST_F(NamedObjectsTest, NoListenerMeansTheSendFails) {
    // Any value that is not a likely answer will do: finding 7 again below shows that a failed
    // send leaves the result untouched.
    LRESULT result = 7;
    EXPECT_FALSE(
        SendToInstanceChannel(L"NobodyListensHere", ChannelMessage{1262, 0, 0, {}}, &result));
    EXPECT_EQ(result, 7);
}

TEST_F(NamedObjectsTest, SharedMemoryWrittenByOneProcessIsReadByAnother) {
    const std::wstring name = UniqueName(L"QorRF3Map-");
    DWORD error = 0;
    // Has to stay open while the helper runs, since the memory goes away with its last user.
    auto memory = CSharedMemory::Open(name, 2048, nullptr, &error);
    ASSERT_NE(memory, nullptr) << error;
    EXPECT_FALSE(memory->Existed());
    struct stat info {};
    ASSERT_EQ(stat(("/dev/shm" + rf::named::SharedMemoryName(name)).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The length is given so that the zero at the end becomes part of the string: 24 characters of
    // path and the terminator make 25 units, or 50 bytes. Without it the constructor would stop
    // before the zero.
    const std::string text = WideToUtf16LEBytes(std::wstring(L"/home/u/Videos/rec 1.mp4\0", 25));
    std::memcpy(memory->Data(), text.data(), text.size());
    EXPECT_EQ(RunPeer({"shm-check", WideToUtf8(name), "2048", LowerHex(text)}), 0);
    // A different text must give 1, which shows that the 0 above came from a real comparison.
    EXPECT_EQ(RunPeer({"shm-check", WideToUtf8(name), "2048", LowerHex("other")}), 1);

    const std::string reply = WideToUtf16LEBytes(L"from the peer");
    EXPECT_EQ(RunPeer({"shm-write", WideToUtf8(name), "2048", LowerHex(reply)}), 0);
    // Read through the view that was opened before the helper wrote, so a change by another
    // process shows up without opening the memory again.
    EXPECT_EQ(std::string(static_cast<const char*>(memory->Data()), reply.size()), reply);
}

TEST_F(NamedObjectsTest, SharedMemoryGoesAwayWithItsLastUser) {
    const std::wstring name = UniqueName(L"QorRF3Map-gone-");
    DWORD error = 0;
    {
        // The two objects share one piece of memory for the length of this block. Leaving the
        // block drops the last user, so the name is free again when fresh is opened.
        auto first = CSharedMemory::Open(name, 64, nullptr, &error);
        ASSERT_NE(first, nullptr);
        auto second = CSharedMemory::Open(name, 64, nullptr, &error);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(second->Existed());
        std::memset(first->Data(), 0x5A, 64);
        // Index 63 is the last of the 64 bytes, so sharing is checked up to the end of the object.
        EXPECT_EQ(static_cast<const unsigned char*>(second->Data())[63], 0x5A);
        // A larger view than the object has is refused.
        EXPECT_EQ(CSharedMemory::Open(name, 65, nullptr, &error), nullptr);
        EXPECT_EQ(error, ERROR_INVALID_PARAMETER);
    }
    auto fresh = CSharedMemory::Open(name, 64, nullptr, &error);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->Existed());
    // A zero where 0x5A had been written shows new memory, not the old bytes under the same name.
    EXPECT_EQ(static_cast<const unsigned char*>(fresh->Data())[63], 0);
}

TEST_F(NamedObjectsTest, TheFileMappingCallsShareTheBytesAndTellAnExistingName) {
    const std::wstring name = UniqueName(L"QorRF3Map-win32-");
    // INVALID_HANDLE_VALUE asks for memory without a file behind it. The size comes as a high and
    // a low half, here 0 and 2048.
    HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2048, name.c_str());
    ASSERT_NE(mapping, nullptr);
    // Both a new and an existing name give a good handle, so only GetLastError() tells them apart,
    // and it has to be read before another call changes it.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    auto* view = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 2048));
    ASSERT_NE(view, nullptr);
    std::memcpy(view, "hand-off", 8);

    HANDLE again =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2048, name.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Closing the second handle must not end the mapping: the helper still finds the bytes next,
    // through what the first handle and its view keep alive.
    CloseHandle(again);
    EXPECT_EQ(RunPeer({"shm-check", WideToUtf8(name), "2048", LowerHex("hand-off")}), 0);

    // The view outlives the handle, as on Windows.
    EXPECT_TRUE(CloseHandle(mapping));
    EXPECT_EQ(std::string(view, 8), "hand-off");
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_FALSE(UnmapViewOfFile(view));

    // A mapping without a name is refused with an error of its own.
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2048, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(NamedObjectsTest, TheManualResetEventWakesAWaiterInAnotherProcessAndStaysSet) {
    const std::wstring name = UniqueName(L"QorRF3Event-");
    DWORD error = 0;
    // The first flag asks for manual reset, the second gives the state a new event starts in, here
    // not set.
    auto event = CNamedEvent::Open(name, true, false, &error);
    ASSERT_NE(event, nullptr) << error;
    EXPECT_FALSE(event->IsSet());

    // Left running, so that Set() below happens while the helper is blocked in its wait.
    auto waiter =
        CChildProcess::Start(RF_NAMED_OBJECT_PEER, {"event-wait", WideToUtf8(name), "20000"});
    ASSERT_NE(waiter, nullptr);
    // The waiter is still waiting: nothing has set the event yet.
    EXPECT_FALSE(waiter->Wait(100));
    event->Set();
    ASSERT_TRUE(waiter->Wait(20000));
    EXPECT_EQ(waiter->ExitCode(), 0);

    // Manual reset: still set for us and for the next waiter, until reset.
    EXPECT_TRUE(event->IsSet());
    EXPECT_TRUE(event->Wait(0));
    EXPECT_EQ(RunPeer({"event-wait", WideToUtf8(name), "0"}), 0);
    event->Reset();
    EXPECT_FALSE(event->Wait(0));
    // Code 1 is a wait that ran out after 50 ms; 2 would mean that the helper could not open the
    // event at all.
    EXPECT_EQ(RunPeer({"event-wait", WideToUtf8(name), "50"}), 1);
}

TEST_F(NamedObjectsTest, AnAutoResetEventReleasesOneWaitAndResetsItself) {
    DWORD error = 0;
    auto event = CNamedEvent::Open(UniqueName(L"AutoEvent-"), false, true, &error);
    ASSERT_NE(event, nullptr);
    // The event was opened already set. This wait uses the signal up, and the next one, with no
    // Set() in between, finds none.
    EXPECT_TRUE(event->Wait(0));
    EXPECT_FALSE(event->Wait(0));
    EXPECT_FALSE(event->IsSet());
}

TEST_F(NamedObjectsTest, OpeningAnExistingEventKeepsItsState) {
    const std::wstring name = UniqueName(L"QorRF3Event-kept-");
    DWORD error = 0;
    auto first = CNamedEvent::Open(name, true, false, &error);
    ASSERT_NE(first, nullptr);
    first->Set();
    // This call asks for an event that is not set, but the start state counts only for a new one,
    // so the signal given through the first object remains.
    auto second = CNamedEvent::Open(name, true, false, &error);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->Existed());
    EXPECT_TRUE(second->IsSet());
}

} // namespace
