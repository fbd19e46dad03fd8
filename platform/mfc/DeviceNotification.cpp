#include "platform/mfc/DeviceNotification.h"

#include "platform/win/Log.h"
#include "platform/win/MountTable.h"

#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace {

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
        m_seen = Read();
        // A plain file never becomes exceptional; only the kernel's table reports by itself.
        m_notifier = std::make_unique<QSocketNotifier>(m_file.handle(), QSocketNotifier::Exception);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { Changed(); });
        return true;
    }

    void Changed() {
        std::set<std::string> now = Read();
        const bool arrived = std::any_of(now.begin(), now.end(),
                                         [&](const std::string& m) { return !m_seen.count(m); });
        const bool removed = std::any_of(m_seen.begin(), m_seen.end(),
                                         [&](const std::string& m) { return !now.count(m); });
        m_seen = std::move(now);
        if (!IsWindow(m_recipient))
            return;
        if (arrived)
            PostMessage(m_recipient, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
        if (removed)
            PostMessage(m_recipient, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, 0);
    }

private:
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
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::set<std::string> m_seen;
};

std::map<HDEVNOTIFY, std::unique_ptr<MountWatch>>& Watches() {
    static auto* watches = new std::map<HDEVNOTIFY, std::unique_ptr<MountWatch>>;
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
    auto handle = reinterpret_cast<HDEVNOTIFY>(watch.get());
    Watches().emplace(handle, std::move(watch));
    return handle;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY handle) {
    return Watches().erase(handle) > 0;
}

namespace rf::mfc::test {

void WatchMountTableFile(const std::string& path) {
    WatchedPathOverride() = path;
}

void ReportMountTableChanged() {
    for (auto& [handle, watch] : Watches())
        watch->Changed();
}

} // namespace rf::mfc::test
