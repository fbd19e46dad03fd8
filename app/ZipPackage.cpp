/*
 * Packs the current project and its media into one zip file, and unpacks such a file and opens the
 * project in it. An export writes a temporary project copy beside the package, packs it under its
 * proper name together with the media, then deletes it on every path that got as far as writing
 * it. An import asks its questions first, unpacks, searches the written files for a project at the
 * folder's root and passes the outcome to the open step. The outcome travels in the result values,
 * while the user hears of failures through message boxes shown on the way.
 */
#include "app/ZipPackage.h"

#include "app/ExportToZipDlg.h"
#include "app/ImportFromZippedDlg.h"
#include "app/ProjectFlows.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "document/TextHelpers.h"
#include "platform/mfc/WinControls.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "platform/zip/ZipArchive.h"
#include "settings/AdvancedOptions.h"
#include "settings/CustomMsgBox.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace {

constexpr int kMiddleBox = 1;

CString DialogText(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(L"CommonDialog", key, english);
}

// The error_code overload does not throw on a file-system error; a path that cannot be examined
// counts as absent.
bool FileExists(const CString& path) {
    std::error_code error;
    return std::filesystem::exists(WideToUtf8(path.str()), error);
}

// Yes or No to replacing the files named (one path a line).
bool ConfirmOverwrite(CWnd* frame, const CString& paths) {
    // Only an explicit Yes returns true, so closing the box any other way keeps the existing
    // files.
    const auto language = GetMultiLanguage();
    CCustomMsgBox box(frame);
    box.m_strCaption = kProductName;
    box.m_strText = language->GetString(L"ReelforgeDlg", L"IDS_FILE_EXIST_WARNNING",
                                        L"This file already exists:") +
                    L"\n" + paths + L"\n\n" +
                    language->GetString(L"ReelforgeDlg", L"IDS_FILE_EXIST_OVERWRITE_PROMPT",
                                        L"Do you want to overwrite it?");
    box.m_nButtonSet = CCustomMsgBox::kYesNo;
    box.m_nSizeClass = kMiddleBox;
    if (CThemeImage* icon = CUITheme::GetMsgWarningImage())
        box.m_hIconBitmap = icon->GetBitmap();
    return box.DoModal() == IDYES;
}

// The files of a package that are in the chosen folder already are replaced only on Yes.
bool ConfirmReplace(const std::vector<std::string>& existing) {
    // Caps the list so that a large package cannot make the box outgrow the screen: 12 existing
    // files give ten lines and then "...", while exactly ten give no dots.
    constexpr size_t kNamesShown = 10;
    CString names;
    for (size_t i = 0; i < existing.size() && i < kNamesShown; ++i)
        names += CString(Utf8ToWide(existing[i]).c_str()) + L"\n";
    if (existing.size() > kNamesShown)
        names += L"...";
    // The trim drops the newline after the last name, because ConfirmOverwrite adds its own blank
    // line below the paths.
    return ConfirmOverwrite(nullptr, names.TrimRight());
}

// The two refusals with a cause the user can act on get their own text and every other status
// shares the general one. UnpackZippedProject deals with kOk and kNotReplaced before it calls
// this.
CString UnpackFailureText(rf::zip::ZipStatus status) {
    switch (status) {
    case rf::zip::ZipStatus::kUnsafeEntry:
        return DialogText(L"IDS_COMMON_DLG_IMPORT_ZIP_UNSAFE",
                          L"This zip file was not imported: some of its files would be written "
                          L"outside the chosen folder.");
    case rf::zip::ZipStatus::kTooLarge:
        return DialogText(L"IDS_COMMON_DLG_IMPORT_ZIP_TOO_LARGE",
                          L"This zip file was not imported: it would unpack to more than the "
                          L"chosen folder has room for, or to far more than its own size.");
    default:
        return DialogText(L"IDS_COMMON_DLG_IMPORT_ZIP_FAILED",
                          L"The zipped project could not be imported.");
    }
}

// Media that is compressed already gains nothing from deflating and costs the time.
bool IsWorthCompressing(const CString& path) {
    // The extension is matched without regard to case, so "take.WAV" is deflated; a path without a
    // dot gets an empty extension and is stored as it is.
    const int dot = path.ReverseFind(L'.');
    const CString extension = dot < 0 ? CString() : path.Mid(dot + 1);
    return extension.CompareNoCase(L"wav") == 0 || extension.CompareNoCase(L"bmp") == 0;
}

