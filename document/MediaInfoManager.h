// CMediaInfoManager: the media bin list of one document.
#pragma once

#include "document/AudioInfoDecodeService.h"
#include "document/FrameRequestQueue.h"
#include "document/MediaBinLinks.h"
#include "document/MediaInfo.h"
#include "document/MediaInfoRequestQueue.h"
#include "platform/win/Rect.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CTDocument;
class CTElement;

// Why an import left a file out.
enum class MediaRejectReason {
    UnknownKind, // neither its name nor a look at its contents gives a kind this program reads
    Missing,
    Unreadable,  // a folder, no regular file, or it cannot be opened
    Unsupported, // of a known kind, but its decoder cannot read it
};

struct CMediaRejection {
    CString path;
    MediaRejectReason reason = MediaRejectReason::UnknownKind;
    bool operator==(const CMediaRejection&) const = default;
};

// The shared drag-feedback window as the media bin uses it around a drag of its items.
class IMediaDragFeedback {
public:
    virtual ~IMediaDragFeedback() = default;
    // Active, with the drag kind (1 thumbnail view, 2 list view) and the index.
    virtual void BeginDrag(int kind, int index) = 0;
    // No item, index -1.
    virtual void EndDrag() = 0;
};

enum MediaSortType : int {
    kMediaSortByType = 0,
    kMediaSortBySize = 1,
    kMediaSortByName = 2,
    kMediaSortByTime = 3,
};

// The items in the current sort order, the "mediabin" array of project files, the drag payload
// and three workers (probe queue, audio decode service, frame requests). The list is changed on
// one thread at a time (the main thread, or the project loader before the document is current);
// changes that the probe worker could see take the list's lock.
class CMediaInfoManager {
public:
    using ItemList = std::vector<std::shared_ptr<CMediaInfo>>;

    CMediaInfoManager(CTDocument* document, const CMediaBinServices& services);
    ~CMediaInfoManager();
    CMediaInfoManager(const CMediaInfoManager&) = delete;
    CMediaInfoManager& operator=(const CMediaInfoManager&) = delete;
    // Services installed after the list was made (the start-up project's list comes before the
    // preview engine and the main window). Only an empty, running list takes them: true then.
    bool AdoptServices(const CMediaBinServices& services);

    // --- kinds and items ----------------------------------------------------------------------
    // 1 video, 2 audio, 3 image, 0 unsupported, from the extension alone ("gif" is video).
    static int GetMediaTypeOfFile(const CString& path);
    // As GetMediaTypeOfFile; a regular file its extension does not place is asked of the
    // prober once (none: kMediaKindNone).
    static int ProbeMediaTypeOfFile(const CString& path, IMediaProber* prober);
    static std::shared_ptr<CMediaInfo> MakeMediaInfoForFile(const CString& path);
    static std::shared_ptr<CMediaInfo> MakeMediaInfoOfKind(const CString& path, int kind);
    // Each item and its shared count in one allocation.
    static std::shared_ptr<CMediaInfo> MakeSharedVideoInfo(const CString& path);
    static std::shared_ptr<CMediaInfo> MakeSharedAudioInfo(const CString& path);
    static std::shared_ptr<CMediaInfo> MakeSharedImageInfo(const CString& path);
    // Known kinds whose file check passes get the next id; a failed check, and a file of no
    // kind even after a look at its contents, lands in rejected with the reason.
    void CreateItemsForFiles(const std::vector<CString>& paths, int probePriority, ItemList& out,
                             std::vector<CMediaRejection>& rejected);
    // As above with the rejected paths alone.
    void CreateItemsForFiles(const std::vector<CString>& paths, int probePriority, ItemList& out,
                             std::vector<CString>& rejected);
    bool WouldExceedCapacity(int count) const;
    // Makes items of the files (under the wait cursor) and adds them as one undo step; the
    // bin window is posted kMsgMediaImportStarting first. No item made, no step. Main thread only.
    void ImportFiles(const std::vector<CString>& paths, std::vector<CMediaRejection>& rejected,
                     int probePriority);
    void ImportFiles(const std::vector<CString>& paths, std::vector<CString>& rejected,
                     int probePriority);
    // Called by the media-bin commands: adds or removes the items and posts
    // kMsgMediaItemsAdded or kMsgMediaItemsRemoved.
    void AddItems(const ItemList& items);
    void RemoveItems(const ItemList& items);
    // "Remove from Media Bin" (the selected items) or "Remove All from Media Bin": of those,
    // the ones no clip uses go as one undo step; someKept tells whether any was in use.
    void RemoveMediaItems(int selectedOnly, int& someKept);
    // "Remove media not on Timeline": every item no clip uses, as one undo step.
    void RemoveUnusedMedia();
    void RemoveUnusedItems() { RemoveUnusedMedia(); }
    // The items (all or only the selected) whose in-use state on the document equals used.
    void CollectByUse(ItemList& out, int used, int selectedOnly) const;
    void CollectUsedItems(ItemList& out, int used, int selectedOnly) const {
        CollectByUse(out, used, selectedOnly);
    }

