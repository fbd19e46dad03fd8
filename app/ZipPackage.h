// Zipped project packages: the export of the current project with its media into one zip file
// and the import of such a package into a folder. The package holds the project file (written
// with bare media names) and the media files side by side at its root. Main thread only: both
// run their dialogs and message boxes modally over the frame.
#pragma once

#include "platform/win/String.h"

#include <functional>
#include <vector>

class CMediaInfo;
class CTDocument;
class CWnd;

enum class ZipExportResult {
    kCancelled, // the dialog or the overwrite question stopped it
    kRefused,   // two media files share a name; the user was told
    kFailed,    // writing the project copy or the package failed; the user was told
    kExported,
};

// Asks for the package path, confirms replacing an existing file, writes a copy of the project
// beside the package, packs it with the media-bin files ("ExportIncludeMediaBin" on) or the
// files the timeline uses, removes the copy and remembers the package's folder as
// "ExportFolder". The document, its file and its flags stay as they were.
ZipExportResult ExportProjectAsZip(CWnd* frame);

// The export's step once the package is written: the project copy it packed (written with bare
// media names and the zip flag) goes, so no project file with the zip flag stays on disk. The
// document's own file was never touched.
void ZipSaveCompleted(const CString& packageCopyPath);

// The folder an export remembers for its package: the text before the last "/" or "" when that
// is not the first character; false (nothing to remember) otherwise.
bool ExportFolderOfZipPath(const CString& zipPath, CString& folder);

// The package's entries for the document: its project file name (the document's name with the
// ".rfpjx" extension) and the media files in media-bin order. False, with the first repeated
// name, when two media files share a file name.
struct ZipPackageContents {
    CString projectEntry;
    std::vector<CString> mediaPaths;
};
bool CollectPackageContents(const CTDocument& document, int includeMediaBin,
                            ZipPackageContents& contents, CString& repeatedName);

struct ZipImportResult {
    bool unpacked = false;
    // The project file the package put at the root of the target folder; empty when there was
    // none (or nothing was unpacked).
    CString projectPath;
    // The project was opened afterwards ("OpenProjectAfterImport").
    bool opened = false;
};

// The import's step once the package is unpacked (success not 0): its project, when it holds one
// at its root, opens as the user chose (ZipOpenProjectCallback). True when it was opened.
bool ZipUnpackCompleted(const CString& projectPath, int success);

// Asks for the package and the folder, lets the user save the current project (promptSave, the
// frame's save question: false stops), unpacks, and opens the unpacked project when the user
// chose so (ZipUnpackCompleted). A package with an entry that would land outside the folder is
// refused whole, with a message, as is any failure.
ZipImportResult ImportZippedProject(CWnd* frame, const std::function<bool()>& promptSave);
// The unpacking step alone: the project is the first ".rfpjx" file written at the folder's root.
ZipImportResult UnpackZippedProject(const CString& zipPath, const CString& targetFolder);
