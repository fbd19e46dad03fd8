// Taking a snapshot of the frame under the playhead: the folder check and its warning, the
// file name, the rendering, the media bin and the sound.
#pragma once

#include "platform/win/String.h"

#include <functional>

class CTDocument;
class CCustomMsgBox;

// True when the folder lies on a removable or USB drive or a network file system, by a drive list
// read afresh (the mount that holds its nearest existing ancestor tells). False for an empty
// path.
bool IsExternalDrivePath(const CString& path);

// The word the snapshot files are named after: "IDS_TOOLS_MENU_SNAPSHOT" of section "Menu"
// without path separators and leading dots, "Snapshot" when nothing is left.
CString SnapshotBaseName();
// folder/<word>_<n>.png with the smallest n naming no existing file.
CString NextSnapshotPath(const CString& folder);

struct SnapshotServices {
    // Runs the warning box modally and answers its result code (IDYES, IDNO, ...).
    std::function<int(CCustomMsgBox&)> runMessageBox;
    // Writes the PNG; true when complete.
    std::function<bool(const CString& path)> render;
    std::function<bool(const CString& folder)> isExternal = IsExternalDrivePath;
};

// The snapshot steps after the player check; path receives the file written.
bool TakeSnapshotWith(const SnapshotServices& services, CString& path);
