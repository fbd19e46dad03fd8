// CTDocument: the timeline of one project, the root of the element tree and its observable.
#pragma once

#include "document/CanvasDimensionSettings.h"
#include "document/DrawnBarCache.h"
#include "document/ImagePropertyEditor.h"
#include "document/Observable.h"
#include "document/TContainer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

class CTTrack;
class CTCaption;
class CFreezeFrameProperty;
class CRFLayerRenderer;
struct CProduceSettings;
namespace QorVE {
class QorVETranscoderCallback;
}
class CMediaInfoManager;
class CAnimationProperty;
class CBehaviorProperty;
class CClipSpeedProperty;
class CTransitionProperty;
class CLayerProperty;
class CPropertyLayer;
struct CAudioControlPoint;
class CTrackViewerLink;
class CTimelinePlayheadItem;
class CTimelineSelectionLeftItem;
class CTimelineSelectionRightItem;
class CCopyPasteController;
class CImageProperty;
class CDragMoveData;

// Its children are the tracks, laid out from the bottom of the content upward. It hands out the
// element identifiers (the counter starts at -1, the document takes 0), holds the playhead, the
// two time-selection handles and the snap candidates, and tells its observers of changes. Main
// thread only, except LoadDocument, which runs on the project loader thread before the document
// becomes current.
class CTDocument : public CTContainer, public CObservable, public IImagePropertyEditor {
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
    // The frame's and the application's name for preparing a just-made document as a new project.
    void InitNewProject() { NewDocument(); }
    // Fills the document from a parsed project; the playhead and handles start at 0 whatever
    // the file stored. A project without tracks gets those of a new one. False when the
    // reader gave up part-way (the document is then to be thrown away); it never throws.
    bool LoadDocument(const Json::Value& root, ProgressReporterFn reporter, void* context,
                      const CString& projectPath);
    bool LoadFromJson(const Json::Value& root, ProgressReporterFn reporter, void* context,
                      const CString& projectPath) {
        return LoadDocument(root, reporter, context, projectPath);
    }

    // --- project file -------------------------------------------------------------------------
    // Adds "mediabin" and "timeline" to the project object.
    void WriteJson(Json::Value& root, int isZip) const override;
    void ReadJson(const Json::Value& root, ProgressReporterFn reporter, void* context,
                  const CString& projectPath) override;
    void ReadJsonV3(const Json::Value& root, ProgressReporterFn reporter, void* context,
                    const CString& projectPath) override;
    // Writes "canvassetting" from the canvas settings.
    void WriteCanvasJson(Json::Value& root) const;
    // The media files whose clips the last read kept as they were stored, because the file is
    // missing or could not be read (each path once, in the order met).
    const std::vector<CString>& GetMissingMediaPaths() const { return m_missingMediaPaths; }
    // Called by the track reader for a clip it keeps unread.
    void NoteMissingMedia(const CString& path);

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
    CTElement* FindExpandedElement() const { return GetExpandedElement(); }

    // --- tracks: lookups and names -------------------------------------------------------------
    // The first virtual track (the drop row), or none.
    std::shared_ptr<CTTrack> FindVirtualTrack() const;
    // The first real track below the drop row, where a new caption goes, when it is enabled and
    // unlocked; none with fewer than two tracks or when that track is disabled or locked.
    std::shared_ptr<CTTrack> GetCaptionTargetTrack() const;
    std::shared_ptr<CTTrack> GetDefaultCaptionTrack() const { return GetCaptionTargetTrack(); }
    // The drop-target flag (the track's drop-preview host flag) marks the one track that a
    // library drag is over.
    void ClearTrackDropTargets();
    void ClearTrackDropMarks() { ClearTrackDropTargets(); }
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
    void DeselectAllProperties();
    // Sets the playhead; with the coupling at 7 both handles follow it, and the answer is 1.
    int SetPlayheadTime(const CTimeStamp& time);
    // 1 for an enabled caption when no enabled track between the first real track and the
    // caption's own holds a caption over the frame [time, time + 1 frame); else 0.
    int IsTopmostCaptionAt(const CTElement* caption, const CTimeStamp& time) const;

    // --- snap points and counts (editing/TDocumentSnapPoints.cpp) ------------------------------
    // Replaces the snap points: each element's begin and end, track by track, then markers for
    // the playhead, the left and the right selection handle (always all three). Nothing without
    // a snap manager (the clipboard document).
    void RebuildSnapPoints();
    // Selected elements over all tracks, whatever the tracks' flags.
    int GetSelectedElementCount() const;
    // The clips of all tracks together.
    int GetTotalElementCount() const;
    // The sum of the tracks' heights in pixels.
    int GetTotalTrackHeight() const;
    // Appends the selected elements (as counted above) that hold at least one property layer.
    void CollectElementsWithLayers(ElementList& out) const;