// An unused name for the project copy beside the package; hidden, so a folder view does not
// flicker with it.
CString ProjectCopyPath(const CString& folder, const CString& entry) {
    // For "Demo.rfpjx" in "/out" the first try is "/out/.Demo.rfpjx.export-0", then "-1" and so on
    // until a name is free. The name is only chosen here; the file appears when the project is
    // saved to it.
    for (int n = 0;; ++n) {
        CString candidate;
        candidate.Format(L"%s/.%s.export-%d", folder.GetString(), entry.GetString(), n);
        if (!FileExists(candidate))
            return candidate;
    }
}

// A zip path without a folder part leaves the remembered folder as it was.
void RememberExportFolder(const CString& zipPath) {
    CString folder;
    if (!ExportFolderOfZipPath(zipPath, folder))
        return;
    WithOptionsGroup<CAdvancedOptions>(
        &COptions::GetAdvancedOptions,
        [&](CAdvancedOptions& advanced) { advanced.exportFolder = folder; });
}

} // namespace

void ZipSaveCompleted(const CString& packageCopyPath) {
    std::error_code error;
    // Removing a file that does not exist sets no error, so the call after a failed project save,
    // which may have left no copy, logs nothing for that.
    std::filesystem::remove(WideToUtf8(packageCopyPath.str()), error);
    if (error)
        LogError("zip", "remove the package's project copy \"%s\": %s",
                 packageCopyPath.ToUtf8().c_str(), error.message().c_str());
}

// The output folder is assigned only on success; on false the caller's string is unchanged.
bool ExportFolderOfZipPath(const CString& zipPath, CString& folder) {
    const CString before = FolderOfTypedPath(zipPath);
    if (before.IsEmpty())
        return false;
    folder = before;
    return true;
}

bool CollectPackageContents(const CTDocument& document, int includeMediaBin,
                            ZipPackageContents& contents, CString& repeatedName) {
    // Only the last extension is replaced: "Demo.v2.abc" becomes "Demo.v2.rfpjx", and a name
    // without a dot just gains the extension.
    const CString name = GetFileNamePart(document.GetFilePath());
    const int dot = name.ReverseFind(L'.');
    contents.projectEntry = (dot < 0 ? name : name.Left(dot)) + L".rfpjx";
    contents.mediaPaths.clear();
    // A document without a media bin still makes a valid package, holding the project file alone.
    const CMediaInfoManager* bin = document.GetMediaInfoManager();
    if (!bin)
        return true;
    CMediaInfoManager::ItemList items;
    if (includeMediaBin)
        items = bin->GetItems();
    else
        bin->CollectUsedItems(items, 1, 0);
    // Entries are stored by bare name at the package's root, so "/a/clip.mp4" and "/b/clip.mp4"
    // would both become "clip.mp4". The first repeat stops the collection, and mediaPaths then
    // holds only the items before it, so it must not be packed.
    std::set<std::wstring> names;
    for (const auto& item : items) {
        if (!names.insert(item->GetFileName().str()).second) {
            repeatedName = item->GetFileName();
            return false;
        }
        contents.mediaPaths.push_back(item->GetPath());
    }
    return true;
}

