/*
 * Shows a file or folder to the user in the desktop's file manager. It first asks a file manager
 * on the D-Bus session bus to select the item; when none is offered or the call fails, it opens
 * the item's parent folder instead, without a selection.
 */
#include "platform/mfc/ShellFolder.h"

#include "platform/mfc/detail/ItemIdList.h"
#include "platform/win/Log.h"
#include "platform/win/NativePath.h"
#include "platform/win/Process.h"
#include "platform/win/TextConversion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>
#include <QUrl>
#include <filesystem>

namespace {

constexpr char kFileManager[] = "org.freedesktop.FileManager1";

// Whether a file manager answers on the session bus, running or startable by the bus.
bool FileManagerOnBus(QDBusConnection& bus) {
    if (!bus.isConnected())
        return false;
    // A file manager that is not running is missing from ListNames but may be activatable, in
    // which case the bus starts it on the first call.
    for (const char* method : {"ListNames", "ListActivatableNames"}) {
        const QDBusReply<QStringList> names =
            bus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                    "org.freedesktop.DBus", method),
                     QDBus::Block, 2000);
        if (names.isValid() && names.value().contains(kFileManager))
            return true;
    }
    return false;
}

} // namespace

PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path) {
    // Only absolute paths are accepted. The caller owns the new list.
    if (!path || path[0] != L'/')
        return nullptr;
    return new ITEMIDLIST{path};
}

HRESULT SHOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE folder, UINT count,
                                   PCUITEMID_CHILD_ARRAY items, DWORD) {
    if (!folder)
        return E_FAIL;
    // An item's path is used whole, not joined to the folder's. Without items the folder itself is
    // selected in its parent, so the fallback for /a/b opens /a.
    const std::wstring item = count > 0 && items && items[0] ? items[0]->path : folder->path;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (FileManagerOnBus(bus)) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            kFileManager, "/org/freedesktop/FileManager1", kFileManager, "ShowItems");
        call << QStringList{QUrl::fromLocalFile(QString::fromStdWString(item)).toString()}
             << QString();
        // A timeout also comes back as an error message and leads to the fallback.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return S_OK;
        LogWarning("mfc", "show in folder: the file manager refused \"%s\" (%s)",
                   WideToUtf8(item).c_str(), reply.errorMessage().toUtf8().constData());
    }
    const std::wstring parent = WidePath(NativePath(item).parent_path());
    if (OpenForUser(parent))
        return S_OK;
    LogWarning("mfc", "show in folder: the folder of \"%s\" cannot be opened",
               WideToUtf8(item).c_str());
    return E_FAIL;
}