    int GetCount() const { return static_cast<int>(m_items.size()); }
    CMediaInfo* GetAt(int index) const;
    std::shared_ptr<CMediaInfo> FindById(int id) const;
    // As FindById under the list lock, and also the sound parts of the videos: any thread.
    std::shared_ptr<CMediaInfo> FindMediaById(int id) const;
    // Paths compare exactly: file names are case-sensitive here.
    CMediaInfo* FindByPath(const CString& path) const;
    bool ContainsFile(const CString& path) const { return FindByPath(path) != nullptr; }
    const ItemList& GetItems() const { return m_items; }

    // --- sorting ------------------------------------------------------------------------------
    // Process-wide: every list shares one sort order.
    static int GetSortType();
    static int IsSortDescending();
    static void ResetSortOrder(int type, int descending);
    // Stores the order in the process-wide state and in "MediaSortType" and "MediaSortDirection"
    // (1 ascending), then re-sorts; false when unchanged and not forced.
    bool SetSortOrder(int type, int descending, int force);
    // Negative when a comes first under the current order.
    static int CompareItems(const CMediaInfo& a, const CMediaInfo& b);

    // --- project file -------------------------------------------------------------------------
    void WriteJson(Json::Value& project, int fileNamesOnly) const;
    // Both project versions store the array alike.
    void ReadJson(const Json::Value& mediabin, ProgressReporterFn reporter, void* context,
                  const CString& projectPath);
    bool RefreshMissingItems(int markMissing);
    bool CheckMissingFiles(int markMissing) { return RefreshMissingItems(markMissing); }

    // --- drag and drop ------------------------------------------------------------------------
    // The "RF_DRAGDROP" bytes: kind (kDragKindMediaThumbnails, kDragKindMediaList), count, ids, as
    // 32-bit integers in host order. Empty without a selection.
    std::vector<std::uint8_t> BuildDragPayload(int fromListView) const;
    // Runs the drag of the selected items with copy as the only effect, through the editor's
    // drag data object and drop source; false without a selection. The drag feedback (the
    // shared feedback manager unless replaced) is told around it. Afterwards the current
    // document clears its drop preview. Main thread only.
    bool StartDrag(int fromListView);
    bool StartMediaDrag(int viewMode) { return StartDrag(viewMode); }
    void SetDragFeedback(std::shared_ptr<IMediaDragFeedback> feedback) {
        m_dragFeedback = std::move(feedback);
    }

    // --- workers ------------------------------------------------------------------------------
    // A thumbnail of the clip's in-point at 120 x 70 (scaled).
    bool QueueThumbnailFrames(const CTElement& clip);
    CFrameRequestQueue& GetFrameRequests() { return *m_frameRequests; }
    CMediaInfoRequestQueue& GetProbeQueue() { return *m_probeQueue; }
    CAudioInfoDecodeService& GetAudioDecodeService() { return *m_audioDecode; }
    const std::shared_ptr<CMediaFrameCacheManager>& GetThumbnailCache() const {
        return m_thumbnailCache;
    }
    // The window poster the document's workers use; null posts nothing.
    const std::shared_ptr<IWindowPoster>& GetWindowPoster() const { return m_poster; }
    // Stops the three workers; idempotent.
    void StopWorkers();

    // --- settings and window ------------------------------------------------------------------
    HWND GetBinWindow() const { return m_binWindow; }
    void SetBinWindow(HWND window) { m_binWindow = window; }
    void SetBinClientRect(const CRect& rect) { m_binClientRect = rect; }
    // "MediaBinCapacity" and "ExportIncludeMediaBin" of the generic option group, read and
    // written under its lock; without a settings object, values of this list alone.
    int GetCapacity() const;
    void SetCapacity(int capacity);
    int IsExportIncludingMediaBin() const;
    void SetExportIncludingMediaBin(int include);

