// The undoable edits that put clips on the timeline and take them off.
#pragma once

#include "editing/Command.h"
#include "editing/ElementCommandSteps.h"
#include "platform/win/Rect.h"

#include <memory>
#include <optional>
#include <vector>

class CTElement;
class CTTrack;

using ElementList = std::vector<std::shared_ptr<CTElement>>;

// The canvas size a drop's resolution prompt replaced: Undo of the add puts it back and Redo
// applies the new one again, so the prompt's change is part of the same undo step.
class CanvasSizeChange {
public:
    // Nothing to undo without a size from before the drop; the new size is read now.
    explicit CanvasSizeChange(std::optional<SIZE> before);
    void Revert() const { Apply(m_before); }
    void Reapply() const { Apply(m_after); }

private:
    void Apply(const std::optional<SIZE>& size) const;

    std::optional<SIZE> m_before;
    std::optional<SIZE> m_after;
};

// Onto an existing track. The track is held so that an undo or redo never reaches one that was
// removed while the entry waited in the history.
class CCommandAddMediaElement : public CCommand {
public:
    CCommandAddMediaElement(std::shared_ptr<CTTrack> track, ElementList elements,
                            std::optional<SIZE> canvasBefore = std::nullopt);
    void Execute() override;
    void Undo() override;
    void Redo() override;
    CString GetName() const override { return L"COMMAND:MEDIA_ELEMENT_ADD"; }

private:
    void Add();

    std::shared_ptr<CTTrack> m_track;
    ElementList m_elements;
    CanvasSizeChange m_canvas;
};

// Onto a new track directly below the drop row.
class CCommandAddMediaElementWithAddTrack : public CCommand {
public:
    CCommandAddMediaElementWithAddTrack(std::shared_ptr<CTTrack> track, ElementList elements,
                                        std::optional<SIZE> canvasBefore = std::nullopt);
    void Execute() override;
    void Undo() override;
    void Redo() override;
    CString GetName() const override { return L"COMMAND:MEDIA_ELEMENT_ADD_WITH_ADD_TRACK"; }

private:
    void Add();

    std::shared_ptr<CTTrack> m_track;
    ElementList m_elements;
    CanvasSizeChange m_canvas;
};

// Leaves gaps; the pieces replace the parts of removed clips outside a time selection.
class CCommandRemoveMediaElement : public CCommand {
public:
    CCommandRemoveMediaElement(ElementList removed, ElementList added);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: REMOVE_MEDIA_ELEMENT"; }

private:
    ElementList m_removed;
    ElementList m_added;
    element_steps::HandleTimes m_handles;
};

// Closes the time selection's gap on every track.
class CCommandRippleRemoveMediaElementWithSelection : public CCommand {
public:
    CCommandRippleRemoveMediaElementWithSelection(ElementList removed, ElementList added,
                                                  ElementList shifted);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override {
        return L"COMMAND: RIPPLE_REMOVE_MEDIA_ELEMENTS_WITH_SELECTION";
    }

private:
    CTimeStamp Gap() const { return m_handles.right.Minus(m_handles.left); }

    ElementList m_removed;
    ElementList m_added;
    ElementList m_shifted;
    element_steps::HandleTimes m_handles;
};

// Closes the gaps on the removed clips' own tracks; each shifted clip has its own shift.
class CCommandRippleRemoveMediaElementWithoutSelection : public CCommand {
public:
    CCommandRippleRemoveMediaElementWithoutSelection(ElementList removed, ElementList shifted,
                                                     std::vector<CTimeStamp> shifts);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override {
        return L"COMMAND: RIPPLE_REMOVE_MEDIA_ELEMENTS_WITHOUT_SELECTION";
    }

private:
    void Shift(bool later);

    ElementList m_removed;
    ElementList m_shifted;
    std::vector<CTimeStamp> m_shifts;
};

// Each issues its command as one undo step. The ripple removal with a time selection has no
// issuer: forward delete makes it with the same steps. Main thread only.
// canvasBefore: the canvas size before the drop, when the resolution prompt changed it.
void IssueAddMediaElementCommand(const std::shared_ptr<CTTrack>& track, const ElementList& elements,
                                 std::optional<SIZE> canvasBefore = std::nullopt);
void IssueAddMediaElementWithAddTrackCommand(const std::shared_ptr<CTTrack>& track,
                                             const ElementList& elements,
                                             std::optional<SIZE> canvasBefore = std::nullopt);
void IssueRemoveMediaElementCommand(const ElementList& removed, const ElementList& added);
void IssueRippleRemoveMediaElementWithoutSelectionCommand(const ElementList& removed,
                                                          const ElementList& shifted,
                                                          const std::vector<CTimeStamp>& shifts);
