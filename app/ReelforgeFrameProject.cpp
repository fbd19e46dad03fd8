// The main frame's project flows: open, the document switch around it, the save question, save
// and save as, the title, Recent Projects, the zip export and import steps, and the entry into
// producing.
#include "app/AutoSave.h"
#include "app/LibraryWnd.h"
#include "app/ProjectFlows.h"
#include "app/ProjectLoader.h"
#include "app/ProjectWriter.h"
#include "app/ReelforgeApp.h"
#include "app/ReelforgeFrame.h"
#include "canvas/CanvasWnd.h"
#include "controls/ThemeImage.h"
#include "controls/UITheme.h"
#include "document/CurrentDocument.h"
#include "document/MediaFrameCacheManager.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoManager.h"
#include "document/TDocument.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Log.h"
#include "playback/PreviewEngine.h"
#include "playback/RFEditablePreviewController.h"
#include "settings/AdvancedOptions.h"
#include "settings/CustomMsgBox.h"
#include "settings/GenericOptions.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"
#include "shell/ProductName.h"

#include <algorithm>

namespace {

CString DialogText(const wchar_t* key, const wchar_t* english) {
    return GetMultiLanguage()->GetString(L"ReelforgeDlg", key, english);
}

// Runs the box modally and gives back the id of the button that closed it;
// PromptSaveCurrentProject branches on that id, the other callers ignore it.
int ShowBox(CWnd* parent, ProjectFlowBox which) {
    CCustomMsgBox box(parent);
    PrepareProjectFlowBox(box, which);
    return static_cast<int>(box.DoModal());
}

// Both slash kinds count, and the later one wins: "C:/a\b.rfpjx" gives 4. With neither present
// both searches give -1, so a negative result means a bare name.
int LastSeparator(const CString& path) {
    return std::max(path.ReverseFind(L'/'), path.ReverseFind(L'\\'));
}

// Takes its text by value, so the caller's string keeps its case.
CString Lowered(CString text) {
    text.MakeLower();
    return text;
}

// The position of the Recent Projects pop-up in the File menu, or -1.
int RecentProjectsPosition(CMenu* file, HMENU recent) {
    if (!file || !recent)
        return -1;
    // The pop-up is matched by handle, so neither the menu language nor items inserted above it
    // matter. GetSubMenu gives null for a plain item, which cannot match because a null handle was
    // turned away above.
    for (int i = 0; i < file->GetMenuItemCount(); ++i)
        if (::GetSubMenu(file->GetSafeHmenu(), i) == recent)
            return i;
    return -1;
}

// The project the start-up request names is the auto-save file the user chose to reopen.
bool IsRestoredStartupProject(const CString& path) {
    // All three conditions are needed: OpenStartupFiles clears fromRecovery once it is done, so
    // opening the same path later in the session counts as an ordinary open.
    const CReelforgeApp* app = GetReelforgeApp();
    return app && CommandLineHasProject(app->m_startupFiles) && app->m_startupFiles.fromRecovery &&
           app->m_startupFiles.projectPath == path;
}

bool OpenThroughLoader(CWnd* parent, const ProjectOpenRequest& request) {
    return LoadProjectFile(parent, request) == ProjectLoadResult::kLoaded;
}

} // namespace

std::vector<CString> ReadHistory() {
    // Filled inside the callback and returned as a copy, so callers can walk the list without
    // holding the options group. It stays empty if the callback does not run.
    std::vector<CString> history;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        history = generic.historyOpenedFiles;
    });
    return history;
}

void AddToHistory(const CString& path) {
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        generic.AddHistoryOpenedFile(path);
    });
}

// --- free-standing pieces
// -------------------------------------------------------------------------------------

