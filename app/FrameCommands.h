// The main frame's command table (every menu item and accelerator the frame answers itself), the
// enabled state of the Edit, Tools and View items, and the small services around them: the title
// bar's zoom box text, the recorder launch, the web addresses the Help menu opens and the media
// bin's answer to drives that come and go. Main thread only.
#pragma once

#include "library/MediaImportDialog.h"
#include "platform/win/String.h"
#include "shell/DriveData.h"

#include <string>
#include <vector>

class CMediaInfoManager;
class CReelforgeFrame;
class CTDocument;
class CWnd;
struct MountEntry;

// The command ids of the frame's menus and accelerators.
namespace FrameCmd {
inline constexpr UINT kFileNew = 135;
inline constexpr UINT kFileOpen = 136;
inline constexpr UINT kFileSave = 138;
inline constexpr UINT kFileSaveAs = 139;
inline constexpr UINT kProduce = 140;
inline constexpr UINT kProduceSelection = 141;
inline constexpr UINT kImportMedia = 142;
inline constexpr UINT kFileExit = 143;
inline constexpr UINT kEditUndo = 162;
inline constexpr UINT kEditRedo = 163;
inline constexpr UINT kEditCopy = 164;
inline constexpr UINT kEditCut = 165;
inline constexpr UINT kEditPaste = 166;
inline constexpr UINT kEditSplit = 167;
inline constexpr UINT kEditDelete = 168;
inline constexpr UINT kEditForwardDelete = 169;
inline constexpr UINT kRemoveAllCaptions = 170;
inline constexpr UINT kExportAsZip = 171;
inline constexpr UINT kImportZippedProject = 172;
inline constexpr UINT kDeselectAll = 174;
inline constexpr UINT kOptions = 175;
inline constexpr UINT kRemoveAllFromTimeline = 176;
inline constexpr UINT kRemoveAllFromMediaBin = 177;
inline constexpr UINT kHelpContents = 181;
inline constexpr UINT kPlayerPreviousFrame = 404;
inline constexpr UINT kPlayerNextFrame = 405;
inline constexpr UINT kPlayerPreviousSnap = 406;
inline constexpr UINT kPlayerNextSnap = 407;
inline constexpr UINT kCopyProperties = 3014;
inline constexpr UINT kPasteProperties = 3015;
inline constexpr UINT kZoomFit = 10007;
inline constexpr UINT kZoomFirstPreset = 10008;
inline constexpr UINT kZoomLastPreset = 10013;
inline constexpr UINT kDisplayAreaSettings = 10014;
inline constexpr UINT kNewRecording = 34129;
inline constexpr UINT kSelectAll = 34130;
inline constexpr UINT kSelectPrecedingMedia = 34131;
inline constexpr UINT kSelectSucceedingMedia = 34132;
inline constexpr UINT kAddCaption = 34133;
inline constexpr UINT kSnapshot = 34144;
inline constexpr UINT kToggleLibraryPane = 34146;
inline constexpr UINT kCanvasZoomIn = 34147;
inline constexpr UINT kCanvasZoomOut = 34148;
inline constexpr UINT kTimelineZoomIn = 34149;
inline constexpr UINT kTimelineZoomOut = 34150;
inline constexpr UINT kIncreaseTrackHeights = 34151;
inline constexpr UINT kDecreaseTrackHeights = 34152;
inline constexpr UINT kPanTool = 34153;
inline constexpr UINT kEditTool = 34154;
inline constexpr UINT kCropTool = 34155;
inline constexpr UINT kToggleMute = 34156;
inline constexpr UINT kTogglePropertiesPane = 34157;
inline constexpr UINT kPlayheadHome = 34158;
inline constexpr UINT kPlayheadEnd = 34159;
} // namespace FrameCmd

// What other windows send the frame (WM_USER + n): 1125 a display-area refresh (wParam not 0) or
// a canvas repaint (0); 1266 a media preview dialog closed.
inline constexpr UINT WM_RF_REFRESH_DISPLAY_AREA = 0x0400 + 101;
inline constexpr UINT WM_RF_MEDIA_PREVIEW_CLOSED = 0x0400 + 242;
// The zoom menu's presets 10008 to 10013 are these zoom levels.
inline constexpr int kZoomPresetLevels[] = {2, 4, 6, 8, 12, 14};

// One row of the command table: ids first to last run the handler.
struct FrameCommand {
    UINT first;
    UINT last;
    const char* handler;
    void (CReelforgeFrame::*run)();
    void (CReelforgeFrame::*runId)(UINT id);
};
const std::vector<FrameCommand>& FrameCommandTable();
// The row of the id, or null when the frame leaves the id to its message map.
const FrameCommand* FindFrameCommand(UINT id);
// The ids whose menu items and accelerators follow an enabled test.
bool HasFrameUpdateRow(UINT id);
// The enabled test of the id for the document (no document: disabled); Snapshot follows the
// player toolbar's snapshot button. Ids without a row are enabled.
bool IsFrameCommandEnabled(UINT id, const CTDocument* document, bool snapshotEnabled);

// The Open dialog's filter, with the language file's descriptions (the Import Media dialog's
// is MediaImportFilter).
CString ProjectOpenFilter();
// The new track-height level of Increase (grow 1) or Decrease (grow 0): four steps towards 0 or
// 30, stopping there.
int NextTrackHeightLevel(int level, int grow);

// The zoom box of the title bar shows the text; the title bar is painted again.
void SetTitleBarZoomText(const CString& text);
// The check mark of Fit in the frame's zoom menu.
void CheckFitZoomMenuItem(bool checked);
// Starts the recorder of the program folder, without arguments and without a shell, and
// minimises the frame whether or not it started. False, logged, when it did not start.
bool LaunchRecorder(CWnd* frame);
// The recorder program in the folder.
std::string RecorderProgramPath(const CString& programFolder);

// The steps the drive handling has others do.
class IDriveChangeSteps {
public:
    virtual ~IDriveChangeSteps() = default;
    // The play graph built again after media came back or went missing.
    virtual void RebuildPlayGraph() = 0;
    // The Media page redraws its list.
    virtual void RedrawMediaPage() = 0;
};

// What a drive arrival or removal does to the media bin: when the drive set of the mounts
// differs from the list, items of drives that came are unmarked and probed again and items whose
// files went are marked missing; the graph is rebuilt and the Media page redrawn once when any
// item changed. The list is refreshed from the mounts in every case. True when an item changed.
bool ApplyDriveChange(CDriveList& drives, const std::vector<MountEntry>& mounts,
                      const std::string& sysRoot, CMediaInfoManager* bin, IDriveChangeSteps& steps);