    // --- change primitives -------------------------------------------------------------------
    // Each sends the kinds named (editing/NotificationKinds.h), each in a fresh record, one after
    // the other, then runs the primitives named after "then". They tell the observers only: none
    // marks the document modified or posts a message (the commands do), and none changes the
    // model but the two behaviour previews. UI thread, unless said otherwise. Defined with the
    // editing operations (editing/TDocumentNotify.cpp).
    void NotifyTrackAdded();                         // 32; then 25
    void NotifyTrackRemoved(int height);             // 33 (value); then 25
    void NotifyTrackInserted(int above, int height); // 34 when above, else 35 (value); 25
    void NotifyTrackHeightChanged(CTElement* track, int change); // 36 (subject, value)
    void NotifyAllTrackHeightsChanged();                         // 37
    void NotifyTrackEnableChanged(const RECT& rect);             // 38 (rect)
    void NotifyTrackLockChanged(const RECT& rect);               // 39 (rect)
    void NotifyTrackTitleChanged(const RECT& rect);              // 40 (rect)
    void NotifyExpandedElementChanged(int mode);                 // 31 (scrollMode)
    void NotifyPlayheadSteppedForward();                         // 18, 41; then 8
    void NotifyPlayheadSteppedBack();                            // 19, 42; then 8
    void NotifyPlayheadAtNextSnapPoint();                        // 20, 43; then 8
    void NotifyPlayheadAtPreviousSnapPoint();                    // 21, 44; then 8
    void NotifyPlayheadAtStart();                                // 26, 45; then 8
    void NotifyPlayheadAtEnd();                                  // 27, 46; then 8
    // 24 (time, flag); then 8. Any thread: the preview's playback threads report through it,
    // so it reads nothing of the document.
    void NotifyPlaybackPosition(const CTimeStamp& position, int synchronous);
    void NotifyAnimationStateChanged(); // 23, 48 (time: the playhead's); then 8
    // 50 (scrollMode, value); then 17, and RemoveFiltersAndNotify(0) when rebuild is not 0.
    void NotifyFilterLayerChanged(int rebuild, int scrollMode, int pixels);
    void NotifyFilterLayerRetimed();                               // 51; then 17
    void NotifyFilterSettingChanged(int filterKind, void* origin); // 13 (value, origin); 17
    // 56 (scrollMode 4, value); then RemoveFiltersAndNotify(0) when rebuild is not 0.
    void NotifyClipSpeedAdded(int rebuild, int pixels);
    // 57 (objects, scrollMode 4, value); then 17, RemoveFiltersAndNotify(0), 25.
    void NotifyClipSpeedRemoved(const ElementList& elements, int pixels);
    void NotifyFreezeFrameAdded();                        // 59
    void NotifyFreezeFrameRemoved();                      // 60; then 17
    void NotifyFreezeFrameDurations();                    // 61; then 17
    void NotifyTransitionAdded(const ElementList& clips); // 52 (objects); then 17
    void NotifyTransitionRemoved();                       // 53; then 17, RemoveFiltersAndNotify(0)
    void NotifyTransitionRetimed(const ElementList& clips);          // 54 (objects); then 17
    void NotifyTransitionTypeChanged(CTransitionProperty* property); // 55, 12 (subject); 17
    void NotifyAnimationsChanged(); // 69; then NotifyElementsChanged(0), 17
    void NotifyAnimationRetimed();  // 70; then 17
    void NotifyAnimationSplit();    // 71; then 17, RemoveFiltersAndNotify(0)
    // NotifyImagePropertyChanged with no origin, then 10 (objects); then 17.
    void NotifyEasingChanged(const std::vector<std::shared_ptr<CAnimationProperty>>& animations);
    // 11 (objects).
    void
    NotifyBehaviorDataChanged(const std::vector<std::shared_ptr<CBehaviorProperty>>& behaviors);
    void NotifyBehaviorsChanged();                 // 72; then 17, RemoveFiltersAndNotify(0)
    void NotifyImagePropertyChanged(void* origin); // 4 (origin)
    void NotifyImageBlendChanged(void* origin);    // 5 (origin)
    void NotifyCanvasToolChanged();                // 14
    void NotifyRefreshAtPlayhead();                // 8; any thread, reads nothing
    // 17. Also from the project loader thread while it reads annotation properties.
    void NotifyPropertiesChanged();
    void NotifyDocumentReplaced(); // 6 (subject null)
    // The frame's name for 6 after a project was loaded: the panes take the new selection.
    void NotifySelectionChanged() { NotifyDocumentReplaced(); }
    // 3 (rect: the clip's hit rectangle, empty without a clip).
    void NotifyAudioEnvelopeChanged(const std::shared_ptr<CTElement>& clip);
    void NotifyDropPreviewCleared();    // 49
    void NotifyElementAdded();          // 62; then 25
    void NotifyElementResized();        // 63 (flag 0); then 25
    void NotifyElementMoved(int live);  // 64 (flag: 1 while a drag is live); 25
    void NotifyElementSplit();          // 65
    void NotifyTimeInserted();          // 66; then 25
    void NotifyElementsCut();           // 67; then 25, RemoveFiltersAndNotify(1)
    void NotifyTimelineLayoutChanged(); // 25
    // 68 (objects, flag, scrollMode, value); then 17, RemoveFiltersAndNotify(0), 25.
    void NotifyLayerPropertiesRemoved(const ElementList& elements, int clipSpeedRemoved,
                                      int scrollMode, int pixels);
    // 22; 47 (origin); 15 (origin, objects: every selected element, in collection order).
    void BeginCaptionTextEdit(void* origin);
    // 58 (subject: the element); 11 with its behaviour when it has one; 17, 25; 9 (subject: its
    // clip-speed property, null without one).
    void NotifyClipSpeedUpdated(CTElement* element);
    // With final not 0: 58 (subject: the property's clip), 25. Then 17; 11 with the clip's
    // behaviour when it has one; 9 (subject: the property). The property's range drag sends
    // final 0 at every step, the resize command 1.
    void NotifyClipSpeedResized(CClipSpeedProperty* property, int final);
    // 1 (objects: the document's element with the caption's id, an empty entry when there is
    // none; rect: the caption's hit rectangle).
    void NotifyCaptionTextChanged(const CTElement* caption);
    void RefreshCaptionElements(); // 2 (objects: every caption element)
    // 15 (objects: the selected element when exactly one is); 30; RemoveFiltersAndNotify.
    void NotifyElementsChanged(int force);
    // 7 (flag: force). One selected element: subject it, objects its image property at the
    // playhead (not for annotations), its selected animation ranges, its behaviour preview or
    // else its behaviour, its annotation property, then its layer properties. None selected:
    // the first selected property of the document (image, layers, transitions of each element
    // in turn) alone, or nothing. Two or more: neither subject nor objects. Removes nothing.
    void RemoveFiltersAndNotify(int force);
    void NotifySelectionProperties(int value) { RemoveFiltersAndNotify(value); }
    // Live values of the properties pane, without a command. Each changes the behaviour of every
    // selected element that has one, lays its phases out again, then sends 17.
    // The phase's speed (0 In, 1 During, any other Out), clamped to 0..1; a missing phase is
    // left alone.
    void PreviewBehaviorParameter(int phase, float value);
    void PreviewBehaviorSpeed(int phase, float value) { PreviewBehaviorParameter(phase, value); }
    // The During loop settings, stored as given (the behaviour page clamps them).
    void PreviewBehaviorLoop(float loopTime, int loop, int loopForever);

