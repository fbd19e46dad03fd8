// The steps that the commands on clips share: the document's time range, the announcement,
// putting clips back on their tracks and taking them out, and the ruler handles.
#pragma once

#include "document/TimeStamp.h"

#include <memory>
#include <vector>

class CTDocument;
class CTElement;

namespace element_steps {

using ElementList = std::vector<std::shared_ptr<CTElement>>;

// The list's first element's document, else the current one.
CTDocument* DocumentOfList(const ElementList& elements);
// The document's begin at zero and its end at the latest end of its tracks.
void RefreshRange(CTDocument* document);
// Kind 62, the selection's kinds, then the common epilogue.
void Announce(CTDocument* document);
// Each element onto (out of) the track it names as its parent, in the list's order; an element
// without a parent is skipped and a refusal ignored.
void PutBack(const ElementList& elements);
void TakeOut(const ElementList& elements);
// Each element to its begin plus (minus) the shift, the shift at the begin's rate.
void ShiftAll(const ElementList& elements, const CTimeStamp& shift, bool later);

// The three handle times of a document, read when a command is made.
struct HandleTimes {
    CTimeStamp left;
    CTimeStamp right;
    CTimeStamp playhead;
};
HandleTimes ReadHandles(const CTDocument* document);
// The handles back to the times, and which of them follow the playhead again.
void RestoreHandles(CTDocument* document, const HandleTimes& times);
// No time selection remains: both selection handles go to the playhead, which moves to the
// time first when movePlayhead is set.
void CollapseSelection(CTDocument* document, int movePlayhead, const CTimeStamp& time);

} // namespace element_steps
