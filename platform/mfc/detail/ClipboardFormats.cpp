/*
 * Converts clipboard and drag data between Win32 format numbers with raw memory blocks and Qt's
 * QMimeData. MimeTypeOf maps a format to a MIME type, and the reading and writing functions rely
 * on it for registered formats, while text and file lists go through Qt's own accessors. File
 * lists pass through a temporary global block, because the Win32 drop functions work on one. The
 * two helpers at the end copy bytes into and out of such blocks.
 */
#include "platform/mfc/detail/ClipboardFormats.h"

#include "platform/mfc/DragDrop.h"

#include <QList>
#include <QUrl>
#include <cstring>

namespace rf::mfc::detail {

namespace {

const QString kPrivatePrefix = QStringLiteral("application/x-rf-format;name=");

// Predefined and unknown formats have no registered name. The call then returns 0 and the result
// is empty, which MimeTypeOf passes on as "no MIME type".
QString RegisteredName(UINT format) {
    wchar_t name[256];
    const int n = GetClipboardFormatName(format, name, 256);
    return n > 0 ? QString::fromWCharArray(name, n) : QString();
}

// Links that are not local files have no path and are left out. The bytes are copied before
// DragFinish frees the block.
QByteArray DropFilesBlock(const QList<QUrl>& urls) {
    std::vector<std::wstring> paths;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdWString());
    HDROP drop = CreateDropFiles(paths);
    QByteArray bytes = BytesFromGlobal(reinterpret_cast<HGLOBAL>(drop));
    DragFinish(drop);
    return bytes;
}

} // namespace

QString MimeTypeOf(UINT format) {
    if (format == CF_UNICODETEXT || format == CF_TEXT || format == CF_OEMTEXT)
        return QStringLiteral("text/plain");
    if (format == CF_HDROP)
        return QStringLiteral("text/uri-list");
    const QString name = RegisteredName(format);
    return name.isEmpty() ? QString() : kPrivatePrefix + name;
}

// A list of web links alone does not count as CF_HDROP: at least one entry must be a local file,
// since DropFilesBlock would skip the rest.
bool MimeHasFormat(const QMimeData& data, UINT format) {
    if (format == CF_UNICODETEXT || format == CF_TEXT || format == CF_OEMTEXT)
        return data.hasText();
    if (format == CF_HDROP) {
        if (!data.hasUrls())
            return false;
        for (const QUrl& url : data.urls())
            if (url.isLocalFile())
                return true;
        return false;
    }
    const QString type = MimeTypeOf(format);
    return !type.isEmpty() && data.hasFormat(type);
}

QByteArray MimeBytes(const QMimeData& data, UINT format) {
    if (!MimeHasFormat(data, format))
        return {};
    if (format == CF_UNICODETEXT) {
        const std::wstring text = data.text().toStdWString();
        // The terminator is included, as readers of this format expect: "ab" gives three
        // characters, or 12 bytes where wchar_t has 4.
        return QByteArray(reinterpret_cast<const char*>(text.c_str()),
                          static_cast<qsizetype>((text.size() + 1) * sizeof(wchar_t)));
    }
    if (format == CF_TEXT || format == CF_OEMTEXT) {
        QByteArray local = data.text().toLocal8Bit();
        local.append('\0');
        return local;
    }
    if (format == CF_HDROP)
        return DropFilesBlock(data.urls());
    return data.data(MimeTypeOf(format));
}

void SetMimeBytes(QMimeData& data, UINT format, const QByteArray& bytes) {
    if (format == CF_UNICODETEXT) {
        const auto* chars = reinterpret_cast<const wchar_t*>(bytes.constData());
        // The division drops an incomplete character at the end of the block.
        std::size_t n = static_cast<std::size_t>(bytes.size()) / sizeof(wchar_t);
        // The text ends at its terminator, or at the block's end when it has none.
        n = std::find(chars, chars + n, L'\0') - chars;
        data.setText(QString::fromWCharArray(chars, static_cast<qsizetype>(n)));
        return;
    }
    if (format == CF_TEXT || format == CF_OEMTEXT) {
        data.setText(
            QString::fromLocal8Bit(bytes.constData(), qstrnlen(bytes.constData(), bytes.size())));
        return;
    }
    if (format == CF_HDROP) {
        HGLOBAL block = GlobalFromBytes(bytes);
        auto drop = reinterpret_cast<HDROP>(block);
        QList<QUrl> urls;
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // The length query leaves out the terminator, but the copy writes one. For "a.txt" it
            // returns 5, the buffer gets 6, and pop_back removes the extra character.
            std::wstring name(DragQueryFile(drop, i, nullptr, 0) + 1, L'\0');
            DragQueryFile(drop, i, name.data(), static_cast<UINT>(name.size()));
            name.pop_back();
            urls.push_back(QUrl::fromLocalFile(QString::fromStdWString(name)));
        }
        GlobalFree(block);
        data.setUrls(urls);
        return;
    }
    const QString type = MimeTypeOf(format);
    if (!type.isEmpty())
        data.setData(type, bytes);
}

// The caller owns the returned block. Null means the allocation failed.
HGLOBAL GlobalFromBytes(const QByteArray& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes.size()));
    if (!block)
        return nullptr;
    if (void* p = GlobalLock(block)) {
        if (!bytes.isEmpty())
            std::memcpy(p, bytes.constData(), static_cast<std::size_t>(bytes.size()));
        GlobalUnlock(block);
    }
    return block;
}

QByteArray BytesFromGlobal(HGLOBAL block) {
    // GlobalSize may exceed the size first asked for, so the bytes can have a tail after the real
    // data. The block stays with the caller.
    const SIZE_T size = GlobalSize(block);
    const void* p = GlobalLock(block);
    if (!p)
        return {};
    QByteArray bytes(static_cast<const char*>(p), static_cast<qsizetype>(size));
    GlobalUnlock(block);
    return bytes;
}

} // namespace rf::mfc::detail