    // --- element and container operations ---------------------------------------------------
    void SetWidth(int width) override;
    void LayoutOnTrack(const RECT& view) override;
    // Every track, then every element's drop outline over all of them.
    void Draw(CDC& dc, POINT origin) override;
    void MoveTo(const CTimeStamp& time) override;
    // Begins at the time and ends with the latest content, a library drag's ghosts included.
    void UpdateDuration(const CTimeStamp& time) { MoveTo(time); }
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

    // --- handles, time selection and track headers (editing/TDocumentHandles.cpp) -------------
    // True when the two selection handles stand at different instants.
    bool HasTimeSelection() const;
    // The coupling from the three handles' x positions: 7 all three together, 5 only the left
    // handle on the playhead, 6 only the right one, 0 otherwise.
    void UpdateStackedHandles();
    void UpdateHandleCoincidence() { UpdateStackedHandles(); }
    // Both selection handles go to the playhead (moved to time first when movePlayhead is set);
    // repaint receives the handles' areas before and after.
    void CollapseTimeSelection(RECT& repaint, int movePlayhead, const CTimeStamp& time);
    void CollapseSelectionToPlayhead(RECT& repaint, int movePlayhead, const CTimeStamp& time) {
        CollapseTimeSelection(repaint, movePlayhead, time);
    }
    // The same, as the track view asks for it after a press on empty ground.
    void DeselectAndGetDirtyRect(RECT& repaint, int movePlayhead, const CTimeStamp& time) {
        CollapseTimeSelection(repaint, movePlayhead, time);
    }
    // The end of a handle drag: a right handle left of the left one swaps the two times.
    void EndHandleDrag();
    // The same at the end of a rubber-band selection of the handles.
    void EndRubberBandSelection() { EndHandleDrag(); }
    // Places the three handles again from their times at the current zoom.
    void RelayoutHandles();
    void UpdateRulerHandles() { RelayoutHandles(); }
    // The first enabled caption, track by track, with begin <= time < end; with selectedOnly
    // it must also be selected and the current one.
    CTCaption* FindCaptionAt(const CTimeStamp& time, int selectedOnly) const;
    // The caption the canvas edits (its current flag set), or null.
    CTCaption* GetEditedCaption() const;
    // Makes the caption under the playhead the current one; out: what the canvas repaints.
    void GetCaptionDirtyRect(RECT& out);
    // Each selected image or video clip with animations selects its range at the playhead.
    void SyncAnimationsToPlayhead();
    // The union of what the selected image and video clips' animation selections changed.
    void GetAnimationSelectionRect(RECT& out) const;
    // The area of the highlighted elements, read from the elements themselves.
    void UpdateHoverHighlight(RECT& out) const;
    // Points in the header window's client coordinates; the headers are shifted up by the
    // vertical scroll. 1 and the track when a toggle of a real track holds the point.
    int HitTestTrackEnableButton(CTTrack*& track, POINT point) const;
    int HitTestTrackLockButton(CTTrack*& track, POINT point) const;
    void ClearTrackButtonHover();
    int IsOverTrackResizeStrip(POINT point) const;
    bool IsOnTrackHeightEdge(POINT point) const { return IsOverTrackResizeStrip(point) != 0; }
    // The track whose height a press at the point changes; unchanged when no strip is hit.
    void OnTrackTitleLButtonDown(CTTrack*& track, POINT point) const;
    void TrackHeightEdgeAt(CTTrack*& track, POINT point) const {
        OnTrackTitleLButtonDown(track, point);
    }
    // The first track (the drop row included) whose rectangle holds the timeline point.
    std::shared_ptr<CTTrack> FindTrackAtPoint(POINT point) const;
    std::shared_ptr<CTTrack> TrackFromPoint(POINT point) const { return FindTrackAtPoint(point); }
    int CountTemporaryTracks() const;
    int CountDragCreatedTracks() const { return CountTemporaryTracks(); }
    // Every track's clips by begin again, ties in their order.
    void SortTrackChildrenByBegin();
    void SortTrackElements() { SortTrackChildrenByBegin(); }
    // Not undoable: every real track takes the height.
    void SetAllTrackHeights(int height);

