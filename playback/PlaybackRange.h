// The play length and the play range of a timeline.
#pragma once

#include "document/TimeStamp.h"

class CTDocument;

// The document's duration, or up to the right selection handle when a time selection reaches
// beyond the end.
CTimeStamp PlayLengthOf(const CTDocument& document);
// Where the player restarts and stops, from the handle times and the playhead, compared as
// instants: no selection or a playhead after the right handle plays from 0 to the end; a
// playhead on the right handle replays the selection; one before it plays up to the handle.
void PlaybackRangeOf(const CTimeStamp& left, const CTimeStamp& right, const CTimeStamp& playhead,
                     const CTimeStamp& documentEnd, CTimeStamp& restart, CTimeStamp& end);
// Stops the preview player, when there is one.
void PausePreviewPlayer();
