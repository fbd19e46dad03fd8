// The store over files that are damaged, busy or out of reach.
#include "platform/win/RegistryStore.h"

#include "platform/win/Registry.h"
#include "tests/platform/win/FileSystemTop.h"
#include "tests/platform/win/KillHarness.h"
#include "tests/platform/win/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace rf::registry;

// Gives the value's bytes as they lie in memory, the form in which the store takes and returns
// data. The length is passed explicitly because a small number such as 7 contains zero bytes, at
// which a plain C string would end.
std::string Dword(DWORD value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Runs SQL on the store's file with a connection of its own.
void RawExec(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    // The message stays null on success, which sqlite3_free accepts.
    sqlite3_free(message);
    sqlite3_close(db);
}

// The loop is made by giving the topmost key its own grandchild as parent, behind the store's
// back. Deleting and emptying walk down the tree and would go round forever, so both must stop
// with ERROR_BADDB.
TEST(RegistryStoreTest, AParentLoopIsRefusedAsDamageInsteadOfWalkedForever) {
    TempFolder folder;
    const std::string path = folder.File("registry.sqlite3");
    KeyId top = 0, bottom = 0;
    {
        CRegistryStore store(path);
        bool created = false;
        ASSERT_EQ(store.CreateKey(kCurrentUserRoot, {L"A", L"B", L"C"}, &bottom, &created),
                  ERROR_SUCCESS);
        ASSERT_EQ(store.FindKey(kCurrentUserRoot, {L"A"}, &top), ERROR_SUCCESS);
        ASSERT_EQ(store.SetValue(bottom, L"kept", REG_DWORD, Dword(7)), ERROR_SUCCESS);
    }
    // A -> B -> C -> A: every row is well formed, so the file passes its integrity check.
    RawExec(path, "UPDATE reg_keys SET parent=" + std::to_string(bottom) +
                      " WHERE id=" + std::to_string(top));
    CRegistryStore store(path);
    // The complaint goes to standard error, so the capture has to begin before the two refused
    // calls.
    testing::internal::CaptureStderr();
    EXPECT_EQ(store.DeleteKey(top, true), ERROR_BADDB);
    EXPECT_EQ(store.EmptyKey(bottom), ERROR_BADDB);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("its own ancestor"), std::string::npos) << log;
    // Nothing was deleted, and the lock was given back: a later write goes through.
    DWORD type = 0;
    std::string data;
    EXPECT_EQ(store.QueryValue(bottom, L"kept", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(store.SetValue(bottom, L"later", REG_DWORD, Dword(8)), ERROR_SUCCESS);
}

TEST(RegistryStoreTest, AStoreThatCannotBeOpenedRefusesChangesInsteadOfDroppingThem) {
    TempFolder folder;
    // A regular file where the store's folder should be: no file can be made below it.
    std::ofstream(folder.File("blocked")) << "not a folder";
    const std::string path = folder.File("blocked/registry.sqlite3");
    testing::internal::CaptureStderr();
    CRegistryStore store(path);
    const std::string log = testing::internal::GetCapturedStderr();
    // A constructor has no result to return, so the log naming the path is where the failure first
    // shows.
    EXPECT_NE(log.find(path), std::string::npos) << log;
    KeyId key = 0;
    bool created = false;
    // Changes fail with ERROR_CANTWRITE, so the caller learns that nothing was kept. The read
    // below answers as it would for a value that does not exist.
    EXPECT_EQ(store.CreateKey(kCurrentUserRoot, {L"Software"}, &key, &created), ERROR_CANTWRITE);
    EXPECT_EQ(store.SetValue(kCurrentUserRoot, L"ThemeID", REG_DWORD, Dword(1)), ERROR_CANTWRITE);
    DWORD type = 0;
    std::string data;
    EXPECT_EQ(store.QueryValue(kCurrentUserRoot, L"ThemeID", &type, &data), ERROR_FILE_NOT_FOUND);
}

// Returns the permission bits without the file type. A file that cannot be examined gives 0, which
// fails every comparison with an expected mode here.
mode_t ModeOf(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0;
}

TEST(RegistryStoreTest, TheStoreAndItsJournalsAreTheOwnersAloneAndTightenedWhenFoundLooser) {
    // A generous mask: the store must not rely on the caller's.
    const mode_t oldMask = umask(0);
    TempFolder folder;
    const std::string fresh = folder.File("fresh/Qor Systems/registry.sqlite3");
    {
        // The modes are read while the store is open, because SQLite normally removes the -wal and
        // -shm files when the last connection closes.
        CRegistryStore store(fresh);
        ASSERT_EQ(store.SetValue(kCurrentUserRoot, L"ThemeID", REG_DWORD, Dword(3)), ERROR_SUCCESS);
        EXPECT_EQ(ModeOf(fresh), 0600u);
        EXPECT_EQ(ModeOf(fresh + "-wal"), 0600u);
        EXPECT_EQ(ModeOf(fresh + "-shm"), 0600u);
        EXPECT_EQ(ModeOf(std::filesystem::path(fresh).parent_path()), 0700u);
    }
    // A store an older run left open to everyone, its journals too.
    const std::string loose = folder.File("loose/registry.sqlite3");
    std::filesystem::create_directories(folder.File("loose"));
    RawExec(loose, "PRAGMA journal_mode=WAL; CREATE TABLE t(x);");
    // SQLite in WAL mode makes no such file itself, so an empty one is put there to have its mode
    // tightened.
    std::ofstream(loose + "-journal") << "";
    // Which of the journals exist at this point depends on how SQLite closed the file, so absent
    // ones are skipped, here and in the check after the store is closed.
    for (const std::string& file :
         {folder.File("loose"), loose, loose + "-wal", loose + "-shm", loose + "-journal"})
        if (std::filesystem::exists(file))
            chmod(file.c_str(), std::filesystem::is_directory(file) ? 0755 : 0644);
    testing::internal::CaptureStderr();
    {
        CRegistryStore store(loose);
        ASSERT_EQ(store.SetValue(kCurrentUserRoot, L"ThemeID", REG_DWORD, Dword(3)), ERROR_SUCCESS);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    umask(oldMask);
    EXPECT_EQ(ModeOf(folder.File("loose")), 0700u);
    for (const std::string& file : {loose, loose + "-wal", loose + "-shm", loose + "-journal"}) {
        if (std::filesystem::exists(file)) {
            EXPECT_EQ(ModeOf(file), 0600u) << file;
        }
    }
    // The log must name both the mode found and the new one, for the file and for its folder.
    EXPECT_NE(log.find("\"" + loose + "\" was open to others (mode 0644); now 0600"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("\"" + folder.File("loose") + "\" was open to others (mode 0755); now 0700"),
              std::string::npos)
        << log;
}

// The store closes its parent folder to others, as the test before shows. Here that folder is "/",
// and a mode of 0700 on it would shut every other user out of the file system.
TEST(RegistryStoreTest, AStoreAtTheTopOfTheFileSystemLeavesTheTopOpenToOthers) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a process a file system top of its own";
    TempFolder top;
    ASSERT_EQ(chmod(top.Path().c_str(), 0755), 0);
    // The function's own result comes back as the status: 1 if the write failed, 2 if the top's
    // mode changed, 0 if all is well.
    const int status = RunWithFileSystemTopAt(top.Path(), [] {
        {
            CRegistryStore store("/registry.sqlite3");
            if (store.SetValue(kCurrentUserRoot, L"ThemeID", REG_DWORD, Dword(3)) != ERROR_SUCCESS)
                return 1;
        }
        return FileSystemTopMode() == 0755 ? 0 : 2;
    });
    EXPECT_EQ(status, 0) << "1: the value was not kept; 2: the top was closed";
    EXPECT_EQ(ModeOf(top.Path()), 0755u);
    EXPECT_EQ(ModeOf(top.File("registry.sqlite3")), 0600u) << "the store's own file is private";
}

TEST(RegistryStoreTest, AGoodStoreIsNotMovedAsideWhenNoFileDescriptorIsFree) {
    TempFolder folder;
    const std::string path = folder.File("registry.sqlite3");
    {
        // The good store is written and closed first, so the child finds a sound file that it
        // merely cannot open.
        CRegistryStore store(path);
        ASSERT_EQ(store.SetValue(kCurrentUserRoot, L"ThemeID", REG_DWORD, Dword(3)), ERROR_SUCCESS);
    }
    // The limit is set in a forked child, since it would otherwise also starve the test program.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The lowest free descriptor becomes the limit: every open from here on fails.
        const int next = dup(0);
        close(next);
        // If dup gave 3, the limit becomes 3 and only descriptors 0 to 2 are allowed, all of them
        // already in use.
        const rlimit limit{static_cast<rlim_t>(next), static_cast<rlim_t>(next)};
        setrlimit(RLIMIT_NOFILE, &limit);
        CRegistryStore starved(path);
        const bool refused =
            starved.SetValue(kCurrentUserRoot, L"ThemeID", REG_DWORD, Dword(4)) == ERROR_CANTWRITE;
        // _exit leaves at once, so the child neither runs on into the remaining tests nor performs
        // the parent's clean-up at exit.
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A store judged damaged is renamed with ".corrupt-" in its name; finding one would mean that
    // a shortage of descriptors was mistaken for damage.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos)
            << entry.path();
    CRegistryStore store(path);
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(store.QueryValue(kCurrentUserRoot, L"ThemeID", &type, &data), ERROR_SUCCESS);
    // The value is still 3 because the child's attempt to write 4 was refused.
    EXPECT_EQ(data, Dword(3));
}

TEST(RegistryStoreTest, AStoreLockedWhileItSwitchesToWalOpensOnceTheLockIsGone) {
    TempFolder folder;
    const std::string path = folder.File("registry.sqlite3");
    // A store in the old journal mode whose write lock another connection holds for a moment,
    // as a second process starting at the same time does. The switch to WAL reads first and
    // then needs the write lock: SQLite answers busy at once, without waiting.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // The table is committed on its own; BEGIN IMMEDIATE then takes the write lock and leaves the
    // transaction open.
    ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE t(x); BEGIN IMMEDIATE; INSERT INTO t VALUES(1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The thread takes over the connection: it commits after 300 milliseconds and closes it, and
    // the test does not touch the pointer again.
    std::thread release([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    });
    {
        // The store is opened while the lock is normally still held, so it has to try again until
        // the commit instead of giving up.
        CRegistryStore store(path);
        EXPECT_EQ(store.SetValue(kCurrentUserRoot, L"ThemeID", REG_DWORD, Dword(5)), ERROR_SUCCESS);
    }
    // A thread still joinable when destroyed would end the program, and joining also makes sure
    // the other connection is closed.
    release.join();
    // Reading through a second store shows that the value reached the file.
    CRegistryStore store(path);
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(store.QueryValue(kCurrentUserRoot, L"ThemeID", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Dword(5));
}

// Each round starts the writer, kills it at some moment and then compares its list of acknowledged
// numbers with the store. The writer deletes only its large "b" values, so every acknowledged "v"
// value must still be there.
TEST(RegistryStoreTest, AWriterKilledAtRandomMomentsNeverLosesAWriteTheStoreReportedSaved) {
    TempFolder folder;
    const std::string path = folder.File("registry.sqlite3");
    const std::string acks = folder.File("acknowledged");
    // The writer's arguments hold just the acknowledgement file and the first number, so it learns
    // the store's path from the environment.
    ScopedEnv store("QOR_REGISTRY_PATH", path);
    // Shared by both functions below: the check moves it on, and the next round's arguments take
    // it from there.
    long next = 0;
    KillPlan plan;
    plan.rounds = 40;
    plan.seed = 20261217;
    KillAtRandomMoments(
        RF_REGISTRY_CHURN,
        [&](int) {
            return std::vector<std::string>{acks, std::to_string(next)};
        },
        plan,
        [&](int) {
            // The writer appends to the list across rounds, so each check covers the writes of all
            // earlier rounds as well.
            std::set<long> acknowledged;
            std::ifstream in(acks);
            for (long n; in >> n;)
                acknowledged.insert(n);
            for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
                ASSERT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos)
                    << "the store was damaged and moved aside";
            // On a busy machine a writer may be killed before its first write, in any round;
            // the run as a whole must still have saved something (checked at the end).
            if (acknowledged.empty())
                return;
            CRegistryStore reopened(path);
            KeyId key = 0;
            ASSERT_EQ(
                reopened.FindKey(kCurrentUserRoot, {L"Software", L"Qor Systems", L"Churn"}, &key),
                ERROR_SUCCESS);
            int lost = 0;
            // A value counts as lost if it is missing and also if its bytes are not those of its
            // number.
            for (long n : acknowledged) {
                DWORD type = 0;
                std::string data;
                if (reopened.QueryValue(key, L"v" + std::to_wstring(n), &type, &data) !=
                        ERROR_SUCCESS ||
                    data != Dword(static_cast<DWORD>(n)))
                    ++lost;
            }
            EXPECT_EQ(lost, 0) << "of " << acknowledged.size() << " acknowledged writes";
            // The set is sorted, so its last element is the highest number: after 0 to 57 the next
            // writer begins at 58. If 58 was saved but not yet acknowledged, it is simply written
            // again with the same value.
            next = *acknowledged.rbegin() + 1;
        });
    EXPECT_GT(next, 0) << "no writer saved anything in any round";
}

} // namespace
