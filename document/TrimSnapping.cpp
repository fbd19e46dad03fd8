/*
 * Marks a grabbed clip before matching its alignment, and leaves it unmarked when no snap manager
 * is found.
 */
#include "document/TrimSnapping.h"

#include "document/AlignmentManager.h"
#include "document/TDocument.h"

void BeginTrimSnapping(CTElement& clip) {
    CTDocument* document = clip.GetDocument();
    CAlignmentManager* snaps = document ? document->GetSnapManager() : nullptr;
    if (!snaps)
        return;
    clip.SetMark(1);
    snaps->MatchElementAlignment(clip);
}