void PrepareProjectFlowBox(CCustomMsgBox& box, ProjectFlowBox which) {
    struct Entry {
        const wchar_t* key;
        const wchar_t* english;
        int buttons;
        // A getter rather than an image: the picture is fetched when a box is prepared, not when
        // the static table is first set up.
        CThemeImage* (*image)();
    };
    // The row number is the value of ProjectFlowBox, with no check on the index. A new box needs
    // its enum value and its row at the same position, or the boxes after it show each other's
    // texts and buttons.
    static const Entry kEntries[] = {
        {L"IDS_PROJECT_SAVE", L"Do you want to save the current project?",
         CCustomMsgBox::kYesNoCancel, &CUITheme::GetMsgWarningImage},
        {L"IDS_PROJECT_SAVE_FAILED",
         L"The project could not be saved. Make sure you may write to the folder, or save the "
         L"project somewhere else.",
         CCustomMsgBox::kOK, &CUITheme::GetMsgErrorImage},
        {L"IDS_PROJECT_OPEN_ZIP_FAILED",
         L"Cannot open projects located within zip files. Please unzip the project and try "
         L"reloading it.",
         CCustomMsgBox::kOK, &CUITheme::GetMsgHelpImage},
        {L"IDS_PROJECT_PRODUCE_ERROR_MSG",
         L"There is no media on the Timeline that can be produced.", CCustomMsgBox::kOK,
         &CUITheme::GetMsgWarningImage},
        {L"IDS_PROJECT_FILE_INVALID",
         L"The project file cannot be opened. Make sure the selected file is a valid rfpj file.",
         CCustomMsgBox::kOK, &CUITheme::GetMsgErrorImage},
    };
    const Entry& entry = kEntries[static_cast<int>(which)];
    box.m_strCaption = kProductName;
    box.m_strText = DialogText(entry.key, entry.english);
    box.m_nButtonSet = entry.buttons;
    if (CThemeImage* image = entry.image())
        box.m_hIconBitmap = image->GetBitmap();
}

// Appends rather than replaces: "Trip.v2" becomes "Trip.v2.rfpjx", while "Trip.RFPJX" is left as
// it is because the comparison ignores case.
void EnsureProjectExtension(CString& path) {
    const int dot = path.ReverseFind(L'.');
    if (dot >= 0 && path.Mid(dot + 1).CompareNoCase(L"rfpjx") == 0)
        return;
    path += L".rfpjx";
}

// "C:\Work\Trip.rfpjx" gives "C:\Work", without the separator; a bare name gives an empty string.
CString FolderBeforeLastSeparator(const CString& path) {
    const int separator = LastSeparator(path);
    return separator < 0 ? CString() : path.Left(separator);
}

CString NameAfterLastSeparator(const CString& path) {
    const int separator = LastSeparator(path);
    return separator < 0 ? path : path.Mid(separator + 1);
}

// An empty result tells UpdateRecentProjectsMenu to show no item. That covers an entry without a
// folder, one ending in a separator and one with a foreign extension.
CString RecentProjectItemText(const CString& entry) {
    if (entry.IsEmpty() || LastSeparator(entry) < 0)
        return CString();
    const CString name = NameAfterLastSeparator(entry);
    if (name.IsEmpty())
        return CString();
    const int dot = name.ReverseFind(L'.');
    // Lowered for the comparison only: "D:\Clips\Trip.RFPJX" passes the test and is still shown as
    // "Trip.RFPJX".
    const CString extension = dot < 0 ? CString() : Lowered(name.Mid(dot));
    if (extension != L".rfpjx" && extension != L".rfpj")
        return CString();
    return name;
}

bool ZipSaveProjectCallback(const CString& packageCopyPath) {
    // Bare media names, and no flags of the document change: the user's own file is not it.
    return WriteProjectFile(packageCopyPath, 1, 0);
}

bool ZipOpenProjectCallback(const CString& projectPath, int open) {
    int openAfterImport = 0;
    WithOptionsGroup<CGenericOptions>(&COptions::GetGenericOptions, [&](CGenericOptions& generic) {
        openAfterImport = generic.openProjectAfterImport;
    });
    // The user's option and the caller's flag must both be set. False therefore also means that
    // opening was not wanted, not just that it failed.
    if (!openAfterImport || !open || projectPath.IsEmpty())
        return false;
    // A free function has no frame at hand, so it takes the application's main window and checks
    // that it really is this frame class.
    auto* frame = dynamic_cast<CReelforgeFrame*>(AfxGetMainWnd());
    if (!frame) {
        LogError("app", "open the unpacked project \"%s\": there is no main frame",
                 projectPath.ToUtf8().c_str());
        return false;
    }
    if (!frame->OpenProject(frame, projectPath))
        return false;
    // OpenProject does not touch the history, so its callers record the path, and only after a
    // successful open. The menu is rebuilt from the stored history, hence after the entry is
    // added.
    AddToHistory(projectPath);
    frame->UpdateRecentProjectsMenu();
    return true;
}

// --- opening
// ----------------------------------------------------------------------------------------------

bool CReelforgeFrame::OpenProject(CWnd* parent, const CString& path) {
    ProjectOpenRequest request;
    request.path = path;
    // Worked out here from the start-up request, so callers of OpenProject pass nothing but a
    // path.
    request.fromRecovery = IsRestoredStartupProject(path) ? 1 : 0;
    return OpenThroughLoader(parent, request);
}

