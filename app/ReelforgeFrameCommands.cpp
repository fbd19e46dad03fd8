// The main frame's command handlers: File, Edit, Tools, View and the display-area zoom, the
// player keys, Help Contents, the tools pressed by program, the enabled state of the Edit, Tools
// and View items, the drives that come and go and the recorder launch.
#include "app/AutoSave.h"
#include "app/CaptionButtons.h"
#include "app/EditToolbarWnd.h"
#include "app/EditWnd.h"
#include "app/FrameCommands.h"
#include "app/HelpLinks.h"
#include "app/LibraryMessages.h"
#include "app/LibraryWnd.h"
#include "app/MediaImport.h"
#include "app/ProjectFlows.h"
#include "app/ProjectLoader.h"
#include "app/ReelforgeApp.h"
#include "app/ReelforgeFrame.h"
#include "app/TabPage.h"
#include "app/TabPageTitle.h"
#include "app/TitleBarManager.h"
#include "app/ZipPackage.h"
#include "canvas/CanvasWnd.h"
#include "canvas/DimensionSettingsDlg.h"
#include "controls/RFSlider.h"
#include "document/AppServices.h"
#include "document/CanvasDimensionSettings.h"
#include "document/CurrentDocument.h"
#include "document/ElementTypes.h"
#include "document/MediaInfoManager.h"
#include "document/TContainer.h"
#include "document/TDocument.h"
#include "editing/CommandHistory.h"
#include "editing/CopyPasteController.h"
#include "library/CaptionLibraryWnd.h"
#include "library/MediaImportDialog.h"
#include "library/TabPageItem.h"
#include "library/TabPageItemBaseWnd.h"
#include "library/TabPageItemContainerWnd.h"
#include "platform/mfc/CmdUI.h"
#include "platform/mfc/CommonDialogs.h"
#include "platform/mfc/DeviceNotification.h"
#include "platform/mfc/Menu.h"
#include "platform/mfc/WinApp.h"
#include "platform/win/Log.h"
#include "platform/win/MountTable.h"
#include "platform/win/NativePath.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"
#include "platform/win/TextConversion.h"
#include "playback/PlayerToolBarWnd.h"
#include "settings/AdvancedOptions.h"
#include "settings/CanvasPresets.h"
#include "settings/GenericOptions.h"
#include "settings/OptionDlg.h"
#include "settings/Options.h"
#include "shell/MultiLanguage.h"
#include "shell/PathHelpers.h"
#include "timeline_view/TrackViewer.h"
#include "timeline_view/TrackViewerAccessory.h"

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <set>
#include <system_error>

