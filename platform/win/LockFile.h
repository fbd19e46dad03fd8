// Named locks between processes of one user: an flock'ed file in the runtime folder. It stands
// for the named semaphores and mutexes of the programs (the single-instance semaphore, the
// update and log mutexes). The kernel releases the lock of a process that dies.
#pragma once

#include <string>
#include <string_view>

class CLockFile {
public:
    enum class Result { Acquired, HeldElsewhere, Failed };

    // Opens (creating, mode 0600) the lock file of that object name; no lock is taken yet.
    // Each object has its own open file description, so two objects exclude each other even
    // inside one process.
    explicit CLockFile(std::wstring_view name);
    ~CLockFile();
    CLockFile(const CLockFile&) = delete;
    CLockFile& operator=(const CLockFile&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }

    // Exclusive, without waiting: HeldElsewhere while another holder has it.
    Result TryLock();
    // Exclusive, waiting as long as it takes.
    Result Lock();
    // Shared, without waiting: HeldElsewhere while someone holds it exclusively.
    Result TryLockShared();
    void Unlock();

private:
    Result Take(int operation);

    std::string m_path;
    int m_fd = -1;
};