bool CReelforgeFrame::OpenLegacyProject(CWnd* parent, const CString& legacyPath,
                                        const CString& convertedPath) {
    CString converted = convertedPath;
    // A caller that has already converted the file passes the result, as OpenStartupFiles does,
    // and the work is not repeated. With an empty path the conversion happens here and a failure
    // is shown to the user.
    if (converted.IsEmpty() && !ConvertLegacyProjectFile(legacyPath, converted)) {
        ShowBox(parent, ProjectFlowBox::kInvalidLegacyProject);
        return false;
    }
    ProjectOpenRequest request;
    request.path = converted;
    // The loader gets both paths: it reads the converted file, and the request still names the
    // file the user picked.
    request.legacySource = legacyPath;
    return OpenThroughLoader(parent, request);
}

// Drops what the frame's panes and cache hold for the outgoing project. Each pane may be absent,
// so each step checks for itself and the others still run.
void CReelforgeFrame::BeforeDocumentSwitch(CTDocument& document) {
    if (CCanvasWnd* canvas = GetCanvasPane())
        if (const std::shared_ptr<CRFEditablePreviewController> controller =
                canvas->GetPreviewController())
            controller->ClearScene();
    if (CLibraryWnd* library = GetLibraryWnd())
        library->ResetPage(kCaptionsPageId);
    // The frames of the project that goes are of no use to the next one.
    if (m_frameCache)
        m_frameCache->RemoveAll();
    document.RemoveAllObservers();
}

// Brings the panes up to date with the new current document by sending them the notifications that
// single edits would send. The title and library pages are refreshed even when there is no
// document.
void CReelforgeFrame::AfterProjectLoaded() {
    UpdateTitle();
    if (CLibraryWnd* library = GetLibraryWnd()) {
        library->RefreshPage(kCaptionsPageId);
        library->RefreshPage(kMediaPageId);
    }
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return;
    document->NotifySelectionChanged();
    document->NotifyElementAdded();
    // The canvas object can exist before its window does, so the handle is checked too.
    if (CCanvasWnd* canvas = GetCanvasPane(); canvas && canvas->GetSafeHwnd())
        canvas->OnDisplayAreaChanged();
    // Decoding is started only when there are transitions. The list is moved into the call and
    // must not be used after it.
    CTContainer::ElementList transitions;
    document->CollectTransitionElements(transitions);
    if (!transitions.empty())
        StartTransitionFrameDecode(std::move(transitions));
    document->NotifyAnimationStateChanged();
    const CMediaInfoManager* bin = document->GetMediaInfoManager();
    if (!bin || !document->IsZip())
        return;
    // The first missing item ends the search, so the user sees one box however many media are
    // missing. Projects that are not zip projects never get here.
    for (const auto& item : bin->GetItems()) {
        if (item && item->GetLoadState() == MediaLoadState::Missing) {
            ShowBox(this, ProjectFlowBox::kZipMediaMissing);
            return;
        }
    }
}

// --- saving
// -----------------------------------------------------------------------------------------------

bool CReelforgeFrame::PromptSaveCurrentProject() {
    // True means the caller may replace or close the document. A document opened from the
    // auto-save file raises the question even when unmodified, because its content may exist in
    // that file alone.
    CTDocument* document = GetCurrentDocument();
    if (!document || (!document->IsModified() && !document->IsOpenedFromAutoSave()))
        return true;
    switch (ShowBox(this, ProjectFlowBox::kSaveQuestion)) {
    case IDYES:
        // A cancelled Save As dialog or a failed write comes back as false, just like Cancel in
        // the box.
        return SaveProject(0);
    case IDNO:
        // An explicit No discards the project, a recovered one's auto-save copy included.
        DeleteAutoSaveFile(true);
        return true;
    default:
        return false;
    }
}

