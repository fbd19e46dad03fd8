// The undoable edits of clip timing in bulk: a new duration for clips, and time inserted at the
// selection's start on every track.
#pragma once

#include "document/TimeStamp.h"
#include "editing/Command.h"

#include <memory>
#include <vector>

class CTElement;

using ElementList = std::vector<std::shared_ptr<CTElement>>;

// A clip grows only up to the next clip on its track; Undo restores the ends, never the begins.
class CCommandAdjustDuration : public CCommand {
public:
    CCommandAdjustDuration(ElementList elements, const CTimeStamp& duration);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: ADJUST_DURATION"; }

private:
    ElementList m_elements;
    CTimeStamp m_duration;
    std::vector<CTimeStamp> m_oldEnds;
};

// The clips spanning the insertion time give way to their pieces; the others from that time on
// move later by the gap.
class CCommandInsertTime : public CCommand {
public:
    CCommandInsertTime(ElementList removed, ElementList added, ElementList shifted,
                       const CTimeStamp& gap);
    void Execute() override;
    void Undo() override;
    void Redo() override { Execute(); }
    CString GetName() const override { return L"COMMAND: INSERT_TIME"; }

private:
    ElementList m_removed;
    ElementList m_added;
    ElementList m_shifted;
    CTimeStamp m_gap;
};

// One undo step. Insert Time has no issuer: the document's operation makes it with the same
// steps. Main thread only.
void IssueAdjustDurationCommand(const ElementList& elements, const CTimeStamp& duration);