    // --- track commands and clip additions (editing/TDocumentTrackEdits.cpp) ------------------
    // Each issues at most one command; a refused or empty request issues none.
    // A new track directly below the drop row (at the end with at most one track).
    void AddTrack();
    // The accessory strip's Add Track button.
    void AddNewTrack() { AddTrack(); }
    // A new track at the position; above tells the track area where the new row appears.
    void InsertTrack(int position, int above);
    // The track with its clips; a track that is not a child of the document is ignored.
    void RemoveTrack(const std::shared_ptr<CTTrack>& track);
    // Every empty real track in one command; when that would leave one child or none (the
    // drop row counted), the last empty track stays.
    void RemoveEmptyTracks();
    // Every real track takes the row height of trackHeightFactor; never in the history.
    void ApplyTrackHeightLevel();
    void ApplyTrackHeightFactor() { ApplyTrackHeightLevel(); }
    // Clips the caller made, added in one step, then their sound decoded for the waveform.
    // canvasBefore: the canvas size before the resolution prompt changed it, so that the
    // add's undo puts it back.
    void AddElementsToTrack(const std::shared_ptr<CTTrack>& track, const ElementList& elements,
                            std::optional<SIZE> canvasBefore = std::nullopt);
    // The same on a new track directly below the drop row.
    void AddElementsOnNewTrack(const ElementList& elements,
                               std::optional<SIZE> canvasBefore = std::nullopt);
    // The sound item of every clip with sound goes to the media bin's decode service, which
    // skips an item already queued.
    void QueueAudioDecoding(const ElementList& elements);
    // Records the edge trim the track view finished; nothing when the edge is back where the
    // drag started.
    void EndElementResize(const std::shared_ptr<CTElement>& element);
    void EndElementTrim(const std::shared_ptr<CTElement>& element) { EndElementResize(element); }
    // Records a caption font the caption panel has already applied.
    void EditCaptionFontType(const CString& oldFont, const CString& newFont);
    void ChangeCaptionFont(const CString& oldFont, const CString& newFont) {
        EditCaptionFontType(oldFont, newFont);
    }

    // --- structural edits of the timeline (editing/TDocumentTimelineEdits.cpp) -----------------
    // Each issues at most one command, and none when it would change nothing.
    // The selected clips of the editable, real tracks that the playhead crosses by more than
    // two pixels' worth of time at the current zoom, each cut in two there.
    void SplitAtPlayhead();
    bool CanSplitAtPlayhead() const;
    bool HasElementsAtPlayhead() const { return CanSplitAtPlayhead(); }
    // With a time selection: what lies inside it on the editable tracks, the parts outside it
    // kept where they are. Without: the selected animations of the editable selected clips
    // when there are any, else those clips.
    void DeleteSelection();
    bool HasDeletableSelection() const;
    // A delete that closes the gap: with a time selection on every editable track, without one
    // on the tracks of the removed clips.
    void ForwardDelete();
    // The captions (only the selected ones with selectedOnly) of every track that is unlocked.
    void RemoveAllCaptions(int selectedOnly);
    // Every clip of the editable tracks; the tracks stay.
    void RemoveAllFromTimeline();
    // The time selection's length inserted at its left handle on every unlocked track: clips
    // crossing it are cut there, the later parts and clips move later.
    void InsertTime();
    // Over the unlocked tracks: the clips that begin before t and end after it, and those that
    // begin at or after it.
    void CollectAtTime(ElementList& spanning, ElementList& after, const CTimeStamp& t) const;
    // The button-up of a drag in the track view: ends a drag-move in progress.
    void EndDragOperation();
    void EndDragMove() { EndDragOperation(); }
    // For each enabled, unlocked track in order, the clips overlapping the open time selection.
    void CollectElementsInSelection(ElementList& out) const;
    // The drag-move engine; null in the clipboard document.
    CDragMoveData* GetDragMoveData() const { return m_dragMoveData.get(); }

    // --- library drags, dropped files and the media bin (editing/TDocumentDrops.cpp) ---------
    // The drag protocol of the track area, one call per event. Enter: the payload is the
    // "RF_DRAGDROP" record (kind, count, entries); media items, an overlay or an annotation
    // become ghost clips. Over: the target track and the ghosts follow the point (timeline
    // coordinates), snapping unless Ctrl is in keyFlags. Drop: the ghosts are added in one
    // step. Leave: they are dropped.
    void BeginLibraryDrag(const std::vector<std::int32_t>& payload);
    void DragLibraryOver(unsigned keyFlags, POINT point);
    void DropLibraryDrag();
    void LeaveLibraryDrag();
    // Ghost clips, only while there are none yet: the media-bin items with the ids, the
    // overlay shown at the first index, the first annotation item of the first type.
    void CreateDropPreviewMedia(const std::vector<int>& ids);
    void CreateDropPreviewOverlay(const std::vector<int>& indices);
    void CreateDropPreviewAnnotation(const std::vector<int>& types);
    // The track a drag over the point aims at: the drop row at first, then the track under
    // the point when it is editable and free over the ghosts' span; otherwise the target
    // stays.
    std::shared_ptr<CTTrack> UpdateTrackDropTarget(POINT point);
    // Chains the ghosts from the point's time on the target, back where they were when they
    // would overlap its clips, then snaps the span; sends 49.
    void UpdateDropPreview(unsigned keyFlags, const std::shared_ptr<CTTrack>& target, POINT point);
    // The drop row shows the name a new track would get (clear 0) or none (clear 1); a change
    // repaints its title (40).
    void SetTrackPlaceholderName(int clear);
    // The ghosts onto the target track (a new track for the drop row), from their media's
    // start, as one add; the first video on an empty timeline asks about the resolution.
    void CommitDropPreview();
    // Forgets the ghosts and every drop target.
    void ClearDropPreview();
    // Files from the desktop: those not in the media bin are imported first; the clips go
    // from the point's time onto the track under it, or the first editable free one above.
    void DropMediaOnTimeline(const std::vector<CString>& paths, POINT point);
    // The selected, loaded media-bin items from the playhead onto the lowest editable track
    // that is free there, else a new track.
    void AddMediaAtPlayhead();
    // Offers the project the picture size of a video that differs from the canvas (asked
    // through the message box unless the answer is remembered); Yes resizes the canvas and
    // has the shell refresh it. Not undoable by itself: the adds record the size from before.
    void PromptMatchResolution(const std::shared_ptr<CTElement>& element);

