// CTTrack: one row of the timeline, holding its clips sorted by begin.
#pragma once

#include "document/ClipSpans.h"
#include "document/TContainer.h"

#include <memory>
#include <vector>

class CTTrackTitle;

class CTTrack : public CTContainer {
public:
    CTTrack(CTDocument* document);
    ~CTTrack() override;

    int IsVirtual() const { return m_virtual; }
    void SetVirtual(int isVirtual) { m_virtual = isVirtual; }
    const CString& GetDefaultName() const { return m_defaultName; }
    void SetDefaultName(const CString& name) { m_defaultName = name; }
    // Set on tracks a drag-move made for the clips moved above every track.
    int IsTemporary() const { return m_temporary; }
    void SetTemporary(int temporary) { m_temporary = temporary; }
    int IsDropPreviewHost() const { return m_dropPreviewHost; }
    void SetDropPreviewHost(int host) { m_dropPreviewHost = host; }
    // Set by the track header window while the pointer is over a toggle of the title.
    int IsEnableToggleHovered() const { return m_enableToggleHover; }
    void SetEnableToggleHovered(int hover) { m_enableToggleHover = hover; }
    int IsLockToggleHovered() const { return m_lockToggleHover; }
    void SetLockToggleHovered(int hover) { m_lockToggleHover = hover; }
    CTTrackTitle& GetTitle() const { return *m_title; }

    // A virtual track: 55 (X-step). Otherwise 55 (X-step) + 5 (Y-step) x (30 - the document's
    // track-height factor), at most 5 (Y-step) x 30 + 55 (X-step).
    int GetDefaultHeight() const;

    // Both reach every clip; disabling or locking also folds the property rows away.
    void SetEnabled(int enabled) override;
    void SetLocked(int locked) override;
    // The track's rows, its title and its clips.
    void LayoutOnTrack(const RECT& trackRect) override;
    // The track keys with its clips in "telements".
    void WriteJson(Json::Value& object, int isZip) const override;
    // Clips whose media is not a loaded item of the media bin, and kinds the installed
    // factory cannot make, are skipped; the rest of the track loads.
    void ReadJson(const Json::Value& object, ProgressReporterFn reporter, void* context,
                  const CString& projectPath) override;
    void ReadJsonV3(const Json::Value& object, ProgressReporterFn reporter, void* context,
                    const CString& projectPath) override;
    // The row's background, the clips and the ghost clips of a drop it hosts, then the shade
    // of a disabled track, the hatch of a locked one and the separator lines; at client
    // coordinates minus origin, inside the track view.
    void Draw(CDC& dc, POINT origin) override;
    // A full layout reaches only the clips near the drawing window, which are the only ones
    // with screen points to build; the others are left as a walk of every clip leaves them.
    void LayoutAudioEnvelope(int full) override;
    int OnLButtonDown(POINT point, unsigned keyFlags) override;
    int OnLButtonUp(POINT point, unsigned keyFlags) override;
    int OnRButtonDown(POINT, unsigned) override { return 0; }
    // The time-selection menu inside the time selection, else the track menu.
    int OnRButtonUp(POINT point, unsigned keyFlags) override;
    int CanDrag() const override { return 0; }
    void HitTest(POINT point, CElementHitRecord& record) override;
    std::shared_ptr<CTElement> FindChildById(int id) const override;
    void CollectAllElements(ElementList& out) const override;
    // The clips that can take a transition and hold a pending half, in track order.
    void CollectPendingTransitionElements(ElementList& out) const override;
    void CollectSelectedContaining(ElementList& out, const CTimeStamp& t,
                                   const CTimeStamp& margin) const override;
    // The container's operations, keeping the clips sorted by begin (ties keep their order).
    int AddChild(const std::shared_ptr<CTElement>& child) override;
    int InsertChildAt(const std::shared_ptr<CTElement>& child, int index) override;
    int RemoveChildAt(int index) override;
    int RemoveChild(const std::shared_ptr<CTElement>& child) override;
    // Among the clips beginning at or after the element's end, the one ending first (none
    // ending later than 100 hours); equal ends go to the later clip in the list.
    std::shared_ptr<CTElement> GetNextChild(const CTElement* element) const override;
    // Among the clips ending at or before the element's begin, the one beginning last; equal
    // begins go to the later clip in the list.
    std::shared_ptr<CTElement> GetPreviousChild(const CTElement* element) const override;
    // A new, empty, non-virtual track of the same document.
    std::shared_ptr<CTElement> Clone() override;
    // Enabled, unlocked tracks only: the clips overlapping [from, to) in list order.
    void CollectInRange(ElementList& out, const CTimeStamp& from, const CTimeStamp& to) const;
    // A point of the title column (scrolled) on a grip that resizes: the top grip of a track
    // that is not virtual, or the bottom grip of a track that is not the last one.
    bool HitTestResizeGrip(POINT point) const;
    // Whether the point is on either grip, the top one tested first; side 1 top, 0 bottom.
    bool GetResizeGripAt(int& side, POINT point) const;

    // Re-sorts the clips by begin after their times changed in place (ties keep their order).
    void SortChildren();

protected:
    std::pair<std::size_t, std::size_t> ChildrenMeeting(int from, int to) const override;

private:
    // The top (1) or bottom (0) grip of the title, shifted up by the vertical scroll.
    CRect ScrolledGrip(int top) const;
    CRect ViewRect() const;
    // Whether this track holds the clip with expanded rows and they meet the view.
    bool ExpandedRowsReach(const CRect& view) const;
    // The lock pattern over area (drawing coordinates), its tiles shifted left by phase.
    void DrawLockedHatch(CDC& dc, const CRect& area, int phase) const;
    void ReadTrack(const Json::Value& object, ProgressReporterFn reporter, void* context,
                   const CString& projectPath, bool version3);
    // The clip of an entry; null for an entry of no clip kind, and for one whose media file
    // did not load, whose path then goes to missingPath.
    std::shared_ptr<CTElement> MakeClip(const Json::Value& entry, const CString& projectPath,
                                        bool version3, CString& missingPath);

    int m_virtual = 0;
    int m_enableToggleHover = 0;
    int m_lockToggleHover = 0;
    int m_dropPreviewHost = 0;
    int m_temporary = 0;
    CString m_defaultName;
    std::unique_ptr<CTTrackTitle> m_title;
    // Clips whose media did not load, as the file stored them: written back as they were, so
    // that saving a project whose media is missing loses none of its clips.
    std::vector<Json::Value> m_keptEntries;
    CClipSpans m_spans;
};
