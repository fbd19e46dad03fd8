// CLUTFileCheckWorker: one pass over the colour-LUT page's remembered files on a thread of its
// own. It snapshots the entries under the page's list lock, then asks the file system for each
// entry's path in key order, marks the entry present or missing and posts 6046 with the key to
// the page's window. A stop flag ends it before the next entry; destroying it waits for the
// pass to end and joins the thread.
#pragma once

#include "platform/win/WinTypes.h"
#include "properties/RecentLUTs.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// 6046: a worker examined the entry whose key is wParam.
constexpr UINT WM_LUT_FILE_CHECKED = WM_USER + 5022;

using LUTEntryMap = std::map<std::int64_t, std::shared_ptr<RecentLUTInfo>>;
using LUTStopFlag = std::shared_ptr<std::atomic<bool>>;

class CLUTFileCheckWorker {
public:
    // Runs before each file-system call on the worker's thread (tests hold a pass there).
    using CheckHook = std::function<void(const std::wstring& path, const std::atomic<bool>& stop)>;

    // Starts the pass at once. The lock and the map outlive the worker (the page destroys its
    // workers before them).
    CLUTFileCheckWorker(HWND page, std::mutex& listLock, const LUTEntryMap& entries,
                        LUTStopFlag stop);
    ~CLUTFileCheckWorker();
    CLUTFileCheckWorker(const CLUTFileCheckWorker&) = delete;
    CLUTFileCheckWorker& operator=(const CLUTFileCheckWorker&) = delete;

    bool IsDone() const;

    // The hook later workers copy when they start; empty for none. Main thread.
    static void SetCheckHook(CheckHook hook);

private:
    void Run();
    void SignalDone();

    const HWND m_page;
    std::mutex& m_listLock;
    const LUTEntryMap& m_entries;
    const LUTStopFlag m_stop;
    const CheckHook m_hook;
    mutable std::mutex m_mutex;
    std::condition_variable m_doneSignal;
    bool m_done = false;
    // Last: the thread starts once every member above exists.
    std::thread m_thread;
};
