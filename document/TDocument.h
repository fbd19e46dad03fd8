// CTDocument: the timeline of one project, the root of the element tree and its observable.
#pragma once

#include "document/CanvasDimensionSettings.h"
#include "document/TContainer.h"
#include "settings/Observable.h"

#include <memory>

class CTTrack;
class CMediaInfoManager;
class CTrackViewerLink;
class CTimelinePlayheadItem;
class CTimelineSelectionLeftItem;
class CTimelineSelectionRightItem;

// Its children are the tracks, laid out from the bottom of the content upward. It hands out the
// element identifiers (the counter starts at -1, the document takes 0), holds the playhead, the
// two time-selection handles and the snap candidates, and tells its observers of changes. Main
// thread only, except LoadDocument, which runs on the project loader thread before the document
// becomes current.
class CTDocument : public CTContainer, public CObservable {
public:
    struct ForClipboard {};

    // The project document: the track height factor, the timeline items and the snap manager.
    // The factor defaults to "TrackHeightFactor" of the track option group.
    explicit CTDocument(int trackHeightFactor = DefaultTrackHeightFactor());
    // The document that holds copied elements: no items, no snap manager, factor 0, stamp 0.
    explicit CTDocument(ForClipboard);
    ~CTDocument() override;

    // --- set-up -------------------------------------------------------------------------------
    // A new, empty project: identifier 0, a virtual and an ordinary track (1 and 2), the
    // playhead and both handles at 0, the default file and autosave names.
    void NewDocument();
    // Fills the document from a parsed project; the playhead and handles start at 0 whatever
    // the file stored. A project without tracks gets those of a new one. False when the
    // reader gave up part-way (the document is then to be thrown away); it never throws.
    bool LoadDocument(const Json::Value& root, ProgressReporterFn reporter, void* context,
                      const CString& projectPath);

    // --- project file -------------------------------------------------------------------------
    // Adds "mediabin" and "timeline" to the project object.
    void WriteJson(Json::Value& root, int isZip) const override;
    void ReadJson(const Json::Value& root, ProgressReporterFn reporter, void* context,
                  const CString& projectPath) override;
    void ReadJsonV3(const Json::Value& root, ProgressReporterFn reporter, void* context,
                    const CString& projectPath) override;
    // Writes "canvassetting" from the canvas settings.
    void WriteCanvasJson(Json::Value& root) const;

    // --- identifiers --------------------------------------------------------------------------
    // Increments the element counter and returns it.
    int NextElementId() { return ++m_elementCounter; }
    int GetElementCounter() const { return m_elementCounter; }

    // --- queries of the track view ------------------------------------------------------------
    int GetScrollWidth(const RECT& view) const;
    int GetContentWidth(const RECT& view) const;
    int GetContentHeight(const RECT& view) const;
    // The height below the first track when that one is virtual, else the whole height. A
    // document without tracks answers its whole height.
    int GetHeightBelowVirtualTrack() const;
    CTElement* GetExpandedElement() const;
    int GetTotalTrackHeight() const;

    // --- tracks: lookups and names -------------------------------------------------------------
    // The first virtual track (the drop row), or none.
    std::shared_ptr<CTTrack> FindVirtualTrack() const;
    // The first real track below the drop row, where a new caption goes, when it is enabled and
    // unlocked; none with fewer than two tracks or when that track is disabled or locked.
    std::shared_ptr<CTTrack> GetCaptionTargetTrack() const;
    // The drop-target flag (the track's drop-preview host flag) marks the one track that a
    // library drag is over.
    void ClearTrackDropTargets();
    std::shared_ptr<CTTrack> FindDropTargetTrack() const;
    // "Track N" with N the number of tracks, the drop row included: the name that renumbering
    // gives a track inserted right below the drop row.
    CString MakeNewTrackName() const;
    // Default names "Track N" from the bottom track (1) to the top one, the drop row counted;
    // a name the user changed stays until it equals the default again. Every change of the
    // track list calls it.
    void RenumberDefaultTrackNames();

