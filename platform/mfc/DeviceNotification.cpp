/*
 * Turns changes of the mount table and of the sound server's sources into WM_DEVICECHANGE messages
 * for a window. A registration pairs a mount watcher with a sound-source watcher, kept in one map
 * under a handle; erasing the entry destroys both and so ends the notifications. Mount changes are
 * found by comparing a fresh reading of the table with the last one, and are posted without data.
 * Source changes are handed over to the main thread and sent, because their message points at a
 * buffer that is freed after the call.
 */
#include "platform/mfc/DeviceNotification.h"

#include "platform/dsound/DirectSoundCapture.h"
#include "platform/dsound/SoundSourceWatch.h"
#include "platform/mfc/MainThreadCall.h"
#include "platform/win/Log.h"
#include "platform/win/MountTable.h"

#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// Read at registration, so a new path leaves the watches that already run on their old file.
std::string& WatchedPathOverride() {
    static std::string path;
    return path;
}

// One registration: the table file, kept open, whose descriptor the kernel marks exceptional
// when the mounts change, and the mount points last seen.
class MountWatch {
public:
    MountWatch(HWND recipient, const std::string& path)
        : m_recipient(recipient), m_file(path.c_str()) {}

    bool Start() {
        if (!m_file.open(QIODevice::ReadOnly)) {
            LogWarning("mfc", "the mount table %s cannot be watched",
                       qPrintable(m_file.fileName()));
            return false;
        }
        // The baseline for the first comparison: without it the first change would report the
        // mounts already there as arrivals.
        m_seen = Read();
        // A plain file never becomes exceptional; only the kernel's table reports by itself.
        m_notifier = std::make_unique<QSocketNotifier>(m_file.handle(), QSocketNotifier::Exception);
        // The handler holds this object's address, so a started watch must stay where it is; the
        // registration keeps it behind a unique_ptr.
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Changed(); });
        return true;
    }

    // Compares by set difference in both directions. Seen {A, B} and now {A, C} gives an arrival
    // for C and a removal for B, hence two messages; several arrivals at once still give one.
    void Changed() {
        std::set<std::string> now = Read();
        const bool arrived = std::any_of(now.begin(), now.end(),
                                         [&](const std::string& m) { return !m_seen.count(m); });
        const bool removed = std::any_of(m_seen.begin(), m_seen.end(),
                                         [&](const std::string& m) { return !now.count(m); });
        // Stored before the window test, so the next comparison starts from this reading in either
        // case.
        m_seen = std::move(now);
        if (!IsWindow(m_recipient))
            return;
        if (arrived)
            PostMessage(m_recipient, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
        if (removed)
            PostMessage(m_recipient, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
    }

private:
    // The file stays open between readings, so each one rewinds first. Device and mount point form
    // one key: another device at the same mount point counts as a removal and an arrival.
    std::set<std::string> Read() {
        std::set<std::string> points;
        if (!m_file.seek(0))
            return points;
        for (const MountEntry& e : ParseMountTable(m_file.readAll().toStdString()))
            points.insert(e.device + '\n' + e.mountPoint);
        return points;
    }

    HWND m_recipient;
    QFile m_file;
    // Declared after m_file and therefore destroyed before it, while the descriptor it listens on
    // is still open.
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::set<std::string> m_seen;
};

// The sound sources of one registration: each arrival and removal is sent to the recipient on
// the main thread with a device-interface broadcast naming the source's GUID, valid during the
// call as on Windows.
class SoundSourceWatch {
public:
    explicit SoundSourceWatch(HWND recipient) : m_recipient(recipient) {}
    ~SoundSourceWatch() {
        m_watch.reset(); // no handler runs after this
        *m_alive = false;
    }

    void Start() {
        // The handler copies the recipient and the shared flag instead of holding this object,
        // since a queued call can run after the registration is gone.
        m_watch = CSoundSourceWatch::Start(
            [recipient = m_recipient, alive = m_alive](CSoundSourceWatch::Change change,
                                                       const std::string& name) {
                const WPARAM event = change == CSoundSourceWatch::Change::Arrived
                                         ? DBT_DEVICEARRIVAL
                                         : DBT_DEVICEREMOVECOMPLETE;
                // Computed here so that the queued call carries the GUID by value and does not
                // depend on the name reference.
                const GUID guid = CaptureSourceGuid(name);
                CallOnMainThread([recipient, alive, event, guid] {
                    if (*alive && IsWindow(recipient))
                        Send(recipient, event, guid);
                });
            });
    }

private:
    static void Send(HWND recipient, WPARAM event, const GUID& guid) {
        RPC_WSTR text = nullptr;
        UuidToStringW(&guid, &text);
        const std::wstring name = std::wstring(L"\\\\?\\PULSEAUDIO#SOURCE#{") + text + L"}";
        RpcStringFreeW(&text);
        // dbcc_name is declared with one element but holds the whole text, so the size is the
        // offset of the name plus its characters and the terminator. With 4-byte wchar_t and
        // DWORD, the 60-character name gives 28 + 61 * 4 = 272 bytes.
        const std::size_t bytes = offsetof(DEV_BROADCAST_DEVICEINTERFACE, dbcc_name) +
                                  (name.size() + 1) * sizeof(wchar_t);
        // The vector starts zeroed, which leaves the reserved field and the class GUID at zero.
        std::vector<unsigned char> storage(bytes);
        auto* broadcast = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE*>(storage.data());
        broadcast->dbcc_size = static_cast<DWORD>(bytes);
        broadcast->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        std::copy(name.begin(), name.end(), broadcast->dbcc_name);
        broadcast->dbcc_name[name.size()] = L'\0';
        SendMessage(recipient, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(broadcast));
    }

    HWND m_recipient;
    // Main thread: false once the registration is gone, for the sends still queued.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<CSoundSourceWatch> m_watch;
};

struct Registration {
    std::unique_ptr<MountWatch> mounts;
    std::unique_ptr<SoundSourceWatch> sources;
};

// The map is allocated once and not freed, so registrations left at program end are not torn down
// during static destruction.
std::map<HDEVNOTIFY, Registration>& Watches() {
    static auto* watches = new std::map<HDEVNOTIFY, Registration>;
    return *watches;
}

} // namespace

