// The snap match a trim starts with.
#pragma once

class CTElement;

// A trim handle of the clip was grabbed: the clip is drag-marked, so that no other element
// snaps to its edges, and its document's snap manager matches the grabbed edge. Nothing for a
// clip without document or snap manager.
void BeginTrimSnapping(CTElement& clip);
