// The undoable edits of a clip's speed: the clip-speed layer added and removed, and the factor
// changed in the pane or by a drag of the bar. A speed change changes the clip's length; the
// clips after it on its track are pushed back or forth by that change, or the clip moves to a
// track of its own.
#pragma once

#include "document/TElement.h"
#include "editing/Command.h"

#include <memory>
#include <vector>

class CClipSpeedProperty;
class CPropertyController;
class CPropertyLayer;
class CTTrack;

using SpeedClipList = std::vector<std::shared_ptr<CTElement>>;

// The elements after this one on its track, one after the other, collected before any moves.
SpeedClipList CollectFollowingElements(const CTElement& element);
void MoveElementsBy(const SpeedClipList& elements, const CTimeStamp& delta);

// Runs change, which changes the element's length, and moves the given elements by the change
// the element actually got (whole frames): no overlap or gap of a fraction of a frame is left.
template <typename Change>
void ChangeLengthMoving(const CTElement& element, const SpeedClipList& following, Change change);
// The same, moving the elements that follow the element now.
template <typename Change>
void ChangeLengthPushingFollowing(const CTElement& element, Change change) {
    ChangeLengthMoving(element, CollectFollowingElements(element), change);
}

// Takes the layers of the type (kAllLayersKey: every layer) off the stack without the speed reset
// of RemoveLayers, for commands that have already given the element its length. An emptied stack
// collapses the element's rows.
void EraseLayersWithoutSpeedReset(CPropertyController& controller, int type);

// The element at normal speed (the later elements on its track moved by the change), then the
// layers of the type (kAllLayersKey: every layer) off its stack.
void RemoveLayersAtNormalSpeed(const std::shared_ptr<CTElement>& element, int type);

// After its clip-speed layer came back: the element's sped-up length again, the later elements
// moved by the change, the property spanning the element. Nothing without a clip-speed property.
void RestoreClipSpeedLength(const std::shared_ptr<CTElement>& element);

// The conflict option that moves the clip to a new track right below its own. The track is made
// once and reused by every later step.
class CClipSpeedTrackMove {
public:
    void Apply(const std::shared_ptr<CTElement>& element);
    // The clip goes back to the track above the new one, which leaves the document.
    void Revert(const std::shared_ptr<CTElement>& element);

private:
    std::shared_ptr<CTTrack> m_track;
};

// The new properties (factor 1, one per target) each get the clip-speed layer of their element.
class CCommandAddClipSpeedLayerProperty : public CCommand {
public:
    explicit CCommandAddClipSpeedLayerProperty(std::vector<std::shared_ptr<CClipSpeedProperty>>);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: ADD_CLIPSPEED_LAYER_PROPERTY"; }

private:
    std::vector<std::shared_ptr<CClipSpeedProperty>> m_properties;
};

// The clip plays at normal speed again. With resolve set, push moves the later clips by the
// change, else the clip moves to a new track.
class CCommandRemoveClipSpeedProperty : public CCommand {
public:
    CCommandRemoveClipSpeedProperty(std::shared_ptr<CTElement> element,
                                    std::shared_ptr<CClipSpeedProperty> property, int resolve,
                                    int push);
    void Execute() override { Remove(true); }
    void Undo() override;
    void Redo() override { Remove(false); }
    CString GetName() const override { return L"COMMAND: REMOVE_CLIPSPEED_PROPERTY"; }

private:
    void Remove(bool first);
    void Finish(int pixels) const;

    std::shared_ptr<CTElement> m_element;
    std::shared_ptr<CClipSpeedProperty> m_property;
    int m_resolve;
    int m_push;
    std::shared_ptr<CPropertyLayer> m_removedLayer;
    // Collected by Execute when the later clips are pushed, else empty.
    SpeedClipList m_following;
    CClipSpeedTrackMove m_trackMove;
};

// Several clips at normal speed again; the later clips are always pushed.
class CCommandRemoveClipSpeedProperties : public CCommand {
public:
    explicit CCommandRemoveClipSpeedProperties(SpeedClipList elements);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: REMOVE_CLIP_SPEED_PROPERTIES"; }

private:
    struct SavedLayer {
        std::shared_ptr<CTElement> element;
        std::shared_ptr<CPropertyLayer> layer;
    };
    void Finish(int pixels) const;

    SpeedClipList m_elements;
    std::vector<SavedLayer> m_savedLayers;
};

// A new factor from the pane; each step swaps the factor with the one the property had before.
class CCommandUpdateClipSpeedProperty : public CCommand {
public:
    CCommandUpdateClipSpeedProperty(std::shared_ptr<CClipSpeedProperty> property, double factor,
                                    int resolve, int push);
    void Execute() override { Step(true, false); }
    void Undo() override { Step(false, true); }
    void Redo() override { Step(false, false); }
    CString GetName() const override { return L"COMMAND: UPDATE_CLIPSPEED_LAYER_PROPERTY"; }

private:
    void Step(bool first, bool undo);

    std::shared_ptr<CClipSpeedProperty> m_property;
    double m_otherFactor;
    int m_resolve;
    int m_push;
    SpeedClipList m_following;
    CClipSpeedTrackMove m_trackMove;
};

// A drag of the bar's edge, which has already set the end factor.
class CCommandResizeClipSpeedProperty : public CCommand {
public:
    CCommandResizeClipSpeedProperty(std::shared_ptr<CClipSpeedProperty> property, int keepBegin);
    void Execute() override { Apply(m_endFactor); }
    void Undo() override { Apply(m_startFactor); }
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: RESIZE_FILTER_PROPERTY"; }

private:
    void Apply(double factor);

    std::shared_ptr<CClipSpeedProperty> m_property;
    int m_keepBegin;
    double m_startFactor;
    double m_endFactor;
};

// Each issues its command as one undo step. Main thread only.
void IssueAddClipSpeedLayerPropertyCommand(
    const std::vector<std::shared_ptr<CClipSpeedProperty>>& properties);
void IssueRemoveClipSpeedPropertyCommand(const std::shared_ptr<CTElement>& element,
                                         const std::shared_ptr<CClipSpeedProperty>& property,
                                         int resolve, int push);
void IssueRemoveClipSpeedPropertiesCommand(const SpeedClipList& elements);
void IssueUpdateClipSpeedPropertyCommand(const std::shared_ptr<CClipSpeedProperty>& property,
                                         double factor, int resolve, int push);
void IssueResizeClipSpeedPropertyCommand(const std::shared_ptr<CClipSpeedProperty>& property,
                                         int keepBegin);

template <typename Change>
void ChangeLengthMoving(const CTElement& element, const SpeedClipList& following, Change change) {
    const CTimeStamp before = element.GetEnd().Minus(element.GetBegin());
    change();
    MoveElementsBy(following, element.GetEnd().Minus(element.GetBegin()).Minus(before));
}