bool CReelforgeFrame::SaveProject(int saveAs) {
    // The timer stays off while the dialog and the write run, since a modal dialog still
    // dispatches timer messages. Each return below arms it again, and a new early return must do
    // the same.
    KillTimer(kAutoSaveTimerId);
    CTDocument* document = GetCurrentDocument();
    if (!document) {
        ArmAutoSaveTimer();
        return false;
    }
    CString path = document->GetFilePath();
    const int restored = document->IsOpenedFromAutoSave();
    const int converted = document->IsFromConvertedProject();
    // Writing straight over the current path is left to documents that already have their own file
    // in the current format. A new, recovered, converted or version-3 one asks for a name, as does
    // an explicit Save As.
    if (document->IsNew() || restored || converted || document->IsVersion3() || saveAs) {
        const CString filter =
            DialogText(L"IDS_PROJECT_SAVE_FILTER", L"All Projects") + L" (*.rfpjx)|*.rfpjx||";
        CString proposed = document->GetName();
        // With a document name of "Trip.rfpj" the dialog proposes "Trip.rfpjx".
        if (converted)
            proposed += L"x";
        CFileDialog dialog(FALSE, nullptr, proposed,
                           OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR, filter,
                           nullptr, 0, TRUE);
        // A recovered project has its own folder back (the loader set it); one still in the
        // auto-save folder is offered the save folder.
        CString folder = document->GetFolder();
        if (restored)
            WithOptionsGroup<CAdvancedOptions>(
                &COptions::GetAdvancedOptions, [&](CAdvancedOptions& advanced) {
                    if (folder.IsEmpty() || folder == advanced.GetAutoSaveFolder())
                        folder = advanced.GetSaveFolder();
                });
        const CString title = GetMultiLanguage()->GetString(
            L"CommonDialog", L"IDS_COMMON_DLG_SAVE_AS_TITLE", L"Save As");
        // The dialog structure stores bare pointers, so folder and title are named locals that
        // outlive DoModal. Passing temporaries here would leave it pointing at freed text.
        dialog.m_ofn.lpstrInitialDir = folder;
        dialog.m_ofn.lpstrTitle = title;
        dialog.m_ofn.lpstrDefExt = L".rfpjx";
        if (dialog.DoModal() != IDOK) {
            ArmAutoSaveTimer();
            return false;
        }
        path = dialog.GetPathName();
    }
    // Runs for the dialog's answer and for the document's own path alike, so the path written,
    // remembered and set below is one and the same.
    EnsureProjectExtension(path);
    if (!WriteProjectFile(path, 0, 0)) {
        // Nothing is taken as saved: the flags and the auto-save copy stay for another try.
        ShowBox(this, ProjectFlowBox::kSaveFailed);
        ArmAutoSaveTimer();
        return false;
    }
    // A recovered project is safe in its new file now: its auto-save copy may go.
    DeleteAutoSaveFile(restored != 0);
    // Remembered only after a successful write, so a folder that could not be written to does not
    // become the stored save folder.
    const CString folder = FolderBeforeLastSeparator(path);
    WithOptionsGroup<CAdvancedOptions>(
        &COptions::GetAdvancedOptions,
        [&](CAdvancedOptions& advanced) { advanced.saveFolder = folder; });
    // Cleared before the path is given, so that the project's auto-save name follows its new
    // name rather than the recovered file's.
    document->SetOpenedFromAutoSave(0);
    // While one of these flags is set, SaveProject(0) goes through the dialog; clearing them lets
    // the next plain save go without it.
    document->SetFromConvertedProject(0);
    document->SetVersion3(0);
    document->SetFilePath(path);
    int autoSave = 0;
    WithOptionsGroup<CAdvancedOptions>(
        &COptions::GetAdvancedOptions,
        [&](CAdvancedOptions& advanced) { autoSave = advanced.autoSaveEnable; });
    // Comes after SetFilePath, so the fresh auto-save copy belongs to the project under its new
    // path. The option is read out first, and the save runs outside the options callback.
    if (autoSave)
        AutoSaveProject(1);
    UpdateTitle();
    ArmAutoSaveTimer();
    return true;
}

// --- title and Recent Projects
// --------------------------------------------------------------------------------

void CReelforgeFrame::UpdateTitle() {
    CString title = kProductName;
    // A document without a name yet (before its set-up) leaves the product name alone.
    if (const CTDocument* document = GetCurrentDocument();
        document && !document->GetName().IsEmpty())
        title += CString(L" - ") + document->GetName();
    SetWindowText(title);
    // The title bar is painted by the frame itself, so the new text needs this call to appear. A
    // hidden frame, as during producing, is not painted.
    if (GetSafeHwnd() && IsWindowVisible())
        OnNcPaint();
}

void CReelforgeFrame::CreateRecentProjectsMenu() {
    CMenu& recent = m_menus[0];
    // The existing handle makes a second call harmless: the pop-up is neither created nor inserted
    // twice.
    if (recent.GetSafeHmenu())
        return;
    // m_menus[1] is the menu whose first pop-up is File, and m_menus[0] is the Recent Projects
    // pop-up. The former must be loaded before this runs.
    CMenu* file = m_menus[1].GetSafeHmenu() ? m_menus[1].GetSubMenu(0) : nullptr;
    if (!file || !recent.CreatePopupMenu()) {
        LogError("app", "the Recent Projects menu cannot be made");
        return;
    }
    const CString text =
        GetMultiLanguage()->GetString(L"Menu", L"IDS_FILE_RECENTPROJECTS", L"Recent Projects");
    if (!file->InsertMenu(kRecentProjectsPosition, MF_BYPOSITION | MF_POPUP,
                          reinterpret_cast<UINT_PTR>(recent.GetSafeHmenu()), text))
        LogError("app", "the Recent Projects menu cannot be put into the File menu");
}

