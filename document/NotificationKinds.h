// The kinds of notification that the document and the timeline zoom scale send: the `kind` of
// every CObserverNotificationData (document/Observable.h).
#pragma once

// Each kind names the fields its sender fills; every other field keeps the record's default.
// Where a kind carries `objects`, an entry may be an empty pointer (kind 1 for a caption that
// is no longer in the document), so observers test each entry before they use it. Kinds 16 and
// 29 are never sent. Every kind comes from the UI thread, except 24 and 8 (from the preview's
// playback threads while it plays) and 17 (also from the project loader thread while it reads
// annotation properties).
enum NotificationKind : int {
    // objects: the caption element, one entry (empty when the caption is no longer in the
    // document); rect: the caption's hit rectangle.
    kNotifyCaptionTextChanged = 1,
    // objects: every caption element of the document. The common caption style changed.
    kNotifyCaptionStyleChanged = 2,
    // rect: the audio clip's hit rectangle, empty when no clip is named.
    kNotifyAudioEnvelopeChanged = 3,
    // origin. An element's image transform or opacity changed.
    kNotifyImagePropertyChanged = 4,
    // origin. A blend mode or annotation values changed.
    kNotifyImageBlendChanged = 5,
    // subject: null. A document became current, or the main frame was created.
    kNotifyDocumentReplaced = 6,
    // subject: the one selected element or null; objects: the properties to show; flag: 1 to
    // rebuild the properties pane's pages even when the list looks unchanged.
    kNotifySelectionProperties = 7,
    // No fields. The playhead moved or what lies under it changed.
    kNotifyRefreshAtPlayhead = 8,
    // subject: the clip-speed property (null when the clip has none).
    kNotifyClipSpeedChanged = 9,
    // objects: the animation ranges whose easing changed.
    kNotifyEasingChanged = 10,
    // objects: the behaviour properties whose values changed.
    kNotifyBehaviorDataChanged = 11,
    // subject: the transition property whose type changed (sent after kind 55).
    kNotifyTransitionPropertyChanged = 12,
    // value: the filter kind; origin.
    kNotifyFilterSettingChanged = 13,
    // No fields. The canvas switched between its move and crop tools.
    kNotifyCanvasToolChanged = 14,
    // objects: the selected element when exactly one is (every selected element when caption
    // editing begins), else none; origin.
    kNotifySelectionChanged = 15,
    // No fields. Property values changed.
    kNotifyPropertiesChanged = 17,
    // No fields: the player toolbar's playhead moves.
    kNotifyPlayheadSteppedForward = 18,
    kNotifyPlayheadSteppedBack = 19,
    kNotifyPlayheadAtNextSnapPoint = 20,
    kNotifyPlayheadAtPreviousSnapPoint = 21,
    // No fields. In-place caption editing begins.
    kNotifyCaptionEditBegins = 22,
    // time: the playhead time. The animations at the playhead changed.
    kNotifyAnimationStateChanged = 23,
    // time: the reported position; flag: 1 for a synchronous report (the end of the play range,
    // or the rewind to zero when playback starts at the end). No observer acts on it.
    kNotifyPlaybackPosition = 24,
    // No fields. The document's duration or layout changed.
    kNotifyTimelineLayoutChanged = 25,
    kNotifyPlayheadAtStart = 26,
    kNotifyPlayheadAtEnd = 27,
    // value: the playhead's x shift in pixels. Sent by the timeline zoom scale when its level
    // changes, never by the document.
    kNotifyZoomChanged = 28,
    // No fields. Elements changed.
    kNotifyElementsChanged = 30,
    // scrollMode: 1, 2 or 3. After a drag, the element showing its property rows changed.
    kNotifyExpandedElementChanged = 31,
    // No fields. A track was added, or something the engine graph carries changed.
    kNotifyTrackAdded = 32,
    // value: the removed tracks' height in pixels.
    kNotifyTrackRemoved = 33,
    // value: the new track's height in pixels; above (34) or below (35) the pointed track.
    kNotifyTrackInsertedAbove = 34,
    kNotifyTrackInsertedBelow = 35,
    // subject: the track (null for every track); value: the height change in pixels.
    kNotifyTrackHeightChanged = 36,
    // No fields.
    kNotifyAllTrackHeightsChanged = 37,
    // rect: the track's rectangle.
    kNotifyTrackEnableChanged = 38,
    // rect: the track's rectangle.
    kNotifyTrackLockChanged = 39,
    // rect: the track title to repaint.
    kNotifyTrackTitleChanged = 40,
    // No fields: the track area's twins of kinds 18 to 21, 26 and 27.
    kNotifyTimelinePlayheadSteppedForward = 41,
    kNotifyTimelinePlayheadSteppedBack = 42,
    kNotifyTimelinePlayheadAtNextSnapPoint = 43,
    kNotifyTimelinePlayheadAtPreviousSnapPoint = 44,
    kNotifyTimelinePlayheadAtStart = 45,
    kNotifyTimelinePlayheadAtEnd = 46,
    // origin: the track area's twin of kind 22.
    kNotifyTimelineCaptionEditBegins = 47,
    // time: the playhead time; the track area's twin of kind 23.
    kNotifyTimelineAnimationStateChanged = 48,
    // No fields. The ghost clips of a library drag moved or were cleared.
    kNotifyDropPreviewCleared = 49,
    // scrollMode, value. A filter layer was added or removed.
    kNotifyFilterLayerChanged = 50,
    // No fields. A filter layer was moved or resized.
    kNotifyFilterLayerRetimed = 51,
    // objects: the clips whose transitions were added.
    kNotifyTransitionAdded = 52,
    // No fields.
    kNotifyTransitionRemoved = 53,
    // objects: the clips whose transitions were moved or resized.
    kNotifyTransitionRetimed = 54,
    // No fields (kind 12 follows with the property).
    kNotifyTransitionTypeChanged = 55,
    // scrollMode: 4; value: the rows' height change in pixels.
    kNotifyClipSpeedAdded = 56,
    // objects: the clips; scrollMode: 4; value: the rows' height change in pixels.
    kNotifyClipSpeedRemoved = 57,
    // subject: the clip whose speed changed.
    kNotifyClipSpeedUpdated = 58,
    // No fields.
    kNotifyFreezeFrameAdded = 59,
    kNotifyFreezeFrameRemoved = 60,
    kNotifyFreezeFrameDurations = 61,
    // No fields. Elements were added or removed.
    kNotifyElementAdded = 62,
    // flag: 0. An element was trimmed or its duration set.
    kNotifyElementResized = 63,
    // flag: 1 during a live drag, 0 for the final move.
    kNotifyElementMoved = 64,
    // No fields.
    kNotifyElementSplit = 65,
    kNotifyTimeInserted = 66,
    kNotifyElementsCut = 67,
    // objects: the clips; flag: 1 when a clip speed was among the removed; scrollMode, value.
    kNotifyLayerPropertiesRemoved = 68,
    // No fields.
    kNotifyAnimationsChanged = 69,
    kNotifyAnimationRetimed = 70,
    kNotifyAnimationSplit = 71,
    kNotifyBehaviorsChanged = 72,
    // No fields. Behaviour timing changed; sent by the behaviour commands and the properties
    // pane's behaviour page, not by a change primitive.
    kNotifyBehaviorTimingChanged = 73,
};
