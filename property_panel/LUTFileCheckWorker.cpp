/*
 * Checks the remembered files in the background, holding the list lock only while it copies keys
 * and weak references, so a slow file-system call does not keep the list locked. The result goes
 * into the entry's state before the message is posted, and the message carries only the key.
 * Destruction does not raise the stop flag, so unless the owner sets it first, the destructor
 * waits for the whole pass.
 */
#include "property_panel/LUTFileCheckWorker.h"

#include "platform/mfc/WinUser.h"
#include "platform/win/FileSystem.h"
#include "platform/win/Log.h"

#include <vector>

namespace {

CLUTFileCheckWorker::CheckHook& Hook() {
    static CLUTFileCheckWorker::CheckHook hook;
    return hook;
}

} // namespace

void CLUTFileCheckWorker::SetCheckHook(CheckHook hook) {
    Hook() = std::move(hook);
}

CLUTFileCheckWorker::CLUTFileCheckWorker(HWND page, std::mutex& listLock,
                                         const LUTEntryMap& entries, LUTStopFlag stop)
    : m_page(page), m_listLock(listLock), m_entries(entries), m_stop(std::move(stop)),
      m_hook(Hook()), m_thread([this] {
          // SignalDone also follows a pass that the stop flag cut short; without it the
          // destructor's wait would not end.
          Run();
          SignalDone();
      }) {}

CLUTFileCheckWorker::~CLUTFileCheckWorker() {
    {
        std::unique_lock lock(m_mutex);
        m_doneSignal.wait(lock, [this] { return m_done; });
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool CLUTFileCheckWorker::IsDone() const {
    const std::lock_guard lock(m_mutex);
    return m_done;
}

void CLUTFileCheckWorker::SignalDone() {
    {
        const std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_doneSignal.notify_all();
}

void CLUTFileCheckWorker::Run() {
    // Weak references let an entry dropped during the pass be freed; its lock then yields null and
    // the entry is skipped.
    std::vector<std::pair<std::int64_t, std::weak_ptr<RecentLUTInfo>>> snapshot;
    {
        const std::lock_guard lock(m_listLock);
        for (const auto& [key, entry] : m_entries)
            snapshot.emplace_back(key, entry);
    }
    for (const auto& [key, weak] : snapshot) {
        if (m_stop->load())
            return;
        const std::shared_ptr<RecentLUTInfo> entry = weak.lock();
        if (!entry)
            continue;
        // The path is written on the main thread only while no worker runs over the entry:
        // a new entry gets its path before it is in the map.
        const std::wstring path = entry->filePath.str();
        if (m_hook)
            m_hook(path, *m_stop);
        // Any failure of the query counts as missing, not just an absent file; an existing
        // directory counts as present.
        const bool missing = GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
        entry->state = missing ? RecentLUTInfo::kMissing : RecentLUTInfo::kPresent;
        if (!PostMessage(m_page, WM_LUT_FILE_CHECKED, static_cast<WPARAM>(key), 0))
            LogInfo("property_panel", "LUT check: the page is gone, entry %lld not reported",
                    static_cast<long long>(key));
    }
}