ZipExportResult ExportProjectAsZip(CWnd* frame) {
    CTDocument* document = GetCurrentDocument();
    if (!document || !document->GetMediaInfoManager())
        return ZipExportResult::kCancelled;
    CExportToZipDlg dialog(frame, GetFileNamePart(document->GetFilePath()));
    const INT_PTR answer = dialog.DoModal();
    if (answer != IDOK)
        return ZipExportResult::kCancelled;
    // Read after the dialog has closed with OK, so that a change of the setting made while it was
    // open counts.
    const int includeMediaBin = document->GetMediaInfoManager()->IsExportIncludingMediaBin();
    const CString zipPath = dialog.GetZipPath();
    if (FileExists(zipPath) && !ConfirmOverwrite(frame, zipPath))
        return ZipExportResult::kCancelled;

    ZipPackageContents contents;
    CString repeated;
    const bool collected = CollectPackageContents(*document, includeMediaBin, contents, repeated);
    // The copy goes into the package's own folder under an unused name, so it cannot overwrite a
    // file there.
    const CString copy = ProjectCopyPath(FolderOfTypedPath(zipPath), contents.projectEntry);
    ZipExportResult result = ZipExportResult::kExported;
    // A zip copy leaves the document's flags and its own file alone.
    if (!ZipSaveProjectCallback(copy)) {
        // A failed save is tested before the repeated name, so when both happen the result is
        // kFailed and the user sees one message.
        result = ZipExportResult::kFailed;
    } else if (!collected) {
        const CString text = FillTextPlaceholders(
            DialogText(L"IDS_COMMON_DLG_EXPORT_ZIP_SAME_NAME",
                       L"Two media files are named \"%s\". A zip package holds one file of a "
                       L"name: rename one of them, then export again."),
            {repeated});
        LogError("zip", "two media files are named \"%s\"; no package made",
                 WideToUtf8(repeated.str()).c_str());
        ShowProductMessageBox(frame, text);
        result = ZipExportResult::kRefused;
    } else {
        std::vector<rf::zip::ZipSource> sources;
        // The project goes in under its entry name, not under the hidden name its copy has on
        // disk.
        sources.push_back({WideToUtf8(copy.str()), WideToUtf8(contents.projectEntry.str()), true});
        for (const CString& media : contents.mediaPaths)
            sources.push_back({WideToUtf8(media.str()), WideToUtf8(GetFileNamePart(media).str()),
                               IsWorthCompressing(media)});
        if (rf::zip::PackFiles(WideToUtf8(zipPath.str()), sources) != rf::zip::ZipStatus::kOk)
            result = ZipExportResult::kFailed;
    }
    // Runs after all three branches, and not before PackFiles has returned, since packing reads
    // the copy.
    ZipSaveCompleted(copy);
    // kRefused has shown its own message already, so only kFailed is reported here.
    if (result == ZipExportResult::kFailed)
        ShowProductMessageBox(frame, DialogText(L"IDS_COMMON_DLG_EXPORT_ZIP_FAILED",
                                                L"The project could not be exported as a zip "
                                                L"file."));
    RememberExportFolder(zipPath);
    return result;
}

ZipImportResult UnpackZippedProject(const CString& zipPath, const CString& typedFolder) {
    ZipImportResult result;
    // A folder typed with its separator names the same folder.
    CString targetFolder = typedFolder;
    // "/out//" becomes "/out"; the length test keeps a lone "/" from being cut to nothing.
    while (targetFolder.GetLength() > 1 && targetFolder.Right(1) == L"/")
        targetFolder = targetFolder.Left(targetFolder.GetLength() - 1);
    std::vector<std::string> written;
    const rf::zip::ZipStatus status =
        rf::zip::UnpackArchive(WideToUtf8(zipPath.str()), WideToUtf8(targetFolder.str()), written,
                               nullptr, ConfirmReplace);
    // The user answered No to replacing files, so the empty result goes back without a failure
    // message.
    if (status == rf::zip::ZipStatus::kNotReplaced)
        return result;
    if (status != rf::zip::ZipStatus::kOk) {
        ShowProductMessageBox(nullptr, UnpackFailureText(status));
        return result;
    }
    result.unpacked = true;
    const std::string root = WideToUtf8(targetFolder.str()) + "/";
    for (const std::string& file : written) {
        // With the root "/out/", "/out/demo.rfpjx" qualifies, while "/out/media/demo.rfpjx" does
        // not, as another "/" follows the root.
        const bool atRoot = file.compare(0, root.size(), root) == 0 &&
                            file.find('/', root.size()) == std::string::npos;
        const CString path(Utf8ToWide(file).c_str());
        const int dot = path.ReverseFind(L'.');
        if (atRoot && dot >= 0 && path.Mid(dot + 1).CompareNoCase(L"rfpjx") == 0) {
            result.projectPath = path;
            break;
        }
    }
    return result;
}

bool ZipUnpackCompleted(const CString& projectPath, int success) {
    if (success && projectPath.IsEmpty())
        LogWarning("zip", "the unpacked package holds no project file at its root; none opened");
    // The callback is reached in every case, with 0 when the unpacking failed or no project was
    // found.
    return ZipOpenProjectCallback(projectPath, success && !projectPath.IsEmpty() ? 1 : 0);
}

ZipImportResult ImportZippedProject(CWnd* frame, const std::function<bool()>& promptSave) {
    CImportFromZippedDlg dialog(frame);
    if (dialog.DoModal() != IDOK)
        return {};
    // Asked before anything is unpacked, so a user who backs out here leaves the target folder
    // untouched. An empty promptSave skips the question.
    if (promptSave && !promptSave())
        return {};
    ZipImportResult result = UnpackZippedProject(dialog.GetZipPath(), dialog.GetTargetFolder());
    result.opened = ZipUnpackCompleted(result.projectPath, result.unpacked ? 1 : 0);
    return result;
}
