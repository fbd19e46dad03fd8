// The shell's "show this file in its folder": an item list made from a path and handed to the
// desktop's file manager (its ShowItems call on the session bus), else the folder opened with
// the desktop's opener (the file is then not selected).
#pragma once

#include "platform/mfc/CommonDialogs.h"
#include "platform/win/WinTypes.h"

using PCUITEMID_CHILD_ARRAY = const ITEMIDLIST* const*;

// The item list of an absolute path (freed with ILFree); null for an empty or relative path.
PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path);
// Shows the folder of `folder` (its own folder when `count` is 0) with the item selected. S_OK
// when the file manager or the opener took it, E_FAIL otherwise (logged).
HRESULT SHOpenFolderAndSelectItems(PCIDLIST_ABSOLUTE folder, UINT count,
                                   PCUITEMID_CHILD_ARRAY items, DWORD flags);
