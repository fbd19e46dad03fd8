// The undoable edits that change where clips lie: a drag, a split, a trim, a paste and a cut.
#pragma once

#include "editing/Command.h"
#include "editing/ElementCommandSteps.h"

#include <memory>
#include <vector>

class CTDocument;
class CTElement;
class CTTrack;

using ElementList = std::vector<std::shared_ptr<CTElement>>;

// The tracks a drag or a paste created: made once, then taken out by Undo and put back by Redo,
// so that a later command's track stays the one on the timeline.
class CreatedTracks {
public:
    explicit CreatedTracks(int count) : m_count(count) {}
    int Count() const { return m_count; }
    // Count tracks at position 1, the ones Remove took out where there are, else new ones.
    void Insert(CTDocument& document);
    // Count tracks out of position 1, kept for the next Insert.
    void Remove(CTDocument& document);

private:
    int m_count = 0;
    // In the order Remove took them out: the topmost first.
    std::vector<std::shared_ptr<CTElement>> m_removed;
};

// Records a drag that already moved the clips; Undo and Redo move them.
class CCommandMoveElement : public CCommand {
public:
    CCommandMoveElement(ElementList elements, int createdTracks, std::vector<CTimeStamp> oldBegins,
                        std::vector<int> oldPositions);
    void Execute() override;
    void Undo() override;
    void Redo() override;
    CString GetName() const override { return L"COMMAND: MOVE_ELEMENT"; }

private:
    void Place(CTDocument& document, const std::vector<CTimeStamp>& begins,
               const std::vector<int>& positions, int offset);
    void Finish(CTDocument* document);

    ElementList m_elements;
    CreatedTracks m_created;
    std::vector<CTimeStamp> m_oldBegins;
    std::vector<int> m_oldPositions;
    std::vector<CTimeStamp> m_newBegins;
    std::vector<int> m_newPositions;
};

// Two pieces per clip, head then tail.
class CCommandSplitElement : public CCommand {
public:
    CCommandSplitElement(ElementList clips, ElementList pieces);
    void Execute() override { Swap(m_clips, m_pieces); }
    void Undo() override { Swap(m_pieces, m_clips); }
    void Redo() override { Execute(); }
    CString GetName() const override { return L""; }

private:
    static void Swap(const ElementList& out, const ElementList& in);

    ElementList m_clips;
    ElementList m_pieces;
};

// Records a trim that is already done; each Undo and Redo swaps the edge with the saved values.
class CCommandResizeElement : public CCommand {
public:
    explicit CCommandResizeElement(std::shared_ptr<CTElement> element);
    void Execute() override;
    void Undo() override;
    void Redo() override { Undo(); }
    CString GetName() const override { return L"COMMAND: RESIZE_ELEMENT"; }

private:
    std::shared_ptr<CTElement> m_element;
    int m_leftEdge = 0;
    CTimeStamp m_edgeTime;
    CTimeStamp m_mediaTime;
};

class CCommandPasteElement : public CCommand {
public:
    CCommandPasteElement(int createdTracks, int basePosition, ElementList elements,
                         std::vector<int> trackNumbers);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: PASTE_ELEMENT"; }

private:
    ElementList m_elements;
    std::vector<int> m_trackNumbers;
    int m_basePosition = 0;
    CreatedTracks m_created;
};

class CCommandCutElement : public CCommand {
public:
    CCommandCutElement(ElementList removed, ElementList added, ElementList shifted,
                       const CTimeStamp& left, const CTimeStamp& right);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: CUT_ELEMENTS"; }

private:
    CTimeStamp Gap() const { return m_handles.right.Minus(m_handles.left); }

    ElementList m_removed;
    ElementList m_added;
    ElementList m_shifted;
    element_steps::HandleTimes m_handles;
};

// Each issues its command as one undo step. Main thread only.
void IssueMoveElementCommand(const ElementList& elements, int createdTracks,
                             const std::vector<CTimeStamp>& oldBegins,
                             const std::vector<int>& oldPositions);
void IssueSplitElementCommand(const ElementList& clips, const ElementList& pieces);
void IssueResizeElementCommand(const std::shared_ptr<CTElement>& element);
void IssuePasteElementCommand(int createdTracks, int basePosition, const ElementList& elements,
                              const std::vector<int>& trackNumbers);
void IssueCutElementCommand(const ElementList& removed, const ElementList& added,
                            const ElementList& shifted, const CTimeStamp& left,
                            const CTimeStamp& right);