    // --- editing services ---------------------------------------------------------------------
    // After tracks from firstLoaded on were appended without renumbering: the names as if each
    // had been added with AddChild.
    void RenumberLoadedTrackNames(int firstLoaded);
    // The snap candidates: every element's begin and end, then the playhead.
    void RebuildSnapPoints();
    void DeselectAllProperties();
    // Sets the playhead; with the coupling at 7 both handles follow it.
    void SetPlayheadTime(const CTimeStamp& time);

    // --- notifications ------------------------------------------------------------------------
    void NotifyAudioEnvelopeChanged(const std::shared_ptr<CTElement>& element);
    void NotifyPropertiesChanged();
    void NotifyClipSpeedResized(const std::shared_ptr<CTElement>& element, int flag);
    void NotifyDropPreviewCleared();
    void NotifyFilterLayerChanged(int anySelected, int scrollMode, int pixels);
    void NotifyBehaviorsChanged();

    // --- element and container operations ---------------------------------------------------
    void SetWidth(int width) override;
    void LayoutOnTrack(const RECT& view) override;
    void MoveTo(const CTimeStamp& time) override;
    CTElement* ElementFromPoint(POINT point) override;
    int OnLButtonDown(POINT point, unsigned keyFlags) override;
    int OnLButtonUp(POINT point, unsigned keyFlags) override;
    int OnRButtonDown(POINT, unsigned) override { return 0; }
    int CanDrag() const override { return 0; }
    void HitTest(POINT point, CElementHitRecord& record) override;
    void ClearDropPreview(int dragKind) override;
    std::shared_ptr<CTElement> FindChildById(int id) const override;
    int AddChild(const std::shared_ptr<CTElement>& track) override;
    int InsertChildAt(const std::shared_ptr<CTElement>& track, int index) override;
    int RemoveChildAt(int index) override;
    int RemoveChild(const std::shared_ptr<CTElement>& track) override;

