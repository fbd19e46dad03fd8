// Clipboard formats as MIME types: Unicode text is text/plain, dropped files are text/uri-list,
// and a registered format travels under a private type of its name with its bytes unchanged.
#pragma once

#include "platform/mfc/Clipboard.h"

#include <QByteArray>
#include <QMimeData>
#include <QString>

namespace rf::mfc::detail {

// Empty for a format that has no MIME type.
QString MimeTypeOf(UINT format);
// Whether the data carries the format.
bool MimeHasFormat(const QMimeData& data, UINT format);
// The format's bytes as the Windows program would find them in the global block: CF_UNICODETEXT
// as wide characters with a terminator, registered formats as stored, CF_HDROP as a DROPFILES
// block. Empty when the data does not carry the format.
QByteArray MimeBytes(const QMimeData& data, UINT format);
// Stores the block's bytes in the data under the format's type.
void SetMimeBytes(QMimeData& data, UINT format, const QByteArray& bytes);
HGLOBAL GlobalFromBytes(const QByteArray& bytes);
QByteArray BytesFromGlobal(HGLOBAL block);

} // namespace rf::mfc::detail
