// The Add Media Files dialog that both the File menu and the media bin open: its file-type
// filter, and the chosen files that are worth importing. Main thread only.
#pragma once

#include "platform/win/String.h"
#include "platform/win/WinTypes.h"

#include <vector>

class CMediaInfoManager;
class CWnd;

// Four entries (all supported, video, sound, still formats), each "text (patterns)|patterns|",
// with the language file's descriptions.
CString MediaImportFilter();
// Opens the dialog (multiple selection, existing files only, starting in "ImportMediaFolder").
// The chosen paths in the dialog's order that exist on disk and that the bin does not hold yet,
// each once; empty when cancelled. A null bin holds nothing. extraFlags join the dialog's own
// (the File menu's dialog also has OFN_OVERWRITEPROMPT).
std::vector<CString> ChooseNewMediaFiles(CWnd* parent, const CMediaInfoManager* bin,
                                         DWORD extraFlags = 0);