void CReelforgeFrame::UpdateRecentProjectsMenu() {
    CMenu& recent = m_menus[0];
    if (!recent.GetSafeHmenu())
        return;
    const std::vector<CString> history = ReadHistory();
    CMenu* file = m_menus[1].GetSafeHmenu() ? m_menus[1].GetSubMenu(0) : nullptr;
    // The position is looked up afresh rather than taken from kRecentProjectsPosition, and -1
    // skips this step while the items are still rebuilt.
    if (const int position = RecentProjectsPosition(file, recent.GetSafeHmenu()); position >= 0)
        file->EnableMenuItem(static_cast<UINT>(position),
                             MF_BYPOSITION | (history.empty() ? MF_GRAYED : MF_ENABLED));
    // Rebuilt whole each time: an item's id always names its history entry.
    while (recent.GetMenuItemCount() > 0)
        recent.DeleteMenu(0, MF_BYPOSITION);
    // The limit also bounds the command ids, which run from kRecentProjectFirstId to at most
    // kHistoryLimit - 1 above it.
    const size_t shown = std::min<size_t>(history.size(), CGenericOptions::kHistoryLimit);
    for (size_t i = 0; i < shown; ++i) {
        // An unusable entry leaves a gap in the ids instead of moving the later ones up: if entry
        // 1 is skipped, entries 0 and 2 still get first + 0 and first + 2.
        const CString text = RecentProjectItemText(history[i]);
        if (!text.IsEmpty())
            recent.AppendMenu(MF_STRING, kRecentProjectFirstId + i, text);
    }
}

// --- producing
// ---------------------------------------------------------------------------------------------

void CReelforgeFrame::StartProduce(int selection) {
    // Sent, not posted, so OnPausePreview has finished before the document is looked at.
    SendMessage(WM_RF_PAUSE_PREVIEW, 0, 0);
    CTDocument* document = GetCurrentDocument();
    // The range is set before the media check and the wizard, so both run with the range of this
    // request.
    if (document)
        document->SetProduceRange(selection);
    if (!document || !document->HasProducibleMedia()) {
        ShowBox(this, ProjectFlowBox::kNothingToProduce);
        return;
    }
    IProduceWindows* windows = GetProduceWindows();
    if (!windows) {
        LogError("app", "produce: this build has no produce windows");
        return;
    }
    const std::unique_ptr<IProduceWizard> wizard = windows->MakeWizard(this);
    if (!wizard || wizard->DoModal() != IDOK)
        return;
    // The progress object is kept in the frame and reused by later runs. Its window is created
    // only when it has no handle, as on the first run.
    if (!m_produceProcess)
        m_produceProcess = windows->MakeProgressWindow();
    if (!m_produceProcess) {
        LogError("app", "produce: no progress window");
        return;
    }
    if (!m_produceProcess->GetWindowHandle() && !m_produceProcess->CreateProgressWindow(this)) {
        LogError("app", "produce: the progress window cannot be made");
        return;
    }
    // Target and settings go in before either start call below. The wizard object lives to the end
    // of the function, so its result can be read after its dialog has closed.
    const ProduceWizardResult result = wizard->GetResult();
    m_produceProcess->SetTarget(result.target);
    m_produceProcess->SetProduceSettings(result.settings);
    m_produceProcess->SetUploadSettings(result.upload);
    const HWND progress = m_produceProcess->GetWindowHandle();
    ::ShowWindow(progress, SW_SHOW);
    // The reset and the preparing state, which is sent synchronously, are both through before
    // rendering starts.
    m_produceProcess->ResetForNewRun();
    ::SendMessage(progress, WM_PRODUCE_STATE, kProduceStatePreparing,
                  reinterpret_cast<LPARAM>(L""));
    if (result.target == ProduceTarget::File)
        m_produceProcess->StartRender();
    else
        m_produceProcess->StartRenderAndUpload();
    // The frame stays hidden for the whole run; OnProduceFinished shows it again and clears this
    // flag.
    m_producing = 1;
    ShowWindow(SW_HIDE);
}