    // --- sound of the selected video clips (editing/TDocumentAudioEdits.cpp) ------------------
    // Opens the envelope of every selected clip whose sound plays for editing and repaints
    // them; not undoable.
    void EditAudio();
    // Silences the selected videos whose sound plays, in one step.
    void RemoveAudioFromVideo();
    // The sound of the selected videos becomes audio clips, one per stretch between freeze
    // frames, on the track above each video's track (a new one where that is the drop row or
    // busy there); the videos fall silent. One step.
    void SeparateAudioFromVideo();

    // --- live image-property edits (editing/TDocumentImageEdit.cpp) --------------------------
    // One change of a gesture, shown at once: the first change inside an animation range
    // splits the range there, and that split is the gesture's one undo step. The sender comes
    // back as the notification's origin (4, or 5 for an annotation).
    void PreviewImagePropertyEdit(CTElement* element, const CTimeStamp& time,
                                  const std::shared_ptr<CImageProperty>& values,
                                  const void* sender) override;
    // The end of the gesture: one image-property step, unless this element's split already
    // stands for it. The step flags let consecutive spin steps of one rotation merge.
    void CommitImagePropertyEdit(CTElement* element, const CTimeStamp& time,
                                 const std::shared_ptr<CImageProperty>& oldValues,
                                 const std::shared_ptr<CImageProperty>& newValues,
                                 int zRotationStep, int yRotationStep, int xRotationStep) override;

    // --- freeze frames and neighbour selection (editing/TDocumentSelection.cpp) ---------------
    // The limits the freeze-frame duration dialog offers for the frames (at least one).
    void EditFreezeFrameDuration(const std::vector<std::shared_ptr<CFreezeFrameProperty>>& frames,
                                 int& mixed, CTimeStamp& duration, CTimeStamp& minimum,
                                 CTimeStamp& maximum) const;
    // Extends the selection of every track with a selection to the clips before its earliest
    // (preceding 1) or after its latest (preceding 0) selected clip.
    void SelectNeighbourMedia(int preceding);
    // 0 for a locked element; otherwise the element (or nothing) alone becomes selected.
    int SelectOnly(const std::shared_ptr<CTElement>& element);
    // The canvas's click selection: the element alone, or nothing when it is empty, becomes
    // selected and the observers and the timeline view follow (as SelectOnly); false for a
    // locked element, which changes nothing.
    bool SelectCanvasElement(const std::shared_ptr<CTElement>& element);
    void ClearSelection();
    void GetSelectionDuration(CTimeStamp& out) const;
    void ClearCaptionActiveFlags();
    void DeselectAllCaptions();