    // --- layout and selection of the media-bin views ------------------------------------------
    int ComputeContentHeight(int listView, int clientWidth);
    void LayoutItems(int listView, const CRect& client, int scrollOffset);
    // The items whose cell (row), moved up by the scroll offset, meets the update area: the
    // ones the view paints, in list order.
    std::vector<int> GetVisibleItems(int listView, const CRect& update, int scrollOffset) const;
    // Each of those paints itself for the view.
    void DrawVisibleItems(int listView, CDC& dc, const CRect& update, int scrollOffset) const;
    bool HoverOrClickThumbnail(POINT point, int click);
    bool HoverOrClickListRow(POINT point, int click);
    void SelectOnClick(POINT point, int listView);
    void ToggleOnCtrlClick(POINT point, int listView);
    void SelectRangeOnShiftClick(POINT point, int listView);
    void AddRangeOnCtrlShiftClick(POINT point, int listView);
    void SelectOnRightClickThumbnail(POINT point);
    void SelectOnRightClickListRow(POINT point);
    // The views' clicks, by the view mode (0 the thumbnails, 1 the list).
    void ClickSelect(POINT point, int viewMode) { SelectOnClick(point, viewMode); }
    void ToggleSelect(POINT point, int viewMode) { ToggleOnCtrlClick(point, viewMode); }
    void RangeSelect(POINT point, int viewMode) { SelectRangeOnShiftClick(point, viewMode); }
    void AddRangeSelect(POINT point, int viewMode) { AddRangeOnCtrlShiftClick(point, viewMode); }
    void RightClickSelect(POINT point, int viewMode) {
        if (viewMode == 0)
            SelectOnRightClickThumbnail(point);
        else
            SelectOnRightClickListRow(point);
    }
    bool HoverItem(POINT point, int viewMode) {
        return viewMode == 0 ? HoverOrClickThumbnail(point, 0) : HoverOrClickListRow(point, 0);
    }
    void SelectInRect(int listView, const CRect& rect);
    void ClearHover();
    // Every item selected, under the list lock.
    void SelectAll();
    // Only the item at the index selected (the others cleared under the list lock), and it
    // becomes the anchor; nothing for an index outside the list.
    void SelectIndex(int index);
    int GetSelectedCount() const;
    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    int GetAnchor() const { return m_anchor; }
    // The last tooltip text shown for a hovered item (the tip window itself is the view's).
    const CString& GetShownTooltip() const { return m_shownTooltip; }
    int GetTooltipShowCount() const { return m_tooltipShows; }
    // The media-kind icon's size (the theme's video thumbnail icon).
    void SetTypeIconSize(const CSize& size) { m_iconSize = size; }

private:
    // The thumbnail cache and the probe and frame queues over the services.
    void MakeWorkers(const CMediaBinServices& services);
    void Post(UINT message);
    // On the probe worker: 1233 with the id when the item is still in the bin.
    void ReportProbed(int id);
    // The waiting waveform decodes of a leaving item and of a video's sound part.
    void DropDecodeJobs(const CMediaInfo& item);
    void SortItems();
    ItemList UnprobedNewItems() const;
    int HitIndex(POINT point, int listView) const;
    bool HoverOrClick(POINT point, int click, int listView);
    void ClearFlags(bool selected, bool hover);
    void Select(int index) { m_items[static_cast<size_t>(index)]->m_selected = 1; }

    CTDocument* m_document; // not owned
    ItemList m_items;
    HWND m_binWindow = nullptr;
    CRect m_binClientRect;
    int m_columns = 0;
    int m_rows = 0;
    int m_anchor = -1;
    int m_capacity = 1000;
    int m_exportIncludeMediaBin = 1;
    CSize m_iconSize{16, 16};
    CString m_shownTooltip;
    int m_tooltipShows = 0;
    std::shared_ptr<IMediaProber> m_prober;
    std::shared_ptr<IWindowPoster> m_poster;
    std::shared_ptr<CMediaBinShared> m_bin; // the id sequence and the cache, shared with items
    std::shared_ptr<CMediaFrameCacheManager> m_thumbnailCache;
    std::shared_ptr<IMediaDragFeedback> m_dragFeedback;
    mutable std::mutex m_lock;
    std::unique_ptr<CMediaInfoRequestQueue> m_probeQueue;
    std::unique_ptr<CAudioInfoDecodeService> m_audioDecode;
    std::unique_ptr<CFrameRequestQueue> m_frameRequests;
    bool m_stopped = false;
};
