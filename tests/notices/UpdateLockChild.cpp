// update_lock_child MARKER GO MANIFEST CONTENT: takes the update repository's lock, says so in
// MARKER, waits for GO to appear, replaces MANIFEST by CONTENT and lets the lock go, as the
// message centre rewriting the update file would.
#include "notices/UpdateFolder.h"
#include "platform/win/LockFile.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    CLockFile lock(kUpdateRepositoryLockName);
    if (lock.Lock() != CLockFile::Result::Acquired)
        return 1;
    std::ofstream(argv[1]) << "locked";
    for (int tries = 0; !std::filesystem::exists(argv[2]); ++tries) {
        if (tries > 2000)
            return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::filesystem::copy_file(argv[4], argv[3], std::filesystem::copy_options::overwrite_existing);
    lock.Unlock();
    return 0;
}