    // --- effect drags, drops and property edits on clips -------------------------------------
    // Each ends in at most one command; a refusal or an edit that would change nothing records
    // nothing. Main thread only.
    // (editing/TDocumentCaptionAtPlayhead.cpp) A new blank caption, the only selected and
    // active one, from the time on: on the track when that is editable and free over the
    // caption's span, else on a new track. With follow the playhead goes to the time.
    void AddCaptionAtPlayhead(const std::shared_ptr<CTTrack>& track, const CTimeStamp& time,
                              int follow);
    // (editing/TDocumentDropPreview.cpp) After this document became the current one: thumbnail
    // frames for the loaded videos, sound decoding and waveform watchers for the clips whose
    // sound is on.
    void OnDocumentSwitched();
    // The clips an effect drag of the kind goes to: with no element or a selected one, every
    // selected clip able to take the kind (filters and behaviours tested for sub-id 0);
    // otherwise the document's own element with that one's id.
    void FindDropTargetElements(ElementList& out, const CTElement* element, int dragKind) const;
    // The previews under the cursor (x in timeline pixels) on every target; non-zero when a
    // filter, clip-speed or behaviour preview changed.
    int UpdateEffectDropPreview(int dragKind, CTElement* element, int x, int id);
    int PreviewEffectDrop(int dragKind, CTElement* element, int x, int id) {
        return UpdateEffectDropPreview(dragKind, element, x, id);
    }
    // (editing/TDocumentEffectDrops.cpp) The drops turn the targets' previews into properties.
    void DropTransition();
    void DropAnimation(CTElement* element);
    void DropBehavior(CTElement* element);
    void DropAudioEffect(CTElement* element, int effectId);
    void DropFilter(CTElement* element);
    // fromMenu 1: a clip speed over the whole of each selected clip that can take one; 0: the
    // previews of a drop on the element.
    void AddClipSpeed(CTElement* element, int fromMenu);
    void RemoveClipSpeeds();
    // The envelope edits of the clip's context menu, while its envelope is open for editing.
    void AddAudioControlPoint(const std::shared_ptr<CTElement>& element);
    void RemoveSelectedAudioControlPoints(const std::shared_ptr<CTElement>& element);
    void RemoveAllAudioControlPoints(const std::shared_ptr<CTElement>& element);
    void RemoveSelectedControlPoints(const std::shared_ptr<CTElement>& element) {
        RemoveSelectedAudioControlPoints(element);
    }
    void RemoveAllControlPoints(const std::shared_ptr<CTElement>& element) {
        RemoveAllAudioControlPoints(element);
    }
    // The end of a point drag; its arguments go to the command unchanged.
    void UpdateAudioControlPoint(const std::shared_ptr<CTElement>& element,
                                 const std::shared_ptr<CAudioControlPoint>& point,
                                 const CTimeStamp& oldTime, const CTimeStamp& newTime,
                                 int oldPercent, int newPercent);
    void RemoveFilterProperty(const std::shared_ptr<CTElement>& element,
                              const std::shared_ptr<CLayerProperty>& property);
    void RemovePropertyLayer(const std::shared_ptr<CTElement>& element,
                             const std::shared_ptr<CPropertyLayer>& layer);
    // The caller settled the conflict: needsRoom 0 and choice 1 when the slower clip still fits.
    void RemoveClipSpeedProperty(const std::shared_ptr<CTElement>& element,
                                 const std::shared_ptr<CClipSpeedProperty>& property, int needsRoom,
                                 int choice);
    // The clip-speed removal the track view's and the clip speed page's commands ask for.
    void RemoveSelectedClipSpeed(const std::shared_ptr<CTElement>& element,
                                 const std::shared_ptr<CClipSpeedProperty>& property, int needsRoom,
                                 int choice) {
        RemoveClipSpeedProperty(element, property, needsRoom, choice);
    }
    void RemoveBehaviorsOf(const ElementList& elements);
    // (editing/TDocumentAnimationEdits.cpp) One step of an edge drag of the range (x in
    // timeline pixels): every selected range's edge on the dragged side moves by one amount
    // within all their limits, and the playhead follows the dragged edge.
    void DragAnimation(const std::shared_ptr<CAnimationProperty>& range, int x);
    // One step of a bar drag: the selected ranges of the selected clips move together by the
    // largest part of shift that suits every clip; shift returns what was applied.
    void MoveSelectedAnimations(CTimeStamp& shift, int movingRight);
    // The ends of the two drags, each measured from the dragged range's anchor.
    void EndAnimationResize(const std::shared_ptr<CAnimationProperty>& range);
    void EndAnimationMove(const std::shared_ptr<CAnimationProperty>& range);
    void RemoveSelectedAnimations(const std::vector<std::shared_ptr<CAnimationProperty>>& ranges);
    // The easing of the selected ranges of the selected image and video clips.
    void SetAnimationEasing(int easingId);
    // (editing/TDocumentBehaviorEdits.cpp) The behaviour pages' final choices, for every
    // selected clip that has a behaviour.
    void ApplyBehaviorData(int phase, int oldPresetId, int newPresetId, int oldEasing,
                           int newEasing);
    void CommitBehaviorSpeed(int phase, float oldSpeed, float newSpeed);
    void CommitBehaviorParameters(int oldLoopForever, float oldLoopTime, int oldLoop,
                                  int newLoopForever, float newLoopTime, int newLoop);
    // Freeze frames at the playhead on the selected clips that can take one; the new ones are
    // appended to added.
    void AddFreezeFrame(std::vector<std::shared_ptr<CFreezeFrameProperty>>& added);
    // The clip's freeze frame under x; false when there is none.
    bool RemoveFreezeFrame(const std::shared_ptr<CTElement>& element, int x);
    bool RemoveFreezeFrameAt(const std::shared_ptr<CTElement>& element, int x) {
        return RemoveFreezeFrame(element, x);
    }
    void RemoveAllFreezeFrames();

    // --- clipboards and remove-all commands (editing/TDocumentClipboard.cpp) ------------------
    // Each issues at most one command and none when it would change nothing; refusals of an
    // animation copy or paste are explained in the warning balloon at the playhead.
    // The selected animation ranges, all of one clip, into the animation clipboard (the clip
    // clipboard is emptied). False, both clipboards unchanged, when none is selected or they
    // belong to more than one clip.
    bool CopyAnimations();
    // Removes the selected ranges only when the copy took them.
    void CutAnimations();
    // The animation clipboard onto the selected image and video clips under the playhead, the
    // pasted block ending at the playhead (or starting in the free gap before it).
    void PasteAnimations();
    // The warning balloon with the text, its box width and height in screen pixels, its tail
    // pointing down at the playhead from above the track area.
    void ShowAnimationTooltip(const CString& text, int width, int height);
    // Copied animations win; otherwise the clip clipboard at the playhead on the last track
    // (atPoint 0), or at the time of x (timeline pixels) on the track.
    void PasteElements(int atPoint, const std::shared_ptr<CTTrack>& track, int x);
    const std::vector<std::shared_ptr<CAnimationProperty>>& GetAnimationClipboard() const {
        return m_animationClipboard;
    }
    // What the frame's clip copy and cut do after they succeeded.
    void ClearAnimationClipboard() { m_animationClipboard.clear(); }
    // Null in the clipboard document.
    CCopyPasteController* GetCopyPasteController() const { return m_copyPaste.get(); }
    // The look (opacity, transform, crop) at the playhead and the blend mode of the first
    // selected element; a default look for one without an image property.
    void CopyProperties();
    void PasteProperties();
    const std::shared_ptr<CImageProperty>& GetCopiedImageProperty() const {
        return m_copiedImageProperty;
    }
    int GetCopiedBlendMode() const { return m_copiedBlendMode; }
    void RemoveAllTransitions();
    void RemoveAllFilters();
    void RemoveAllLayers();
    void RemoveBehaviorsFromSelection();
    void RemoveAllAnimations();

