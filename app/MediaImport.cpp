/*
 * Brings media files into the current document's bin and talks to the user about whatever stands
 * in the way. ImportMediaFiles does the work in a fixed order: drive question, bin lookup,
 * capacity, import, report of the rejected files, remembered folder. The first three can stop it
 * before anything is added. ImportDroppedFiles sorts out what a drop means and sends new files
 * down the same path with the drive question switched on.
 */
#include "app/MediaImport.h"

#include "app/ReelforgeApp.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "document/AppServices.h"
#include "document/CurrentDocument.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "document/TextHelpers.h"
#include "platform/mfc/DragDrop.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Log.h"
#include "platform/win/TextConversion.h"
#include "settings/AdvancedOptions.h"
#include "settings/CustomMsgBox.h"
#include "settings/Options.h"
#include "shell/DriveData.h"
#include "shell/MultiLanguage.h"

namespace {

constexpr wchar_t kSection[] = L"MediaBinMenu";
constexpr int kTallestBox = 2;

CString Text(LPCWSTR key, LPCWSTR english) {
    return GetMultiLanguage()->GetString(kSection, key, english);
}

// The text asks whether to cancel, so Yes means stop. ConfirmExternalDriveImport reads the answer
// that way round, and the wording and that test have to change together.
CString ExternalDriveQuestion() {
    const CString breaks = L"\r\n\r\n";
    return Text(L"IDS_MEDIA_BIN_EXTERNAL_DEVICE_WARNING_SECTION1",
                L"To prevent crashes and poor performance, it is recommended that you avoid "
                L"importing media into the Media Bin from a network or USB drive.") +
           breaks +
           Text(L"IDS_MEDIA_BIN_EXTERNAL_DEVICE_WARNING_SECTION2",
                L"First, download the media onto your hard drive, then import it into Kestra "
                L"Reelforge.") +
           breaks +
           Text(L"IDS_MEDIA_BIN_EXTERNAL_DEVICE_WARNING_SECTION3",
                L"Would you like to cancel this import in order to download the media to your "
                L"hard drive?");
}

// The switch has no default: UnknownKind leaves it by break, and a reason added later without a
// case of its own would get the same last text.
CString ReasonText(MediaRejectReason reason) {
    switch (reason) {
    case MediaRejectReason::Missing:
        return Text(L"IDS_MEDIA_BIN_REJECT_MISSING", L"the file does not exist");
    case MediaRejectReason::Unreadable:
        return Text(L"IDS_MEDIA_BIN_REJECT_UNREADABLE", L"not a readable file");
    case MediaRejectReason::Unsupported:
        return Text(L"IDS_MEDIA_BIN_REJECT_UNSUPPORTED", L"its decoder cannot read it");
    case MediaRejectReason::UnknownKind:
        break;
    }
    return Text(L"IDS_MEDIA_BIN_REJECT_UNKNOWN", L"not a video, audio or image format");
}

// The classic text, then every file left out with its reason, one a line.
CString RejectionMessage(const std::vector<CMediaRejection>& rejected) {
    CString text = Text(L"IDS_MEDIA_BIN_UNSUPPORTED",
                        L"Cannot load one or more media files because of unsupported file type "
                        L"or missing codec.");
    text += L"\r\n";
    for (const CMediaRejection& rejection : rejected)
        text += L"\r\n" + GetFileNamePart(rejection.path) + L": " + ReasonText(rejection.reason);
    return text;
}

CMediaInfoManager* CurrentMediaBin() {
    CTDocument* document = GetCurrentDocument();
    return document ? document->GetMediaInfoManager() : nullptr;
}

} // namespace

bool ImportMediaFiles(const std::vector<CString>& files, int itemFlag, int rememberFolder,
                      int checkDrives) {
    // Asked before the bin and the capacity are looked at, so a user who chose to go on can still
    // be stopped by either of them.
    if (checkDrives == 1 && !ConfirmExternalDriveImport(files))
        return false;
    CMediaInfoManager* bin = CurrentMediaBin();
    if (!bin) {
        LogError("import", "no current document to import %zu file(s) into", files.size());
        return false;
    }
    // The whole list is counted before the first file goes in, including files that may turn out
    // unusable, so an import is refused as a whole and not cut off when the bin is full.
    if (bin->WouldExceedCapacity(static_cast<int>(files.size()))) {
        // Not a language-file text.
        CString text;
        text.Format(L"Dragging more than %d files into the Media Bin is not supported.",
                    bin->GetCapacity());
        ShowProductMessageBox(AfxGetMainWnd(), text);
        return false;
    }
    std::vector<CMediaRejection> rejected;
    bin->ImportFiles(files, rejected, itemFlag);
    if (!rejected.empty()) {
        LogError("import", "%zu of %zu file(s) cannot be used, the first \"%s\"", rejected.size(),
                 files.size(), WideToUtf8(rejected.front().path.str()).c_str());
        ShowProductMessageBox(AfxGetMainWnd(), RejectionMessage(rejected));
    }
    // Even when the first file was the rejected one: its folder is where the user looked.
    if (rememberFolder == 1 && rejected.size() < files.size()) {
        // The test above also proves that front() exists: with an empty list nothing is smaller
        // than a size of 0, so this line is not reached.
        const CString folder = GetFolderPart(files.front());
        WithOptionsGroup<CAdvancedOptions>(
            &COptions::GetAdvancedOptions,
            [&](CAdvancedOptions& advanced) { advanced.importMediaFolder = folder; });
    }
    // True even when every file was rejected: with 3 of 3 unusable the user has seen the report,
    // the folder is left alone, and the caller still gets true.
    return true;
}

bool ConfirmExternalDriveImport(const std::vector<CString>& files) {
    const CReelforgeApp* app = GetReelforgeApp();
    // Without the application's drive list no path can be judged, so the import goes on unasked.
    if (!app || !app->m_driveList)
        return true;
    bool external = false;
    for (const CString& file : files)
        if (CDriveData::IsExternalPath(*app->m_driveList, file)) {
            // One such file is enough, because the single question covers the whole list.
            external = true;
            break;
        }
    if (!external)
        return true;
    CCustomMsgBox box(AfxGetMainWnd());
    box.m_strCaption = kProductName;
    box.m_strText = ExternalDriveQuestion();
    box.m_nButtonSet = CCustomMsgBox::kYesNo;
    box.m_nSizeClass = kTallestBox;
    if (CThemeImage* icon = CUITheme::GetMsgWarningImage())
        box.m_hIconBitmap = icon->GetBitmap();
    // Yes cancels the import; No or a closed box goes on.
    return box.DoModal() != IDYES;
}

bool ImportDroppedFiles(const std::vector<CString>& files, int onTimeline, CPoint dropPoint) {
    CMediaInfoManager* bin = CurrentMediaBin();
    if (!bin)
        return false;
    // The bin does not change during this loop, so only files it held beforehand drop out. If it
    // holds a.mp4 and the drop is a.mp4, b.mp4, b.mp4, then b.mp4 stays in the list twice.
    std::vector<CString> fresh;
    for (const CString& file : files)
        if (!bin->ContainsFile(file))
            fresh.push_back(file);
    // The timeline gets the full list, including files the bin already holds; the filtered one
    // serves the bin alone.
    if (onTimeline) {
        if (CTDocument* document = GetCurrentDocument())
            document->DropMediaOnTimeline(files, dropPoint);
        return false;
    }
    // A drop with nothing new ends here with false and without any question or message. Otherwise
    // the items get flag 0 and the folder is not remembered.
    return !fresh.empty() && ImportMediaFiles(fresh, 0, 0, 1);
}