HDEVNOTIFY RegisterDeviceNotification(HANDLE recipient, const void* filter, DWORD) {
    const auto* f = static_cast<const DEV_BROADCAST_DEVICEINTERFACE*>(filter);
    if (!f || f->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        LogWarning("mfc", "device notifications: only device-interface filters are known");
        return nullptr;
    }
    const std::string path =
        WatchedPathOverride().empty() ? std::string("/proc/self/mounts") : WatchedPathOverride();
    auto watch = std::make_unique<MountWatch>(static_cast<HWND>(recipient), path);
    if (!watch->Start())
        return nullptr;
    // The address of the watch serves as a unique key and is not dereferenced through the handle.
    // Moving the unique_ptr into the map leaves it unchanged.
    auto handle = reinterpret_cast<HDEVNOTIFY>(watch.get());
    // Without a sound server the mounts are still watched.
    auto sources = std::make_unique<SoundSourceWatch>(static_cast<HWND>(recipient));
    sources->Start();
    Watches().emplace(handle, Registration{std::move(watch), std::move(sources)});
    return handle;
}

// A handle that is not registered, null included, erases nothing and gives FALSE.
BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
    return Watches().erase(handle) > 0;
}

namespace rf::mfc::test {

void WatchMountTableFile(const std::string& path) {
    WatchedPathOverride() = path;
}

void ReportMountTableChanged() {
    // Changed posts its messages, so no recipient code runs inside this loop and alters the map.
    for (auto& [handle, watch] : Watches())
        watch.mounts->Changed();
}

} // namespace rf::mfc::test