    // --- command enable tests (editing/TDocumentEnableTests.cpp) ------------------------------
    // Each reads the model once (one walk of the selection or of the tracks) and changes nothing.
    int CanRemoveAllTransitions() const;
    int CanRemoveAllFilters() const;
    int CanRemoveAllLayers() const;
    int CanRemoveAllBehaviors() const;
    int CanRemoveAllAnimations() const;
    // Exactly one element is selected and it has an image property at the playhead.
    int CanCopyProperties() const;
    // The number of selected elements that would take pasted properties; 0 before a copy.
    int CanPasteProperties() const;
    // More than two tracks, the drop row counted, and an empty real one.
    int CanRemoveEmptyTracks() const;
    bool HasEmptyTracks() const { return CanRemoveEmptyTracks() != 0; }
    int CanRemoveAllCaptions() const;
    int CanAddFreezeFrame() const;
    int CanRemoveAllFreezeFrames() const;
    int CanSelectNeighbourMedia(int preceding) const;
    bool CanSelectAdjacent(int preceding) const { return CanSelectNeighbourMedia(preceding) != 0; }
    // A selected, editable video whose sound plays.
    int CanEditVideoAudio() const;
    bool HasSelectedVideoWithSound() const { return CanEditVideoAudio() != 0; }
    // Also the document's answer as an element (defined with the document, which every program
    // with a document links): a selected clip that can take a clip speed.
    int CanAddClipSpeed() const override;
    // Not empty, a produce range that is not empty and a clip of an enabled track inside it.
    int HasProducibleContent() const;
    bool HasProducibleMedia() const { return HasProducibleContent() != 0; }
    int HasSelectedAnimations() const;

    // --- caption cover and thumbnails (editing/TDocumentMediaState.cpp), offline media
    // (playback/TDocumentOfflineMedia.cpp)
    // Every caption's listed flag and listing time: whether some part of it is not covered by
    // captions of enabled tracks above it, and from when.
    void UpdateCaptionVisibility();
    // The captions' placement after a document notification.
    void UpdateCaptionLayout() { UpdateCaptionVisibility(); }
    void UpdateCaptionVisibilityOf(CTCaption& caption);
    int IsCaptionUncoveredAt(const CTElement* caption, const CTimeStamp& time) const {
        return IsTopmostCaptionAt(caption, time);
    }
    // The media bin finished loading the file: its videos reload their thumbnails.
    void OnThumbnailReady(const CString& path);
    // The missing flags of the media clips from their items; the play graph is rebuilt only
    // when a flag changed. True when one did.
    bool UpdateOfflineMedia();
    // Media came back or went missing with a drive: the play graph is built again (by the
    // missing flags when one changed).
    void OnAudioDeviceChanged() {
        if (!UpdateOfflineMedia())
            BuildPlayGraph();
    }

    // --- project file path and produce range (editing/TDocumentFile.cpp) ----------------------
    // Folder, name and autosave name from a full path.
    void SetFilePath(const CString& path);
    // A document recovered from its auto-save file takes its project's own folder and name; its
    // auto-save name stays that of the file it was recovered from.
    void SetRecoveredFilePath(const CString& path);
    CString GetFilePath() const;
    CString GetProjectPath() const { return GetFilePath(); }
    CString GetProjectFolder() const { return m_folder; }
    CString GetAutoSaveName() const { return m_autosaveName; }
    // What an auto-save file's name adds to its project's stem: ".autosave.rfpjx" in English.
    static CString AutoSaveSuffix();
    int IsOpenedFromAutoSave() const { return m_openedFromAutoSave; }
    void SetOpenedFromAutoSave(int opened) { m_openedFromAutoSave = opened; }
    // 1: the time selection; 0: the whole document.
    void SetProduceRange(int selection);
    const CTimeStamp& GetProduceRangeBegin() const { return m_savedRangeBegin; }
    const CTimeStamp& GetProduceRangeEnd() const { return m_savedRangeEnd; }
    // The canvas option group's size and lock flag into the canvas settings.
    void ApplyCanvasOptions();

    // --- playback, playhead steps and snapshot (playback/TDocumentPlayback.cpp) ---------------
    // The document's duration is exactly zero.
    int IsEmpty() const;
    void StartPlayback();
    // Where the player restarts and stops. Any thread: reads the handle times the UI thread
    // published.
    void GetPlaybackEnd(CTimeStamp& restart, CTimeStamp& end) const;
    // The playhead as the UI thread last published it; any thread.
    CTimeStamp GetPlayerPlayhead() const;
    // Any thread: message 1264 (the frame number) to the track view, sent when synchronous and
    // posted otherwise, then kinds 24 and 8.
    void OnPlayerPosition(const CTimeStamp& time, int synchronous);
    void SetPlayheadFromPlayer(const CTimeStamp& time, int synchronous) {
        OnPlayerPosition(time, synchronous);
    }
    void StepPlayheadForward();
    void StepPlayheadBack();
    void PlayheadToNextSnapPoint();
    void PlayheadToPreviousSnapPoint();
    void PlayheadToStart();
    void PlayheadToEnd();
    void MovePlayheadToStart() { PlayheadToStart(); }
    void MovePlayheadToEnd() { PlayheadToEnd(); }
    int IsPlayheadBeforeEnd() const;
    int IsPlayheadWithinTimeline() const;
    int HasFrameAtPlayhead() const;
    // The snapshot button's test: a frame to take.
    bool CanTakeSnapshot() const { return HasFrameAtPlayhead() != 0; }
    void GetPlayheadRect(RECT& out, int withLine) const;
    // Writes the frame under the playhead as a PNG into the snapshot folder; the path written.
    bool TakeSnapshot(CString& path);

