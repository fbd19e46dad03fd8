// Both programs as a user who is not root: as root, a throwaway user id with no account (setpriv),
// in a home of its own; as anyone else, the test's own user. Each shows its window, and the
// folders only that user may write (the recorder's temporary folder, the editor's crash
// reports) are made in its cache folder, mode 0700, its own.
#include "platform/win/Process.h"
#include "tests/recorder/x11/X11Windows.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs each program in turn inside a scratch folder tree and checks three things: its window
// appears, it stays alive, and its private folder has the right owner and mode. The test picks the
// user id, builds the tree for that id and points the environment at it before the first start,
// because the children inherit it. Each program is killed and waited for before the next starts.
// At the end the old environment is put back, and the tree is deleted when its object goes out of
// scope.
constexpr uid_t kThrowawayUser = 64123;

// A folder tree handed to one user, removed afterwards.
class UserHome {
public:
    // On failure m_root stays empty, which Made() reports and the destructor takes as nothing to
    // delete.
    explicit UserHome(uid_t user) {
        char pattern[] = "/tmp/rf-user-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return;
        m_root = pattern;
        // mkdtemp makes the folder 0700; 0755 lets another user id pass through it to the folders
        // inside.
        chmod(m_root.c_str(), 0755);
        for (const char* sub : {"home", "home/Documents", "run", "tmp", "config", "data"}) {
            fs::create_directories(m_root + "/" + sub);
            // The mode is set explicitly because create_directories leaves it to the umask.
            chmod((m_root + "/" + sub).c_str(), 0700);
        }
        for (const auto& entry : fs::recursive_directory_iterator(m_root))
            chown(entry.path().c_str(), user, user);
        // The recursive iterator yields only what lies below m_root, so the top folder needs its
        // own chown.
        chown(m_root.c_str(), user, user);
    }
    ~UserHome() {
        std::error_code ignored;
        if (!m_root.empty())
            fs::remove_all(m_root, ignored);
    }
    std::string File(const std::string& name) const { return m_root + "/" + name; }
    bool Made() const { return !m_root.empty(); }

private:
    std::string m_root;
};

struct Owned {
    bool exists;
    uid_t owner;
    unsigned mode;
};
// lstat does not follow links, so a symbolic link at the path counts as no folder. The mask keeps
// just the permission bits: a directory's st_mode of 040700 gives 0700.
Owned OwnerOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return {false, 0, 0};
    return {true, info.st_uid, info.st_mode & 0777u};
}

TEST(NormalUser, BothProgramsRunAndKeepTheirFoldersToThemselves) {
    const bool root = geteuid() == 0;
    if (root && access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "running as root without setpriv: no other user to run the programs as";
    const uid_t user = root ? kThrowawayUser : geteuid();
    UserHome home(user);
    ASSERT_TRUE(home.Made());
    // The environment the programs start with (CChildProcess passes the test's own).
    const std::vector<std::pair<const char*, std::string>> environment = {
        {"HOME", home.File("home")},
        {"XDG_RUNTIME_DIR", home.File("run")},
        {"TMPDIR", home.File("tmp")},
        {"XDG_CONFIG_HOME", home.File("config")},
        {"XDG_DATA_HOME", home.File("data")},
        {"QOR_REGISTRY_PATH", home.File("home/registry.sqlite3")},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent"},
    };
    std::vector<std::pair<std::string, std::string>> saved;
    for (const auto& [name, value] : environment) {
        const char* old = std::getenv(name);
        // The "\x01" marks a variable that was not set, so that restoring can tell it from one set
        // to an empty string.
        saved.emplace_back(name, old ? old : "\x01");
        setenv(name, value.c_str(), 1);
    }
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const std::string oldCache = cache ? cache : "";
    // Without this variable the cache folder falls back to .cache under HOME, where the expected
    // paths below lie.
    unsetenv("XDG_CACHE_HOME");
    const auto start = [&](const char* program) {
        const std::string path = std::string(RF_TEST_PROGRAM_DIR "/") + program;
        if (!root)
            return CChildProcess::Start(path, {});
        const std::string id = std::to_string(user);
        // setpriv replaces itself with the program, so the child's pid is the program's own and
        // the kill below reaches it. Clearing the groups drops root's supplementary ones.
        return CChildProcess::Start("/usr/bin/setpriv",
                                    {"--reuid=" + id, "--regid=" + id, "--clear-groups", path});
    };
    const struct {
        const char* program;
        const char* window;
        std::string privateFolder;
    } programs[] = {
        {"reelcapture", "^Kestra Reelcapture 4$", home.File("home/.cache/KestraReelforge")},
        {"reelforge", "Kestra Reelforge",
         home.File("home/.cache/KestraCrashDumps/KestraReelforge4")},
    };
    for (const auto& p : programs) {
        SCOPED_TRACE(p.program);
        auto child = start(p.program);
        ASSERT_NE(child, nullptr);
        // An early exit also ends the wait, so the next line checks again that the child is still
        // running.
        const bool shown = Await([&] { return !FirstWindow(p.window).empty() || child->Wait(0); });
        EXPECT_TRUE(shown && !child->Wait(0)) << "the window shows and the program keeps running";
        // The folder may appear later than the window, so it is awaited before its owner and mode
        // are read.
        EXPECT_TRUE(Await([&] { return OwnerOf(p.privateFolder).exists; }, 100));
        const Owned folder = OwnerOf(p.privateFolder);
        EXPECT_EQ(folder.owner, user);
        EXPECT_EQ(folder.mode, 0700u);
        kill(child->Pid(), SIGKILL);
        child->Wait(20000);
    }
    for (const auto& [name, value] : saved) {
        if (value == "\x01")
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    if (!oldCache.empty())
        setenv("XDG_CACHE_HOME", oldCache.c_str(), 1);
}

} // namespace
