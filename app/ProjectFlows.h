// The free-standing pieces of the main frame's project flows: the extension rule of a saved
// project, the project name's parts, and the two steps the zip export and import call. Main
// thread only.
#pragma once

#include "platform/win/String.h"

#include <vector>

class CCustomMsgBox;

// The recent-project commands: 2900 + the history index.
inline constexpr UINT kRecentProjectFirstId = 2900;
inline constexpr UINT kRecentProjectLastId = 2910;
// The File menu's Recent Projects item.
inline constexpr UINT kRecentProjectsItemId = 137;
// The File menu position the Recent Projects pop-up goes to (after Open Project).
inline constexpr UINT kRecentProjectsPosition = 2;

// The recent projects ("HistoryOpenedFiles"), the latest first, and one path put first.
std::vector<CString> ReadHistory();
void AddToHistory(const CString& path);

// The message boxes of the flows.
enum class ProjectFlowBox {
    kSaveQuestion,         // Yes, No, Cancel
    kSaveFailed,           // the write failed
    kZipMediaMissing,      // a project for a zip package misses media
    kNothingToProduce,     // no producible media in the range
    kInvalidLegacyProject, // a version-2.0 file that does not convert
};
// Caption, text (language file first), buttons and picture of the box.
void PrepareProjectFlowBox(CCustomMsgBox& box, ProjectFlowBox which);

// Appends ".rfpjx" unless the text after the path's last "." already is "rfpjx" in any case (a
// path without a "." gets it too).
void EnsureProjectExtension(CString& path);

// The text before the path's last "/" or "\" ("" when there is none).
CString FolderBeforeLastSeparator(const CString& path);
// The text after the path's last "/" or "\"; the whole path when there is none.
CString NameAfterLastSeparator(const CString& path);

// The Recent Projects item text of a history entry, or "" when the entry gets no item: it is
// empty, has no separator, ends in one, or its extension (lower-cased) is neither ".rfpjx" nor
// ".rfpj".
CString RecentProjectItemText(const CString& entry);

// The export's step that writes the package's project file: the current project, with bare
// media names, to the copy the export packs. The document's own file, path and flags stay as
// they were. False, with the cause logged, when the copy could not be written.
bool ZipSaveProjectCallback(const CString& packageCopyPath);

// The import's step after unpacking: with "OpenProjectAfterImport" on and the open flag set,
// opens the unpacked project over the main frame and puts it at the front of Recent Projects.
// The current project is not offered for saving here (the import asked before unpacking).
// True when it was opened.
bool ZipOpenProjectCallback(const CString& projectPath, int open);