namespace {

// The bare file name of the recorder executable. RecorderProgramPath joins it to a folder with a
// slash, so the value holds no path and no leading separator.
constexpr const char* kRecorderProgram = "reelcapture";
// Track heights are kept as a level from 0 to 30 that runs backwards: a lower level stands for
// taller tracks. That is why the table enables the increase command from level 1 upwards and the
// decrease command below 30.
constexpr int kTrackHeightLevelMax = 30;
constexpr int kTrackHeightStep = 4;

CString Text(const wchar_t* section, const wchar_t* id, const wchar_t* english) {
    return GetMultiLanguage()->GetString(section, id, english);
}

// The error_code overload does not throw for a path that cannot be examined; such a path reads as
// missing. A folder also counts as existing, because the kind of entry is not tested.
bool FileExists(const CString& path) {
    std::error_code error;
    return std::filesystem::exists(NativePath(path.GetString()), error);
}

// Stores the folder part of a project path in the advanced options, where OnFileOpen reads the
// starting folder of its dialog. The callers reach this after a project was opened, so a cancelled
// or failed open leaves the remembered folder alone.
void RememberOpenFolder(const CString& path) {
    const CString folder = FolderBeforeLastSeparator(path);
    WithOptionsGroup<CAdvancedOptions>(&COptions::GetAdvancedOptions,
                                       [&](CAdvancedOptions& a) { a.openFolder = folder; });
}

// Reads one field of the generic options through a member pointer. Each caller passes its own
// default as fallback: 0 for the properties pane and 1 for the library pane, so the two defaults
// differ on purpose at the call sites.
template <typename Value>
Value ReadGeneric(Value CGenericOptions::*field, Value fallback) {
    return ReadOptionsField(&COptions::GetGenericOptions, field, fallback);
}

// One enabled test. With needsDocument set, IsFrameCommandEnabled answers false for a null
// document before it calls enabled, so the test may dereference the document unchecked. A row with
// needsDocument false can be called with null and must ignore that argument. The snapshot state is
// passed in, which keeps the rows independent of the frame.
struct UpdateRow {
    UINT id;
    bool needsDocument;
    bool (*enabled)(const CTDocument* d, bool snapshot);
};

// The lambdas capture nothing, which lets them convert to the plain function pointer of UpdateRow.
// A command without a row here counts as enabled, and OnCmdMsg leaves its update request to the
// base class. Adding a row therefore moves the decision about that item into this table.
const UpdateRow kUpdateRows[] = {
    {FrameCmd::kEditUndo, false,
     [](const CTDocument*, bool) { return CCommandHistory::Instance().GetUndoCount() > 0; }},
    {FrameCmd::kEditRedo, false,
     [](const CTDocument*, bool) { return CCommandHistory::Instance().GetRedoCount() > 0; }},
    {FrameCmd::kEditCopy, true,
     [](const CTDocument* d, bool) { return CCopyPasteController::CanCopy(*d); }},
    {FrameCmd::kEditCut, true,
     [](const CTDocument* d, bool) { return CCopyPasteController::CanCut(*d); }},
    {FrameCmd::kEditPaste, true,
     [](const CTDocument* d, bool) { return CCopyPasteController::CanPaste(*d); }},
    {FrameCmd::kEditSplit, true, [](const CTDocument* d, bool) { return d->CanSplitAtPlayhead(); }},
    {FrameCmd::kEditDelete, true,
     [](const CTDocument* d, bool) { return d->HasDeletableSelection(); }},
    {FrameCmd::kEditForwardDelete, true,
     [](const CTDocument* d, bool) { return CCopyPasteController::CanCut(*d); }},
    {FrameCmd::kSelectAll, true,
     [](const CTDocument* d, bool) {
         // Select All needs something left to select: with 5 elements and 3 selected it is
         // enabled, with 5 of 5 selected or with an empty timeline it is not.
         const int total = d->GetTotalElementCount();
         return total > 0 && d->GetSelectedElementCount() < total;
     }},
    {FrameCmd::kDeselectAll, true,
     [](const CTDocument* d, bool) { return d->GetSelectedElementCount() > 0; }},
    {FrameCmd::kCopyProperties, true,
     [](const CTDocument* d, bool) { return d->CanCopyProperties() != 0; }},
    {FrameCmd::kPasteProperties, true,
     [](const CTDocument* d, bool) { return d->CanPasteProperties() != 0; }},
    {FrameCmd::kRemoveAllFromTimeline, true,
     [](const CTDocument* d, bool) { return d->GetTotalElementCount() > 0; }},
    {FrameCmd::kRemoveAllFromMediaBin, true,
     [](const CTDocument* d, bool) {
         // A document may answer no media manager, so the pointer is tested before the count is
         // read; the item is then disabled just as for an empty bin.
         const CMediaInfoManager* bin = d->GetMediaInfoManager();
         return bin && bin->GetCount() > 0;
     }},
    {FrameCmd::kRemoveAllCaptions, true,
     [](const CTDocument* d, bool) { return d->CanRemoveAllCaptions() != 0; }},
    {FrameCmd::kSelectPrecedingMedia, true,
     [](const CTDocument* d, bool) { return d->CanSelectAdjacent(1); }},
    {FrameCmd::kSelectSucceedingMedia, true,
     [](const CTDocument* d, bool) { return d->CanSelectAdjacent(0); }},
    {FrameCmd::kSnapshot, false, [](const CTDocument*, bool snapshot) { return snapshot; }},
    {FrameCmd::kIncreaseTrackHeights, true,
     [](const CTDocument* d, bool) { return d->GetTrackHeightFactor() >= 1; }},
    {FrameCmd::kDecreaseTrackHeights, true,
     [](const CTDocument* d, bool) { return d->GetTrackHeightFactor() < kTrackHeightLevelMax; }},
};

// A linear search over the small table. Null means that no rule exists for the id, which the
// callers treat differently from a rule that answers false.
const UpdateRow* FindUpdateRow(UINT id) {
    for (const UpdateRow& row : kUpdateRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// The player toolbar hangs below the edit pane, so three things can be absent: the pane, the
// toolbar object and its window. All three come back as null, which lets the callers make one test
// before they call into the toolbar or send it a message.
CPlayerToolBarWnd* PlayerToolbarOf(const CReelforgeFrame& frame) {
    const CEditWnd* edit = frame.GetEditWnd();
    CPlayerToolBarWnd* toolbar = edit ? edit->GetPlayerToolBarWnd() : nullptr;
    return toolbar && toolbar->GetSafeHwnd() ? toolbar : nullptr;
}

// The menu item takes its state from the look of the toolbar's snapshot button, so the two agree
// without a second rule. Without a toolbar or a created button the command is disabled.
bool IsSnapshotEnabled(const CReelforgeFrame& frame) {
    CPlayerToolBarWnd* toolbar = PlayerToolbarOf(frame);
    return toolbar && toolbar->SnapshotButton().GetSafeHwnd() &&
           toolbar->SnapshotButton().IsEnabledLook();
}

// The frame's part of a drive change: the current document's graph and the library's Media page.
class CFrameDriveSteps : public IDriveChangeSteps {
public:
    // Holds a reference to the frame, so an instance must not outlive it. OnDeviceChange makes one
    // on its stack for a single call of ApplyDriveChange. The document and the library pane are
    // looked up at the time of each step, since either may be absent.
    explicit CFrameDriveSteps(CReelforgeFrame& frame) : m_frame(frame) {}
    void RebuildPlayGraph() override {
        CTDocument* document = GetCurrentDocument();
        if (document)
            document->OnAudioDeviceChanged();
    }
    void RedrawMediaPage() override {
        if (CLibraryWnd* library = m_frame.GetLibraryWnd())
            library->RedrawPage(kMediaPageId);
    }

private:
    CReelforgeFrame& m_frame;
};

// Reduces a drive list to its root paths, skipping empty slots. As a set, the result can be
// compared without regard to the order of the drives or to a root listed twice.
std::set<std::wstring> RootsOf(const CDriveList& list) {
    std::set<std::wstring> roots;
    for (const auto& drive : list)
        if (drive)
            roots.insert(drive->root.GetString());
    return roots;
}

// A one-way test: does the first set hold a root that the second lacks? For {a, b} against {a} it
// is true, with the arguments swapped it is false, so ApplyDriveChange calls it once in each
// direction. An empty first set gives false.
bool HasRootOutside(const std::set<std::wstring>& roots, const std::set<std::wstring>& other) {
    return std::any_of(roots.begin(), roots.end(),
                       [&](const std::wstring& r) { return other.count(r) == 0; });
}

} // namespace

// --- the table
// ---------------------------------------------------------------------------------------------

const std::vector<FrameCommand>& FrameCommandTable() {
    using F = CReelforgeFrame;
    // Built once, on the first call, and shared from then on. Each row gives a first and last id,
    // a name and one of two handlers: the plain one for a single command, or the one that takes
    // the id where a range shares a handler. Exactly one of the two must be set, because OnCmdMsg
    // calls the second without a test when the first is null. The ranges must not overlap, since
    // the lookup stops at the first match.
    static const std::vector<FrameCommand> table = {
        {FrameCmd::kFileNew, FrameCmd::kFileNew, "OnFileNew", &F::OnFileNew, nullptr},
        {FrameCmd::kFileOpen, FrameCmd::kFileOpen, "OnFileOpen", &F::OnFileOpen, nullptr},
        {FrameCmd::kFileSave, FrameCmd::kFileSave, "OnFileSave", &F::OnFileSave, nullptr},
        {FrameCmd::kFileSaveAs, FrameCmd::kFileSaveAs, "OnFileSaveAs", &F::OnFileSaveAs, nullptr},
        {kRecentProjectFirstId, kRecentProjectLastId, "OnRecentProject", nullptr,
         &F::OnRecentProject},
        {FrameCmd::kProduce, FrameCmd::kProduce, "OnProduce", &F::OnProduce, nullptr},
        {FrameCmd::kProduceSelection, FrameCmd::kProduceSelection, "OnProduceSelection",
         &F::OnProduceSelection, nullptr},
        {FrameCmd::kImportMedia, FrameCmd::kImportMedia, "OnImportMedia", &F::OnImportMedia,
         nullptr},
        {FrameCmd::kExportAsZip, FrameCmd::kExportAsZip, "OnExportToZip", &F::OnExportToZip,
         nullptr},
        {FrameCmd::kImportZippedProject, FrameCmd::kImportZippedProject, "OnImportZippedProject",
         &F::OnImportZippedProject, nullptr},
        {FrameCmd::kFileExit, FrameCmd::kFileExit, "OnFileExit", &F::OnFileExit, nullptr},
        {FrameCmd::kNewRecording, FrameCmd::kNewRecording, "OnNewRecording", &F::OnNewRecording,
         nullptr},
        {FrameCmd::kEditUndo, FrameCmd::kEditUndo, "OnEditUndo", &F::OnEditUndo, nullptr},
        {FrameCmd::kEditRedo, FrameCmd::kEditRedo, "OnEditRedo", &F::OnEditRedo, nullptr},
        {FrameCmd::kEditCopy, FrameCmd::kEditCopy, "OnEditCopy", &F::OnEditCopy, nullptr},
        {FrameCmd::kEditCut, FrameCmd::kEditCut, "OnEditCut", &F::OnEditCut, nullptr},
        {FrameCmd::kEditPaste, FrameCmd::kEditPaste, "OnEditPaste", &F::OnEditPaste, nullptr},
        {FrameCmd::kEditSplit, FrameCmd::kEditSplit, "OnEditSplit", &F::OnEditSplit, nullptr},
        {FrameCmd::kEditDelete, FrameCmd::kEditDelete, "OnEditDelete", &F::OnEditDelete, nullptr},
        {FrameCmd::kEditForwardDelete, FrameCmd::kEditForwardDelete, "OnEditForwardDelete",
         &F::OnEditForwardDelete, nullptr},
        {FrameCmd::kSelectAll, FrameCmd::kSelectAll, "OnSelectAll", &F::OnSelectAll, nullptr},
        {FrameCmd::kDeselectAll, FrameCmd::kDeselectAll, "OnDeselectAll", &F::OnDeselectAll,
         nullptr},
        {FrameCmd::kCopyProperties, FrameCmd::kCopyProperties, "OnCopyProperties",
         &F::OnCopyProperties, nullptr},
        {FrameCmd::kPasteProperties, FrameCmd::kPasteProperties, "OnPasteProperties",
         &F::OnPasteProperties, nullptr},
        {FrameCmd::kSelectPrecedingMedia, FrameCmd::kSelectPrecedingMedia, "OnSelectPrecedingMedia",
         &F::OnSelectPrecedingMedia, nullptr},
        {FrameCmd::kSelectSucceedingMedia, FrameCmd::kSelectSucceedingMedia,
         "OnSelectSucceedingMedia", &F::OnSelectSucceedingMedia, nullptr},
        {FrameCmd::kAddCaption, FrameCmd::kAddCaption, "OnAddCaption", &F::OnAddCaption, nullptr},
        {FrameCmd::kRemoveAllFromTimeline, FrameCmd::kRemoveAllFromTimeline,
         "OnRemoveAllFromTimeline", &F::OnRemoveAllFromTimeline, nullptr},
        {FrameCmd::kRemoveAllFromMediaBin, FrameCmd::kRemoveAllFromMediaBin,
         "OnRemoveAllFromMediaBin", &F::OnRemoveAllFromMediaBin, nullptr},
        {FrameCmd::kRemoveAllCaptions, FrameCmd::kRemoveAllCaptions, "OnRemoveAllCaptions",
         &F::OnRemoveAllCaptions, nullptr},
        {FrameCmd::kPlayheadHome, FrameCmd::kPlayheadHome, "OnPlayheadHome", &F::OnPlayheadHome,
         nullptr},
        {FrameCmd::kPlayheadEnd, FrameCmd::kPlayheadEnd, "OnPlayheadEnd", &F::OnPlayheadEnd,
         nullptr},
        {FrameCmd::kZoomFit, FrameCmd::kZoomFit, "OnZoomFit", &F::OnZoomFit, nullptr},
        {FrameCmd::kZoomFirstPreset, FrameCmd::kZoomLastPreset, "OnZoomPreset", nullptr,
         &F::OnZoomPreset},
        {FrameCmd::kDisplayAreaSettings, FrameCmd::kDisplayAreaSettings, "OnDisplayAreaSettings",
         &F::OnDisplayAreaSettings, nullptr},
        {FrameCmd::kOptions, FrameCmd::kOptions, "OnOptions", &F::OnOptions, nullptr},
        {FrameCmd::kSnapshot, FrameCmd::kSnapshot, "OnSnapshot", &F::OnSnapshot, nullptr},
        {FrameCmd::kToggleMute, FrameCmd::kToggleMute, "OnToggleMute", &F::OnToggleMute, nullptr},
        {FrameCmd::kEditTool, FrameCmd::kEditTool, "OnEditTool", &F::OnEditTool, nullptr},
        {FrameCmd::kPanTool, FrameCmd::kPanTool, "OnPanTool", &F::OnPanTool, nullptr},
        {FrameCmd::kCropTool, FrameCmd::kCropTool, "OnCropTool", &F::OnCropTool, nullptr},
        {FrameCmd::kTogglePropertiesPane, FrameCmd::kTogglePropertiesPane, "OnTogglePropertiesPane",
         &F::OnTogglePropertiesPane, nullptr},
        {FrameCmd::kToggleLibraryPane, FrameCmd::kToggleLibraryPane, "OnToggleLibraryPane",
         &F::OnToggleLibraryPane, nullptr},
        {FrameCmd::kCanvasZoomIn, FrameCmd::kCanvasZoomIn, "OnCanvasZoomIn", &F::OnCanvasZoomIn,
         nullptr},
        {FrameCmd::kCanvasZoomOut, FrameCmd::kCanvasZoomOut, "OnCanvasZoomOut", &F::OnCanvasZoomOut,
         nullptr},
        {FrameCmd::kTimelineZoomIn, FrameCmd::kTimelineZoomIn, "OnTimelineZoomIn",
         &F::OnTimelineZoomIn, nullptr},
        {FrameCmd::kTimelineZoomOut, FrameCmd::kTimelineZoomOut, "OnTimelineZoomOut",
         &F::OnTimelineZoomOut, nullptr},
        {FrameCmd::kIncreaseTrackHeights, FrameCmd::kIncreaseTrackHeights, "OnIncreaseTrackHeights",
         &F::OnIncreaseTrackHeights, nullptr},
        {FrameCmd::kDecreaseTrackHeights, FrameCmd::kDecreaseTrackHeights, "OnDecreaseTrackHeights",
         &F::OnDecreaseTrackHeights, nullptr},
        {FrameCmd::kHelpContents, FrameCmd::kHelpContents, "OnHelpContents", &F::OnHelpContents,
         nullptr},
        {FrameCmd::kPlayerPreviousFrame, FrameCmd::kPlayerNextSnap, "OnPlayerKey", nullptr,
         &F::OnPlayerKey},
    };
    return table;
}

// Both ends of a row's range are inclusive, so a single command is a range whose first and last id
// are equal. Null means the table does not know the id and OnCmdMsg passes it on to the base
// class.
const FrameCommand* FindFrameCommand(UINT id) {
    for (const FrameCommand& command : FrameCommandTable())
        if (id >= command.first && id <= command.last)
            return &command;
    return nullptr;
}

bool HasFrameUpdateRow(UINT id) {
    return FindUpdateRow(id) != nullptr;
}

// The order of the tests matters: an id without a row is enabled even without a document, then a
// row that needs a document is refused without one, and only then is the row's own test run. Undo
// and redo skip the document test because they ask the command history.
bool IsFrameCommandEnabled(UINT id, const CTDocument* document, bool snapshotEnabled) {
    const UpdateRow* row = FindUpdateRow(id);
    if (!row)
        return true;
    if (row->needsDocument && !document)
        return false;
    return row->enabled(document, snapshotEnabled);
}

// Takes two kinds of message, a command and a request to update a command's user interface, and
// hands everything else to CFrameWnd. When handlerInfo is given, the framework is asking whether a
// handler exists, so the answer is TRUE without running anything or changing the item.
BOOL CReelforgeFrame::OnCmdMsg(UINT id, int code, void* extra, void* handlerInfo) {
    const auto kind = static_cast<UINT>(code);
    if (kind == CN_COMMAND) {
        const FrameCommand* command = FindFrameCommand(id);
        // The recent-project ids are also other windows' commands: only the frame's own menu
        // opens a project.
        const bool recent = id >= kRecentProjectFirstId && id <= kRecentProjectLastId;
        // A recent-project id that did not come from the frame's own menu fails this test and goes
        // on to the base class instead of being reported as handled. Other ids in the table need
        // no such check.
        if (command && (!recent || handlerInfo || IsOwnMenuCommand(id))) {
            if (handlerInfo)
                return TRUE;
            // A handler may close the frame: nothing of it is touched afterwards.
            if (command->run)
                (this->*(command->run))();
            else
                (this->*(command->runId))(id);
            return TRUE;
        }
    } else if (kind == CN_UPDATE_COMMAND_UI && extra && HasFrameUpdateRow(id)) {
        if (handlerInfo)
            return TRUE;
        // The enabled state is worked out afresh for each request, from the current document and
        // the snapshot button. Nothing is cached, so no handler has to announce that an item's
        // state has changed.
        static_cast<CCmdUI*>(extra)->Enable(
            IsFrameCommandEnabled(id, GetCurrentDocument(), IsSnapshotEnabled(*this)) ? TRUE
                                                                                      : FALSE);
        return TRUE;
    }
    return CFrameWnd::OnCmdMsg(id, code, extra, handlerInfo);
}

bool CReelforgeFrame::IsOwnMenuCommand(UINT id) const {
    // A command the frame's own menu or keys sent is the message the frame is handling; one a
    // child window passed on is not.
    const MSG* message = GetCurrentMessage();
    // The command id is the low word of wParam; the high word carries other data and must be
    // masked off before comparing. Outside message handling there may be no current message, and
    // the answer is then false.
    return message && message->message == WM_COMMAND && message->hwnd == GetSafeHwnd() &&
           LOWORD(message->wParam) == id;
}

// --- File
// ---------------------------------------------------------------------------------------------

CString ProjectOpenFilter() {
    // The dialog expects pairs of a label and its patterns separated by bars, with a double bar at
    // the end. Both project extensions share one pair, so current and older projects are listed
    // together; only the label is translated.
    return Text(L"ReelforgeDlg", L"IDS_PROJECT_SAVE_FILTER", L"All Projects") +
           L" (*.rfpjx;*.rfpj)|*.rfpjx;*.rfpj||";
}

void CReelforgeFrame::OnFileNew() {
    // The question comes before the new document is allocated, so Cancel leaves the current
    // project as it was and nothing has to be undone. The new document gets its empty project and
    // canvas options before ReplaceCurrentDocument receives it, so it is fully set up when it
    // becomes current.
    if (!PromptSaveCurrentProject())
        return;
    auto* document = new CTDocument();
    document->InitNewProject();
    document->ApplyCanvasOptions();
    ReplaceCurrentDocument(document);
}

// The extension of the chosen file decides the route: the older format is converted first, the
// current format is opened directly, and anything else is logged and dropped before the user is
// asked about saving.
void CReelforgeFrame::OnFileOpen() {
    const CString filter = ProjectOpenFilter();
    CFileDialog dialog(TRUE, nullptr, nullptr,
                       OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST, filter, this, 0,
                       TRUE);
    CString folder;
    WithOptionsGroup<CAdvancedOptions>(&COptions::GetAdvancedOptions,
                                       [&](CAdvancedOptions& a) { folder = a.GetOpenFolder(); });
    const CString title = Text(L"CommonDialog", L"IDS_COMMON_DLG_OPEN_TITLE", L"Open");
    // The dialog structure stores only pointers to these texts. The strings are locals of this
    // method, not temporaries, so that they stay alive until DoModal has returned.
    dialog.m_ofn.lpstrInitialDir = folder;
    dialog.m_ofn.lpstrTitle = title;
    if (dialog.DoModal() != IDOK)
        return;
    const CString path = dialog.GetPathName();
    const CString extension = LowerExtension(path);
    if (extension == L".rfpj") {
        CString converted;
        // Conversion runs before the save question, so a file that cannot be converted does not
        // make the user decide about the current project. The converted path is passed on, which
        // spares the loader from making the copy again.
        if (ConvertLegacyProjectFile(path, converted) && PromptSaveCurrentProject())
            OpenLegacyProject(this, path, converted);
        return;
    }
    if (extension != L".rfpjx") {
        LogWarning("app", "open: not a project file: %ls", path.GetString());
        return;
    }
    // The short circuit fixes the order: ask about the current project, then load. If the user
    // cancels or loading fails, the folder, the history and the Recent Projects menu below stay as
    // they were.
    if (!PromptSaveCurrentProject() || !OpenProject(this, path))
        return;
    RememberOpenFolder(path);
    AddToHistory(path);
    RebuildRecentProjectsMenu();
}

// Shared by Save and Save As. The path is taken from the document after the save, because saving
// may have given the project a new file. A cancelled or failed save returns before the history is
// touched.
void CReelforgeFrame::SaveAndRemember(int saveAs) {
    if (!SaveProject(saveAs))
        return;
    if (const CTDocument* document = GetCurrentDocument())
        AddToHistory(document->GetProjectPath());
    RebuildRecentProjectsMenu();
}

void CReelforgeFrame::OnFileSave() {
    SaveAndRemember(0);
}

void CReelforgeFrame::OnFileSaveAs() {
    SaveAndRemember(1);
}

void CReelforgeFrame::OnRecentProject(UINT id) {
    // The subtraction is unsigned, so an id below the first one wraps to a huge index and fails
    // the same test as one that is too high. Id 2900 gives index 0 and 2909 gives 9, the last one
    // accepted.
    const size_t index = id - kRecentProjectFirstId;
    if (index > 9)
        return;
    // The history is read again here and may be shorter than when the menu was built, hence the
    // second bounds test. The vector is a local copy, so the reference taken from it stays valid
    // while the project loads.
    const std::vector<CString> history = ReadHistory();
    if (index >= history.size())
        return;
    const CString& path = history[index];
    // The file is checked before the save question, so a stale menu entry ends in a message and
    // the user is not asked to give up the current project for a file that is gone.
    if (!FileExists(path)) {
        ShowProductMessageBox(this, CString(L"This file cannot be found:\n") + path);
        return;
    }
    if (PromptSaveCurrentProject() && OpenProject(this, path))
        RememberOpenFolder(path);
}

void CReelforgeFrame::OnProduce() {
    StartProduce(0);
}

void CReelforgeFrame::OnProduceSelection() {
    StartProduce(1);
}

void CReelforgeFrame::OnImportMedia() {
    const CTDocument* document = GetCurrentDocument();
    // The media manager of the current document goes along so that the chooser can compare the
    // files with those already there; it is null without a document. An empty result covers Cancel
    // and returns before the library changes its tab.
    const std::vector<CString> selected = ChooseNewMediaFiles(
        this, document ? document->GetMediaInfoManager() : nullptr, OFN_OVERWRITEPROMPT);
    if (selected.empty())
        return;
    if (CLibraryWnd* library = GetLibraryWnd())
        library->SelectFirstTab();
    ImportMediaThroughShell(selected, 0, 1, 1);
}

void CReelforgeFrame::OnExportToZip() {
    ExportProjectAsZip(this);
}

void CReelforgeFrame::OnImportZippedProject() {
    // The save question is handed over as a callback, so the import decides when to ask it. The
    // lambda captures the frame, which must therefore exist for as long as the import may call it.
    ImportZippedProject(this, [this] { return PromptSaveCurrentProject(); });
}

void CReelforgeFrame::OnFileExit() {
    // Goes straight into the frame's own close handling, so the window may be gone on return.
    // OnCmdMsg relies on this when it touches no member after running a handler.
    OnClose();
}

void CReelforgeFrame::OnNewRecording() {
    LaunchRecorder(this);
}

// --- Edit
// ---------------------------------------------------------------------------------------------

void CReelforgeFrame::OnEditUndo() {
    // The history is one shared instance and not reached through the document, so no document test
    // is needed here. The toolbar is refreshed afterwards because a step changes what can be
    // undone and redone.
    CCommandHistory::Instance().Undo();
    RefreshEditToolbar();
}

void CReelforgeFrame::OnEditRedo() {
    CCommandHistory::Instance().Redo();
    RefreshEditToolbar();
}

void CReelforgeFrame::OnEditCopy() {
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return;
    // Copying is a static function that needs just the document, so it works even when the toolbar
    // does not exist. Cut, paste and split below go through the toolbar object and do nothing
    // without it.
    CEditToolbarWnd::CopySelection(*document);
    RefreshEditToolbar();
}

CEditToolbarWnd* CReelforgeFrame::GetEditToolbarWnd() const {
    const CEditWnd* edit = GetEditWnd();
    return edit ? edit->GetEditToolbar() : nullptr;
}

void CReelforgeFrame::OnEditCut() {
    if (CEditToolbarWnd* toolbar = GetEditToolbarWnd())
        toolbar->OnCut();
}

void CReelforgeFrame::OnEditPaste() {
    if (CEditToolbarWnd* toolbar = GetEditToolbarWnd())
        toolbar->OnPaste();
}

void CReelforgeFrame::OnEditSplit() {
    if (CEditToolbarWnd* toolbar = GetEditToolbarWnd())
        toolbar->OnSplit();
}

void CReelforgeFrame::OnEditDelete() {
    if (CTDocument* document = GetCurrentDocument())
        document->DeleteSelection();
}

void CReelforgeFrame::OnEditForwardDelete() {
    if (CTDocument* document = GetCurrentDocument())
        document->ForwardDelete();
}

void CReelforgeFrame::RepaintTracks() {
    const CEditWnd* edit = GetEditWnd();
    // The viewer is looked up in the condition, so a missing edit pane, a missing viewer and a
    // viewer without a window all end here quietly. Callers can ask for a repaint before the panes
    // have been made.
    if (CTrackViewer* viewer = edit ? edit->GetTrackViewer() : nullptr;
        viewer && viewer->GetSafeHwnd())
        viewer->Invalidate(CRect(0, 0, 0, 0), FALSE);
}

void CReelforgeFrame::SelectAllElements(int selected) {
    CTDocument* document = GetCurrentDocument();
    if (!document)
        return;
    // The selection is changed first, then the observers are told, and the toolbar and tracks
    // follow last. Refreshing the toolbar earlier would evaluate its buttons against the old
    // selection.
    document->SetSelected(selected);
    document->NotifyElementsChanged(0);
    RefreshEditToolbar();
    RepaintTracks();
}

void CReelforgeFrame::OnSelectAll() {
    SelectAllElements(1);
}

void CReelforgeFrame::OnDeselectAll() {
    SelectAllElements(0);
}

void CReelforgeFrame::OnCopyProperties() {
    if (CTDocument* document = GetCurrentDocument())
        document->CopyProperties();
    RefreshEditToolbar();
}

void CReelforgeFrame::OnPasteProperties() {
    if (CTDocument* document = GetCurrentDocument())
        document->PasteProperties();
    RefreshEditToolbar();
}

// The argument has the same meaning as in the table's CanSelectAdjacent tests: 1 for the preceding
// media, 0 for the succeeding ones. Keep the two in step, or the menu item would be enabled for
// the wrong direction.
void CReelforgeFrame::SelectNeighbour(int preceding) {
    if (CTDocument* document = GetCurrentDocument())
        document->SelectNeighbourMedia(preceding);
    RefreshEditToolbar();
    RepaintTracks();
}

void CReelforgeFrame::OnSelectPrecedingMedia() {
    SelectNeighbour(1);
}

void CReelforgeFrame::OnSelectSucceedingMedia() {
    SelectNeighbour(0);
}

void CReelforgeFrame::OnAddCaption() {
    const CLibraryWnd* library = GetLibraryWnd();
    const CTabPageItem* item = library ? library->FindItem(kCaptionsPageId) : nullptr;
    // Sends the captions page the command of its own add button, so menu and button share one
    // implementation. The call waits until the page has handled it. If the page or its window does
    // not exist, the command does nothing.
    if (item && item->m_page && item->m_page->GetSafeHwnd())
        item->m_page->SendMessage(WM_COMMAND, kCaptionLibraryAddButtonId, 0);
}

void CReelforgeFrame::OnRemoveAllFromTimeline() {
    if (CTDocument* document = GetCurrentDocument())
        document->RemoveAllFromTimeline();
}

void CReelforgeFrame::OnRemoveAllFromMediaBin() {
    CTDocument* document = GetCurrentDocument();
    CMediaInfoManager* bin = document ? document->GetMediaInfoManager() : nullptr;
    if (!bin)
        return;
    // An output of the removal: it becomes nonzero when items had to stay because the timeline
    // uses them. The message appears after the removal, so the unused items are already gone when
    // the user reads it.
    int someKept = 0;
    bin->RemoveMediaItems(0, someKept);
    if (someKept)
        ShowProductMessageBox(
            this, Text(L"LibrarayMedia", L"IDS_LIBRARY_MEDIA_MEDIA_REMOVE_ERROR_MSG",
                       L"Media Bin files cannot be deleted while in use on the Timeline. Remove "
                       L"the files from the Timeline, then try again."));
}

void CReelforgeFrame::OnRemoveAllCaptions() {
    if (CTDocument* document = GetCurrentDocument())
        document->RemoveAllCaptions(0);
}

void CReelforgeFrame::OnPlayheadHome() {
    if (CEditToolbarWnd* toolbar = GetEditToolbarWnd())
        toolbar->OnPlayheadHome();
}

void CReelforgeFrame::OnPlayheadEnd() {
    if (CEditToolbarWnd* toolbar = GetEditToolbarWnd())
        toolbar->OnPlayheadEnd();
}

// --- Tools and the player
// ------------------------------------------------------------------------------------

void CReelforgeFrame::OnOptions() {
    COptionDlg dialog;
    // Anything but OK leaves before the options are written. After OK they are saved first, then
    // the auto-save timer is armed again and the canvas repainted, so that both work from the
    // accepted settings.
    if (dialog.DoModal() != IDOK)
        return;
    if (COptions* options = GetOptions())
        options->SaveAll();
    ArmAutoSaveTimer();
    RepaintCanvas();
}

void CReelforgeFrame::OnSnapshot() {
    if (CPlayerToolBarWnd* toolbar = PlayerToolbarOf(*this))
        toolbar->OnSnapshot();
}

void CReelforgeFrame::OnToggleMute() {
    if (CPlayerToolBarWnd* toolbar = PlayerToolbarOf(*this))
        toolbar->ToggleMute();
}

void CReelforgeFrame::RefreshPlayerToolbar() {
    if (CPlayerToolBarWnd* toolbar = PlayerToolbarOf(*this))
        toolbar->RefreshButtonStates();
}

LRESULT CReelforgeFrame::OnMediaPreviewClosed(WPARAM, LPARAM) {
    RefreshPlayerToolbar();
    return 0;
}

void CReelforgeFrame::OnPlayerKey(UINT id) {
    // The order must follow the command ids, because the id's distance from the first one is the
    // index. Of ids 404 to 407, 404 picks entry 0, the previous frame, and 406 picks entry 2, the
    // previous media. The range test below keeps the index inside the array.
    static constexpr UINT kToolbarCommands[] = {kPlayerPreviousFrameId, kPlayerNextFrameId,
                                                kPlayerPreviousMediaId, kPlayerNextMediaId};
    if (id < FrameCmd::kPlayerPreviousFrame || id > FrameCmd::kPlayerNextSnap)
        return;
    if (CPlayerToolBarWnd* toolbar = PlayerToolbarOf(*this))
        toolbar->SendMessage(WM_COMMAND, kToolbarCommands[id - FrameCmd::kPlayerPreviousFrame], 0);
}

void CReelforgeFrame::PressToolButton(int buttonId) {
    CTitleBarManager* manager = GetTitleBarManager();
    CCaptionButton* button = manager->FindButton(buttonId);
    if (!button)
        return;
    // Plays a full click on the title bar button, so a shortcut takes the same path as the mouse.
    // The button is made the hot one between press and release, so the release finds it under that
    // id. The capture is dropped at the end because no real mouse-up follows to end it.
    button->OnLButtonDown();
    manager->m_hotId = buttonId;
    button->OnLButtonUp();
    ::ReleaseCapture();
}

void CReelforgeFrame::OnEditTool() {
    PressToolButton(CTitleBarManager::kToolEdit);
}

void CReelforgeFrame::OnPanTool() {
    PressToolButton(CTitleBarManager::kToolPan);
}

void CReelforgeFrame::OnCropTool() {
    PressToolButton(CTitleBarManager::kToolCrop);
}

void CReelforgeFrame::OnTogglePropertiesPane() {
    TogglePropertiesPane();
}

void CReelforgeFrame::TogglePropertiesPane() {
    // Read before the pane is toggled, so this is the old state and the button gets its opposite:
    // 0 highlights it, 1 clears it. The button changes even when the pane has no window yet; the
    // toggle itself needs one.
    const int shown = ReadGeneric(&CGenericOptions::showPropertyWnd, 0);
    if (auto* button = dynamic_cast<CCaptionTextImageButton*>(
            GetTitleBarManager()->FindButton(CTitleBarManager::kProperties)))
        button->SetHighlighted(shown == 0 ? 1 : 0);
    if (m_propertiesPane && m_propertiesPane->GetSafeHwnd())
        TogglePropertyPane();
}

void CReelforgeFrame::OnHelpContents() {
    OpenHelpContents();
}

// --- View
// ---------------------------------------------------------------------------------------------

void CReelforgeFrame::OnToggleLibraryPane() {
    // The old state, with a missing option counting as shown. Everything below works towards the
    // opposite: the tab flags are set first, and the message at the end has the frame show or hide
    // the pane.
    const int shown = ReadGeneric(&CGenericOptions::showTabpageContainer, 1);
    const CLibraryWnd* library = GetLibraryWnd();
    CTabPage* tabPage = library ? library->GetTabPage() : nullptr;
    if (tabPage) {
        CTabPageItem* current =
            tabPage->GetContainer() ? tabPage->GetContainer()->m_currentItem : nullptr;
        // Must be read before the loop clears the flags of all ten pages; afterwards there would
        // be no telling whether the current tab had been selected already.
        const int wasSelected = current ? current->m_selected : 0;
        for (int id = 1; id <= 10; ++id)
            if (CTabPageItem* item = tabPage->FindItem(id))
                item->m_selected = 0;
        if (current) {
            // When the pane hides, no tab stays selected, but the container keeps its current
            // item. The next toggle finds that item, selects it again and asks the tab page to
            // show it, so the user returns to the page that was open before.
            current->m_selected = shown == 0 ? 1 : 0;
            if (!wasSelected && shown == 0 && tabPage->GetSafeHwnd())
                tabPage->SendMessage(WM_SHOW_TAB_PAGE, 0, reinterpret_cast<LPARAM>(current));
        }
        // The flags were written directly into the items, so the strip has to be told to paint
        // itself again.
        if (CTabPageTitle* strip = tabPage->GetStrip(); strip && strip->GetSafeHwnd())
            strip->Invalidate(FALSE);
    }
    SendMessage(WM_RF_SHOW_LIBRARY_PANE, shown == 0 ? 1 : 0, 0);
}

void CReelforgeFrame::StepCanvasZoom(bool zoomIn) {
    // A single step leaves fit mode: the new level is stored and the fit flag cleared before the
    // menu check, the title bar text and the canvas follow. ApplyZoom comes last so that the
    // canvas finds the new settings. Without settings there is no level to step from and nothing
    // happens.
    const std::shared_ptr<CanvasSetting> settings = GetCanvasScaleSetting();
    if (!settings)
        return;
    const CanvasZoomLevel next = zoomIn ? settings->GetZoomInLevel() : settings->GetZoomOutLevel();
    settings->SetZoomLevel(next);
    settings->fitChecked = 0;
    CheckFitZoomMenuItem(false);
    SetTitleBarZoomText(next.label);
    if (CCanvasWnd* canvas = GetCanvasWnd())
        canvas->ApplyZoom(true);
}

void CReelforgeFrame::OnCanvasZoomIn() {
    StepCanvasZoom(true);
}

void CReelforgeFrame::OnCanvasZoomOut() {
    StepCanvasZoom(false);
}

void CReelforgeFrame::OnTimelineZoomIn() {
    if (CEditToolbarWnd* toolbar = GetEditToolbarWnd())
        toolbar->OnZoomIn();
}

void CReelforgeFrame::OnTimelineZoomOut() {
    if (CEditToolbarWnd* toolbar = GetEditToolbarWnd())
        toolbar->OnZoomOut();
}

int NextTrackHeightLevel(int level, int grow) {
    // Growing lowers the level and shrinking raises it, by 4 or by whatever is left before the
    // limit. Level 10 grows to 6, level 2 grows to 0, and level 28 shrinks to 30. A stored level
    // outside the range is brought into it first, so 35 counts as 30 and grows to 26.
    level = std::clamp(level, 0, kTrackHeightLevelMax);
    return grow ? level - std::min(level, kTrackHeightStep)
                : level + std::min(kTrackHeightLevelMax - level, kTrackHeightStep);
}

void CReelforgeFrame::PostTrackHeightLevel(int grow) {
    const CTDocument* document = GetCurrentDocument();
    const CEditWnd* edit = GetEditWnd();
    CTrackViewerAccessory* accessory = edit ? edit->GetViewerAccessory() : nullptr;
    if (!document || !accessory || !accessory->GetSafeHwnd())
        return;
    // The new level is posted as a slider position, so the command takes the same route as a drag
    // of the track-height slider. The document is not changed here; that is left to whoever
    // handles the message, after this method has returned.
    accessory->PostMessage(
        WM_RFSLIDER_POSITION,
        static_cast<WPARAM>(NextTrackHeightLevel(document->GetTrackHeightFactor(), grow)), 1);
}

void CReelforgeFrame::OnIncreaseTrackHeights() {
    PostTrackHeightLevel(1);
}

void CReelforgeFrame::OnDecreaseTrackHeights() {
    PostTrackHeightLevel(0);
}

// --- the display-area zoom
// -----------------------------------------------------------------------------------

void CReelforgeFrame::ClearTitleBarHover() {
    // The hot button is cleared before the title bar is painted, otherwise it would be drawn
    // highlighted again. The direct paint call makes the change visible at once and is skipped
    // while there is no window.
    GetTitleBarManager()->ClearHot();
    if (GetSafeHwnd())
        OnNcPaint();
}

void CReelforgeFrame::OnZoomFit() {
    CheckFitZoomMenuItem(true);
    if (const std::shared_ptr<CCanvasDimensionSettings> settings = GetCanvasScaleSetting())
        settings->fitChecked = 1;
    CCanvasWnd* canvas = GetCanvasWnd();
    if (canvas)
        canvas->ApplyZoom(true);
    // Read after ApplyZoom, because in fit mode the percentage results from the canvas and not
    // from a chosen level. Without a canvas pane the text falls back to 100.0%.
    SetTitleBarZoomText(canvas ? canvas->GetZoomText() : CString(L"100.0%"));
    ClearTitleBarHover();
}

void CReelforgeFrame::OnZoomPreset(UINT id) {
    if (id < FrameCmd::kZoomFirstPreset || id > FrameCmd::kZoomLastPreset)
        return;
    // The distance from the first preset id is the index into the preset levels: 10008 gives 0 and
    // 10013 gives 5. The range test above is what keeps this lookup inside the table.
    const CanvasZoomLevel level =
        GetCanvasZoomLevel(kZoomPresetLevels[id - FrameCmd::kZoomFirstPreset]);
    CheckFitZoomMenuItem(false);
    if (const std::shared_ptr<CCanvasDimensionSettings> settings = GetCanvasScaleSetting()) {
        // The fit flag is cleared and the level stored before ApplyZoom runs below; with the flag
        // still set, the canvas would be asked to apply a zoom while the settings still called for
        // fitting.
        settings->fitChecked = 0;
        settings->SetZoomLevel(level);
    }
    SetTitleBarZoomText(level.label);
    if (CCanvasWnd* canvas = GetCanvasWnd())
        canvas->ApplyZoom(true);
    ClearTitleBarHover();
}

void CReelforgeFrame::OnDisplayAreaSettings() {
    ClearTitleBarHover();
    CDimensionSettingsDlg dialog(this);
    // The dialog's result is not looked at: the display area is refreshed after Cancel as well as
    // after OK, so the canvas matches the project's settings whichever way the dialog was left.
    dialog.DoModal();
    RefreshDisplayArea();
}

void CReelforgeFrame::RefreshDisplayArea() {
    if (CCanvasWnd* canvas = GetCanvasWnd())
        canvas->OnDisplayAreaChanged();
    RelayoutCaptionEditor();
}

LRESULT CReelforgeFrame::OnRefreshDisplayAreaMessage(WPARAM kind, LPARAM) {
    if (kind)
        RefreshDisplayArea();
    else
        RepaintCanvas();
    return 0;
}

// --- drives
// -------------------------------------------------------------------------------------------

bool ApplyDriveChange(CDriveList& drives, const std::vector<MountEntry>& mounts,
                      const std::string& sysRoot, CMediaInfoManager* bin,
                      IDriveChangeSteps& steps) {
    // The present drives are read into a second list, so that old and new can be compared. The
    // caller's list keeps its old contents until the last step.
    CDriveList current;
    RefreshDriveList(current, mounts, sysRoot);
    const std::set<std::wstring> before = RootsOf(drives);
    const std::set<std::wstring> now = RootsOf(current);
    // A change may add and remove drives at once: each kind is looked at for itself.
    const bool added = HasRootOutside(now, before);
    const bool removed = HasRootOutside(before, now);
    bool changed = false;
    // The check stands to the left of the or, so it runs whatever the flag holds. Written the
    // other way round, a change found for the added drives would skip the check for the removed
    // ones when one drive is swapped for another. The argument is 0 after an arrival and 1 after a
    // removal.
    if (bin && added)
        changed = bin->CheckMissingFiles(0) || changed;
    if (bin && removed)
        changed = bin->CheckMissingFiles(1) || changed;
    // The play graph and the Media page are rebuilt once for both kinds of change, and not at all
    // when no media item was affected, as with a drive that holds none of the project's files.
    if (changed) {
        steps.RebuildPlayGraph();
        steps.RedrawMediaPage();
    }
    // Stored even when there is no media bin or nothing changed, so the next event is compared
    // with the drives as they are now and does not report this change a second time.
    drives = std::move(current);
    return changed;
}

LRESULT CReelforgeFrame::OnDeviceChange(WPARAM event, LPARAM data) {
    // Other device events do not re-read the mounts, but they still reach the recorder page below.
    // The drive list belongs to the application object and may be missing, in which case this part
    // is skipped.
    if (event == DBT_DEVICEARRIVAL || event == DBT_DEVICEREMOVECOMPLETE) {
        if (CReelforgeApp* app = GetReelforgeApp(); app && app->m_driveList) {
            CTDocument* document = GetCurrentDocument();
            CFrameDriveSteps steps(*this);
            ApplyDriveChange(*app->m_driveList, ReadMountTable(), "/sys",
                             document ? document->GetMediaInfoManager() : nullptr, steps);
        }
    }
    const CLibraryWnd* library = GetLibraryWnd();
    // The page gets the event with its original parameters, after the drive list has been brought
    // up to date. It is sent and not posted, so the page has finished with the data pointer before
    // this handler returns.
    if (const CTabPageItem* recorder = library ? library->FindItem(kAudioRecorderPageId) : nullptr;
        recorder && recorder->m_page && recorder->m_page->GetSafeHwnd())
        recorder->m_page->SendMessage(WM_DEVICECHANGE, event, data);
    return TRUE;
}

// --- services
// -----------------------------------------------------------------------------------------

void SetTitleBarZoomText(const CString& text) {
    if (CCaptionButton* zoom = GetTitleBarManager()->FindButton(CTitleBarManager::kZoom))
        zoom->SetText(text);
}

void CheckFitZoomMenuItem(bool checked) {
    // The main window may be absent or of another class; the cast then gives null and the call
    // does nothing. The items sit in the first pop-up of the loaded menu, hence the step to
    // submenu 0 before the check mark is set.
    auto* frame = dynamic_cast<CReelforgeFrame*>(AfxGetMainWnd());
    CMenu* zoom = frame ? frame->GetLoadedMenu(kZoomMenuId) : nullptr;
    CMenu* popup = zoom ? zoom->GetSubMenu(0) : nullptr;
    if (popup)
        popup->CheckMenuItem(FrameCmd::kZoomFit,
                             MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

std::string RecorderProgramPath(const CString& programFolder) {
    std::string folder = WideToUtf8(programFolder.GetString());
    // An empty folder, which LaunchRecorder also passes when there is no application object, is
    // replaced by the program's own folder. Without this the result would be a path in the file
    // system's root. A folder /opt/app gives /opt/app/reelcapture.
    if (folder.empty())
        folder = WideToUtf8(GetProgramFolder());
    return folder + "/" + kRecorderProgram;
}

bool LaunchRecorder(CWnd* frame) {
    const CReelforgeApp* app = GetReelforgeApp();
    const std::string program = RecorderProgramPath(app ? app->GetProgramFolder() : CString());
    // The recorder is started detached and without arguments. The return value tells whether the
    // start succeeded, not whether the recorder is still running; a failure is logged with the
    // full path that was tried.
    const bool started = StartDetached(program, {});
    if (!started)
        LogError("app", "the recorder cannot be started: %s", program.c_str());
    if (frame && frame->GetSafeHwnd())
        frame->ShowWindow(SW_SHOWMINIMIZED);
    return started;
}
