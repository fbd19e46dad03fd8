// The undoable edits of clips' animation ranges: drops and pastes, drags that moved or resized
// ranges, removals, the split of a range by a live image edit, and easing changes.
#pragma once

#include "document/TimeStamp.h"
#include "editing/Command.h"

#include <memory>
#include <utility>
#include <vector>

class CAnimationProperty;
class CTDocument;
class CTElement;

using AnimationList = std::vector<std::shared_ptr<CAnimationProperty>>;
using AnimationClipList = std::vector<std::shared_ptr<CTElement>>;

// Ranges placed on clips, after which the playhead stands at the latest placed end. A clip's
// ranges are those of the list that its property controller owns. Undo takes them out and puts
// the playhead back where it stood when the command was made, wherever it has moved since.
class CAnimationPlacementCommand : public CCommand {
public:
    void Execute() override { Place(false); }
    void Undo() override;

protected:
    CAnimationPlacementCommand(AnimationClipList clips, AnimationList animations,
                               const CTimeStamp& time);
    // Places the clip's ranges and returns the time the placement reaches; select makes each
    // range its clip's selected animation.
    virtual CTimeStamp PlaceOn(const CTElement& clip, const AnimationList& ranges, bool select,
                               const CTimeStamp& reached) = 0;
    void Place(bool select);
    const CTimeStamp& GetTime() const { return m_time; }

private:
    // The playhead (and the handles stacked on it) at the time; the views are told.
    void Finish(CTDocument* document, const CTimeStamp& playhead);

    AnimationClipList m_clips;
    AnimationList m_animations;
    CTimeStamp m_time;
    CTimeStamp m_playheadTime;
};

// The library drop issues it through IssueCommand, with the end of the last preview as the time.
class CCommandAddAnimationProperty : public CAnimationPlacementCommand {
public:
    CCommandAddAnimationProperty(AnimationClipList clips, AnimationList animations,
                                 const CTimeStamp& time)
        : CAnimationPlacementCommand(std::move(clips), std::move(animations), time) {}
    void Redo() override { Place(true); }
    CString GetName() const override { return L"COMMAND: ADD_ANIMATION_PROPERTY"; }

protected:
    CTimeStamp PlaceOn(const CTElement& clip, const AnimationList& ranges, bool select,
                       const CTimeStamp& reached) override;
};

class CCommandAnimationPaste : public CAnimationPlacementCommand {
public:
    CCommandAnimationPaste(AnimationClipList clips, AnimationList animations,
                           const CTimeStamp& time)
        : CAnimationPlacementCommand(std::move(clips), std::move(animations), time) {}
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: PASTE_ANIMATION_PROPERTY"; }

protected:
    CTimeStamp PlaceOn(const CTElement& clip, const AnimationList& ranges, bool select,
                       const CTimeStamp& reached) override;
};

// The drag moved the ranges; Undo and Redo move them by the distance.
class CCommandAnimationMove : public CCommand {
public:
    CCommandAnimationMove(AnimationList animations, const CTimeStamp& distance);
    void Execute() override;
    void Undo() override { Shift(false); }
    void Redo() override { Shift(true); }
    CString GetName() const override { return L"COMMAND: MOVE_ANIMATION_PROPERTY"; }

private:
    void Shift(bool forward);

    AnimationList m_animations;
    CTimeStamp m_distance;
};

// The drag resized the ranges; Undo and Redo move the dragged edge by the distance. Every step
// marks the document modified, as the move does.
class CCommandAnimationResize : public CCommand {
public:
    // beginEdge: nonzero when the begin edges were dragged.
    CCommandAnimationResize(AnimationList animations, const CTimeStamp& distance, int beginEdge);
    void Execute() override;
    void Undo() override { Shift(false); }
    void Redo() override { Shift(true); }
    CString GetName() const override { return L"COMMAND: RESIZE_ANIMATION_PROPERTY"; }

private:
    void Shift(bool forward);

    AnimationList m_animations;
    CTimeStamp m_distance;
    int m_beginEdge;
};

// Undo deselects the whole document first; a restored range whose selected flag is set
// selects its clip again and becomes the clip's selected animation.
class CCommandAnimationRemove : public CCommand {
public:
    explicit CCommandAnimationRemove(AnimationList animations);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: REMOVE_ANIMATION"; }

private:
    AnimationList m_animations;
};

// The live edit split the range before the command was made.
class CCommandAnimationSplit : public CCommand {
public:
    CCommandAnimationSplit(AnimationList splitRanges, AnimationList pieces);
    void Execute() override;
    void Undo() override { Exchange(m_pieces, m_splitRanges); }
    void Redo() override { Exchange(m_splitRanges, m_pieces); }
    CString GetName() const override { return L"COMMAND: SPLIT_ANIMATION"; }

private:
    void Exchange(const AnimationList& leaving, const AnimationList& coming);

    AnimationList m_splitRanges;
    AnimationList m_pieces;
};

// Each command keeps the easing id every range had before it, so undoing several easing changes
// in turn gives each range back its own earlier id.
class CCommandAnimationChangeEasingFunc : public CCommand {
public:
    CCommandAnimationChangeEasingFunc(AnimationList animations, int easingId);
    void Execute() override;
    void Undo() override;
    void Redo() override { Apply(); }
    CString GetName() const override { return L"COMMAND: UPDATE_ANIMATION_EASING_FUNC"; }

private:
    // The command's id onto every range, the range's own id becoming its previous one.
    void Apply();
    void Finish();

    AnimationList m_animations;
    int m_easingId;
    std::vector<int> m_easingIdsBefore; // parallel to the ranges, recorded by Execute
};

// Each issues its command as one undo step; the lists are moved into the command. Main thread
// only.
void IssueAnimationPasteCommand(AnimationClipList clips, AnimationList animations,
                                const CTimeStamp& time);
void IssueAnimationMoveCommand(AnimationList animations, const CTimeStamp& distance);
void IssueAnimationResizeCommand(AnimationList animations, const CTimeStamp& distance,
                                 int beginEdge);
void IssueAnimationRemoveCommand(AnimationList animations);
void IssueAnimationSplitCommand(AnimationList splitRanges, AnimationList pieces);
void IssueAnimationChangeEasingFuncCommand(AnimationList animations, int easingId);