    // --- fields -------------------------------------------------------------------------------
    // Null in the clipboard document.
    CMediaInfoManager* GetMediaInfoManager() const { return m_mediaBin.get(); }
    // The media-bin item with that id (a video's sound part included): its path (empty when
    // there is none), its kind (kMediaKindNone then) and a video's rotation in degrees (0 for
    // any other). Any thread: the frame caches ask from their decoding threads.
    CString GetMediaPathById(int id) const;
    int GetMediaTypeById(int id) const;
    int GetMediaRotationById(int id) const;
    CCanvasDimensionSettings& GetCanvasSettings() { return *m_canvas; }
    const CCanvasDimensionSettings& GetCanvasSettings() const { return *m_canvas; }
    std::shared_ptr<CCanvasDimensionSettings> GetSharedCanvasSettings() const { return m_canvas; }
    CTrackViewerLink* GetView() const { return m_view; }
    void SetView(CTrackViewerLink* view) { m_view = view; }
    DWORD GetInstanceStamp() const { return m_instanceStamp; }
    const CString& GetFormatVersion() const { return m_formatVersion; }
    const CString& GetFolder() const { return m_folder; }
    void SetFolder(const CString& folder) { m_folder = folder; }
    const CString& GetAutosaveName() const { return m_autosaveName; }
    int GetTrackHeightFactor() const { return m_trackHeightFactor; }
    // "TrackHeightFactor" of the track option group; 30 without a settings object.
    static int DefaultTrackHeightFactor();
    void SetTrackHeightFactor(int factor) { m_trackHeightFactor = factor; }
    int GetScrollX() const { return m_scrollX; }
    int GetScrollY() const { return m_scrollY; }
    void SetScroll(int x, int y) { m_scrollX = x, m_scrollY = y; }
    int GetPlayheadCoupling() const { return m_playheadCoupling; }
    void SetPlayheadCoupling(int coupling) { m_playheadCoupling = coupling; }
    CTimelinePlayheadItem* GetPlayhead() const { return m_playhead.get(); }
    CTimelineSelectionLeftItem* GetLeftHandle() const { return m_leftHandle.get(); }
    CTimelineSelectionRightItem* GetRightHandle() const { return m_rightHandle.get(); }
    CAlignmentManager* GetSnapManager() const { return m_snapManager.get(); }
    ElementList& GetDropPreviewElements() { return m_dropPreviewElements; }
    int IsDropPreviewShown() const { return m_dropPreviewShown; }
    void SetDropPreviewShown(int shown) { m_dropPreviewShown = shown; }
    // Lays the ghost clips of a library drag out on the host track's rectangle.
    void LayoutDropPreview(const RECT& trackRect);
    int IsNew() const { return m_isNew; }
    void SetNew(int isNew) { m_isNew = isNew; }
    int IsModified() const { return m_modified; }
    void SetModified(int modified) { m_modified = modified; }
    int IsVersion3() const { return m_isVersion3; }
    void SetVersion3(int flag) { m_isVersion3 = flag; }
    int IsVersion4() const { return m_isVersion4; }
    void SetVersion4(int flag) { m_isVersion4 = flag; }
    int IsSaveNeedsName() const { return m_saveNeedsName; }
    void SetSaveNeedsName(int flag) { m_saveNeedsName = flag; }
    int IsFromConvertedProject() const { return m_fromConvertedProject; }
    void SetFromConvertedProject(int flag) { m_fromConvertedProject = flag; }
    int IsZip() const { return m_isZip; }
    void SetZip(int flag) { m_isZip = flag; }
    // The range saved by the editing operations (the time selection or the whole document).
    void SetSavedRange(const CTimeStamp& begin, const CTimeStamp& end) {
        m_savedRangeBegin = begin, m_savedRangeEnd = end;
    }
    const CTimeStamp& GetSavedRangeBegin() const { return m_savedRangeBegin; }
    const CTimeStamp& GetSavedRangeEnd() const { return m_savedRangeEnd; }
    int GetMinimumWidth() const { return m_minimumWidth; }
    void SetMinimumWidth(int width) { m_minimumWidth = width; }

private:
    // Sends a record that carries only its kind.
    void NotifyKind(int kind);
    void ReadProject(const Json::Value& root, ProgressReporterFn reporter, void* context,
                     const CString& projectPath, bool version3);
    void ReadCanvasJson(const Json::Value& canvas);

    // The time the content must reach: the latest of the end, the playhead and the handles.
    CTimeStamp LatestShownTime(bool& endIsLatest) const;
    CTTrack* TrackAt(int index) const;

    CTrackViewerLink* m_view = nullptr; // not owned
    int m_elementCounter = -1;
    DWORD m_instanceStamp = 0;
    CString m_formatVersion = L"3.0";
    CString m_folder;
    CString m_autosaveName;
    int m_trackHeightFactor = 0;
    int m_scrollX = 0;
    int m_scrollY = 0;
    int m_playheadCoupling = 0;
    std::unique_ptr<CTimelineSelectionLeftItem> m_leftHandle;
    std::unique_ptr<CTimelineSelectionRightItem> m_rightHandle;
    std::unique_ptr<CTimelinePlayheadItem> m_playhead;
    ElementList m_dropPreviewElements;
    int m_dropPreviewShown = 0;
    std::unique_ptr<CAlignmentManager> m_snapManager;
    int m_isNew = 0;
    int m_modified = 0;
    int m_saveNeedsName = 0;
    int m_fromConvertedProject = 0;
    int m_isVersion3 = 0;
    int m_isVersion4 = 0;
    int m_isZip = 0;
    CTimeStamp m_savedRangeBegin;
    CTimeStamp m_savedRangeEnd;
    int m_minimumWidth = 0;
    std::shared_ptr<CCanvasDimensionSettings> m_canvas =
        std::make_shared<CCanvasDimensionSettings>();
    // Last: its workers stop before anything else of the document goes.
    std::unique_ptr<CMediaInfoManager> m_mediaBin;
};