    // --- engine graphs (playback/TDocumentEngineGraphs.cpp) -----------------------------------
    // Builds the preview's layer-play option and hands it to the preview player.
    void BuildPlayGraph();
    // Builds the merge option and runs the main engine's transcoder on it; true on success.
    bool BuildProduceGraph(const CProduceSettings& settings,
                           QorVE::QorVETranscoderCallback* callback);
    // A scene of every real track's clips with their stills decoded, in a new renderer.
    std::shared_ptr<CRFLayerRenderer> ComposeStillFrames() const;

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
    // Where clips draw, in content coordinates: the view widened by a cell (half a view) on
    // the left and two on the right, its edges on whole cells, so that a scroll within a cell
    // draws each clip exactly as before and its drawn bar stays valid; no limit up or down.
    // Empty without a view.
    CRect GetDrawWindow() const;
    // The same in the view's client coordinates.
    CRect GetClientDrawWindow() const;
    // The clips' drawn bars, which the view trims to what is near after each paint.
    CDrawnBarCache& GetDrawnBars() { return m_drawnBars; }
    // The content width a drag may reach, 0 while none runs: the timeline's horizontal scroll
    // range grows to it during the drag.
    int GetDragExtent() const { return m_dragExtent; }
    void SetDragExtent(int extent) { m_dragExtent = extent; }
    // The bits of the playhead coupling: which handles stand with the playhead; all three
    // together is no time selection.
    static constexpr int kCoupledLeft = 1;
    static constexpr int kCoupledRight = 2;
    static constexpr int kCoupledPlayhead = 4;
    static constexpr int kCoupledAll = kCoupledLeft | kCoupledRight | kCoupledPlayhead;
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
    // FindChildById's index of the tracks' clips, as of the membership serial.
    mutable std::mutex m_idIndexMutex;
    mutable std::unordered_map<int, std::weak_ptr<CTElement>> m_idIndex;
    mutable std::uint64_t m_idIndexSerial = ~std::uint64_t(0);
    // GetExpandedElement's answer, as of the serials of the children, of their order and
    // places, and of the rows-expanded flags.
    struct ExpandedAnswer {
        std::uint64_t membership = ~std::uint64_t(0), placement = 0, flags = 0;
        CTElement* element = nullptr;
    };
    mutable std::mutex m_expandedMutex;
    mutable ExpandedAnswer m_expanded;
    std::vector<CString> m_missingMediaPaths;
    // Sends a record that carries only its kind.
    void NotifyKind(int kind);
    // The playhead primitives: the player toolbar's kind, the track area's, then 8.
    void NotifyPlayheadKinds(int playerKind, int timelineKind);
    void ReadProject(const Json::Value& root, ProgressReporterFn reporter, void* context,
                     const CString& projectPath, bool version3);
    void ReadCanvasJson(const Json::Value& canvas);
    // Selects the ghost clip and appends it; nothing for none.
    void AddGhost(const std::shared_ptr<CTElement>& ghost);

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
    CDrawnBarCache m_drawnBars;
    std::optional<CTElement*> m_expandedWhileDrawing; // set while the tracks draw
    int m_dragExtent = 0;
    int m_playheadCoupling = 0;
    std::unique_ptr<CTimelineSelectionLeftItem> m_leftHandle;
    std::unique_ptr<CTimelineSelectionRightItem> m_rightHandle;
    std::unique_ptr<CTimelinePlayheadItem> m_playhead;
    ElementList m_dropPreviewElements;
    int m_dropPreviewShown = 0;
    // The element whose live edit split an animation range and whose commit the split then
    // stands for; compared, never followed.
    const CTElement* m_liveEditSplit = nullptr;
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
    int m_openedFromAutoSave = 0;
    // The last animation copy's detached ranges.
    std::vector<std::shared_ptr<CAnimationProperty>> m_animationClipboard;
    std::unique_ptr<CCopyPasteController> m_copyPaste;
    // The last Copy Properties; never saved.
    std::shared_ptr<CImageProperty> m_copiedImageProperty;
    int m_copiedBlendMode = 0;
    // The handle times and the end as the UI thread last published them, for the player's
    // threads (GetPlaybackEnd).
    struct PlayRange {
        CTimeStamp left, right, playhead, end;
    };
    void PublishPlayRange();
    mutable std::mutex m_playRangeLock;
    PlayRange m_playRange;
    std::unique_ptr<CDragMoveData> m_dragMoveData;
    std::shared_ptr<CCanvasDimensionSettings> m_canvas =
        std::make_shared<CCanvasDimensionSettings>();
    // Last: its workers stop before anything else of the document goes.
    std::unique_ptr<CMediaInfoManager> m_mediaBin;
};
